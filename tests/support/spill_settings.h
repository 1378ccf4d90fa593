// Where runs put the piece list's texts past its bound, as a test sets it
// for its own lifetime: TMPDIR (POSIX), and the bound itself.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>

#include "files/spill_file.h"

namespace cleftwise::test {

#ifndef _WIN32
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& folder) {
        if (const char* was = std::getenv("TMPDIR"); was != nullptr)
            was_ = was;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (was_.has_value())
            ::setenv("TMPDIR", was_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::optional<std::string> was_;
};
#endif

class PieceBound {
public:
    explicit PieceBound(std::size_t bound) { gPieceMemoryBound = bound; }
    ~PieceBound() { gPieceMemoryBound = kPieceMemoryBound; }
    PieceBound(const PieceBound&) = delete;
    PieceBound& operator=(const PieceBound&) = delete;
};

}  // namespace cleftwise::test
