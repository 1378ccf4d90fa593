// What both platforms' file systems share: errors from errno and the path
// pieces. The system's own file system is in file_system_posix.cpp or
// file_system_win.cpp.
#include "folders/file_system.h"

#include <cerrno>
#include <cstring>

#include "files/fs.h"
#include "files/native_path.h"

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
#ifdef _WIN32
    // A root keeps its separator: "C:\" is the drive's root, "C:" its current folder.
    const std::size_t keep = PathRootLength(path) > 1 ? PathRootLength(path) : 1;
#else
    const std::size_t keep = 1;
#endif
    std::size_t end = path.size();
    while (end > keep && path[end - 1] == kSeparator)
        --end;
    return path.substr(0, end);
}

std::string LastPathComponent(const std::string& path) {
    std::string p = WithoutTrailingSeparators(path);
    if (IsRootPath(p))
        return {};
    auto pos = p.rfind(kSeparator);
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

}  // namespace cleftwise
