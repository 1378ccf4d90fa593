// cleftwise-cli in pipelines: standard input to standard output, file lists
// from other programs, binary files and what was left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_harness.h"
#include "engine/transform.h"
#include "support/spill_settings.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::CliOutcome;
using test::Invoke;
using test::InvokeWithInput;
using test::ReadFile;
using test::TempDir;

TEST(CliFilter, StandardInputToStandardOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string out;
        std::string err;
    };
    const std::vector<std::string> marks{"--start", "<", "--end", ">"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = marks;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Traced: "a<b>c<d>e" is 9 bytes and loses "b" and "d", giving 7; the rows with NUL bytes use
    // the s suffix, since a plain literal would end at the NUL.
    const Case cases[] = {
        {"found: a filter is silent", with({}), "a<b>c<d>e", 0, "a<>c<>e", ""},
        {"found, verbose: the summary", with({"--verbose"}), "a<b>c<d>e", 0, "a<>c<>e",
         "cleftwise-cli: (standard input): 2 replacements, 9 -> 7 bytes\n"},
        {"not found: the bytes pass through, the status tells", with({}), "a\0b\r\n"s, 1,
         "a\0b\r\n"s, ""},
        {"not found, verbose", with({"--verbose"}), "a\0b\r\n"s, 1, "a\0b\r\n"s,
         "cleftwise-cli: markers not found in standard input: bytes 0-4 left as they were\n"
         "cleftwise-cli: (standard input): 0 replacements, 5 -> 5 bytes; lacks the markers\n"},
        {"empty", with({"--quiet"}), "", 0, "", ""},
        {"options", with({"--remove-markers", "--replace", "!", "--quiet"}), "a<b>c", 0, "a!c", ""},
        {"line break", with({"--line-break", "--quiet"}), "a<b>c", 0, "a<\r\n>c", ""},
        {"dry run: one line, no result", with({"--dry-run", "--quiet"}), "a<b>c", 0,
         "(standard input): 1 replacement, 5 -> 4 bytes\n", ""},
        {"diff instead of the result", with({"--diff", "--quiet", "--color=never"}), "x\na<b>c\n",
         0, "--- -\t\n+++ -\t\n@@ -1,2 +1,2 @@\n x\n-a<b>c\n+a<>c\n", ""},
        {"empty marker",
         {"--start", "", "--end", ">"},
         "a<b>c",
         2,
         "",
         "cleftwise-cli: no start marker: give --start X, of one byte or more\n"
         "Try 'cleftwise-cli --help' for more information.\n"},
        {"--out without a file is a usage error", with({"--out", "/"}), "a<b>c", 2, "",
         "cleftwise-cli: no file to work on: name a FILE, a --folder or a --files-from list\n"
         "Try 'cleftwise-cli --help' for more information.\n"},
    };
    // Every row runs with standard input as a pipe, not a terminal; the exit 2 rows are usage
    // errors and print nothing on standard output.
    for (const Case& c : cases) {
        const CliOutcome r = InvokeWithInput(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// Standard input with a UTF-16 mark, or in the encoding --encoding names,
// is read by its characters, and the output keeps its encoding and mark; a
// sequence not valid in it is an error. Larger than a chunk of bytes, so
// that the characters' chunks are cut across the reads.
TEST(CliFilter, StandardInputInAnEncoding) {
    // 20000 repeats of eight bytes after the two-byte mark make 160002 bytes, more than twice 64
    // KiB, so a two-byte unit can fall across two reads.
    std::string utf16 = "\xFF\xFE";
    std::string expected = utf16;
    for (int k = 0; k < 20000; ++k) {
        // Each repeat is a<b> in two-byte units; the expected output drops only the b unit between
        // the markers.
        utf16 += "a\0<\0b\0>\0"s;
        expected += "a\0<\0>\0"s;
    }
    const std::vector<std::string> marks{"--start", "<", "--end", ">"};
    const CliOutcome u = InvokeWithInput(marks, utf16);
    EXPECT_EQ(u.code, 0) << u.err;
    // EXPECT_TRUE so that a failure prints only the size, not 160000 bytes.
    EXPECT_TRUE(u.out == expected) << "UTF-16 output of " << u.out.size() << " bytes";
    std::vector<std::string> latin = marks;
    // The replacement is given as two UTF-8 bytes and must come out as the single byte \xFC of
    // ISO-8859-1, beside the input's own \xE9.
    latin.insert(latin.end(), {"--replace", "\xC3\xBC", "--encoding", "ISO-8859-1"});
    const CliOutcome l = InvokeWithInput(latin, "caf\xE9 <x>\n"s);
    EXPECT_EQ(l.code, 0) << l.err;
    EXPECT_EQ(l.out, "caf\xE9 <\xFC>\n");
    std::vector<std::string> utf8 = marks;
    utf8.insert(utf8.end(), {"--encoding", "UTF-8"});
    // Bytes count from zero: 'a' is 0, '<' is 1, and \xE9 at 2 is followed by '>', not a
    // continuation byte, so the input is not valid UTF-8 and the run exits 3.
    const CliOutcome bad = InvokeWithInput(utf8, "a<\xE9>c\n"s);
    EXPECT_EQ(bad.code, 3);
    EXPECT_NE(bad.err.find("byte 2 is not valid UTF-8"), std::string::npos) << bad.err;
}

TEST(CliFilter, FileOptionsAreRefusedOnStandardInput) {
    // Each option needs a file; on standard input it is a usage error, exit 2, with nothing on
    // standard output.
    for (const char* option : {"--keep-tree", "--keep-times", "--skip-binary"}) {
        const CliOutcome r =
            InvokeWithInput({"--start", "<", "--end", ">", option}, std::string("a<b>c"));
        EXPECT_EQ(r.code, 2) << option;
        EXPECT_EQ(r.out, "") << option;
        EXPECT_NE(r.err.find(std::string(option) + " works on files"), std::string::npos) << r.err;
    }
}

TEST(CliFilter, ATerminalOnStandardInputIsNotRead) {
    std::istringstream typed("a<b>c");
    const CliOutcome r = InvokeWithInput({"--start", "<", "--end", ">"}, typed, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err,
              "cleftwise-cli: standard input is a terminal: pipe text in, or name a FILE\n"
              "Try 'cleftwise-cli --help' for more information.\n");
    // A read position still at 0 shows that the run refused before reading a byte.
    EXPECT_EQ(typed.tellg(), 0);
}

// Hands out its text a few bytes at a time, as a pipe does.
class TrickleBuf : public std::streambuf {
public:
    TrickleBuf(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}

protected:
    // Hands out the next step bytes of its own string as the get area, fewer at the end, and
    // returns the first; pointers into text_ stay valid because text_ is never resized.
    int_type underflow() override {
        if (at_ >= text_.size())
            return traits_type::eof();
        const std::size_t n = std::min(step_, text_.size() - at_);
        char* p = text_.data() + at_;
        setg(p, p, p + n);
        at_ += n;
        return traits_type::to_int_type(*p);
    }

private:
    std::string text_;
    std::size_t step_;
    std::size_t at_ = 0;
};

TEST(CliFilter, ChunksAreThoseOfAFile) {
    // Stretches cross the 64 KiB boundaries and pieces recur in later chunks,
    // so output and exit code depend on where the chunks end.
    std::mt19937 gen(20);
    // The fixed seed gives the same input on every run; words are appended until it passes three
    // 64 KiB chunks by 123 bytes.
    std::string input;
    const char* words[] = {"<", ">", "ab", "<ab>", "x", "\n", "<<", ">>", "lorem ipsum "};
    while (input.size() < 3 * 65536 + 123)
        input += words[gen() % std::size(words)];
    TempDir in, out;
    const std::string file = in.write("f.txt", input);
    // The run on a file gives the reference bytes and exit code for the piped runs.
    const CliOutcome fromFile =
        Invoke({"--start", "<", "--end", ">", "--out", out.str(), "--quiet", file});
    const std::string expected = ReadFile(out.at("f.txt"));
    // The file run is checked against the in-memory transform before it serves as the reference.
    ASSERT_EQ(expected, RemoveInMemory(input, {"<", ">", "", 0, 0}));

    // Reads of 1000, exactly 65536 and 100000 bytes, so the piped input arrives in pieces smaller
    // than, equal to and larger than 64 KiB.
    for (std::size_t step : {std::size_t{1000}, std::size_t{65536}, std::size_t{100000}}) {
        TrickleBuf buf(input, step);
        std::istream pipe(&buf);
        const CliOutcome r = InvokeWithInput({"--start", "<", "--end", ">", "--quiet"}, pipe);
        EXPECT_EQ(r.code, fromFile.code) << step;
        EXPECT_TRUE(r.out == expected) << "bytes differ, pieces of " << step;
    }
}

// Hands out its pieces one at a time, as a pipe that is fed now and then:
// between two pieces a read would wait.
class PausingInput : public std::streambuf {
public:
    explicit PausingInput(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

    // True only between pieces: the current piece is used up, more remain, and at least one has
    // been handed out, so there is no wait before the first read or after the last.
    bool waits() const { return gptr() == egptr() && next_ < pieces_.size() && next_ > 0; }

protected:
    int_type underflow() override {
        if (next_ >= pieces_.size())
            return traits_type::eof();
        std::string& piece = pieces_[next_++];
        setg(piece.data(), piece.data(), piece.data() + piece.size());
        // An empty piece is passed over by asking for the next one.
        return piece.empty() ? underflow() : traits_type::to_int_type(*gptr());
    }

private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
};

// Standard output that keeps what had been written at each flush.
class FlushLog : public std::stringbuf {
public:
    std::vector<std::string> flushed;

protected:
    // str() holds everything written so far, so each entry is the whole output up to that flush,
    // not just what was added since the last one.
    int sync() override {
        flushed.push_back(str());
        return 0;
    }
};

struct LiveRun {
    int code = 0;
    std::string out;
    std::vector<std::string> flushed;
};

// inputWaits lets the run ask whether the next read would wait, which PausingInput answers; every
// run must print nothing on standard error.
LiveRun RunLive(const std::vector<std::string>& args, std::vector<std::string> pieces) {
    PausingInput input(std::move(pieces));
    std::istream in(&input);
    FlushLog log;
    std::ostream out(&log);
    std::ostringstream err;
    CliEnvironment environment;
    environment.in = &in;
    environment.inputWaits = [&input] { return input.waits(); };
    const int code = RunCli(args, out, err, environment);
    EXPECT_EQ(err.str(), "");
    return {code, log.str(), log.flushed};
}

// Where the input pauses, what is certain of the chunk so far is written and
// flushed: the lines before the first start marker of the chunk, never a
// byte that the rest of the chunk could still change.
TEST(CliFilter, APauseInTheInputFlushesWhatIsCertain) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::vector<std::string> pieces;
        std::vector<std::string> flushed;  // at each pause, then at the end
        std::string out;
    };
    // First row: at the first pause only "first line\n" is certain; at the second, "second "
    // before the start marker <x> is added and the rest waits for its chunk. Second row: the
    // trailing '<' of "ab<" could begin <x>, so only "ab" is flushed. The dry run's first flush is
    // empty.
    const Case cases[] = {
        {"a line without the markers comes out at once; one with them waits for its chunk",
         {},
         {"first line\n", "second <x>gone</x>\n", "third\n"},
         {"first line\n", "first line\nsecond ", "first line\nsecond <x></x>\nthird\n"},
         "first line\nsecond <x></x>\nthird\n"},
        {"bytes that may begin a marker wait",
         {},
         {"ab<", "x>c</x>"},
         {"ab", "ab<x></x>"},
         "ab<x></x>"},
        {"a dry run shows nothing early",
         {"--dry-run"},
         {"a\n", "b\n"},
         {""},
         "(standard input): 0 replacements, 4 -> 4 bytes; lacks the markers\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--start", "<x>", "--end", "</x>"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const LiveRun r = RunLive(args, c.pieces);
        EXPECT_EQ(r.out, c.out);
        // The flushes at the pauses, and at the end.
        ASSERT_GE(r.flushed.size(), c.flushed.size());
        EXPECT_EQ(std::vector<std::string>(r.flushed.begin(), r.flushed.begin() + c.flushed.size()),
                  c.flushed);
        EXPECT_EQ(r.flushed.back(), c.out);
    }
}

// A pause anywhere, inside chunks and across their boundaries, changes no
// byte of the output.
TEST(CliFilter, PausesChangeNoByte) {
    std::mt19937 gen(38);
    const char* words[] = {"<", ">", "ab", "<ab>", "x", "\n", "<<", ">>", "lorem ipsum "};
    // The input is rebuilt for each replacement, and since the generator goes on, the two inputs
    // differ.
    for (const char* replacement : {"", "ab"}) {
        std::string input;
        while (input.size() < 2 * 65536 + 77)
            input += words[gen() % std::size(words)];
        const RemovalOptions options{"<", ">", replacement, 0, 0};
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < input.size();) {
            // Pieces of 1 to 3000 bytes, the last one cut to what is left.
            const std::size_t n = std::min<std::size_t>(1 + gen() % 3000, input.size() - at);
            pieces.push_back(input.substr(at, n));
            at += n;
        }
        const LiveRun r = RunLive({"--start", "<", "--end", ">", "--replace", replacement}, pieces);
        EXPECT_TRUE(r.out == RemoveInMemory(input, options)) << "replacement " << replacement;
        // More flushes than half the pieces shows that the run flushed at the pauses, not only at
        // the end.
        EXPECT_GT(r.flushed.size(), pieces.size() / 2);
    }
}

#ifndef _WIN32
// Past the bound, the piece texts of standard input go to a file in TMPDIR:
// the same bytes out; a file that cannot be made is an error of standard
// input, and nothing more is written.
TEST(CliFilter, PiecesPastTheBoundGoToATemporaryFile) {
    std::string input;
    for (int i = 0; i < 8000; ++i)
        input += "line <piece " + std::to_string(i) + "> and <a repeat>\n";
    // The expected output is the in-memory transform, the same for both the spilled run and any
    // run that keeps its pieces in memory.
    ASSERT_GT(input.size(), 2 * kChunkSize);
    const std::string expected = RemoveInMemory(input, {"<", ">", "", 0, 0});
    TempDir dir;
    fs::create_directory(dir.at("spill"));
    struct Case {
        const char* name;
        std::string folder;
        int code;
        std::string out, err;
    };
    // The second row names a folder that does not exist, so the temporary file cannot be made:
    // exit 3 and no bytes out.
    const Case cases[] = {
        {"spilled", dir.at("spill"), 0, expected, ""},
        {"no folder", dir.at("missing"), 3, "",
         "cleftwise-cli: cannot transform standard input: cannot make a temporary file for the "
         "pieces in " +
             dir.at("missing") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are objects made in the loop body, so each row has its own and they end
        // with that row.
        test::TemporaryFolder folder(c.folder);
        test::PieceBound bound(256);
        const CliOutcome r = InvokeWithInput({"--start", "<", "--end", ">"}, input);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.out == c.out) << r.out.size() << " bytes out";
        EXPECT_EQ(r.err, c.err);
    }
}
#endif

// Hands out its text, then fails as a reset socket or a failing disk does.
class FailingBuf : public std::streambuf {
public:
    explicit FailingBuf(std::string text) : text_(std::move(text)) {}

protected:
    int_type underflow() override {
        // The second call throws: the first hands out all of text_, so the failure comes after the
        // given bytes; with an empty text_ the first call goes straight on to the throw.
        if (given_)
            throw std::runtime_error("Input/output error");
        given_ = true;
        setg(text_.data(), text_.data(), text_.data() + text_.size());
        return text_.empty() ? underflow() : traits_type::to_int_type(text_[0]);
    }

private:
    std::string text_;
    bool given_ = false;
};

TEST(CliStandardInput, AReadThatFailsIsNoEnd) {
    TempDir in, out;
    const std::string victim = in.write("victim.txt", "a<b>c");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string given;  // before the failure
        std::string err;
    };
    const Case cases[] = {
        {"filter", {}, "a<b>c", "cleftwise-cli: cannot read standard input: Input/output error\n"},
        {"filter, nothing before",
         {"--quiet"},
         "",
         "cleftwise-cli: cannot read standard input: Input/output error\n"},
        {"dry run",
         {"--dry-run"},
         "a<b>c",
         "cleftwise-cli: cannot read standard input: Input/output error\n"},
        {"a whole name, then the failure",
         {"--in-place", "--files-from", "-"},
         victim + "\n",
         "cleftwise-cli: cannot read the --files-from list on standard input: Input/output "
         "error\n"},
        {"NUL-ended names, to --out",
         {"--out", out.str(), "-0", "--files-from", "-"},
         victim + '\0' + victim,
         "cleftwise-cli: cannot read the --files-from list on standard input: Input/output "
         "error\n"},
    };
    // Every row exits 3 and leaves victim.txt as it was, with no copy in out, even where a whole
    // name was read before the failure.
    for (const Case& c : cases) {
        std::vector<std::string> args{"--start", "<", "--end", ">"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        FailingBuf buf(c.given);
        std::istream failing(&buf);
        const CliOutcome r = InvokeWithInput(args, failing);
        EXPECT_EQ(r.code, 3) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        // A dry run's line names the error; nothing reads as a result.
        EXPECT_EQ(r.out, c.args == std::vector<std::string>{"--dry-run"}
                             ? "(standard input): error: Cannot read standard input: "
                               "Input/output error\n"
                             : "")
            << c.name;
        EXPECT_EQ(ReadFile(victim), "a<b>c") << c.name;
        EXPECT_FALSE(fs::exists(out.at("victim.txt"))) << c.name;
    }
}

TEST(CliFilesFrom, NamesAreBytesInTheOrderGiven) {
    TempDir in, out;
    const std::string plain = in.write("plain.txt", "1<a>");
    const std::string spaced = in.write("with space.txt", "2<b>");
    // A file named --start checks that names in the list are not taken as options.
    const std::string dashed = in.write("--start", "3<c>");
    const std::string argument = in.write("argument.txt", "0<g>");
    struct Case {
        const char* name;
        std::vector<std::string> names;  // in the list, in order
        bool nul;
    };
    std::vector<Case> cases = {
        {"lines", {plain, spaced, dashed}, false},
        {"NUL-ended", {plain, spaced, dashed}, true},
    };
#ifndef _WIN32
    // Names are bytes here: not UTF-8, and control characters, which
    // Windows names cannot hold.
    cases[0].names.push_back(in.write("caf\xe9.txt", "4<d>"));
    // The NUL-ended list gets the same names; only it gets "line\nfeed", which a list of lines
    // would split in two.
    cases[1].names.push_back(cases[0].names.back());
    cases[0].names.push_back(in.write("cr\r", "5<e>"));
    cases[1].names.push_back(cases[0].names.back());
    cases[1].names.push_back(in.write("line\nfeed", "6<f>"));
#endif
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& name : c.names)
            list += name + (c.nul ? '\0' : '\n');
        if (!c.nul)
            list += "\n";  // an empty line is passed over
        const std::string listFile = in.write("list", list);
        // Each list is read once from its file and once from standard input, with out emptied
        // before each run.
        for (bool fromStdin : {false, true}) {
            fs::remove_all(out.path());
            fs::create_directory(out.path());
            std::vector<std::string> args{"--start",
                                          "<",
                                          "--end",
                                          ">",
                                          "--out",
                                          out.str(),
                                          argument,
                                          "--files-from",
                                          fromStdin ? "-" : listFile};
            if (c.nul)
                args.push_back("-0");
            const CliOutcome r = InvokeWithInput(args, fromStdin ? list : std::string());
            EXPECT_EQ(r.code, 0) << c.name << r.err;
            // rfind at 0 tests the prefix: the summary counts the list's names plus argument.txt.
            EXPECT_EQ(
                r.err.rfind(
                    "cleftwise-cli: " + std::to_string(c.names.size() + 1) + " files written,", 0),
                0u)
                << c.name << r.err;
            EXPECT_EQ(ReadFile(out.at("argument.txt")), "0<>");
            for (const std::string& name : c.names) {
                const std::string result = ReadFile(out.at(fs::path(name).filename().string()));
                // Each input is a digit and then a marked piece; without the digit every output
                // must be "<>".
                EXPECT_EQ(result.substr(1), "<>") << c.name << " " << name;
            }
        }
    }
}

