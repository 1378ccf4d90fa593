// The conventions of cleftwise-cli as a Unix user meets them, one row per
// command: the program itself run by bash in a small tree, its standard
// output, standard error and exit status compared whole.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace cleftwise {
namespace {

using test::ReadFile;
using test::TempDir;

// Runs the command-line program in a fresh scratch tree for each case, and compares its standard
// output, standard error and exit status to expected strings byte for byte. Each Row pairs a label
// and a bash script with the three results it must give. RunRows makes a new TempDir for every
// row, fills it with MakeTree, and hands the script to RunInTree. RunInTree writes the script to
// .command, runs it through std::system with CLI and SRC in its environment, and reads the two
// captured streams back. Because every row starts from the same untouched tree, no file one row
// makes or changes can reach the next. The TEST bodies are tables of such rows, grouped by theme.
struct Row {
    const char* what;
    // Run by bash in the tree below; $CLI is the program, $SRC the sources.
    std::string command;
    // Compared whole, so a missing trailing newline fails a row. Rows run through script(1) get
    // "\r\n" endings, because the pseudo-terminal turns each line feed into a carriage return plus
    // a line feed.
    std::string out, err;
    // This is bash's exit status, which is that of its last command. Rows that go on past the
    // program save $? or ${PIPESTATUS[n]} and exit with it, so the number checked is still the
    // program's own.
    int status;
};

// The tree each row starts from:
//   a.txt      a<1>b            plain.txt  no markers
//   g.txt      g<1>             bin.dat    <1>, then a NUL 70000 bytes on
//   early.bin  a NUL at once
//   out/       empty            tree/      see below
void MakeTree(const TempDir& dir) {
    // With no --replace given, the rows expect the text between '<' and '>' to vanish, so this
    // file's result is "a<>b\n".
    dir.write("a.txt", "a<1>b\n");
    // This file has no marker pair, which gives the rows that expect a "markers not found" line
    // and status 1.
    dir.write("plain.txt", "no markers\n");
    dir.write("g.txt", "g<1>\n");
    // The NUL sits at offset 70004: 4 bytes of "<1>\n", then 70000 'x'. That is past the first
    // 65536-byte part, so binary detection must look beyond the first part to leave this file out.
    dir.write("bin.dat", "<1>\n" + std::string(70000, 'x') + std::string(1, '\0') + "\n");
    // Here the NUL is at offset 0, so any check of the opening bytes already sees it.
    dir.write("early.bin", std::string(1, '\0') + "<1>\n");
    // It exists and is empty, so "--out out" is accepted while "--out nope" names a folder that is
    // missing.
    std::filesystem::create_directory(dir.at("out"));
    dir.write("tree/t.txt", "t<1>\n");
    // A hidden file and a hidden folder (next line) for the --folder and --hidden rows. Their
    // names start with ".", like the .command, .stdout and .stderr files that RunInTree leaves in
    // the tree.
    dir.write("tree/.hidden.txt", "h<1>\n");
    dir.write("tree/.cache/c.txt", "c<1>\n");
    // Names with '~' and with a glob character '?' in a folder name. The folder walk must take
    // them literally.
    dir.write("tree/~tilde.txt", "~<1>\n");
    dir.write("tree/q?/q.txt", "q<1>\n");
    // It has the same base name as the top-level plain.txt, but it does hold markers.
    dir.write("tree/sub/plain.txt", "s<1>\n");
}

struct Ran {
    std::string out, err;
    int status = -1;
};

// The program under test: this build's, or another build's named by
// CLEFTWISE_CLI_UNDER_TEST (to see a row fail on an older program).
std::string Program() {
    // A set but empty variable counts as unset, so the fallback is the CLEFTWISE_CLI macro.
    const char* other = std::getenv("CLEFTWISE_CLI_UNDER_TEST");
    return other != nullptr && *other != '\0' ? other : CLEFTWISE_CLI;
}

Ran RunInTree(const TempDir& dir, const std::string& command) {
    // The script goes into a file instead of a -c argument, so the quoting inside a row needs no
    // second round of escaping.
    test::WriteFile(dir.at(".command"), command + "\n");
    // The cd makes the relative names in rows resolve inside the tree. CLI and SRC are set only
    // for this bash. With standard input from /dev/null, the program never inherits the test
    // runner's terminal; rows that need a terminal make one with script.
    const std::string line = "cd '" + dir.str() + "' && CLI='" + Program() + "' SRC='" +
                             CLEFTWISE_SOURCE_DIR + "' bash .command >.stdout 2>.stderr </dev/null";
    const int raw = std::system(line.c_str());
    Ran ran;
    // The shell convention: a normal exit gives its code, and death by a signal gives 128 plus the
    // signal number, so SIGPIPE (13) would read 141.
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    ran.out = ReadFile(dir.at(".stdout"));
    ran.err = ReadFile(dir.at(".stderr"));
    return ran;
}

// The hint that follows most usage errors, all of which exit 2. A few refusals, such as a missing
// --out folder, give status 2 without it.
const std::string kTry = "Try 'cleftwise-cli --help' for more information.\n";
// It ends in a space so that rows can append further options and names straight after it.
const std::string kMarks = "$CLI --start '<' --end '>' ";
// The summary that --diff runs print as well, since a diff writes nothing and is counted as a dry
// run.
const std::string kDryRun1 =
    "cleftwise-cli: dry run: 1 file would be written, 1 replacement, 0 files without the "
    "markers, 0 errors\n";

// PatchesApply makes ten files with one marker pair each, which gives 10 files and 10
// replacements.
std::string kDryRun10() {
    return "cleftwise-cli: dry run: 10 files would be written, 10 replacements, 0 files without "
           "the markers, 0 errors\n";
}

// The rows run in order, each in its own TempDir built from scratch. SCOPED_TRACE attaches the
// label and the command to any failure. EXPECT, not ASSERT, lets all three mismatches of a row,
// and every later row, still be reported.
void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + "\n  " + row.command);
        TempDir dir;
        MakeTree(dir);
        const Ran ran = RunInTree(dir, row.command);
        EXPECT_EQ(ran.out, row.out);
        EXPECT_EQ(ran.err, row.err);
        EXPECT_EQ(ran.status, row.status);
    }
}

