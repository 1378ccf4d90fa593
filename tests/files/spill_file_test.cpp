// The piece list's texts past its bound in a temporary file: what is
// written is read back from any offset, by several threads at once, no name
// is left in the folder, and a file that cannot be made or written is the
// reported failure of the file being transformed.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/piece_table.h"
#include "engine/transform.h"
#include "files/convert_file.h"
#include "files/spill_file.h"
#include "support/recorders.h"
#include "support/spill_settings.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::PieceBound;
using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

#ifndef _WIN32
using test::TemporaryFolder;

std::size_t Entries(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Files may grow to at most limit bytes while it lives; a write past it
// fails with EFBIG (the signal it would raise is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*handler_)(int) = nullptr;
};

TEST(SpillFile, KeepsWhatIsAppendedAndLeavesNoName) {
    TempDir dir;
    TemporaryFolder folder(dir.str());
    std::unique_ptr<SpillStore> file = OpenSpillFile();
    EXPECT_EQ(Entries(dir.path()), 0u);
    std::mt19937 gen(4);
    std::string all;
    for (std::size_t size : {0, 1, 7, 4096, 100000, 3, 1 << 20}) {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(gen());
        file->append(bytes);
        all += bytes;
    }
    for (int i = 0; i < 200; ++i) {
        const std::size_t at = gen() % all.size();
        const std::size_t n = gen() % std::min<std::size_t>(all.size() - at, 70000);
        std::string got(n, '\0');
        file->read(at, n, got.data());
        ASSERT_EQ(got, all.substr(at, n)) << "at " << at << ", " << n << " bytes";
    }
    EXPECT_EQ(Entries(dir.path()), 0u);
}

// Runs' piece lists spill only when their texts pass the bound, so that a
// run of small files makes no file at all; past it, into TMPDIR. The same
// with the file's chunks in batches on two threads.
TEST(SpillFile, ConvertingAFileSpillsPastTheBound) {
    const RemovalOptions o{"<", ">", "", 0, 0};
    std::string input;
    for (int i = 0; i < 20000; ++i)
        input += "line <piece number " + std::to_string(i) + "> and <a repeat>\n";
    const std::string expected = RemoveInMemory(input, o);
    struct Case {
        const char* name;
        std::size_t bound;
        bool folderExists;
        rlim_t fileLimit;
        std::string report;  // what step 144 reports, if anything
    };
    const std::vector<Case> cases = {
        {"spilled", 256, true, RLIM_INFINITY, ""},
        {"within the bound, no folder needed", kPieceMemoryBound, false, RLIM_INFINITY, ""},
        {"no folder", 256, false, RLIM_INFINITY,
         "Cannot make a temporary file for the pieces in {}: No such file or directory"},
        {"file full", 256, true, 4096,
         "Cannot write the temporary file of the pieces in {}: File too large"},
    };
    for (const Case& c : cases) {
        for (const unsigned threads : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " thread(s)");
            TempDir dir;
            const std::string in = dir.write("in.txt", input);
            const std::string out = dir.write("out.txt", "previous result");
            const std::string spillFolder = dir.at(c.folderExists ? "spill" : "missing");
            if (c.folderExists)
                fs::create_directory(spillFolder);
            TemporaryFolder folder(spillFolder);
            PieceBound bound(c.bound);
            RecordingDialogs d;
            WriteOptions write;
            write.chunkThreads = threads;
            {
                FileSizeLimit limit(c.fileLimit);
                ConvertFile(in, out, o, d, kChunkSize, write);
            }
            if (c.report.empty()) {
                for (const ErrorReport& r : d.reports)
                    ADD_FAILURE() << "reported: " << r.description;
                EXPECT_EQ(ReadFile(out), expected);
            } else {
                ASSERT_EQ(d.reports.size(), 1u);
                EXPECT_EQ(d.reports[0].step, 144);
                std::string report = c.report;
                report.replace(report.find("{}"), 2, spillFolder);
                EXPECT_EQ(d.reports[0].description, report);
                EXPECT_EQ(ReadFile(out), "previous result");
            }
            if (c.folderExists) {
                EXPECT_EQ(Entries(spillFolder), 0u);
            }
        }
    }
}
#endif

// Lookups in a table whose texts are in the file, from several threads at
// once, each find every text and read it back.
TEST(SpillFile, SeveralThreadsReadAtOnce) {
    PieceTable table;
    table.spillTo(OpenSpillFile, 512);
    std::vector<std::string> texts;
    for (int i = 0; i < 8000; ++i) {
        texts.push_back(std::string(static_cast<std::size_t>(i % 40), 'a' + i % 26) + "#" +
                        std::to_string(i));
        table.add(texts.back());
    }
    ASSERT_GT(table.spilled(), 7500u);
    std::vector<std::size_t> wrong(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t n = 0; n < wrong.size(); ++n) {
        threads.emplace_back([&, n] {
            for (std::size_t k = n; k < texts.size() + n; ++k) {
                const auto id = static_cast<std::uint32_t>(k % texts.size());
                if (table.find(texts[id]) != id || table.text(id) != texts[id])
                    ++wrong[n];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<std::size_t>(4, 0));
}

}  // namespace
}  // namespace cleftwise
