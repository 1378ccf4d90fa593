// The removal run: its checks in order, one message per file without the
// markers, output paths in the results folder, and the run-in-progress mark.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "file_list.h"
#include "recorders.h"
#include "run.h"
#include "temp_dir.h"

namespace cleftwise {
namespace {

using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

// The markers are read from o, so a test changes both the markers and the removal options by
// setting o.start and o.end.
class Fields : public RunFields {
public:
    RemovalOptions o{"<", ">", "", 0, 0};
    std::string folder;
    std::string startMarker() const override { return o.start; }
    std::string endMarker() const override { return o.end; }
    std::string resultsFolder() const override { return folder; }
    RemovalOptions removalOptions() const override { return o; }
};

// Runs hook inside each yield, letting a test act on the list while a run is in progress; calls
// counts every yield.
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

// withRow adds one file to the list; withFolder picks an existing folder instead of a missing one;
// x and y are the start and end markers; message is the only message expected.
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
    // Each case breaks one more check than the next, so the first failed check in RunRemoval's
    // order is the one reported.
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
        // dir.at("nope") is never created, so it names a missing folder.
        f.folder = c.withFolder ? dir.str() : dir.at("nope");
        f.o.start = c.x;
        f.o.end = c.y;
        RecordingDialogs d;
        NoYield y;
        PlainPointerState p;
        RunRemoval(list, f, {d, y, p});
        // Exactly one message: the run stops at the first failed check.
        EXPECT_EQ(d.messages, std::vector<std::string>{c.message});
    }
    // A file, not a folder, as the results folder.
    FileList list;
    list.AppendListRow(file);
    Fields f;
    // A path that exists but is a regular file counts as no folder.
    f.folder = file;
    RecordingDialogs d;
    NoYield y;
    PlainPointerState p;
    EXPECT_EQ(RunRemoval(list, f, {d, y, p}).outcome, RunResult::Outcome::NoFolder);
}

TEST(Run, TransformsEveryRowAndNamesFilesWithoutMarkers) {
    TempDir in, out;
    FileList list;
    list.AppendListRow(in.write("a.txt", "1<x>2"));
    list.AppendListRow(in.write("b.txt", "no markers"));
    list.AppendListRow(in.write("sub/a.txt", "later <y> wins"));
    Fields f;
    f.folder = out.str() + "/";  // a trailing separator gives a single one in the output path
    RecordingDialogs d;
    HookYield y;
    PlainPointerState p;
    RunResult r = RunRemoval(list, f, {d, y, p});
    EXPECT_EQ(r.outcome, RunResult::Outcome::Done);
    // One yield per row: three rows give three calls.
    EXPECT_EQ(y.calls, 3);
    // The pointer is back to the default once the run ends.
    EXPECT_EQ(p.pointer(), Pointer::Default);
    // Only b.txt has no markers, so it alone gets a "String not found" message naming its input
    // path; the run then ends with the done message.
    EXPECT_EQ(d.messages, (std::vector<std::string>{"String not found in: " + in.at("b.txt"),
                                                    "Done. The files have been modified."}));
    // in/a.txt and in/sub/a.txt both map to out/a.txt, because only the file name is kept; the
    // later row is written last and wins.
    EXPECT_EQ(ReadFile(out.at("a.txt")), "later <> wins");
    EXPECT_EQ(ReadFile(out.at("b.txt")), "no markers");
    EXPECT_EQ(OutputPathFor(out.str() + "/", "/x/y/name.txt"), out.str() + "/name.txt");
    // The run-in-progress mark is cleared once the run ends.
    EXPECT_FALSE(list.runInProgress());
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
    // On the first yield, a second run is started while the first is still marked, and then the
    // row of b.txt is removed.
    y.hook = [&] {
        if (y.calls == 1) {
            EXPECT_TRUE(list.runInProgress()) << "the run is marked before its first yield";
            inner = RunRemoval(list, f, {d, y, p});
            // Rows taken away behind the list's back are skipped, never read stale.
            list.removeRow(2);
        }
    };
    RunResult r = RunRemoval(list, f, {d, y, p});
    // The nested run is refused because the outer one is still in progress.
    EXPECT_EQ(inner.outcome, RunResult::Outcome::Refused);
    // Only a.txt is written; the removed row is reported with step 110 instead of being read
    // stale.
    EXPECT_EQ(r.filesProcessed, 1u);
    EXPECT_EQ(ReadFile(out.at("a.txt")), "<>");
    ASSERT_EQ(d.reports.size(), 1u);
    EXPECT_EQ(d.reports[0].step, 110);
    // A skipped row does not stop the run from ending with the done message.
    EXPECT_EQ(d.messages.back(), "Done. The files have been modified.");
}

}  // namespace
}  // namespace cleftwise
