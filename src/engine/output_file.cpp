#include "engine/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "engine/report.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cleftwise {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".cleftwise-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr int kNameAttempts = 16;

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

std::string SystemMessage(int err) {
    return std::generic_category().message(err);
}

// A fresh temporary name. Names only need to differ, not to be secret: every
// temporary file is created exclusively.
std::string TemporaryName() {
    thread_local std::mt19937_64 gen = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    }();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(gen()));
    return std::string(kTemporaryPrefix) + hex + std::string(kTemporarySuffix);
}

std::string FolderOf(const std::string& path) {
    auto at = path.find_last_of(kSeparators);
    if (at == std::string::npos)
        return ".";
    if (at == 0)
        return path.substr(0, 1);
    return path.substr(0, at);
}

std::string NameOf(const std::string& path) {
    auto at = path.find_last_of(kSeparators);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && kSeparators.find(folder.back()) != std::string_view::npos)
        return folder + name;
    return folder + kSeparators[0] + name;
}

bool IsAbsolute(const std::string& path) {
#ifdef _WIN32
    return fs::path(path).is_absolute();
#else
    return !path.empty() && path[0] == '/';
#endif
}

// Follows symbolic links on the last component of path into target. False,
// with the reason, when a link leads nowhere or links loop. A path that does
// not exist (and is no link) is its own target.
bool FollowLinks(const std::string& path, std::string& target, std::string& why) {
    target = path;
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        auto status = fs::symlink_status(fs::path(target), ec);
        if (ec || !fs::is_symlink(status)) {
            if (hops > 0 && (ec || !fs::exists(status))) {
                why = "it is a symbolic link to " + target + ", which does not exist";
                return false;
            }
            return true;
        }
        if (hops == 40) {
            why = SystemMessage(ELOOP);
            return false;
        }
        std::string link = fs::read_symlink(fs::path(target), ec).string();
        if (ec) {
            why = ec.message();
            return false;
        }
        target = IsAbsolute(link) ? link : Join(FolderOf(target), link);
    }
}

}  // namespace

bool IsTemporaryFileName(std::string_view name) noexcept {
    if (name.size() != kTemporaryNameLength ||
        name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
        return false;
    }
    for (char c : name.substr(kTemporaryPrefix.size(), 16)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

OutputFile::~OutputFile() {
    discard();
}

#ifndef _WIN32

namespace {

// An unnamed temporary file can be given a name through /proc without
// special rights; without /proc it could not be kept.
bool CanLinkUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Whether the file that a write of outputPath replaces (its links followed
// to target) exists, with its status in old; throws Failure when it must not
// be replaced: a folder, anything but a regular file, a read-only file.
bool ExistingTarget(const std::string& outputPath, const std::string& target, struct stat& old) {
    if (::lstat(target.c_str(), &old) != 0) {
        if (errno == ENOENT)
            return false;
        throw Failure("Cannot write " + outputPath + ": " + SystemMessage(errno));
    }
    if (S_ISDIR(old.st_mode))
        throw Failure("Cannot create the output file, a folder has its name: " + outputPath);
    if (!S_ISREG(old.st_mode))
        throw Failure("Cannot write " + outputPath + ": it is not a regular file");
    if ((old.st_mode & S_IWUSR) == 0 ||
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        throw Failure("Cannot write " + outputPath + ": the file is read-only");
    }
    return true;
}

int LinkOpenFile(int fd, const std::string& path) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

// Creates a named temporary file in the folder and locks it against the
// sweepers of other runs. Returns the descriptor, or -1 with errno set.
int CreateNamedTemporary(const std::string& folder, std::string& path) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = Join(folder, TemporaryName());
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A sweeper that opened the new file before it was locked may hold
        // it now, or may have removed it already: both give up this name.
        struct stat st;
        if ((::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ||
            (::fstat(fd, &st) == 0 && st.st_nlink == 0)) {
            ::close(fd);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the file at from into a new temporary file of the folder with the
// same permission bits and times, for file systems without hard links.
// Returns the temporary path, or throws Failure.
std::string CopyToTemporary(const std::string& from, const std::string& folder) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw Failure("Cannot read " + from + ": " + SystemMessage(errno));
    std::string path;
    int out = CreateNamedTemporary(folder, path);
    if (out < 0) {
        int err = errno;
        ::close(in);
        throw Failure("Cannot create a file in " + folder + ": " + SystemMessage(err));
    }
    struct stat st;
    bool ok = ::fstat(in, &st) == 0;
    if (ok)
        (void)::fchmod(out, st.st_mode & 07777);
    std::vector<char> buffer(1 << 16);
    int err = 0;
    while (ok) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteAll(out, buffer.data(), static_cast<std::size_t>(n));
    }
    if (!ok)
        err = errno;
    if (ok) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(out, times);
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(path.c_str());
        throw Failure("Cannot copy " + from + ": " + SystemMessage(err));
    }
    return path;
}

}  // namespace

void TemporarySweeper::sweep(const std::string& folder) noexcept {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sweptNames_.count(folder) > 0)
            return;
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
            return;
        sweptNames_.insert(folder);
        if (!swept_.insert(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).second)
            return;
        int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return;
        DIR* dir = ::fdopendir(dirFd);
        if (dir == nullptr) {
            ::close(dirFd);
            return;
        }
        while (const struct dirent* e = ::readdir(dir)) {
            if (!IsTemporaryFileName(e->d_name))
                continue;
            int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            // A writer holds the lock for as long as it runs; the name must
            // still be the file that was locked.
            struct stat locked, named;
            if (::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                ::fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_dev == locked.st_dev && named.st_ino == locked.st_ino &&
                ::unlinkat(dirFd, e->d_name, 0) == 0) {
                ++removed_;
            }
            ::close(fd);
        }
        ::closedir(dir);
    } catch (...) {
    }
}

