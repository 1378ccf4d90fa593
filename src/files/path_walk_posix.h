// Paths walked one name at a time from an open folder, so that
// what a path reaches is known by open handles, and a symbolic link on the
// way is followed only when it may be trusted: when it belongs to the user
// running, to root, or to the owner of what it leads to. A link that another
// user put into a folder they may write can then aim a run only at that
// user's own files. (The kernel's protected links hold the same rule, only
// in world-writable sticky folders.) Links of /proc are the kernel's own and
// are followed by it.
#pragma once

#include <sys/stat.h>

#include <string>

namespace cleftwise {

// A name in an open folder: where a path leads once its links are followed.
class PathPlace {
public:
    PathPlace() = default;
    ~PathPlace();
    PathPlace(PathPlace&& other) noexcept;
    PathPlace& operator=(PathPlace&& other) noexcept;
    PathPlace(const PathPlace&) = delete;
    PathPlace& operator=(const PathPlace&) = delete;

    // The folder that holds the name (an O_PATH handle), and the name in it.
    int folder() const { return folder_; }
    const std::string& name() const { return name_; }
    // The path of the name as links gave it, for messages.
    const std::string& shown() const { return shown_; }
    // The name held a file (no link) as it was looked at; its status then.
    bool exists() const { return exists_; }
    const struct ::stat& status() const { return status_; }
    // The name is a link of /proc, which only the kernel can follow: open
    // it without O_NOFOLLOW.
    bool kernelLink() const { return kernelLink_; }
    // Hands the folder's handle over to the caller.
    int releaseFolder();

private:
    friend class PathWalk;
    int folder_ = -1;
    std::string name_;
    std::string shown_;
    bool exists_ = false;
    struct ::stat status_ = {};
    bool kernelLink_ = false;
};

// Why a walk failed: the system's error, and a sentence when the walk itself
// refused (a link not trusted, a link that leads nowhere).
struct PathRefusal {
    int error = 0;
    std::string why;  // empty: the system's message for error
    std::string text() const;
};

// Opens the folder that path names, relative to `at` (AT_FDCWD or an open
// folder; an absolute path starts at "/"). Missing folders are made when
// `make` is set. Returns an O_PATH handle, or -1 with the refusal.
int OpenFolderPath(int at, const std::string& path, bool make, PathRefusal& refusal);

// Walks path relative to `at` to the name it leads to: links on the way,
// and on the last name, are followed where they may be; the last name then
// holds no link, or nothing (a link that leads nowhere is refused). False
// with the refusal.
bool PlacePath(int at, const std::string& path, bool makeFolders, PathPlace& place,
               PathRefusal& refusal);

}  // namespace cleftwise