// The exit statuses the rows expect: 0 when all went well, 1 when some input lacked the markers, 2
// for a usage error, and 3 for a failure to read or write. Rows that pipe through grep -c report
// grep's status instead, which is 1 when it counted 0 lines.
TEST(CliConventions, MessagesAndStreams) {
    // a.txt holds one pair, so one file, one replacement and status 0. Adding plain.txt turns it
    // into two files written, one without the markers, and status 1.
    const std::string summary1 =
        "cleftwise-cli: 1 file written, 1 replacement, 0 files without the markers, 0 errors\n";
    // Worked numbers for some rows. In the closed pipe row, head exits after 4 bytes, and
    // ${PIPESTATUS[1]} is the program's status: 141, which is 128 plus SIGPIPE. In the
    // grow-past-16-MiB row, 131072 'x' bytes make two full 64 KiB chunks. The third chunk holds
    // 21845 "<a>" pairs (65535 bytes), and giving each pair 1000 'q' makes 21,845,000 bytes, over
    // 16,777,216, so only 131072 bytes come out. In the parallel row, xargs splits 1200 names into
    // 12 runs, 4 at a time.
    RunRows({
        {"a run that writes: nothing on standard output, the summary on standard error",
         kMarks + "--out out a.txt && cat out/a.txt", "a<>b\n", summary1, 0},
        {"a run that writes takes no standard output: a full one fails nothing",
         kMarks + "--out out a.txt >/dev/full && cat out/a.txt", "a<>b\n", summary1, 0},
        {"in place, the same", kMarks + "--in-place g.txt >/dev/full && cat g.txt", "g<>\n",
         summary1, 0},
        {"a file without the markers: one line, its name quoted",
         kMarks + "--out out a.txt plain.txt", "",
         "cleftwise-cli: markers not found in 'plain.txt'\n"
         "cleftwise-cli: 2 files written, 1 replacement, 1 file without the markers, 0 errors\n",
         1},
        {"--quiet: nothing but errors; the status tells the file without the markers",
         kMarks + "--quiet --out out a.txt plain.txt", "", "", 1},
        {"a missing file: one line naming it and the reason", kMarks + "--out out gone.txt", "",
         "cleftwise-cli: cannot open gone.txt: No such file or directory\n"
         "cleftwise-cli: 0 files written, 0 replacements, 0 files without the markers, 1 "
         "error\n",
         3},
        {"--verbose adds where it failed, on the same line",
         kMarks + "--verbose --out out gone.txt", "",
         "cleftwise-cli: cannot open gone.txt: No such file or directory (in "
         "Snipwell2021/08/31.Main.ConvertFilesFSORemove at line 108)\n"
         "cleftwise-cli: 0 files written, 0 replacements, 0 files without the markers, 1 "
         "error\n",
         3},
        {"--out left off is a usage error", kMarks + "a.txt", "",
         "cleftwise-cli: where do the results go? Give --out DIR, or --in-place\n" + kTry, 2},
        {"--out naming no folder: the folder and why", kMarks + "--out nope a.txt", "",
         "cleftwise-cli: cannot write results into 'nope': no such folder (--out)\n", 2},
        {"an empty marker is a usage error", "$CLI --start '' --end '>' --out out a.txt", "",
         "cleftwise-cli: no start marker: give --start X, of one byte or more\n" + kTry, 2},
        {"no FILE with --out is a usage error", kMarks + "--out out", "",
         "cleftwise-cli: no file to work on: name a FILE, a --folder or a --files-from list\n" +
             kTry,
         2},
        {"a filter is quiet", "printf 'a<b>c' | " + kMarks, "a<>c", "", 0},
        {"a filter's summary comes with --verbose", "printf 'a<b>c' | " + kMarks + "--verbose",
         "a<>c", "cleftwise-cli: (standard input): 1 replacement, 5 -> 4 bytes\n", 0},
        {"a filter without the markers: the bytes pass, the status tells",
         "printf 'abc' | " + kMarks, "abc", "", 1},
        {"a closed pipe ends a filter silently with status 141",
         "seq -f 'x<%g>y' 200000 | " + kMarks + "| head -c 4; echo \" ${PIPESTATUS[1]}\"",
         "x<>y 141\n", "", 0},
        {"a closed pipe ends a dry run silently too",
         "for i in $(seq 3000); do echo \"<$i>\" > f$i; done; " + kMarks +
             "--out out --dry-run f* | head -n 1; echo \"${PIPESTATUS[0]}\"",
         "f1: 1 replacement, 4 -> 3 bytes\n141\n", "", 0},
        {"a pipe that stays open: a line without the markers comes out within a second",
         "( printf 'first line\\nsecond <1> line\\n'; exec sleep 3 ) | " + kMarks +
             "| ( IFS= read -r -t 1 line; echo \"[$line] $?\"; cat )",
         "[first line] 0\nsecond <> line\n", "", 0},
        {"a refusal after the first chunks went out says the output is incomplete",
         "{ head -c 131072 /dev/zero | tr '\\0' x; yes '<a>' | head -n 21845 | tr -d '\\n'; } "
         "| " +
             kMarks +
             "--replace \"$(head -c 1000 /dev/zero | tr '\\0' q)\" | wc -c; exit "
             "${PIPESTATUS[1]}",
         "131072\n",
         "cleftwise-cli: cannot transform standard input: the replacements make one chunk of the "
         "file grow past 16 MiB; the output stops there, after 131072 bytes, and is incomplete\n",
         3},
        {"four runs at once on one standard error: every line whole",
         "mkdir nm; for i in $(seq 1200); do echo plain > nm/n$i.html; done; "
         "printf '%s\\0' nm/*.html | xargs -0 -n 100 -P 4 " +
             kMarks +
             "--in-place 2>&1 >/dev/null | tee all | grep -c -v -E \"^cleftwise-cli: (markers "
             "not found in 'nm/n[0-9]+[.]html'|[0-9]+ files written, .*, 0 errors)$\"; grep -c "
             "'markers not found' all",
         "0\n1200\n", "", 0},
        {"a full disk is named", "printf 'a<b>c' | " + kMarks + ">/dev/full", "",
         "cleftwise-cli: cannot write to standard output: No space left on device\n", 3},
        {"a terminal on standard input is told how to use the filter",
         "script -qec \"$CLI --start '<' --end '>'\" /dev/null",
         "cleftwise-cli: standard input is a terminal: pipe text in, or name a FILE\r\n"
         "Try 'cleftwise-cli --help' for more information.\r\n",
         "", 2},
        {"--skip-binary leaves out silently, and counts",
         kMarks + "--out out --skip-binary a.txt early.bin; ls out", "a.txt\n",
         "cleftwise-cli: 1 file written, 1 replacement, 0 files without the markers, 0 errors, "
         "1 file left out\n",
         0},
        {"--skip-binary names with --verbose",
         kMarks + "--out out --skip-binary --verbose early.bin", "",
         "cleftwise-cli: left out: early.bin (binary: it holds a NUL byte)\n"
         "cleftwise-cli: 0 files written, 0 replacements, 0 files without the markers, 0 errors, "
         "1 file left out\n",
         0},
        {"rows not written are named one a line",
         "cp a.txt tree/a.txt; " + kMarks + "--out out a.txt tree/a.txt", "",
         "cleftwise-cli: not written: tree/a.txt (its result out/a.txt would replace the result "
         "of a.txt)\n"
         "cleftwise-cli: 1 file written, 1 replacement, 0 files without the markers, 1 error\n",
         3},
        {"--quiet counts the rows not written in one line",
         "for d in 1 2 3 4; do mkdir $d; cp a.txt $d/; done; " + kMarks +
             "--quiet --out out a.txt 1/a.txt 2/a.txt 3/a.txt 4/a.txt",
         "",
         "cleftwise-cli: 4 files not written: each result would replace another file's result "
         "or a file a later row reads\n",
         3},
        {"--quiet: a file listed again for the same result is no error, and not told",
         kMarks + "--quiet --out out a.txt a.txt a.txt; cat out/a.txt", "a<>b\n", "", 0},
        {"NO_COLOR turns colours off on a terminal",
         "NO_COLOR=1 script -qec \"$CLI --start '<' --end '>' --out out --diff a.txt\" "
         "/dev/null | grep -c $'\\e'",
         "0\n", "", 1},
        {"TERM=dumb turns colours off on a terminal",
         "TERM=dumb script -qec \"$CLI --start '<' --end '>' --out out --diff a.txt\" "
         "/dev/null | grep -c $'\\e'",
         "0\n", "", 1},
        {"a terminal otherwise gets colours",
         "NO_COLOR= TERM=xterm script -qec \"$CLI --start '<' --end '>' --out out --diff a.txt\" "
         "/dev/null | grep -c $'\\e'",
         "5\n", "", 0},
        {"--color alone means auto and takes no value: a.txt is a FILE",
         kMarks + "--out out --diff --color a.txt",
         "--- a/a.txt\t\n+++ b/a.txt\t\n@@ -1 +1 @@\n-a<1>b\n+a<>b\n", kDryRun1, 0},
        {"--color=always wins over NO_COLOR",
         "NO_COLOR=1 " + kMarks + "--out out --diff --color=always a.txt | grep -c $'\\e'", "5\n",
         kDryRun1, 0},
    });
}

