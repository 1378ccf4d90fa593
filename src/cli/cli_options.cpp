/*
 * Builds the option help, exact-name lookup and bash, zsh and fish completion scripts, all from
 * one constant table of option rows. A row whose help text is empty is known to the lookup but
 * left out of the help and of every script; in the table only --colour is such a row. The script
 * builders share a few helpers. Names, NamesOf and NamesWithValue gather option names and join
 * them with spaces, SingleQuoted quotes text for the shell, and Description turns a multi-line
 * help text into one line. No state is kept, and each call reads the constexpr table again.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace cleftwise {

namespace {

using V = OptionValue;

// Joins texts; "literal" + std::string(...) trips GCC 12's -Wrestrict.
std::string Cat(std::initializer_list<std::string_view> parts) {
    // Appends the parts in order, so Cat({":", "DIR", ":_files"}) gives ":DIR:_files"; an empty
    // list gives an empty string.
    std::string out;
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

// Each row gives, in order, the long name, short name, value name, value kind, choices and help,
// then helpWithEquals and optionalValue, both false when left off. The row order is --help's order
// and the order of the zsh and fish entries. Only --color and --colour set both flags. "--" is a
// row so that FindCliOption knows it, but the zsh and fish scripts skip it.
constexpr CliOption kOptions[] = {
    {"--start", "", "X", V::Text, "", "start marker, used byte for byte as given"},
    {"--end", "", "Y", V::Text, "", "end marker, used byte for byte as given"},
    {"--out", "", "DIR", V::Folder, "", "results folder (must exist)"},
    {"--replace", "", "T", V::Text, "", "put T in place of each removed text (default: nothing)"},
    {"--remove-markers", "", "", V::None, "", "remove the markers too"},
    {"--line-break", "", "", V::None, "",
     "put a CR LF line break between markers left side by side"},
    {"--recent", "", "N", V::Text, "",
     "take --start, --end, --replace and the two options above\n"
     "from the N-th marker set the window's runs used last"},
    {"--list-recent", "", "", V::None, "",
     "print the window's recent marker sets, most recent first,\n"
     "each as the options that give it, and exit"},
    {"--folder", "", "DIR", V::Folder, "",
     "add every file of DIR and the folders below it whose name\n"
     "matches *.EXT (repeatable; kept in order with the FILEs),\n"
     "as find walks it: each folder's files by name, then its\n"
     "folders; links to folders are not followed"},
    {"--ext", "", "EXT", V::Text, "",
     "extension for --folder, matched without regard to case\n"
     "(repeatable; default: *, every file)"},
    {"--include", "", "GLOB", V::Text, "",
     "with --folder, take only files that a GLOB matches\n"
     "(repeatable): * and ? within a name, [a-z] one of a class,\n"
     "** any folders, {c,h} one or the other; a GLOB with a /\n"
     "before its end is matched against the path below the\n"
     "folder, one without against the name; one ending in /\n"
     "matches folders (src/: the files below src)"},
    {"--exclude", "", "GLOB", V::Text, "",
     "with --folder, leave out files that GLOB matches, or the\n"
     "folders it matches when it ends in / (repeatable)"},
    {"--exclude-dir", "", "GLOB", V::Text, "",
     "with --folder, never enter (nor read) a folder that GLOB\n"
     "matches; DIR/** leaves out DIR too (repeatable)"},
    {"--hidden", "", "", V::None, "",
     "let --folder take hidden files and enter hidden folders\n"
     "(names starting with \".\"), which it leaves out otherwise"},
    {"--no-vcs-skip", "", "", V::None, "",
     "let --folder enter .git, .hg, .svn, .bzr and _darcs\n"
     "folders, which it leaves out otherwise: the files inside\n"
     "them are the version control's own"},
    {"--files-from", "", "FILE", V::File, "",
     "add the files named in FILE, one per line (\"-\": standard\n"
     "input), in order with the FILEs; names are taken byte for\n"
     "byte; lists that name no file do nothing (status 0)"},
    {"--null", "-0", "", V::None, "",
     "names in --files-from end with a NUL byte, not a line feed\n"
     "(find -print0, git ls-files -z, fd -0)"},
    {"--skip-binary", "", "", V::None, "",
     "leave out, silently, files that hold a NUL byte anywhere\n"
     "(--verbose names them); a file found binary late is left\n"
     "untouched"},
    {"--encoding", "", "NAME", V::Text, "",
     "read files without a byte-order mark as text in NAME:\n"
     "UTF-8, UTF-16LE, UTF-16BE, WINDOWS-1252, ISO-8859-1 or\n"
     "any other the system converts (default: bytes as they\n"
     "are); a file with a UTF-16 or UTF-32 mark is always read\n"
     "in that encoding; such files are read in parts of 65,536\n"
     "characters (UTF-16: code units, a surrogate pair never cut)"},
    {"--keep-tree", "", "", V::None, "",
     "put each result of a --folder at its own path below the\n"
     "folder, and of a --files-from list at its relative name,\n"
     "under DIR (folders are made as needed)"},
    {"--keep-times", "", "", V::None, "",
     "give each result its input's access and modification times"},
    {"--in-place", "", "", V::None, "",
     "write each result over its own FILE instead of into --out"},
    {"--backup", "", "SUFFIX", V::Text, "",
     "with --in-place, keep each original as its name plus\n"
     "SUFFIX"},
    {"--dry-run", "", "", V::None, "",
     "write nothing; print for every FILE what the run would do:\n"
     "its replacements and sizes, or why it would fail"},
    {"--diff", "", "", V::None, "",
     "write nothing; print a unified diff of every FILE that\n"
     "would change, names after a/ and b/ as git writes them\n"
     "(git apply and patch -p1 apply it)"},
    {"--color", "", "WHEN", V::Choice, "never always auto",
     "colour the diff: never, always or auto (the default:\n"
     "on a terminal, unless NO_COLOR is set or TERM is dumb);\n"
     "--color alone means auto",
     true, true},
    {"--jobs", "", "N", V::Text, "",
     "transform N files at once (default: the number of cores);\n"
     "messages, results and exit codes stay those of one by one"},
    {"--quiet", "", "", V::None, "",
     "print nothing but errors: no summary, no \"markers not\n"
     "found\" lines; rows not written are counted in one line"},
    {"--verbose", "", "", V::None, "",
     "name on standard error every file and folder that was left\n"
     "out, with the reason, the parts of a file without the\n"
     "markers, and the step where an error happened; in filter\n"
     "mode, print the summary"},
    {"--completion", "", "SHELL", V::Choice, "bash zsh fish",
     "print the completion script for bash, zsh or fish"},
    {"--", "", "", V::None, "",
     "every later argument is a FILE; \"-\" is an ordinary\n"
     "file name, not standard input"},
    {"--help", "-h", "", V::None, "", "show this help"},
    {"--version", "", "", V::None, "", "show the version"},
    // The other spelling, which --help and the completions leave out.
    {"--colour", "", "WHEN", V::Choice, "never always auto", "", true, true},
};

// The array converts to a span whose size is fixed at compile time.
std::span<const CliOption> Rows() {
    return kOptions;
}

// This one test keeps --colour out of --help, Names, NamesOf, NamesWithValue and all three
// scripts, while FindCliOption still finds it.
bool Shown(const CliOption& o) {
    return !o.help.empty();
}

// Splits at every "\n". The piece after the last newline is always pushed, so "a\nb" gives "a" and
// "b", an empty text gives one empty line, and a trailing "\n" gives an empty last line.
std::vector<std::string_view> HelpLines(std::string_view help) {
    std::vector<std::string_view> lines;
    while (true) {
        const std::size_t nl = help.find('\n');
        lines.push_back(help.substr(0, nl));
        if (nl == std::string_view::npos)
            return lines;
        help.remove_prefix(nl + 1);
    }
}

// An option's whole help text as one line, for a completion's description:
// never cut in the middle of a sentence.
std::string Description(std::string_view help) {
    // Help lines break in the middle of sentences, so joining them with one space restores the
    // sentences: "leave out, silently,\nfiles" becomes "leave out, silently, files".
    std::string out;
    for (std::string_view line : HelpLines(help)) {
        if (!out.empty())
            out += ' ';
        out += line;
    }
    return out;
}

// Every name the completions offer.
std::vector<std::string_view> Names() {
    // The short name goes before the long one, so this yields "-0 --null" and "-h --help"; "--" is
    // included because its row is shown.
    std::vector<std::string_view> names;
    for (const CliOption& o : Rows()) {
        if (!Shown(o))
            continue;
        if (!o.shortName.empty())
            names.push_back(o.shortName);
        if (!o.longName.empty())
            names.push_back(o.longName);
    }
    return names;
}

// Single spaces go between the words and none at the end; an empty vector gives an empty string.
std::string Joined(const std::vector<std::string_view>& words) {
    std::string out;
    for (std::string_view w : words) {
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

// Only long names are gathered: V::Folder gives "--out --folder" and V::File gives "--files-from".
std::string NamesOf(OptionValue kind) {
    std::vector<std::string_view> names;
    for (const CliOption& o : Rows()) {
        if (o.value == kind && Shown(o))
            names.push_back(o.longName);
    }
    return Joined(names);
}

// The options whose value may be the next word: all with a value but those
// that only take one after "=".
std::string NamesWithValue() {
    // --color is left out because its value only comes after "=". --colour is left out because it
    // is hidden. --completion is included.
    std::vector<std::string_view> names;
    for (const CliOption& o : Rows()) {
        if (o.value != V::None && !o.optionalValue && Shown(o))
            names.push_back(o.longName);
    }
    return Joined(names);
}

// Quotes a text for a shell's single quotes (bash, zsh, fish): a quote
// inside ends the quoted part, adds an escaped quote and reopens it; fish
// also takes a backslash as an escape inside single quotes.
std::string SingleQuoted(std::string_view text, bool fish) {
    // For bash and zsh, it's becomes 'it'\''s'; for fish it becomes 'it\'s', and a backslash is
    // doubled only for fish.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += fish ? "\\'" : "'\\''";
        else if (c == '\\' && fish)
            out += "\\\\";
        else
            out += c;
    }
    return out + "'";
}

std::string BashScript() {
    // Turns space-joined names into a case pattern, so "--out --folder" becomes "--out|--folder".
    auto alternatives = [](std::string names) {
        std::replace(names.begin(), names.end(), ' ', '|');
        return names;
    };
    // If any earlier word is "--", the script completes file names only. Otherwise it finds the
    // option whose value is being completed. That option comes from the word itself for "--out=x",
    // from the previous word when bash split the word and the current one is just "=", or from two
    // words back when the previous word is "=". prefix is set only in the first case, because
    // there the answer replaces the whole "--out=x" word.
    std::string s =
        "# bash completion for cleftwise-cli, made by cleftwise-cli --completion bash\n"
        "_cleftwise_cli() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev= option= prefix=\n"
        "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    COMPREPLY=()\n"
        "    local i\n"
        "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
        "        if [[ ${COMP_WORDS[i]} == -- ]]; then\n"
        "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
        "            return 0\n"
        "        fi\n"
        "    done\n"
        "    # --option=value: bash splits the word at \"=\" (COMP_WORDBREAKS), or\n"
        "    # not, when \"=\" was taken out of it.\n"
        "    if [[ $cur == --*=* ]]; then\n"
        "        option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
        "    elif [[ $cur == = && $prev == --* ]]; then\n"
        "        option=$prev cur=\n"
        "    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then\n"
        "        option=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    else\n"
        "        case $prev in\n"
        "            " +
        alternatives(NamesWithValue()) +
        ") option=$prev ;;\n"
        "        esac\n"
        "    fi\n"
        "    if [[ -n $option ]]; then\n"
        "        case $option in\n";
    // Folder options complete folder names only (compgen -d); file options complete any file name.
    s += "            " + alternatives(NamesOf(V::Folder)) +
         ") mapfile -t COMPREPLY < <(compgen -d -- \"$cur\") ;;\n";
    s += "            " + alternatives(NamesOf(V::File)) +
         ") mapfile -t COMPREPLY < <(compgen -f -- \"$cur\") ;;\n";
    // Each shown Choice row, here --color and --completion, gets its own case arm that offers its
    // words.
    for (const CliOption& o : Rows()) {
        if (o.value == V::Choice && Shown(o)) {
            s += Cat({"            ", o.longName, ") mapfile -t COMPREPLY < <(compgen -W ",
                      SingleQuoted(o.choices, false), " -- \"$cur\") ;;\n"});
        }
    }
    // The ${COMPREPLY[@]/#/$prefix} expansion puts "--out=" back before every answer. A Text
    // option matches no arm, so COMPREPLY stays empty and free text gets no file names. A word
    // starting with a dash completes against option names; any other word completes as a file
    // name.
    s += "        esac\n"
         "        if [[ -n $prefix ]]; then\n"
         "            COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
         "        fi\n"
         "        return 0\n"
         "    fi\n"
         "    if [[ $cur == -* ]]; then\n"
         "        mapfile -t COMPREPLY < <(compgen -W " +
         SingleQuoted(Joined(Names()), false) +
         " -- \"$cur\")\n"
         "        return 0\n"
         "    fi\n"
         "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "}\n"
         "complete -o filenames -F _cleftwise_cli cleftwise-cli\n";
    return s;
}

// zsh's _arguments description: "[", "]" and a backslash need a backslash;
// a ":" between the brackets is shown as it is.
std::string ZshEscaped(std::string_view text) {
    // The text "[a]" becomes "\[a\]", so a bracket in a help text cannot end the description
    // early.
    std::string out;
    for (char c : text) {
        if (c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Builds the ":VALUE:ACTION" part of an _arguments spec. "_files -/" offers folders only, "(never
// always auto)" offers the listed words, and a single space as the action completes nothing for
// free text. A flag gets an empty string, so its spec ends with the description.
std::string ZshAction(const CliOption& o) {
    switch (o.value) {
        case V::File:
            return Cat({":", o.valueName, ":_files"});
        case V::Folder:
            return Cat({":", o.valueName, ":_files -/"});
        case V::Choice:
            return Cat({":", o.valueName, ":(", o.choices, ")"});
        case V::Text:
            return Cat({":", o.valueName, ": "});
        case V::None:
            break;
    }
    return "";
}

std::string ZshScript() {
    std::string s =
        "#compdef cleftwise-cli\n"
        "# zsh completion for cleftwise-cli, made by cleftwise-cli --completion zsh\n"
        "_arguments -S \\\n";
    for (const CliOption& o : Rows()) {
        if (o.longName == "--" || !Shown(o))
            continue;
        const std::string description = Cat({"[", ZshEscaped(Description(o.help)), "]"});
        // These six options may be given more than once, so their specs start with "*" and
        // _arguments keeps offering them after use. The list is written out here rather than read
        // from the table, so a new repeatable option must be added to it.
        const bool repeatable = o.longName == "--folder" || o.longName == "--include" ||
                                o.longName == "--exclude" || o.longName == "--exclude-dir" ||
                                o.longName == "--files-from" || o.longName == "--ext";
        // The short and long names each get their own spec with the same description, so --null
        // yields one entry for "-0" and one for "--null".
        for (std::string_view name : {o.shortName, o.longName}) {
            if (name.empty())
                continue;
            std::string optionWord = std::string(repeatable ? "*" : "") + std::string(name);
            // "=": the value after "=" or in the next word; "=-": after "="
            // only, and "::" makes it optional.
            std::string action = ZshAction(o);
            // For --color the option word becomes "--color=-" and the action becomes
            // "::WHEN:(never always auto)": the value may only follow "=" and may be left off.
            if (o.optionalValue) {
                optionWord += "=-";
                action = ":" + action;
            } else if (o.value != V::None) {
                optionWord += "=";
            }
            // The whole spec is single-quoted, and the trailing backslash continues the _arguments
            // command onto the next line.
            s += "  " + SingleQuoted(optionWord + description + action, false) + " \\\n";
        }
    }
    // The last spec has no backslash, so it ends the command; any word that is not an option
    // completes as a file.
    s += "  '*:file:_files'\n";
    return s;
}

// Writes one "complete" line for each shown row except "--".
std::string FishScript() {
    std::string s =
        "# fish completion for cleftwise-cli, made by cleftwise-cli --completion fish\n";
    for (const CliOption& o : Rows()) {
        if (o.longName == "--" || !Shown(o))
            continue;
        std::string line = "complete -c cleftwise-cli";
        if (!o.shortName.empty())
            line += Cat({" -s ", o.shortName.substr(1)});
        if (!o.longName.empty())
            line += Cat({" -l ", o.longName.substr(2)});
        switch (o.value) {
            case V::File:
                // -r requires a value, and -F offers file names for it.
                line += " -r -F";
                break;
            case V::Folder:
                // fish puts "--out=" back before each answer itself: the
                // token is given without it.
                line +=
                    " -x -a \"(__fish_complete_directories (commandline -ct | string replace "
                    "-r -- '^--[^=]*=' ''))\"";
                break;
            case V::Choice:
                // Without -r the next word is not the value: only
                // "--color=" is completed.
                line += std::string(o.optionalValue ? " -f" : " -x") + " -a " +
                        SingleQuoted(o.choices, true);
                break;
            case V::Text:
                // -x demands a value and offers nothing, since free text has no candidates.
                line += " -x";
                break;
            case V::None:
                break;
        }
        line += " -d " + SingleQuoted(Description(o.help), true);
        s += line + "\n";
    }
    return s;
}

}  // namespace

std::span<const CliOption> CliOptions() noexcept {
    return Rows();
}

// The empty check comes first because most rows have an empty short name, so an empty name would
// otherwise match --start. Matching is exact, with no abbreviation, and a caller must cut off any
// "=value" before the lookup.
const CliOption* FindCliOption(std::string_view name) noexcept {
    if (name.empty())
        return nullptr;
    for (const CliOption& o : Rows()) {
        if (o.longName == name || o.shortName == name)
            return &o;
    }
    return nullptr;
}

std::string OptionsHelp() {
    // Each row is padded to 21 characters, so the help text starts in column 22.
    constexpr std::size_t kTextColumn = 21;
    std::string out;
    for (const CliOption& o : Rows()) {
        if (!Shown(o))
            continue;
        std::string left = "  ";
        // A row with both names shows "-h, --help". A short-only row would show no comma.
        if (!o.shortName.empty())
            left.append(o.shortName).append(o.longName.empty() ? "" : ", ");
        left.append(o.longName);
        // optionalValue is checked before helpWithEquals, so --color prints "--color[=WHEN]" even
        // though both are set. Other rows print " X", or "=X" when helpWithEquals is set.
        if (o.optionalValue)
            left.append("[=").append(o.valueName).append("]");
        else if (!o.valueName.empty())
            left.append(o.helpWithEquals ? "=" : " ").append(o.valueName);
        const auto lines = HelpLines(o.help);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string row = i == 0 ? left : "";
            // Padding is at least one space. "  --start X" is 11 characters and is padded to 21. A
            // left part of 21 characters or more would get one space and push its text to the
            // right. Continuation lines start empty and so get 21 spaces.
            row.resize(std::max(kTextColumn, row.size() + 1), ' ');
            out.append(row).append(lines[i]).append("\n");
        }
    }
    return out;
}

// The shell name is matched exactly and case-sensitively; the parser refuses the empty result.
std::string CompletionScript(std::string_view shell) {
    if (shell == "bash")
        return BashScript();
    if (shell == "zsh")
        return ZshScript();
    if (shell == "fish")
        return FishScript();
    return {};
}

}  // namespace cleftwise
