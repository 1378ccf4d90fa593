/*
 * Walks a folder tree depth first for WalkFolderTree. Walk::folder lists a folder's openable files
 * and its subfolder names, sends each file through the hidden-name and pattern checks to the
 * filter's takeFile, then recurses into each subfolder that is not a link, that the filter lets in
 * and that the hidden rule allows. The walk's own refusals go to the filter's leftOut with their
 * reason, and accepted paths are appended to the caller's vector, which Walk holds by reference.
 * WalkFolderTree only adds the trailing separator to the start before the walk begins.
 */
#include "folders/folder_walk.h"

#include <algorithm>

#include "files/fs.h"
#include "folders/folder_scan.h"

namespace cleftwise {

namespace {

bool IsHiddenName(std::string_view name) {
    return !name.empty() && name[0] == '.';
}

class Walk {
public:
    Walk(const WalkRules& rules, FileSystem& fs, ScanFilter& filter,
         std::vector<std::string>& files)
        : rules_(rules), fs_(fs), filter_(filter), files_(files) {}

    // dir ends with the separator.
    void folder(const std::string& dir) {
        std::vector<FileEntry> entries;
        std::vector<std::string> folders;
        try {
            // The name predicate accepts every name, so pattern matching waits for file(). Entries
            // that are not files are reported as NotAFile, and every other reason is reported as
            // Unreachable.
            entries = fs_.openableFiles(
                dir, [](std::string_view) { return true; },
                [&](std::string_view name, NotCollected why) {
                    filter_.leftOut(dir + std::string(name), why == NotCollected::NotAFile
                                                                 ? LeftOutReason::NotAFile
                                                                 : LeftOutReason::Unreachable);
                });
            // Both listings share one try, so a failure of either drops the whole folder: it is
            // reported once as Unreadable and none of its files is taken.
            folders = fs_.subFolderNames(dir);
        } catch (const FileSystemError&) {
            filter_.leftOut(dir, LeftOutReason::Unreadable);
            return;
        }
        // std::string's < compares bytes, which gives the byte name order whatever order the
        // listing returned.
        std::sort(entries.begin(), entries.end(),
                  [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
        for (const FileEntry& entry : entries)
            file(dir, entry.name);
        std::sort(folders.begin(), folders.end());
        for (const std::string& name : folders) {
            // Skips self and parent entries if the listing returns them, since entering them would
            // never end.
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + name + kSeparator;
            // The link test runs on the path without its trailing separator and comes before
            // enterFolder. A link is reported once as FolderLink and never reaches the filter.
            if (isLink(dir + name)) {
                filter_.leftOut(path, LeftOutReason::FolderLink);
                continue;
            }
            // The walk adds no leftOut when the filter refuses; TreeFilter records its own reason.
            if (!filter_.enterFolder(path, name))
                continue;
            if (IsHiddenName(name) && !rules_.hidden) {
                filter_.leftOut(path, LeftOutReason::HiddenFolder);
                continue;
            }
            folder(path);
        }
    }

private:
    void file(const std::string& dir, const std::string& name) {
        const std::string path = dir + name;
        // Checks run in order (hidden, then patterns, then the filter), and only the first failure
        // is reported. With patterns {"*.c"} and hidden off, ".b.tmp" is reported as Hidden, not
        // OtherExtension.
        if (IsHiddenName(name) && !rules_.hidden)
            filter_.leftOut(path, LeftOutReason::Hidden);
        else if (std::none_of(rules_.patterns.begin(), rules_.patterns.end(),
                              [&](const std::string& p) { return WildcardMatch(p, name); }))
            filter_.leftOut(path, LeftOutReason::OtherExtension);
        else if (filter_.takeFile(path, name))
            files_.push_back(path);
    }

    bool isLink(const std::string& path) {
        try {
            // A set kReparsePoint bit marks a link. On failure it answers false, so the vanished
            // entry goes on to folder(), whose listing reports it as Unreadable.
            return (fs_.attributes(path) & attr::kReparsePoint) != 0;
        } catch (const FileSystemError&) {
            // Gone since the listing: its own listing will say so.
            return false;
        }
    }

    const WalkRules& rules_;
    FileSystem& fs_;
    ScanFilter& filter_;
    std::vector<std::string>& files_;
};

}  // namespace

void WalkFolderTree(const std::string& folder, const WalkRules& rules, FileSystem& fs,
                    ScanFilter& filter, std::vector<std::string>& files) {
    std::string dir = folder;
    // "src" and "src/" start the same way, and an empty folder becomes the separator alone, the
    // root.
    if (dir.empty() || dir.back() != kSeparator)
        dir += kSeparator;
    // The temporary Walk holds references to the caller's rules, file system, filter and vector,
    // so it lives only for this call.
    Walk(rules, fs, filter, files).folder(dir);
}

}  // namespace cleftwise
