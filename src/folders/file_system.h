// The file-system calls of the folder scan and the file collection, behind a
// small interface so that tests can fix the listing order and inject failures
// for single folders. The real one works on POSIX calls, or on Windows on the
// wide Win32 calls (file_system_win.cpp).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cleftwise {

// Attribute flags; an attribute value is the sum of the flags that apply.
// On Windows they are the file's own attributes (FILE_ATTRIBUTE_READONLY,
// HIDDEN, SYSTEM, DIRECTORY, ARCHIVE, REPARSE_POINT have these values); no
// other attribute is passed on, so the scan's whole-value comparisons hold.
// On Linux: hidden = the name starts with "."; read-only = the owner may not
// write; archive = a regular file; reparse point = a symbolic link. A symbolic
// link to a folder is also hidden and system (1046 in all), so the scan never
// enters it below the start folder and links can't make the scan loop.
namespace attr {
inline constexpr int kReadOnly = 1;
inline constexpr int kHidden = 2;
inline constexpr int kSystem = 4;
inline constexpr int kDirectory = 16;
inline constexpr int kArchive = 32;
inline constexpr int kReparsePoint = 1024;

// Whole values the scan and the collection compare against.
inline constexpr int kHiddenSystemFolder = kDirectory + kHidden + kSystem;     // 22
inline constexpr int kHiddenSystemLink = kHiddenSystemFolder + kReparsePoint;  // 1046
inline constexpr int kHiddenArchiveFile = kHidden + kArchive;                  // 34
}  // namespace attr

// A failed file-system call. The scan tells "may not list" and "gone" apart
// from every other failure.
class FileSystemError : public std::runtime_error {
public:
    enum class Kind { PermissionDenied, PathNotFound, Other };
    FileSystemError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

    // The error for an errno value of a call on the path.
    static FileSystemError fromErrno(int error, const std::string& path);

private:
    Kind kind_;
};

// What the scan needs to know of a folder it opens.
struct FolderInfo {
    int attributes = 0;
    bool isRoot = false;  // the file-system root "/", or on Windows a drive's or share's root
};

// A file found in a folder listing.
struct FileEntry {
    std::string name;  // without folder part
    int attributes = 0;
};

// Why an entry of a folder listing that is not a folder is not among the
// openable files.
enum class NotCollected {
    NameNotWanted,  // the filter turned its name away
    NotAFile,       // a FIFO, a device or a socket, or a link to one
    Unreachable,    // a link that leads nowhere, or a name the system won't look up
};
using NotCollectedHandler = std::function<void(std::string_view name, NotCollected why)>;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when the path is an existing folder (links followed). Never fails.
    virtual bool isFolder(const std::string& path) noexcept = 0;
    // Opens the folder: its attribute value and whether it is the root.
    // Throws FileSystemError when the path is not an existing folder.
    virtual FolderInfo folderInfo(const std::string& folder) = 0;
    // Attribute value of any path (the path itself, a link is not followed).
    // Throws FileSystemError when it can't be read.
    virtual int attributes(const std::string& path) = 0;
    // Names of the direct subfolders (links to folders included), in the
    // order the file system lists them. Throws FileSystemError.
    virtual std::vector<std::string> subFolderNames(const std::string& folder) = 0;
    // The folder's entries that are not folders (hidden ones included), that
    // the filter accepts and that open as files, with their attribute values,
    // in listing order. An entry opens as a file when it is a regular file (a
    // link is followed) that the system lets us reach, asking for no read or
    // write access; no file is opened, so none blocks, and FIFOs, devices,
    // sockets and broken links are left out. Both tests are made as the
    // folder is listed. With a handler, every entry left out that is not a
    // folder nor a link to one is told to it, once; without one no name the
    // filter turns away is looked up. Throws FileSystemError when it can't
    // be listed.
    virtual std::vector<FileEntry> openableFiles(
        const std::string& folder, const std::function<bool(std::string_view)>& wanted,
        const NotCollectedHandler& notCollected) = 0;
};

// The file system of this machine.
FileSystem& RealFileSystem();

// The last component of a path, trailing separators ignored ("" for the root).
std::string LastPathComponent(const std::string& path);

// The path without its trailing separators; a root keeps its own ("/", or "C:\" on Windows).
std::string WithoutTrailingSeparators(const std::string& path);

}  // namespace cleftwise
