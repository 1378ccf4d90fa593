// The POSIX half of OutputFile: a private temporary file in the target's
// open folder (unnamed where the system offers one), the old file's owner,
// mode, ACL and extended attributes handed on, and renameat into place.
#include "files/output_file.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/report.h"
#include "files/byte_file.h"
#include "files/fs.h"
#include "files/output_file_parts.h"
#include "files/path_walk_posix.h"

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

// Waits until the file's content is on the disk (tests see each sync).
int SyncFile(int fd) {
    const int rc = ::fsync(fd);
    if (rc == 0 && gAfterFileSync)
        gAfterFileSync(fd);
    return rc;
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
        // Capabilities belong to the content they were given to: the system
        // drops them from a file that is written, and so does a result.
        if (name.empty() || StartsWith(name, "system.") || name == "security.capability")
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

// Why a file (a name in the folder, with its status) may not be written,
// or nothing: its owner may not write it, the runner may not, or it is on
// a file system mounted read-only.
const char* NotWritable(int folder, const std::string& name, const struct stat& status) {
    if ((status.st_mode & S_IWUSR) == 0)
        return "the file is read-only";
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EROFS ? "it is on a read-only file system" : "the file is read-only";
    return nullptr;
}

// A name of /proc that leads to an open file (/proc/self/fd/3): only the
// kernel knows where, and no result can be put in place through it.
constexpr const char* kKernelLink =
    "it is a link of /proc to an open file, which cannot be replaced by its name";

// "append-only" or "immutable" when the file or folder (the name in the
// folder; an empty name: the folder itself) may not lose a name or be
// replaced, as its flags say; nothing when it may, or the file system does
// not tell.
const char* UnchangeableFlag(int folder, const char* name) {
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name, flags, STATX_BASIC_STATS, &sx) != 0)
        return nullptr;
    const auto set = sx.stx_attributes & sx.stx_attributes_mask;
    if (set & STATX_ATTR_IMMUTABLE)
        return "immutable";
    if (set & STATX_ATTR_APPEND)
        return "append-only";
    return nullptr;
}

// Why the backup name (a name in the folder) may not be replaced by a
// backup of outputPath, or nothing. What is there is held to the rules of a
// result name: only a regular file its owner may write is replaced.
std::optional<std::string> BackupRefusal(int folder, const std::string& folderName,
                                         const std::string& backup, const std::string& outputPath) {
    const std::string head = "Cannot keep a backup of " + outputPath + ": ";
    long limit = folder == AT_FDCWD ? ::pathconf(folderName.c_str(), _PC_NAME_MAX)
                                    : ::fpathconf(folder, _PC_NAME_MAX);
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
    if (const char* flag = UnchangeableFlag(folder, backup.c_str()))
        return head + (folder == AT_FDCWD ? backup : Join(folderName, backup)) + " is " + flag;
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

namespace {

// Removes the unlocked temporary files of a folder open for reading (and
// closes it); returns how many.
std::size_t SweepOpenFolder(int dirFd) {
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return 0;
    }
    std::size_t removed = 0;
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
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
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
        if (dirFd >= 0)
            removed_ += SweepOpenFolder(dirFd);
    } catch (...) {
    }
}

void TemporarySweeper::sweepAt(int folder) noexcept {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        struct stat st;
        if (::fstat(folder, &st) != 0 ||
            !swept_.insert(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).second)
            return;
        int dirFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0)
            removed_ += SweepOpenFolder(dirFd);
    } catch (...) {
    }
}

ResultsFolder::~ResultsFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ResultsFolder::open(const std::string& path) noexcept {
    try {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = path;
        refusal_.clear();
        PathRefusal refused;
        fd_ = OpenFolderPath(AT_FDCWD, path, false, refused);
        if (fd_ < 0)
            refusal_ = refused.text();
    } catch (...) {
    }
}

