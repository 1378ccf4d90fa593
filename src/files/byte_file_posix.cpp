// ByteFile on POSIX: a descriptor, opened so that the file read is the file
// that was checked.
#include "files/byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>

#include "files/fs.h"

namespace cleftwise {

ByteFile::~ByteFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ByteFile::openRead(const std::string& path, bool withoutWaiting) {
    changed_ = false;
    // What the name is as it is checked: a link (then the file it leads
    // to), or the file itself.
    struct stat checked;
    bool known = ::lstat(path.c_str(), &checked) == 0;
    const bool link = known && S_ISLNK(checked.st_mode);
    if (link)
        known = ::stat(path.c_str(), &checked) == 0;
    if (gBetweenCheckAndOpen)
        gBetweenCheckAndOpen(path);
    const int flags =
        O_RDONLY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW) | (withoutWaiting ? O_NONBLOCK : 0);
    do {
        fd_ = ::open(path.c_str(), flags);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        changed_ = errno == ELOOP && !link;
        return false;
    }
    if (::fstat(fd_, &status_) != 0) {
        int err = errno;
        close();
        errno = err;
        return false;
    }
    if (known && (status_.st_dev != checked.st_dev || status_.st_ino != checked.st_ino)) {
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
    changed_ = false;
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

long long ByteFile::readFull(char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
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

bool ByteFile::close() {
    if (fd_ < 0)
        return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
}

}  // namespace cleftwise
