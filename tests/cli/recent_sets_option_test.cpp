// --list-recent and --recent N: the window's recent marker sets as the
// command line reads them, in-process on a store of the test's own, and the
// program itself on a settings file in a temporary configuration folder.
#include "cli/recent_sets_option.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace cleftwise {
namespace {

using Args = std::vector<std::string>;
using test::ReadFile;
using test::TempDir;

// Keeps settings in memory, so the tests can remember and read marker sets without a settings
// file; read gives nullopt for any key never written.
class MapSettings final : public SettingsStore {
public:
    std::map<std::string, std::string> values;
    std::optional<std::string> read(const std::string& key) const override {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // operator[] overwrites a key that is already there.
    void write(const std::string& key, const std::string& value) override { values[key] = value; }
};

// The hint line that follows the error line of every usage error.
const std::string kTry = "Try 'cleftwise-cli --help' for more information.\n";

TEST(RecentSetsOption, TakesTheNthSetOrSaysWhyNot) {
    MapSettings store;
    // The listing numbers the set remembered last as 1, so this "<x>" set becomes set 2 and the
    // "[[" set becomes set 1.
    RememberMarkerSet(store, MarkerSet{"<x>", "</x>", "", 0, 0});
    // The two 1s show up in the listing as --remove-markers and --line-break; the empty
    // replacement of set 2 is left out of its listing.
    RememberMarkerSet(store, MarkerSet{"[[", "]]", "-", 1, 1});
    // With no status, the program goes on with the arguments in after; with a status it ends with
    // it (0 after a listing, 2 on a usage error).
    const struct {
        const char* what;
        Args args;
        std::optional<int> status;
        Args after;  // the arguments then; for a status, unchanged
        std::string out, err;
    } rows[] = {
        {"no such option", {"--start", "a", "f"}, {}, {"--start", "a", "f"}, "", ""},
        {"set 1, options after",
         {"--recent", "1", "--out", "d", "f"},
         {},
         {"--start", "[[", "--end", "]]", "--replace", "-", "--remove-markers", "--line-break",
          "--out", "d", "f"},
         "",
         ""},
        {"set 2 with =",
         {"--in-place", "--recent=2", "f"},
         {},
         {"--in-place", "--start", "<x>", "--end", "</x>", "f"},
         "",
         ""},
        {"the value of --start",
         {"--start", "--recent", "--end", "y", "f"},
         {},
         {"--start", "--recent", "--end", "y", "f"},
         "",
         ""},
        {"after --",
         {"--start", "a", "--end", "b", "--", "--recent", "1"},
         {},
         {"--start", "a", "--end", "b", "--", "--recent", "1"},
         "",
         ""},
        {"no set 3",
         {"--recent", "3", "f"},
         2,
         {},
         "",
         "cleftwise-cli: no recent marker set '3': the sets kept are 1 to 2\n" + kTry},
        {"not a number",
         {"--recent", "1x", "f"},
         2,
         {},
         "",
         "cleftwise-cli: no recent marker set '1x': the sets kept are 1 to 2\n" + kTry},
        {"beside --end",
         {"--recent", "1", "--end=y", "f"},
         2,
         {},
         "",
         "cleftwise-cli: --recent takes the place of --start, --end, --replace, "
         "--remove-markers and --line-break\n" +
             kTry},
        {"no value",
         {"--recent"},
         2,
         {},
         "",
         "cleftwise-cli: option '--recent' needs a value\n" + kTry},
        {"list",
         {"--list-recent"},
         0,
         {},
         "1 --start '[[' --end ']]' --replace '-' "
         "--remove-markers --line-break\n"
         "2 --start '<x>' --end '</x>'\n",
         ""},
        {"list beside a file",
         {"--list-recent", "f"},
         2,
         {},
         "",
         "cleftwise-cli: --list-recent takes no other arguments\n" + kTry},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A copy, because TakeRecentSetOptions rewrites the arguments in place.
        Args args = r.args;
        std::ostringstream out, err;
        EXPECT_EQ(TakeRecentSetOptions(args, store, out, err), r.status);
        // --recent N is replaced where it stood by the options of set N, and the other arguments
        // keep their order.
        EXPECT_EQ(args, r.status ? r.args : r.after);
        EXPECT_EQ(out.str(), r.out);
        EXPECT_EQ(err.str(), r.err);
    }
    // With an empty store, --recent gives its own message, and --list-recent prints nothing yet
    // still returns 0.
    MapSettings none;
    Args args{"--recent", "1", "f"};
    std::ostringstream out, err;
    EXPECT_EQ(TakeRecentSetOptions(args, none, out, err), 2);
    EXPECT_EQ(err.str(), "cleftwise-cli: no recent marker set '1': none is kept\n" + kTry);
    args = {"--list-recent"};
    EXPECT_EQ(TakeRecentSetOptions(args, none, out, err), 0);
    // out is reused from the failed call, so it being empty shows that neither call printed
    // anything.
    EXPECT_EQ(out.str(), "");
}

// Each text as the shell reads it back.
TEST(RecentSetsOption, QuotesTextsForTheShell) {
    // A text with nothing special goes in single quotes, and a quote inside is closed, escaped and
    // reopened. Line feeds, carriage returns, tabs, backslashes and control bytes switch to $'...'
    // with escapes, while bytes at or above 0x80 pass through as they are.
    const struct {
        std::string text, quoted;
    } rows[] = {
        {"", "''"},
        {"<p class=\"a\"> $x", "'<p class=\"a\"> $x'"},
        {"it's", "'it'\\''s'"},
        {"a\nb\r\t\\'", "$'a\\nb\\r\\t\\\\\\''"},
        {std::string("\x01\x7f", 2) + "\xc3\xa9", "$'\\x01\\x7f\xc3\xa9'"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ShellQuoted(r.text), r.quoted) << r.text;
    // What --list-recent prints runs the same set through bash.
    if (std::system("command -v bash >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no bash";
    TempDir dir;
    // It mixes a quote, a line feed, a backslash, a control byte and $HOME, which bash must give
    // back as they are, without expanding anything.
    const std::string odd = "a'b\n\\ \x01$HOME";
    // printf '%s' writes its argument with no added line feed, so out must hold exactly the bytes
    // of odd.
    const std::string script = dir.write("print.sh", "printf '%s' " + ShellQuoted(odd) + " > out");
    ASSERT_EQ(std::system(("cd '" + dir.str() + "' && bash print.sh").c_str()), 0);
    EXPECT_EQ(ReadFile(dir.at("out")), odd);
}

#ifndef _WIN32
// The program reads the window's settings file under XDG_CONFIG_HOME (the
// file as the window's settings library writes it), and a set taken with
// --recent gives the bytes its options give.
TEST(RecentSetsOption, TheProgramListsAndTakesTheWindowsSets) {
    TempDir dir;
    // The settings file as the window writes it: each Recent entry keeps one set's texts
    // percent-encoded, and Recent1 is listed as set 1. Check10 and Text1 are other keys, and the
    // listing leaves them out.
    dir.write("config/Quillmere/Cleftwise.ini",
              "[Cleftwise]\nCheck10=1\nRecent1=%3Cx%3E-%3C%2Fx%3E-%5B%5D-10\n"
              "Recent2=p-n--00\nText1=<x>\n");
    // Each set has a span to cut: "<x>cut</x>" for set 1 and "pcutn" for set 2.
    dir.write("a.txt", "a<x>cut</x>b pcutn\n");
    const std::string cli = CLEFTWISE_CLI;
    // Runs the program in dir with XDG_CONFIG_HOME set to its config folder, so the program finds
    // the file written above; both streams go to files in dir.
    const auto run = [&](const std::string& args) {
        return std::system(("cd '" + dir.str() + "' && XDG_CONFIG_HOME='" + dir.at("config") +
                            "' '" + cli + "' " + args + " >stdout 2>stderr")
                               .c_str());
    };
    ASSERT_EQ(run("--list-recent"), 0);
    EXPECT_EQ(ReadFile(dir.at("stdout")),
              "1 --start '<x>' --end '</x>' --replace '[]' --remove-markers\n"
              "2 --start 'p' --end 'n'\n");
    EXPECT_EQ(run("--recent 1 <a.txt"), 0);
    // Set 1 turns "<x>cut</x>" into "[]" and drops the markers, and it leaves "pcutn" alone.
    EXPECT_EQ(ReadFile(dir.at("stdout")), "a[]b pcutn\n");
    EXPECT_EQ(run("--recent=2 <a.txt"), 0);
    // Set 2 cuts "cut" but keeps its markers "p" and "n".
    EXPECT_EQ(ReadFile(dir.at("stdout")), "a<x>cut</x>b pn\n");
    // std::system gives a wait status rather than the exit code itself, so only failure is
    // checked.
    EXPECT_NE(run("--recent 3 <a.txt"), 0);
    EXPECT_EQ(ReadFile(dir.at("stderr")),
              "cleftwise-cli: no recent marker set '3': the sets kept are 1 to 2\n" + kTry);
    // Nothing was written to the settings.
    EXPECT_EQ(ReadFile(dir.at("config/Quillmere/Cleftwise.ini")),
              "[Cleftwise]\nCheck10=1\nRecent1=%3Cx%3E-%3C%2Fx%3E-%5B%5D-10\n"
              "Recent2=p-n--00\nText1=<x>\n");
}
#endif

}  // namespace
}  // namespace cleftwise
