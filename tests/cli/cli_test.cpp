// cleftwise-cli's arguments, messages and exit codes, run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_harness.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using Outcome = test::CliOutcome;
using test::Invoke;
using test::ReadFile;
using test::TempDir;

// Every case writes into the one shared out folder, so files from earlier runs stay there; the
// checks after the loop read what the successful runs left behind.
TEST(Cli, ExitCodesAndMessages) {
    TempDir in, out;
    // write returns the full path of the new file, and the cases pass that path as a FILE
    // argument, so messages quote it in the same form.
    std::string with = in.write("with.txt", "a<b>c");
    std::string without = in.write("without.txt", "abc");
    // Names that look like options: files after "--", given from their folder.
    in.write("-", "-<x>-");
    // Without the double dash, "-0" and "-h" would be read as options, and -h means help. Each of
    // these three files holds one marked region, so each run counts one replacement.
    in.write("-0", "0<x>0");
    in.write("-h", "h<x>h");
    // The last case names the dash files without a folder, so they must be found relative to the
    // working folder this object holds for the rest of the test.
    test::InFolder here(in.path());
    // One run: its arguments, its exit code, and the exact text expected on each stream.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string stdoutText, stderrText;
    };
    // A run that writes files prints nothing on standard output.
    const std::string done;
    // Exit codes here: 0 when every file had the markers, 1 when some file lacked them, 2 for a
    // usage error, and 3 when an input could not be opened. In "some not found", with.txt gives 1
    // replacement and without.txt none, yet both are written, hence "2 files written, 1
    // replacement, 1 file without the markers". Counts are singular at 1 ("1 file", "1 error") and
    // plural otherwise.
    const Case cases[] = {
        {"all found",
         {"--start", "<", "--end", ">", "--out", out.str(), with},
         0,
         done,
         "cleftwise-cli: 1 file written, 1 replacement, 0 files without the markers, 0 errors\n"},
        {"some not found",
         {"--start=<", "--end=>", "--out", out.str(), with, without},
         1,
         done,
         "cleftwise-cli: markers not found in '" + without +
             "'\ncleftwise-cli: 2 files written, 1 replacement, 1 file without the markers, 0 "
             "errors\n"},
        {"quiet: nothing but errors, the status says the rest",
         {"--quiet", "--start=<", "--end=>", "--out", out.str(), with, without},
         1,
         "",
         ""},
        {"no files first",
         {"--out", out.at("nope")},
         2,
         "",
         "cleftwise-cli: no file to work on: name a FILE, a --folder or a --files-from list\n"
         "Try 'cleftwise-cli --help' for more information.\n"},
        {"missing folder",
         {"--start", "<", "--end", ">", "--out", out.at("nope"), with},
         2,
         "",
         "cleftwise-cli: cannot write results into '" + out.at("nope") +
             "': no such folder (--out)\n"},
        {"empty marker",
         {"--start", "", "--end", ">", "--out", out.str(), with},
         2,
         "",
         "cleftwise-cli: no start marker: give --start X, of one byte or more\n"
         "Try 'cleftwise-cli --help' for more information.\n"},
        {"no markers at all",
         {"--out", out.str(), with},
         2,
         "",
         "cleftwise-cli: no markers: give --start X and --end Y, of one byte or more each\n"
         "Try 'cleftwise-cli --help' for more information.\n"},
        {"empty end marker",
         {"--start", "<", "--end=", "--out", out.str(), with},
         2,
         "",
         "cleftwise-cli: no end marker: give --end Y, of one byte or more\n"
         "Try 'cleftwise-cli --help' for more information.\n"},
        {"missing input: one line naming the file and the reason",
         {"--start", "<", "--end", ">", "--out", out.str(), in.at("gone.txt")},
         3,
         "",
         "cleftwise-cli: cannot open " + in.at("gone.txt") +
             ": No such file or directory\n"
             "cleftwise-cli: 0 files written, 0 replacements, 0 files without the markers, 1 "
             "error\n"},
        {"after a double dash, dash and option names are file names",
         {"--start", "<", "--end", ">", "--out", out.str(), "--", "-", "-0", "-h"},
         0,
         done,
         "cleftwise-cli: 3 files written, 3 replacements, 0 files without the markers, 0 "
         "errors\n"},
    };
    // SCOPED_TRACE tags each failure with the case name, because all cases share this loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Invoke runs the program in-process and gathers its exit code, standard output and
        // standard error.
        Outcome r = Invoke(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.stdoutText);
        EXPECT_EQ(r.err, c.stderrText);
    }
    // The text between the markers is dropped but the markers stay, so "a<b>c" becomes "a<>c". The
    // first two cases both write these same bytes.
    EXPECT_EQ(ReadFile(out.at("with.txt")), "a<>c");
    // These three exist only because the double-dash run took "-", "-0" and "-h" as inputs;
    // "-<x>-" becomes "-<>-".
    EXPECT_EQ(ReadFile(out.at("-")), "-<>-");
    EXPECT_EQ(ReadFile(out.at("-0")), "0<>0");
    EXPECT_EQ(ReadFile(out.at("-h")), "h<>h");
}

