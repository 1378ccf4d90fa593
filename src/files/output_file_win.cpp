// The Windows half of OutputFile: a named temporary file beside the target,
// shared for reading only while it is written, the wide Win32 calls, and
// MoveFileExW into place.
#include "files/output_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/report.h"
#include "files/byte_file.h"
#include "files/native_path.h"
#include "files/output_file_parts.h"

namespace cleftwise {

using namespace output_parts;
namespace fs = std::filesystem;

namespace {

std::string SystemErrorMessage(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

// "\\?\C:\x" and "\\?\UNC\server\share\x" as "C:\x" and "\\server\share\x".
std::string WithoutLongPrefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\" + path.substr(7);
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    return Narrow(path);
}

// A handle that reaches the path (links followed) without read or write
// access; INVALID_HANDLE_VALUE with the error set when it can't.
HANDLE OpenForQuery(const std::string& path) {
    return ::CreateFileW(Widen(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The documented head of a symbolic link's reparse data (REPARSE_DATA_BUFFER
// for IO_REPARSE_TAG_SYMLINK); the names follow it.
struct SymbolicLinkData {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteNameOffset;
    USHORT substituteNameLength;
    USHORT printNameOffset;
    USHORT printNameLength;
    ULONG flags;
};

// The path a symbolic link holds, as written into it (relative or not);
// false when the path is no symbolic link.
bool ReadLink(const std::string& path, std::string& link) {
    HANDLE h = ::CreateFileW(
        Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const BOOL ok = ::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &got, nullptr);
    ::CloseHandle(h);
    SymbolicLinkData data;
    if (!ok || got < sizeof data)
        return false;
    std::memcpy(&data, buffer.data(), sizeof data);
    if (data.tag != IO_REPARSE_TAG_SYMLINK)
        return false;
    const bool printName = data.printNameLength > 0;
    const std::size_t offset = printName ? data.printNameOffset : data.substituteNameOffset;
    const std::size_t length = printName ? data.printNameLength : data.substituteNameLength;
    if (sizeof data + offset + length > got)
        return false;
    std::wstring text(length / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), buffer.data() + sizeof data + offset, text.size() * sizeof(wchar_t));
    if (text.rfind(L"\\??\\", 0) == 0)
        text = L"\\\\?\\" + text.substr(4);
    link = WithoutLongPrefix(text);
    return true;
}

// Names on Windows compare without case: one spelling for all of them.
std::string UpperCase(const std::string& text) {
    std::wstring wide = Widen(text);
    if (!wide.empty())
        ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Narrow(wide);
}

}  // namespace

namespace output_parts {

// Any reparse point other than a symbolic link (a mount point, a cloud file)
// is its own target.
bool FollowLinks(const std::string& path, std::string& target, std::string& why) {
    target = path;
    for (int hops = 0;; ++hops) {
        const DWORD attributes = ::GetFileAttributesW(Widen(target).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            if (hops > 0 && attributes == INVALID_FILE_ATTRIBUTES) {
                why = "it is a symbolic link to " + target + ", which does not exist";
                return false;
            }
            return true;
        }
        std::string link;
        if (!ReadLink(target, link))
            return true;
        if (hops == 40) {
            why = SystemErrorMessage(ERROR_CANT_RESOLVE_FILENAME);
            return false;
        }
        target = PathRootLength(link) > 0 ? link : Join(FolderOf(target), link);
    }
}

// The identity of a folder: its volume's serial number and its file index,
// or, when it can't be opened, nothing.
std::string FolderIdentity(const std::string& folder) {
    HANDLE h = OpenForQuery(folder);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!ok)
        return {};
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                          info.nFileIndexLow) +
           "\\";
}

std::string IdentityIn(const std::string& folderIdentity, const std::string& target) {
    if (folderIdentity.empty()) {
        std::error_code ec;
        auto absolute = fs::absolute(NativePath(target), ec);
        return UpperCase(PathText(ec ? NativePath(target) : absolute.lexically_normal()));
    }
    return folderIdentity + UpperCase(NameOf(target));
}

}  // namespace output_parts

namespace {

// Whether the file that a write of outputPath replaces (its links followed
// to target) exists, with its attributes; throws Failure when it must not be
// replaced: a folder, anything but a file on a disk, a read-only file.
bool ExistingTarget(const std::string& outputPath, const std::string& target, DWORD& attributes) {
    attributes = ::GetFileAttributesW(Widen(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return false;
        throw Failure("Cannot write " + outputPath + ": " + SystemErrorMessage(error));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw Failure("Cannot create the output file, a folder has its name: " + outputPath);
    HANDLE h = OpenForQuery(target);
    const bool diskFile = h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK;
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    if (!diskFile)
        throw Failure("Cannot write " + outputPath + ": it is not a regular file");
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        throw Failure("Cannot write " + outputPath + ": the file is read-only");
    return true;
}

// Creates a named temporary file in the folder. Only reading is shared: no
// other run can remove it while it is open. INVALID_HANDLE_VALUE with the
// error set when it can't be made.
HANDLE CreateNamedTemporary(const std::string& folder, std::string& path) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = Join(folder, TemporaryName());
        HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return h;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

std::int64_t TimeValue(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

FILETIME FileTimeOf(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(bits & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(bits >> 32);
    return time;
}

// The attributes a replaced file hands on to its successor.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

}  // namespace

// Windows writes by path: the folder is only named.
ResultsFolder::~ResultsFolder() = default;

void ResultsFolder::open(const std::string& path) noexcept {
    try {
        path_ = path;
    } catch (...) {
    }
}

void TemporarySweeper::sweep(const std::string& folder) noexcept {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        std::error_code ec;
        std::string key = PathText(fs::weakly_canonical(NativePath(folder), ec));
        if (ec || !swept_.insert(key).second)
            return;
        WIN32_FIND_DATAW data;
        const std::string dir = Join(folder, "");
        HANDLE find = ::FindFirstFileW(Widen(dir + "*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::string name = Narrow(data.cFileName);
            // A file that its writer still holds open cannot be removed.
            if (IsTemporaryFileName(name) && ::DeleteFileW(Widen(dir + name).c_str()))
                ++removed_;
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    } catch (...) {
    }
}

void OutputFile::open(const std::string& outputPath, const std::string& inputPath,
                      const WriteOptions& options) {
    discard();
    output_ = outputPath;
    options_ = options;
    replacing_ = false;
    replacingInput_ = false;
    synced_ = false;
    std::string why;
    if (!FollowLinks(outputPath, target_, why))
        throw Failure("Cannot write " + outputPath + ": " + why);
    folder_ = FolderOf(target_);
    DWORD oldAttributes = 0;
    replacing_ = ExistingTarget(outputPath, target_, oldAttributes);
    replacedAttributes_ = replacing_ ? (oldAttributes & kKeptAttributes) : 0;

    WIN32_FILE_ATTRIBUTE_DATA input;
    if (::GetFileAttributesExW(Widen(inputPath).c_str(), GetFileExInfoStandard, &input)) {
        inputTimes_[0] = TimeValue(input.ftLastAccessTime);
        inputTimes_[2] = TimeValue(input.ftLastWriteTime);
        if (replacing_) {
            // The same file under another spelling: the one copy of its data.
            std::string inputTarget;
            std::string ignored;
            FollowLinks(inputPath, inputTarget, ignored);
            replacingInput_ = WriteIdentity(inputTarget) == WriteIdentity(target_);
        }
    }
    if (options_.makeFolders && !replacing_) {
        std::error_code ec;
        fs::create_directories(NativePath(folder_), ec);
        if (ec)
            throw Failure("Cannot create the folder " + folder_ + ": " + ec.message());
    }
    if (options_.sweeper)
        options_.sweeper->sweep(folder_);
    HANDLE h = CreateNamedTemporary(folder_, temporary_);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        temporary_.clear();
        throw Failure("Cannot create the output file " + outputPath + ": " +
                      SystemErrorMessage(error));
    }
    file_ = h;
}

int CurrentCreationMask() noexcept {
    return 0;
}

void OutputFile::openInput(const std::string& inputPath, ByteFile& input) {
    if (!input.openRead(inputPath))
        throw Failure("Cannot open " + inputPath + ": " + std::generic_category().message(errno));
}

void OutputFile::check(const std::string& outputPath, const std::string& inputPath,
                       const WriteOptions& options) {
    (void)inputPath;
    std::string target, why;
    if (!FollowLinks(outputPath, target, why))
        throw Failure("Cannot write " + outputPath + ": " + why);
    DWORD attributes = 0;
    ExistingTarget(outputPath, target, attributes);
    // The temporary file is made in the target's folder.
    const std::string folder = FolderOf(target);
    const DWORD folderAttributes = ::GetFileAttributesW(Widen(folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && options.makeFolders)
            return;
        throw Failure("Cannot create the output file " + outputPath + ": " +
                      SystemErrorMessage(error));
    }
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw Failure("Cannot create the output file " + outputPath + ": " +
                      SystemErrorMessage(ERROR_DIRECTORY));
}

bool OutputFile::write(const char* data, std::size_t size) {
    written_ += size;
    while (size > 0) {
        const DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(static_cast<HANDLE>(file_), data, part, &written, nullptr)) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

void OutputFile::commit() {
    auto fail = [&](const std::string& what, DWORD error) {
        discard();
        throw Failure(what + output_ + ": " + SystemErrorMessage(error));
    };
    HANDLE h = static_cast<HANDLE>(file_);
    if (options_.keepTimes) {
        const FILETIME access = FileTimeOf(inputTimes_[0]);
        const FILETIME modified = FileTimeOf(inputTimes_[2]);
        if (!::SetFileTime(h, nullptr, &access, &modified))
            fail("Cannot set the times of ", ::GetLastError());
    }
    // A file replaced by its own result was the only copy of its data: it is
    // given up only once the new content is on the disk.
    if (replacingInput_ && !synced_ && !::FlushFileBuffers(h))
        fail("Cannot write ", ::GetLastError());
    const BOOL closed = ::CloseHandle(h);
    file_ = nullptr;
    if (!closed)
        fail("Cannot write ", ::GetLastError());
    if (replacedAttributes_ != 0)
        (void)::SetFileAttributesW(Widen(temporary_).c_str(), replacedAttributes_);

    if (replacing_ && !options_.backupSuffix.empty()) {
        // The old file, copied with its attributes and times, then renamed
        // over the backup name in one step.
        std::string copy;
        HANDLE reserved = CreateNamedTemporary(folder_, copy);
        if (reserved == INVALID_HANDLE_VALUE)
            fail("Cannot keep a backup of ", ::GetLastError());
        ::CloseHandle(reserved);
        const std::wstring wideCopy = Widen(copy);
        if (!::CopyFileW(Widen(target_).c_str(), wideCopy.c_str(), FALSE) ||
            !::MoveFileExW(wideCopy.c_str(), Widen(target_ + options_.backupSuffix).c_str(),
                           kMoveFlags)) {
            const DWORD error = ::GetLastError();
            ::DeleteFileW(wideCopy.c_str());
            fail("Cannot keep a backup of ", error);
        }
    }
    if (!::MoveFileExW(Widen(temporary_).c_str(), Widen(target_).c_str(), kMoveFlags))
        fail("Cannot replace ", ::GetLastError());
    temporary_.clear();
}

void OutputFile::discard() noexcept {
    if (file_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(file_));
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        try {
            ::DeleteFileW(Widen(temporary_).c_str());
        } catch (...) {
        }
        temporary_.clear();
    }
}

// Windows flushes each file that replaces its input on its own, in commit().
void SyncBatch::syncAll(const Files&) noexcept {}

std::uint64_t AllowOpenDescriptors(std::uint64_t count) noexcept {
    return count;  // handles have no such limit
}

void OutputFile::startWriteback() noexcept {}

}  // namespace cleftwise
