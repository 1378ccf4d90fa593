// Inputs read through mapped pages: the same chunks, bytes and counts as
// read() gives, a page that cannot be read reported as a read error, several
// files mapped at once by several threads, and a SIGBUS that is not ours
// going where it went before.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/transform.h"
#include "files/byte_file.h"
#include "files/convert_file.h"
#include "files/fs.h"
#include "files/mapped_windows_posix.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

const RemovalOptions kTags{"<removeme>", "</removeme>", "", 0, 0};
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Sets the size inputs are mapped from, and the hook called after each chunk
// is read, for one test, whatever way it ends.
std::function<void(const std::string&)> gChunkHook;
void CallChunkHook(const std::string& path) {
    if (gChunkHook)
        gChunkHook(path);
}
class Reading {
public:
    explicit Reading(std::uint64_t mapFrom, std::function<void(const std::string&)> hook = {}) {
        gMapFromBytes = mapFrom;
        gChunkHook = std::move(hook);
        gAfterChunkRead = CallChunkHook;
    }
    ~Reading() {
        gMapFromBytes = kMapFromBytes;
        gAfterChunkRead = nullptr;
        gChunkHook = nullptr;
    }
};

// Where the file is mapped into this process (as /proc/self/maps names it):
// the first mapped range, or {0, 0}.
std::pair<std::uintptr_t, std::uintptr_t> MappingOf(const std::string& path) {
    const std::string name = fs::canonical(path).string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() < name.size() || line.compare(line.size() - name.size(), name.size(), name))
            continue;
        std::istringstream fields(line);
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        fields >> std::hex >> begin >> dash >> end;
        return {begin, end};
    }
    return {0, 0};
}

// Text with a stretch about every 700 bytes, and a marker across every
// boundary of `chunkSize` bytes (its first three bytes before it), so that
// the chunks cut markers in two. A NUL byte at `nulAt` when it is inside.
std::string Text(std::size_t size, std::size_t chunkSize, std::size_t nulAt = std::string::npos) {
    std::string text;
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    while (text.size() < size) {
        const std::size_t toBoundary = chunkSize - text.size() % chunkSize;
        if (toBoundary > 3 && toBoundary < 3 + 40) {
            text.append(toBoundary - 3, '.');
            text += next() % 2 ? "<removeme>" : "</removeme>";
            continue;
        }
        if (next() % 10 == 0)
            text += "<removeme>cut " + std::to_string(next() % 50) + "</removeme>";
        text += "some words of prose\r\n";
    }
    text.resize(size);
    if (nulAt < size)
        text[nulAt] = '\0';
    return text;
}

struct Converted {
    std::string bytes;
    ConvertCounts counts;
    bool found = false;
    std::vector<ErrorReport> reports;
    bool mapped = false;  // the input was mapped as its first chunk was read
};

Converted Convert(const std::string& input, std::size_t chunkSize, std::uint64_t mapFrom,
                  bool skipBinary = false) {
    Converted c;
    TempDir out;
    Reading reading(mapFrom, [&](const std::string& path) {
        if (path == input && !c.mapped)
            c.mapped = MappingOf(input).first != 0;
    });
    RecordingDialogs d;
    WriteOptions write;
    write.skipBinary = skipBinary;
    c.found = ConvertFile(input, out.at("f"), kTags, d, chunkSize, write, &c.counts);
    c.reports = d.reports;
    if (fs::exists(out.at("f")))
        c.bytes = ReadFile(out.at("f"));
    return c;
}

