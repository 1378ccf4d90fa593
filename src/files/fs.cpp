/*
 * Tests a path with std::filesystem, turning any error code or exception into false, which is why
 * every function here is noexcept.
 */
#include "files/fs.h"

#include <filesystem>
#include <system_error>

#include "files/native_path.h"

namespace cleftwise {

namespace fs = std::filesystem;

bool IsFolder(const std::string& path) noexcept {
    try {
        if (path.empty())
            return false;
        std::error_code ec;
        return fs::is_directory(NativePath(path), ec) && !ec;
    } catch (...) {
        return false;
    }
}

bool IsDevice(const std::string& path) noexcept {
    try {
        std::error_code ec;
        auto status = fs::status(NativePath(path), ec);
        return !ec && (fs::is_character_file(status) || fs::is_block_file(status));
    } catch (...) {
        return false;
    }
}

bool PathExists(const std::string& path) noexcept {
    try {
        if (path.empty())
            return false;
        // Whether the path exists is told by whether its last-write time can be read, so a path
        // whose time cannot be read counts as missing.
        std::error_code ec;
        (void)fs::last_write_time(NativePath(path), ec);
        return !ec;
    } catch (...) {
        return false;
    }
}

}  // namespace cleftwise