TEST(CliConventions, OptionsAndExitCodes) {
    // It saves the program's status, prints g.txt and exits with that status, so one row proves
    // both the refusal and that g.txt still reads "g<1>".
    const std::string gUntouched = "; s=$?; cat g.txt; exit $s";
    // Worked numbers for the big.txt row. It is 65536 'x', then "a<1>b", then 70000 'y', so 135541
    // bytes. The part 0-65535 has no pair, the part 65536-131071 holds the one pair, and the short
    // last part 131072-135540 has none. That gives one replacement, but status 1. In the filter
    // row, --start is given twice and the expected output matches q as the start marker, so "x<1>"
    // holds no pair. For --keep-tree, "x/../b" stays below --out, while "x/../../a.txt" climbs one
    // level above it and is refused.
    RunRows({
        {"an unknown short option is refused before any work",
         "$CLI --start '<' --end '>' --in-place -r g.txt" + gUntouched, "g<1>\n",
         "cleftwise-cli: unknown option -r (-- makes it a FILE)\n" + kTry, 2},
        {"so is -i", "$CLI --start '<' --end '>' -i g.txt" + gUntouched, "g<1>\n",
         "cleftwise-cli: unknown option -i (-- makes it a FILE)\n" + kTry, 2},
        {"\"-\" before -- is refused", kMarks + "--in-place - g.txt" + gUntouched, "g<1>\n",
         "cleftwise-cli: \"-\" is no FILE here: with no FILE standard input is read; -- - names "
         "a file \"-\"\n" +
             kTry,
         2},
        {"after -- a dash-led word is a FILE",
         "printf '<1>' > -r; " + kMarks + "--quiet --in-place -- -r g.txt; cat ./-r g.txt",
         "<>g<>\n", "", 0},
        {"an unknown long option: one line and where to read more", kMarks + "--bogus a.txt", "",
         "cleftwise-cli: unknown option --bogus\n" + kTry, 2},
        {"--help fits 80 columns", "$CLI --help | awk 'length > 80 {n++} END {print n+0}'", "0\n",
         "", 0},
        {"an empty --files-from list does nothing, and says so",
         kMarks + "--out out --files-from /dev/null", "", "cleftwise-cli: no file to work on\n", 0},
        {"an empty list on standard input in place: the same",
         "printf '' | " + kMarks + "--in-place --files-from - -0", "",
         "cleftwise-cli: no file to work on\n", 0},
        {"an empty list still meets the run's checks", kMarks + "--out nope --files-from /dev/null",
         "", "cleftwise-cli: cannot write results into 'nope': no such folder (--out)\n", 2},
        {"filters that select nothing do nothing, and say so",
         kMarks + "--out out --folder tree/sub --ext none", "",
         "cleftwise-cli: no file to work on: 1 file left out\n", 0},
        {"--include without --folder is an error", kMarks + "--out out --include '*.txt' a.txt", "",
         "cleftwise-cli: --include chooses among the files of a --folder, and there is none\n" +
             kTry,
         2},
        {"--exclude without --folder is an error", kMarks + "--out out --exclude x a.txt", "",
         "cleftwise-cli: --exclude chooses among the files of a --folder, and there is none\n" +
             kTry,
         2},
        {"--ext without --folder is an error", kMarks + "--out out --ext txt a.txt", "",
         "cleftwise-cli: --ext chooses among the files of a --folder, and there is none\n" + kTry,
         2},
        {"-0 without --files-from is an error", kMarks + "--out out -0 a.txt", "",
         "cleftwise-cli: -0 reads the names of a --files-from list, and there is none\n" + kTry, 2},
        {"--completion names a shell it knows", "$CLI --completion tcsh", "",
         "cleftwise-cli: option --completion takes bash, zsh or fish\n" + kTry, 2},
        {"--dry-run and --diff are one or the other", kMarks + "--out out --dry-run --diff a.txt",
         "", "cleftwise-cli: --dry-run and --diff do not go together\n" + kTry, 2},
        {"--color takes one of three words", kMarks + "--out out --color=sometimes a.txt", "",
         "cleftwise-cli: option --color takes never, always or auto\n" + kTry, 2},
        {"--jobs takes a count from 1", kMarks + "--out out --jobs 0 a.txt", "",
         "cleftwise-cli: option --jobs takes a number of files from 1 to 9999\n" + kTry, 2},
        {"--jobs takes four digits at most", kMarks + "--out out --jobs=10000 a.txt", "",
         "cleftwise-cli: option --jobs takes a number of files from 1 to 9999\n" + kTry, 2},
        {"an option's value may not be missing", kMarks + "--out", "",
         "cleftwise-cli: option --out needs a value\n" + kTry, 2},
        {"--backup needs a suffix", kMarks + "--in-place --backup= g.txt" + gUntouched, "g<1>\n",
         "cleftwise-cli: option --backup needs a value\n" + kTry, 2},
        {"the --backup suffix names no folder",
         kMarks + "--in-place --backup /x g.txt" + gUntouched, "g<1>\n",
         "cleftwise-cli: the --backup suffix must not hold a folder separator\n" + kTry, 2},
        {"--backup goes with --in-place", kMarks + "--out out --backup .bak a.txt", "",
         "cleftwise-cli: --backup goes with --in-place\n" + kTry, 2},
        {"--in-place takes no --out", kMarks + "--in-place --out out g.txt" + gUntouched, "g<1>\n",
         "cleftwise-cli: --in-place writes every file over itself: it takes no --out\n" + kTry, 2},
        {"--keep-tree needs a results folder", kMarks + "--in-place --keep-tree g.txt" + gUntouched,
         "g<1>\n",
         "cleftwise-cli: --keep-tree needs a results folder: it does not go with --in-place\n" +
             kTry,
         2},
        {"--keep-tree keeps the paths of a --files-from list",
         "mkdir x y; cp a.txt x/plain.txt; cp g.txt y/plain.txt; "
         "printf './x/plain.txt\\ny/plain.txt\\n' | " +
             kMarks +
             "--quiet --out out --keep-tree --files-from -; cat out/x/plain.txt out/y/plain.txt",
         "a<>b\ng<>\n", "", 0},
        {"--keep-tree refuses a listed name that leaves the tree",
         "printf '../a.txt\\n' | " + kMarks + "--out out --keep-tree --files-from -", "",
         "cleftwise-cli: --keep-tree puts each listed file at its relative name below --out, and "
         "'../a.txt' leaves the tree (absolute, or out by ..)\n" +
             kTry,
         2},
        {"--keep-tree: a name that climbs out and back in stays in the tree",
         "mkdir -p x b; cp a.txt b/plain.txt; printf 'x/../b/plain.txt\\n' | " + kMarks +
             "--quiet --out out --keep-tree --files-from -; cat out/b/plain.txt",
         "a<>b\n", "", 0},
        {"--keep-tree: so far out that it leaves",
         "mkdir -p x; printf 'x/../../a.txt\\n' | " + kMarks +
             "--out out --keep-tree --files-from -; s=$?; ls out; exit $s",
         "",
         "cleftwise-cli: --keep-tree puts each listed file at its relative name below --out, and "
         "'x/../../a.txt' leaves the tree (absolute, or out by ..)\n" +
             kTry,
         2},
        {"--quiet and --verbose are one or the other",
         kMarks + "--quiet --verbose --in-place g.txt" + gUntouched, "g<1>\n",
         "cleftwise-cli: --quiet and --verbose do not go together\n" + kTry, 2},
        {"--color with its value after a space: where the value goes",
         kMarks + "--out out --diff --color always a.txt", "",
         "cleftwise-cli: option --color takes its value after \"=\": --color=WHEN (never, "
         "always or auto)\n" +
             kTry,
         2},
        {"status 1 is documented plainly",
         "$CLI --help | grep -c '1    some file had a 64 KiB part without both markers'", "1\n", "",
         0},
        {"--verbose says which parts lacked a marker",
         "{ head -c 65536 /dev/zero | tr '\\0' x; printf 'a<1>b'; head -c 70000 /dev/zero | tr "
         "'\\0' y; } > big.txt; " +
             kMarks + "--out out --verbose big.txt",
         "",
         "cleftwise-cli: markers not found in 'big.txt': bytes 0-65535, 131072-135540 left as "
         "they were\n"
         "cleftwise-cli: 1 file written, 1 replacement, 1 file without the markers, 0 errors\n",
         1},
        {"--verbose says which parts in filter mode",
         "printf 'x<1>' | " + kMarks + "--verbose --start q", "x<1>",
         "cleftwise-cli: markers not found in standard input: bytes 0-3 left as they were\n"
         "cleftwise-cli: (standard input): 0 replacements, 4 -> 4 bytes; lacks the markers\n",
         1},
    });
}

