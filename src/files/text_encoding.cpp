// What every platform shares of encoded files: the marks, the Unicode
// encodings (plain arithmetic) and the chunks by characters. Named
// encodings go to the platform's converter.
#include "files/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "engine/report.h"

namespace cleftwise {

namespace {

using Kind = FileEncoding::Kind;

// Tells whether c is a UTF-16 surrogate value, D800 to DFFF, which stands for no character on its
// own.
bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Reads one 16-bit unit from two bytes in the given order: bytes 41 00 give 0x0041 little-endian
// and 0x4100 big-endian.
std::uint32_t Unit16(const unsigned char* p, bool little) {
    return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
}

// The top byte is widened to 32 bits before it is shifted by 24, since an unsigned char promotes
// to int and a shift into the sign bit of an int would be out of range.
std::uint32_t Unit32(const unsigned char* p, bool little) {
    return little ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24)
                  : (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Writes the low 16 bits of u as two bytes, low byte first when little is set.
void PutUnit16(std::uint32_t u, bool little, std::string& out) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += little ? lo : hi;
    out += little ? hi : lo;
}

// Writes u as four bytes; little puts the least significant byte first (shifts 0, 8, 16, 24), and
// otherwise the most significant byte comes first.
void PutUnit32(std::uint32_t u, bool little, std::string& out) {
    for (int k = 0; k < 4; ++k) {
        const int shift = little ? 8 * k : 8 * (3 - k);
        out += static_cast<char>((u >> shift) & 0xFF);
    }
}

// Drops hyphens and underscores and uppercases the rest, so "utf-16le", "UTF_16LE" and "Utf16LE"
// all become "UTF16LE".
std::string Normalised(std::string_view name) {
    std::string n;
    for (char c : name) {
        if (c != '-' && c != '_')
            n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return n;
}

}  // namespace

// Named encodings show the name they were given; every other kind has a fixed label.
std::string FileEncoding::label() const {
    switch (kind) {
        case Kind::Bytes:
            return "bytes";
        case Kind::Utf8:
            return "UTF-8";
        case Kind::Utf16LE:
            return "UTF-16 LE";
        case Kind::Utf16BE:
            return "UTF-16 BE";
        case Kind::Utf32LE:
            return "UTF-32 LE";
        case Kind::Utf32BE:
            return "UTF-32 BE";
        case Kind::Named:
            break;
    }
    return name;
}

// The UTF-32 LE mark is tested before the UTF-16 LE one because both start with FF FE; otherwise
// FF FE 00 00 would read as UTF-16 LE. The string_view literals keep the zero bytes, where a plain
// char pointer would stop at them.
std::optional<FileEncoding> EncodingByMark(std::string_view head) {
    auto starts = [&](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (starts("\xFF\xFE\0\0"sv))
        return FileEncoding{Kind::Utf32LE, {}, std::string("\xFF\xFE\0\0"sv)};
    if (starts("\0\0\xFE\xFF"sv))
        return FileEncoding{Kind::Utf32BE, {}, std::string("\0\0\xFE\xFF"sv)};
    if (starts("\xFF\xFE"sv))
        return FileEncoding{Kind::Utf16LE, {}, "\xFF\xFE"};
    if (starts("\xFE\xFF"sv))
        return FileEncoding{Kind::Utf16BE, {}, "\xFE\xFF"};
    return std::nullopt;
}

// A mark wins over the encoding set for unmarked files; with no mark and unmarked plain bytes,
// nullopt means the file is not decoded.
std::optional<FileEncoding> EncodingOf(std::string_view head, const FileEncoding& unmarked) {
    if (auto marked = EncodingByMark(head))
        return marked;
    if (unmarked.bytes())
        return std::nullopt;
    return unmarked;
}

// True when bytes could be the start of a mark that more bytes may complete, such as a lone FF or
// 00 00 FE. The UTF-16 LE mark needs no entry because it is a prefix of the UTF-32 LE mark. An
// empty input matches every mark and gives true.
bool MayBeginMark(std::string_view bytes) {
    using namespace std::string_view_literals;
    for (std::string_view mark : {"\xFF\xFE\0\0"sv, "\0\0\xFE\xFF"sv, "\xFE\xFF"sv}) {
        if (mark.substr(0, bytes.size()) == bytes)
            return true;
    }
    return false;
}

// Returns nullopt with why set for a name it cannot use. Bare UTF-16 and UTF-32 are refused
// because, without a mark, their byte order is unknown. Any other name is tried with the
// platform's converter and is kept as given, not normalised.
std::optional<FileEncoding> NamedEncoding(std::string_view name, std::string& why) {
    const std::string n = Normalised(name);
    if (n == "BYTES")
        return FileEncoding{};
    const struct {
        const char* name;
        Kind kind;
    } known[] = {{"UTF8", Kind::Utf8},
                 {"UTF16LE", Kind::Utf16LE},
                 {"UTF16BE", Kind::Utf16BE},
                 {"UTF32LE", Kind::Utf32LE},
                 {"UTF32BE", Kind::Utf32BE}};
    for (const auto& k : known) {
        if (n == k.name)
            return FileEncoding{k.kind, {}, {}};
    }
    if (n == "UTF16" || n == "UTF32") {
        why = "a file without a byte-order mark has no byte order: name it (" +
              std::string(n == "UTF16" ? "UTF-16LE or UTF-16BE" : "UTF-32LE or UTF-32BE") + ")";
        return std::nullopt;
    }
    if (name.empty() || !OpenNamedConverter(std::string(name))) {
        why = "unknown encoding: " + std::string(name);
        return std::nullopt;
    }
    return FileEncoding{Kind::Named, std::string(name), {}};
}

// Appends the code points of text to out and returns false at the first malformed sequence,
// leaving what it decoded so far in out. The lead byte gives the length and its payload bits, and
// each continuation byte adds six bits. least refuses overlong forms: C0 80 decodes to 0, below
// 0x80, and is rejected. strict also refuses surrogates.
bool DecodeUtf8(std::string_view text, std::vector<char32_t>& out, bool strict) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        std::size_t length;
        char32_t c;
        char32_t least;
        if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (size - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (strict && IsSurrogate(c)))
            return false;
        out.push_back(c);
        i += length;
    }
    return true;
}

// Writes each code point as one to four bytes by its range; for example, U+20AC becomes E2 82 AC.
// Surrogate values are written like any other value below 0x10000.
void EncodeUtf8(const char32_t* chars, std::size_t count, std::string& out) {
    for (std::size_t k = 0; k < count; ++k) {
        const char32_t c = chars[k];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

// A named encoding opens its converter here, and an unknown name throws Failure; plain bytes are a
// logic error because they are never decoded.
TextCodec::TextCodec(const FileEncoding& encoding) : encoding_(encoding) {
    if (encoding_.kind == Kind::Bytes)
        throw std::logic_error("plain bytes are never decoded");
    if (encoding_.kind == Kind::Named) {
        converter_ = OpenNamedConverter(encoding_.name);
        if (!converter_)
            throw Failure("unknown encoding: " + encoding_.name);
    }
}

TextCodec::~TextCodec() = default;

// Bytes that a call leaves undecoded wait in carry_ and are put in front of the next call's bytes.
// When carry_ is empty, the bytes are decoded in place and only the rest is copied. At the end,
// any leftover means the file stopped inside a character.
void TextCodec::feed(std::string_view bytes, bool end) {
    // What was handed out goes, so that the pending characters never
    // outgrow a chunk and what one read brings.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
    std::size_t used;
    if (carry_.empty()) {
        used = decodeSome(bytes, end);
        carry_.assign(bytes.substr(used));
    } else {
        carry_.append(bytes);
        used = decodeSome(carry_, end);
        carry_.erase(0, used);
    }
    ended_ = end;
    if (end && !carry_.empty()) {
        throw Failure("it ends inside a character, which is not valid " + encoding_.label());
    }
}

// Decodes as much of bytes as forms whole characters into pending_ and returns how many bytes it
// used. offset_ adds up the bytes used over all calls, so an error names a position counted from
// the first byte fed.
std::size_t TextCodec::decodeSome(std::string_view bytes, bool end) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    auto invalidAt = [&](std::size_t where) {
        throw Failure("byte " + std::to_string(offset_ + where) + " is not valid " +
                      encoding_.label());
    };
    switch (encoding_.kind) {
        case Kind::Utf16LE:
        case Kind::Utf16BE: {
            const bool little = encoding_.kind == Kind::Utf16LE;
            // An odd last byte is left unused and is carried to the next call.
            while (size - at >= 2) {
                const char32_t u = Unit16(p + at, little);
                if (u >= 0xD800 && u <= 0xDBFF) {
                    // A pair needs its second unit: without it (yet), the
                    // first waits, unless the file ends there.
                    if (size - at < 4) {
                        if (!end)
                            break;
                        pending_.push_back(u);
                        at += 2;
                        continue;
                    }
                    const char32_t low = Unit16(p + at + 2, little);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        // Combines the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                        // 0x1F600.
                        pending_.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                        at += 4;
                        continue;
                    }
                }
                // Unpaired surrogates are kept as they are.
                pending_.push_back(u);
                at += 2;
            }
            break;
        }
        case Kind::Utf32LE:
        case Kind::Utf32BE: {
            const bool little = encoding_.kind == Kind::Utf32LE;
            for (; size - at >= 4; at += 4) {
                const std::uint32_t c = Unit32(p + at, little);
                // Units above 0x10FFFF are refused; surrogate values pass, as in UTF-16.
                if (c > 0x10FFFF)
                    invalidAt(at);
                pending_.push_back(static_cast<char32_t>(c));
            }
            break;
        }
        case Kind::Utf8: {
            // Whole sequences only: one cut by the end of what came is
            // decoded with the bytes that complete it.
            std::size_t whole = size;
            // Looks back at most three bytes for the last lead byte, and holds back its bytes when
            // its sequence needs more than remain. For bytes ending E2 82: back 1 is a
            // continuation byte, and back 2 is E2, which needs 3 > 2, so whole becomes size - 2.
            for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
                const unsigned char b = p[size - back];
                if ((b & 0xC0) != 0x80) {
                    // A byte that starts no sequence is invalid as it is.
                    const std::size_t need = (b & 0xE0) == 0xC0   ? 2
                                             : (b & 0xF0) == 0xE0 ? 3
                                             : (b & 0xF8) == 0xF0 ? 4
                                                                  : 1;
                    if (need > back)
                        whole = size - back;
                    break;
                }
            }
            const std::size_t before = pending_.size();
            if (!DecodeUtf8(bytes.substr(0, whole), pending_, true)) {
                // Where: the first sequence that does not decode.
                pending_.resize(before);
                // To name the failing byte, the bytes are decoded again one sequence at a time,
                // trying lengths 1 to 4 from good; good stops at the first start where no length
                // up to four decodes.
                std::size_t good = 0;
                std::vector<char32_t> one;
                for (std::size_t len = 1; good + len <= whole && len <= 4;) {
                    one.clear();
                    if (DecodeUtf8(bytes.substr(good, len), one, true)) {
                        good += len;
                        len = 1;
                    } else {
                        ++len;
                    }
                }
                invalidAt(good);
            }
            at = whole;
            break;
        }
        case Kind::Named: {
            bool invalid = false;
            // The converter returns how many bytes it used, and that count is the position
            // reported when it sets invalid.
            at = converter_->decode(bytes, end, pending_, invalid);
            if (invalid)
                invalidAt(at);
            break;
        }
        case Kind::Bytes:
            break;
    }
    offset_ += at;
    return at;
}