void OutputFile::open(const std::string& outputPath, const std::string& inputPath,
                      const WriteOptions& options) {
    discard();
    output_ = outputPath;
    options_ = options;
    replacing_ = false;
    replacingInput_ = false;
    std::string why;
    if (!FollowLinks(outputPath, target_, why))
        throw Failure("Cannot write " + outputPath + ": " + why);
    folder_ = FolderOf(target_);

    struct stat old;
    mode_t mode = 0600;
    if (ExistingTarget(outputPath, target_, old)) {
        replacing_ = true;
        mode = old.st_mode & 07777;
    }
    struct stat input;
    if (::stat(inputPath.c_str(), &input) == 0) {
        if (!replacing_)
            mode = input.st_mode & 0777;
        replacingInput_ = replacing_ && input.st_dev == old.st_dev && input.st_ino == old.st_ino;
        inputTimes_[0] = input.st_atim.tv_sec;
        inputTimes_[1] = input.st_atim.tv_nsec;
        inputTimes_[2] = input.st_mtim.tv_sec;
        inputTimes_[3] = input.st_mtim.tv_nsec;
    }

    if (options_.makeFolders && !replacing_) {
        std::error_code ec;
        fs::create_directories(fs::path(folder_), ec);
        if (ec)
            throw Failure("Cannot create the folder " + folder_ + ": " + ec.message());
    }
    if (options_.sweeper)
        options_.sweeper->sweep(folder_);

#ifdef O_TMPFILE
    if (options_.unnamedTemporary && CanLinkUnnamedFiles()) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // No sweeper can see it before commit() gives it a temporary name,
        // and it is locked then.
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw Failure("Cannot create the output file " + outputPath + ": " +
                          SystemMessage(errno));
        }
    }
#endif
    if (fd_ < 0) {
        fd_ = CreateNamedTemporary(folder_, temporary_);
        if (fd_ < 0) {
            temporary_.clear();
            throw Failure("Cannot create the output file " + outputPath + ": " +
                          SystemMessage(errno));
        }
    }

    // Owner and group first: a change of owner clears the set-user-ID bits
    // that the permission bits then give back, where the owner was kept.
    if (replacing_ && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        }
    }
    if (::fchmod(fd_, mode) != 0 && errno != EPERM && errno != ENOTSUP) {
        int err = errno;
        discard();
        throw Failure("Cannot create the output file " + outputPath + ": " + SystemMessage(err));
    }
}

void OutputFile::check(const std::string& outputPath, const std::string& inputPath,
                       const WriteOptions& options) {
    (void)inputPath;
    std::string target, why;
    if (!FollowLinks(outputPath, target, why))
        throw Failure("Cannot write " + outputPath + ": " + why);
    struct stat old;
    ExistingTarget(outputPath, target, old);
    // The temporary file is made in the target's folder.
    const std::string folder = FolderOf(target);
    struct stat dir;
    if (::stat(folder.c_str(), &dir) != 0) {
        if (errno == ENOENT && options.makeFolders)
            return;
        throw Failure("Cannot create the output file " + outputPath + ": " + SystemMessage(errno));
    }
    if (!S_ISDIR(dir.st_mode))
        throw Failure("Cannot create the output file " + outputPath + ": " +
                      SystemMessage(ENOTDIR));
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        throw Failure("Cannot create the output file " + outputPath + ": " + SystemMessage(errno));
}

bool OutputFile::write(const char* data, std::size_t size) {
    return WriteAll(fd_, data, size);
}