// Every option that takes no value refuses one after "=": nothing is read
// or written.
TEST(CliConventions, OptionsWithoutAValueRefuseOne) {
    // One row for each option that takes no value, built in a loop because every row has the same
    // shape.
    std::vector<Row> rows;
    // There are fifteen options, --help and --version among them, so even these must refuse "=no"
    // before printing anything.
    for (const char* option :
         {"--remove-markers", "--line-break", "--hidden", "--no-vcs-skip", "--null",
          "--skip-binary", "--keep-tree", "--keep-times", "--in-place", "--dry-run", "--diff",
          "--quiet", "--verbose", "--help", "--version"}) {
        // A copy is kept, and cmp -s prints "untouched" only when g.txt still matches it byte for
        // byte. s carries the program's status past cmp and echo.
        rows.push_back({option,
                        "cp g.txt keep; " + kMarks + "--in-place " + option +
                            "=no g.txt; s=$?; cmp -s g.txt keep && echo untouched; exit $s",
                        "untouched\n",
                        "cleftwise-cli: option " + std::string(option) + " takes no value\n" + kTry,
                        2});
    }
    // Each of the fifteen rows gets its own fresh tree, so one option's refusal cannot hide
    // another's.
    RunRows(rows);
}

TEST(CliConventions, FolderIsFindLike) {
    // Worked numbers. In the first row the four files that are not hidden (t.txt, ~tilde.txt,
    // q?/q.txt, sub/plain.txt) are written, while .hidden.txt and .cache/ are counted as one file
    // and one folder left out. In the deep row, "tree" gains "/0123456789" (11 characters) until
    // it reaches 300 characters: 4 + 11 × 27 = 301, so 27 levels. Both dry runs must print 10
    // lines, one for each file in the tree that is not hidden. A lone byte 0xE9 is not valid
    // UTF-8. A link to "../sub" inside sub would loop if it were followed.
    RunRows({
        {"--folder leaves hidden files and folders out, and --verbose names each skip",
         kMarks + "--in-place --folder tree --verbose; cat tree/t.txt tree/~tilde.txt "
                  "'tree/q?/q.txt' tree/sub/plain.txt tree/.hidden.txt",
         "t<>\n~<>\nq<>\ns<>\nh<1>\n",
         "cleftwise-cli: left out: tree/.hidden.txt (hidden: its name starts with \".\" (--hidden "
         "takes it))\n"
         "cleftwise-cli: left out: tree/.cache/ (folder not entered: hidden, its name starts with "
         "\".\" (--hidden enters it))\n"
         "cleftwise-cli: 4 files written, 4 replacements, 0 files without the markers, 0 errors, "
         "1 file left out, 1 folder left out\n",
         0},
        {"--hidden takes them",
         kMarks +
             "--quiet --in-place --folder tree --hidden; cat tree/.hidden.txt tree/.cache/c.txt",
         "h<>\nc<>\n", "", 0},
        {"--hidden without --folder is an error", kMarks + "--out out --hidden a.txt", "",
         "cleftwise-cli: --hidden chooses among the files of a --folder, and there is none\n" +
             kTry,
         2},
        {"no limit on a path's length: --folder . and --folder \"$PWD\" take the same files",
         "d=tree; while [ ${#d} -lt 300 ]; do d=$d/0123456789; done; mkdir -p $d; "
         "printf '<1>' > $d/deep.txt; " +
             kMarks + "--dry-run --in-place --folder . 2>/dev/null | wc -l; " + kMarks +
             "--dry-run --in-place --folder \"$PWD\" 2>/dev/null | wc -l; " + kMarks +
             "--quiet --in-place --folder tree; cat $d/deep.txt",
         "10\n10\n<>", "", 0},
        {"a folder name of no encoding is entered byte for byte",
         "mkdir tree/$'\\xe9'; printf '<1>' > tree/$'\\xe9'/x.txt; " + kMarks +
             "--quiet --in-place --folder tree; cat tree/$'\\xe9'/x.txt",
         "<>", "", 0},
        {"a link to a folder below is not followed",
         "ln -s ../sub tree/sub/loop; " + kMarks + "--in-place --folder tree/sub --verbose", "",
         "cleftwise-cli: left out: tree/sub/loop/ (folder not entered: a link to a folder, which "
         "is not followed)\n"
         "cleftwise-cli: 1 file written, 1 replacement, 0 files without the markers, 0 errors, 1 "
         "folder left out\n",
         0},
        {"--ext given again adds up",
         "printf '<1>' > tree/sub/x.c; printf '<1>' > tree/sub/x.h; printf '<1>' > tree/sub/x.o; " +
             kMarks + "--quiet --in-place --folder tree/sub --ext c --ext h; cat tree/sub/x.*",
         "<><><1>", "", 0},
        {"braces in a glob, as ripgrep and fd take them",
         "printf '<1>' > tree/sub/x.c; printf '<1>' > tree/sub/x.h; printf '<1>' > tree/sub/x.o; " +
             kMarks +
             "--quiet --in-place --folder tree/sub --include '*.{c,h}'; cat tree/sub/x.* "
             "tree/sub/plain.txt",
         "<><><1>s<1>\n", "", 0},
    });
}

