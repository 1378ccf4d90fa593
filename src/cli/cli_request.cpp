/*
 * Turns the command-line words into a CliRequest, one word at a time, and then checks the finished
 * request. ArgumentParser walks the words with an index that takeValue may advance past an
 * option's value word. Each option passes through option, then flag, then setting, then valued,
 * until one of them handles it. --help, --version and --completion print at once and return their
 * exit code, which ends the parse, as does any usage error. ParseArguments runs first;
 * CheckCombinations and CheckMarkers then judge the whole request and return an exit code for the
 * first conflict.
 */
#include "cli/cli_request.h"

#include <optional>
#include <ostream>

#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_usage.h"
#include "files/fs.h"
#include "files/text_encoding.h"

namespace cleftwise {

namespace {

// Reads the arguments one by one into the request.
class ArgumentParser {
public:
    // Only references are stored, so the arguments, streams, environment and request must outlive
    // the parser; ParseArguments uses it within one expression.
    ArgumentParser(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const CliEnvironment& environment, CliRequest& request)
        : args_(args), out_(out), err_(err), environment_(environment), r_(request) {}

    std::optional<int> parse() {
        // Once "--" has been seen, every later word is a FILE, even "-h", "-0" or "-".
        bool filesOnly = false;
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string& a = args_[i_];
            // -h and -0 are the only short names accepted. They are tested before the dash checks
            // below, which refuse every other single-dash word.
            if (!filesOnly && a == "-h")
                return help();
            if (!filesOnly && a == "-0") {
                r_.nullNames = true;
                r_.nullGiven = true;
                continue;
            }
            // An empty word, or any word that does not start with a dash, is a FILE.
            if (filesOnly || a.empty() || a[0] != '-') {
                r_.inputs.push_back({a, InputKind::File});
                continue;
            }
            // Before "--" a word that starts with a dash is an option: one not
            // known is refused before anything is read or written.
            if (a == "-")
                return usageError(
                    "\"-\" is no FILE here: with no FILE standard input is read; "
                    "-- - names a file \"-\"");
            // Any other single-dash word, such as "-x" or "-0x", is refused here.
            if (a.compare(0, 2, "--") != 0)
                return usageError("unknown option " + QuotedName(a) + " (-- makes it a FILE)");
            if (a == "--") {
                filesOnly = true;
                continue;
            }
            if (std::optional<int> exit = option(a))
                return exit;
        }
        return std::nullopt;
    }

private:
    // One option as written: "--name", "--name=value", or "--name" and the
    // next argument as its value.
    struct Option {
        // inlineValue records that the value came after "=", so "--start=" counts as given with an
        // empty value.
        std::string name;
        std::string value;
        bool inlineValue = false;
    };

    int usageError(const std::string& why) { return UsageError(err_, why); }

    int help() {
        out_ << HelpText();
        return FinishOutput(out_, err_, kExitAllFound, environment_);
    }

    // An inline value counts even when it is empty. Otherwise the next word is taken whatever it
    // is, so "--start --end" makes the start marker "--end". Advancing i_ makes the parse loop
    // skip that word; at the last word there is no value and false is returned.
    bool takeValue(Option& o) {
        if (o.inlineValue)
            return true;
        if (i_ + 1 >= args_.size())
            return false;
        o.value = args_[++i_];
        return true;
    }

    std::optional<int> option(const std::string& a) {
        Option o{a, {}, false};
        // The split is at the first "=", so "--replace=a=b" gives the name "--replace" and the
        // value "a=b".
        if (auto eq = a.find('='); eq != std::string::npos) {
            o.name = a.substr(0, eq);
            o.value = a.substr(eq + 1);
            o.inlineValue = true;
        }
        // The hidden --colour row is found too, so it is accepted like --color.
        const CliOption* known = FindCliOption(o.name);
        if (known == nullptr)
            return usageError("unknown option " + QuotedName(a));
        // A flag given with "=" is refused: "--quiet=1" is an error, not a flag.
        if (known->value == OptionValue::None && o.inlineValue)
            return usageError("option " + o.name + " takes no value");
        if (o.name == "--help") {
            return help();
        } else if (o.name == "--version") {
            out_ << "cleftwise-cli " << CLEFTWISE_VERSION << '\n';
            return FinishOutput(out_, err_, kExitAllFound, environment_);
        } else if (o.name == "--completion") {
            // "--completion bash" and "--completion=bash" both work; a missing or unknown shell
            // yields an empty script and a usage error.
            const std::string script = takeValue(o) ? CompletionScript(o.value) : std::string();
            if (script.empty())
                return usageError("option --completion takes bash, zsh or fish");
            out_ << script;
            return FinishOutput(out_, err_, kExitAllFound, environment_);
        }
        if (flag(o.name))
            return std::nullopt;
        return setting(o);
    }