void OutputFile::commit() {
    auto fail = [&](const std::string& what, int err) {
        discard();
        throw Failure(what + output_ + ": " + SystemMessage(err));
    };
    if (options_.keepTimes) {
        struct timespec times[2];
        times[0].tv_sec = static_cast<time_t>(inputTimes_[0]);
        times[0].tv_nsec = static_cast<long>(inputTimes_[1]);
        times[1].tv_sec = static_cast<time_t>(inputTimes_[2]);
        times[1].tv_nsec = static_cast<long>(inputTimes_[3]);
        if (::futimens(fd_, times) != 0)
            fail("Cannot set the times of ", errno);
    }
    // A file replaced by its own result was the only copy of its data: it is
    // given up only once the new content is on the disk, so that not even a
    // power cut loses it. Other outputs can be made again from their inputs,
    // and a flush per file would slow a run over many small files tenfold.
    if (replacingInput_ && ::fsync(fd_) != 0)
        fail("Cannot write ", errno);

    if (temporary_.empty()) {
        // An unnamed file: a new output takes its name directly.
        if (!replacing_) {
            if (LinkOpenFile(fd_, target_) == 0) {
                int rc = ::close(fd_);
                fd_ = -1;
                if (rc != 0)
                    throw Failure("Cannot write " + output_ + ": " + SystemMessage(errno));
                return;
            }
            if (errno != EEXIST)
                fail("Cannot write ", errno);
        }
        // Locked before it has a name, like a named one.
        (void)::flock(fd_, LOCK_EX | LOCK_NB);
        for (int attempt = 0; temporary_.empty(); ++attempt) {
            std::string path = Join(folder_, TemporaryName());
            if (LinkOpenFile(fd_, path) == 0) {
                temporary_ = path;
            } else if (errno != EEXIST || attempt == kNameAttempts) {
                fail("Cannot write ", errno);
            }
        }
    }

    if (replacing_ && !options_.backupSuffix.empty()) {
        // The old file under a second name: nothing is copied, and the backup
        // keeps its owner, permission bits and times.
        const std::string backup = target_ + options_.backupSuffix;
        std::string path;
        for (int attempt = 0; path.empty(); ++attempt) {
            std::string candidate = Join(folder_, TemporaryName());
            if (::link(target_.c_str(), candidate.c_str()) == 0) {
                path = candidate;
            } else if (errno == EPERM || errno == ENOTSUP || errno == EMLINK) {
                try {
                    path = CopyToTemporary(target_, folder_);
                } catch (const Failure& f) {
                    discard();
                    throw Failure("Cannot keep a backup of " + output_ + ": " + f.what());
                }
            } else if (errno != EEXIST || attempt == kNameAttempts) {
                fail("Cannot keep a backup of ", errno);
            }
        }
        if (::rename(path.c_str(), backup.c_str()) != 0) {
            int err = errno;
            ::unlink(path.c_str());
            fail("Cannot keep a backup of ", err);
        }
        // Renaming onto another name of the same file leaves both names.
        (void)::unlink(path.c_str());
    }

    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail("Cannot replace ", errno);
    temporary_.clear();
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0)
        throw Failure("Cannot write " + output_ + ": " + SystemMessage(errno));
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) {
        // Removed while still locked, so the name cannot be someone else's yet.
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
    temporary_.clear();
}

namespace {

// The identity of a folder: its device and file number, or, when it does
// not exist, its normalised path with a trailing separator.
std::string FolderIdentity(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/";
    return {};
}

std::string IdentityIn(const std::string& folderIdentity, const std::string& target) {
    if (folderIdentity.empty())
        return fs::absolute(fs::path(target)).lexically_normal().string();
    return folderIdentity + NameOf(target);
}

}  // namespace

std::string WriteIdentity(const std::string& path) noexcept {
    try {
        std::string target, why;
        FollowLinks(path, target, why);
        return IdentityIn(FolderIdentity(FolderOf(target)), target);
    } catch (...) {
        return path;
    }
}

std::string WriteIdentities::of(const std::string& path) noexcept {
    try {
        std::string target, why;
        FollowLinks(path, target, why);
        const std::string folder = FolderOf(target);
        auto it = folders_.find(folder);
        if (it == folders_.end())
            it = folders_.emplace(folder, FolderIdentity(folder)).first;
        return IdentityIn(it->second, target);
    } catch (...) {
        return path;
    }
}

#else  // _WIN32: named temporary files, std::filesystem for the rest.

namespace {

// Whether the file that a write of outputPath replaces (its links followed
// to target) exists; throws Failure when it must not be replaced: a folder,
// anything but a regular file, a read-only file.
bool ExistingTarget(const std::string& outputPath, const std::string& target) {
    std::error_code ec;
    auto status = fs::status(fs::path(target), ec);
    if (ec || !fs::exists(status))
        return false;
    if (fs::is_directory(status))
        throw Failure("Cannot create the output file, a folder has its name: " + outputPath);
    if (!fs::is_regular_file(status))
        throw Failure("Cannot write " + outputPath + ": it is not a regular file");
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
        throw Failure("Cannot write " + outputPath + ": the file is read-only");
    return true;
}

}  // namespace