TEST(CliConventions, BinaryFiles) {
    // Written once and reused as the first line of the verbose row's expected standard error.
    const std::string leftOut = "cleftwise-cli: left out: bin.dat (binary: it holds a NUL byte)\n";
    // bin.dat's NUL lies past the first 64 KiB part. In the dry run, a.txt goes from 6 bytes
    // ("a<1>b\n") to 5. Without --skip-binary the pair on bin.dat's first line is replaced, so its
    // first three bytes become "<>\n".
    RunRows({
        {"a NUL past the first parts: the file is left untouched",
         "cp bin.dat keep; " + kMarks +
             "--in-place --skip-binary --verbose bin.dat; cmp bin.dat keep && echo same",
         "same\n",
         leftOut + "cleftwise-cli: 0 files written, 0 replacements, 0 files without the markers, 0 "
                   "errors, "
                   "1 file left out\n",
         0},
        {"a diff shows no part of it", kMarks + "--out out --diff --skip-binary bin.dat", "",
         "cleftwise-cli: dry run: 0 files would be written, 0 replacements, 0 files without the "
         "markers, 0 errors, 1 file left out\n",
         0},
        {"a dry run leaves it out too",
         kMarks + "--out out --dry-run --skip-binary --quiet bin.dat a.txt",
         "a.txt: 1 replacement, 6 -> 5 bytes\n", "", 0},
        {"without --skip-binary it is a file like others",
         kMarks + "--quiet --in-place bin.dat; head -c 3 bin.dat", "<>\n", "", 0},
    });
}