namespace {

// Walks to the place of an output: through the results folder's handle when
// the output is below it, otherwise by its path. Throws Failure.
PathPlace PlaceOutput(const std::string& outputPath, const WriteOptions& options, bool make) {
    PathPlace place;
    PathRefusal refused;
    bool placed;
    const std::optional<std::string> below =
        options.results ? options.results->below(outputPath) : std::nullopt;
    if (below) {
        if (options.results->handle() < 0)
            throw Failure("Cannot write " + outputPath + ": " + options.results->refusal());
        placed = PlacePath(options.results->handle(), *below, make, place, refused);
    } else {
        placed = PlacePath(AT_FDCWD, outputPath, make, place, refused);
    }
    if (!placed) {
        if (!refused.why.empty() || refused.error == ELOOP)
            throw Failure("Cannot write " + outputPath + ": " + refused.text());
        throw Failure("Cannot create the output file " + outputPath + ": " + refused.text());
    }
    return place;
}

}  // namespace

void OutputFile::open(const std::string& outputPath, const std::string& inputPath,
                      const WriteOptions& options) {
    discard();
    output_ = outputPath;
    options_ = options;
    replacing_ = false;
    replacingInput_ = false;
    synced_ = false;
    folderAppendOnly_ = false;
    // An output named as its input outside a results folder is written in place.
    inPlace_ = options.inPlace || (outputPath == inputPath && options.results == nullptr);
    PathPlace place = PlaceOutput(outputPath, options_, options_.makeFolders);
    target_ = place.shown();
    folder_ = FolderOf(target_);
    name_ = place.name();
    folderFd_ = place.releaseFolder();
    if (place.kernelLink())
        refuse("Cannot write " + outputPath + ": " + kKernelLink);
    if (gBetweenCheckAndOpen)
        gBetweenCheckAndOpen(target_);

    const mode_t mode = openReplacedFile(inputPath, place.exists() ? &place.status() : nullptr);
    checkFolderTakesTheResult();
    if (options_.sweeper && !folderAppendOnly_)
        options_.sweeper->sweepAt(folderFd_);
    createTemporary();
    if (!replacing_)
        return;  // a new file takes the input's permission bits in openInput()
    giveOwnerAndAccess(mode);
}

// A refusal of open(): nothing is kept.
void OutputFile::refuse(const std::string& text) {
    discard();
    throw Failure(text);
}

// Opens the file the name holds now, if any, and checks that it is the
// regular, writable file that was checked by name (checked: its status
// then). Returns the permission bits the output takes.
mode_t OutputFile::openReplacedFile(const std::string& inputPath, const struct ::stat* checked) {
    // From here on the folder is its open handle and the file what the
    // name held when it was opened, without following a link: a link put
    // there after the check above is refused, and every fact is the open
    // file's own.
    oldFd_ = ::openat(folderFd_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (oldFd_ < 0 && errno != ENOENT)
        refuse("Cannot write " + output_ + ": " + SystemMessage(errno));
    // In place, only the file that is read is replaced: a name that is gone
    // is never made again.
    if (oldFd_ < 0 && inPlace_)
        refuse("Cannot open " + inputPath + ": " + SystemMessage(ENOENT));
    if (oldFd_ < 0)
        return 0600;
    if (::fstat(oldFd_, &old_) != 0)
        refuse("Cannot write " + output_ + ": " + SystemMessage(errno));
    if (S_ISLNK(old_.st_mode))
        refuse("Cannot write " + output_ + ": it was replaced while it was checked");
    if (S_ISDIR(old_.st_mode))
        refuse("Cannot create the output file, a folder has its name: " + output_);
    if (!S_ISREG(old_.st_mode))
        refuse("Cannot write " + output_ + ": it is not a regular file");
    if (checked && (checked->st_dev != old_.st_dev || checked->st_ino != old_.st_ino))
        refuse("Cannot write " + output_ + ": it was replaced while it was checked");
    if (const char* why = NotWritable(folderFd_, name_, old_))
        refuse("Cannot write " + output_ + ": " + why);
    // A file that may only be appended to can't be replaced.
    if (const char* flag = UnchangeableFlag(oldFd_, ""))
        refuse("Cannot write " + output_ + ": the file is " + std::string(flag));
    replacing_ = true;
    return old_.st_mode & 07777;
}

void OutputFile::checkFolderTakesTheResult() {
    // Nothing is made before every later step is known to succeed: a folder
    // that may only gain names takes a new result only under its own name.
    // (The backup's name is checked before anything is renamed.)
    if (const char* flag = UnchangeableFlag(folderFd_, "")) {
        if (std::string_view(flag) == "immutable" || replacing_)
            refuse("Cannot write " + output_ + ": its folder is " + std::string(flag));
        folderAppendOnly_ = true;
    }
}

// The temporary file: unnamed where the system offers one.
void OutputFile::createTemporary() {
#ifdef O_TMPFILE
    if (options_.unnamedTemporary && CanLinkUnnamedFiles()) {
        fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // No sweeper can see it before commit() gives it a temporary name,
        // and it is locked then.
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            int err = errno;
            discard();
            throw Failure("Cannot create the output file " + output_ + ": " + SystemMessage(err));
        }
    }
#endif
    // A named temporary file could never be removed from such a folder.
    if (fd_ < 0 && folderAppendOnly_)
        refuse("Cannot write " + output_ + ": its folder is append-only");
    if (fd_ < 0) {
        fd_ = CreateNamedTemporary(folderFd_, temporary_);
        if (fd_ < 0) {
            int err = errno;
            temporary_.clear();
            discard();
            throw Failure("Cannot create the output file " + output_ + ": " + SystemMessage(err));
        }
    }
}

