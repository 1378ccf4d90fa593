// The error report's text and the step helper's rules for going on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/report.h"
#include "support/recorders.h"

namespace cleftwise {
namespace {

TEST(ErrorReport, TextHasItsPartsInOrder) {
    // Expected layout: the error text, CRLF, the location words, "at line" with the step number,
    // then two bare CRs before the request line.
    std::string text = ErrorReportText("Disk full\r\nsecond line", location::kConvertFile, 106);
    EXPECT_EQ(text,
              "Disk full\r\nsecond line\r\n"
              "in Snipwell2021/08/31.Main.ConvertFilesFSORemove at line 106\r\r"
              "Please email screenshot of this message to support@cleftwise.example.com");
    EXPECT_EQ(kErrorReportCaption, "Application Error");
}

// Scripts and support mail quote these words: each routine keeps its own.
TEST(ErrorReport, EachRoutineKeepsItsLocationWords) {
    // Each location constant is compared with its exact words, including the trailing space that
    // ErrorReportText relies on before "at line".
    const struct {
        std::string_view location;
        const char* words;
    } cases[] = {
        {location::kConvertFile, "in Snipwell2021/08/31.Main.ConvertFilesFSORemove "},
        {location::kStartRemoving, "in Snipwell2021/08/31.Form1.PushButton8_Click "},
        {location::kClearList, "in Snipwell2021/08/31.Form1.PushButton7_Click "},
        {location::kAddFiles, "in Snipwell2021/08/31.Form1.PushButton1_Click "},
        {location::kListSubfolders, "in Fernholt2021/08/31.AddFolder.GetSubDirectories2016 "},
        {location::kAddAllFilesInFolder, "in Snipwell2021/08/31.Form1.PushButton5_Click "},
        {location::kChooseResultsFolder, "in Snipwell2021/08/31.Form1.PushButton4_Click "},
        {location::kStartUp, "in Snipwell2021/08/31.Form1.Form_Load "},
        {location::kLoadSamples, "in Snipwell2021/08/31.Form1.PushButton3_Click "},
        {location::kShowHelp, "in Snipwell2021/08/31.Form1.PushButton2_Click "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.location, c.words);
}

TEST(Steps, ReportEachFailureAndGoOn) {
    test::RecordingDialogs d;
    // Steps reports each failure through d, tagging it with the location given here.
    Steps steps(d, location::kStartRemoving);
    std::vector<int> ran;
    // run returns true when the action does not throw.
    EXPECT_TRUE(steps.run(100, [&] { ran.push_back(100); }));
    // A throwing action is reported with its what() text as the description and its step number,
    // and run returns false.
    EXPECT_FALSE(steps.run(102, [&] { throw std::runtime_error("first"); }));
    // A throwing test is reported too, yet returns true, so the code guarded by it still runs.
    EXPECT_TRUE(steps.test(104, [&]() -> bool { throw std::runtime_error("second"); }))
        << "a failing test counts as met";
    // A test that returns false is no failure: it gives false but neither reports nor counts.
    EXPECT_FALSE(steps.test(106, [] { return false; }));
    EXPECT_TRUE(steps.run(108, [&] { ran.push_back(108); }));
    // Step 108 still runs after the failures at 102 and 104: Steps never stops a sequence.
    EXPECT_EQ(ran, (std::vector<int>{100, 108}));
    ASSERT_EQ(d.reports.size(), 2u);
    EXPECT_EQ(d.reports[0].step, 102);
    EXPECT_EQ(d.reports[0].description, "first");
    EXPECT_EQ(d.reports[1].step, 104);
    EXPECT_EQ(d.reports[1].location, "in Snipwell2021/08/31.Form1.PushButton8_Click ");
    // Only the two reported failures count; the false test at 106 does not.
    EXPECT_EQ(steps.failures(), 2);
}

}  // namespace
}  // namespace cleftwise
