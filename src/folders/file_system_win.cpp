// The folder scan's file system on Windows: the wide Win32 calls, so that
// every name arrives whole (as UTF-8) whatever the ANSI code page.
#include <windows.h>

#include <system_error>

#include "files/fs.h"
#include "files/native_path.h"
#include "folders/file_system.h"

namespace cleftwise {

namespace {

// The attributes the scan and the collection know; the rest (compressed,
// not content indexed, ...) is left out so that whole values compare.
constexpr DWORD kKnownAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;

static_assert(FILE_ATTRIBUTE_READONLY == attr::kReadOnly &&
              FILE_ATTRIBUTE_HIDDEN == attr::kHidden && FILE_ATTRIBUTE_SYSTEM == attr::kSystem &&
              FILE_ATTRIBUTE_DIRECTORY == attr::kDirectory &&
              FILE_ATTRIBUTE_ARCHIVE == attr::kArchive &&
              FILE_ATTRIBUTE_REPARSE_POINT == attr::kReparsePoint);

int AttributeValue(DWORD attributes) {
    return static_cast<int>(attributes & kKnownAttributes);
}

FileSystemError SystemError(DWORD error, const std::string& path) {
    FileSystemError::Kind kind = FileSystemError::Kind::Other;
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            kind = FileSystemError::Kind::PermissionDenied;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
            kind = FileSystemError::Kind::PathNotFound;
            break;
        default:
            break;
    }
    const std::string message = std::system_category().message(static_cast<int>(error));
    return FileSystemError(kind, message + ": " + path);
}

std::string WithSeparator(const std::string& folder) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder;
    return folder + kSeparator;
}

// Lists a folder's entries other than "." and "..", calling visit with each
// entry's name (UTF-8) and its find data. Throws FileSystemError.
template <typename Visit>
void ListFolder(const std::string& folder, Visit&& visit) {
    WIN32_FIND_DATAW data;
    const std::wstring pattern = Widen(WithSeparator(folder) + "*");
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)  // an empty drive root lists nothing, not even "."
            return;
        throw SystemError(error, folder);
    }
    do {
        const std::wstring_view name(data.cFileName);
        if (name != L"." && name != L"..")
            visit(Narrow(name), data);
    } while (::FindNextFileW(find, &data));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES)
        throw SystemError(error, folder);
}

// Whether the path (links followed) is a file on a disk that the system lets
// us reach, asking for no read or write access. Devices ("NUL", "COM1"),
// pipes and folders give false.
bool IsReachableDiskFile(const std::wstring& path) {
    HANDLE h =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool file = ::GetFileType(h) == FILE_TYPE_DISK &&
                      ::GetFileInformationByHandle(h, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(h);
    return file;
}

class WindowsFileSystem final : public FileSystem {
public:
    bool isFolder(const std::string& path) noexcept override {
        try {
            if (path.empty())
                return false;
            const DWORD a = ::GetFileAttributesW(Widen(path).c_str());
            return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
        } catch (...) {
            return false;
        }
    }

    FolderInfo folderInfo(const std::string& folder) override {
        FolderInfo info;
        info.attributes = attributes(folder);
        if ((info.attributes & attr::kDirectory) == 0) {
            throw FileSystemError(FileSystemError::Kind::PathNotFound, "Not a folder: " + folder);
        }
        info.isRoot = IsRootPath(folder);
        return info;
    }

    int attributes(const std::string& path) override {
        // A root is asked with its separator ("C:" alone is the drive's current folder);
        // any other path without, as a link is asked for itself.
        const std::string p = WithoutTrailingSeparators(path);
        if (p.empty())
            throw SystemError(ERROR_FILE_NOT_FOUND, path);
        const DWORD a = ::GetFileAttributesW(Widen(p).c_str());
        if (a == INVALID_FILE_ATTRIBUTES)
            throw SystemError(::GetLastError(), path);
        return AttributeValue(a);
    }

    std::vector<std::string> subFolderNames(const std::string& folder) override {
        std::vector<std::string> names;
        ListFolder(folder, [&](std::string name, const WIN32_FIND_DATAW& data) {
            // A link to a folder carries the folder attribute itself.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                names.push_back(std::move(name));
        });
        return names;
    }

    std::vector<FileEntry> openableFiles(const std::string& folder,
                                         const std::function<bool(std::string_view)>& wanted,
                                         const NotCollectedHandler& notCollected) override {
        const std::string dir = WithSeparator(folder);
        std::vector<FileEntry> files;
        ListFolder(folder, [&](std::string name, const WIN32_FIND_DATAW& data) {
            // Folders and links to folders carry the folder attribute: the scan's.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return;
            if (!wanted(name)) {
                if (notCollected)
                    notCollected(name, NotCollected::NameNotWanted);
                return;
            }
            // A plain file found by the listing is a file; a link must lead to one.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                !IsReachableDiskFile(Widen(dir + name))) {
                if (notCollected)
                    notCollected(name, NotCollected::Unreachable);
                return;
            }
            files.push_back(FileEntry{std::move(name), AttributeValue(data.dwFileAttributes)});
        });
        return files;
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    static WindowsFileSystem instance;
    return instance;
}

}  // namespace cleftwise
