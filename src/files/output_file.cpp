// What both platforms' output files share: the temporary names, the path
// pieces of a name, the sync batch and the identities of written names. The
// platform's own calls are in output_file_posix.cpp or output_file_win.cpp.
#include "files/output_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>
#include <system_error>
#include <utility>

#include "files/fs.h"
#include "files/native_path.h"
#include "files/output_file_parts.h"

namespace cleftwise {

using namespace output_parts;

namespace {

// The prefix, 16 hex digits and the suffix make 11 + 16 + 4 = 31 characters, the
// kTemporaryNameLength that IsTemporaryFileName checks.
constexpr std::string_view kTemporaryPrefix = ".cleftwise-";
constexpr std::string_view kTemporarySuffix = ".tmp";

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

}  // namespace

namespace output_parts {

// Each thread seeds its own generator once, from two random_device draws combined into 64 bits.
// Each name is one draw printed as exactly 16 zero-padded lowercase hex digits, so every name has
// the same length.
std::string TemporaryName() {
    thread_local std::mt19937_64 gen = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    }();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(gen()));
    return std::string(kTemporaryPrefix) + hex + std::string(kTemporarySuffix);
}

// "a/b" gives "a", "name" gives "." and "/name" gives "/". On Windows "C:\name" has its separator
// at 2, inside the root of length 3, so it gives "C:\".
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

// A separator is added only when the folder does not already end in one, so "/" and "C:\" join as
// "/x" and "C:\x".
std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && kSeparators.find(folder.back()) != std::string_view::npos)
        return folder + name;
    return folder + kSeparators[0] + name;
}

}  // namespace output_parts

// Accepts only the shape TemporaryName makes: the exact length, the prefix, the suffix and
// lowercase hex between them. Uppercase digits are refused.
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

// An output dropped without commit() is discarded, so its name keeps what it held.
OutputFile::~OutputFile() {
    discard();
}

// Half the limit goes to the two batches (/2), split between them (/2), at three descriptors per
// file (/3). A limit of 1024 gives 85 files, 4096 gives 341 clamped to 256, and 8 gives 0 raised
// to 1.
std::size_t SyncBatch::FilesFor(std::uint64_t softLimit) noexcept {
    const std::uint64_t files = softLimit / 2 / 2 / kDescriptorsPerFile;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(files, 1, kFiles));
}

SyncBatch::SyncBatch(std::chrono::milliseconds wait)
    : wait_(wait), filesPerBatch_(FilesFor(AllowOpenDescriptors(kDescriptors))) {}

// Flushing first commits every held file before the thread is told to stop. stopping_ is set under
// the lock so that the thread's wait sees it.
SyncBatch::~SyncBatch() {
    flush();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// Write-back starts before the lock is taken, so other threads keep filling the batch meanwhile.
void SyncBatch::hold(std::unique_ptr<OutputFile> file, std::size_t replacements) {
    file->startWriteback();
    std::unique_lock<std::mutex> lock(mutex_);
    // A full batch waits here for the one on its way: never more than two
    // batches hold descriptors.
    changed_.wait(lock, [&] { return held_.size() < filesPerBatch_; });
    const auto now = std::chrono::steady_clock::now();
    if (held_.empty())
        firstHeld_ = now;
    heldBytes_ += file->written_;
    held_.push_back(Held{std::move(file), replacements});
    const bool full = held_.size() >= filesPerBatch_ || heldBytes_ >= kBytes;
    // A batch that has waited long enough is handed on when the one before
    // is done; until then it goes on filling.
    if (full || (now - firstHeld_ >= wait_ && onItsWay_.empty() && !busy_))
        handOn(lock);
}

void SyncBatch::flush() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!held_.empty())
        handOn(lock);
    waitUntilSettled(lock);
}

void SyncBatch::settle() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    waitUntilSettled(lock);
}

std::vector<SyncBatch::Failed> SyncBatch::takeFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failed_, {});
}

void SyncBatch::waitUntilSettled(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return onItsWay_.empty() && !busy_; });
}

// Waiting for the batch before to settle keeps at most two batches open. The wait lets the lock
// go, so another thread may have taken the held batch meanwhile. The thread starts with the first
// batch handed on. When it can't be made, this caller syncs and commits the batch itself.
void SyncBatch::handOn(std::unique_lock<std::mutex>& lock) {
    waitUntilSettled(lock);
    if (held_.empty())  // another thread handed it on meanwhile
        return;
    onItsWay_ = std::exchange(held_, {});
    heldBytes_ = 0;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { putInPlace(); });
        } catch (const std::system_error&) {
            // No thread to spare: this one does the batch's work.
            putBatchInPlace(lock);
            changed_.notify_all();
            return;
        }
    }
    changed_.notify_all();
}

// Returns only when stopping and nothing is on its way, so a batch handed on before destruction is
// still committed. hold() hands an aged batch on only when nothing is busy, so an aged batch is
// taken here instead.
void SyncBatch::putInPlace() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !onItsWay_.empty(); });
        if (onItsWay_.empty())
            return;
        putBatchInPlace(lock);
        // What filled meanwhile and has waited long enough goes next.
        if (!held_.empty() && std::chrono::steady_clock::now() - firstHeld_ >= wait_) {
            onItsWay_ = std::exchange(held_, {});
            heldBytes_ = 0;
        }
        changed_.notify_all();
    }
}

void SyncBatch::putBatchInPlace(std::unique_lock<std::mutex>& lock) {
    Files files = std::exchange(onItsWay_, {});
    // busy_ keeps waitUntilSettled waiting after onItsWay_ is emptied. The lock is let go for the
    // slow sync and commits, so hold() can fill the next batch.
    busy_ = true;
    lock.unlock();
    if (gBeforeBatchSync)
        gBeforeBatchSync();
    syncAll(files);
    std::vector<Failed> failed = commitAll(files);
    lock.lock();
    busy_ = false;
    failed_.insert(failed_.end(), failed.begin(), failed.end());
}

// Each commit is caught on its own, so one failing file does not stop the rest. Clearing the list
// destroys each OutputFile, whose destructor calls discard().
std::vector<SyncBatch::Failed> SyncBatch::commitAll(Files& files) noexcept {
    std::vector<Failed> failed;
    try {
        for (Held& held : files) {
            try {
                held.file->commit();
            } catch (const std::exception& e) {
                failed.push_back({held.file->output_, e.what(), held.replacements});
            }
        }
    } catch (...) {
    }
    files.clear();
    return failed;
}

// With path_ "/out", "/out/a/b" gives "a/b". "/out" itself and "/outer/x" give nothing, because
// the prefix always ends in a separator and the output must be longer than it.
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
    // When links can't be followed, or anything throws, the backup goes beside the name as given.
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

// Folder identities are cached by the folder's text, so each spelling of a folder is looked up
// once. Any exception gives back the path as given.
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
