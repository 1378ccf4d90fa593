// The pieces cut so far in one file, in the order they were found, with a
// hash index from piece text to the piece numbers that hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cleftwise {

class PieceTable {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Hash of a text; Substring hashes of a prefix table agree with it.
    static std::uint64_t Hash(std::string_view text);
    static constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ULL;

    // Appends a piece (numbers count from 0 in order of finding).
    void add(std::string_view text);

    std::uint32_t size() const { return static_cast<std::uint32_t>(pieceId_.size()); }
    std::uint32_t distinctCount() const { return static_cast<std::uint32_t>(entries_.size()); }
    std::size_t maxLength() const { return maxLength_; }
    // The distinct lengths of the pieces, ascending.
    const std::vector<std::size_t>& lengths() const { return lengths_; }

    // Id of a distinct text, or kNone. hash must be Hash(text).
    std::uint32_t find(std::string_view text, std::uint64_t hash) const;
    std::uint32_t find(std::string_view text) const { return find(text, Hash(text)); }
    std::uint32_t idOf(std::uint32_t piece) const { return pieceId_[piece]; }
    std::string_view text(std::uint32_t id) const;
    // The first piece number at or after pos that holds the text with this id, or kNone.
    std::uint32_t nextPiece(std::uint32_t id, std::uint32_t pos) const;

private:
    struct Entry {
        std::uint64_t hash;
        std::size_t offset;
        std::size_t length;
        std::uint32_t first;
        std::uint32_t last;
        // The answer of the latest nextPiece query: the first piece at or
        // after hintPos. Later queries from hintPos on start there.
        mutable std::uint32_t hintPos;
        mutable std::uint32_t hintPiece;
    };
    void grow();

    std::string arena_;                 // the distinct texts, back to back
    std::vector<Entry> entries_;        // by id
    std::vector<std::uint32_t> slots_;  // open addressing: id + 1, 0 when empty
    std::vector<std::uint32_t> pieceId_;
    std::vector<std::uint32_t> nextSame_;  // next piece with the same text, or kNone
    std::vector<std::size_t> lengths_;
    std::size_t maxLength_ = 0;
};

}  // namespace cleftwise
