// Stream buffers over a read or a write function: reading tells a failed
// read from the end of the input (standard input and --files-from lists);
// writing keeps the reason of a failed write (standard output), so that a
// closed pipe and a full disk can be told apart.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace cleftwise {

// Thrown by ReadingBuffer when a read fails. An istream with badbit in its
// exceptions() passes it on (the standard streams set badbit and rethrow
// what their buffer threw); with the default mask the stream turns bad.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReadingBuffer final : public std::streambuf {
public:
    // Reads up to size bytes into data: the count, 0 at the end, or -1 with
    // errno set.
    using Read = std::function<long long(char* data, std::size_t size)>;

    // what names the input in the error: "standard input".
    ReadingBuffer(Read read, std::string what);

protected:
    int_type underflow() override;

private:
    Read read_;
    std::string what_;
    std::vector<char> buffer_;
};

class WritingBuffer final : public std::streambuf {
public:
    // Writes up to size bytes from data: the count written, or -1 with errno set.
    using Write = std::function<long long(const char* data, std::size_t size)>;

    explicit WritingBuffer(Write write);
    ~WritingBuffer() override;
    WritingBuffer(const WritingBuffer&) = delete;
    WritingBuffer& operator=(const WritingBuffer&) = delete;

    // The errno of the first write that failed; 0 while none has. Once one
    // has, nothing more is written.
    int failure() const noexcept { return failure_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool drain();

    Write write_;
    std::vector<char> buffer_;
    int failure_ = 0;
};

// Why a read failed, from its errno; a descriptor that is not open (a
// program started with its standard input closed) is said to be closed.
std::string ReadFailureReason(int err);

// Makes a stream pass on what its buffer throws when a read fails, for as
// long as it lives, instead of only turning bad.
class ReadFailuresThrow {
public:
    explicit ReadFailuresThrow(std::istream& in) : in_(in), mask_(in.exceptions()) {
        in_.exceptions(mask_ | std::ios::badbit);
    }
    ~ReadFailuresThrow() {
        try {
            in_.exceptions(mask_);
        } catch (...) {
            // A bad stream with the old mask: nothing is read from it again.
        }
    }
    ReadFailuresThrow(const ReadFailuresThrow&) = delete;
    ReadFailuresThrow& operator=(const ReadFailuresThrow&) = delete;

private:
    std::istream& in_;
    std::ios::iostate mask_;
};

// Why reading failed, from the exception being handled: a ReadError says it
// in full; anything else is put after "Cannot read " and the input's name.
std::string ReadFailure(std::string_view what);

}  // namespace cleftwise