// The replaced file's owner, group, permission bits, ACL and attributes.
void OutputFile::giveOwnerAndAccess(mode_t mode) {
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
        throw Failure("Cannot create the output file " + output_ + ": " + SystemMessage(err));
    }
    try {
        KeepAccessAndAttributes(oldPath(), fd_, output_, groupKept);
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
    if (inPlace_) {
        // In place: read the very file that open() checked, in its folder.
        if (!input.openAt(folderFd_, name_)) {
            if (errno == ELOOP)
                changed();
            throw Failure("Cannot open " + inputPath + ": " + SystemMessage(errno));
        }
    } else if (!input.openRead(inputPath, options_.giveUpWaiting != nullptr)) {
        if (input.changed())
            changed();
        throw Failure("Cannot open " + inputPath + ": " +
                      (input.refusal().empty() ? SystemMessage(errno) : input.refusal()));
    }
    const struct stat& in = input.status();
    replacingInput_ = replacing_ && in.st_dev == old_.st_dev && in.st_ino == old_.st_ino;
    // A file replaced by its own result must be the file that was checked.
    if (inPlace_ && !replacingInput_)
        changed();
    // Into a results folder, an output that is the input itself (by any
    // spelling of the folder, or through a link) is refused where asked.
    if (replacingInput_ && !inPlace_ && !options_.ownInputHint.empty()) {
        throw Failure("Cannot write " + output_ + ": it is the input " + inputPath + " itself (" +
                      options_.ownInputHint + ")");
    }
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
    PathPlace place;
    try {
        place = PlaceOutput(outputPath, options, false);
    } catch (const Failure&) {
        // A missing folder that the write would make is no refusal.
        PathRefusal refused;
        if (options.makeFolders) {
            PathPlace ignored;
            const auto below = options.results ? options.results->below(outputPath) : std::nullopt;
            const bool placed =
                below && options.results->handle() >= 0
                    ? PlacePath(options.results->handle(), *below, false, ignored, refused)
                    : PlacePath(AT_FDCWD, outputPath, false, ignored, refused);
            if (!placed && refused.why.empty() && refused.error == ENOENT)
                return;
        }
        throw;
    }
    const int folder = place.folder();
    const std::string& name = place.name();
    const bool inPlace = options.inPlace || (outputPath == inputPath && options.results == nullptr);
    if (place.kernelLink())
        throw Failure("Cannot write " + outputPath + ": " + kKernelLink);
    if (!place.exists() && inPlace)
        throw Failure("Cannot open " + inputPath + ": " + SystemMessage(ENOENT));
    if (place.exists()) {
        const struct stat& old = place.status();
        if (S_ISDIR(old.st_mode))
            throw Failure("Cannot create the output file, a folder has its name: " + outputPath);
        if (!S_ISREG(old.st_mode))
            throw Failure("Cannot write " + outputPath + ": it is not a regular file");
        if (const char* why = NotWritable(folder, name, old))
            throw Failure("Cannot write " + outputPath + ": " + why);
        if (const char* flag = UnchangeableFlag(folder, name.c_str()))
            throw Failure("Cannot write " + outputPath + ": the file is " + std::string(flag));
        struct stat in;
        if (!inPlace && !options.ownInputHint.empty() && ::stat(inputPath.c_str(), &in) == 0 &&
            in.st_dev == old.st_dev && in.st_ino == old.st_ino) {
            throw Failure("Cannot write " + outputPath + ": it is the input " + inputPath +
                          " itself (" + options.ownInputHint + ")");
        }
    }
    // The temporary file is made in the target's folder.
    if (const char* flag = UnchangeableFlag(folder, "")) {
        if (std::string_view(flag) == "immutable" || place.exists())
            throw Failure("Cannot write " + outputPath + ": its folder is " + std::string(flag));
    }
    if (place.exists() && !options.backupSuffix.empty()) {
        if (auto refusal = BackupRefusal(folder, FolderOf(place.shown()),
                                         name + options.backupSuffix, outputPath)) {
            throw Failure(*refusal);
        }
    }
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        throw Failure("Cannot create the output file " + outputPath + ": " + SystemMessage(errno));
}