TEST(Cli, OptionsReachTheTransform) {
    TempDir in, out;
    // Two regions, the second already empty: "(a)" and "()".
    std::string file = in.write("f.txt", "x(a)y()z");
    // With --replace and --remove-markers, each whole region, markers included, becomes the
    // replacement text. The empty "()" is replaced too, so "x(a)y()z" gives "x-y-z".
    Outcome r = Invoke({"--start", "(", "--end", ")", "--out", out.str(), "--replace", "-",
                        "--remove-markers", file});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(ReadFile(out.at("f.txt")), "x-y-z");
    // The second run overwrites f.txt in the same out folder. --line-break puts CR LF between the
    // kept markers, in the empty region as well as the full one.
    r = Invoke({"--start", "(", "--end", ")", "--out", out.str(), "--line-break", file});
    EXPECT_EQ(ReadFile(out.at("f.txt")), "x(\r\n)y(\r\n)z");
}

TEST(Cli, UsageErrorsAndHelp) {
    const std::string usage = "Usage: cleftwise-cli --start X --end Y --out DIR [--replace T]\n";
    // No arguments at all: only the usage, on standard error.
    Outcome none = Invoke({});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.out, "");
    // Only the first usage line is compared, so the rest of the text can change freely.
    EXPECT_EQ(none.err.substr(0, usage.size()), usage);
    // The bare usage shown for an empty command line carries no "No files added." line.
    EXPECT_EQ(none.err.find("No files added."), std::string::npos);

    const Outcome help = Invoke({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.substr(0, usage.size()), usage);
    // -h gives exactly the --help text, with nothing on standard error.
    const Outcome shortHelp = Invoke({"-h"});
    EXPECT_EQ(shortHelp.code, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    EXPECT_EQ(shortHelp.err, "");

    Outcome r = Invoke({"--bogus"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err,
              "cleftwise-cli: unknown option --bogus\n"
              "Try 'cleftwise-cli --help' for more information.\n");
    // An option that needs a value but comes last, with none given, is a usage error.
    r = Invoke({"--start"});
    EXPECT_EQ(r.code, 2);
    r = Invoke({"--help"});
    EXPECT_EQ(r.code, 0);
    // The help text lists --remove-markers, so the option stays documented.
    EXPECT_NE(r.out.find("--remove-markers"), std::string::npos);
}

// An error is one line naming the file and the reason; the error report's
// location and step follow on that line only with --verbose. The window's
// request to mail a screenshot never appears.
TEST(Cli, ErrorIsOneLineAndVerboseAddsTheStep) {
    TempDir in, out;
    const std::string missing = in.at("gone.txt");
    // Nothing could be opened, so every count is 0 except the one error.
    const std::string summary =
        "cleftwise-cli: 0 files written, 0 replacements, 0 files without the markers, 1 error\n";
    const Outcome plain = Invoke({"--start", "<", "--end", ">", "--out", out.str(), missing});
    // Exit code 3 comes from the unreadable input, with or without --verbose.
    EXPECT_EQ(plain.code, 3);
    EXPECT_EQ(plain.err,
              "cleftwise-cli: cannot open " + missing + ": No such file or directory\n" + summary);
    const Outcome verbose =
        Invoke({"--start", "<", "--end", ">", "--out", out.str(), "--verbose", missing});
    EXPECT_EQ(verbose.code, 3);
    // --verbose appends the parenthesised location and step to the same line, before its line
    // feed. The summary line after it is unchanged.
    EXPECT_EQ(verbose.err, "cleftwise-cli: cannot open " + missing +
                               ": No such file or directory (in "
                               "Snipwell2021/08/31.Main.ConvertFilesFSORemove at line 108)\n" +
                               summary);
}

// --in-place, --backup, --keep-tree and --keep-times, on a small tree:
// in/a.txt, in/sub/a.txt, in/other/README, in/more/README.
TEST(Cli, WritingOptions) {
    // One run. files gives exact bytes expected afterwards; absent names paths that must not
    // exist; stderrHas is a substring of standard error, and when it is empty it always matches.
    struct Case {
        const char* name;
        std::vector<std::string> args;  // @IN@ and @OUT@ stand for the two folders
        int code;
        std::vector<std::pair<std::string, std::string>> files;  // path below the temp dir, bytes
        std::vector<std::string> absent;
        std::string stderrHas;
    };
    // The five code-2 cases are usage errors; the loop also checks that they touched neither
    // folder.
    const Case cases[] = {
        {"in place, with a backup",
         {"--in-place", "--backup", ".orig", "--folder", "@IN@"},
         0,
         {{"in/a.txt", "a<>"},
          {"in/a.txt.orig", "a<1>"},
          {"in/sub/a.txt", "s<>"},
          {"in/sub/a.txt.orig", "s<2>"}},
         {},
         ""},
        {"in place, without a backup",
         {"--in-place", "@IN@/a.txt"},
         0,
         {{"in/a.txt", "a<>"}, {"in/sub/a.txt", "s<2>"}},
         {"in/a.txt.orig"},
         ""},
        {"a tree keeps its shape",
         {"--out", "@OUT@", "--keep-tree", "--folder", "@IN@", "--ext", "txt"},
         0,
         {{"out/a.txt", "a<>"}, {"out/sub/a.txt", "s<>"}},
         {"out/README"},
         ""},
        {"flat, two files of one name: the second is named and not written",
         {"--out", "@OUT@", "--folder", "@IN@/other", "--folder", "@IN@/more"},
         3,
         {{"out/README", "o<>"}},
         {},
         "cleftwise-cli: not written: "},
        {"--backup without --in-place",
         {"--out", "@OUT@", "--backup", ".b", "@IN@/a.txt"},
         2,
         {},
         {},
         "Try 'cleftwise-cli --help'"},
        {"--in-place with --out",
         {"--in-place", "--out", "@OUT@", "@IN@/a.txt"},
         2,
         {},
         {},
         "Try 'cleftwise-cli --help'"},
        {"--in-place with --keep-tree",
         {"--in-place", "--keep-tree", "@IN@/a.txt"},
         2,
         {},
         {},
         "Try 'cleftwise-cli --help'"},
        {"a backup suffix with a separator",
         {"--in-place", "--backup=/x", "@IN@/a.txt"},
         2,
         {},
         {},
         "Try 'cleftwise-cli --help'"},
        {"an empty backup suffix",
         {"--in-place", "--backup=", "@IN@/a.txt"},
         2,
         {},
         {},
         "Try 'cleftwise-cli --help'"},
    };
    // Each case gets a fresh tree, so an in-place edit in one case cannot change what the next
    // case reads.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in/a.txt", "a<1>");
        dir.write("in/sub/a.txt", "s<2>");
        dir.write("in/other/README", "o<3>");
        dir.write("in/more/README", "m<4>");
        fs::create_directory(dir.at("out"));
        std::vector<std::string> args{"--start", "<", "--end", ">"};
        // a is a copy, so replacing a placeholder leaves the case table unchanged.
        for (std::string a : c.args) {
            // Only the first match of each token is replaced; every argument here holds at most
            // one.
            for (auto [token, path] : {std::pair{"@IN@", dir.at("in")}, {"@OUT@", dir.at("out")}}) {
                if (auto at = a.find(token); at != std::string::npos)
                    a.replace(at, std::string(token).size(), path);
            }
            args.push_back(a);
        }
        Outcome r = Invoke(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        // find("") returns 0, so cases with an empty stderrHas always pass this check.
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
        for (const auto& [file, bytes] : c.files)
            EXPECT_EQ(ReadFile(dir.at(file)), bytes) << file;
        for (const auto& file : c.absent)
            EXPECT_FALSE(fs::exists(dir.at(file))) << file;
        // A usage error must stop the run before any file is written: the input keeps "a<1>" and
        // out stays empty.
        if (c.code == 2) {
            EXPECT_EQ(ReadFile(dir.at("in/a.txt")), "a<1>");
            EXPECT_TRUE(fs::is_empty(dir.at("out")));
        }
    }
}

// In place, a file whose result is its own content is left as it is (the
// same file, its other links intact) and counted apart from those written.
TEST(Cli, InPlaceLeavesUnchangedFilesAlone) {
    TempDir dir;
    const std::string changed = dir.write("changed.txt", "a<1>");
    const std::string same = dir.write("same.txt", "no markers here\n");
    // A second name for same.txt. If the file were rewritten as a new file, this link would keep
    // the old one and the link count would drop.
    fs::create_hard_link(same, dir.at("link"));
    // Setting the time a day back makes any rewrite show up as a changed modification time.
    const auto then = fs::last_write_time(same) - std::chrono::hours(24);
    fs::last_write_time(same, then);
    Outcome r = Invoke({"--start", "<", "--end", ">", "--in-place", changed, same});
    // Exit code 1 because same.txt has no markers. The summary reports it as unchanged rather than
    // as written.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("1 file written, 1 unchanged, "), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(changed), "a<>");
    EXPECT_EQ(ReadFile(same), "no markers here\n");
    // The unchanged time shows that same.txt was not written at all.
    EXPECT_EQ(fs::last_write_time(same), then);
#ifndef _WIN32
    // Not on Windows: under Wine the count of a file with two names reads 1.
    EXPECT_EQ(fs::hard_link_count(same), 2u) << "the unchanged file keeps its other name";
#endif
}

TEST(Cli, KeepTimesGivesTheInputsModificationTime) {
    TempDir in, out;
    std::string file = in.write("f.txt", "<x>");
    // Five years back, so a freshly written output cannot have this time by chance.
    const auto then = fs::last_write_time(file) - std::chrono::hours(24 * 365 * 5);
    fs::last_write_time(file, then);
    EXPECT_EQ(Invoke({"--start", "<", "--end", ">", "--out", out.str(), file}).code, 0);
    // Without --keep-times, the output carries its own write time, not the input's.
    EXPECT_NE(fs::last_write_time(out.at("f.txt")), then);
    EXPECT_EQ(Invoke({"--start", "<", "--end", ">", "--out", out.str(), "--keep-times", file}).code,
              0);
    // On the second run the output is rewritten and given the input's time.
    EXPECT_EQ(fs::last_write_time(out.at("f.txt")), then);
    EXPECT_EQ(ReadFile(out.at("f.txt")), "<>");
}

#ifndef _WIN32
// --out onto the input's own folder, by any spelling or through a link in
// the results folder, would replace the input: it is refused, naming
// --in-place, and the input stays as it was; a dry run says the same.
TEST(Cli, OutOntoTheInputsOwnFolderIsRefused) {
    struct Case {
        const char* name;
        // Relative to the temp dir; dir.at turns it into a full path.
        std::string out;  // below the temp dir
    };
    // "o/../in" reaches in through "..". "o" is a separate folder, but it holds o/f, a link to
    // ../in/f, so writing the result f there would go through the link onto the input.
    const Case cases[] = {
        {"the input's folder", "in"},
        {"through ..", "o/../in"},
        {"a result name that links to the input", "o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice: once for real and once with --dry-run. The empty string means the
        // option is left out.
        for (const char* dry : {"", "--dry-run"}) {
            SCOPED_TRACE(dry);
            TempDir dir;
            const std::string input = dir.write("in/f", "a<x>b");
            fs::create_directories(dir.at("o"));
            // The link target is relative to o, so o/f resolves to in/f.
            fs::create_symlink("../in/f", dir.at("o/f"));
            std::vector<std::string> args = {"--start", "<", "--end", ">", "--out", dir.at(c.out)};
            if (*dry)
                args.push_back(dry);
            args.push_back(input);
            Outcome r = Invoke(args);
            // Both the real run and the dry run end with code 3.
            EXPECT_EQ(r.code, 3) << r.err;
            // A dry run tells its rows on standard output.
            EXPECT_NE((r.out + r.err).find("only --in-place replaces inputs"), std::string::npos)
                << r.out << r.err;
            EXPECT_EQ(ReadFile(input), "a<x>b");
            // The link in o must survive as a link, not be replaced by a regular file.
            EXPECT_TRUE(fs::is_symlink(dir.at("o/f")));
        }
    }
}

// --encoding names how files without a byte-order mark are read; a file
// with a UTF-16 mark is read as UTF-16 with or without it; a name the system
// does not know, or UTF-16 without a byte order, is a usage error.
TEST(Cli, EncodingNamesHowFilesWithoutAMarkAreRead) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        int code;
        std::string expected;  // the file afterwards
        // Empty for cases that expect no particular message, since find("") always matches.
        const char* message;   // in standard error
    };
    // Each run edits the file in place, so expected is the whole file afterwards. A failing run
    // (code 2 or 3) must leave the input bytes as they were.
    const Case cases[] = {
        {"Windows-1252: a euro sign marks",
         {"--encoding", "windows-1252"},
         "a\x80x\x80!",
         0,
         "a\x80\x80!",
         ""},
        {"UTF-16 by its mark", {}, "\xFF\xFE<\0x\0>\0"s, 0, "\xFF\xFE<\0>\0"s, ""},
        {"not valid UTF-8",
         {"--encoding", "utf-8"},
         "\x80x\x80",
         3,
         "\x80x\x80",
         "not valid UTF-8"},
        {"an unknown name",
         {"--encoding=no-such-code"},
         "\x80x\x80",
         2,
         "\x80x\x80",
         "unknown encoding: no-such-code"},
        {"UTF-16 without a byte order",
         {"--encoding", "UTF-16"},
         "\x80x\x80",
         2,
         "\x80x\x80",
         "UTF-16LE or UTF-16BE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("f.txt", c.input);
        // Byte 0x80 is the euro sign in windows-1252, so that case gives the euro sign in UTF-8 as
        // both markers. "a\x80x\x80!" then loses only its "x", and the result is written back in
        // windows-1252.
        const bool euro = c.options.size() == 2 && c.options[1] == "windows-1252";
        // Markers are given in UTF-8; other encodings are matched after the file is decoded.
        std::vector<std::string> args{"--start", euro ? "\xE2\x82\xAC" : "<", "--end",
                                      euro ? "\xE2\x82\xAC" : ">", "--in-place"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        const Outcome r = Invoke(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        // The UTF-16 case is written back with its mark, still as UTF-16 LE: "\xFF\xFE<\0>\0".
        EXPECT_EQ(ReadFile(file), c.expected);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The diff shows a UTF-16 file's text as UTF-8, and its headers say so.
    TempDir dir;
    // The UTF-16 LE line "<x>" plus a line feed, with a little-endian mark.
    const std::string file = dir.write("w.txt", "\xFF\xFE<\0x\0>\0\n\0"s);
    // --diff with --in-place prints a unified diff of the one changed line on standard output.
    const Outcome diff = Invoke({"--start", "<", "--end", ">", "--diff", "--in-place", file});
    // (An absolute name loses its leading "/" after a/ and b/, as git writes it.)
    const std::string name = file.substr(1);
    // The header names the encoding after a tab. The hunk "@@ -1 +1 @@" covers the single line
    // changed from "<x>" to "<>".
    EXPECT_EQ(diff.out, "--- a/" + name + "\t(UTF-16 LE)\n+++ b/" + name +
                            "\t(UTF-16 LE)\n@@ -1 +1 @@\n-<x>\n+<>\n");
}

// Windows names cannot hold control characters.
TEST(Cli, NamesCannotForgeLinesOfTheMessages) {
    TempDir in, out;
    // Text shaped like a summary line; if a name's line feed were printed raw, this text would
    // stand alone on a line of output.
    const std::string forged = "cleftwise-cli: 9 files written, 0 errors";
    const std::string name = "nm\n" + forged;
    // A path as the messages show it: in quotes, its line feed escaped.
    auto quoted = [&](const std::string& folder) {
        return "\"" + folder + "nm\\n" + forged + "\"";
    };
    const std::string plain = in.write("a/" + name, "no markers");
    const std::string marked = in.write("b/" + name, "x<1>");
    // A folder with the same name, passed where a file is expected, produces the "cannot read" and
    // "it is a folder" messages.
    fs::create_directories(in.at("c/" + name));
    const std::string folder = in.at("c/" + name);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string shown;  // printed somewhere
    };
    // Each case reaches a different message that prints a name. In "not written", both inputs
    // share one base name in the flat out folder, so the second, plain, is refused. "left out"
    // uses a single NUL byte so that --skip-binary skips the file. "missing folder" names a folder
    // that was never made.
    const Case cases[] = {
        {"not found", {"--out", out.str(), plain}, "markers not found in " + quoted(in.at("a/"))},
        {"error report", {"--out", out.str(), folder}, "cannot read " + quoted(in.at("c/"))},
        {"not written",
         {"--out", out.str(), marked, plain},
         quoted(in.at("a/")) + " (its result " + quoted(out.str() + "/") + " would replace"},
        {"dry run",
         {"--out", out.str(), "--dry-run", folder},
         quoted(in.at("c/")) + ": error: Cannot read " + quoted(in.at("c/")) + ": it is a folder"},
        {"diff", {"--out", out.str(), "--diff", plain}, quoted(in.at("a/")) + ": 0 replacements"},
        {"left out",
         {"--out", out.str(), "--skip-binary", "--verbose",
          in.write("d/" + name, std::string(1, '\0'))},
         "left out: " + quoted(in.at("d/"))},
        {"missing folder",
         {"--out", out.str(), "--folder", in.at(name)},
         "folder does not exist: " + quoted(in.str() + "/")},
    };
    for (const Case& c : cases) {
        // No case gives markers of its own, so every run uses "<" and ">".
        std::vector<std::string> args{"--start", "<", "--end", ">"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = Invoke(args);
        std::istringstream lines(r.out + r.err);
        // The forged text must never be a whole line, on either stream.
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(line, forged) << c.name << ":\n" << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos)
            << c.name << ": " << c.shown << "\n"
            << r.out << r.err;
        // Emptying out between cases stops results from an earlier case from colliding with the
        // next case's names.
        fs::remove_all(out.path());
        fs::create_directory(out.path());
    }
}
#endif

}  // namespace
}  // namespace cleftwise