// The sizes and windows that decide the way of reading.
TEST(MappedInput, SizesArePinned) {
    EXPECT_EQ(kMapFromBytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(kMapWindowBytes, std::size_t{4} << 20);
}

// Mapped, a file gives the transform exactly the chunks that read() gives:
// the same result, counts and parts without markers, with markers cut by the
// chunk boundaries, chunks not a whole number of pages (which start windows
// inside a page), chunks across windows, a chunk larger than a window, and a
// NUL byte found through the mapping.
TEST(MappedInput, GivesTheBytesReadGives) {
    constexpr std::uint64_t kFrom = std::uint64_t{1} << 20;  // mapped from here in this test
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t chunkSize;
        bool mapped;
        std::size_t nulAt = std::string::npos;
    };
    const std::size_t window = kMapWindowBytes;
    const Case cases[] = {
        {"one byte under the size mapped from", kFrom - 1, kChunkSize, false},
        {"the size mapped from", kFrom, kChunkSize, true},
        {"just over it", kFrom + 1000, kChunkSize, true},
        {"across windows", 2 * window + 3 * kChunkSize + 17, kChunkSize, true},
        {"chunks of 1000 bytes across windows", window + 5000, 1000, true},
        {"a chunk larger than a window", window + window / 2, window + 4097, true},
        {"binary, NUL in the last chunk", kFrom + 1000, kChunkSize, true, kFrom + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string text = Text(c.size, c.chunkSize, c.nulAt);
        const std::string input = dir.write("in", text);
        const bool binary = c.nulAt != std::string::npos;
        const Converted read = Convert(input, c.chunkSize, kNever, binary);
        const Converted mapped = Convert(input, c.chunkSize, kFrom, binary);
        EXPECT_FALSE(read.mapped);
        EXPECT_EQ(mapped.mapped, c.mapped);
        EXPECT_TRUE(read.reports.empty());
        EXPECT_TRUE(mapped.reports.empty());
        EXPECT_EQ(mapped.counts.binary, binary);
        EXPECT_EQ(read.counts.binary, binary);
        if (!binary) {
            bool found = false;
            const std::string expected = RemoveInMemory(text, kTags, c.chunkSize, &found);
            EXPECT_NE(expected, text);
            EXPECT_EQ(read.bytes, expected);
            EXPECT_EQ(read.found, found);
        }
        EXPECT_TRUE(mapped.bytes == read.bytes) << "the mapped result differs";
        EXPECT_EQ(mapped.found, read.found);
        EXPECT_EQ(mapped.counts.replacements, read.counts.replacements);
        EXPECT_EQ(mapped.counts.bytesBefore, read.counts.bytesBefore);
        EXPECT_EQ(mapped.counts.bytesAfter, read.counts.bytesAfter);
        EXPECT_EQ(mapped.counts.partsWithoutMarkers, read.counts.partsWithoutMarkers);
        EXPECT_EQ(MappingOf(input).first, 0u) << "a window stayed mapped";
    }
}

// A mapped page within the file that cannot be read (an I/O error raises
// SIGBUS as a cut file does) is a read error, reported as read() reports it,
// in the first chunk or in the last; nothing is written.
TEST(MappedInput, APageThatCannotBeReadIsAReadError) {
    for (const std::size_t faultAt : {std::size_t{4096}, 2 * kChunkSize + 4096}) {
        SCOPED_TRACE("fault at " + std::to_string(faultAt));
        TempDir dir;
        const std::string input = dir.write("in", Text(2 * kChunkSize + 5000, kChunkSize));
        fs::create_directories(dir.at("out"));
        bool faulted = false;
        Reading reading(1, [&](const std::string& path) {
            const auto [begin, end] = MappingOf(path);
            if (faulted || begin == 0 || begin + faultAt >= end)
                return;
            faulted = true;
            // The fault as the kernel raises it: its code and address.
            siginfo_t info = {};
            info.si_signo = SIGBUS;
            info.si_code = BUS_ADRERR;
            info.si_addr = reinterpret_cast<void*>(begin + faultAt);
            ASSERT_EQ(
                ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::syscall(SYS_gettid), SIGBUS, &info),
                0);
        });
        RecordingDialogs d;
        ConvertCounts counts;
        ConvertFile(input, dir.at("out/in"), kTags, d, kChunkSize, WriteOptions(), &counts);
        EXPECT_TRUE(faulted);
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_EQ(d.reports[0].description, "Cannot read " + input + ": Input/output error");
        EXPECT_FALSE(counts.written);
        EXPECT_FALSE(fs::exists(dir.at("out/in")));
    }
}

