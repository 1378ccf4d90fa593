// Walking a path one name at a time through open folders, links followed
// only where they may be trusted.
#include "files/path_walk_posix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace cleftwise {

namespace {

// Links followed on one walk at most, as the kernel's own limit.
constexpr int kMaxLinks = 40;

// Links on /proc are made by the kernel, and some lead to no path at all
// ("pipe:[123]"): only the kernel can follow them.
bool OnProc(int folder) {
    // Asks about the file system holding the open folder itself, so the test follows where the
    // walk now is rather than any spelling of its path; a failing call counts as not being on
    // /proc.
    struct statfs s;
    return ::fstatfs(folder, &s) == 0 && s.f_type == PROC_SUPER_MAGIC;
}

// A link may be followed when it belongs to the user running, to root (no
// one else can make it so), or to the owner of what it leads to (who could
// reach that anyway).
bool Trusted(const struct stat& link, const struct stat& target) {
    // Only owners are compared: a link owned by uid 1000 passes for a run as uid 1001 when its
    // target is also owned by uid 1000.
    return link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == target.st_uid;
}

// The link is named by its shown spelling, the path as the user would read it.
std::string Untrusted(const std::string& link) {
    return "it goes through the symbolic link " + link +
           ", which belongs neither to the user running nor to the owner of what it leads to";
}

// The folder part of a path (empty for a bare name, "/" kept) and its last name.
std::pair<std::string, std::string> Split(const std::string& path) {
    // "/a/b" gives {"/a/", "b"}, "/" gives {"/", ""} and "a" gives {"", "a"}; keeping the slash
    // keeps "/x" from resolving in the current folder.
    const auto at = path.find_last_of('/');
    if (at == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, at + 1), path.substr(at + 1)};
}

// A last name, or the folder itself for a path that ends in "/".
std::string NameOr(const std::string& name) {
    // "." lets fstatat look at the folder itself.
    return name.empty() ? std::string(1, '.') : name;
}

// Builds only the spelling used in messages: "" and "a" give "a", "/" and "a" give "/a", "x" and
// "a" give "x/a".
std::string JoinShown(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

}  // namespace

// A folder_ of -1 means the descriptor was released or moved away.
PathPlace::~PathPlace() {
    if (folder_ >= 0)
        ::close(folder_);
}

// Goes through move assignment, which leaves other with -1 so its destructor closes nothing.
PathPlace::PathPlace(PathPlace&& other) noexcept {
    *this = std::move(other);
}

PathPlace& PathPlace::operator=(PathPlace&& other) noexcept {
    if (this != &other) {
        if (folder_ >= 0)
            ::close(folder_);
        // Exactly one object owns the descriptor after the move.
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        shown_ = std::move(other.shown_);
        exists_ = other.exists_;
        status_ = other.status_;
        kernelLink_ = other.kernelLink_;
    }
    return *this;
}

// The caller now owns the descriptor and must close it; this object will not.
int PathPlace::releaseFolder() {
    return std::exchange(folder_, -1);
}

// A reason given by refuse() wins; otherwise the text of the errno value, as for ELOOP.
std::string PathRefusal::text() const {
    return why.empty() ? std::generic_category().message(error) : why;
}

// One walk: counts the links it follows, and keeps why it failed.
class PathWalk {
public:
    // The refusal is held by reference and must outlive the walk; links_ counts across every
    // folder() and place() call of one walk, so links inside link targets share the limit of 40.
    explicit PathWalk(PathRefusal& refusal) : refusal_(refusal) {}

