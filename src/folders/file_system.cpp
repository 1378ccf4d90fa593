#include "file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "fs.h"

namespace cleftwise {

FileSystemError FileSystemError::fromErrno(int error, const std::string& path) {
    Kind kind = Kind::Other;
    switch (error) {
        case EACCES:
        case EPERM:
            kind = Kind::PermissionDenied;
            break;
        case ENOENT:
        case ENOTDIR:
            kind = Kind::PathNotFound;
            break;
        default:
            break;
    }
    return FileSystemError(kind, std::string(std::strerror(error)) + ": " + path);
}

std::string WithoutTrailingSeparators(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == kSeparator)
        --end;
    return path.substr(0, end);
}

std::string LastPathComponent(const std::string& path) {
    std::string p = WithoutTrailingSeparators(path);
    if (p.size() == 1 && p[0] == kSeparator)
        return {};
    auto pos = p.rfind(kSeparator);
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

namespace {

bool IsHiddenName(const std::string& name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

bool IsRootPath(const std::string& path) {
    return !path.empty() && path.find_first_not_of(kSeparator) == std::string::npos;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Kinds of directory entries as the listings need them.
enum class EntryKind { Folder, NotFolder };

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
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0)
            throw FileSystemError::fromErrno(errno, path);
        int value = IsHiddenName(LastPathComponent(p)) ? attr::kHidden : 0;
        if (S_ISLNK(st.st_mode)) {
            value |= attr::kReparsePoint;
            struct stat target;
            if (::stat(p.c_str(), &target) == 0) {
                if (S_ISDIR(target.st_mode)) {
                    value |= attr::kDirectory | attr::kHidden | attr::kSystem;
                } else if (S_ISREG(target.st_mode)) {
                    value |= attr::kArchive;
                }
            }
            return value;
        }
        if (S_ISDIR(st.st_mode)) {
            value |= attr::kDirectory;
        } else if (S_ISREG(st.st_mode)) {
            value |= attr::kArchive;
        }
        if ((st.st_mode & S_IWUSR) == 0)
            value |= attr::kReadOnly;
        return value;
    }

    std::vector<std::string> subFolderNames(const std::string& folder) override {
        return list(folder, EntryKind::Folder);
    }

    std::vector<std::string> fileNames(const std::string& folder) override {
        return list(folder, EntryKind::NotFolder);
    }

    bool isOpenableFile(const std::string& path) noexcept override {
        if (path.empty())
            return false;
        // Only regular files are opened at all, so that no device is touched.
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return false;
        bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        return regular;
    }

private:
    static std::vector<std::string> list(const std::string& folder, EntryKind wanted) {
        DirHandle dir(::opendir(folder.c_str()));
        if (!dir)
            throw FileSystemError::fromErrno(errno, folder);
        const int dirFd = ::dirfd(dir.get());
        std::vector<std::string> names;
        while (true) {
            errno = 0;
            const dirent* e = ::readdir(dir.get());
            if (e == nullptr) {
                if (errno != 0)
                    throw FileSystemError::fromErrno(errno, folder);
                break;
            }
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            bool isDir = false;
            if (e->d_type == DT_DIR) {
                isDir = true;
            } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir == (wanted == EntryKind::Folder))
                names.emplace_back(name);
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
