#include "files/convert_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "files/byte_file.h"
#include "files/chunk_batches.h"
#include "files/fs.h"
#include "files/native_path.h"
#include "files/output_file.h"
#include "files/spill_file.h"
#include "files/text_chunks.h"

namespace cleftwise {

namespace fs = std::filesystem;

std::string InputRefusal(const std::string& inputPath) {
    std::error_code ec;
    const auto status = fs::status(NativePath(inputPath), ec);
    if (ec)
        return {};  // opening it says why
    if (fs::is_directory(status))
        return "Cannot read " + inputPath + ": it is a folder";
    // A device may never end: /dev/zero would fill the disk.
    if (fs::is_character_file(status) || fs::is_block_file(status))
        return "Cannot read " + inputPath + ": it is a device, not a file";
    return {};
}

std::string OpenedInputRefusal(const std::string& inputPath, const ByteFile& input) {
    if (input.onKernelFileSystem()) {
        return "Cannot read " + inputPath +
               ": it is a file of the kernel (/proc, /sys), which may wait for ever or never end";
    }
    return {};
}

bool BinaryChunk(std::string_view chunk) {
    return std::memchr(chunk.data(), '\0', chunk.size()) != nullptr;
}

void AddPart(ByteRanges& ranges, std::uint64_t at, std::uint64_t size) {
    if (!ranges.empty() && ranges.back().second + 1 == at)
        ranges.back().second = at + size - 1;
    else
        ranges.emplace_back(at, at + size - 1);
}

namespace {

std::string SystemMessage(int err) {
    return std::generic_category().message(err);
}

// Whether a chunk makes its file binary (see BinaryChunk). Of a mapped file
// cut shorter while it is read, the bytes past its new end read as zeros:
// a NUL counts only while the file is as it was opened; a changed file is
// reported as such once it is read.
bool BinaryInput(const ByteFile& input, std::string_view chunk) {
    return BinaryChunk(chunk) && !(input.chunkMapped() && input.changedSinceOpen());
}

// One file's conversion: what its steps share.
struct Conversion {
    Conversion(const std::string& from, const std::string& to, const RemovalOptions& options,
               ErrorReporter& reporter, std::size_t chunk, const WriteOptions& writing,
               ConvertCounts& counts)
        : inputPath(from),
          outputPath(to),
          write(writing),
          chunkSize(chunk == 0 ? kChunkSize : chunk),
          steps(reporter, location::kConvertFile),
          count(counts),
          remover(options) {
        SpillPiecesToFile(remover);
    }

    // Opens the output and the input, then reads, transforms and writes
    // chunk by chunk; returns whether every chunk held both markers.
    bool run();
    bool openOutput();
    bool openInput();
    void readAheadOnThreads();
    long long readNext(char* buffer, const char** chunk);
    // Writes the byte-order mark of an encoded file's result, once.
    void writeMark();
    bool transform(const char* chunk, std::size_t size, std::string& out);
    // Puts the output in place, or leaves it, once the input is read.
    bool finish(bool failed, bool same);

    const std::string& inputPath;
    const std::string& outputPath;
    const WriteOptions& write;
    const std::size_t chunkSize;
    Steps steps;
    ConvertCounts& count;
    bool found = true;  // 100
    Remover remover;    // 102, 104
    std::unique_ptr<OutputFile> output;
    ByteFile input;
    std::optional<ChunkBatches> batches;  // a large file's chunks, read ahead

