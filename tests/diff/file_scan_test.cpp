// ScanFile: the counts and the answer of a real run, its refusals in its
// words, the differences to the real result, and nothing written anywhere.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diff/file_scan.h"
#include "diff_check.h"
#include "engine/transform.h"
#include "files/convert_file.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::ApplyHunks;
using test::CollectingSink;
using test::RecordingDialogs;
using test::TempDir;

const RemovalOptions kAngle{"<", ">", "", 0, 0};

// Every entry under a folder with its bytes (folders with none).
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        all[entry.path().string()] =
            entry.is_regular_file() ? test::ReadFile(entry.path().string()) : std::string("/");
    }
    return all;
}

std::string Lines(int count) {
    std::string text;
    for (int k = 1; k <= count; ++k)
        text += "line " + std::to_string(k) + " <" + std::to_string(k % 7) + ">\n";
    return text;
}

struct FileCase {
    const char* name;
    std::string content;
    std::size_t chunkSize;
    bool found;                               // counted by hand
    std::optional<std::size_t> replacements;  // counted by hand where given
};

TEST(ScanFile, CountsAndDifferencesAreThoseOfTheRealRun) {
    const FileCase cases[] = {
        {"changed", "keep <a> and <bb>\nnext <c>\n", kChunkSize, true, 3},
        {"without markers", "plain text\nmore\n", kChunkSize, false, 0},
        {"one chunk lacks a marker", "a<bc>de\nplain..\nz<yy>ww\n", 8, false, 2},
        {"empty", "", kChunkSize, true, 0},
        {"CR LF", "one <1>\r\ntwo\r\nthree <22>\r\n", kChunkSize, true, 2},
        {"many chunks", Lines(3000), 4096, true, std::nullopt},
        {"many small chunks", Lines(200), 64, true, std::nullopt},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("in put.txt", c.content);
        const auto contents = Contents(dir.path());

        CollectingSink sink;
        const FileScan scan = ScanFile(path, kAngle, &sink, nullptr, c.chunkSize);

        bool found = true;
        const std::string out = RemoveInMemory(c.content, kAngle, c.chunkSize, &found);
        Remover remover(kAngle);
        std::string ignored;
        for (std::size_t at = 0; at < c.content.size(); at += c.chunkSize)
            remover.processChunk(std::string_view(c.content).substr(at, c.chunkSize), ignored);
        TempDir elsewhere;
        RecordingDialogs d;
        const bool realFound = ConvertFile(path, elsewhere.at("out"), kAngle, d, c.chunkSize);

        EXPECT_EQ(scan.error, "");
        EXPECT_FALSE(scan.cancelled);
        EXPECT_EQ(scan.found, c.found);
        EXPECT_EQ(scan.found, found);
        EXPECT_EQ(scan.found, realFound);
        EXPECT_EQ(scan.replacements, remover.stats().replacements);
        if (c.replacements) {
            EXPECT_EQ(scan.replacements, *c.replacements);
        }
        EXPECT_EQ(scan.bytesBefore, c.content.size());
        EXPECT_EQ(scan.bytesAfter, out.size());
        EXPECT_EQ(ApplyHunks(c.content, sink.hunks, 3), out);
        EXPECT_EQ(sink.hunks.empty(), out == c.content);
        EXPECT_EQ(Contents(dir.path()), contents) << "the scan changed the folder";
    }
}

TEST(ScanFile, RefusesAndFailsInTheRealRunsWords) {
    TempDir dir;
    fs::create_directory(dir.at("a folder"));
    struct Refusal {
        const char* name;
        std::string path;
        const char* words;  // empty where the system's message is the platform's
    };
    const std::string missing = dir.at("missing.txt");
    const std::string folder = dir.at("a folder");
    std::vector<Refusal> refusals = {
        {"missing", missing, ": No such file or directory"},
        {"folder", folder, ": it is a folder"},
        {"device", "/dev/null", ": it is a device, not a file"},
        // Opens as a regular file, then fails to read (EINVAL).
        {"unreadable", "/proc/self/ns/net", ""},
    };
#ifndef _WIN32
    // A file of /proc, refused once open, unread. (Under Wine the Windows
    // build sees Linux's /proc as plain files.)
    refusals.push_back(
        {"kernel file", "/proc/self/mem", ": it is a file of the kernel (/proc, /sys)"});
#endif
    const auto contents = Contents(dir.path());
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        if (!fs::exists(r.path) && r.path != missing)
            continue;
        CollectingSink sink;
        const FileScan scan = ScanFile(r.path, kAngle, &sink);
        TempDir elsewhere;
        RecordingDialogs d;
        const bool realFound = ConvertFile(r.path, elsewhere.at("out"), kAngle, d);
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_EQ(scan.error, d.reports[0].description);
        EXPECT_NE(scan.error.find(r.path + r.words), std::string::npos) << scan.error;
        EXPECT_EQ(scan.found, realFound);
        EXPECT_EQ(scan.bytesBefore, 0u);
        EXPECT_TRUE(sink.hunks.empty());
    }
    EXPECT_EQ(Contents(dir.path()), contents) << "the scan changed the folder";
}

