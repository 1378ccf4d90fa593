#include "folders/folder_scan.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/report.h"
#include "filelist/file_list.h"
#include "files/fs.h"

namespace cleftwise {

namespace {

// Length of the valid UTF-8 sequence at the start of text and its code point;
// 0 when the bytes there are not valid UTF-8.
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) noexcept {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return len;
}

// One character of a name: a code point, or a byte that is not valid UTF-8.
struct NameChar {
    char32_t value;
    bool valid;
};

std::vector<NameChar> SplitCharacters(std::string_view text) {
    std::vector<NameChar> chars;
    chars.reserve(text.size());
    while (!text.empty()) {
        char32_t cp = 0;
        std::size_t len = DecodeUtf8(text, cp);
        if (len == 0) {
            chars.push_back({static_cast<unsigned char>(text[0]), false});
            len = 1;
        } else {
            chars.push_back({cp, true});
        }
        text.remove_prefix(len);
    }
    return chars;
}

bool IsBadCode(char32_t code) {
    return code < 32 || (code >= 127 && code <= 159) || code == '?';
}

char32_t FoldCase(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Classic "*" and "?" matching with one backtracking point.
bool MatchChars(const std::vector<NameChar>& pat, const std::vector<NameChar>& name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p].valid && pat[p].value == '*') {
            starP = p++;
            starN = n;
        } else if (p < pat.size() && ((pat[p].valid && pat[p].value == '?') ||
                                      (pat[p].valid == name[n].valid &&
                                       FoldCase(pat[p].value) == FoldCase(name[n].value)))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p].valid && pat[p].value == '*')
        ++p;
    return p == pat.size();
}

std::string DropLastChar(const std::string& entry) {
    if (entry.empty())
        throw Failure("Invalid procedure call or argument: empty folder entry");
    return entry.substr(0, entry.size() - 1);
}

bool IsExcluded(const FolderInfo& info) {
    return !info.isRoot && (info.attributes == attr::kHiddenSystemFolder ||
                            info.attributes == attr::kHiddenSystemLink);
}

}  // namespace

NameEncoding CurrentNameEncoding() noexcept {
#ifdef _WIN32
    // Names come from the UTF-16 listing as UTF-8, whatever the ANSI code page.
    return NameEncoding::Utf8;
#else
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset == nullptr)
        return NameEncoding::Utf8;
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0 ||
        std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
        return NameEncoding::Utf8;
    }
    return NameEncoding::SingleByte;
#endif
}

bool HasBadNameChars(std::string_view name) noexcept {
    return HasBadNameChars(name, CurrentNameEncoding());
}

bool HasBadNameChars(std::string_view name, NameEncoding encoding) noexcept {
    if (encoding == NameEncoding::SingleByte) {
        return std::any_of(name.begin(), name.end(),
                           [](char c) { return IsBadCode(static_cast<unsigned char>(c)); });
    }
    while (!name.empty()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(name, cp);
        if (len == 0 || IsBadCode(cp))
            return true;
        name.remove_prefix(len);
    }
    return false;
}

std::size_t CharacterCount(std::string_view text) noexcept {
    std::size_t count = 0;
    while (!text.empty()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, cp);
        text.remove_prefix(len == 0 ? 1 : len);
        ++count;
    }
    return count;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) noexcept {
    // The patterns of "every file" need no work per name.
    if (pattern == "*.*" || pattern == "*")
        return true;
    try {
        const auto nameChars = SplitCharacters(name);
        if (MatchChars(SplitCharacters(pattern), nameChars))
            return true;
        if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
            return MatchChars(SplitCharacters(pattern.substr(0, pattern.size() - 2)), nameChars);
        }
        return false;
    } catch (...) {
        return false;
    }
}

std::vector<FileEntry> ListFilesInFolder(const std::string& folder, std::string_view pattern,
                                         FileSystem& fs, const NotCollectedHandler& notCollected) {
    std::string dir = folder;
    if (dir.empty() || dir.back() != kSeparator)
        dir += kSeparator;
    return fs.openableFiles(
        dir, [&](std::string_view name) { return WildcardMatch(pattern, name); }, notCollected);
}

void AddFolderFiles(const FolderList& list, std::string_view pattern, FileList& files,
                    FileSystem& fs, const CollectFailureHandler& onFailure, ScanFilter* filter) {
    // Runs one item; a failure goes to the handler (false) or, without one,
    // to the caller.
    auto item = [&](int number, auto&& action) -> bool {
        try {
            action();
            return true;
        } catch (...) {
            if (!onFailure)
                throw;
            onFailure(number, DescribeCurrentException());
            return false;
        }
    };

    for (std::size_t e = 0; e < list.size(); ++e) {
        std::string folder;
        // Without its folder path, an entry has nothing to list.
        if (!item(collect_item::kFolderPath, [&] { folder = DropLastChar(list[e]); }))
            continue;
        NotCollectedHandler notCollected;
        if (filter) {
            notCollected = [&](std::string_view name, NotCollected why) {
                filter->leftOut(folder + kSeparator + std::string(name),
                                why == NotCollected::NameNotWanted ? LeftOutReason::OtherExtension
                                : why == NotCollected::NotAFile    ? LeftOutReason::NotAFile
                                                                   : LeftOutReason::Unreachable);
            };
        }
        std::vector<FileEntry> entries;
        item(collect_item::kListing,
             [&] { entries = ListFilesInFolder(folder, pattern, fs, notCollected); });
        for (const FileEntry& entry : entries) {
            bool tilde = true;
            item(collect_item::kTildeTest,
                 [&] { tilde = !entry.name.empty() && entry.name[0] == '~'; });
            if (tilde) {
                if (filter)
                    filter->leftOut(folder + kSeparator + entry.name, LeftOutReason::TildeName);
                continue;
            }
            std::string path;
            if (!item(collect_item::kFilePath, [&] { path = folder + kSeparator + entry.name; })) {
                continue;
            }
            // The listing has checked that the file is reachable as a regular
            // file (without opening it) and read its attribute value.
            if (entry.attributes == attr::kHiddenArchiveFile) {
                if (filter)
                    filter->leftOut(path, LeftOutReason::HiddenFile);
            } else if (!filter || filter->takeFile(path, entry.name)) {
                item(collect_item::kAddFile, [&] { files.AddListEntry(path); });
            }
        }
    }
}