bool OutputFile::write(const char* data, std::size_t size) {
    written_ += size;
    return WriteAll(fd_, data, size);
}

void OutputFile::startWriteback() noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
    if (fd_ >= 0)
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

// The backup's name, and what commit() did to make it.
struct OutputFile::Backup {
    std::string name;
    std::string aside;       // a temporary name: the old file, then the older backup
    bool exchanged = false;  // aside holds the older backup
    bool made = false;       // the backup's name was free and now holds the old file
};

void OutputFile::commit() {
    if (options_.keepTimes)
        giveInputTimes();
    // A file replaced by its own result was the only copy of its data: it is
    // given up only once the new content is on the disk, so that not even a
    // power cut loses it. Other outputs can be made again from their inputs,
    // and a flush per file would slow a run over many small files tenfold.
    if (replacingInput_ && !synced_ && SyncFile(fd_) != 0)
        fail("Cannot write ", errno);
    checkNameStillHoldsTheChecked();
    checkFolderStillTakesTheResult();
    if (temporary_.empty() && nameUnnamedFile())
        return;
    // From here to the rename only a backup's link is made: another
    // program's change to the input is either seen here or kept in the
    // backup (the old file itself).
    checkInputUnchanged();
    const Backup backup = keepBackup();
    if (gBeforePutInPlace)
        gBeforePutInPlace(fd_);
    putInPlace(backup);
}

// A failure of commit(): what failed, the output and the error's words;
// nothing is kept.
void OutputFile::fail(const std::string& what, int err) {
    discard();
    throw Failure(what + output_ + ": " + SystemMessage(err));
}

void OutputFile::giveInputTimes() {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(inputTimes_[0]);
    times[0].tv_nsec = static_cast<long>(inputTimes_[1]);
    times[1].tv_sec = static_cast<time_t>(inputTimes_[2]);
    times[1].tv_nsec = static_cast<long>(inputTimes_[3]);
    if (::futimens(fd_, times) != 0)
        fail("Cannot set the times of ", errno);
}

