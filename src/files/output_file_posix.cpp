// The POSIX half of OutputFile: a private temporary file in the target's
// open folder (unnamed where the system offers one), the old file's owner,
// mode, ACL and extended attributes handed on, and renameat into place.
#include "files/output_file.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "engine/report.h"
#include "files/byte_file.h"
#include "files/fs.h"
#include "files/output_file_parts.h"

namespace cleftwise {

using namespace output_parts;
namespace fs = std::filesystem;

namespace {

std::string SystemMessage(int err) {
    return std::generic_category().message(err);
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

}  // namespace

namespace output_parts {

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

// The identity of a folder by its name: device and file number, or nothing.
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

}  // namespace output_parts

namespace {

// An unnamed temporary file can be given a name through /proc without
// special rights; without /proc it could not be kept.
bool CanLinkUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// The name under /proc that reaches an open file (even one opened only to
// know it), whatever becomes of the names it had.
std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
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

// Gives the open file fd the name in the folder.
int LinkOpenFile(int fd, int folder, const std::string& name) {
    return ::linkat(AT_FDCWD, ProcPath(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Creates a named temporary file in the folder and locks it against the
// sweepers of other runs. Returns the descriptor, or -1 with errno set.
int CreateNamedTemporary(int folder, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryName();
        int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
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
// Returns the temporary name, or throws Failure.
std::string CopyToTemporary(const std::string& from, int folder, const std::string& shown) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw Failure("Cannot read " + shown + ": " + SystemMessage(errno));
    std::string name;
    int out = CreateNamedTemporary(folder, name);
    if (out < 0) {
        int err = errno;
        ::close(in);
        throw Failure("Cannot create a file beside " + shown + ": " + SystemMessage(err));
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
        ::unlinkat(folder, name.c_str(), 0);
        throw Failure("Cannot copy " + shown + ": " + SystemMessage(err));
    }
    return name;
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// Gives the new file `to` the access control list and the extended
// attributes of the file at `from`. A list beyond the permission bits that
// cannot be kept, or an attribute the runner may set that cannot, is a
// failure: the new file would be open to more users or lose what the old
// one had. Attributes that only the system may set (security.* for anyone
// but root) are the system's to give.
void KeepAccessAndAttributes(const std::string& from, int to, const std::string& shown,
                             bool groupKept) {
    acl_t acl = ::acl_get_file(from.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr) {
        if (errno != ENOTSUP && errno != ENOSYS)
            throw Failure("Cannot keep the access control list of " + shown + ": " +
                          SystemMessage(errno));
    } else {
        const bool beyondMode = ::acl_equiv_mode(acl, nullptr) != 0;
        // The list's group entry is for the old group: given to the
        // runner's own group it would widen access.
        const int rc = !beyondMode ? 0 : !groupKept ? (errno = EPERM, -1) : ::acl_set_fd(to, acl);
        const int err = errno;
        ::acl_free(acl);
        if (rc != 0)
            throw Failure("Cannot keep the access control list of " + shown + ": " +
                          SystemMessage(err));
    }

    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0) {
        if (errno == ENOTSUP || errno == ENOSYS)
            return;
        throw Failure("Cannot keep the attributes of " + shown + ": " + SystemMessage(errno));
    }
    std::vector<char> names(static_cast<std::size_t>(size) + 1);
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size < 0)
        throw Failure("Cannot keep the attributes of " + shown + ": " + SystemMessage(errno));
    const bool root = ::geteuid() == 0;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        // The access list went with libacl; a default list belongs to folders.
        if (name.empty() || StartsWith(name, "system."))
            continue;
        ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (length >= 0) {
            value.resize(static_cast<std::size_t>(length) + 1);
            length = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        }
        if (length >= 0 &&
            ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) == 0)
            continue;
        if (!root && !StartsWith(name, "user."))
            continue;
        throw Failure("Cannot keep the attribute " + name + " of " + shown + ": " +
                      SystemMessage(errno));
    }
}

// Opens a folder to work in by name no more: every later use of a name in
// it is relative to this handle. -1 with errno set.
int OpenFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Whether two paths name one entry of one folder, links not followed.
bool SameName(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    if (NameOf(a) != NameOf(b))
        return false;
    return IdentityIn(FolderIdentity(FolderOf(a)), a) == IdentityIn(FolderIdentity(FolderOf(b)), b);
}

// Why the backup name (a name in the folder) may not be replaced by a
// backup of outputPath, or nothing. What is there is held to the rules of a
// result name: only a regular file its owner may write is replaced.
std::optional<std::string> BackupRefusal(int folder, const std::string& folderName,
                                         const std::string& backup, const std::string& outputPath) {
    const std::string head = "Cannot keep a backup of " + outputPath + ": ";
    long limit = ::pathconf(folderName.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = 255;
    if (NameOf(backup).size() > static_cast<std::size_t>(limit))
        return head + SystemMessage(ENAMETOOLONG);
    struct stat there;
    if (::fstatat(folder, backup.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (!S_ISREG(there.st_mode))
        return head + (folder == AT_FDCWD ? backup : Join(folderName, backup)) +
               " is not a regular file";
    if ((there.st_mode & S_IWUSR) == 0 ||
        ::faccessat(folder, backup.c_str(), W_OK, AT_EACCESS) != 0)
        return head + (folder == AT_FDCWD ? backup : Join(folderName, backup)) + " is read-only";
    return std::nullopt;
}

}  // namespace

int CurrentCreationMask() noexcept {
    // /proc tells it without a change; setting it and back would change it
    // for a moment for every thread of the process.
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        int mask = -1;
        while (mask < 0 && std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0)
                mask = static_cast<int>(std::strtoul(line + 6, nullptr, 8) & 0777);
        }
        std::fclose(f);
        if (mask >= 0)
            return mask;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<int>(mask);
}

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
    synced_ = false;
    ownInput_ = false;
    std::string why;
    if (!FollowLinks(outputPath, target_, why))
        throw Failure("Cannot write " + outputPath + ": " + why);
    folder_ = FolderOf(target_);
    name_ = NameOf(target_);
    if (gBetweenCheckAndOpen)
        gBetweenCheckAndOpen(target_);

    // From here on the folder is its open handle and the file what the
    // name held when it was opened, without following a link: a link put
    // there after the check above is refused, and every fact is the open
    // file's own.
    folderFd_ = OpenFolder(folder_);
    if (folderFd_ < 0 && errno == ENOENT && options_.makeFolders) {
        std::error_code ec;
        fs::create_directories(fs::path(folder_), ec);
        if (ec)
            throw Failure("Cannot create the folder " + folder_ + ": " + ec.message());
        folderFd_ = OpenFolder(folder_);
    }
    if (folderFd_ < 0)
        throw Failure("Cannot create the output file " + outputPath + ": " + SystemMessage(errno));
    oldFd_ = ::openat(folderFd_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (oldFd_ < 0 && errno != ENOENT) {
        int err = errno;
        discard();
        throw Failure("Cannot write " + outputPath + ": " + SystemMessage(err));
    }
    mode_t mode = 0600;
    if (oldFd_ >= 0) {
        auto refuse = [&](const std::string& text) {
            discard();
            throw Failure(text);
        };
        if (::fstat(oldFd_, &old_) != 0)
            refuse("Cannot write " + outputPath + ": " + SystemMessage(errno));
        if (S_ISLNK(old_.st_mode))
            refuse("Cannot write " + outputPath + ": it was replaced while it was checked");
        if (S_ISDIR(old_.st_mode))
            refuse("Cannot create the output file, a folder has its name: " + outputPath);
        if (!S_ISREG(old_.st_mode))
            refuse("Cannot write " + outputPath + ": it is not a regular file");
        if ((old_.st_mode & S_IWUSR) == 0 ||
            ::faccessat(folderFd_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
            refuse("Cannot write " + outputPath + ": the file is read-only");
        }
        replacing_ = true;
        mode = old_.st_mode & 07777;
        // Only a file that exists can be the input itself.
        ownInput_ = SameName(outputPath, inputPath);
    }
    if (options_.sweeper)
        options_.sweeper->sweep(folder_);

#ifdef O_TMPFILE
    if (options_.unnamedTemporary && CanLinkUnnamedFiles()) {
        fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // No sweeper can see it before commit() gives it a temporary name,
        // and it is locked then.
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            int err = errno;
            discard();
            throw Failure("Cannot create the output file " + outputPath + ": " +
                          SystemMessage(err));
        }
    }
#endif
    if (fd_ < 0) {
        fd_ = CreateNamedTemporary(folderFd_, temporary_);
        if (fd_ < 0) {
            int err = errno;
            temporary_.clear();
            discard();
            throw Failure("Cannot create the output file " + outputPath + ": " +
                          SystemMessage(err));
        }
    }
    if (!replacing_)
        return;  // a new file takes the input's permission bits in openInput()

    // Owner and group first: a change of owner clears the set-user-ID bits
    // that the permission bits then give back, where the owner was kept.
    bool groupKept = true;
    if (old_.st_uid != ::geteuid() || old_.st_gid != ::getegid()) {
        if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0) {
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
            // A group that can't be kept is the runner's own: it gets none
            // of the old group's access.
            if (::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) != 0) {
                mode &= ~static_cast<mode_t>(S_IRWXG);
                groupKept = false;
            }
        }
    }
    if (::fchmod(fd_, mode) != 0 && errno != EPERM && errno != ENOTSUP) {
        int err = errno;
        discard();
        throw Failure("Cannot create the output file " + outputPath + ": " + SystemMessage(err));
    }
    try {
        KeepAccessAndAttributes(oldPath(), fd_, outputPath, groupKept);
    } catch (...) {
        discard();
        throw;
    }
}

std::string OutputFile::oldPath() const {
    return CanLinkUnnamedFiles() ? ProcPath(oldFd_) : Join(folder_, name_);
}

void OutputFile::openInput(const std::string& inputPath, ByteFile& input) {
    auto changed = [&] {
        throw Failure("Cannot open " + inputPath + ": it was replaced while it was opened");
    };
    if (ownInput_ && replacing_) {
        // The file checked as the output is the input: read that very file.
        if (!input.openAt(folderFd_, name_)) {
            if (errno == ELOOP)
                changed();
            throw Failure("Cannot open " + inputPath + ": " + SystemMessage(errno));
        }
    } else if (!input.openRead(inputPath)) {
        if (input.changed())
            changed();
        throw Failure("Cannot open " + inputPath + ": " + SystemMessage(errno));
    }
    const struct stat& in = input.status();
    replacingInput_ = replacing_ && in.st_dev == old_.st_dev && in.st_ino == old_.st_ino;
    // A file replaced by its own result must be the file that was checked.
    if (ownInput_ && !replacingInput_)
        changed();
    inputTimes_[0] = in.st_atim.tv_sec;
    inputTimes_[1] = in.st_atim.tv_nsec;
    inputTimes_[2] = in.st_mtim.tv_sec;
    inputTimes_[3] = in.st_mtim.tv_nsec;
    const int mask = options_.creationMask >= 0 ? options_.creationMask : CurrentCreationMask();
    const mode_t mode = in.st_mode & 0777 & ~static_cast<mode_t>(mask);
    if (!replacing_ && ::fchmod(fd_, mode) != 0 && errno != EPERM && errno != ENOTSUP) {
        throw Failure("Cannot create the output file " + output_ + ": " + SystemMessage(errno));
    }
}

void OutputFile::check(const std::string& outputPath, const std::string& inputPath,
                       const WriteOptions& options) {
    (void)inputPath;
    std::string target, why;
    if (!FollowLinks(outputPath, target, why))
        throw Failure("Cannot write " + outputPath + ": " + why);
    struct stat old;
    const bool replacing = ExistingTarget(outputPath, target, old);
    // The temporary file is made in the target's folder.
    const std::string folder = FolderOf(target);
    if (replacing && !options.backupSuffix.empty()) {
        if (auto refusal =
                BackupRefusal(AT_FDCWD, folder, target + options.backupSuffix, outputPath)) {
            throw Failure(*refusal);
        }
    }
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
    if (replacingInput_ && !synced_ && ::fsync(fd_) != 0)
        fail("Cannot write ", errno);

    if (temporary_.empty()) {
        // An unnamed file: a new output takes its name directly.
        if (!replacing_) {
            if (LinkOpenFile(fd_, folderFd_, name_) == 0) {
                int rc = ::close(fd_);
                fd_ = -1;
                discard();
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
            std::string name = TemporaryName();
            if (LinkOpenFile(fd_, folderFd_, name) == 0) {
                temporary_ = name;
            } else if (errno != EEXIST || attempt == kNameAttempts) {
                fail("Cannot write ", errno);
            }
        }
    }

    if (replacing_ && !options_.backupSuffix.empty()) {
        // The old file under a second name: nothing is copied, and the backup
        // keeps its owner, permission bits and times. It goes beside the
        // file it keeps, under that file's name and the suffix.
        const std::string backup = name_ + options_.backupSuffix;
        if (auto refusal = BackupRefusal(folderFd_, folder_, backup, output_)) {
            discard();
            throw Failure(*refusal);
        }
        std::string name;
        for (int attempt = 0; name.empty(); ++attempt) {
            std::string candidate = TemporaryName();
            const int rc = CanLinkUnnamedFiles() ? ::linkat(AT_FDCWD, oldPath().c_str(), folderFd_,
                                                            candidate.c_str(), AT_SYMLINK_FOLLOW)
                                                 : ::linkat(folderFd_, name_.c_str(), folderFd_,
                                                            candidate.c_str(), 0);
            if (rc == 0) {
                name = candidate;
            } else if (errno == EPERM || errno == ENOTSUP || errno == EMLINK) {
                try {
                    name = CopyToTemporary(oldPath(), folderFd_, Join(folder_, name_));
                } catch (const Failure& f) {
                    discard();
                    throw Failure("Cannot keep a backup of " + output_ + ": " + f.what());
                }
            } else if (errno != EEXIST || attempt == kNameAttempts) {
                fail("Cannot keep a backup of ", errno);
            }
        }
        if (::renameat(folderFd_, name.c_str(), folderFd_, backup.c_str()) != 0) {
            int err = errno;
            ::unlinkat(folderFd_, name.c_str(), 0);
            fail("Cannot keep a backup of ", err);
        }
        // Renaming onto another name of the same file leaves both names.
        (void)::unlinkat(folderFd_, name.c_str(), 0);
    }

    if (::renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0)
        fail("Cannot replace ", errno);
    temporary_.clear();
    int rc = ::close(fd_);
    fd_ = -1;
    discard();
    if (rc != 0)
        throw Failure("Cannot write " + output_ + ": " + SystemMessage(errno));
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) {
        // Removed while still locked, so the name cannot be someone else's yet.
        if (!temporary_.empty())
            ::unlinkat(folderFd_, temporary_.c_str(), 0);
        ::close(fd_);
        fd_ = -1;
    }
    temporary_.clear();
    if (oldFd_ >= 0)
        ::close(oldFd_);
    oldFd_ = -1;
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = -1;
}

void SyncBatch::syncFileSystemsLocked() {
    // One sync per file system; where it fails, each file is synced on
    // its own as it is put in place.
    std::set<dev_t> synced, failed;
    for (const auto& file : held_) {
        struct stat st;
        if (::fstat(file->fd_, &st) != 0)
            continue;
        if (synced.count(st.st_dev) == 0 && failed.count(st.st_dev) == 0)
            (::syncfs(file->fd_) == 0 ? synced : failed).insert(st.st_dev);
        file->synced_ = synced.count(st.st_dev) > 0;
    }
}

}  // namespace cleftwise