// Counts UTF-16 units: a code point from 0x10000 up takes a surrogate pair in UTF-16, and every
// other case takes one unit.
std::size_t TextCodec::units(char32_t c) const {
    const bool utf16 = encoding_.kind == Kind::Utf16LE || encoding_.kind == Kind::Utf16BE;
    return utf16 && c >= 0x10000 ? 2 : 1;
}

// Gives how many file bytes the characters took. Fixed widths are computed, while UTF-8 and named
// encodings are measured by encoding the characters again. In UTF-16 LE, "a" followed by U+1F600
// counts 2 + 4 = 6 bytes.
std::uint64_t TextCodec::bytesOf(const char32_t* chars, std::size_t count) {
    switch (encoding_.kind) {
        case Kind::Utf16LE:
        case Kind::Utf16BE: {
            std::uint64_t n = 0;
            for (std::size_t k = 0; k < count; ++k)
                n += 2 * units(chars[k]);
            return n;
        }
        case Kind::Utf32LE:
        case Kind::Utf32BE:
            return 4 * static_cast<std::uint64_t>(count);
        case Kind::Bytes:
            return count;
        case Kind::Utf8:
        case Kind::Named:
            break;
    }
    std::string encoded;
    if (encoding_.kind == Kind::Utf8)
        EncodeUtf8(chars, count, encoded);
    else
        converter_->encode(chars, count, encoded);
    return encoded.size();
}

