// Writing one output file so that its name never holds a half-written file:
// the bytes go to a private temporary file beside the file that is written,
// which replaces it only when complete.
//
// What the write keeps, as opening the name for writing would:
// - a name that is a symbolic link is written through: the file it leads to
//   is replaced, the link stays; a link that leads nowhere is refused;
// - a read-only file (its owner may not write it) is refused and left alone,
//   as is anything that is not a regular file (a folder, a FIFO, a device);
// - a replaced file keeps its permission bits, and its owner and group where
//   the runner may set them; a new file takes the input's permission bits
//   less the umask, as cp gives them;
// - the temporary file is private (0600) from its creation and gets its
//   final permission bits before any byte is written into it;
// - the temporary name has a fixed, short length, so any valid name can be
//   written.
// - a replaced file keeps its POSIX access control list and the extended
//   attributes the runner may set; where they cannot be kept the write is
//   refused, so that no file ends up open to more users than before.
// Hard links to a replaced file keep the old content: a rename gives the
// name a new file.
//
// Names are checked once: the output's folder is then an open handle, the
// file it replaces is opened without following a link, and every fact
// (type, owner, mode, identity) comes from the open files. A name that
// another user swaps for a link, or for another file, between the check and
// the open, or that holds another file when the result is put in place, is
// refused with one report. On POSIX a path is walked one folder at a time,
// and a symbolic link on the way (a folder's or the name's own) is followed
// only when it belongs to the user running, to root or to the owner of what
// it leads to (see path_walk_posix.h); otherwise the file is refused.
//
// Nothing is replaced until every step of the write is known to succeed: a
// file or folder that may only be appended to (or not changed at all) is
// refused before anything is made, and a backup that is replaced comes back
// when the result can't be put in place. Attributes that belong to the old
// content only (security.capability) are never handed on.
//
// On Windows the same promises in its terms: the temporary file is shared for
// reading only while it is written (no other run's sweep can remove it) and
// is moved over the name with MoveFileExW (replacing, write-through); a
// replaced file hands on its hidden, system and archive attributes; a file
// with the read-only attribute is refused; symbolic links are followed
// through their reparse data.
//
// output_file.cpp holds what both platforms share; output_file_posix.cpp and
// output_file_win.cpp each hold one platform's calls, and the build takes one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "files/text_encoding.h"

namespace cleftwise {

class ByteFile;
class OutputFile;
class ResultsFolder;
class SyncBatch;
class TemporarySweeper;

struct WriteOptions {
    // Keep the file that is replaced beside it, under its name plus this
    // suffix (empty: no backup).
    std::string backupSuffix;
    // Give the output the input's access and modification times.
    bool keepTimes = false;
    // Make the output's folders when they are missing.
    bool makeFolders = false;
    // Write into an unnamed temporary file where the system offers one, so
    // that a killed run leaves nothing behind. Off, a named one is used.
    bool unnamedTemporary = true;
    // Removes stale temporary files of killed runs, once per folder written to.
    TemporarySweeper* sweeper = nullptr;
    // Takes the files replaced by their own results, to put them in place
    // after one sync for many of them (unset: each is synced on its own).
    SyncBatch* batch = nullptr;
    // The file mode creation mask that a new output's permission bits are
    // taken less of; -1: the process's, read for each new output.
    int creationMask = -1;
    // Every output replaces its own input: only the very file that is read
    // is replaced, and no name is ever created. (An output named as its
    // input is written so too, unless it is below the results folder.)
    bool inPlace = false;
    // Set: an output that is not in place but would replace its own input
    // (its name, however spelt or linked, leads to the input) is refused,
    // and the report ends with this hint.
    std::string ownInputHint;
    // The run's results folder, opened once: outputs below its path are
    // written through its handle.
    const ResultsFolder* results = nullptr;
    // Leave a binary file (a NUL byte anywhere, BinaryChunk) as
    // it is and write nothing for it; told by reading it once, as it is
    // transformed.
    bool skipBinary = false;
    // Set: the input is opened without waiting for a writer, and a read
    // that waits for data gives up once the flag turns true; the output is
    // then discarded and ConvertCounts::abandoned set, with no report.
    const std::atomic<bool>* giveUpWaiting = nullptr;
    // A regular file of more than one chunk is read a batch of chunks ahead
    // and transformed on this many threads, with the same bytes.
    unsigned chunkThreads = 1;
    // How a file without a byte-order mark is read: plain bytes, or decoded
    // as this encoding (see text_encoding.h). A file with a UTF-16 or
    // UTF-32 mark is always read in that encoding.
    FileEncoding unmarked;
};

// A run's results folder, opened once as the run starts. Every output below
// it is then reached through this handle, never by its path again: the
// folder, or a folder of its path, swapped for a link during the run cannot
// send later results anywhere else. Its path may go through links that the
// link rules of OutputFile allow.
class ResultsFolder {
public:
    ResultsFolder() = default;
    ~ResultsFolder();
    ResultsFolder(const ResultsFolder&) = delete;
    ResultsFolder& operator=(const ResultsFolder&) = delete;

