/*
 * Implements the two stream buffers, each over 64 KiB of storage. ReadingBuffer refills its get
 * area from its read function only when it is used up, and throws ReadError on a failed read so a
 * failure is never taken for the end. WritingBuffer collects bytes and hands them to its write
 * function when full, on sync and at destruction; its first failure is kept and stops all later
 * writing.
 */
#include "cli/reading_buffer.h"

#include <algorithm>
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
    // Throwing rather than returning eof keeps the stream from taking a failed read for the end of
    // the input.
    if (n < 0)
        throw ReadError("Cannot read " + what_ + ": " + ReadFailureReason(errno));
    if (n == 0)
        return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
}

WritingBuffer::WritingBuffer(Write write) : write_(std::move(write)), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

WritingBuffer::~WritingBuffer() {
    drain();
}

bool WritingBuffer::drain() {
    const char* at = pbase();
    // A partial count advances at and the rest is written again from there; EINTR retries the same
    // bytes.
    while (at < pptr() && failure_ == 0) {
        const long long n = write_(at, static_cast<std::size_t>(pptr() - at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A failure with errno unset is kept as EIO, so failure_ still marks it.
            failure_ = errno != 0 ? errno : EIO;
        } else {
            at += n;
        }
    }
    // The area is emptied even after a failure: bytes not written are dropped, and later output is
    // buffered and dropped the same way.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return failure_ == 0;
}

WritingBuffer::int_type WritingBuffer::overflow(int_type c) {
    if (!drain())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize WritingBuffer::xsputn(const char* data, std::streamsize size) {
    std::streamsize done = 0;
    while (done < size) {
        // Example: 100 KiB into an empty buffer copies 64 KiB, drains it, then copies the last 36
        // KiB, which wait for the next flush.
        if (pptr() == epptr() && !drain())
            return done;
        const std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), size - done);
        std::copy(data + done, data + done + room, pptr());
        pbump(static_cast<int>(room));
        done += room;
    }
    return done;
}

int WritingBuffer::sync() {
    return drain() ? 0 : -1;
}

std::string ReadFailure(std::string_view what) {
    try {
        // Rethrows the exception being handled, so this may be called only inside a catch block.
        throw;
    } catch (const ReadError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return "Cannot read " + std::string(what) + ": " + e.what();
    } catch (...) {
        return "Cannot read " + std::string(what);
    }
}

std::string ReadFailureReason(int err) {
    if (err == EBADF)
        return "it is closed";
    return std::generic_category().message(err);
}

}  // namespace cleftwise