    // The options without a value: true when name is one.
    bool flag(const std::string& name) {
        // A repeated flag just sets the same field again.
        if (name == "--remove-markers") {
            r_.fields.options.removeMarkers = 1;
        } else if (name == "--line-break") {
            r_.fields.options.lineBreak = 1;
        } else if (name == "--in-place") {
            r_.naming.inPlace = true;
        } else if (name == "--keep-tree") {
            r_.keepTree = true;
        } else if (name == "--quiet") {
            r_.quiet = true;
        } else if (name == "--verbose") {
            r_.verbose = true;
        } else if (name == "--null") {
            // nullGiven is kept apart from nullNames so that CheckCombinations can refuse -0 or
            // --null without a --files-from.
            r_.nullNames = true;
            r_.nullGiven = true;
        } else if (name == "--hidden") {
            r_.hidden = true;
            // folderOnly keeps the last folder-only option given, so CheckCombinations can name it
            // when no --folder exists.
            r_.folderOnly = name;
        } else if (name == "--skip-binary") {
            r_.skipBinary = true;
        } else if (name == "--no-vcs-skip") {
            r_.rules.skipVersionControl = false;
            r_.folderOnly = name;
        } else if (name == "--keep-times") {
            r_.naming.write.keepTimes = true;
        } else {
            return false;
        }
        return true;
    }

    // The options whose value is checked on its own.
    std::optional<int> setting(Option& o) {
        const std::string& name = o.name;
        // value refers to o.value, so a value read by takeValue is seen through it.
        std::string& value = o.value;
        if (name == "--dry-run" || name == "--diff") {
            const RunMode wanted = name == "--diff" ? RunMode::Diff : RunMode::DryRun;
            // The same mode may be repeated, so "--diff --diff" is accepted while "--dry-run
            // --diff" is refused.
            if (r_.mode != RunMode::Write && r_.mode != wanted)
                return usageError("--dry-run and --diff do not go together");
            r_.mode = wanted;
        } else if (name == "--color" || name == "--colour") {
            // Alone it means auto; a value only comes after "=", so the next
            // argument is never taken for one. A next argument that is one of
            // the values was surely meant as one: refused, so that a file of
            // that name is never read by mistake (-- names such a file).
            if (!o.inlineValue) {
                // "--color auto" is refused. With "--color foo", foo is left in place to be read
                // as a FILE.
                if (i_ + 1 < args_.size() && (args_[i_ + 1] == "never" ||
                                              args_[i_ + 1] == "always" || args_[i_ + 1] == "auto"))
                    return usageError(
                        "option --color takes its value after \"=\": --color=WHEN "
                        "(never, always or auto)");
                value = "auto";
            }
            if (value != "never" && value != "always" && value != "auto")
                return usageError("option --color takes never, always or auto");
            r_.colour = value;
        } else if (name == "--jobs") {
            // The length and digit tests run before std::stoi, so it always gets one to four
            // digits and cannot throw. "0" and "0000" are refused, while "0012" gives 12.
            if (!takeValue(o) || value.empty() || value.size() > 4 ||
                value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1)
                return usageError("option --jobs takes a number of files from 1 to 9999");
            r_.jobs = static_cast<unsigned>(std::stoi(value));
        } else if (name == "--encoding") {
            if (!takeValue(o) || value.empty())
                return usageError("option --encoding needs a value");
            std::string why;
            // On failure NamedEncoding is expected to fill why, which goes into the message.
            const std::optional<FileEncoding> encoding = NamedEncoding(value, why);
            if (!encoding)
                return usageError("option --encoding: " + why);
            r_.naming.write.unmarked = *encoding;
        } else if (name == "--backup") {
            if (!takeValue(o) || value.empty())
                return usageError("option --backup needs a value");
            // A suffix holding kSeparator or "/" is refused.
            if (value.find(kSeparator) != std::string::npos || value.find('/') != std::string::npos)
                return usageError("the --backup suffix must not hold a folder separator");
            r_.naming.write.backupSuffix = value;
            r_.haveBackup = true;
        } else {
            return valued(o);
        }
        return std::nullopt;
    }

