// The removal run: its checks in order, one message per file without the
// markers, output paths in the results folder, and the run-in-progress mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "filelist/file_list.h"
#include "files/fs.h"
#include "run/run.h"
#include "support/recorders.h"
#include "support/run_fixtures.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

using Fields = test::RunFieldValues;

// Yielder that counts each yield() and then runs hook, so the hook already sees the new count:
// during the first yield, calls is 1. Tests use the hook to act in the middle of a run, for
// example starting a second run, removing a row or changing a row's text.
class HookYield : public Yielder {
public:
    std::function<void()> hook;
    int calls = 0;
    void yield() override {
        ++calls;
        if (hook)
            hook();
    }
};

// One input check: withRow decides whether the list holds the file, withFolder whether the results
// folder exists, x and y are the start and end markers, and message is the single message
// expected.
struct Check {
    const char* name;
    bool withRow;
    bool withFolder;
    std::string x, y;
    std::string message;
};

TEST(Run, ChecksComeInOrder) {
    TempDir dir;
    std::string file = dir.write("f.txt", "x");
    // Each case also fails every later check, so only the first failing check may speak. For
    // example, the first case has no row, a missing folder and empty markers, yet it expects only
    // "No files added."
    const Check checks[] = {
        {"empty list wins", false, false, "", "", "No files added."},
        {"missing folder wins over markers", true, false, "", "",
         "Folder does not exist. Please select another folder."},
        {"empty end marker", true, true, "<", "",
         "Fill out starting text (or character) and fill out ending text (or character)."},
        {"empty start marker", true, true, "", ">",
         "Fill out starting text (or character) and fill out ending text (or character)."},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        FileList list;
        if (c.withRow)
            list.AppendListRow(file);
        Fields f;
        // The "nope" path is never created, so the folder check fails whenever withFolder is
        // false.
        f.folder = c.withFolder ? dir.str() : dir.at("nope");
        f.o.start = c.x;
        f.o.end = c.y;
        RecordingDialogs d;
        NoYield y;
        PlainPointerState p;
        RunRemoval(list, f, {d, y, p});
        // A one-element vector: exactly one message, and no second one from a later check.
        EXPECT_EQ(d.messages, std::vector<std::string>{c.message});
    }
    // A file, not a folder, as the results folder.
    FileList list;
    list.AppendListRow(file);
    Fields f;
    // The path of f.txt exists but is a file, and the run must still answer NoFolder rather than
    // go on.
    f.folder = file;
    RecordingDialogs d;
    NoYield y;
    PlainPointerState p;
    EXPECT_EQ(RunRemoval(list, f, {d, y, p}).outcome, RunResult::Outcome::NoFolder);
}