// Sets the flag when the first hunk comes in.
class CancellingSink : public CollectingSink {
public:
    explicit CancellingSink(std::atomic<bool>& flag) : flag_(flag) {}
    void hunk(const DiffHunk& hunk) override {
        CollectingSink::hunk(hunk);
        flag_ = true;
    }

private:
    std::atomic<bool>& flag_;
};

TEST(ScanFile, CancelFlagEndsTheScanAtTheNextChunk) {
    TempDir dir;
    // One change at the start, settled after seven more lines.
    std::string text = "x <1>\n";
    for (int k = 0; k < 100; ++k)
        text += "plain " + std::to_string(k) + "\n";
    const std::string path = dir.write("in.txt", text);
    constexpr std::size_t kChunk = 32;
    {
        SCOPED_TRACE("set before the scan");
        std::atomic<bool> cancel{true};
        CollectingSink sink;
        const FileScan scan = ScanFile(path, kAngle, &sink, &cancel, kChunk);
        EXPECT_TRUE(scan.cancelled);
        EXPECT_EQ(scan.bytesBefore, 0u);
        EXPECT_EQ(scan.replacements, 0u);
        EXPECT_TRUE(sink.hunks.empty());
    }
    {
        SCOPED_TRACE("set by the first hunk");
        std::atomic<bool> cancel{false};
        CancellingSink sink(cancel);
        const FileScan scan = ScanFile(path, kAngle, &sink, &cancel, kChunk);
        EXPECT_TRUE(scan.cancelled);
        EXPECT_EQ(sink.hunks.size(), 1u);
        EXPECT_GT(scan.bytesBefore, 0u);
        EXPECT_LT(scan.bytesBefore, text.size() / 2);
        EXPECT_EQ(scan.bytesBefore % kChunk, 0u);
        EXPECT_EQ(scan.error, "");
    }
}

// The counts go on after the sink has had enough.
TEST(ScanFile, SinkWantingNoMoreLeavesTheCountsWhole) {
    TempDir dir;
    // Blocks of 14 chunks, each starting with its pair of markers.
    std::string text;
    for (int k = 0; k < 5; ++k)
        text += "x <" + std::to_string(k) + ">\n" + std::string(201, '.') + "\n" +
                "a\nb\nc\nd\ne\nf\ng\nh\n";
    ASSERT_EQ(text.size(), 5u * 14 * 16);
    const std::string path = dir.write("in.txt", text);
    CollectingSink sink(1);
    const FileScan scan = ScanFile(path, kAngle, &sink, nullptr, 16);
    EXPECT_EQ(sink.hunks.size(), 1u);
    EXPECT_FALSE(scan.cancelled);
    EXPECT_EQ(scan.bytesBefore, text.size());
    EXPECT_EQ(scan.bytesAfter, RemoveInMemory(text, kAngle, 16).size());
    EXPECT_EQ(scan.replacements, 5u);
}

// A UTF-16 file with its mark is scanned by its characters, as a run reads
// it: its NUL bytes make it no binary file, its counts are those of the run
// (the mark included), and the differences are its text as UTF-8. A NUL
// character in it still makes it binary.
TEST(ScanFile, AUtf16FileIsScannedByItsCharacters) {
    using namespace std::string_literals;
    TempDir dir;
    const std::string text =
        "\xFF\xFE"
        "a\0<\0b\0>\0\n\0"s;
    const std::string file = dir.write("u16", text);
    for (const bool skipBinary : {false, true}) {
        SCOPED_TRACE(skipBinary ? "skipping binary files" : "plain");
        CollectingSink sink;
        const FileScan scan = ScanFile(file, kAngle, &sink, nullptr, kChunkSize, skipBinary);
        EXPECT_TRUE(scan.error.empty()) << scan.error;
        EXPECT_FALSE(scan.binary);
        EXPECT_EQ(scan.encoding, "UTF-16 LE");
        EXPECT_EQ(scan.replacements, 1u);
        EXPECT_EQ(scan.bytesBefore, text.size());
        EXPECT_EQ(scan.bytesAfter, text.size() - 2);
        EXPECT_EQ(ApplyHunks("a<b>\n", sink.hunks, 3), "a<>\n");
        RecordingDialogs d;
        ConvertCounts counts;
        WriteOptions write;
        write.skipBinary = skipBinary;
        ConvertFile(file, dir.at("out"), kAngle, d, kChunkSize, write, &counts);
        EXPECT_FALSE(counts.binary);
        EXPECT_EQ(counts.bytesAfter, scan.bytesAfter);
        EXPECT_EQ(test::ReadFile(dir.at("out")),
                  "\xFF\xFE"
                  "a\0<\0>\0\n\0"s);
    }
    const std::string nul = dir.write("with-nul",
                                      "\xFF\xFE"
                                      "a\0\0\0"s);
    const FileScan withNul = ScanFile(nul, kAngle, nullptr, nullptr, kChunkSize, true);
    EXPECT_TRUE(withNul.binary) << withNul.error << " " << withNul.encoding;
}

}  // namespace
}  // namespace cleftwise
