// The console on POSIX: argv as it is, and the standard streams untouched.
#include "cli/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cli/reading_buffer.h"

namespace cleftwise {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool InputIsTerminal() {
    return ::isatty(0) != 0;
}

bool InputWaits() {
    pollfd input{0, POLLIN, 0};
    int n;
    do {
        n = ::poll(&input, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

std::istream& StandardInput() {
    // Descriptor 0 not open: the program was started with "<&-". A file
    // opened later would get descriptor 0 and be read as standard input, so
    // /dev/null holds its place, and reads still fail as on a closed input.
    static const bool closed = [] {
        if (::fcntl(0, F_GETFD) != -1 || errno != EBADF)
            return false;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held > 0)
            ::close(held);
        return true;
    }();
    static ReadingBuffer buffer(
        [](char* data, std::size_t size) -> long long {
            if (closed) {
                errno = EBADF;
                return -1;
            }
            ssize_t n;
            do {
                n = ::read(0, data, size);
            } while (n < 0 && errno == EINTR);
            return n;
        },
        "standard input");
    static std::istream in(&buffer);
    return in;
}

namespace {

WritingBuffer& OutputBuffer() {
    static WritingBuffer buffer(
        [](const char* data, std::size_t size) -> long long { return ::write(1, data, size); });
    return buffer;
}

}  // namespace

std::ostream& StandardOutput() {
    static std::ostream out(&OutputBuffer());
    return out;
}

int StandardOutputFailure() {
    return OutputBuffer().failure();
}

std::ostream& StandardError() {
    static WritingBuffer buffer(
        [](const char* data, std::size_t size) -> long long { return ::write(2, data, size); });
    static std::ostream err(&buffer);
    return err;
}

bool PrepareOutput() {
    return ::isatty(1) != 0;
}

}  // namespace cleftwise
