// ConvertFile on real files: sizes around the chunk boundary, the
// output being the input, and the faults that must be reported once and lose
// nothing.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "engine/transform.h"
#include "files/convert_file.h"
#include "support/recorders.h"
#include "support/reference.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

const RemovalOptions kAngle{"<", ">", "", 0, 0};

// Sizes around the chunk boundary, written into a results folder and in
// place. Stretches either run through the whole file or sit in its first
// part only, so that the later parts come out as they went in: a file
// changed only in its first part is still changed.
TEST(ConvertFile, SizesAroundTheChunkBoundaryMatchTheReference) {
    struct Shape {
        const char* name;
        std::size_t markedBytes;  // stretches only within the first so many bytes
    };
    const Shape shapes[] = {{"stretches throughout", std::string::npos},
                            {"stretches in the first part only", 1000}};
    // Two threads read a file of more than one chunk a batch ahead.
    for (const Shape& shape : shapes) {
        for (const auto& [inPlace, threads] : {std::pair{false, 1u}, std::pair{true, 1u},
                                               std::pair{false, 2u}, std::pair{true, 2u}}) {
            for (std::size_t size : {std::size_t{0}, kChunkSize - 1, kChunkSize, kChunkSize + 1,
                                     2 * kChunkSize, 3 * kChunkSize + 17}) {
                SCOPED_TRACE(std::string(shape.name) + (inPlace ? ", in place, " : ", ") +
                             std::to_string(size) + " bytes, " + std::to_string(threads) +
                             " threads");
                std::string input;
                for (std::size_t i = 0; input.size() < size; ++i) {
                    if (i % 97 == 0 && input.size() < shape.markedBytes) {
                        input.append("<").append(std::to_string(i % 13)).append(">");
                    } else {
                        input.append("text\r\n");
                    }
                }
                input.resize(size);
                TempDir dir;
                std::string in = dir.write("in.txt", input);
                std::string out = inPlace ? in : dir.at("out.txt");
                RecordingDialogs d;
                WriteOptions write;
                write.chunkThreads = threads;
                bool found = ConvertFile(in, out, kAngle, d, kChunkSize, write);
                auto ref = test::ReferenceRemove(input, kAngle, kChunkSize);
                const std::string got = ReadFile(out);
                const auto differs =
                    std::mismatch(got.begin(), got.end(), ref.output.begin(), ref.output.end());
                EXPECT_TRUE(got == ref.output)
                    << got.size() << " bytes where the reference has " << ref.output.size()
                    << ", first difference at byte " << (differs.first - got.begin());
                EXPECT_EQ(found, ref.found);
                EXPECT_TRUE(d.reports.empty());
            }
        }
    }
}

// A file written over itself loses nothing and keeps its permission bits,
// the set-user-ID, set-group-ID and sticky bits among them.
TEST(ConvertFile, OutputOverInputLosesNothingAndKeepsPermissions) {
    auto octal = [](unsigned bits) {
        char text[16];
        std::snprintf(text, sizeof text, "%04o", bits);
        return std::string(text);
    };
    for (unsigned mode : {0640u, 04755u, 02775u, 01777u}) {
        SCOPED_TRACE("mode " + octal(mode));
        TempDir dir;
        std::string path = dir.write("same.txt", "keep <this> and <that>\n");
        fs::permissions(path, static_cast<fs::perms>(mode));
        RecordingDialogs d;
        EXPECT_TRUE(ConvertFile(path, path, kAngle, d));
        EXPECT_EQ(ReadFile(path), "keep <> and <>\n");
#ifndef _WIN32  // Windows has no permission bits.
        EXPECT_EQ(octal(static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask)),
                  octal(mode));
#endif
        EXPECT_TRUE(d.reports.empty());
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// Each fault gives one report with its step, writes nothing under the final
// name, and leaves no temporary file in the folder.
TEST(ConvertFile, FaultsAreReportedOnceAndLeaveNoFile) {
    TempDir dir;
    std::string input = dir.write("in.txt", "a<b>c");
    fs::create_directory(dir.at("afolder"));
    fs::create_directory(dir.at("taken"));

    struct Fault {
        const char* name;
        std::string input, output;
        int step;
        // What the call answers, where it matters.
        std::optional<bool> found;
    };
    const Fault faults[] = {
        {"missing input", dir.at("missing.txt"), dir.at("out1.txt"), 108, true},
        {"a folder as input", dir.at("afolder"), dir.at("out2.txt"), 108, std::nullopt},
        {"output name taken by a folder", input, dir.at("taken"), 106, std::nullopt},
        {"results folder gone", input, dir.at("gone/out.txt"), 106, std::nullopt},
#ifndef _WIN32
        // /proc refuses new files for root too.
        {"unwritable device as results folder", input, "/proc/cleftwise-out.txt", 106,
         std::nullopt},
#endif
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        const bool outputWasFolder = fs::is_directory(f.output);
        RecordingDialogs d;
        const bool found = ConvertFile(f.input, f.output, kAngle, d);
        if (f.found) {
            EXPECT_EQ(found, *f.found);
        }
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_EQ(d.reports[0].step, f.step);
        EXPECT_EQ(d.reports[0].location, "in Snipwell2021/08/31.Main.ConvertFilesFSORemove ");
        EXPECT_FALSE(fs::is_regular_file(f.output));
        EXPECT_EQ(fs::is_directory(f.output), outputWasFolder);
    }
    EXPECT_EQ(ReadFile(input), "a<b>c");
    for (const auto& e : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(e.path().filename().string().find(".cleftwise-"), std::string::npos)
            << "temporary file left: " << e.path();
    }
}

TEST(ConvertFile, ReplacementThatKeepsGrowingIsReportedNotFatal) {
    // Each empty piece's pass turns every "<>" into "<><>": the chunk doubles
    // once per piece, so a few hundred pieces would need more memory than exists.
    // On two threads, the file's third chunk is the one that grows.
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempDir dir;
        std::string input = threads == 1 ? "" : std::string(2 * kChunkSize, '.');
        for (int i = 0; i < 500; ++i)
            input += "<>";
        std::string in = dir.write("in.txt", input);
        std::string out = dir.write("out.txt", "previous result");
        RecordingDialogs d;
        WriteOptions write;
        write.chunkThreads = threads;
        ConvertFile(in, out, {"<", ">", "><", 0, 0}, d, kChunkSize, write);
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_EQ(d.reports[0].step, 144);
        EXPECT_EQ(ReadFile(out), "previous result");
        EXPECT_EQ(ReadFile(in), input);
    }
}