    // The options with a value of their own.
    std::optional<int> valued(Option& o) {
        const std::string& name = o.name;
        const std::string& value = o.value;
        // value refers to o.value and is read only after takeValue has filled it.
        if (!takeValue(o))
            return usageError("option " + name + " needs a value");
        // An empty value is still accepted for --start, --end, --replace and --out. CheckMarkers
        // later catches the empty markers, and an empty --replace means nothing is put in place.
        if (value.empty() && (name == "--ext" || name == "--files-from" || name == "--include" ||
                              name == "--exclude" || name == "--exclude-dir"))
            return usageError("option " + name + " needs a value");
        if (name == "--start")
            r_.fields.options.start = value;
        if (name == "--end")
            r_.fields.options.end = value;
        if (name == "--out") {
            r_.fields.folder = value;
            r_.haveOut = true;
        }
        if (name == "--replace")
            r_.fields.options.replacement = value;
        // --folder, --files-from and plain FILEs share inputs, which keeps the order in which they
        // were given.
        if (name == "--folder")
            r_.inputs.push_back({value, InputKind::Folder});
        if (name == "--files-from")
            r_.inputs.push_back({value, InputKind::FileList});
        // These branches are not chained: --ext both sets folderOnly and adds an extension.
        if (name == "--ext" || name == "--include" || name == "--exclude" ||
            name == "--exclude-dir")
            r_.folderOnly = name;
        if (name == "--ext")
            r_.extensions.push_back(value);
        if (name == "--include")
            r_.rules.include.push_back(value);
        if (name == "--exclude")
            r_.rules.exclude.push_back(value);
        if (name == "--exclude-dir")
            r_.rules.excludeDir.push_back(value);
        return std::nullopt;
    }

    const std::vector<std::string>& args_;
    // i_ is shared by the parse loop and takeValue, which advances it past a value word.
    std::size_t i_ = 0;
    std::ostream& out_;
    std::ostream& err_;
    const CliEnvironment& environment_;
    CliRequest& r_;
};

}  // namespace

std::optional<int> ParseArguments(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err, const CliEnvironment& environment,
                                  CliRequest& request) {
    return ArgumentParser(args, out, err, environment, request).parse();
}

// The checks run in a fixed order, and the first conflict found is the one reported.
std::optional<int> CheckCombinations(const CliRequest& r, std::ostream& err) {
    if (r.naming.inPlace && r.haveOut)
        return UsageError(err, "--in-place writes every file over itself: it takes no --out");
    if (r.naming.inPlace && r.keepTree)
        return UsageError(err,
                          "--keep-tree needs a results folder: it does not go with --in-place");
    // An option that would do nothing is not silently dropped.
    if (!r.folderOnly.empty() && !r.given(InputKind::Folder))
        return UsageError(
            err, r.folderOnly + " chooses among the files of a --folder, and there is none");
    if (r.nullGiven && !r.given(InputKind::FileList))
        return UsageError(err, "-0 reads the names of a --files-from list, and there is none");
    if (r.haveBackup && !r.naming.inPlace)
        return UsageError(err, "--backup goes with --in-place");
    if (r.quiet && r.verbose)
        return UsageError(err, "--quiet and --verbose do not go together");
    return std::nullopt;
}

// A marker counts as missing both when it was never given and when it was given empty, as
// "--start="; when both are missing, one message names both.
std::optional<int> CheckMarkers(const RemovalOptions& options, std::ostream& err) {
    const bool noStart = options.start.empty();
    const bool noEnd = options.end.empty();
    if (noStart && noEnd)
        return UsageError(err, "no markers: give --start X and --end Y, of one byte or more each");
    if (noStart)
        return UsageError(err, "no start marker: give --start X, of one byte or more");
    if (noEnd)
        return UsageError(err, "no end marker: give --end Y, of one byte or more");
    return std::nullopt;
}

}  // namespace cleftwise
