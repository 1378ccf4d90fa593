#include "filelist/paths.h"

#include "files/fs.h"

namespace cleftwise {

namespace {

// Replaces every pair of separators by one, scanning left to right without overlap.
void AppendCollapsed(std::string& out, std::string_view text, char sep) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i;
    }
}

}  // namespace

std::string CleanPathWith(std::string_view path, char sep, bool networkPrefix) {
    std::string out;
    out.reserve(path.size() + 2);
    if (path.empty() || path.front() != sep) {
        AppendCollapsed(out, path, sep);
        return out;
    }
    std::size_t k = 1;
    while (k < path.size() && path[k] == sep)
        ++k;
    out.push_back(sep);
    if (networkPrefix)
        out.push_back(sep);
    AppendCollapsed(out, path.substr(k), sep);
    return out;
}

std::string CleanPath(std::string_view path) noexcept {
    try {
#ifdef _WIN32
        return CleanPathWith(path, kSeparator, true);
#else
        return CleanPathWith(path, kSeparator, false);
#endif
    } catch (...) {
        return std::string(path);
    }
}

std::string FileNameOfPath(std::string_view path) {
#ifdef _WIN32
    // Windows takes "/" for a separator too, and no name can hold one.
    auto pos = path.find_last_of("\\/");
#else
    auto pos = path.rfind(kSeparator);
#endif
    if (pos == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(pos + 1));
}

}  // namespace cleftwise