    TextChunks chunks{input, inputPath, chunkSize, write.unmarked};
    bool markWritten = false;
};

bool Conversion::run() {
    // Nothing can be written, so reading the input would only repeat the report.
    if (!openOutput())
        return found;
    if (!openInput()) {
        output->discard();
        return true;
    }

    if (!steps.run(112, [&] { chunks.chooseEarly(); })) {
        steps.run(162, [&] { input.close(); });
        output->discard();
        return true;
    }
    readAheadOnThreads();
    // Not cleared: a chunk is only read where it was filled, and clearing
    // 64 KiB costs more than a small file's transform.
    const std::unique_ptr<char[]> buffer{new char[chunkSize]};
    const char* chunk = nullptr;  // the chunk read: in buffer, in the batch, or mapped
    std::string out;
    out.reserve(chunkSize + chunkSize / 4);
    bool failed = false;
    bool same = true;  // every chunk's result is the chunk itself
    while (!failed) {  // 110
        std::size_t got = 0;
        bool gaveUp = false;
        bool readOk = steps.run(112, [&] {
            // The whole chunk, even from a pipe that delivers less at a time.
            long long n = readNext(buffer.get(), &chunk);
            gaveUp = n < 0 && errno == ECANCELED && write.giveUpWaiting;
            if (n < 0 && !gaveUp)
                throw Failure("Cannot read " + inputPath + ": " + SystemMessage(errno));
            got = static_cast<std::size_t>(n);
            if (gAfterChunkRead)
                gAfterChunkRead(inputPath);
        });
        if (!readOk) {
            failed = true;
            break;
        }
        if (gaveUp) {
            steps.run(162, [&] { input.close(); });
            output->discard();
            count = ConvertCounts();
            count.abandoned = true;
            return true;
        }
        if (got == 0)
            break;
        // Told from the bytes read for the transform: a pipe is read once.
        // What was transformed so far is dropped with the output.
        if (write.skipBinary && BinaryInput(input, std::string_view(chunk, got))) {
            steps.run(162, [&] { input.close(); });
            output->discard();
            count = ConvertCounts();
            count.binary = true;
            return true;
        }
        out.clear();
        bool both = true;
        bool transformOk = steps.run(144, [&] { both = transform(chunk, got, out); });
        if (!transformOk) {
            failed = true;
            break;
        }
        const std::uint64_t fileBytes = chunks.fileBytes();
        if (!both) {
            found = false;  // 160
            AddPart(count.partsWithoutMarkers, count.bytesBefore, fileBytes);
        }
        same = same && out.size() == got && std::memcmp(out.data(), chunk, got) == 0;
        count.bytesBefore += fileBytes;
        bool writeOk = steps.run(both ? 158 : 160, [&] {
            writeMark();
            const std::string& bytes = chunks.inFileEncoding(out);
            count.bytesAfter += bytes.size();
            if (!output->write(bytes.data(), bytes.size())) {
                throw Failure("Cannot write " + outputPath + ": " + SystemMessage(errno));
            }
        });
        if (!writeOk) {
            failed = true;
            break;
        }
        if (chunks.ended())
            break;
    }
    return finish(failed, same);
}

void Conversion::writeMark() {
    if (markWritten)
        return;
    markWritten = true;
    const std::string& mark = chunks.mark();
    count.encoding = chunks.label();
    count.bytesBefore += mark.size();
    count.bytesAfter += mark.size();
    if (!mark.empty() && !output->write(mark.data(), mark.size()))
        throw Failure("Cannot write " + outputPath + ": " + SystemMessage(errno));
}

// A regular file of more than one chunk is read a batch of chunks ahead
// and transformed on the threads the run gives it.
void Conversion::readAheadOnThreads() {
    if (write.chunkThreads > 1 && !chunks.decoded() && input.regularLargerThan(chunkSize)) {
        batches.emplace(
            remover, [this](char* data, std::size_t size) { return input.readFull(data, size); },
            chunkSize, write.chunkThreads);
    }
}

// The whole next chunk, even from a pipe that delivers less at a time: its
// size, with *chunk at its bytes, or -1 with errno set.
long long Conversion::readNext(char* buffer, const char** chunk) {
    return chunks.next(buffer, chunk, [this](char* into, std::size_t size, const char** data) {
        return batches ? batches->next(data) : input.readChunk(into, size, data);
    });
}

// The result of the chunk read last, appended to out; whether it held both markers.
bool Conversion::transform(const char* chunk, std::size_t size, std::string& out) {
    return batches ? batches->transform(out)
                   : remover.processChunk(std::string_view(chunk, size), out);
}

bool Conversion::openOutput() {
    // 106: the output is written to a temporary file beside its final name.
    output = std::make_unique<OutputFile>();
    return steps.run(106, [&] { output->open(outputPath, inputPath, write); });
}

bool Conversion::openInput() {
    return steps.run(108, [&] {
        if (std::string refusal = InputRefusal(inputPath); !refusal.empty())
            throw Failure(refusal);
        output->openInput(inputPath, input);
        input.giveUpWaitingWhen(write.giveUpWaiting);
        if (std::string refusal = OpenedInputRefusal(inputPath, input); !refusal.empty())
            throw Failure(refusal);
    });
}

bool Conversion::finish(bool failed, bool same) {
    // A file that another program changed while it was read (it grew, was
    // cut or rewritten) would give a torn result: it is left as it is.
    if (!failed && !steps.run(112, [&] {
            if (input.changedSinceOpen()) {
                throw Failure("Cannot read " + inputPath +
                              ": it changed while it was read, and was left as it is");
            }
            if (input.pageFailed())
                throw Failure("Cannot read " + inputPath + ": " + SystemMessage(EIO));
        })) {
        failed = true;
    }
    steps.run(162, [&] { input.close(); });
    if (failed) {
        output->discard();
        return true;
    }
    count.replacements = remover.stats().replacements;
    // A file that holds only its byte-order mark keeps it.
    if (!steps.run(158, [&] { writeMark(); })) {
        output->discard();
        return true;
    }
    // A file that its result would replace with the same bytes is left as
    // it is: its inode, links, times and attributes stay.
    if (same && output->replacesItsInput()) {
        output->discard();
        count.unchanged = true;
        return found;
    }
    // A file replaced by its own result is put in place with others, after
    // one sync for all of them.
    if (write.batch && output->replacesItsInput()) {
        write.batch->hold(std::move(output), count.replacements);
        count.written = true;
        count.held = true;
        return found;
    }
    count.written = steps.run(164, [&] { output->commit(); });
    return found;
}

}  // namespace

bool ConvertFile(const std::string& inputPath, const std::string& outputPath,
                 const RemovalOptions& options, ErrorReporter& reporter, std::size_t chunkSize,
                 const WriteOptions& write, ConvertCounts* counts) {
    ConvertCounts ignored;
    ConvertCounts& count = counts ? *counts : ignored;
    count = ConvertCounts();
    return Conversion(inputPath, outputPath, options, reporter, chunkSize, write, count).run();
}

}  // namespace cleftwise
