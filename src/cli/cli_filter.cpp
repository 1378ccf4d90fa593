#include "cli/cli_filter.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_messages.h"
#include "cli/cli_request.h"
#include "cli/reading_buffer.h"
#include "diff/text_diff.h"
#include "files/spill_file.h"

namespace cleftwise {

namespace {

// How messages name standard input, and a diff's headers.
constexpr std::string_view kStandardInputName = "(standard input)";
constexpr std::string_view kStandardInputPath = "-";

}  // namespace

int RunFilter(const FilterRequest& request, std::istream& in, std::ostream& out,
              std::ostream& err) {
    if (std::optional<int> exit = CheckMarkers(request.options, err))
        return *exit;
    Remover remover(request.options);
    SpillPiecesToFile(remover);
    std::optional<UnifiedDiffWriter> writer;
    std::optional<StreamingDiff> diff;
    if (request.mode == RunMode::Diff) {
        writer.emplace(out, std::string(kStandardInputPath), request.colour);
        diff.emplace(*writer);
    }
    RowOutcome row;
    row.input = kStandardInputName;
    std::vector<char> buffer(kChunkSize);
    std::string result;
    result.reserve(kChunkSize + kChunkSize / 4);
    try {
        while (true) {
            std::size_t got = 0;
            try {
                ReadFailuresThrow throwing(in);
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                got = static_cast<std::size_t>(in.gcount());
            } catch (...) {
                // A read that fails is no end: what came before is not all.
                row.error = ReadFailure("standard input");
                break;
            }
            if (got == 0)
                break;
            const std::string_view chunk(buffer.data(), got);
            result.clear();
            if (!remover.processChunk(chunk, result))
                AddPart(row.partsWithoutMarkers, row.bytesBefore, got);
            row.bytesBefore += got;
            row.bytesAfter += result.size();
            if (diff)
                diff->feed(chunk, result);
            else if (request.mode == RunMode::Write)
                out.write(result.data(), static_cast<std::streamsize>(result.size()));
            // A reader that has gone makes going on pointless; it is told
            // by the exit status alone.
            if (!out)
                return kExitErrorReported;
            if (got < buffer.size())
                break;
        }
        if (diff && row.error.empty())
            diff->finish();
    } catch (...) {
        row.error = "Cannot transform standard input: " + DescribeCurrentException();
    }
    if (!out.flush())
        return kExitErrorReported;
    row.found = remover.found();
    row.replacements = remover.stats().replacements;
    if (request.mode == RunMode::DryRun)
        out << DryRunLine(row, MessageNames()) << '\n';
    if (!row.error.empty()) {
        Say(err, AsClause(row.error));
        return kExitErrorReported;
    }
    if (!row.found && request.verbose)
        Say(err, NotFoundLine("standard input", row.partsWithoutMarkers));
    if (request.verbose) {
        Say(err,
            (request.mode == RunMode::Write ? "" : "dry run: ") + DryRunLine(row, MessageNames()));
    }
    return row.found ? kExitAllFound : kExitSomeNotFound;
}

}  // namespace cleftwise
