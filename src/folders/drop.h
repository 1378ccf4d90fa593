// Dropping files and folders onto the file list.
//
// Built into the cleftwise_folders library (not cleftwise_filelist), because a
// dropped folder is scanned with the folder scan, which itself builds on the
// file list: that keeps the libraries free of cycles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/folder_scan.h"

namespace cleftwise {

class FileList;

// The local paths named by a "text/uri-list" payload, in order, or nothing
// when it names no path or any of its addresses is not a local file
// ("file:" with no host or "localhost"). Percent escapes are decoded to bytes.
std::optional<std::vector<std::string>> LocalPathsFromUriList(std::string_view uriList);

// Drag-over rule: a drop is accepted only when its "text/uri-list" payload
// names local file paths (LocalPathsFromUriList gives paths); otherwise the
// drop effect becomes "none".
bool AcceptsDrop(std::string_view uriList);

// True when a dropped path is handled as a folder: an existing folder that is
// neither hidden nor system (on Linux: its name doesn't start with "." and it
// is not a symbolic link to a folder). Never fails.
bool IsDropFolder(const std::string& path, FileSystem& fs) noexcept;

// Adds the dropped paths in order: a folder contributes every file of its
// tree as "Add All Files In Folder" does with "*.*"; anything else becomes
// one row, unchanged. A failure while collecting one folder's files ends that
// folder only; the remaining paths are still handled. Returns the number of
// folders whose collection was cut short.
int DropPaths(FileList& list, const std::vector<std::string>& paths, const ScanServices& services);

}  // namespace cleftwise
