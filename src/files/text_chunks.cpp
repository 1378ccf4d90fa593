/*
 * Feeds the transform chunks of an input, either its raw bytes or its characters decoded into
 * UTF-8, and picks which from at most four leading bytes. On a regular file chooseEarly() peeks at
 * those bytes without using them up. On a pipe, next() reads them into head_, and both chunk paths
 * hand head_ on before they read further. Once use() installs a codec, next() goes through
 * nextDecoded(), which reads blocks into raw_ and feeds the codec until it yields a chunk.
 * inFileEncoding() turns each result back into the file's encoding, and the mark dropped from the
 * input is kept in mark_ for the result.
 */
#include "files/text_chunks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/report.h"
#include "files/byte_file.h"

namespace cleftwise {

namespace {

std::string SystemMessage(int err) {
    return std::generic_category().message(err);
}

}  // namespace

// Opens the file, peeks at its first bytes and names the encoding that EncodingOf picks; a failure
// to open or to peek, and plain bytes, all give an empty string.
std::string DescribeFileEncoding(const std::string& path, const FileEncoding& unmarked) {
    ByteFile file;
    if (!file.openRead(path, true))
        return {};
    char first[4];
    const long long got = file.peekHead(first, sizeof first);
    if (got < 0)
        return {};
    const auto encoding =
        EncodingOf(std::string_view(first, static_cast<std::size_t>(got)), unmarked);
    if (!encoding)
        return {};
    return encoding->mark.empty() ? encoding->label() : encoding->label() + " (byte-order mark)";
}

TextChunks::TextChunks(ByteFile& input, const std::string& inputPath, std::size_t chunkSize,
                       const FileEncoding& unmarked)
    : input_(input), inputPath_(inputPath), chunkSize_(chunkSize), unmarked_(unmarked) {}

// A failed peek returns before chosen_ is set, so next() tells the encoding from the bytes it
// reads instead.
void TextChunks::chooseEarly() {
    char first[4];
    const long long got = input_.peekHead(first, sizeof first);
    if (got < 0)
        return;  // a pipe, or a read error that reading the chunk reports
    chosen_ = true;
    if (auto encoding =
            EncodingOf(std::string_view(first, static_cast<std::size_t>(got)), unmarked_))
        use(*encoding);
}

// From here on the file is decoded: its mark is skipped (and kept for the
// result).
void TextChunks::use(const FileEncoding& encoding) {
    codec_.emplace(encoding);
    label_ = encoding.label();
    mark_ = encoding.mark;
    // On a pipe, head_ already holds the first bytes and the mark is cut from them. After a peek
    // the file is still at its start, so the mark's bytes are read here and dropped; a short read
    // throws, with EIO when errno was not set.
    if (!head_.empty()) {
        head_.erase(0, mark_.size());
    } else if (!mark_.empty()) {
        std::string skipped(mark_.size(), '\0');
        errno = 0;
        if (input_.readFull(skipped.data(), skipped.size()) != static_cast<long long>(mark_.size()))
            throw Failure("Cannot read " + inputPath_ + ": " + SystemMessage(errno ? errno : EIO));
    }
}

long long TextChunks::next(char* buffer, const char** chunk, const ReadBytes& readBytes) {
    if (!chosen_) {
        // A pipe: its first bytes tell, and are then the first chunk's.
        chosen_ = true;
        // Up to four bytes are read; a shorter file leaves head_ with what came, possibly nothing.
        head_.resize(4);
        const long long got = input_.readFull(head_.data(), head_.size());
        if (got < 0)
            return -1;
        head_.resize(static_cast<std::size_t>(got));
        if (auto encoding = EncodingOf(head_, unmarked_))
            use(*encoding);
    }
    return codec_ ? nextDecoded(chunk) : nextBytes(buffer, chunk, readBytes);
}

long long TextChunks::nextBytes(char* buffer, const char** chunk, const ReadBytes& readBytes) {
    long long got;
    if (head_.empty()) {
        got = readBytes(buffer, chunkSize_, chunk);
    } else {
        // The bytes read to tell the encoding come first.
        const std::size_t first = std::min(head_.size(), chunkSize_);
        std::memcpy(buffer, head_.data(), first);
        head_.erase(0, first);
        got = static_cast<long long>(first);
        // The rest of the chunk is read from the file only once head_ is used up, so a chunk comes
        // back short only at the end of the file.
        if (head_.empty() && first < chunkSize_) {
            const long long more = input_.readFull(buffer + first, chunkSize_ - first);
            if (more < 0)
                return -1;
            got += more;
        }
        *chunk = buffer;
    }
    fileBytes_ = got > 0 ? static_cast<std::uint64_t>(got) : 0;
    // A chunk shorter than chunkSize_ marks the end: with chunkSize_ 4096 and 100 bytes returned,
    // ended_ is true. A full chunk leaves ended_ false even when the file ends exactly there, so
    // one more next() returns 0.
    ended_ = got >= 0 && static_cast<std::size_t>(got) < chunkSize_;
    return got;
}

long long TextChunks::nextDecoded(const char** chunk) {
    // A block holds a chunk's characters in any encoding (four bytes each
    // at most, UTF-8's and UTF-32's widest).
    const std::size_t block = 4 * chunkSize_;
    // Each pass first hands over what remains of head_, then fills the block from the file. A
    // short block means the file's bytes are spent, and the codec is told so.
    while (!codec_->nextChunk(chunkSize_, text_, fileBytes_)) {
        if (bytesEnded_) {
            ended_ = true;
            return 0;  // every character was handed on
        }
        raw_.resize(block);
        std::size_t got = std::min(head_.size(), block);
        std::memcpy(raw_.data(), head_.data(), got);
        head_.erase(0, got);
        if (got < block) {
            const long long more = input_.readFull(raw_.data() + got, block - got);
            if (more < 0)
                return -1;
            got += static_cast<std::size_t>(more);
            bytesEnded_ = got < block;
        }
        try {
            codec_->feed(std::string_view(raw_.data(), got), bytesEnded_);
        } catch (const Failure& f) {
            // The codec's message is prefixed with the path and the encoding, so the user sees
            // which file failed and how it was read.
            throw Failure("Cannot read " + inputPath_ + " as " + label_ + ": " + f.what());
        }
    }
    // The file counts as ended only when its bytes are spent and the codec reports no characters
    // waiting beyond this chunk.
    ended_ = bytesEnded_ && codec_->pendingCharacters() == 0;
    *chunk = text_.data();
    return static_cast<long long>(text_.size());
}

// For plain bytes, out itself is returned; otherwise encoded_ is reused, so the returned reference
// holds only until the next call.
const std::string& TextChunks::inFileEncoding(const std::string& out) {
    if (!codec_)
        return out;
    encoded_.clear();
    try {
        codec_->encode(out, encoded_);
    } catch (const Failure& f) {
        throw Failure("Cannot write the result of " + inputPath_ + " in " + label_ + ": " +
                      f.what());
    }
    return encoded_;
}

}  // namespace cleftwise