// The window asks once, default No, before results replace files of its
// list; No writes nothing. A results folder elsewhere, a preview, or a run
// that does not ask (the command line) goes on without the question. Files
// that the run leaves alone or that are not there are not counted in it.
TEST(Run, AsksBeforeResultsReplaceListedFiles) {
    // ask sets confirmReplacingInputs, sameFolder makes the input folder the results folder,
    // answers feeds the Yes/No script, questions holds the texts expected in order, and written
    // says whether a.txt ends up as "1<>2".
    struct Case {
        const char* name;
        bool ask;
        bool sameFolder;
        RunMode mode;
        std::vector<bool> answers;
        std::vector<std::string> questions;
        RunResult::Outcome outcome;
        bool written;
        std::vector<std::string> alsoListed = {};  // listed after a, b and c
    };
    // The count is 3 in every case: c.txt without markers is counted, a second listing of a.txt
    // adds nothing, and the absent gone.txt is left out.
    const std::string three =
        "3 files of the list are in the results folder and would be replaced by their results. "
        "Replace them?";
    const Case cases[] = {
        {"No keeps every file",
         true,
         true,
         RunMode::Write,
         {false},
         {three},
         RunResult::Outcome::Declined,
         false},
        {"Yes writes", true, true, RunMode::Write, {true}, {three}, RunResult::Outcome::Done, true},
        {"results elsewhere", true, false, RunMode::Write, {}, {}, RunResult::Outcome::Done, true},
        {"preview", true, true, RunMode::DryRun, {}, {}, RunResult::Outcome::Done, false},
        {"not asked for", false, true, RunMode::Write, {}, {}, RunResult::Outcome::Done, true},
        {"a file listed twice",
         true,
         true,
         RunMode::Write,
         {true},
         {three},
         RunResult::Outcome::Done,
         true,
         {"a.txt"}},
        {"a file that is not there",
         true,
         true,
         RunMode::Write,
         {false},
         {three},
         RunResult::Outcome::Declined,
         false,
         {"gone.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir in, out;
        FileList list;
        list.AppendListRow(in.write("a.txt", "1<x>2"));
        list.AppendListRow(in.write("b.txt", "3<y>4"));
        // Asked of too: whether it changes is known only once it is read.
        list.AppendListRow(in.write("c.txt", "no markers"));
        // in.at only builds a path. "a.txt" names the file already written, while "gone.txt" names
        // a file that never exists.
        for (const std::string& name : c.alsoListed)
            list.AppendListRow(in.at(name));
        Fields f;
        f.folder = c.sameFolder ? in.str() : out.str();
        RecordingDialogs d;
        // An empty script answers No, but those cases also expect no question at all, so any
        // question fails on the questions check.
        d.yesNoAnswers.assign(c.answers.begin(), c.answers.end());
        NoYield y;
        PlainPointerState p;
        RunServices services{d, y, p};
        services.confirmReplacingInputs = c.ask;
        services.mode = c.mode;
        const RunResult r = RunRemoval(list, f, services);
        EXPECT_EQ(d.questions, c.questions);
        // Equal vectors mean every question went through askYesNoDefaultNo; a plain askYesNo would
        // record it only in questions.
        EXPECT_EQ(d.defaultNoQuestions, c.questions) << "Return must not replace the files";
        EXPECT_EQ(r.outcome, c.outcome);
        // With sameFolder the result replaces a.txt itself; otherwise it goes to out/a.txt and the
        // input keeps its text. In the preview case nothing is written, so a.txt still reads
        // "1<x>2".
        const std::string result = ReadFile((c.sameFolder ? in : out).at("a.txt"));
        EXPECT_EQ(result, c.written ? "1<>2" : "1<x>2");
        // A declined run shows no message and leaves b.txt as it was, so nothing may be written
        // before the answer.
        if (c.outcome == RunResult::Outcome::Declined) {
            EXPECT_TRUE(d.messages.empty());
            EXPECT_EQ(ReadFile(in.at("b.txt")), "3<y>4");
        }
    }
    // One file: the question in the singular.
    TempDir in;
    FileList list;
    list.AppendListRow(in.write("a.txt", "1<x>2"));
    Fields f;
    // The same folder spelled with a trailing "/." still counts as the input's folder: the
    // question is expected.
    f.folder = in.str() + "/.";
    RecordingDialogs d;
    NoYield y;
    PlainPointerState p;
    RunServices services{d, y, p};
    services.confirmReplacingInputs = true;
    RunRemoval(list, f, services);
    EXPECT_EQ(d.defaultNoQuestions,
              std::vector<std::string>{"1 file of the list is in the results folder and would be "
                                       "replaced by its result. Replace it?"});
    EXPECT_EQ(d.questions, d.defaultNoQuestions);
}

// Every row is transformed and every file without the markers named, in
// list order, whichever way the rows are worked: one after the other, on a
// worker thread as the window does, or two at a time. Every message and
// report comes from the thread that started the run.
TEST(Run, TransformsEveryRowAndNamesFilesWithoutMarkers) {
    // worker sends the rows through rowWork on another thread; jobs is how many rows are worked at
    // a time.
    struct Way {
        const char* name;
        bool worker;
        unsigned jobs;
    };
    const Way ways[] = {{"one row after the other", false, 1},
                        {"on a worker thread", true, 1},
                        {"two rows at a time", false, 2}};
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        TempDir in, out;
        FileList list;
        list.AppendListRow(in.write("a.txt", "1<x>2"));
        list.AppendListRow(in.write("b.txt", "no markers"));
        // The file is never created. The test expects one error report naming its path, while the
        // other rows are still written.
        list.AppendListRow(in.at("gone.txt"));  // reported, and the run goes on
        list.AppendListRow(in.write("sub/c.txt", "deeper <y> too"));
        Fields f;
        f.folder = out.str() + "/";  // a trailing separator gives a single one in the output path
        RecordingDialogs d;
        HookYield y;
        PlainPointerState p;
        RunServices services{d, y, p};
        services.jobs = w.jobs;
        if (w.worker) {
            // The job runs on a new thread and is joined, so RunRemoval waits for it. Messages and
            // reports must still come from the test's thread, which is checked below.
            services.rowWork = [](const std::function<void()>& job) {
                std::thread worker(job);
                worker.join();
            };
        }
        RunResult r = RunRemoval(list, f, services);
        EXPECT_EQ(r.outcome, RunResult::Outcome::Done);
        // The test expects four yields for these four rows, the same in each of the three ways.
        EXPECT_EQ(y.calls, 4);
        EXPECT_EQ(p.pointer(), Pointer::Default);
        // Only b.txt is named. The absent gone.txt appears in the report and never in a message.
        EXPECT_EQ(d.messages, (std::vector<std::string>{"String not found in: " + in.at("b.txt"),
                                                        "Done. The files have been modified."}));
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_EQ(d.reports[0].step, 108);
        EXPECT_NE(d.reports[0].description.find(in.at("gone.txt")), std::string::npos)
            << d.reports[0].description;
        // Three recorded calls: the two messages and the one report, each from std::this_thread.
        ASSERT_EQ(d.threads.size(), 3u);
        for (std::size_t i = 0; i < d.threads.size(); ++i)
            EXPECT_EQ(d.threads[i], std::this_thread::get_id()) << "call " << i + 1 << " of 3";
        EXPECT_EQ(ReadFile(out.at("a.txt")), "1<>2");
        // sub/c.txt lands directly in the results folder: only the file name is kept.
        EXPECT_EQ(ReadFile(out.at("c.txt")), "deeper <> too");
        // A file without markers is still written out, unchanged.
        EXPECT_EQ(ReadFile(out.at("b.txt")), "no markers");
        EXPECT_FALSE(list.runInProgress());
    }
    TempDir out;
    // The input's folders play no part: /x/y/name.txt maps to name.txt in the results folder, with
    // one separator.
    EXPECT_EQ(OutputPathFor(out.str() + kSeparator, test::Native("/x/y/name.txt")),
              out.at("name.txt"));
}

TEST(Run, OutputPathsFollowTheNaming) {
    OutputNaming inPlace;
    inPlace.inPlace = true;
    OutputNaming below;
    // The callback gets the row number and the input path and returns a path relative to the
    // results folder. Row 4 with "/x/y/name.txt" gives "part4", two separators, then "name.txt",
    // which the last case expects cleaned to "/out/part4/name.txt".
    below.pathBelowResults = [](std::size_t row, const std::string& input) {
        return "part" + std::to_string(row) + kSeparator + kSeparator +
               input.substr(input.rfind(kSeparator) + 1);
    };
    struct Case {
        const char* name;
        std::string results, input;
        const OutputNaming* naming;
        std::size_t row;
        std::string output;
    };
    // Default naming: the input's file name in the results folder.
    const OutputNaming plain;
    const Case cases[] = {
        {"file name in the results folder", "/out", "/x/y/name.txt", &plain, 1, "/out/name.txt"},
        {"trailing separator cleaned", "/out/", "/x//y/name.txt", &plain, 2, "/out/name.txt"},
        {"in place: the input, cleaned", "/out", "/x//y/name.txt", &inPlace, 3, "/x/y/name.txt"},
        {"path below the results folder", "/out/", "/x/y/name.txt", &below, 4,
         "/out/part4/name.txt"},
    };
    // The same paths on the platform: below a drive on Windows, where a
    // path that starts with a separator is a network path.
    auto onPlatform = [](const std::string& path) {
#ifdef _WIN32
        return test::Native("C:" + path);
#else
        return path;
#endif
    };
    // Results folder, input and expected output all pass through onPlatform, so each case holds on
    // both kinds of system.
    for (const auto& c : cases)
        EXPECT_EQ(OutputPathFor(onPlatform(c.results), onPlatform(c.input), *c.naming, c.row),
                  onPlatform(c.output))
            << c.name;
}

TEST(Run, ARunInProgressRefusesASecondAndSeesNoStaleRows) {
    TempDir in, out;
    FileList list;
    list.AppendListRow(in.write("a.txt", "<a>"));
    list.AppendListRow(in.write("b.txt", "<b>"));
    Fields f;
    f.folder = out.str();
    RecordingDialogs d;
    HookYield y;
    PlainPointerState p;
    RunResult inner;
    // Acts on the first yield only, so the nested run happens once while the outer run holds the
    // list.
    y.hook = [&] {
        if (y.calls == 1) {
            EXPECT_TRUE(list.runInProgress()) << "the run is marked before its first yield";
            // The nested run shares the same dialogs and list and must come back Refused without
            // touching the outer run.
            inner = RunRemoval(list, f, {d, y, p});
            // Rows taken away behind the list's back are skipped, never read stale.
            list.removeRow(2);
        }
    };
    RunResult r = RunRemoval(list, f, {d, y, p});
    EXPECT_EQ(inner.outcome, RunResult::Outcome::Refused);
    // After row 2 is removed, only a.txt is processed and written.
    EXPECT_EQ(r.filesProcessed, 1u);
    EXPECT_EQ(ReadFile(out.at("a.txt")), "<>");
    ASSERT_EQ(d.reports.size(), 1u);
    EXPECT_EQ(d.reports[0].step, 110);
    EXPECT_EQ(d.messages.back(), "Done. The files have been modified.");
}

// Rows whose outputs share a name, or whose output is a later row's input:
// named once before anything is written, and each name written only once.
struct SharedName {
    const char* name;
    std::vector<std::string> rows;  // files under in/, each holding "<" + its path + ">x"
    std::string results;            // folder under in/ ("" for out/)
    // Run after the folders exist and before the run, to prepare the results folder.
    std::function<void(const TempDir&)> before;
    std::vector<std::string> notWritten;                     // rows named in the message, in order
    std::vector<std::pair<std::string, std::string>> after;  // file under the temp dir, bytes
    // Copied into services.naming.listedRows.
    std::size_t listed;                                      // rows the message may name
    std::size_t skipped;                                     // rows not written
    std::string more;  // the message's last line when rows are left out of it
};

TEST(Run, RowsSharingAnOutputNameAreNamedOnceAndWrittenOnce) {
    // For example, in the first case a/R and b/R both map to out/R: a/R is written, b/R is named
    // and skipped, and both inputs keep their text. In the third case b/R's output would replace
    // in/a/R, which row 2 still has to read, so b/R is skipped and a/R is rewritten in place.
    const SharedName cases[] = {
        {"one name in two folders",
         {"a/R", "b/R"},
         "",
         nullptr,
         {"b/R"},
         {{"out/R", "<>x"}, {"in/a/R", "<a/R>x"}, {"in/b/R", "<b/R>x"}},
         20,
         1,
         ""},
        {"the results folder is the first file's own folder",
         {"a/R", "b/R"},
         "a",
         nullptr,
         {"b/R"},
         {{"in/a/R", "<>x"}, {"in/b/R", "<b/R>x"}},
         20,
         1,
         ""},
        {"an output that is a later row's input",
         {"b/R", "a/R"},
         "a",
         nullptr,
         {"b/R"},
         {{"in/a/R", "<>x"}, {"in/b/R", "<b/R>x"}},
         20,
         1,
         ""},
        {"the same file twice: named, not counted as left alone",
         {"a/R", "a/R"},
         "",
         nullptr,
         {"a/R"},
         {{"out/R", "<>x"}},
         20,
         0,
         ""},
#ifdef _WIN32
        // Names compare without case on Windows.
        {"another spelling of an earlier row's output",
         {"a/R", "b/r"},
         "",
         nullptr,
         {"b/r"},
         {{"out/R", "<>x"}},
         20,
         1,
         ""},
#else
        {"a link to an earlier row's output",
         {"a/R", "b/S"},
         "",
         [](const TempDir& d) {
             // out/S is made a link to R in the same folder, so b/S's output is the file a/R
             // already wrote.
             fs::create_directories(d.at("out"));
             fs::create_symlink("R", d.at("out/S"));
         },
         {"b/S"},
         {{"out/R", "<>x"}},
         20,
         1,
         ""},
#endif
        {"more rows than the message lists",
         {"a/R", "b/R", "c/R", "d/R"},
         "",
         nullptr,
         {"b/R"},
         {{"out/R", "<>x"}},
         1,
         3,
         "... and 2 more."},
    };
    for (const SharedName& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FileList list;
        for (const std::string& row : c.rows)
            list.AppendListRow(dir.write("in/" + row, "<" + row + ">x"));
        // Created for every case, so the "" results folder exists and before can place links in
        // it.
        fs::create_directories(dir.at("out"));
        if (c.before)
            c.before(dir);
        Fields f;
        f.folder = c.results.empty() ? dir.at("out") : dir.at("in/" + c.results);
        RecordingDialogs d;
        NoYield y;
        PlainPointerState p;
        RunServices services{d, y, p};
        // Caps how many skipped rows the message names. In the last case one row is named and the
        // other two are summed up in the last line.
        services.naming.listedRows = c.listed;
        RunResult r = RunRemoval(list, f, services);
        EXPECT_EQ(r.filesNotWritten, c.skipped);
        EXPECT_TRUE(d.reports.empty());
        ASSERT_EQ(d.messages.size(), 2u);
        EXPECT_EQ(d.messages[1], "Done. The files have been modified.");
        // The message is checked line by line: the header, then one line per named row, then the
        // optional "more" line, then nothing.
        std::istringstream lines(d.messages[0]);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line,
                  "These files are not written, so that no result replaces another "
                  "file's result or a file that a later row still has to read:");
        for (const std::string& row : c.notWritten) {
            ASSERT_TRUE(std::getline(lines, line));
            // rfind(prefix, 0) == 0 checks that the line starts with the row's input path followed
            // by " (".
            EXPECT_EQ(line.rfind(dir.at("in/" + row) + " (", 0), 0u) << line;
        }
        if (!c.more.empty()) {
            ASSERT_TRUE(std::getline(lines, line));
            EXPECT_EQ(line, c.more);
        }
        EXPECT_FALSE(std::getline(lines, line)) << "more rows named: " << line;
        for (const auto& [file, bytes] : c.after)
            EXPECT_EQ(ReadFile(dir.at(file)), bytes) << file;
    }
}