TEST(CliFilesFrom, ListsThatCannotBeUsed) {
    TempDir in, out;
    in.write("a.txt", "<a>");
    const std::string withNul = in.write("list0", in.at("a.txt") + '\0');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // Each row is a usage error, exit 2, and nothing is written to out.
    const Case cases[] = {
        {"a NUL without -0", {"--files-from", withNul}, "holds a NUL byte: give -0"},
        {"no such list", {"--files-from", in.at("missing")}, "cannot read the --files-from list"},
        {"no value", {"--files-from="}, "option --files-from needs a value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--start", "<", "--end", ">", "--out", out.str()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliOutcome r = Invoke(args);
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(out.at("a.txt"))) << c.name;
    }
}

// A NUL byte anywhere makes a file binary, in the first part read or later.
TEST(CliSkipBinary, ANulAnywhere) {
    TempDir in, out;
    // The NUL is the last of the first 8192 bytes, and the markers follow it.
    std::string early(8192, 'x');
    early[8191] = '\0';
    // Markers in the first 64 KiB part, a NUL in the second.
    const std::string late = "<a>" + std::string(70000, 'x') + std::string(1, '\0');
    const std::string text = in.write("text.txt", "<a>");
    const std::string binary = in.write("early.bin", early + "<a>");
    const std::string lateNul = in.write("late.bin", late);
    const std::string empty = in.write("empty", "");
    const std::vector<std::string> files{text, binary, lateNul, empty};

    std::vector<std::string> args{"--start", "<", "--end", ">", "--out", out.str()};
    args.insert(args.end(), files.begin(), files.end());
    // Without --skip-binary the binary files are edited like the rest.
    CliOutcome r = Invoke(args);
    EXPECT_TRUE(fs::exists(out.at("early.bin")));  // without it nothing changes

    fs::remove_all(out.path());
    fs::create_directory(out.path());
    args.push_back("--skip-binary");
    r = Invoke(args);
    EXPECT_EQ(r.code, 0) << r.err;  // an empty file counts as holding them
    // Traced: text.txt and empty are written, text.txt holds the one replacement, and early.bin
    // and late.bin are the two files left out.
    EXPECT_FALSE(fs::exists(out.at("early.bin")));
    EXPECT_FALSE(fs::exists(out.at("late.bin")));
    // Left out silently, as grep -I does; counted in the summary.
    EXPECT_EQ(r.err,
              "cleftwise-cli: 2 files written, 1 replacement, 0 files without the "
              "markers, 0 errors, 2 files left out\n");

    // Told as each file is read: several at once say what one by one does.
    fs::remove_all(out.path());
    fs::create_directory(out.path());
    // Four jobs must give the same exit code and texts as the run above.
    EXPECT_EQ(Invoke(args, 4), r);
    EXPECT_FALSE(fs::exists(out.at("early.bin")));

    // A dry run names it on standard error only, and writes nothing.
    fs::remove_all(out.path());
    fs::create_directory(out.path());
    args.push_back("--dry-run");
    args.push_back("--verbose");
    r = Invoke(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("early.bin"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("late.bin"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(text + ": 1 replacement"), std::string::npos) << r.out;
    // rfind at 0: standard error begins with the left-out line for early.bin.
    EXPECT_EQ(r.err.rfind("cleftwise-cli: left out: " + binary + " (binary", 0), 0u) << r.err;
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST(CliVerbose, NamesWhatWasLeftOutAndWhy) {
    TempDir in, out;
    in.write("t/a.c", "<a>");
    in.write("t/a.h", "<a>");
    in.write("t/~a.c", "<a>");
    in.write("t/.git/HEAD", "<a>");
    in.write("t/gen/b.c", "<a>");
#ifndef _WIN32
    in.write("t/line\nfeed/c.c", "<a>");  // Windows names cannot hold control characters
    const std::string sep = "/";          // ends a folder's name
#else
    const std::string sep = "\\";
#endif
    std::string deep = in.at("t");
    // Grows the path 11 bytes at a time until it is 300 bytes or more.
    while (deep.size() < 300)
        deep += "/0123456789";
    // write takes a path below in, so in's own path and the separator after it are cut off.
    in.write(deep.substr(in.str().size() + 1) + "/deep.c", "<a>");

    const std::vector<std::string> args{"--start",   "<",       "--end",         ">",
                                        "--out",     out.str(), "--folder",      in.at("t"),
                                        "--include", "*.c",     "--exclude-dir", "gen"};
    CliOutcome r = Invoke(args);
    EXPECT_EQ(r.code, 0) << r.err;
    // Names are taken byte for byte ("~", a line feed) and paths of any
    // length: only the filters and version control leave anything out.
    EXPECT_EQ(r.err.substr(r.err.find(" 0 errors")),
              " 0 errors, 1 file left out, 2 folders left out\n");
    // Without --verbose, what was left out is counted but not named.
    EXPECT_EQ(r.err.find("left out:"), std::string::npos);
    EXPECT_EQ(ReadFile(out.at("~a.c")), "<>");
    EXPECT_EQ(ReadFile(out.at("deep.c")), "<>");
#ifndef _WIN32
    EXPECT_EQ(ReadFile(out.at("c.c")), "<>");
#endif

    std::vector<std::string> verbose = args;
    verbose.push_back("--verbose");
    r = Invoke(verbose);
    const std::vector<std::string> lines = {
        "left out: " + in.at("t/a.h") + " (no --include matches it)",
        "left out: " + in.at("t/.git") + sep +
            " (folder not entered: version control's own (--no-vcs-skip enters it))",
        "left out: " + in.at("t/gen") + sep + " (folder not entered: an --exclude-dir matches it)"};
    // Each reason line must appear; a folder's name ends with the platform's separator.
    for (const std::string& line : lines) {
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    }
}

}  // namespace
}  // namespace cleftwise