void TemporarySweeper::sweep(const std::string& folder) noexcept {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        std::error_code ec;
        std::string key = fs::weakly_canonical(fs::path(folder), ec).string();
        if (ec || !swept_.insert(key).second)
            return;
        for (const auto& e : fs::directory_iterator(fs::path(folder), ec)) {
            // A file that its writer still holds open cannot be removed.
            if (IsTemporaryFileName(e.path().filename().string()) && fs::remove(e.path(), ec))
                ++removed_;
        }
    } catch (...) {
    }
}

void OutputFile::open(const std::string& outputPath, const std::string& inputPath,
                      const WriteOptions& options) {
    discard();
    output_ = outputPath;
    options_ = options;
    replacing_ = false;
    std::string why;
    if (!FollowLinks(outputPath, target_, why))
        throw Failure("Cannot write " + outputPath + ": " + why);
    folder_ = FolderOf(target_);
    std::error_code ec;
    replacing_ = ExistingTarget(outputPath, target_);
    auto time = fs::last_write_time(fs::path(inputPath), ec);
    if (!ec)
        inputTimes_[2] = static_cast<std::int64_t>(time.time_since_epoch().count());
    if (options_.makeFolders && !replacing_) {
        fs::create_directories(fs::path(folder_), ec);
        if (ec)
            throw Failure("Cannot create the folder " + folder_ + ": " + ec.message());
    }
    if (options_.sweeper)
        options_.sweeper->sweep(folder_);
    for (int attempt = 0; attempt < kNameAttempts && file_ == nullptr; ++attempt) {
        temporary_ = Join(folder_, TemporaryName());
        file_ = std::fopen(temporary_.c_str(), "wbx");
        if (file_ == nullptr && errno != EEXIST)
            break;
    }
    if (file_ == nullptr) {
        int err = errno;
        temporary_.clear();
        throw Failure("Cannot create the output file " + outputPath + ": " + SystemMessage(err));
    }
}

void OutputFile::check(const std::string& outputPath, const std::string& inputPath,
                       const WriteOptions& options) {
    (void)inputPath;
    std::string target, why;
    if (!FollowLinks(outputPath, target, why))
        throw Failure("Cannot write " + outputPath + ": " + why);
    ExistingTarget(outputPath, target);
    std::error_code ec;
    const std::string folder = FolderOf(target);
    if (!fs::is_directory(fs::path(folder), ec) && !options.makeFolders)
        throw Failure("Cannot create the output file " + outputPath +
                      ": No such file or directory");
}

bool OutputFile::write(const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(file_)) == size;
}

void OutputFile::commit() {
    auto fail = [&](const std::string& what, const std::string& message) {
        discard();
        throw Failure(what + output_ + ": " + message);
    };
    int rc = std::fclose(static_cast<std::FILE*>(file_));
    file_ = nullptr;
    if (rc != 0)
        fail("Cannot write ", SystemMessage(errno));
    std::error_code ec;
    if (options_.keepTimes) {
        fs::last_write_time(fs::path(temporary_),
                            fs::file_time_type(fs::file_time_type::duration(inputTimes_[2])), ec);
    }
    if (replacing_ && !options_.backupSuffix.empty()) {
        std::string copy = Join(folder_, TemporaryName());
        fs::copy_file(fs::path(target_), fs::path(copy), ec);
        if (!ec)
            fs::rename(fs::path(copy), fs::path(target_ + options_.backupSuffix), ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(fs::path(copy), ignored);
            fail("Cannot keep a backup of ", ec.message());
        }
    }
    fs::rename(fs::path(temporary_), fs::path(target_), ec);
    if (ec)
        fail("Cannot replace ", ec.message());
    temporary_.clear();
}

void OutputFile::discard() noexcept {
    if (file_ != nullptr) {
        std::fclose(static_cast<std::FILE*>(file_));
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ec;
        fs::remove(fs::path(temporary_), ec);
        temporary_.clear();
    }
}

std::string WriteIdentity(const std::string& path) noexcept {
    try {
        std::string target, why;
        FollowLinks(path, target, why);
        std::error_code ec;
        auto canonical = fs::weakly_canonical(fs::path(target), ec);
        return ec ? target : canonical.string();
    } catch (...) {
        return path;
    }
}

std::string WriteIdentities::of(const std::string& path) noexcept {
    return WriteIdentity(path);
}

#endif

}  // namespace cleftwise
