// An input's chunks as the transform takes them: its bytes, or for a file
// in an encoding (see text_encoding.h) its characters decoded into UTF-8,
// with each result encoded back. Shared by the conversion of a file and
// the scans that write nothing (a dry run, a diff, the preview).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "files/text_encoding.h"

namespace cleftwise {

class ByteFile;

// How a run reads the file at path, in words for the window's list: "UTF-16
// LE (byte-order mark)" for a file with a mark, the unmarked encoding's name
// for one without, and empty for plain bytes or a file that can't be looked
// at without waiting (a FIFO) or at all. Reads at most four bytes.
std::string DescribeFileEncoding(const std::string& path, const FileEncoding& unmarked);

class TextChunks {
public:
    // Reads the next chunk of plain bytes (size as asked) as ByteFile::readChunk
    // does: the count, with *data at the bytes, or -1 with errno set.
    using ReadBytes = std::function<long long(char* buffer, std::size_t size, const char** data)>;

    TextChunks(ByteFile& input, const std::string& inputPath, std::size_t chunkSize,
               const FileEncoding& unmarked);

    // Tells the encoding from the file's first bytes where they can be read
    // twice (a regular file); other files are told as the first chunk is
    // read. Throws Failure.
    void chooseEarly();
    // Whether the file is decoded (known after chooseEarly() on a regular
    // file, else after the first next()).
    bool decoded() const { return codec_.has_value(); }
    // The file's encoding as users see it ("bytes" for plain bytes), and
    // the byte-order mark its results start with.
    const std::string& label() const { return label_; }
    const std::string& mark() const { return mark_; }

    // The next chunk: its size with *chunk at it (0 at the end), or -1
    // with errno set. Plain bytes come from readBytes into buffer (chunkSize
    // bytes); a decoded chunk is held here. Throws Failure for bytes that
    // are not valid in the file's encoding.
    long long next(char* buffer, const char** chunk, const ReadBytes& readBytes);
    // The bytes of the file the last chunk came from.
    std::uint64_t fileBytes() const { return fileBytes_; }
    // The last chunk ended the file: no read is needed to know it.
    bool ended() const { return ended_; }
    // A chunk's result as the file's bytes: out itself for plain bytes.
    // Throws Failure when the encoding cannot hold it.
    const std::string& inFileEncoding(const std::string& out);

private:
    void use(const FileEncoding& encoding);
    long long nextBytes(char* buffer, const char** chunk, const ReadBytes& readBytes);
    long long nextDecoded(const char** chunk);

    ByteFile& input_;
    const std::string& inputPath_;
    const std::size_t chunkSize_;
    const FileEncoding& unmarked_;
    bool chosen_ = false;
    std::string label_ = "bytes";
    std::string mark_;
    std::string head_;  // bytes read to tell the encoding, not yet handed on
    std::optional<TextCodec> codec_;
    std::string raw_;      // a block of the file's bytes
    std::string text_;     // the decoded chunk
    std::string encoded_;  // a result in the file's encoding
    std::uint64_t fileBytes_ = 0;
    bool ended_ = false;
    bool bytesEnded_ = false;  // every byte of the file was decoded
};

}  // namespace cleftwise
