/*
 * Handles --list-recent and --recent before the ordinary parser sees the arguments.
 * TakeRecentSetOptions scans up to "--", stepping over the values of options that take a separate
 * one, and notes where the two options stand; only then is the settings store read. --list-recent
 * prints one numbered line per kept set, its texts quoted by ShellQuoted so the line can be pasted
 * back into a shell; --recent N is checked and swapped in place for the options of set N. When
 * both are given, --list-recent is handled and --recent is not.
 */
#include "cli/recent_sets_option.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "cli/cli.h"
#include "cli/cli_options.h"
#include "cli/cli_usage.h"

namespace cleftwise {

namespace {

constexpr std::string_view kListRecent = "--list-recent";
constexpr std::string_view kRecent = "--recent";
// The options --recent stands for.
constexpr std::array<std::string_view, 5> kSetOptions = {"--start", "--end", "--replace",
                                                         "--remove-markers", "--line-break"};

// Bytes from 0x80 up are not control bytes, so UTF-8 text keeps the plain single-quoted form.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// The option an argument names ("--start" of "--start=X"), or the argument.
std::string_view OptionName(std::string_view arg) {
    // Only a long option with '=' is cut, so "--start=X" is found as --start; any other argument
    // keeps its whole text.
    const auto equals = arg.find('=');
    return arg.starts_with("--") && equals != std::string_view::npos ? arg.substr(0, equals) : arg;
}

}  // namespace

std::string ShellQuoted(const std::string& text) {
    // Without control bytes, single quotes read back every byte; each inner quote becomes '\''
    // (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return IsControl(static_cast<unsigned char>(c)); })) {
        std::string quoted = "'";
        for (const char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    constexpr char kHex[] = "0123456789abcdef";
    // Inside $'…' the shell reads back \n, \r, \t and \xHH escapes; a byte 0x01 is written \x01.
    std::string quoted = "$'";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\\':
            // A backslash and a quote are the printable bytes that need escaping inside $'…'.
            case '\'':
                quoted += '\\';
                quoted += ch;
                break;
            default:
                if (IsControl(c)) {
                    quoted += "\\x";
                    quoted += kHex[c >> 4];
                    quoted += kHex[c & 15];
                } else {
                    quoted += ch;
                }
        }
    }
    return quoted + "'";
}

std::string RecentSetLine(std::size_t number, const MarkerSet& set) {
    std::string line = std::to_string(number) + " --start " + ShellQuoted(set.start) + " --end " +
                       ShellQuoted(set.end);
    if (!set.replacement.empty())
        line += " --replace " + ShellQuoted(set.replacement);
    // An undecided option (2, from an edited store) is off, as the window's
    // run reads it as set only when ticked.
    if (set.removeMarkers == 1)
        line += " --remove-markers";
    if (set.lineBreak == 1)
        line += " --line-break";
    return line;
}

std::optional<int> TakeRecentSetOptions(std::vector<std::string>& args, const SettingsStore& store,
                                        std::ostream& out, std::ostream& err) {
    std::optional<std::size_t> listAt, recentAt;
    std::string recentValue;
    bool setOptionGiven = false;
    std::size_t recentLength = 0;  // arguments "--recent N" takes: 1 or 2
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--")
            break;
        const std::string_view name = OptionName(arg);
        if (name == kListRecent) {
            listAt = i;
            continue;
        }
        if (name == kRecent) {
            recentAt = i;
            if (arg.size() > kRecent.size()) {
                recentValue = arg.substr(kRecent.size() + 1);
                recentLength = 1;
            } else if (i + 1 < args.size()) {
                recentValue = args[++i];
                recentLength = 2;
            } else {
                // --recent as the last argument has no value.
                return UsageError(err, "option '--recent' needs a value");
            }
            continue;
        }
        // A set option counts wherever it stands before "--", on either side of --recent.
        if (std::find(kSetOptions.begin(), kSetOptions.end(), name) != kSetOptions.end())
            setOptionGiven = true;
        // The value of an option that takes one is no option of its own.
        const CliOption* option = FindCliOption(name);
        // name == arg means no value after '=', so the next argument is this option's value and is
        // skipped: in "--start --recent" the marker is the text --recent, not the option.
        if (option && !option->valueName.empty() && !option->optionalValue && name == arg)
            ++i;
    }
    // Neither option: args stay untouched and the settings are never read.
    if (!listAt && !recentAt)
        return std::nullopt;
    const std::vector<MarkerSet> sets = ReadRecentSets(store);
    if (listAt) {
        // --list-recent must be the only argument, so even a "--" beside it is refused.
        if (args.size() != 1)
            return UsageError(err, "--list-recent takes no other arguments");
        std::string listing;
        for (std::size_t i = 0; i < sets.size(); ++i)
            listing += RecentSetLine(i + 1, sets[i]) + "\n";
        // With no sets kept nothing is printed and the status is still 0.
        out << listing;
        out.flush();
        return 0;
    }
    if (setOptionGiven) {
        return UsageError(err,
                          "--recent takes the place of --start, --end, --replace, "
                          "--remove-markers and --line-break");
    }
    std::size_t number = 0;
    const char* first = recentValue.data();
    const char* last = first + recentValue.size();
    const auto [end, ec] = std::from_chars(first, last, number);
    // from_chars takes plain decimal digits only, with no sign or spaces, and the whole value must
    // be used; with 3 sets kept, "4", "0", "2x" and "+1" are all refused.
    if (ec != std::errc() || end != last || number < 1 || number > sets.size()) {
        return UsageError(
            err, "no recent marker set '" + recentValue + "': " +
                     (sets.empty() ? std::string("none is kept")
                                   : "the sets kept are 1 to " + std::to_string(sets.size())));
    }
    const MarkerSet& set = sets[number - 1];
    // Built by the same rules as RecentSetLine, so a listed line and --recent N give the same
    // options.
    std::vector<std::string> given{"--start", set.start, "--end", set.end};
    if (!set.replacement.empty()) {
        given.emplace_back("--replace");
        given.push_back(set.replacement);
    }
    if (set.removeMarkers == 1)
        given.emplace_back("--remove-markers");
    if (set.lineBreak == 1)
        given.emplace_back("--line-break");
    const auto at = args.begin() + static_cast<std::ptrdiff_t>(*recentAt);
    // The one or two words of --recent are replaced where they stood: ["a", "--recent", "2", "b"]
    // becomes ["a", "--start", S, "--end", E, "b"], the other arguments keeping their order.
    const auto after = args.erase(at, at + static_cast<std::ptrdiff_t>(recentLength));
    args.insert(after, given.begin(), given.end());
    return std::nullopt;
}

}  // namespace cleftwise