// Files converted at once on several threads each find their own window:
// the one cut while it is read, mapped after the others and faulting while
// their windows are all mapped, is reported; the others are converted.
TEST(MappedInput, FilesMappedAtOnceOnThreadsKeepTheirOwnFaults) {
    constexpr int kFiles = 4;
    constexpr int kCut = kFiles - 1;
    TempDir dir;
    std::vector<std::string> inputs, texts;
    for (int i = 0; i < kFiles; ++i) {
        texts.push_back(Text(3 * kChunkSize + 100 * i, kChunkSize));
        inputs.push_back(dir.write("in" + std::to_string(i), texts.back()));
    }
    fs::create_directories(dir.at("out"));
    std::mutex mutex;
    std::condition_variable moved;
    int othersMapped = 0;
    bool cutDone = false;
    std::map<std::string, int> chunks;
    Reading reading(1, [&](const std::string& path) {
        std::unique_lock<std::mutex> lock(mutex);
        const int chunk = ++chunks[path];
        if (path == inputs[kCut]) {
            if (chunk == 1) {
                ASSERT_EQ(::truncate(path.c_str(), 8), 0);
            }
        } else if (chunk == 1) {
            ++othersMapped;
            moved.notify_all();
        } else if (chunk == 2) {
            moved.wait(lock, [&] { return cutDone; });
        }
    });
    RecordingDialogs dialogs[kFiles];
    ConvertCounts counts[kFiles];
    auto convert = [&](int i) {
        ConvertFile(inputs[i], dir.at("out/in" + std::to_string(i)), kTags, dialogs[i], kChunkSize,
                    WriteOptions(), &counts[i]);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kFiles; ++i) {
        if (i != kCut)
            threads.emplace_back(convert, i);
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        moved.wait(lock, [&] { return othersMapped == kFiles - 1; });
    }
    std::thread(convert, kCut).join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        cutDone = true;
        moved.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        if (i == kCut) {
            ASSERT_EQ(dialogs[i].reports.size(), 1u);
            EXPECT_NE(dialogs[i].reports[0].description.find("changed while it was read"),
                      std::string::npos);
            EXPECT_FALSE(counts[i].written);
        } else {
            EXPECT_TRUE(dialogs[i].reports.empty());
            EXPECT_EQ(ReadFile(dir.at("out/in" + std::to_string(i))),
                      RemoveInMemory(texts[i], kTags, kChunkSize));
        }
    }
}

// A SIGBUS outside the windows: the handler there was before is called, or,
// with none, the process ends with SIGBUS as it would have without ours.
volatile char gSink = 0;
void BeforeWithInfo(int, siginfo_t*, void*) {
    std::_Exit(42);
}
void BeforePlain(int) {
    std::_Exit(43);
}

// Converts a mapped file (so that the handler is installed over whatever
// was there), then faults on a page of a file that the test maps itself.
void FaultOutsideTheWindows(const std::string& folder) {
    {
        Reading reading(1);
        const std::string input = folder + "/in";
        test::WriteFile(input, Text(2 * kChunkSize, kChunkSize));
        RecordingDialogs d;
        ConvertFile(input, folder + "/out", kTags, d);
        if (!d.reports.empty())
            std::_Exit(1);
    }
    const std::string other = folder + "/other";
    const int fd = ::open(other.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, 8192) != 0)
        std::_Exit(2);
    void* at = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED || ::ftruncate(fd, 0) != 0)
        std::_Exit(3);
    // Nothing is left behind by a process that ends here.
    std::error_code ec;
    fs::remove_all(folder, ec);
    const volatile char* page = static_cast<const char*>(at) + 4096;
    gSink = *page;
    std::_Exit(4);
}

TEST(MappedInputDeathTest, ASigbusElsewhereGoesWhereItWentBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Before { Default, WithInfo, Plain };
    auto install = [](Before before) {
        struct sigaction act = {};
        ::sigemptyset(&act.sa_mask);
        if (before == Before::WithInfo) {
            act.sa_sigaction = BeforeWithInfo;
            act.sa_flags = SA_SIGINFO;
        } else {
            act.sa_handler = before == Before::Plain ? BeforePlain : SIG_DFL;
        }
        ::sigaction(SIGBUS, &act, nullptr);
    };
    TempDir dir;
    EXPECT_EXIT(
        {
            install(Before::Default);
            FaultOutsideTheWindows(dir.str());
        },
        testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            install(Before::WithInfo);
            FaultOutsideTheWindows(dir.str());
        },
        testing::ExitedWithCode(42), "");
    EXPECT_EXIT(
        {
            install(Before::Plain);
            FaultOutsideTheWindows(dir.str());
        },
        testing::ExitedWithCode(43), "");
}

}  // namespace
}  // namespace cleftwise