TEST(Run, ARowChangedDuringTheRunStillNeverWritesATakenName) {
    TempDir dir;
    FileList list;
    list.AppendListRow(dir.write("a/R", "<a>"));
    list.AppendListRow(dir.write("b/S", "<b>"));
    std::string late = dir.write("c/R", "<c>");
    fs::create_directories(dir.at("out"));
    Fields f;
    f.folder = dir.at("out");
    RecordingDialogs d;
    HookYield y;
    y.hook = [&] {
        // On the second yield, row 2 is made to point at c/R, whose output name out/R is already
        // taken by row 1. It must be named and skipped, and out/S is never created.
        if (y.calls == 2)
            list.setRowText(2, late);
    };
    PlainPointerState p;
    RunResult r = RunRemoval(list, f, {d, y, p});
    EXPECT_EQ(r.filesNotWritten, 1u);
    ASSERT_EQ(d.messages.size(), 2u);
    EXPECT_NE(d.messages[0].find("\n" + late + " ("), std::string::npos) << d.messages[0];
    EXPECT_EQ(ReadFile(dir.at("out/R")), "<>");
    EXPECT_FALSE(fs::exists(dir.at("out/S")));
}

TEST(Run, RemovesStaleTemporaryFilesButNotThoseOfARunStillGoing) {
    TempDir in, out;
    FileList list;
    list.AppendListRow(in.write("a.txt", "<a>"));
    // A leftover that the run must delete: the test expects it to be gone afterwards.
    const std::string stale = out.write(".cleftwise-00000000000000ff.tmp", "killed run");
    // Its name does not fit the run's temporary naming, so the test expects it to stay.
    const std::string lookalike = out.write(".cleftwise-notours.tmp", "someone else's");
    // A write of another run, still going, into the same folder.
    OutputFile going;
    WriteOptions named;
    // A named temporary lies in the folder, where the run's scan can see it.
    named.unnamedTemporary = false;
    going.open(out.at("b.txt"), in.at("a.txt"), named);
    Fields f;
    f.folder = out.str();
    RecordingDialogs d;
    NoYield y;
    PlainPointerState p;
    RunRemoval(list, f, {d, y, p});
    EXPECT_TRUE(d.reports.empty());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(lookalike));
    std::vector<std::string> temporaries;
    // Counts the names that IsTemporaryFileName accepts after the run. Only the open write's
    // temporary should remain.
    for (const auto& e : fs::directory_iterator(out.path())) {
        if (IsTemporaryFileName(e.path().filename().string()))
            temporaries.push_back(e.path().filename().string());
    }
    EXPECT_EQ(temporaries.size(), 1u) << "the other run's temporary file stays";
    // Writing and committing after the run shows that its temporary survived the cleanup.
    ASSERT_TRUE(going.write("b", 1));
    going.commit();
    EXPECT_EQ(ReadFile(out.at("b.txt")), "b");
    EXPECT_EQ(ReadFile(out.at("a.txt")), "<>");
}

}  // namespace
}  // namespace cleftwise
