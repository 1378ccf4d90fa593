#include "files/mapped_windows_posix.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace cleftwise {
namespace {

// Where the handler finds the windows: slots that mapping threads claim and
// fill, and that the handler reads without a lock. A slot's fields change
// only between two steps of its sequence number (odd meanwhile), so the
// handler trusts only fields read under one even number. A window's own slot
// stays as it is while the window is mapped, so a fault in it always finds it.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<unsigned> sequence{0};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::uint64_t> from{0};  // the file offset of begin
    std::atomic<int> fd{-1};
    std::atomic<bool> cut{false};
    std::atomic<bool> failed{false};
};

// More windows at once than this (one per file read at the same time) are
// not mapped: those files are read with read().
constexpr int kSlots = 256;
Slot gSlots[kSlots];

struct sigaction gBefore;  // the SIGBUS handler that was there before ours
std::uintptr_t gPageSize = 4096;
bool gInstalled = false;

// Puts zeros under the rest of the window that holds `at`, from its page on,
// and notes on the window why the page could not be read. False when no
// window holds it.
bool Rescue(std::uintptr_t at) {
    for (Slot& slot : gSlots) {
        const unsigned sequence = slot.sequence.load();
        if (sequence % 2 != 0)
            continue;
        const std::uintptr_t begin = slot.begin.load();
        const std::uintptr_t end = slot.end.load();
        const std::uint64_t from = slot.from.load();
        const int fd = slot.fd.load();
        if (slot.sequence.load() != sequence || at < begin || at >= end)
            continue;
        const std::uintptr_t page = at & ~(gPageSize - 1);
        // fstat() and mmap() are plain system calls, safe in a handler.
        struct stat now;
        const bool pastEnd = ::fstat(fd, &now) == 0 &&
                             from + (page - begin) >= static_cast<std::uint64_t>(now.st_size);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
            return false;
        }
        (pastEnd ? slot.cut : slot.failed).store(true);
        return true;
    }
    return false;
}

// A SIGBUS that is not ours goes where it went before: to the handler there
// was, or, by default, it ends the process (a fault does so as the faulting
// instruction runs again, a signal sent is raised again once this returns).
void PassOn(int signal, siginfo_t* info, void* context) {
    if ((gBefore.sa_flags & SA_SIGINFO) != 0) {
        gBefore.sa_sigaction(signal, info, context);
        return;
    }
    const bool sent = info == nullptr || info->si_code <= 0;
    if (gBefore.sa_handler == SIG_IGN && sent)
        return;
    if (gBefore.sa_handler != SIG_DFL && gBefore.sa_handler != SIG_IGN) {
        gBefore.sa_handler(signal);
        return;
    }
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    if (sent)
        ::raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    // Only a fault (a positive code) has an address to look at.
    if (info == nullptr || info->si_code <= 0 ||
        !Rescue(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        PassOn(signal, info, context);
    }
    errno = saved;
}

bool Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0)
            gPageSize = static_cast<std::uintptr_t>(page);
        struct sigaction ours = {};
        ours.sa_sigaction = OnBusError;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        ::sigemptyset(&ours.sa_mask);
        gInstalled = ::sigaction(SIGBUS, &ours, &gBefore) == 0;
    });
    return gInstalled;
}

int Claim(std::uintptr_t begin, std::uintptr_t end, std::uint64_t from, int fd) {
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = gSlots[i];
        bool taken = false;
        if (!slot.taken.compare_exchange_strong(taken, true))
            continue;
        slot.sequence.fetch_add(1);
        slot.begin.store(begin);
        slot.end.store(end);
        slot.from.store(from);
        slot.fd.store(fd);
        slot.cut.store(false);
        slot.failed.store(false);
        slot.sequence.fetch_add(1);
        return i;
    }
    return -1;
}

void Release(int i) {
    Slot& slot = gSlots[i];
    slot.sequence.fetch_add(1);
    slot.begin.store(0);
    slot.end.store(0);
    slot.fd.store(-1);
    slot.sequence.fetch_add(1);
    slot.taken.store(false);
}

}  // namespace

MappedWindows::~MappedWindows() {
    unmap();
}

void MappedWindows::start(int fd, std::uint64_t size) {
    unmap();
    fd_ = fd;
    size_ = size;
    cut_ = false;
    failed_ = false;
}

const char* MappedWindows::view(std::uint64_t offset, std::size_t count) {
    if (base_ != nullptr && offset >= from_ && offset + count <= from_ + length_)
        return base_ + (offset - from_);
    unmap();
    if (!Install()) {
        errno = ENOTSUP;
        return nullptr;
    }
    const std::uint64_t from = offset & ~static_cast<std::uint64_t>(gPageSize - 1);
    const std::uint64_t length = std::min<std::uint64_t>(
        std::max<std::uint64_t>(kMapWindowBytes, offset - from + count), size_ - from);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the pages' tables in one go, not a fault per page
#endif
    void* at = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, flags, fd_,
                      static_cast<off_t>(from));
    if (at == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    slot_ = Claim(begin, begin + length, from, fd_);
    if (slot_ < 0) {
        ::munmap(at, static_cast<std::size_t>(length));
        errno = EBUSY;
        return nullptr;
    }
    (void)::madvise(at, static_cast<std::size_t>(length), MADV_SEQUENTIAL);
    base_ = static_cast<char*>(at);
    from_ = from;
    length_ = static_cast<std::size_t>(length);
    return base_ + (offset - from_);
}

void MappedWindows::stop() {
    unmap();
    fd_ = -1;
}

bool MappedWindows::cut() const {
    return cut_ || (slot_ >= 0 && gSlots[slot_].cut.load());
}

bool MappedWindows::failed() const {
    return failed_ || (slot_ >= 0 && gSlots[slot_].failed.load());
}

void MappedWindows::unmap() {
    if (base_ == nullptr)
        return;
    cut_ = cut();
    failed_ = failed();
    Release(slot_);
    slot_ = -1;
    ::munmap(base_, length_);
    base_ = nullptr;
    length_ = 0;
}

}  // namespace cleftwise