    // Opens the folder; a folder that can't be opened is told by each
    // write below it. Never fails.
    void open(const std::string& path) noexcept;
    const std::string& path() const { return path_; }
    // The part of outputPath below the folder, or nothing when it is not
    // below it (as text).
    std::optional<std::string> below(const std::string& outputPath) const;
#ifndef _WIN32
    int handle() const {
        return fd_;
    }
    // Why the folder could not be opened.
    const std::string& refusal() const {
        return refusal_;
    }
#endif

private:
    std::string path_;
#ifndef _WIN32
    int fd_ = -1;
    std::string refusal_;
#endif
};

// The process's file mode creation mask (umask), read without changing it
// where the system allows; 0 on Windows.
int CurrentCreationMask() noexcept;

// Temporary files are named ".cleftwise-", 16 hexadecimal digits, ".tmp".
inline constexpr std::size_t kTemporaryNameLength = 31;
bool IsTemporaryFileName(std::string_view name) noexcept;

// Removes the temporary files that killed runs left in a folder. Each
// temporary file is locked by its writer for as long as it is open, so the
// temporary file of a run that is still going is never touched.
class TemporarySweeper {
public:
    // Sweeps the folder, unless this sweeper has swept it already. Never
    // fails. A writer that asks for a folder being swept waits for the sweep.
    void sweep(const std::string& folder) noexcept;
#ifndef _WIN32
    // The same for an open folder.
    void sweepAt(int folder) noexcept;
#endif
    std::size_t removed() const {
        return removed_;
    }

private:
    std::mutex mutex_;                  // runs that write several files at once share one sweeper
    std::set<std::string> swept_;       // device and file number of each folder
    std::set<std::string> sweptNames_;  // the names it was asked by
    std::size_t removed_ = 0;
};

// One output file being written.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares the write of outputPath for the given input: checks the name,
    // creates the temporary file and gives it its final owner and permission
    // bits. Throws Failure with a description that names the output.
    void open(const std::string& outputPath, const std::string& inputPath,
              const WriteOptions& options);

    // Opens the input of this output, after open(): when the output name is
    // the input's own name, the very file that open() checked; otherwise
    // the input by its path (see ByteFile::openRead). A new output takes
    // the open input's permission bits, and every fact about the input
    // comes from the open file. Throws Failure, naming the input, when it
    // can't be opened or is not the file that was checked.
    void openInput(const std::string& inputPath, ByteFile& input);

    // The output replaces the file that is its input (known after openInput()).
    bool replacesItsInput() const { return replacingInput_; }

    // The refusals of open() for the same names, found without creating
    // anything: for a run that only shows what it would do. A missing
    // folder that open() would make is no refusal.
    static void check(const std::string& outputPath, const std::string& inputPath,
                      const WriteOptions& options);

    // Appends bytes; false with errno set.
    bool write(const char* data, std::size_t size);

    // Puts the complete output under its name (after the backup, if asked).
    // Throws Failure; the name then holds what it held before.
    void commit();

    // Drops what was written; the name keeps what it held. Never fails.
    void discard() noexcept;

    // The file that is replaced or created, after following links.
    const std::string& target() const { return target_; }

private:
    friend class SyncBatch;
    // Asks the system to start writing the content to the disk, without
    // waiting for it (where the system can).
    void startWriteback() noexcept;

    std::string output_;  // the name as given, for reports
    std::string target_;
    std::string folder_;
    std::string temporary_;  // named temporary file, empty while unnamed
    WriteOptions options_;
    bool replacing_ = false;                     // the target exists and is replaced
    bool replacingInput_ = false;                // ... and is the input itself
    bool inPlace_ = false;                       // only the input may be replaced
    bool synced_ = false;                        // its content is on the disk already
    std::uint64_t written_ = 0;                  // bytes written
    std::int64_t inputTimes_[4] = {0, 0, 0, 0};  // access and modification: s, ns
#ifdef _WIN32
    void* file_ = nullptr;                  // HANDLE of the temporary file
    unsigned long replacedAttributes_ = 0;  // kept from the replaced file
#else
    std::string oldPath() const;  // reaches the replaced file as it was opened

    // The steps of open() and commit(), described where they are defined.
    [[noreturn]] void refuse(const std::string& text);
    mode_t openReplacedFile(const std::string& inputPath, const struct ::stat* checked);
    void checkFolderTakesTheResult();
    void createTemporary();
    void giveOwnerAndAccess(mode_t mode);
    [[noreturn]] void fail(const std::string& what, int err);
    void giveInputTimes();
    void checkNameStillHoldsTheChecked();
    void checkFolderStillTakesTheResult();
    bool nameUnnamedFile();
    void checkInputUnchanged();
    struct Backup;
    Backup keepBackup();
    std::string linkOldFileAside();
    void putInPlace(const Backup& backup);

    int fd_ = -1;
    int folderFd_ = -1;              // the target's folder; temporary_ is a name in it
    int oldFd_ = -1;                 // the replaced file, opened only to know it
    struct ::stat old_ = {};         // ... and its status
    std::string name_;               // the target's name in its folder
    bool folderAppendOnly_ = false;  // names may be added to the folder, never removed
#endif
};

