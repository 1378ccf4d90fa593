// Named encodings through the Windows code pages: "windows-1252", "cp1252",
// "iso-8859-1" and the like, by MultiByteToWideChar and back.
#include <windows.h>

#include <cctype>
#include <string>

#include "files/text_encoding.h"

namespace cleftwise {

namespace {

// The code page a name stands for, or 0.
UINT CodePageOf(const std::string& name) {
    // Uppercased, with hyphens and underscores dropped: "iso-8859-1", "ISO_8859_1" and "iso88591"
    // all become "ISO88591".
    std::string n;
    for (char c : name) {
        if (c != '-' && c != '_')
            n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const struct {
        const char* name;
        UINT page;
    } known[] = {{"LATIN1", 28591}, {"ISO88591", 28591}, {"ISO885915", 28605}, {"ISO88592", 28592},
                 {"KOI8R", 20866},  {"SHIFTJIS", 932},   {"SJIS", 932},        {"GBK", 936},
                 {"BIG5", 950},     {"EUCKR", 51949}};
    // Table names are checked before the prefixes.
    for (const auto& k : known) {
        if (n == k.name)
            return k.page;
    }
    for (const char* prefix : {"WINDOWS", "CP"}) {
        const std::string p(prefix);
        // The prefix must be followed by digits only, and at least one: "windows-1252" becomes
        // "WINDOWS1252" and gives page 1252; "CP" alone gives nothing.
        if (n.size() > p.size() && n.compare(0, p.size(), p) == 0 &&
            n.find_first_not_of("0123456789", p.size()) == std::string::npos) {
            return static_cast<UINT>(std::stoul(n.substr(p.size())));
        }
    }
    return 0;
}

// Converts one character at a time through the Windows code page calls.
class CodePageConverter : public NamedConverter {
public:
    explicit CodePageConverter(UINT page) : page_(page) {}

    std::size_t decode(std::string_view bytes, bool end, std::vector<char32_t>& out,
                       bool& invalid) override {
        invalid = false;
        std::size_t at = 0;
        while (at < bytes.size()) {
            // Two bytes for a lead byte of a double-byte page, else one; single-byte pages have no
            // lead bytes.
            const int length = ::IsDBCSLeadByteEx(page_, static_cast<BYTE>(bytes[at])) ? 2 : 1;
            // A lead byte with no trail byte yet is invalid only at the end; otherwise decoding
            // stops and the returned count leaves it for the next call.
            if (bytes.size() - at < static_cast<std::size_t>(length)) {
                invalid = end;
                break;
            }
            wchar_t wide[2];
            // MB_ERR_INVALID_CHARS makes an unmappable sequence fail with 0 instead of a
            // substitute character.
            const int n = ::MultiByteToWideChar(page_, MB_ERR_INVALID_CHARS, bytes.data() + at,
                                                length, wide, 2);
            if (n <= 0) {
                invalid = true;
                break;
            }
            for (int k = 0; k < n; ++k)
                out.push_back(static_cast<char32_t>(wide[k]));
            at += static_cast<std::size_t>(length);
        }
        return at;
    }

    bool encode(const char32_t* chars, std::size_t count, std::string& out) override {
        for (std::size_t k = 0; k < count; ++k) {
            // A single wchar_t cannot hold code points from 0x10000 up, so they are refused.
            if (chars[k] >= 0x10000)
                return false;
            const wchar_t wide = static_cast<wchar_t>(chars[k]);
            char buffer[8];
            BOOL defaulted = FALSE;
            // WC_NO_BEST_FIT_CHARS with the defaulted flag turns any character without an exact
            // mapping into a failure rather than a substitute.
            const int n = ::WideCharToMultiByte(page_, WC_NO_BEST_FIT_CHARS, &wide, 1, buffer,
                                                sizeof buffer, nullptr, &defaulted);
            if (n <= 0 || defaulted)
                return false;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    UINT page_;
};

}  // namespace

std::unique_ptr<NamedConverter> OpenNamedConverter(const std::string& name) {
    const UINT page = CodePageOf(name);
    CPINFO info;
    // A name with no page (0) or a page the system does not have gives no converter.
    if (page == 0 || !::GetCPInfo(page, &info))
        return nullptr;
    return std::make_unique<CodePageConverter>(page);
}

}  // namespace cleftwise
