// The command line's --folder: every file below a folder, walked as find
// walks it. The window's "Add All Files In Folder" keeps its own rules
// (folder_scan.h); this walk has none of them: no length limit on paths,
// every name taken byte for byte (a "~", a "?", control bytes, bytes of no
// encoding), and hidden files and folders (names starting with ".") left
// out unless asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "folders/file_system.h"
#include "folders/scan_filter.h"

namespace cleftwise {

struct WalkRules {
    // Names of the files taken: those that one of WildcardMatch's patterns
    // matches ("*" for all).
    std::vector<std::string> patterns = {"*"};
    // Take hidden files and enter hidden folders.
    bool hidden = false;
};

// Appends to files the path of every file below the folder (given without a
// trailing separator, or the root), depth first: a folder's files in name
// order (bytes compared), then each of its folders in name order. A file
// is a regular file or a link to one. Links to folders below the start are
// not followed (no loops); the start itself may be a link. Everything left
// out goes to the filter's leftOut with its reason, once: hidden files and
// folders, names the pattern does not match, what is not a file, links to
// folders, folders that can't be listed; the filter decides on the rest
// (enterFolder, takeFile).
void WalkFolderTree(const std::string& folder, const WalkRules& rules, FileSystem& fs,
                    ScanFilter& filter, std::vector<std::string>& files);

}  // namespace cleftwise
