#include "transform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "byte_file.h"
#include "replace_engine.h"

namespace cleftwise {

namespace fs = std::filesystem;

struct Remover::State {
    State(RemovalOptions o, std::size_t maxSegments) : engine(std::move(o), maxSegments) {}
    ReplaceEngine engine;
};

Remover::Remover(RemovalOptions options, std::size_t maxSegments)
    : state_(std::make_unique<State>(std::move(options), maxSegments)) {}
Remover::~Remover() = default;

bool Remover::processChunk(std::string_view chunk, std::string& out) {
    bool both = state_->engine.processChunk(chunk, out);
    if (!both)
        found_ = false;
    return both;
}

EngineStats Remover::stats() const {
    return state_->engine.stats();
}

std::string RemoveInMemory(std::string_view input, const RemovalOptions& options,
                           std::size_t chunkSize, bool* found) {
    Remover remover(options);
    std::string out;
    out.reserve(input.size());
    for (std::size_t at = 0; at < input.size(); at += chunkSize) {
        remover.processChunk(input.substr(at, chunkSize), out);
    }
    if (found)
        *found = remover.found();
    return out;
}

namespace {

std::string SystemMessage(int err) {
    return std::generic_category().message(err);
}

// Creates a fresh, empty temporary file in the folder of the output path.
// Returns its path, or an empty string with errno set.
std::string CreateTemporaryBeside(const std::string& outputPath, ByteFile& file) {
    // One generator per process: names only need to differ, not be secret,
    // since the file is created exclusively.
    static std::mt19937_64 gen = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    }();
    fs::path out(outputPath);
    fs::path folder = out.parent_path();
    std::string base = out.filename().string();
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(gen()));
        fs::path candidate = folder / ("." + base + ".cleftwise-" + suffix + ".tmp");
        // Never opens an existing name, so nothing of anybody's is overwritten.
        if (file.createNew(candidate.string()))
            return candidate.string();
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

void RemoveQuietly(const std::string& path) {
    if (path.empty())
        return;
    std::error_code ec;
    fs::remove(fs::path(path), ec);
}

}  // namespace

bool ConvertFilesFSORemove(const std::string& inputPath, const std::string& outputPath,
                           const RemovalOptions& options, ErrorReporter& reporter,
                           std::size_t chunkSize) {
    Steps steps(reporter, location::kConvertFilesFSORemove);
    if (chunkSize == 0)
        chunkSize = kChunkSize;

    bool found = true;         // 100
    Remover remover(options);  // 102, 104

    // 106: the output is written to a temporary file beside its final name.
    ByteFile output;
    std::string temporary;
    bool outputOk = steps.run(106, [&] {
        std::error_code ec;
        if (fs::is_directory(fs::path(outputPath), ec)) {
            throw Failure("Cannot create the output file, a folder has its name: " + outputPath);
        }
        temporary = CreateTemporaryBeside(outputPath, output);
        if (temporary.empty()) {
            throw Failure("Cannot create the output file " + outputPath + ": " +
                          SystemMessage(errno));
        }
    });
    // Nothing can be written, so reading the input would only repeat the report.
    if (!outputOk)
        return found;

    ByteFile input;
    bool inputOk = steps.run(108, [&] {
        std::error_code ec;
        if (fs::is_directory(fs::path(inputPath), ec)) {
            throw Failure("Cannot read " + inputPath + ": it is a folder");
        }
        if (!input.openRead(inputPath)) {
            throw Failure("Cannot open " + inputPath + ": " + SystemMessage(errno));
        }
    });
    if (!inputOk) {
        output.close();
        RemoveQuietly(temporary);
        return true;
    }

    std::vector<char> buffer(chunkSize);
    std::string out;
    out.reserve(chunkSize + chunkSize / 4);
    bool failed = false;
    while (!failed) {  // 110
        std::size_t got = 0;
        bool readOk = steps.run(112, [&] {
            // The whole chunk, even from a pipe that delivers less at a time.
            long long n = input.readFull(buffer.data(), chunkSize);
            if (n < 0)
                throw Failure("Cannot read " + inputPath + ": " + SystemMessage(errno));
            got = static_cast<std::size_t>(n);
        });
        if (!readOk) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        out.clear();
        bool both = true;
        bool transformOk = steps.run(
            144, [&] { both = remover.processChunk(std::string_view(buffer.data(), got), out); });
        if (!transformOk) {
            failed = true;
            break;
        }
        if (!both)
            found = false;  // 160
        bool writeOk = steps.run(both ? 158 : 160, [&] {
            if (!output.writeAll(out.data(), out.size())) {
                throw Failure("Cannot write " + outputPath + ": " + SystemMessage(errno));
            }
        });
        if (!writeOk) {
            failed = true;
            break;
        }
        if (got < chunkSize)
            break;
    }
    steps.run(162, [&] { input.close(); });
    if (failed) {
        output.close();
        RemoveQuietly(temporary);
        return true;
    }
    steps.run(164, [&] {
        if (!output.close()) {
            int err = errno;
            RemoveQuietly(temporary);
            throw Failure("Cannot write " + outputPath + ": " + SystemMessage(err));
        }
        std::error_code ec;
        auto status = fs::status(fs::path(outputPath), ec);
        if (!ec && fs::is_regular_file(status)) {
            // The replaced file keeps its permission bits.
            fs::permissions(fs::path(temporary), status.permissions(), ec);
        }
        fs::rename(fs::path(temporary), fs::path(outputPath), ec);
        if (ec) {
            RemoveQuietly(temporary);
            throw Failure("Cannot replace " + outputPath + ": " + ec.message());
        }
    });
    return found;
}

}  // namespace cleftwise