// Reading /proc, a file size limit and a child process: POSIX only.
#ifndef _WIN32
TEST(ConvertFile, ReadFailureMidFileKeepsTheOldOutput) {
    struct Case {
        const char* input;
        int step;
    };
    const Case cases[] = {
        // A namespace's file opens as a regular file, for root as well, and
        // every read of it fails (EINVAL).
        {"/proc/self/ns/net", 112},
        // Files of /proc and /sys are refused once open, unread: /proc/kmsg
        // would wait for ever.
        {"/proc/self/mem", 108},
        {"/proc/self/status", 108},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string out = dir.write("out.txt", "previous result");
        RecordingDialogs d;
        ConvertFile(c.input, out, kAngle, d);
        ASSERT_EQ(d.reports.size(), 1u) << c.input;
        EXPECT_EQ(d.reports[0].step, c.step) << c.input << ": " << d.reports[0].description;
        EXPECT_EQ(ReadFile(out), "previous result") << c.input;
    }
}

// The steps of the reports of one call, made in a child process whose files
// may grow to at most limit bytes: a write past it fails (EFBIG) while the
// writes before it went through.
std::vector<int> ReportedStepsWithFileLimit(const std::string& in, const std::string& out,
                                            std::size_t chunkSize, rlim_t limit) {
    int channel[2];
    if (pipe(channel) != 0)
        return {-1};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        RecordingDialogs d;
        ConvertFile(in, out, kAngle, d, chunkSize);
        std::string steps;
        for (const auto& r : d.reports)
            steps += std::to_string(r.step) + " ";
        const ssize_t written = write(channel[1], steps.data(), steps.size());
        _exit(written == static_cast<ssize_t>(steps.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-2};
    std::vector<int> steps;
    std::istringstream words(text);
    for (int step; words >> step;)
        steps.push_back(step);
    return steps;
}

TEST(ConvertFile, WriteFailureMidFileIsReportedOnceWithItsStep) {
    // Chunks of 8 bytes; the first one's result (7 bytes) fits the limit of
    // 10, the second one's does not.
    const struct {
        const char* name;
        std::string second;
        int step;
    } cases[] = {
        {"second chunk holds both markers", "<b>cdefg", 158},
        {"second chunk lacks a marker", "bcdefghi", 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string input = "a<x>bcde" + c.second + "<c>defgh";
        const std::string in = dir.write("in.txt", input);
        const std::string out = dir.write("out.txt", "previous result");
        EXPECT_EQ(ReportedStepsWithFileLimit(in, out, 8, 10), std::vector<int>{c.step});
        EXPECT_EQ(ReadFile(out), "previous result");
        EXPECT_EQ(ReadFile(in), input);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "no temporary file is left";
    }
}

#endif

}  // namespace
}  // namespace cleftwise
