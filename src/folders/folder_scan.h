// The folder scan and the file collection of the add commands: a folder list
// grows level by level into every folder below its entries that the tool is
// willing to enter, and the files of those folders become rows of the list.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/file_system.h"
#include "folders/scan_filter.h"
#include "services/services.h"

namespace cleftwise {

class FileList;

// Ordered folder paths, each ending with the separator; duplicates allowed.
using FolderList = std::vector<std::string>;

// Paths (folder entries) and names at or above this many characters are not
// expanded or not taken.
inline constexpr std::size_t kMaxPathChars = 260;

struct ScanServices {
    FileSystem& fs;
    Yielder& yielder;
    ErrorReporter& reporter;  // the scan's own error report
    // The command line's filter: asked before a subfolder is appended and
    // told what the scan's rules leave out. None for the window.
    ScanFilter* filter = nullptr;
};

// Appends to the list every folder below its entries, level by level: first
// the entries' direct subfolders (grouped by parent, in listing order), then
// the next level, and so on. With recurse clear, only the direct subfolders.
// Folders worth 22 or 1046 (hidden system folders, links to folders) are
// neither expanded nor appended, unless they are the root. A folder that
// can't be listed (permission denied, gone) is dropped from the list with
// everything below it; other failures show the scan's error report.
void ListSubfolders(FolderList& list, bool recurse, const ScanServices& services);

// How names are read: UTF-8 (a multi-byte character counts as one code point)
// or one byte per character.
enum class NameEncoding { Utf8, SingleByte };

// The encoding of the current locale; the "C" locale counts as UTF-8, as the
// names on Linux are.
NameEncoding CurrentNameEncoding() noexcept;

// True when a folder name must not be entered: it holds a control character,
// a character from 127 to 159, "?", or bytes that are not valid in the
// encoding. An empty name is fine. Never fails.
bool HasBadNameChars(std::string_view name) noexcept;
bool HasBadNameChars(std::string_view name, NameEncoding encoding) noexcept;

// Number of characters of a text: code points where the bytes form valid
// UTF-8, one per byte elsewhere.
std::size_t CharacterCount(std::string_view text) noexcept;

// Case-insensitive wildcard match of a whole name: "*" matches any run of
// characters, "?" one character, and a pattern ending in ".*" also matches
// the names that the pattern without it matches ("*.*" matches "README").
bool WildcardMatch(std::string_view pattern, std::string_view name) noexcept;

// The files of the folder whose names match the pattern and that open as
// files (FileSystem::openableFiles: regular files, links followed, that the
// system lets us reach), with their attribute values, in listing order. No
// file is opened: each is checked once, as its folder is listed, and the
// collection relies on that check. File names are taken byte for byte:
// unlike folder names they are not checked against the locale's encoding.
// The handler, when given, is told every other entry that is not a folder.
// Throws on a listing failure.
std::vector<FileEntry> ListFilesInFolder(const std::string& folder, std::string_view pattern,
                                         FileSystem& fs,
                                         const NotCollectedHandler& notCollected = {});

// Told about a failure of the collection: the item (1 to 8) and what failed.
using CollectFailureHandler = std::function<void(int item, const std::string& description)>;

// Items of the collection, for failure handlers that map them to their steps.
namespace collect_item {
inline constexpr int kNextFolder = 1;
inline constexpr int kFolderPath = 2;
inline constexpr int kListing = 3;
inline constexpr int kNextName = 4;
inline constexpr int kTildeTest = 5;
inline constexpr int kFilePath = 6;
inline constexpr int kAddFile = 7;
inline constexpr int kNextEntry = 8;
}  // namespace collect_item

// For every folder of the list, in order, appends each of its files that
// match the pattern with AddListEntry, skipping names that begin with "~",
// files that don't open and files worth exactly 34 (hidden, not read-only).
// With a failure handler every failure is handed to it and the collection
// carries on (a folder whose listing fails contributes nothing); without one
// the first failure ends the collection and is thrown to the caller. A
// filter is asked about every file before it is added and told about the
// files the collection's own rules leave out: names the pattern does not
// match, entries that are not files, and the rules above.
void AddFolderFiles(const FolderList& list, std::string_view pattern, FileList& files,
                    FileSystem& fs, const CollectFailureHandler& onFailure = {},
                    ScanFilter* filter = nullptr);

}  // namespace cleftwise
