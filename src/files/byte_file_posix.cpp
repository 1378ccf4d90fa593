// ByteFile on POSIX: a descriptor, opened so that the file read is the file
// that was checked.
#include "files/byte_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>

#include "files/fs.h"
#include "files/path_walk_posix.h"

namespace cleftwise {

ByteFile::~ByteFile() {
    windows_.stop();
    if (fd_ >= 0)
        ::close(fd_);
}

bool ByteFile::openRead(const std::string& path, bool withoutWaiting) {
    restartReading();
    changed_ = false;
    refusal_.clear();
    // The name as it is checked: its folder an open handle, and a link on
    // the way followed only where it may be (see path_walk_posix.h).
    PathPlace place;
    PathRefusal refused;
    if (!PlacePath(AT_FDCWD, path, false, place, refused)) {
        refusal_ = refused.why;
        errno = refused.error;
        return false;
    }
    if (!place.exists() && !place.kernelLink()) {
        errno = ENOENT;
        return false;
    }
    if (gBetweenCheckAndOpen)
        gBetweenCheckAndOpen(path);
    const int flags = O_RDONLY | O_CLOEXEC | (place.kernelLink() ? 0 : O_NOFOLLOW) |
                      (withoutWaiting ? O_NONBLOCK : 0);
    do {
        fd_ = ::openat(place.folder(), place.name().c_str(), flags);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        changed_ = errno == ELOOP && !place.kernelLink();
        return false;
    }
    if (::fstat(fd_, &status_) != 0) {
        int err = errno;
        close();
        errno = err;
        return false;
    }
    const struct stat& checked = place.status();
    if (place.exists() && (status_.st_dev != checked.st_dev || status_.st_ino != checked.st_ino)) {
        close();
        changed_ = true;
        errno = ESTALE;
        return false;
    }
    // Reads wait for data again, as they do for a file opened the usual way.
    if (withoutWaiting)
        (void)::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool ByteFile::openAt(int folder, const std::string& name) {
    restartReading();
    changed_ = false;
    refusal_.clear();
    do {
        fd_ = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        return false;
    if (::fstat(fd_, &status_) != 0) {
        int err = errno;
        close();
        errno = err;
        return false;
    }
    return true;
}

bool ByteFile::changedSinceOpen() const {
    // Only a regular file's size and times say that it was changed: a
    // FIFO's times move with every write into it.
    if (windows_.cut())
        return true;
    struct stat now;
    if (fd_ < 0 || !S_ISREG(status_.st_mode) || ::fstat(fd_, &now) != 0)
        return false;
    return now.st_size != status_.st_size || now.st_mtim.tv_sec != status_.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != status_.st_mtim.tv_nsec ||
           now.st_ctim.tv_sec != status_.st_ctim.tv_sec ||
           now.st_ctim.tv_nsec != status_.st_ctim.tv_nsec;
}

bool ByteFile::regularLargerThan(std::uint64_t bytes) const {
    return fd_ >= 0 && S_ISREG(status_.st_mode) && status_.st_size > 0 &&
           static_cast<std::uint64_t>(status_.st_size) > bytes;
}

bool ByteFile::onKernelFileSystem() const {
#ifdef __linux__
    struct statfs fs;
    if (fd_ < 0 || ::fstatfs(fd_, &fs) != 0)
        return false;
    switch (fs.f_type) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
            return true;
        default:
            return false;
    }
#else
    return false;
#endif
}

long long ByteFile::peekHead(char* data, std::size_t size) {
    if (fd_ < 0 || !S_ISREG(status_.st_mode))
        return -2;
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd_, data + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

long long ByteFile::readFull(char* data, std::size_t size) {
    // Only what is not a regular file can make a read wait; it is read once
    // poll() says that data (or its end) is there, looking at the flag
    // between two waits of 50 ms.
    const bool mayWait = giveUp_ != nullptr && !S_ISREG(status_.st_mode);
    std::size_t got = 0;
    while (got < size) {
        while (mayWait) {
            if (giveUp_->load()) {
                errno = ECANCELED;
                return -1;
            }
            struct pollfd ready = {fd_, POLLIN, 0};
            const int n = ::poll(&ready, 1, 50);
            if (n > 0)
                break;
            if (n < 0 && errno != EINTR)
                return -1;
        }
        ssize_t n = ::read(fd_, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

long long ByteFile::readChunk(char* buffer, std::size_t size, const char** data) {
    *data = buffer;
    chunkMapped_ = false;
    if (way_ == Way::Unchosen) {
        const bool large = S_ISREG(status_.st_mode) && status_.st_size > 0 &&
                           static_cast<std::uint64_t>(status_.st_size) >= gMapFromBytes;
        way_ = large ? Way::Mapped : Way::Read;
        if (large)
            windows_.start(fd_, static_cast<std::uint64_t>(status_.st_size));
    }
    if (way_ == Way::Mapped) {
        // A file cut shorter ends where its pages ended; the end of the read
        // finds it changed.
        if (windows_.cut())
            return 0;
        if (windows_.failed()) {
            errno = EIO;
            return -1;
        }
        const auto end = static_cast<std::uint64_t>(status_.st_size);
        if (position_ >= end || size == 0)
            return 0;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - position_));
        if (const char* at = windows_.view(position_, count)) {
            position_ += count;
            *data = at;
            chunkMapped_ = true;
            return static_cast<long long>(count);
        }
        // What cannot be mapped (no memory, a file system that does not map
        // files) is read on from where the mapped chunks ended.
        windows_.stop();
        way_ = Way::Read;
        if (::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0)
            return -1;
    }
    return readFull(buffer, size);
}

bool ByteFile::pageFailed() const {
    return windows_.failed();
}

void ByteFile::restartReading() {
    windows_.stop();
    way_ = Way::Unchosen;
    position_ = 0;
    chunkMapped_ = false;
}

bool ByteFile::close() {
    windows_.stop();
    if (fd_ < 0)
        return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
}

}  // namespace cleftwise
