// Unbuffered input files for the transform: whole chunks in, with the
// platform's own error codes. (Outputs are written by OutputFile.)
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace cleftwise {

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
    // it was when it was opened: another program changed it meanwhile.
    bool changedSinceOpen() const;
    // The open file lives on one of the kernel's own file systems (proc,
    // sysfs, debugfs, tracefs: /proc and /sys), whose files may wait for
    // ever for data (/proc/kmsg) or never end.
    bool onKernelFileSystem() const;
#ifndef _WIN32
    // Opens the file of that name in an open folder, following no link.
    bool openAt(int folder, const std::string& name);
    // The status of the open file, as it was opened.
    const struct ::stat& status() const {
        return status_;
    }
#endif

    // Reads until size bytes are in or the file ends; returns the count, or
    // -1 with errno set.
    long long readFull(char* data, std::size_t size);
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
    std::string refusal_;
    const std::atomic<bool>* giveUp_ = nullptr;
#ifdef _WIN32
    void* file_ = nullptr;  // FILE*
    long long openSize_ = -1;
    long long openTime_ = 0;
#else
    int fd_ = -1;
    struct ::stat status_ = {};
#endif
};

}  // namespace cleftwise
