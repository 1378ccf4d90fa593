/*
 * Turns a dropped "text/uri-list" payload into local paths and adds them to a file list.
 * LocalPathsFromUriList splits the payload into lines, skips blank and '#' lines, and converts
 * each through LocalPathOfUri, which checks the "file:" scheme and host, refuses queries and
 * fragments, and percent-decodes. One line that is not a local file address rejects the whole
 * payload. AcceptsDrop applies the same test at drag-over. DropPaths then sends each path either
 * through the folder scan, when IsDropFolder says so, or into the list as one row.
 */
#include "folders/drop.h"

#include <algorithm>

#include "filelist/file_list.h"
#include "files/fs.h"

namespace cleftwise {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes each "%hh" into one byte, either case of hex: "a%20b" becomes "a b". A '%' without two
// hex digits after it fails the whole text.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = HexValue(text[i + 1]);
        const int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Only text is folded to lowercase, so prefix must be given in lowercase.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The local path of one "file:" address, or nothing.
std::optional<std::string> LocalPathOfUri(std::string_view uri) {
    if (!StartsWithNoCase(uri, "file:"))
        return std::nullopt;
    std::string_view rest = uri.substr(5);
    std::string_view host;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        host = rest.substr(0, slash);
        // The size test makes the prefix test an exact, case-blind match.
        const bool localhost = host.size() == 9 && StartsWithNoCase(host, "localhost");
#ifdef _WIN32
        // file://server/share/x is the network path \\server\share\x.
        if (localhost)
            host = {};
#else
        // On POSIX only an empty host or localhost names this machine.
        if (!host.empty() && !localhost)
            return std::nullopt;
#endif
        rest.remove_prefix(slash);
    }
    // The path must start with '/': "file:tmp/x" is refused.
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    // Checked before decoding, so an escaped "%3F" stays part of a name.
    if (rest.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    auto path = PercentDecoded(rest);
    // A decoded NUL would cut the path short in system calls, so it is refused.
    if (!path || path->empty() || path->find('\0') != std::string::npos)
        return std::nullopt;
#ifdef _WIN32
    // "/C:/x/y" is C:\x\y; the names are UTF-8, as every path on Windows here.
    if (host.empty() && path->size() >= 3 && (*path)[2] == ':')
        path->erase(0, 1);
    else if (!host.empty())
        path->insert(0, "//" + std::string(host));
    std::replace(path->begin(), path->end(), '/', kSeparator);
#endif
    return path;
}

}  // namespace

std::optional<std::vector<std::string>> LocalPathsFromUriList(std::string_view uriList) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < uriList.size()) {
        std::size_t end = uriList.find('\n', start);
        if (end == std::string_view::npos)
            end = uriList.size();
        std::string_view line = uriList.substr(start, end - start);
        // Moves past the '\n'; a last line without one ends the loop.
        start = end + 1;
        // Lines of a uri-list may end in CRLF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        auto path = LocalPathOfUri(line);
        if (!path)
            return std::nullopt;
        paths.push_back(std::move(*path));
    }
    // A payload of only blank and '#' lines names no path.
    if (paths.empty())
        return std::nullopt;
    return paths;
}

bool AcceptsDrop(std::string_view uriList) {
    return LocalPathsFromUriList(uriList).has_value();
}

bool IsDropFolder(const std::string& path, FileSystem& fs) noexcept {
    try {
        if (!fs.isFolder(path))
            return false;
        // isFolder follows links but attributes reads the path itself; on Linux a link to a folder
        // carries kHidden and kSystem, so it is added as one row.
        const int value = fs.attributes(path);
        return (value & attr::kDirectory) != 0 && (value & attr::kHidden) == 0 &&
               (value & attr::kSystem) == 0;
    } catch (...) {
        return false;
    }
}

int DropPaths(FileList& list, const std::vector<std::string>& paths, const ScanServices& services) {
    int cutShort = 0;
    for (const std::string& path : paths) {
        if (!IsDropFolder(path, services.fs)) {
            list.AppendListRow(path);
            continue;
        }
        try {
            // The folder is given with a trailing separator; its subfolders are listed first, then
            // every file of the list is added with "*.*".
            FolderList folders{path + kSeparator};
            ListSubfolders(folders, true, services);
            AddFolderFiles(folders, "*.*", list, services.fs);
        } catch (...) {
            // No report for a drop: the files found so far stay, and the
            // next dropped path is handled.
            ++cutShort;
        }
    }
    return cutShort;
}

}  // namespace cleftwise
