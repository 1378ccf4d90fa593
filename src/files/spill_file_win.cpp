// The spill file on Windows: a file in the user's temporary folder that the
// system deletes when it is closed, written and read at given offsets; one
// lock keeps reads from several threads apart.
#include "files/spill_file.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/report.h"
#include "files/native_path.h"

namespace cleftwise {

namespace {

// Turns a Win32 error code into the system's text for it through std::system_category, which on
// Windows maps such codes to their messages.
std::string SystemErrorMessage(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

// Keeps the pieces' bytes behind one handle: append() writes at the end it tracks in size_, and
// read() fetches any range already appended.
class SpillFile final : public SpillStore {
public:
    SpillFile(HANDLE file, std::string folder) : file_(file), folder_(std::move(folder)) {}
    ~SpillFile() override { ::CloseHandle(file_); }
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Writes in parts of at most 2^30 bytes because WriteFile takes a DWORD count, and each part
    // goes to size_ + done through the OVERLAPPED offset. A call that writes nothing is reported
    // as a full disk. size_ grows only after every byte is written, so after a failure the next
    // append starts at the old end.
    void append(std::string_view bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const DWORD part =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            OVERLAPPED at = At(size_ + done);
            DWORD n = 0;
            if (!::WriteFile(file_, bytes.data() + done, part, &n, &at))
                fail("write", ::GetLastError());
            if (n == 0)
                fail("write", ERROR_DISK_FULL);
            done += n;
        }
        size_ += bytes.size();
    }

    // The lock makes reads on several threads take turns. Each call reads the whole range or
    // throws, and a read that returns zero bytes is reported as the end of the file.
    void read(std::uint64_t offset, std::size_t n, char* to) const override {
        std::lock_guard<std::mutex> lock(reading_);
        while (n > 0) {
            const DWORD part = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
            OVERLAPPED at = At(offset);
            DWORD got = 0;
            if (!::ReadFile(file_, to, part, &got, &at))
                fail("read", ::GetLastError());
            if (got == 0)
                fail("read", ERROR_HANDLE_EOF);
            offset += got;
            to += got;
            n -= got;
        }
    }

private:
    // Splits a 64-bit offset into the two 32-bit halves OVERLAPPED carries; for example,
    // 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    static OVERLAPPED At(std::uint64_t offset) {
        OVERLAPPED o = {};
        o.Offset = static_cast<DWORD>(offset);
        o.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return o;
    }
    [[noreturn]] void fail(const char* what, DWORD error) const {
        throw Failure(std::string("Cannot ") + what + " the temporary file of the pieces in " +
                      folder_ + ": " + SystemErrorMessage(error));
    }

    HANDLE file_;
    std::string folder_;
    std::uint64_t size_ = 0;
    mutable std::mutex reading_;
};

}  // namespace

std::unique_ptr<SpillStore> OpenSpillFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    // A result above MAX_PATH is the length GetTempPathW would need rather than a path written
    // into the buffer, so it is refused like a failure.
    if (length == 0 || length > MAX_PATH) {
        throw Failure("Cannot find the temporary folder for the pieces: " +
                      SystemErrorMessage(::GetLastError()));
    }
    const std::string shown = Narrow(folder);
    wchar_t name[MAX_PATH];
    // With 0 as the unique number, GetTempFileNameW picks a name from the prefix and creates the
    // empty file, so the name is taken before it is reopened below.
    if (::GetTempFileNameW(folder, L"clw", 0, name) == 0) {
        throw Failure("Cannot make a temporary file for the pieces in " + shown + ": " +
                      SystemErrorMessage(::GetLastError()));
    }
    // GetTempFileNameW made the file; it is opened again to be deleted on close.
    const HANDLE file =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // A failed reopen removes the file GetTempFileNameW made by name, since no handle exists that
    // would delete it on close.
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(name);
        throw Failure("Cannot make a temporary file for the pieces in " + shown + ": " +
                      SystemErrorMessage(error));
    }
    // The folder's narrow text is kept only for the messages that fail() builds.
    return std::make_unique<SpillFile>(file, shown);
}

}  // namespace cleftwise
