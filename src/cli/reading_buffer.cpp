#include "cli/reading_buffer.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace cleftwise {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

ReadingBuffer::ReadingBuffer(Read read, std::string what)
    : read_(std::move(read)), what_(std::move(what)), buffer_(kBufferSize) {}

ReadingBuffer::int_type ReadingBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    const long long n = read_(buffer_.data(), buffer_.size());
    if (n < 0)
        throw ReadError("Cannot read " + what_ + ": " + ReadFailureReason(errno));
    if (n == 0)
        return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
}

std::string ReadFailureReason(int err) {
    if (err == EBADF)
        return "it is closed";
    return std::generic_category().message(err);
}

}  // namespace cleftwise
