// Named encodings through iconv: the file's bytes to UTF-32 and back.
#include <errno.h>
#include <iconv.h>

#include <cstring>

#include "files/text_encoding.h"

namespace cleftwise {

namespace {

// Code points in the machine's own order, as iconv writes and reads them.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* kCodePoints = "UTF-32LE";
#else
constexpr const char* kCodePoints = "UTF-32BE";
#endif

// Owns two iconv descriptors, closed in the destructor: in_ converts from the named encoding to
// native-order UTF-32, out_ the other way.
class IconvConverter : public NamedConverter {
public:
    IconvConverter(iconv_t in, iconv_t out) : in_(in), out_(out) {}
    ~IconvConverter() override {
        iconv_close(in_);
        iconv_close(out_);
    }

    std::size_t decode(std::string_view bytes, bool end, std::vector<char32_t>& out,
                       bool& invalid) override {
        invalid = false;
        char* from = const_cast<char*>(bytes.data());
        std::size_t left = bytes.size();
        // When the 1024 code points fill up, iconv fails with E2BIG after writing what fits; that
        // output is appended and the loop goes on.
        char32_t buffer[1024];
        while (left > 0) {
            char* to = reinterpret_cast<char*>(buffer);
            std::size_t room = sizeof buffer;
            const std::size_t rc = iconv(in_, &from, &left, &to, &room);
            // errno is saved first because out.insert may allocate and change it.
            const int err = errno;
            // Bytes written over four gives whole code points: with room 4088 left of 4096, two
            // were written.
            out.insert(out.end(), buffer, buffer + (sizeof buffer - room) / sizeof(char32_t));
            if (rc != static_cast<std::size_t>(-1))
                continue;
            if (err == E2BIG)
                continue;
            // EINVAL: a character cut by the end of what came.
            if (err == EINVAL && !end)
                break;
            // EILSEQ, or a cut character at the end of the input, marks the input invalid; left
            // still counts the unconverted bytes.
            invalid = true;
            break;
        }
        // Only the bytes converted count as taken, so an incomplete character at the end stays
        // with the caller for the next feed.
        return bytes.size() - left;
    }

    bool encode(const char32_t* chars, std::size_t count, std::string& out) override {
        // iconv takes a non-const input pointer but only reads through it.
        char* from = reinterpret_cast<char*>(const_cast<char32_t*>(chars));
        std::size_t left = count * sizeof(char32_t);
        char buffer[4096];
        while (left > 0) {
            char* to = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = iconv(out_, &from, &left, &to, &room);
            const int err = errno;
            out.append(buffer, sizeof buffer - room);
            // A return other than -1 counts as success; any error but E2BIG, such as a code point
            // the target cannot hold, fails.
            if (rc == static_cast<std::size_t>(-1) && err != E2BIG)
                return false;
        }
        // Back to the initial state, as a stateful encoding needs at its end.
        char* to = buffer;
        std::size_t room = sizeof buffer;
        // Null input asks iconv to write the shift sequence that returns to the initial state.
        if (iconv(out_, nullptr, nullptr, &to, &room) == static_cast<std::size_t>(-1))
            return false;
        out.append(buffer, sizeof buffer - room);
        return true;
    }

private:
    iconv_t in_, out_;
};

}  // namespace

std::unique_ptr<NamedConverter> OpenNamedConverter(const std::string& name) {
    // iconv_open takes the target first, so in_ decodes the name into code points.
    iconv_t in = iconv_open(kCodePoints, name.c_str());
    if (in == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    iconv_t out = iconv_open(name.c_str(), kCodePoints);
    // If the reverse direction cannot be opened, the first descriptor is closed and no converter
    // is made.
    if (out == reinterpret_cast<iconv_t>(-1)) {
        iconv_close(in);
        return nullptr;
    }
    return std::make_unique<IconvConverter>(in, out);
}

}  // namespace cleftwise
