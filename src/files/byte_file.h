// Unbuffered input files for the transform: whole chunks in, with the
// platform's own error codes. (Outputs are written by OutputFile.)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>

#include "files/mapped_windows_posix.h"
#endif

namespace cleftwise {

// Regular files of at least this many bytes are read through memory maps
// (on POSIX systems), which saves the copy into the read buffer. No size:
// where it was measured (a virtual machine), the first touch of a freshly
// mapped page cost about four times its copy: scanning 64 MiB took some
// 33 ms of CPU time mapped against 7 ms read, whatever the window and with
// or without MAP_POPULATE, and a whole run 10 to 20 ms more. Lower it where
// mapping pays.
inline constexpr std::uint64_t kMapFromBytes = std::numeric_limits<std::uint64_t>::max();
// What readChunk() maps from; only tests change it.
inline std::uint64_t gMapFromBytes = kMapFromBytes;

class ByteFile {
public:
    ByteFile() = default;
    ~ByteFile();
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // Opens an existing file for reading. False with errno set on failure.
    // A symbolic link on the last component is followed only when it was
    // one as the name was checked, and the file opened must be the one the
    // check found: otherwise false, with changed() true. Without waiting:
    // a FIFO is opened at once, whether it has a writer or not.
    bool openRead(const std::string& path, bool withoutWaiting = false);
    bool changed() const { return changed_; }
    // Why openRead() refused a path that the system would have opened (a
    // symbolic link not to be followed); empty otherwise.
    const std::string& refusal() const { return refusal_; }
    // A regular file's size, or its change or modification time, is not what
    // it was when it was opened, or a mapped page was found past its end:
    // another program changed it meanwhile.
    bool changedSinceOpen() const;
    // The open file lives on one of the kernel's own file systems (proc,
    // sysfs, debugfs, tracefs: /proc and /sys), whose files may wait for
    // ever for data (/proc/kmsg) or never end.
    bool onKernelFileSystem() const;
    // The open file is a regular file of more than this many bytes as it
    // was opened.
    bool regularLargerThan(std::uint64_t bytes) const;
#ifndef _WIN32
    // Opens the file of that name in an open folder, following no link.
    bool openAt(int folder, const std::string& name);
    // The status of the open file, as it was opened.
    const struct ::stat& status() const {
        return status_;
    }
#endif

    // The first bytes of a regular file (up to size), read without moving
    // on: the count, or -1 with errno set, or -2 for a file that can't be
    // read twice (a pipe: its first bytes are read as the rest).
    long long peekHead(char* data, std::size_t size);

    // Reads until size bytes are in or the file ends; returns the count, or
    // -1 with errno set.
    long long readFull(char* data, std::size_t size);
    // Reads the next chunk as readFull() does and points *data at it: into
    // buffer, or, for a regular file of at least gMapFromBytes, at the file's
    // own pages mapped into memory, which stay until the next readChunk() or
    // close(). Such a file is read up to its size when it was opened; one cut
    // shorter meanwhile ends there (changedSinceOpen() says so), and bytes
    // past its new end read as zeros. Not to be mixed with readFull().
    long long readChunk(char* buffer, std::size_t size, const char** data);
    // The last chunk of readChunk() is the file's mapped pages.
    bool chunkMapped() const {
        return chunkMapped_;
    }
    // A mapped page of the file (not past its end) could not be read once
    // its chunk was handed out: an I/O error; the page read as zeros.
    bool pageFailed() const;
    // From now on a read that waits for data (a FIFO whose writer has not
    // come or writes nothing) gives up once *flag turns true: readFull()
    // returns -1 with errno ECANCELED. A regular file's reads never wait.
    void giveUpWaitingWhen(const std::atomic<bool>* flag) {
        giveUp_ = flag;
    }
    // Closes the file; false when closing (and so a late write) failed.
    bool close();

private:
    bool changed_ = false;
    bool chunkMapped_ = false;
    std::string refusal_;
    const std::atomic<bool>* giveUp_ = nullptr;
#ifdef _WIN32
    void* file_ = nullptr;  // FILE*
    long long openSize_ = -1;
    long long openTime_ = 0;
#else
    int fd_ = -1;
    struct ::stat status_ = {};
    void restartReading();
    // How readChunk() reads: not yet chosen, with read(), or mapped.
    enum class Way { Unchosen, Read, Mapped } way_ = Way::Unchosen;
    std::uint64_t position_ = 0;  // of the next mapped chunk
    MappedWindows windows_;
#endif
};

}  // namespace cleftwise
