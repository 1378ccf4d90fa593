// Paths on POSIX: a path is its bytes, and its root is its leading run of "/".
#include "files/native_path.h"

#include "files/fs.h"

namespace cleftwise {

std::filesystem::path NativePath(const std::string& path) {
    return std::filesystem::path(path);
}

std::string PathText(const std::filesystem::path& path) {
    return path.native();
}

std::size_t PathRootLength(std::string_view path) noexcept {
    const std::size_t n = path.find_first_not_of(kSeparator);
    return n == std::string_view::npos ? path.size() : n;
}

bool IsRootPath(std::string_view path) noexcept {
    return !path.empty() && path.find_first_not_of(kSeparator) == std::string_view::npos;
}

}  // namespace cleftwise
