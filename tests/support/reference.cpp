/*
 * Does the marker removal with plain string steps, as a reference for the engine's output.
 * ReferenceRemove cuts the input into chunkSize pieces, and ReferenceRemoveChunks works through
 * them in order. For a chunk holding both markers, it collects the texts between marker pairs into
 * r.pieces, then rewrites the chunk by replacing each marked piece and counting the changes.
 * Positions in InStr and Mid count from 1, with 0 meaning not found.
 */
#include "support/reference.h"

#include <stdexcept>

#include "engine/replace_engine.h"

namespace cleftwise::test {

namespace {

// Position (from 1) of the first occurrence of what in text, 0 when none.
std::size_t InStr(const std::string& text, const std::string& what) {
    std::size_t p = text.find(what);
    // For example, InStr("1<x>2", ">") is 4, and a text that is absent gives 0.
    return p == std::string::npos ? 0 : p + 1;
}

// Text from position start (from 1) to the end; empty past the end.
std::string Mid(const std::string& text, std::size_t start) {
    // Mid("abc", 3) is "c" and Mid("abc", 4) is "".
    if (start > text.size())
        return std::string();
    return text.substr(start - 1);
}

// Every occurrence replaced, scanning from the left, going on behind each
// replacement; count grows by the occurrences that change (a text replaced
// by itself is no change).
std::string Replace(const std::string& text, const std::string& find, const std::string& with,
                    std::size_t& count) {
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, find.size(), find) == 0) {
            result += with;
            i += find.size();
            // Counts only real changes. Replacing "<>" with "<>" leaves count as it was.
            if (with != find)
                ++count;
        } else {
            result += text[i];
            i += 1;
        }
    }
    return result;
}

}  // namespace

ReferenceResult ReferenceRemove(const std::string& input, const RemovalOptions& o,
                                std::size_t chunkSize, std::size_t maxWork) {
    std::vector<std::string> chunks;
    // For example, 10 bytes with chunkSize 4 give chunks of 4, 4 and 2 bytes.
    for (std::size_t offset = 0; offset < input.size(); offset += chunkSize)  // 110
        chunks.push_back(input.substr(offset, chunkSize));                    // 112
    return ReferenceRemoveChunks(chunks, o, maxWork);
}

ReferenceResult ReferenceRemoveChunks(const std::vector<std::string>& chunks,
                                      const RemovalOptions& o, std::size_t maxWork) {
    ReferenceResult r;
    const std::string& x = o.start;
    const std::string& y = o.end;
    // pieces is r.pieces and is never cleared between chunks, so a later chunk also replaces
    // pieces found in earlier chunks.
    std::vector<std::string>& pieces = r.pieces;
    for (const std::string& chunk : chunks) {
        std::string work = chunk;                        // 114
        if (InStr(work, x) > 0 && InStr(work, y) > 0) {  // 116
            std::string saved = chunk;                   // 118
            std::string rest = work;
            while (true) {
                // For "1<x>2" with markers "<" and ">", s is 2 + 1 = 3, rest becomes "x>2", e is
                // 2, the piece is "x", and rest becomes "2", which ends the loop.
                std::size_t s = InStr(rest, x) + x.size();  // 120
                rest = Mid(rest, s);                        // 122
                std::size_t e = InStr(rest, y);             // 124
                if (e == 0)
                    break;                                // 126
                pieces.push_back(rest.substr(0, e - 1));  // 128, 130
                rest = Mid(rest, e + 1);                  // 132
                if (!(InStr(rest, x) > 0 && InStr(rest, y) > 0))
                    break;  // 134
            }
            work = saved;                          // 136
            for (const std::string& p : pieces) {  // 138
                const std::string& t = o.replacement;
                // With removeMarkers 0 the markers stay: "1<x>2" with an empty replacement becomes
                // "1<>2". With 1 the markers go too. Any other value changes nothing here.
                if (o.removeMarkers == 0) {
                    work = Replace(work, x + p + y, x + t + y, r.replacements);  // 144
                } else if (o.removeMarkers == 1) {
                    work = Replace(work, x + p + y, t, r.replacements);  // 148
                }
                if (o.lineBreak == 1) {
                    // Puts "\r\n" between every adjacent start and end marker, and each such
                    // insertion adds to replacements.
                    work = Replace(work, x + y, x + "\r\n" + y, r.replacements);  // 152, 154
                }
                // The engine refuses chunks that grow past its limit; so does this.
                if (work.size() > maxWork)
                    throw std::length_error("chunk grows too large");
            }
            r.output += work;  // 158
        } else {
            // A chunk missing either marker is copied as is and clears found.
            r.found = false;  // 160
            r.output += chunk;
        }
    }
    return r;
}

}  // namespace cleftwise::test
