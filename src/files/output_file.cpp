// What both platforms' output files share: the temporary names, the path
// pieces of a name, the sync batch and the identities of written names. The
// platform's own calls are in output_file_posix.cpp or output_file_win.cpp.
#include "files/output_file.h"

#include <cstdio>
#include <exception>
#include <random>
#include <utility>

#include "files/native_path.h"
#include "files/output_file_parts.h"

namespace cleftwise {

using namespace output_parts;

namespace {

constexpr std::string_view kTemporaryPrefix = ".cleftwise-";
constexpr std::string_view kTemporarySuffix = ".tmp";

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

}  // namespace

namespace output_parts {

std::string TemporaryName() {
    thread_local std::mt19937_64 gen = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    }();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(gen()));
    return std::string(kTemporaryPrefix) + hex + std::string(kTemporarySuffix);
}

std::string FolderOf(const std::string& path) {
    auto at = path.find_last_of(kSeparators);
    if (at == std::string::npos)
        return ".";
#ifdef _WIN32
    // The folder of "C:\name" is the root "C:\", not the drive's current folder "C:".
    const std::size_t root = PathRootLength(path);
    if (at < root)
        return path.substr(0, root);
#endif
    if (at == 0)
        return path.substr(0, 1);
    return path.substr(0, at);
}

std::string NameOf(const std::string& path) {
    auto at = path.find_last_of(kSeparators);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && kSeparators.find(folder.back()) != std::string_view::npos)
        return folder + name;
    return folder + kSeparators[0] + name;
}

}  // namespace output_parts

bool IsTemporaryFileName(std::string_view name) noexcept {
    if (name.size() != kTemporaryNameLength ||
        name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
        return false;
    }
    for (char c : name.substr(kTemporaryPrefix.size(), 16)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

OutputFile::~OutputFile() {
    discard();
}

SyncBatch::~SyncBatch() {
    flush();
}

void SyncBatch::hold(std::unique_ptr<OutputFile> file) {
    file->startWriteback();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (held_.empty())
        firstHeld_ = now;
    heldBytes_ += file->written_;
    held_.push_back(std::move(file));
    if (held_.size() >= kFiles || heldBytes_ >= kBytes || now - firstHeld_ >= wait_)
        flushLocked();
}

void SyncBatch::flush() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    flushLocked();
}

std::vector<SyncBatch::Failed> SyncBatch::takeFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failed_, {});
}

void SyncBatch::flushLocked() noexcept {
    try {
        syncHeldLocked();
        for (auto& file : held_) {
            try {
                file->commit();
            } catch (const std::exception& e) {
                failed_.push_back({file->output_, e.what()});
            }
        }
    } catch (...) {
    }
    held_.clear();
    heldBytes_ = 0;
}

std::optional<std::string> ResultsFolder::below(const std::string& outputPath) const {
    if (path_.empty())
        return std::nullopt;
    std::string prefix = path_;
    if (kSeparators.find(prefix.back()) == std::string_view::npos)
        prefix += kSeparators[0];
    if (outputPath.size() <= prefix.size() || outputPath.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return outputPath.substr(prefix.size());
}

// Both platforms: a path is known by its folder's identity and its name there.

std::string BackupPathFor(const std::string& outputPath, const std::string& suffix) noexcept {
    try {
        std::string target, why;
        if (!FollowLinks(outputPath, target, why))
            return outputPath + suffix;
        return target + suffix;
    } catch (...) {
        return outputPath + suffix;
    }
}

std::string WriteIdentity(const std::string& path) noexcept {
    try {
        std::string target, why;
        FollowLinks(path, target, why);
        return IdentityIn(FolderIdentity(FolderOf(target)), target);
    } catch (...) {
        return path;
    }
}

std::string WriteIdentities::of(const std::string& path) noexcept {
    try {
        std::string target, why;
        FollowLinks(path, target, why);
        const std::string folder = FolderOf(target);
        auto it = folders_.find(folder);
        if (it == folders_.end())
            it = folders_.emplace(folder, FolderIdentity(folder)).first;
        return IdentityIn(it->second, target);
    } catch (...) {
        return path;
    }
}

}  // namespace cleftwise