void OutputFile::checkNameStillHoldsTheChecked() {
    // The name must still hold the file that was checked (a new output's
    // name must still be free): a file put there meanwhile is someone
    // else's, and is never replaced.
    struct stat now;
    const bool there = ::fstatat(folderFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing_ && (!there || now.st_dev != old_.st_dev || now.st_ino != old_.st_ino)) {
        discard();
        throw Failure("Cannot replace " + output_ +
                      ": another file took its name while it was written");
    }
    if (!replacing_ && there)
        fail("Cannot write ", EEXIST);
}

// A folder made append-only or immutable since open() could never lose the
// temporary name that the next steps give: nothing is named in it.
void OutputFile::checkFolderStillTakesTheResult() {
    checkFolderTakesTheResult();
    if (const char* flag = replacing_ ? UnchangeableFlag(oldFd_, "") : nullptr)
        refuse("Cannot write " + output_ + ": the file is " + std::string(flag));
}

// A file replaced by its own result must still be what was read: another
// program that appended to it, cut it, rewrote it or changed its mode,
// owner, ACL or attributes since open() looked at it (its change time moves
// with each of them) keeps its change, and the result is dropped.
void OutputFile::checkInputUnchanged() {
    if (!replacingInput_)
        return;
    struct stat now;
    if (::fstat(oldFd_, &now) != 0)
        fail("Cannot replace ", errno);
    const bool same =
        now.st_dev == old_.st_dev && now.st_ino == old_.st_ino && now.st_size == old_.st_size &&
        now.st_mode == old_.st_mode && now.st_uid == old_.st_uid && now.st_gid == old_.st_gid &&
        now.st_mtim.tv_sec == old_.st_mtim.tv_sec && now.st_mtim.tv_nsec == old_.st_mtim.tv_nsec &&
        now.st_ctim.tv_sec == old_.st_ctim.tv_sec && now.st_ctim.tv_nsec == old_.st_ctim.tv_nsec;
    if (!same) {
        discard();
        throw Failure("Cannot replace " + output_ +
                      ": it changed while it was edited, and was left as it is");
    }
}

