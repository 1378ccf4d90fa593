// Paths as the system calls take them. Inside the program a path is a byte
// string: on Linux the name's own bytes, on Windows UTF-8, which is turned
// into the system's UTF-16 at each call, so that no name is lost to the ANSI
// code page.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace cleftwise {

// The std::filesystem path of a path text, and back.
std::filesystem::path NativePath(const std::string& path);
std::string PathText(const std::filesystem::path& path);

// The length of the root part at the start of a path, 0 when it has none.
// Windows: "C:\" 3, "C:" 2, "\" 1, "\\server\share\" up to its last
// separator (a network path's share is its root). Elsewhere: the leading
// run of "/".
std::size_t PathRootLength(std::string_view path) noexcept;

// True when the path is nothing but a root ("/", "C:\", "\\server\share").
bool IsRootPath(std::string_view path) noexcept;

#ifdef _WIN32
// UTF-8 to UTF-16 and back; bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
#endif

}  // namespace cleftwise