// Takes pending characters from taken_ while their units fit in characters, and a UTF-16 pair
// counts as 2. With characters 3 and A, U+1F600, B pending, the chunk is A and U+1F600 (3 units)
// and B waits. A chunk is given only when it is full, or when the input has ended with something
// left; false asks for more bytes.
bool TextCodec::nextChunk(std::size_t characters, std::string& text, std::uint64_t& fileBytes) {
    std::size_t end = taken_;
    std::size_t counted = 0;
    while (end < pending_.size()) {
        const std::size_t u = units(pending_[end]);
        if (counted + u > characters)
            break;
        counted += u;
        ++end;
    }
    const bool full = end < pending_.size() || counted == characters;
    if ((!full && !ended_) || end == taken_)
        return false;
    text.clear();
    EncodeUtf8(pending_.data() + taken_, end - taken_, text);
    fileBytes = bytesOf(pending_.data() + taken_, end - taken_);
    taken_ = end;
    return true;
}

// Decodes the UTF-8 result into code points and writes them per kind; UTF-16 splits code points
// from 0x10000 into a surrogate pair, the reverse of the pairing in decodeSome. A result that is
// not valid UTF-8 throws.
void TextCodec::encode(std::string_view text, std::string& out) {
    std::vector<char32_t> chars;
    if (!DecodeUtf8(text, chars))
        throw Failure("the result is not text that " + encoding_.label() + " can hold");
    switch (encoding_.kind) {
        case Kind::Utf16LE:
        case Kind::Utf16BE: {
            const bool little = encoding_.kind == Kind::Utf16LE;
            for (char32_t c : chars) {
                if (c >= 0x10000) {
                    PutUnit16(0xD800 + ((c - 0x10000) >> 10), little, out);
                    PutUnit16(0xDC00 + ((c - 0x10000) & 0x3FF), little, out);
                } else {
                    PutUnit16(c, little, out);
                }
            }
            return;
        }
        case Kind::Utf32LE:
        case Kind::Utf32BE:
            for (char32_t c : chars)
                PutUnit32(c, encoding_.kind == Kind::Utf32LE, out);
            return;
        case Kind::Utf8:
            // Any surrogate among the code points is refused; without one, the UTF-8 text is
            // copied unchanged.
            if (std::any_of(chars.begin(), chars.end(), IsSurrogate))
                throw Failure("the result is not text that UTF-8 can hold");
            out.append(text);
            return;
        case Kind::Named:
            // The converter's false means a character it cannot write, and the encoding's own name
            // goes into the message.
            if (!converter_->encode(chars.data(), chars.size(), out)) {
                throw Failure("the result holds a character that " + encoding_.name +
                              " cannot hold");
            }
            return;
        case Kind::Bytes:
            out.append(text);
            return;
    }
}

}  // namespace cleftwise
