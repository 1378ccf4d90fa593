// Small file-system tests that never fail: any failure is a negative answer.
#pragma once

#include <string>

namespace cleftwise {

// True when the path names an existing folder (symbolic links followed).
bool IsFolder(const std::string& path) noexcept;

// True when the last-modified time of the path can be read: an existing file or folder.
bool PathExists(const std::string& path) noexcept;

// True when the path (links followed) is a character or block device, such
// as /dev/zero or a terminal.
bool IsDevice(const std::string& path) noexcept;

// Called with a path after its name was checked and before the file is
// opened: the moment when another user who may write the folder could put
// something else under the name. Only tests set it, to do just that.
inline void (*gBetweenCheckAndOpen)(const std::string& path) = nullptr;

// Called on the sync batch's own thread before it waits for a batch: the
// moment when the disk is slow and the run fills the next batch. Only tests
// set it.
inline void (*gBeforeBatchSync)() = nullptr;

// Called with a result's descriptor after its content was synced to the
// disk, and right before the rename that puts a result in place: tests
// check that each file replaced by its own result was synced first. Only
// tests set them.
inline void (*gAfterFileSync)(int fd) = nullptr;
inline void (*gBeforePutInPlace)(int fd) = nullptr;

// Called with an input's path after each chunk of it is read for a
// conversion: the moment when another program could change the file while
// it is read. Only tests set it.
inline void (*gAfterChunkRead)(const std::string& path) = nullptr;

// The platform's path separator.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

}  // namespace cleftwise
