// Files in an encoding other than plain bytes: UTF-16 and UTF-32, told by
// their byte-order mark, and any encoding the user names for files without
// one. The engine stays bytes in, bytes out: such a file is decoded into
// UTF-8 (unpaired UTF-16 surrogates kept as the three bytes UTF-8 would give
// them, so that they come back unchanged), cut into chunks that count the
// file's own characters, transformed, and encoded back into the file's
// encoding, behind its mark. A marker can then never match part of a
// character, and no character is ever split.
//
// A chunk holds 65,536 characters of the file as plain bytes do: for UTF-16
// that is 65,536 code units, and a surrogate pair that the edge would cut
// goes whole to the next chunk (which the chunk before then lacks one unit
// of). The mark is not counted.
//
// Named encodings are converted by the platform's converter (iconv on POSIX
// systems); a byte sequence that is not valid in the encoding, or a
// character of the result that it cannot hold, fails the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cleftwise {

// The platform's converter for one named encoding (text_encoding_iconv.cpp
// or text_encoding_win.cpp).
class NamedConverter {
public:
    virtual ~NamedConverter() = default;
    // Decodes the whole characters at the start of bytes into code points
    // and returns the bytes they took. It stops early, with invalid set, at
    // a sequence that is not valid (at the end: one left incomplete).
    virtual std::size_t decode(std::string_view bytes, bool end, std::vector<char32_t>& out,
                               bool& invalid) = 0;
    // Code points in the encoding, appended to out; false for a character
    // that the encoding cannot hold.
    virtual bool encode(const char32_t* chars, std::size_t count, std::string& out) = 0;
};
// Nothing when the platform knows no such encoding.
std::unique_ptr<NamedConverter> OpenNamedConverter(const std::string& name);

struct FileEncoding {
    enum class Kind { Bytes, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Named };
    Kind kind = Kind::Bytes;
    std::string name;  // Named: as the converter knows it
    // The byte-order mark the file starts with (kept at the start of the
    // result), empty without one.
    std::string mark;

    bool bytes() const { return kind == Kind::Bytes; }
    // How users see it: "UTF-16 LE", "UTF-8", or the name given.
    std::string label() const;
};

// The encoding a byte-order mark at the start of head tells: UTF-32 or
// UTF-16, either byte order (FF FE 00 00 is UTF-32 LE). Nothing without
// one, and nothing for UTF-8's mark: such a file is bytes, its mark kept as
// it is. head needs 4 bytes to tell UTF-32 from UTF-16 (fewer: the file is
// that short).
std::optional<FileEncoding> EncodingByMark(std::string_view head);

// How a file that starts with head is read: in the encoding its mark tells,
// else in unmarked; nothing when that is plain bytes.
std::optional<FileEncoding> EncodingOf(std::string_view head, const FileEncoding& unmarked);
// Whether bytes shorter than four may be the start of a UTF-16 or UTF-32
// mark (more must come before EncodingByMark can tell).
bool MayBeginMark(std::string_view bytes);

// The encoding the user names for files without a mark: UTF-8, UTF-16LE,
// UTF-16BE, UTF-32LE and UTF-32BE (any case, with or without the hyphen)
// are known here; any other name is handed to the platform's converter.
// Nothing, with why, when neither knows it. "bytes" is plain bytes.
std::optional<FileEncoding> NamedEncoding(std::string_view name, std::string& why);

// Reads a file's bytes in its encoding as chunks of UTF-8 text, and writes
// results back in it. Throws Failure (see engine/report.h) with the reason,
// in words that follow "Cannot read NAME: " or "Cannot write NAME: ".
class TextCodec {
public:
    explicit TextCodec(const FileEncoding& encoding);
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // Takes the file's next bytes (after its mark); end: no more follow.
    void feed(std::string_view bytes, bool end);
    // The next chunk of up to `characters` characters as UTF-8, replacing
    // text, once that many are decoded or the input has ended; false when
    // more bytes are needed first (or, after the end, none are left).
    // fileBytes: the bytes of the file the chunk came from.
    bool nextChunk(std::size_t characters, std::string& text, std::uint64_t& fileBytes);
    // Characters decoded and not yet handed out.
    std::size_t pendingCharacters() const { return pending_.size() - taken_; }
    // UTF-8 text in the file's encoding, appended to out.
    void encode(std::string_view text, std::string& out);

private:
    // Decodes what it can of bytes; returns the bytes taken.
    std::size_t decodeSome(std::string_view bytes, bool end);
    std::size_t units(char32_t c) const;                              // code units of c in the file
    std::uint64_t bytesOf(const char32_t* chars, std::size_t count);  // in the file

    FileEncoding encoding_;
    std::string carry_;              // bytes of a character not yet complete
    std::vector<char32_t> pending_;  // decoded, not yet handed out from taken_
    std::size_t taken_ = 0;
    bool ended_ = false;
    std::uint64_t offset_ = 0;                   // file bytes decoded so far, for reports
    std::unique_ptr<NamedConverter> converter_;  // the platform's, for named encodings
};

// UTF-8 text, with unpaired surrogates as UTF-8 would write them (three
// bytes each), appended as code points; false at the first sequence that
// is not such text.
// Strict: the surrogates' sequences are not valid either (a file in UTF-8).
bool DecodeUtf8(std::string_view text, std::vector<char32_t>& out, bool strict = false);
// Code points as such UTF-8 text, appended to out.
void EncodeUtf8(const char32_t* chars, std::size_t count, std::string& out);

}  // namespace cleftwise
