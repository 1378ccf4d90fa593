// Files in the encodings users have: UTF-16 and UTF-32 told by their
// byte-order mark, UTF-8 with a mark kept as bytes, and files without a mark
// in an encoding the run names. Each file of the table is compared byte for
// byte with the file it must become; random UTF-16 texts are checked
// against the plain reading applied to their characters' chunks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "files/convert_file.h"
#include "files/text_encoding.h"
#include "support/recorders.h"
#include "support/reference.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;
using namespace std::string_literals;

// UTF-16 LE of code points (surrogates as given), by hand.
std::string Utf16LE(const std::u32string& text) {
    std::string out;
    auto unit = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (char32_t c : text) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

const std::string kMark16LE = "\xFF\xFE";

// Writing options that read files without a mark in the named encoding
// (empty: as bytes).
WriteOptions ReadingUnmarkedAs(const std::string& name) {
    WriteOptions write;
    if (!name.empty()) {
        std::string why;
        const auto named = NamedEncoding(name, why);
        EXPECT_TRUE(named) << why;
        if (named)
            write.unmarked = *named;
    }
    return write;
}

TEST(TextEncoding, EachFileBecomesTheFileItMust) {
    struct Case {
        const char* name;
        std::string input;
        RemovalOptions options;
        std::string unmarked;  // --encoding for files without a mark
        std::string expected;
        std::size_t chunk = kChunkSize;
    };
    const RemovalOptions angle{"<", ">", "", 0, 0};
    const Case cases[] = {
        // One-character markers never match a byte at an odd offset: "b" and
        // the NUL after "<" stay.
        {"UTF-16 LE, ASCII", kMark16LE + "a\0<\0b\0>\0c\0"s, angle, "",
         kMark16LE + "a\0<\0>\0c\0"s},
        {"UTF-16 BE, accented, with a replacement",
         "\xFE\xFF\0a\0<\0\xE9\0>\0z"s,
         {"<", ">", "\xC3\xBC", 0, 0},
         "",
         "\xFE\xFF\0a\0<\0\xFC\0>\0z"s},
        {"UTF-16 LE, CJK and a surrogate pair removed",
         kMark16LE + Utf16LE(U"\u4E2D<\u6587\U0001F600>\u5B57"), angle, "",
         kMark16LE + Utf16LE(U"\u4E2D<>\u5B57")},
        {"UTF-16 LE, markers that are CJK characters",
         kMark16LE + Utf16LE(U"a\u300Cx\u300Db\u300Cy\u300D"),
         {"\u300C", "\u300D", "", 1, 0},
         "",
         kMark16LE + Utf16LE(U"ab")},
        {"UTF-16 LE, an unpaired surrogate kept", kMark16LE + Utf16LE(U"\xD800<x>\xDC00"s), angle,
         "", kMark16LE + Utf16LE(U"\xD800<>\xDC00"s)},
        {"UTF-16 LE, only the mark", kMark16LE, angle, "", kMark16LE},
        {"UTF-32 LE", "\xFF\xFE\0\0a\0\0\0<\0\0\0b\0\0\0>\0\0\0"s, angle, "",
         "\xFF\xFE\0\0a\0\0\0<\0\0\0>\0\0\0"s},
        {"UTF-32 BE", "\0\0\xFE\xFF\0\0\0<\0\0\0b\0\0\0>"s, angle, "",
         "\0\0\xFE\xFF\0\0\0<\0\0\0>"s},
        {"UTF-8 with a mark: bytes, the mark kept",
         "\xEF\xBB\xBF"
         "a<b>c",
         angle, "",
         "\xEF\xBB\xBF"
         "a<>c"},
        {"no mark: bytes", "a\0<\0b\0>\0"s, angle, "", "a\0<>\0"s},
        // Chunks of 4 code units: the pair that the edge would cut goes
        // whole to the next chunk, so "<x>" is split by the next edge and
        // not matched, as in 8-bit files; a pair counts two units, so "<>"
        // after it starts a chunk of its own.
        {"UTF-16 LE, a surrogate pair at the chunk edge", kMark16LE + Utf16LE(U"abc\U0001F600<x>"),
         angle, "", kMark16LE + Utf16LE(U"abc\U0001F600<x>"), 4},
        {"UTF-16 LE, chunks count code units",
         kMark16LE + Utf16LE(U"ab\U0001F600<>"),
         {"<", ">", "", 0, 1},
         "",
         kMark16LE + Utf16LE(U"ab\U0001F600<\r\n>"),
         4},
        {"Windows-1252: the euro sign as a marker",
         "a\x80x\x80"
         "b",
         {"\xE2\x82\xAC", "\xE2\x82\xAC", "", 0, 0},
         "WINDOWS-1252",
         "a\x80\x80"
         "b"},
        {"ISO-8859-1 with a replacement",
         "caf\xE9 <old> !",
         {"<", ">", "\xC3\xBC", 0, 0},
         "ISO-8859-1",
         "caf\xE9 <\xFC> !"},
        {"UTF-8 named: counted by characters", "\xC3\xA9<\xC3\xA9>", angle, "UTF-8", "\xC3\xA9<>"},
        {"UTF-16 BE named, no mark", "\0<\0x\0>"s, angle, "UTF-16BE", "\0<\0>"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("f", c.input);
        RecordingDialogs d;
        const WriteOptions write = ReadingUnmarkedAs(c.unmarked);
        ConvertFile(file, dir.at("out"), c.options, d, c.chunk, write);
        EXPECT_TRUE(d.reports.empty()) << d.reports.front().description;
        EXPECT_EQ(ReadFile(dir.at("out")), c.expected);
    }
}

// A sequence that is not valid in the file's encoding, or a result the
// encoding cannot hold, fails the file: nothing is written, the report says
// why, and no character becomes a replacement character.
TEST(TextEncoding, WhatTheEncodingCannotHoldFailsTheFile) {
    struct Case {
        const char* name;
        std::string input;
        std::string unmarked;
        RemovalOptions options;
        const char* why;
    };
    const RemovalOptions angle{"<", ">", "", 0, 0};
    const Case cases[] = {
        {"not UTF-8", "a<b>\xFF", "UTF-8", angle, "byte 4 is not valid UTF-8"},
        {"a surrogate written in UTF-8", "<\xED\xA0\x80>", "UTF-8", angle, "not valid UTF-8"},
        {"UTF-8 cut at the end", "<a>\xC3", "UTF-8", angle, "ends inside a character"},
        {"UTF-16 LE cut at the end", "\xFF\xFE<\0>\0a"s, "", angle, "ends inside a character"},
#ifndef _WIN32
        // iconv leaves the five bytes undefined; Windows maps them to C1
        // controls.
        {"a byte Windows-1252 leaves undefined", "<a>\x81", "WINDOWS-1252", angle, "not valid"},
#endif
        {"a replacement ISO-8859-1 cannot hold",
         "<a>",
         "ISO-8859-1",
         {"<", ">", "\xE2\x82\xAC", 0, 0},
         "cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("f", c.input);
        RecordingDialogs d;
        const WriteOptions write = ReadingUnmarkedAs(c.unmarked);
        ConvertCounts counts;
        ConvertFile(file, file, c.options, d, kChunkSize, write, &counts);
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_NE(d.reports[0].description.find(c.why), std::string::npos)
            << d.reports[0].description;
        EXPECT_FALSE(counts.written);
        EXPECT_EQ(ReadFile(file), c.input);
    }
    std::string why;
    EXPECT_FALSE(NamedEncoding("NO-SUCH-ENCODING", why));
    EXPECT_EQ(why, "unknown encoding: NO-SUCH-ENCODING");
    EXPECT_FALSE(NamedEncoding("UTF-16", why));
    EXPECT_NE(why.find("UTF-16LE or UTF-16BE"), std::string::npos);
}

// Random UTF-16 texts with a mark, over an alphabet of the markers, a
// character of two bytes in UTF-8, one of three, a surrogate pair, an
// unpaired surrogate and line ends, cut into chunks of a few code units:
// the result is the plain reading applied to the chunks of characters the
// file gives (a pair never cut), encoded back.
TEST(TextEncoding, RandomUtf16TextsMatchThePlainReadingOfTheirCharacters) {
    const std::u32string alphabet = U"ab<>\u00E9\u4E2D\U0001F600\r\n"s + char32_t{0xDC00};
    const RemovalOptions options[] = {{"<", ">", "", 0, 0},
                                      {"<", ">", "\u00E9", 1, 0},
                                      {"<", ">", "", 0, 1},
                                      {"\u4E2D", "\U0001F600", "<", 0, 0}};
    std::mt19937 rng(40);
    for (int round = 0; round < 300; ++round) {
        std::u32string text;
        const int length = static_cast<int>(rng() % 40);
        for (int k = 0; k < length; ++k)
            text += alphabet[rng() % alphabet.size()];
        const std::size_t chunk = 2 + rng() % 6;
        const RemovalOptions& o = options[rng() % std::size(options)];
        // The chunks: as many code units as fit, a pair never cut.
        std::vector<std::string> chunks;
        std::u32string current;
        std::size_t units = 0;
        for (char32_t c : text) {
            const std::size_t u = c >= 0x10000 ? 2 : 1;
            if (units + u > chunk) {
                std::string utf8;
                EncodeUtf8(current.data(), current.size(), utf8);
                chunks.push_back(utf8);
                current.clear();
                units = 0;
            }
            current += c;
            units += u;
        }
        if (!current.empty()) {
            std::string utf8;
            EncodeUtf8(current.data(), current.size(), utf8);
            chunks.push_back(utf8);
        }
        const test::ReferenceResult expected = test::ReferenceRemoveChunks(chunks, o);
        std::vector<char32_t> decoded;
        ASSERT_TRUE(DecodeUtf8(expected.output, decoded));

        TempDir dir;
        const std::string file = dir.write("f", kMark16LE + Utf16LE(text));
        RecordingDialogs d;
        const bool found = ConvertFile(file, dir.at("out"), o, d, chunk);
        ASSERT_TRUE(d.reports.empty()) << d.reports.front().description;
        EXPECT_EQ(found, expected.found);
        EXPECT_EQ(ReadFile(dir.at("out")),
                  kMark16LE + Utf16LE(std::u32string(decoded.begin(), decoded.end())))
            << "round " << round << ", chunk " << chunk;
    }
}

}  // namespace
}  // namespace cleftwise
