/*
 * Stores marker sets as single lines of printable ASCII under numbered keys and reads them back.
 * Each text is percent-escaped, so the '-' that joins the three texts and the option digits never
 * appears inside a text, and splitting on '-' is unambiguous. Reading walks the keys from the
 * first one and stops at the first key that is missing, empty or undecodable. Remembering and
 * forgetting both read that list, change it in memory and write all of it back.
 */
#include "services/recent_sets.h"

namespace cleftwise {

namespace {

// Indexed by a four-bit value from 0 to 15, this gives that value's uppercase hex digit.
constexpr char kHex[] = "0123456789ABCDEF";

// These are the bytes written unchanged. Neither '-' nor '%' is among them, so in stored text both
// occur only as separators and escape starts.
bool KeptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '~';
}

void Encode(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeptAsIs(c)) {
            out += ch;
        } else {
            // The high nibble comes first, so a byte of 0x2F is written as "%2F".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

// Returns the value of one hex digit in either case, or -1 for any other byte so that the caller
// rejects the escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses Encode, and also rejects any byte that Encode would have escaped, so a damaged or
// hand-edited value yields nothing rather than a partial text.
std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!KeptAsIs(static_cast<unsigned char>(text[i])))
                return std::nullopt;
            out += text[i];
            continue;
        }
        // An escape needs two bytes after the '%'. At i + 2 == size the second digit is missing.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits just used; the loop's ++i then steps past them.
        i += 2;
    }
    return out;
}

// Keys count from 1 while indices count from 0, so index 0 is stored as Recent1.
std::string KeyOf(std::size_t index) {
    return std::string(kRecentKeyPrefix) + std::to_string(index + 1);
}

// Rewrites every key from the first one; stored is how many sets were readable before the change.
void WriteAll(SettingsStore& store, const std::vector<MarkerSet>& sets, std::size_t stored) {
    for (std::size_t i = 0; i < sets.size(); ++i)
        store.write(KeyOf(i), EncodeMarkerSet(sets[i]));
    // A list that got shorter ends at its first empty key.
    if (sets.size() < stored)
        store.write(KeyOf(sets.size()), std::string());
}

}  // namespace

std::string EncodeMarkerSet(const MarkerSet& set) {
    std::string out;
    Encode(out, set.start);
    out += '-';
    Encode(out, set.end);
    out += '-';
    Encode(out, set.replacement);
    out += '-';
    // Each option is written as a single digit; DecodeMarkerSet accepts only 0 to 2 for each.
    out += static_cast<char>('0' + set.removeMarkers);
    out += static_cast<char>('0' + set.lineBreak);
    return out;
}

// Splitting on every '-' must give exactly four parts, the last of them two digits long. For
// example, "s1-e--00" splits into "s1", "e", "" and "00".
std::optional<MarkerSet> DecodeMarkerSet(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t dash = text.find('-', from);
        // When no dash follows, substr with npos takes the rest of the text.
        parts.push_back(text.substr(from, dash == std::string_view::npos ? dash : dash - from));
        if (dash == std::string_view::npos)
            break;
        from = dash + 1;
    }
    if (parts.size() != 4 || parts[3].size() != 2)
        return std::nullopt;
    const auto option = [](char c) { return c >= '0' && c <= '2' ? c - '0' : -1; };
    const int removeMarkers = option(parts[3][0]);
    const int lineBreak = option(parts[3][1]);
    auto start = Decode(parts[0]);
    auto end = Decode(parts[1]);
    auto replacement = Decode(parts[2]);
    if (!start || !end || !replacement || removeMarkers < 0 || lineBreak < 0)
        return std::nullopt;
    return MarkerSet{std::move(*start), std::move(*end), std::move(*replacement), removeMarkers,
                     lineBreak};
}

std::vector<MarkerSet> ReadRecentSets(const SettingsStore& store) {
    std::vector<MarkerSet> sets;
    for (std::size_t i = 0; i < kRecentSetsKept; ++i) {
        const auto text = store.read(KeyOf(i));
        // An empty key is the end mark that WriteAll leaves after a shortened list, so any sets
        // stored past it are never read.
        if (!text || text->empty())
            break;
        auto set = DecodeMarkerSet(*text);
        if (!set)
            break;
        sets.push_back(std::move(*set));
    }
    return sets;
}

void RememberMarkerSet(SettingsStore& store, const MarkerSet& set) {
    std::vector<MarkerSet> sets = ReadRecentSets(store);
    const std::size_t stored = sets.size();
    // Removing an equal set first keeps the list free of duplicates: remembering 1, 2 and 3 and
    // then 1 again gives 1, 3, 2.
    std::erase(sets, set);
    sets.insert(sets.begin(), set);
    // Adding a new set to a full list of 20 drops the oldest set.
    if (sets.size() > kRecentSetsKept)
        sets.resize(kRecentSetsKept);
    WriteAll(store, sets, stored);
}

void ForgetMarkerSet(SettingsStore& store, std::size_t index) {
    std::vector<MarkerSet> sets = ReadRecentSets(store);
    // An index past the readable sets changes nothing and writes nothing.
    if (index >= sets.size())
        return;
    const std::size_t stored = sets.size();
    sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(index));
    WriteAll(store, sets, stored);
}

}  // namespace cleftwise
