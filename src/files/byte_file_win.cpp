// ByteFile on Windows: a C stream opened by its wide name.
#include "files/byte_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

#include "files/native_path.h"

namespace cleftwise {

ByteFile::~ByteFile() {
    close();
}

bool ByteFile::openRead(const std::string& path, bool withoutWaiting) {
    (void)withoutWaiting;  // no FIFOs to wait for
    // Binary mode passes the bytes through without newline translation, and the wide name opens
    // paths outside the ANSI code page. On failure file_ stays null.
    file_ = ::_wfopen(Widen(path).c_str(), L"rb");
    if (file_ == nullptr)
        return false;
    struct _stat64 st;
    // Size and time are kept only for regular files; otherwise openSize_ stays -1, which makes
    // changedSinceOpen and regularLargerThan false and peekHead return -2.
    if (::_fstat64(::_fileno(static_cast<std::FILE*>(file_)), &st) == 0 &&
        (st.st_mode & _S_IFREG) != 0) {
        openSize_ = st.st_size;
        openTime_ = st.st_mtime;
    }
    return true;
}

bool ByteFile::changedSinceOpen() const {
    struct _stat64 st;
    if (file_ == nullptr || openSize_ < 0 ||
        ::_fstat64(::_fileno(static_cast<std::FILE*>(file_)), &st) != 0)
        return false;
    // Only the size and the whole-second modification time are compared.
    return st.st_size != openSize_ || st.st_mtime != openTime_;
}

bool ByteFile::regularLargerThan(std::uint64_t bytes) const {
    return openSize_ >= 0 && static_cast<std::uint64_t>(openSize_) > bytes;
}

bool ByteFile::onKernelFileSystem() const {
    return false;
}

long long ByteFile::peekHead(char* data, std::size_t size) {
    auto* f = static_cast<std::FILE*>(file_);
    if (f == nullptr || openSize_ < 0)
        return -2;
    // Reads from the stream's current position and seeks back there, so the next read starts where
    // it would have.
    const long long position = ::_ftelli64(f);
    const std::size_t got = std::fread(data, 1, size, f);
    if (got < size && std::ferror(f))
        return -1;
    if (position < 0 || ::_fseeki64(f, position, SEEK_SET) != 0)
        return -1;
    return static_cast<long long>(got);
}

long long ByteFile::readFull(char* data, std::size_t size) {
    auto* f = static_cast<std::FILE*>(file_);
    // A count below size without a stream error means the file ended.
    std::size_t got = std::fread(data, 1, size, f);
    if (got < size && std::ferror(f))
        return -1;
    return static_cast<long long>(got);
}

long long ByteFile::readChunk(char* buffer, std::size_t size, const char** data) {
    *data = buffer;
    // Always reads into buffer; nothing is mapped here.
    return readFull(buffer, size);
}

bool ByteFile::pageFailed() const {
    return false;
}

bool ByteFile::close() {
    if (!file_)
        return true;
    int rc = std::fclose(static_cast<std::FILE*>(file_));
    // The stream is gone even when fclose fails, so the pointer is cleared either way.
    file_ = nullptr;
    return rc == 0;
}

}  // namespace cleftwise
