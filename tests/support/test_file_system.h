// The real file system with a fixed listing order (sorted by name) and
// failures injected for chosen folders, for the folder scan tests.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "folders/file_system.h"
#include "services/services.h"

namespace cleftwise::test {

class TestFileSystem : public FileSystem {
public:
    // Listing either kind of entry of these folders (path as the scan passes
    // it, with its trailing separator) fails with the given kind.
    std::map<std::string, FileSystemError::Kind> listFailures;
    // Attribute values to report instead of the real ones (path without
    // trailing separator), and folders to report as the root.
    std::map<std::string, int> attributeOverrides;
    std::set<std::string> roots;
    // Opening these folders fails.
    std::set<std::string> openFailures;
    // Every folder whose subfolders were asked for, in order.
    std::vector<std::string> listed;

    bool isFolder(const std::string& path) noexcept override { return real_.isFolder(path); }

    FolderInfo folderInfo(const std::string& folder) override {
        if (openFailures.count(folder)) {
            throw FileSystemError(FileSystemError::Kind::Other, "Device unavailable: " + folder);
        }
        FolderInfo info = real_.folderInfo(folder);
        info.attributes = attributes(folder);
        if (roots.count(WithoutTrailingSeparators(folder)))
            info.isRoot = true;
        return info;
    }

    int attributes(const std::string& path) override {
        auto it = attributeOverrides.find(WithoutTrailingSeparators(path));
        return it != attributeOverrides.end() ? it->second : real_.attributes(path);
    }

    std::vector<std::string> subFolderNames(const std::string& folder) override {
        listed.push_back(folder);
        failIfAsked(folder);
        return sorted(real_.subFolderNames(folder));
    }

    std::vector<FileEntry> openableFiles(const std::string& folder,
                                         const std::function<bool(std::string_view)>& wanted,
                                         const NotCollectedHandler& notCollected) override {
        failIfAsked(folder);
        std::vector<FileEntry> files = real_.openableFiles(folder, wanted, notCollected);
        std::sort(files.begin(), files.end(),
                  [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
        return files;
    }

private:
    void failIfAsked(const std::string& folder) {
        auto it = listFailures.find(folder);
        if (it != listFailures.end())
            throw FileSystemError(it->second, "Injected: " + folder);
    }
    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    FileSystem& real_ = RealFileSystem();
};

// A yield hook that runs an action on a chosen call.
class HookYielder : public Yielder {
public:
    int calls = 0;
    std::function<void(int call)> onYield;
    void yield() override {
        ++calls;
        if (onYield)
            onYield(calls);
    }
};

}  // namespace cleftwise::test