// An unnamed temporary file gets a name: a new output its final one
// (true: it is in place), one that replaces a file a temporary one.
bool OutputFile::nameUnnamedFile() {
    if (!replacing_) {
        if (LinkOpenFile(fd_, folderFd_, name_) == 0) {
            int rc = ::close(fd_);
            fd_ = -1;
            discard();
            if (rc != 0)
                throw Failure("Cannot write " + output_ + ": " + SystemMessage(errno));
            return true;
        }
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
    return false;
}

OutputFile::Backup OutputFile::keepBackup() {
    // With a backup: the old file goes under the backup's name first, and
    // an older backup is kept aside (exchanged with it) until the result is
    // in place; when the result can't be put in place, the older backup
    // comes back.
    Backup backup;
    backup.name = name_ + options_.backupSuffix;
    if (!replacing_ || options_.backupSuffix.empty())
        return backup;
    // The old file under a second name: nothing is copied, and the backup
    // keeps its owner, permission bits and times. It goes beside the
    // file it keeps, under that file's name and the suffix.
    if (auto refusal = BackupRefusal(folderFd_, folder_, backup.name, output_)) {
        discard();
        throw Failure(*refusal);
    }
    backup.aside = linkOldFileAside();
    struct stat older;
    int rc;
    if (::fstatat(folderFd_, backup.name.c_str(), &older, AT_SYMLINK_NOFOLLOW) == 0) {
        rc = ::renameat2(folderFd_, backup.aside.c_str(), folderFd_, backup.name.c_str(),
                         RENAME_EXCHANGE);
        backup.exchanged = rc == 0;
        // Where the file system can't exchange names, the older backup
        // is simply replaced.
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
            rc = ::renameat(folderFd_, backup.aside.c_str(), folderFd_, backup.name.c_str());
    } else {
        rc = ::renameat2(folderFd_, backup.aside.c_str(), folderFd_, backup.name.c_str(),
                         RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
            rc = ::renameat(folderFd_, backup.aside.c_str(), folderFd_, backup.name.c_str());
        backup.made = rc == 0;
    }
    if (rc != 0) {
        int err = errno;
        ::unlinkat(folderFd_, backup.aside.c_str(), 0);
        fail("Cannot keep a backup of ", err);
    }
    // Renaming onto another name of the same file leaves both names.
    if (!backup.exchanged) {
        (void)::unlinkat(folderFd_, backup.aside.c_str(), 0);
        backup.aside.clear();
    }
    return backup;
}

// A second name for the replaced file beside it: a link, or a copy where
// the file system links no files.
std::string OutputFile::linkOldFileAside() {
    std::string aside;
    for (int attempt = 0; aside.empty(); ++attempt) {
        std::string candidate = TemporaryName();
        const int rc = CanLinkUnnamedFiles()
                           ? ::linkat(AT_FDCWD, oldPath().c_str(), folderFd_, candidate.c_str(),
                                      AT_SYMLINK_FOLLOW)
                           : ::linkat(folderFd_, name_.c_str(), folderFd_, candidate.c_str(), 0);
        if (rc == 0) {
            aside = candidate;
        } else if (errno == EPERM || errno == ENOTSUP || errno == EMLINK) {
            try {
                aside = CopyToTemporary(oldPath(), folderFd_, Join(folder_, name_));
            } catch (const Failure& f) {
                discard();
                throw Failure("Cannot keep a backup of " + output_ + ": " + f.what());
            }
        } else if (errno != EEXIST || attempt == kNameAttempts) {
            fail("Cannot keep a backup of ", errno);
        }
    }
    return aside;
}

void OutputFile::putInPlace(const Backup& backup) {
    // A new output never replaces a file that took its name meanwhile.
    int placed = replacing_ ? ::renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str())
                            : ::renameat2(folderFd_, temporary_.c_str(), folderFd_, name_.c_str(),
                                          RENAME_NOREPLACE);
    if (placed != 0 && !replacing_ && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
        placed = ::renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str());
    if (placed != 0) {
        int err = errno;
        if (backup.exchanged && ::renameat2(folderFd_, backup.aside.c_str(), folderFd_,
                                            backup.name.c_str(), RENAME_EXCHANGE) == 0)
            (void)::unlinkat(folderFd_, backup.aside.c_str(), 0);
        else if (backup.made)
            (void)::unlinkat(folderFd_, backup.name.c_str(), 0);
        fail("Cannot replace ", err);
    }
    temporary_.clear();
    // The older backup is given up only now.
    if (backup.exchanged)
        (void)::unlinkat(folderFd_, backup.aside.c_str(), 0);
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

void SyncBatch::syncAll(const Files& files) noexcept {
    // Each sync waits for its own file's writes (started as it was held)
    // and the journal; several at once share the waits. A file whose sync
    // fails is synced again as it is put in place, and that failure is its
    // report.
    std::atomic<std::size_t> next{0};
    auto syncSome = [&]() noexcept {
        for (std::size_t k; (k = next.fetch_add(1)) < files.size();) {
            OutputFile& file = *files[k].file;
            file.synced_ = file.fd_ >= 0 && SyncFile(file.fd_) == 0;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(kSyncsAtOnce, files.size());
    try {
        while (helpers.size() + 1 < wanted)
            helpers.emplace_back(syncSome);
    } catch (const std::exception&) {
        // Fewer helpers: the ones there and this thread share the files.
    }
    syncSome();
    for (std::thread& helper : helpers)
        helper.join();
}

std::uint64_t AllowOpenDescriptors(std::uint64_t count) noexcept {
    struct ::rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return count;
    if (limit.rlim_cur >= count)
        return limit.rlim_cur;
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY
                              ? static_cast<rlim_t>(count)
                              : std::min(static_cast<rlim_t>(count), limit.rlim_max);
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? wanted : before;
}

}  // namespace cleftwise
