// Paths on Windows: UTF-8 inside, UTF-16 at each call; drive, root and
// network-share roots.
#include "files/native_path.h"

#include <windows.h>

#include <climits>

namespace cleftwise {

// Sizes first with a null buffer, then converts into a string of exactly that many UTF-16 units.
// The length is passed explicitly, so no terminating NUL is counted. Empty input, or input longer
// than the int length the call takes, gives an empty string. So does a failed sizing call, which
// returns 0.
std::wstring Widen(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

// Mirrors Widen: a sizing pass, then a conversion into a byte string of that length.
std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(utf16.size());
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), n, nullptr, nullptr);
    return text;
}

std::filesystem::path NativePath(const std::string& path) {
    return std::filesystem::path(Widen(path));
}

std::string PathText(const std::filesystem::path& path) {
    return Narrow(path.native());
}

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

// A drive letter is checked before separators. For "\\server\share\x" the loop steps past "server"
// and its separator (at 9), then past "share" and its separator, giving 15. "\\server" alone gives
// 8, and "C:x" gives 2, a drive-relative path.
std::size_t PathRootLength(std::string_view path) noexcept {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // "\\server\share\": the server's and the share's names and their separators.
        std::size_t at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part) {
            while (at < path.size() && !IsSeparator(path[at]))
                ++at;
            if (at < path.size())
                ++at;
        }
        return at;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// Whatever follows the root must be separators only. A network root also needs a non-empty server
// name and share name: "\\server" and "\\\share" are not roots, but "\\server\share" is.
bool IsRootPath(std::string_view path) noexcept {
    const std::size_t root = PathRootLength(path);
    if (root == 0 || path.find_first_not_of("\\/", root) != std::string_view::npos)
        return false;
    if (root >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // A network path's root names a server and a share: "\\server" alone is none.
        const std::size_t server = path.find_first_of("\\/", 2);
        return server != std::string_view::npos && server > 2 && server + 1 < path.size() &&
               !IsSeparator(path[server + 1]);
    }
    return true;
}

}  // namespace cleftwise