namespace {

// One level of the scan; nested for the levels below the caller's entries,
// whose links and hidden system folders the level above leaves out and names.
class LevelScan {
public:
    LevelScan(const ScanServices& services, bool nested)
        : services_(services),
          fs_(services.fs),
          nested_(nested),
          steps_(services.reporter, location::kListSubfolders) {}

    // Collects the subfolders of the list's entries, then (with recurse)
    // theirs, and appends them to the list.
    void scan(FolderList& list, bool recurse) {
        std::size_t i = 0;
        while (i < list.size()) {
            const std::string entry = list[i];
            bool dropped = false;
            try {
                collectSubfolders(entry);
            } catch (...) {
                dropped = dropUnreadable(list, entry);
            }
            // After a removal the next entry has moved into place i.
            if (!dropped)
                ++i;
        }
        if (recurse && !sub_.empty()) {
            steps_.run(150, [&] { LevelScan(services_, true).scan(sub_, true); });
        }
        appendSubfolders(list);
    }

private:
    void leftOut(const std::string& path, LeftOutReason reason) {
        if (services_.filter)
            services_.filter->leftOut(path, reason);
    }

    // From the first expansion on, failures no longer show the report: the
    // folder being handled is left (and dropped when it may not be listed or
    // is gone), and the walk goes on with the next entry.
    template <class Action>
    bool run(int step, Action&& action) {
        if (quiet_) {
            action();
            return true;
        }
        return steps_.run(step, action);
    }
    template <class Condition>
    bool test(int step, Condition&& condition) {
        if (quiet_)
            return static_cast<bool>(condition());
        return steps_.test(step, condition);
    }

    // The subfolders of one entry, when it is a folder that is entered.
    void collectSubfolders(const std::string& entry) {
        bool enter = test(108, [&] { return fs_.isFolder(entry); });
        const bool shortEnough = test(110, [&] { return CharacterCount(entry) < kMaxPathChars; });
        if (enter && !shortEnough)
            leftOut(entry, LeftOutReason::LongPath);
        enter = shortEnough && enter;
        if (!enter)
            return;
        std::optional<FolderInfo> info;
        run(112, [&] { info = fs_.folderInfo(entry); });
        run(114, [&] { services_.yielder.yield(); });
        const bool expand = test(116, [&] {
            if (!info)
                throw Failure("Object required: " + entry);
            return !IsExcluded(*info);
        });
        if (!expand && info && !nested_)
            leftOut(entry, LeftOutReason::LinkOrSystemStart);
        if (!expand)
            return;
        quiet_ = true;
        std::vector<std::string> names;
        run(118, [&] { names = fs_.subFolderNames(entry); });
        for (const std::string& name : names) {
            run(120, [&] { services_.yielder.yield(); });
            if (test(124, [&] { return CharacterCount(name) >= kMaxPathChars; })) {
                leftOut(entry + name + kSeparator, LeftOutReason::LongPath);
                continue;
            }
            // Covers "?" as well.
            if (test(126, [&] { return HasBadNameChars(name); })) {
                leftOut(entry + name + kSeparator, LeftOutReason::BadName);
                continue;
            }
            if (test(130, [&] { return name == "." || name == ".."; }))
                continue;
            // A folder the filter turns away is never listed.
            if (services_.filter && !services_.filter->enterFolder(entry + name + kSeparator, name))
                continue;
            run(134, [&] { sub_.push_back(entry + name + kSeparator); });
        }
    }

    // Called while a failure of the entry's handling is caught (only reached
    // once quiet): an entry that may not be listed or is gone leaves the
    // list. True when it was dropped.
    bool dropUnreadable(FolderList& list, const std::string& entry) {
        bool drop = false;
        try {
            throw;
        } catch (const FileSystemError& e) {
            drop = e.kind() != FileSystemError::Kind::Other;
        } catch (...) {
        }
        if (!drop)
            return false;
        auto it = std::find(list.begin(), list.end(), entry);
        if (it == list.end())
            return false;
        list.erase(it);
        leftOut(entry, LeftOutReason::Unreadable);
        return true;
    }

    // The subfolders found, each once more checked, after the entries.
    void appendSubfolders(FolderList& list) {
        for (const std::string& entry : sub_) {
            if (!steps_.test(154, [&] { return fs_.isFolder(entry); }))
                continue;
            steps_.run(156, [&] { services_.yielder.yield(); });
            if (steps_.test(158, [&] { return !IsExcluded(fs_.folderInfo(entry)); })) {
                steps_.run(160, [&] { list.push_back(entry); });
            } else {
                leftOut(entry, LeftOutReason::LinkOrSystem);
            }
        }
    }

    const ScanServices& services_;
    FileSystem& fs_;
    const bool nested_;
    Steps steps_;
    FolderList sub_;
    bool quiet_ = false;
};

}  // namespace

void ListSubfolders(FolderList& list, bool recurse, const ScanServices& services) {
    LevelScan(services, false).scan(list, recurse);
}

}  // namespace cleftwise