// --diff's patch as git apply, git apply --check and patch -p1 take it, on
// names with spaces, a tab, quotes, a line feed, a backslash, bytes that are
// not UTF-8, a leading "./" and a trailing space; after each tool every file
// holds its result (or, after --check, still its content).
TEST(CliConventions, PatchesApply) {
    // Ten names as a bash array, each file holding "x<1>y". The -- keeps names such as " lead.txt"
    // from being read as options. The diff goes to p.diff, and the program's summary stays on
    // standard error, which the rows check.
    const std::string names =
        "names=('sp ace.txt' ' lead.txt' 'trail.txt ' $'tab\\there.txt' 'quote\".txt' "
        "\"it's.txt\" $'new\\nline.txt' $'\\xe9.txt' 'back\\slash.txt' ./dot.txt); "
        "for n in \"${names[@]}\"; do printf 'x<1>y\\n' > \"$n\"; done; " +
        kMarks + "--out out --diff -- \"${names[@]}\" > p.diff; ";
    // GIT_CEILING_DIRECTORIES set to the tree's parent stops git from searching upward for a
    // repository that encloses the temp folder, so git apply works on plain files relative to the
    // tree.
    const std::string git = "GIT_CEILING_DIRECTORIES=\"$(dirname \"$PWD\")\" git apply ";
    // The files are printed in array order with each line feed turned into a space, so the ten
    // results read as one line.
    const std::string all = "; cat -- \"${names[@]}\" | tr '\\n' ' '";
    // The expected output is ten times "x<>y " once a tool has applied the patch, or ten times
    // "x<1>y " after --check.
    std::string done, untouched;
    for (int i = 0; i < 10; ++i) {
        done += "x<>y ";
        untouched += "x<1>y ";
    }
    // The last row expects git's C-style quoting only on the six names that need it. A tab is
    // written \t, a line feed \n, a backslash or a quote is escaped, and the byte 0xE9 is written
    // in octal as \351. A trailing space forces the quotes. Each header line ends in a tab.
    // LC_ALL=C sorts by byte, so '+' (0x2B) comes before '-' (0x2D).
    RunRows({
        {"git apply", names + git + "p.diff" + all, done, kDryRun10(), 0},
        {"git apply --check changes nothing", names + git + "--check p.diff" + all, untouched,
         kDryRun10(), 0},
        {"patch -p1", names + "patch -p1 -s < p.diff" + all, done, kDryRun10(), 0},
        {"a name quoted as git quotes it",
         names + "grep -a -e '^--- \"' -e '^+++ \"' p.diff | LC_ALL=C sort",
         "+++ \"b/\\351.txt\"\t\n"
         "+++ \"b/back\\\\slash.txt\"\t\n"
         "+++ \"b/new\\nline.txt\"\t\n"
         "+++ \"b/quote\\\".txt\"\t\n"
         "+++ \"b/tab\\there.txt\"\t\n"
         "+++ \"b/trail.txt \"\t\n"
         "--- \"a/\\351.txt\"\t\n"
         "--- \"a/back\\\\slash.txt\"\t\n"
         "--- \"a/new\\nline.txt\"\t\n"
         "--- \"a/quote\\\".txt\"\t\n"
         "--- \"a/tab\\there.txt\"\t\n"
         "--- \"a/trail.txt \"\t\n",
         kDryRun10(), 0},
    });
}