// Where a backup of the file that a write of outputPath replaces goes: beside
// that file (links on the last component followed), under its name and the
// suffix. The run checks this name against every other name it writes or
// reads.
std::string BackupPathFor(const std::string& outputPath, const std::string& suffix) noexcept;

// Files replaced by their own results, held complete until their content
// is on the disk: a power cut must not lose such a file. The disk starts
// writing each file as it is held. A full batch is handed to a thread of
// its own, which waits for the batch's own files only, several at once,
// and then puts each in place, while the run goes on filling the next
// batch: never for the whole file system, whose other programs' data (a
// build, a copy) could take seconds. At most one batch waits for the disk
// while the next one fills. Held files stay open, and unnamed where the
// system allows (named ones are locked), so a killed run leaves no more
// behind than it would otherwise. Shared by the threads of a run.
class SyncBatch {
public:
    // The batch is handed on once it holds this many bytes or files
    // (each is held open, and fewer where descriptors are few: see
    // FilesFor), or once its first file has waited this long.
    static constexpr std::uint64_t kBytes = std::uint64_t{32} << 20;
    static constexpr std::size_t kFiles = 256;
    static constexpr std::chrono::milliseconds kWait{500};
    // Files of a batch whose content is waited for at once.
    static constexpr unsigned kSyncsAtOnce = 16;
    // Open descriptors the process asks for (within its hard limit) so
    // that two full batches fit beside its own.
    static constexpr std::uint64_t kDescriptors = 4096;
    // Descriptors each held file keeps open: the result, the file it
    // replaces and their folder.
    static constexpr std::uint64_t kDescriptorsPerFile = 3;

    // The files a batch holds at most under a soft limit of this many open
    // descriptors: the two batches that may be held at once (one on its
    // way, one filling) keep at most half of them, so the run's own inputs,
    // outputs and folders always find one. At least one, at most kFiles.
    static std::size_t FilesFor(std::uint64_t softLimit) noexcept;

    // wait is only changed by tests, which must not depend on time.
    explicit SyncBatch(std::chrono::milliseconds wait = kWait);
    ~SyncBatch();  // puts what it holds in place
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;

    // Takes a complete file that replaces its own input, and the
    // replacements its result holds. Waits while the batch before is still
    // on its way and this one is full.
    void hold(std::unique_ptr<OutputFile> file, std::size_t replacements = 0);
    // Puts every held file in place once its content is on the disk, and
    // returns when all are.
    void flush() noexcept;
    // Returns once no batch handed on is still on its way; what is held and
    // not yet handed on stays held.
    void settle() noexcept;

    // A file that could not be put in place: its name as given, and why.
    struct Failed {
        std::string output;
        std::string description;
        std::size_t replacements = 0;  // as given to hold(): not made after all
    };
    // The failures since the last call, in the order the files were held.
    std::vector<Failed> takeFailures();

private:
    struct Held {
        std::unique_ptr<OutputFile> file;
        std::size_t replacements = 0;
    };
    using Files = std::vector<Held>;
    void handOn(std::unique_lock<std::mutex>& lock);
    void waitUntilSettled(std::unique_lock<std::mutex>& lock);
    void putInPlace();  // the batches' own thread
    // Takes the batch on its way, syncs it and puts it in place with the
    // lock let go meanwhile; its failures are kept.
    void putBatchInPlace(std::unique_lock<std::mutex>& lock);
    // Each file's content waited for, a few at once (the files synced so
    // skip their own sync as they are committed).
    static void syncAll(const Files& files) noexcept;
    // Puts each file in place, in order; the failures are returned.
    static std::vector<Failed> commitAll(Files& files) noexcept;

    std::mutex mutex_;
    std::condition_variable changed_;
    Files held_;         // the batch being filled
    Files onItsWay_;     // the batch handed on, not yet taken by thread_
    bool busy_ = false;  // thread_ is putting a batch in place
    bool stopping_ = false;
    const std::chrono::milliseconds wait_;
    std::uint64_t heldBytes_ = 0;
    std::chrono::steady_clock::time_point firstHeld_;
    std::vector<Failed> failed_;
    std::thread thread_;  // started with the first batch handed on
    // The files a batch holds at most, for the descriptors the process
    // may keep open (its soft limit, raised first where allowed).
    const std::size_t filesPerBatch_;
};

// Lets the process keep up to count descriptors open, raising its soft
// limit towards count within the hard one where needed; returns the soft
// limit then (count when it is not limited, or not known).
std::uint64_t AllowOpenDescriptors(std::uint64_t count) noexcept;

// An identity of the name that a write to the path replaces (links on the
// last component followed), equal for every spelling of the path: the
// folder's device and file number and the name, or the normalised path when
// the folder does not exist yet. Never fails.
std::string WriteIdentity(const std::string& path) noexcept;

// The same, for many paths in a few folders: each folder is looked up once.
class WriteIdentities {
public:
    std::string of(const std::string& path) noexcept;

private:
    std::unordered_map<std::string, std::string> folders_;  // folder -> its identity
};

}  // namespace cleftwise
