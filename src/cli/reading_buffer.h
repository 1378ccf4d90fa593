// A stream buffer over a read function that tells a failed read from the
// end of the input, for standard input and --files-from lists.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <streambuf>
#include <string>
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

// Why a read failed, from its errno; a descriptor that is not open (a
// program started with its standard input closed) is said to be closed.
std::string ReadFailureReason(int err);

}  // namespace cleftwise
