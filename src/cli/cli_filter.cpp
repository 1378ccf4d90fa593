#include "cli/cli_filter.h"

#include <algorithm>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_messages.h"
#include "cli/cli_request.h"
#include "cli/reading_buffer.h"
#include "cli/settled_head.h"
#include "diff/text_diff.h"
#include "engine/report.h"
#include "files/spill_file.h"
#include "files/text_encoding.h"

namespace cleftwise {

namespace {

// How messages name standard input, and a diff's headers.
constexpr std::string_view kStandardInputName = "(standard input)";
constexpr std::string_view kStandardInputPath = "-";

// The engine words a refusal for a file, which it leaves as it was; a
// stream's output has gone out chunk by chunk, and the caller says what
// became of it.
std::string ForAStream(std::string why) {
    constexpr std::string_view kFileLeft = "; the file was left unchanged";
    if (why.size() >= kFileLeft.size() &&
        why.compare(why.size() - kFileLeft.size(), kFileLeft.size(), kFileLeft) == 0)
        why.erase(why.size() - kFileLeft.size());
    return why;
}

// Writes a chunk's result after the head of it that was written before the
// chunk was whole, which the result must begin with.
void writeRest(std::ostream& out, const std::string& result, std::string_view shown) {
    if (result.compare(0, shown.size(), shown) != 0)
        throw std::logic_error("the head of a chunk written early differs from its result");
    out.write(result.data() + shown.size(),
              static_cast<std::streamsize>(result.size() - shown.size()));
}

// Fills a chunk from standard input, up to its size or the end of the
// input. Where the input pauses (the next read would wait), what of the
// chunk is already certain goes to the output (SettledHead), and the output
// is flushed: a pipe fed now and then (tail -f) shows each line promptly,
// while a file or a fast pipe keeps full buffers.
class ChunkReader {
public:
    ChunkReader(std::istream& in, std::ostream& out, const FilterRequest& request)
        : source_(*in.rdbuf()),
          out_(out),
          waits_(request.inputWaits),
          head_(request.mode == RunMode::Write ? request.options.start : std::string()),
          buffer_(kChunkSize),
          decoded_(!request.unmarked.bytes()) {}

    // The next chunk (empty at the end of the input). A read that fails
    // throws.
    std::string_view next() {
        head_.reset();
        got_ = 0;
        shown_ = 0;
        while (!ended_ && got_ < buffer_.size()) {
            const std::streamsize ready = source_.in_avail();
            if (ready <= 0) {
                if (waits_ && waits_())
                    showSettled();
                if (std::streambuf::traits_type::eq_int_type(source_.sgetc(),
                                                             std::streambuf::traits_type::eof()))
                    ended_ = true;
                continue;
            }
            const auto want = std::min<std::streamsize>(
                ready, static_cast<std::streamsize>(buffer_.size() - got_));
            got_ += static_cast<std::size_t>(source_.sgetn(buffer_.data() + got_, want));
        }
        return {buffer_.data(), got_};
    }

    // The bytes at the head of the chunk already written.
    std::size_t shown() const { return shown_; }

private:
    void showSettled() {
        // Text in an encoding is decoded before it is transformed: no byte
        // of it is written before the whole chunk's result. Whether it has
        // a mark is known from its first four bytes.
        if (!decoded_ && got_ < 4 && !ended_ && MayBeginMark({buffer_.data(), got_}))
            return;
        decoded_ = decoded_ || EncodingByMark({buffer_.data(), got_}).has_value();
        if (decoded_) {
            out_.flush();
            return;
        }
        const std::size_t settled = head_.settled({buffer_.data(), got_});
        if (settled > shown_) {
            out_.write(buffer_.data() + shown_, static_cast<std::streamsize>(settled - shown_));
            shown_ = settled;
        }
        out_.flush();
    }

    std::streambuf& source_;
    std::ostream& out_;
    const std::function<bool()>& waits_;
    SettledHead head_;
    std::vector<char> buffer_;
    std::size_t got_ = 0;
    std::size_t shown_ = 0;
    bool ended_ = false;
    bool decoded_;  // the input is text in an encoding (see text_encoding.h)
};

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
    ChunkReader reader(in, out, request);
    std::string result;
    result.reserve(kChunkSize + kChunkSize / 4);
    // Text in an encoding, told by its mark or named: decoded chunks of
    // characters, each result encoded back (see text_encoding.h).
    std::optional<TextCodec> codec;
    std::string text, encoded;
    bool first = true;
    // One chunk of what is transformed (bytes, or decoded text) and the
    // bytes of standard input it came from.
    auto transform = [&](std::string_view chunk, std::uint64_t inputBytes) {
        result.clear();
        if (!remover.processChunk(chunk, result))
            AddPart(row.partsWithoutMarkers, row.bytesBefore, inputBytes);
        row.bytesBefore += inputBytes;
        const std::string* bytes = &result;
        if (codec) {
            encoded.clear();
            codec->encode(result, encoded);
            bytes = &encoded;
        }
        row.bytesAfter += bytes->size();
        if (diff)
            diff->feed(chunk, result);
        else if (request.mode == RunMode::Write && codec)
            out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        else if (request.mode == RunMode::Write)
            writeRest(out, result, chunk.substr(0, reader.shown()));
    };
    try {
        while (true) {
            std::string_view chunk;
            try {
                chunk = reader.next();
            } catch (...) {
                // A read that fails is no end: what came before is not all.
                row.error = ReadFailure("standard input");
                break;
            }
            if (first) {
                first = false;
                if (const auto encoding = EncodingOf(chunk, request.unmarked)) {
                    codec.emplace(*encoding);
                    chunk.remove_prefix(encoding->mark.size());
                    row.bytesBefore = row.bytesAfter = encoding->mark.size();
                    if (request.mode == RunMode::Write)
                        out << encoding->mark;
                }
            }
            const std::size_t got = chunk.size();
            if (codec) {
                try {
                    codec->feed(chunk, got == 0);
                } catch (const Failure& f) {
                    throw Failure("standard input is not valid text: " + std::string(f.what()));
                }
                std::uint64_t inputBytes = 0;
                while (codec->nextChunk(kChunkSize, text, inputBytes))
                    transform(text, inputBytes);
            } else if (got > 0) {
                transform(chunk, got);
            }
            if (got == 0)
                break;
            // A reader that has gone makes going on pointless; it is told
            // by the exit status alone.
            if (!out)
                return kExitErrorReported;
        }
        if (diff && row.error.empty())
            diff->finish();
    } catch (...) {
        row.error =
            "Cannot transform standard input: " + AsClause(ForAStream(DescribeCurrentException()));
    }
    if (!out.flush())
        return kExitErrorReported;
    row.found = remover.found();
    row.replacements = remover.stats().replacements;
    if (request.mode == RunMode::DryRun)
        out << DryRunLine(row, MessageNames()) << '\n';
    if (!row.error.empty()) {
        // What went out before the error is all there will be: a reader must
        // not take it for the whole result.
        if (request.mode == RunMode::Write && row.bytesAfter + reader.shown() > 0) {
            row.error += "; the output stops there, after " +
                         std::to_string(row.bytesAfter + reader.shown()) +
                         " bytes, and is incomplete";
        } else if (request.mode == RunMode::Diff && row.bytesBefore > 0) {
            row.error += "; the diff stops there and is incomplete";
        }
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