// bash's completion for the words after "cleftwise-cli", cursor at the end.
std::string Complete(const std::string& words) {
    // The script sources the completion the program prints, and puts the words into COMP_WORDS
    // with the program name first. COMP_CWORD is the last index, so the cursor sits on the last
    // word. It then calls _cleftwise_cli and prints COMPREPLY sorted, so the order of the offers
    // does not matter. Bash splits the words into array elements, so "--color =" gives two words,
    // as bash's own split at "=" would.
    return "source <($CLI --completion bash); COMP_WORDS=(cleftwise-cli " + words +
           "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _cleftwise_cli; printf '%s\\n' "
           "\"${COMPREPLY[@]}\" | sort";
}

TEST(CliConventions, CompletionsAndDesktopEntry) {
    // "--color =" is split, so the offers are bare values. "--color=a" is not split, so each offer
    // keeps its "--color=" prefix. For the desktop entry, grep -c counts the lines that match
    // either pattern, and 1 passes only if exactly one of them is found.
    RunRows({
        {"--color= offers its values (bash splits at \"=\")", Complete("--color ="),
         "always\nauto\nnever\n", "", 0},
        {"--color=a, split", Complete("--color = a"), "always\nauto\n", "", 0},
        {"--color=a, not split", Complete("--color=a"), "--color=always\n--color=auto\n", "", 0},
        {"--out=<TAB> offers folders once", Complete("--out=o"), "--out=out\n", "", 0},
        {"after --color the next word is a FILE", Complete("--color g"), "g.txt\n", "", 0},
        {"descriptions are whole sentences",
         "$CLI --completion fish | grep -c -- '-l folder .*links to folders are not followed'; "
         "$CLI --completion zsh | grep -c -- '--folder=.*links to folders are not followed'",
         "1\n1\n", "", 0},
        {"fish is given the value without \"--out=\"",
         "$CLI --completion fish | grep -c -- \"-l out .*string replace -r -- '^--\\[^=\\]\\*=' "
         "''\"",
         "1\n", "", 0},
        {"the desktop entry takes files but names no type, so it never opens one by default",
         "grep -c -e '^Exec=cleftwise %F$' -e '^MimeType=' \"$SRC/packaging/cleftwise.desktop\"",
         "1\n", "", 0},
    });
}

}  // namespace
}  // namespace cleftwise
