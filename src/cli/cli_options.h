// The options of cleftwise-cli in one table, from which --help, the parser's
// list of known options and the shell completions are all made.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cleftwise {

// What an option's value is, for the completions.
enum class OptionValue {
    None,    // a flag
    Text,    // free text: nothing to complete
    File,    // a file name
    Folder,  // a folder name
    Choice,  // one of the words in CliOption::choices
};

struct CliOption {
    std::string_view longName;   // "--start"; empty for a short-only option
    std::string_view shortName;  // "-h"; empty for none
    std::string_view valueName;  // "X" as --help shows it; empty for a flag
    OptionValue value = OptionValue::None;
    std::string_view choices;  // space-separated words of a Choice
    // --help's text, lines separated by "\n".
    std::string_view help;
    // --help writes the value after "=" ("--color=WHEN").
    bool helpWithEquals = false;
    // The value may be left off, and is only given after "=": --help writes
    // "--color[=WHEN]", and the next argument is never taken for it.
    bool optionalValue = false;
};

// Every option, in --help's order ("--" included, as a row without a value).
std::span<const CliOption> CliOptions() noexcept;

// The option named exactly (long or short name), or nullptr.
const CliOption* FindCliOption(std::string_view name) noexcept;

// --help's "Options:" block: one row per option, its text from column 22.
std::string OptionsHelp();

// The completion script of cleftwise-cli for "bash", "zsh" or "fish"; empty
// for any other shell.
std::string CompletionScript(std::string_view shell);

}  // namespace cleftwise
