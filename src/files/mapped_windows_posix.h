// A regular file read through windows of its pages mapped read-only into
// memory, so that its bytes reach the transform without being copied.
//
// A page past the end of a file that another program cut shorter while it is
// mapped raises SIGBUS when it is touched, and so does a page that cannot be
// read (an I/O error). Neither may end the process: a handler, installed for
// the whole process with the first window, finds the window that holds the
// address, maps zeros over the rest of it, notes why on the window (the file
// ends before the page: it was cut; else the page failed) and lets the read
// go on. A SIGBUS anywhere else goes to the handler that was there before,
// or ends the process as it would have without ours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cleftwise {

class MappedWindows {
public:
    MappedWindows() = default;
    ~MappedWindows();
    MappedWindows(const MappedWindows&) = delete;
    MappedWindows& operator=(const MappedWindows&) = delete;

    // Maps windows of the regular file open as fd, `size` bytes long as it
    // was opened. The descriptor must stay open until stop().
    void start(int fd, std::uint64_t size);
    // The `count` bytes from `offset` (which must end within the size), in
    // one mapped window that stays until the next call or stop(). nullptr
    // with errno set when they could not be mapped: no memory, a file system
    // that cannot map files, or more windows at once than the handler keeps.
    const char* view(std::uint64_t offset, std::size_t count);
    // Unmaps the window; what cut() and failed() say stays.
    void stop();

    // A page past the file's end was touched: the file was cut shorter.
    bool cut() const;
    // A page within the file could not be read.
    bool failed() const;

private:
    void unmap();

    int fd_ = -1;
    std::uint64_t size_ = 0;
    char* base_ = nullptr;    // the window: from_ .. from_ + length_ of the file
    std::uint64_t from_ = 0;  // a multiple of the page size
    std::size_t length_ = 0;
    int slot_ = -1;     // where the handler finds the window
    bool cut_ = false;  // of windows unmapped so far
    bool failed_ = false;
};

// Bytes of the file in one window; a chunk longer than a window gets a
// window of its own length.
inline constexpr std::size_t kMapWindowBytes = std::size_t{4} << 20;

}  // namespace cleftwise
