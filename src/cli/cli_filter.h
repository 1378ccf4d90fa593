// Filter mode: standard input to standard output, chunk by chunk.
#pragma once

#include <functional>
#include <iosfwd>

#include "engine/options.h"
#include "files/text_encoding.h"
#include "run/run.h"

namespace cleftwise {

struct FilterRequest {
    RemovalOptions options;
    RunMode mode = RunMode::Write;
    // A filter is silent but for errors; verbose adds the summary line.
    bool verbose = false;
    bool colour = false;
    // True when a read of standard input would wait: nothing has arrived
    // yet. Unset: it never waits (a file, a string).
    std::function<bool()> inputWaits;
    // How standard input is read when it has no UTF-16 or UTF-32 mark.
    FileEncoding unmarked;
};

// Filter mode: standard input, chunk by chunk as a file is read, to standard
// output (a dry run prints its line instead, a diff run the diff). Memory
// stays one chunk, its result and the engine's pieces, however long the
// stream. Returns the exit code.
int RunFilter(const FilterRequest& request, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace cleftwise
