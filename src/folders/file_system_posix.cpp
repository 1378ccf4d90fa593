// The folder scan's file system on POSIX: folders read with getdents64 and
// every fact from fstatat relative to the open folder.
#include "folders/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/native_path.h"

namespace cleftwise {

namespace {

bool IsHiddenName(const std::string& name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// Reads a folder's entries straight from getdents64: opendir would add an
// fstat per folder, which a scan of many small folders notices.
class FolderReader {
public:
    explicit FolderReader(const std::string& folder) : folder_(folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            throw FileSystemError::fromErrno(errno, folder);
    }
    ~FolderReader() { ::close(fd_); }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    int fd() const { return fd_; }

    // The next entry other than "." and "..", or null at the end.
    const struct dirent64* next() {
        while (true) {
            if (pos_ >= end_) {
                const ssize_t n = ::getdents64(fd_, buffer_, sizeof buffer_);
                if (n < 0)
                    throw FileSystemError::fromErrno(errno, folder_);
                if (n == 0)
                    return nullptr;
                pos_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer_ + pos_);
            pos_ += e->d_reclen;
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                return e;
        }
    }

private:
    const std::string& folder_;
    int fd_ = -1;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    alignas(struct dirent64) char buffer_[32768];
};

// The attribute value of an entry from its own status and, for a symbolic
// link, its target's (null when the link leads nowhere).
int AttributeValue(const std::string& name, const struct stat& own, const struct stat* target) {
    int value = IsHiddenName(name) ? attr::kHidden : 0;
    if (S_ISLNK(own.st_mode)) {
        value |= attr::kReparsePoint;
        if (target != nullptr && S_ISDIR(target->st_mode)) {
            value |= attr::kDirectory | attr::kHidden | attr::kSystem;
        } else if (target != nullptr && S_ISREG(target->st_mode)) {
            value |= attr::kArchive;
        }
        return value;
    }
    if (S_ISDIR(own.st_mode)) {
        value |= attr::kDirectory;
    } else if (S_ISREG(own.st_mode)) {
        value |= attr::kArchive;
    }
    if ((own.st_mode & S_IWUSR) == 0)
        value |= attr::kReadOnly;
    return value;
}

// What a name (relative to dirFd) is, and for one that opens as a regular
// file its attribute value. The file test asks the system for the file itself
// without any read or write access (as an open for no access would): the path
// must resolve, its folders must be searchable, and it must be a regular file
// (a link is followed to one). Nothing is opened, so no FIFO or device can
// block.
struct Probe {
    enum class Kind { File, Folder, Gone, NotAFile, Unreachable } kind;
    int attributes = 0;
};

Probe ProbeEntry(int dirFd, const char* name) {
    struct stat own;
    if (::fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
        return {errno == ENOENT ? Probe::Kind::Gone : Probe::Kind::Unreachable};
    if (S_ISREG(own.st_mode))
        return {Probe::Kind::File, AttributeValue(name, own, nullptr)};
    if (S_ISDIR(own.st_mode))
        return {Probe::Kind::Folder};
    if (!S_ISLNK(own.st_mode))
        return {Probe::Kind::NotAFile};
    struct stat target;
    if (::fstatat(dirFd, name, &target, 0) != 0)
        return {Probe::Kind::Unreachable};
    if (S_ISDIR(target.st_mode))
        return {Probe::Kind::Folder};
    if (!S_ISREG(target.st_mode))
        return {Probe::Kind::NotAFile};
    return {Probe::Kind::File, AttributeValue(name, own, &target)};
}

class PosixFileSystem final : public FileSystem {
public:
    bool isFolder(const std::string& path) noexcept override {
        struct stat st;
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    FolderInfo folderInfo(const std::string& folder) override {
        FolderInfo info;
        info.attributes = attributes(folder);
        if ((info.attributes & attr::kDirectory) == 0) {
            throw FileSystemError(FileSystemError::Kind::PathNotFound, "Not a folder: " + folder);
        }
        info.isRoot = IsRootPath(folder);
        return info;
    }

    int attributes(const std::string& path) override {
        // Without the trailing separators: "link/" would follow the link.
        const std::string p = WithoutTrailingSeparators(path);
        if (p.empty())
            throw FileSystemError::fromErrno(ENOENT, path);
        struct stat own;
        if (::lstat(p.c_str(), &own) != 0)
            throw FileSystemError::fromErrno(errno, path);
        struct stat target;
        const bool hasTarget = S_ISLNK(own.st_mode) && ::stat(p.c_str(), &target) == 0;
        return AttributeValue(LastPathComponent(p), own, hasTarget ? &target : nullptr);
    }

    std::vector<std::string> subFolderNames(const std::string& folder) override {
        return subFolders(folder);
    }

    std::vector<FileEntry> openableFiles(const std::string& folder,
                                         const std::function<bool(std::string_view)>& wanted,
                                         const NotCollectedHandler& notCollected) override {
        FolderReader reader(folder);
        const int dirFd = reader.fd();
        std::vector<FileEntry> files;
        while (const auto* e = reader.next()) {
            if (e->d_type == DT_DIR)
                continue;
            const bool isWanted = wanted(e->d_name);
            if (!isWanted && (!notCollected || e->d_type == DT_REG)) {
                if (notCollected)
                    notCollected(e->d_name, NotCollected::NameNotWanted);
                continue;
            }
            // Relative to the listed folder: no path lookup per file.
            const Probe probe = ProbeEntry(dirFd, e->d_name);
            // Folders and links to folders are the scan's; a name gone since
            // the listing was never there.
            if (probe.kind == Probe::Kind::Folder || probe.kind == Probe::Kind::Gone)
                continue;
            if (!isWanted) {
                notCollected(e->d_name, NotCollected::NameNotWanted);
            } else if (probe.kind == Probe::Kind::File) {
                files.push_back(FileEntry{e->d_name, probe.attributes});
            } else if (notCollected) {
                notCollected(e->d_name, probe.kind == Probe::Kind::NotAFile
                                            ? NotCollected::NotAFile
                                            : NotCollected::Unreachable);
            }
        }
        return files;
    }

private:
    static std::vector<std::string> subFolders(const std::string& folder) {
        FolderReader reader(folder);
        const int dirFd = reader.fd();
        std::vector<std::string> names;
        while (const auto* e = reader.next()) {
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir)
                names.emplace_back(e->d_name);
        }
        return names;
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    static PosixFileSystem instance;
    return instance;
}

}  // namespace cleftwise