    // The folder that path names from `at`, as an O_PATH handle; -1 on failure.
    int folder(int at, const std::string& path, bool make) {
        // Duplicating at means closing current never closes the caller's own descriptor.
        int current = path.starts_with('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                      : at == AT_FDCWD      ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                            : ::fcntl(at, F_DUPFD_CLOEXEC, 0);
        if (current < 0)
            return fail(errno);
        std::string shown = path.starts_with('/') ? "/" : "";
        std::size_t begin = 0;
        while (begin < path.size()) {
            std::size_t end = path.find('/', begin);
            if (end == std::string::npos)
                end = path.size();
            const std::string name = path.substr(begin, end - begin);
            begin = end + 1;
            // Doubled slashes and "." are skipped, but ".." is opened as a name, so it climbs from
            // the folder actually reached.
            if (name.empty() || name == ".")
                continue;
            shown = JoinShown(shown, name);
            // step() returns a new descriptor or -1, so the old folder is closed either way.
            const int next = step(current, name, shown, make);
            ::close(current);
            if (next < 0)
                return -1;
            current = next;
        }
        // An empty path or "/" returns the starting folder itself.
        return current;
    }

    bool place(int at, const std::string& path, bool make, PathPlace& out) {
        const auto parts = Split(path);
        int dir = folder(at, parts.first, make);
        if (dir < 0)
            return false;
        std::string name = NameOr(parts.second);
        std::string shown = path;
        // Each followed link's status with its shown spelling, checked against the final file once
        // it is known.
        std::vector<std::pair<struct stat, std::string>> links;  // followed so far
        while (true) {
            struct stat st;
            if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int err = errno;
                // A missing first name is a place for a new file; a missing name reached through a
                // link is a dangling link and refused.
                if (err != ENOENT || !links.empty()) {
                    ::close(dir);
                    if (err == ENOENT)
                        return refuse("it is a symbolic link to " + shown +
                                      ", which does not exist");
                    fail(err);
                    return false;
                }
                return done(out, dir, name, shown, nullptr, false);
            }
            // Every link followed must be trusted against the file finally reached.
            if (!S_ISLNK(st.st_mode)) {
                for (const auto& [link, linkShown] : links) {
                    if (!Trusted(link, st)) {
                        ::close(dir);
                        return refuse(Untrusted(linkShown));
                    }
                }
                return done(out, dir, name, shown, &st, false);
            }
            if (++links_ > kMaxLinks) {
                ::close(dir);
                fail(ELOOP);
                return false;
            }
            // On /proc the kernel resolves the link (fstatat without AT_SYMLINK_NOFOLLOW); when it
            // can't, earlier links are refused and a bare /proc name is placed as not existing.
            if (OnProc(dir)) {
                struct stat target;
                const bool known = ::fstatat(dir, name.c_str(), &target, 0) == 0;
                for (const auto& [link, linkShown] : links) {
                    if (!known || !Trusted(link, target)) {
                        ::close(dir);
                        return refuse(Untrusted(linkShown));
                    }
                }
                return done(out, dir, name, shown, known ? &target : nullptr, true);
            }
            std::string text;
            if (!readLink(dir, name, text)) {
                ::close(dir);
                return false;
            }
            links.emplace_back(st, shown);
            // A relative link resolves from the link's own folder, never making folders on the
            // way.
            auto [linkFolder, linkName] = Split(text);
            const int next = folder(dir, linkFolder, false);
            ::close(dir);
            if (next < 0)
                return false;
            dir = next;
            name = NameOr(linkName);
            // Relative text joins the previous shown folder: "/out/x" holding "../y" shows as
            // "/out/../y".
            shown = text.starts_with('/') ? text : JoinShown(Split(shown).first, text);
        }
    }

private:
    // Opens the name in the folder as a folder, following a link to one
    // where it may be trusted; -1 on failure.
    int step(int current, const std::string& name, const std::string& shown, bool make) {
        // O_NOFOLLOW with O_PATH opens a link itself, so its owner can be checked before following
        // it.
        int fd = ::openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        // ".." is never made; EEXIST covers a folder made by someone else in between, after which
        // the name is opened again.
        if (fd < 0 && errno == ENOENT && make && name != "..") {
            if (::mkdirat(current, name.c_str(), 0777) != 0 && errno != EEXIST)
                return fail(errno);
            fd = ::openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0)
            return fail(errno);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        if (S_ISDIR(st.st_mode))
            return fd;
        ::close(fd);
        if (!S_ISLNK(st.st_mode))
            return fail(ENOTDIR);
        if (++links_ > kMaxLinks)
            return fail(ELOOP);
        // Followed by the kernel for the reason given at OnProc.
        if (OnProc(current)) {
            fd = ::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            return fd >= 0 ? fd : fail(errno);
        }
        std::string text;
        if (!readLink(current, name, text))
            return -1;
        // Resolving the target through folder() checks any links inside it too.
        const int target = folder(current, text, false);
        if (target < 0)
            return -1;
        struct stat targetStatus;
        // The link's owner is compared with the folder it reaches.
        if (::fstat(target, &targetStatus) != 0 || !Trusted(st, targetStatus)) {
            ::close(target);
            refuse(Untrusted(shown));
            return -1;
        }
        return target;
    }

    // readlinkat neither terminates nor reports truncation, so a result filling the buffer may be
    // cut: the buffer doubles, 256 then 512 and so on, until the text fits; an empty link counts
    // as ENOENT.
    bool readLink(int folder, const std::string& name, std::string& text) {
        std::vector<char> buffer(256);
        while (true) {
            const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
            if (n < 0) {
                fail(errno);
                return false;
            }
            if (static_cast<std::size_t>(n) < buffer.size()) {
                text.assign(buffer.data(), static_cast<std::size_t>(n));
                if (text.empty()) {
                    fail(ENOENT);
                    return false;
                }
                return true;
            }
            buffer.resize(buffer.size() * 2);
        }
    }

    // Assigning a fresh PathPlace first closes any folder out held; out then owns dir.
    bool done(PathPlace& out, int dir, const std::string& name, const std::string& shown,
              const struct stat* status, bool kernelLink) {
        out = PathPlace();
        out.folder_ = dir;
        out.name_ = name;
        out.shown_ = shown;
        out.exists_ = status != nullptr;
        if (status)
            out.status_ = *status;
        out.kernelLink_ = kernelLink;
        return true;
    }

    // Returns -1 so int-returning steps can return it directly; clearing why makes text() show the
    // errno message.
    int fail(int error) {
        refusal_.error = error;
        refusal_.why.clear();
        return -1;
    }

    // Refusals by policy carry EPERM with the reason.
    bool refuse(std::string why) {
        refusal_.error = EPERM;
        refusal_.why = std::move(why);
        return false;
    }

    PathRefusal& refusal_;
    int links_ = 0;
};

// A fresh walk starts the link count at zero; the caller owns the returned descriptor.
int OpenFolderPath(int at, const std::string& path, bool make, PathRefusal& refusal) {
    PathWalk walk(refusal);
    return walk.folder(at, path, make);
}

// On success place owns the folder holding the final name.
bool PlacePath(int at, const std::string& path, bool makeFolders, PathPlace& place,
               PathRefusal& refusal) {
    PathWalk walk(refusal);
    return walk.place(at, path, makeFolders, place);
}

}  // namespace cleftwise
