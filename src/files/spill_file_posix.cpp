// The spill file on POSIX: O_TMPFILE where the file system has it, else
// mkostemp() and unlink(); written and read with pwrite() and pread(), which
// take their offset and leave the descriptor's own alone, so that readers on
// several threads need no lock.
#include "files/spill_file.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "engine/report.h"

namespace cleftwise {

namespace {

std::string SystemMessage(int err) {
    return std::generic_category().message(err);
}

class SpillFile final : public SpillStore {
public:
    SpillFile(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
    ~SpillFile() override { ::close(fd_); }
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    void append(std::string_view bytes) override {
        // A write that fails half-way leaves size_ where it was: the next
        // append writes over what it left.
        std::size_t done = 0;
        while (done < bytes.size()) {
            checkOffset(size_ + done, bytes.size() - done);
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(size_ + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail("write", n < 0 ? errno : ENOSPC);
            done += static_cast<std::size_t>(n);
        }
        size_ += bytes.size();
    }

    void read(std::uint64_t offset, std::size_t n, char* to) const override {
        while (n > 0) {
            checkOffset(offset, n);
            const ssize_t got = ::pread(fd_, to, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                fail("read", got < 0 ? errno : EIO);
            offset += static_cast<std::size_t>(got);
            to += got;
            n -= static_cast<std::size_t>(got);
        }
    }

private:
    [[noreturn]] void fail(const char* what, int err) const {
        throw Failure(std::string("Cannot ") + what + " the temporary file of the pieces in " +
                      folder_ + ": " + SystemMessage(err));
    }
    // An offset the file's offsets can hold (off_t may be 32 bits).
    void checkOffset(std::uint64_t offset, std::size_t n) const {
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        if (offset > kMax || n > kMax - offset)
            fail("grow", EFBIG);
    }

    int fd_;
    std::string folder_;
    std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<SpillStore> OpenSpillFile() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
#endif
    if (fd < 0) {
        // No O_TMPFILE here, or not on this file system: a name that is
        // removed at once (mkostemp() says why when the folder is no good).
        std::string name = folder + "/cleftwise-pieces-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            throw Failure("Cannot make a temporary file for the pieces in " + folder + ": " +
                          SystemMessage(errno));
        }
        if (::unlink(name.c_str()) != 0) {
            const int err = errno;
            ::close(fd);
            throw Failure("Cannot remove the name of the temporary file " + name + ": " +
                          SystemMessage(err));
        }
    }
    return std::make_unique<SpillFile>(fd, folder);
}

}  // namespace cleftwise
