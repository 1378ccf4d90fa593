/*
 * Adds files to a FileList from a file-open answer: AddFilesCommand fills a FileOpenRequest, asks
 * Dialogs for the answer, splits its NUL-separated text and adds one row per file, each step run
 * through Steps under its own number. AddGivenFiles feeds paths it already has down the same
 * route. It makes them absolute, encodes them with FileOpenAnswerFor in the form the dialog
 * returns, and wraps the dialogs in GivenSelection so openFiles returns that text.
 * BuildFileOpenAnswer writes the deepest shared folder first and each path relative to it, using
 * FolderOf, IsWithin and CommonFolder.
 */
#include "filelist/add_files.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/report.h"
#include "filelist/file_list.h"
#include "files/fs.h"
#include "files/native_path.h"

namespace cleftwise {

// Sets the same fields that AddFilesCommand sets step by step.
FileOpenRequest AddFilesRequest() {
    FileOpenRequest request;
    request.fileName.clear();
    request.flags = kAddFilesFlags;
    request.title = std::string(kAddFilesTitle);
    request.filter = std::string(kAddFilesFilter);
    request.maxAnswerLength = kAddFilesCapacity;
    return request;
}

void AddFilesCommand(FileList& list, Dialogs& dialogs) {
    Steps steps(dialogs, location::kAddFiles);
    FileOpenRequest request;
    steps.run(100, [&] { request.fileName.clear(); });
    steps.run(102, [&] { request.flags = kAddFilesFlags; });
    steps.run(104, [&] { request.title = std::string(kAddFilesTitle); });
    steps.run(106, [&] { request.filter = std::string(kAddFilesFilter); });
    request.maxAnswerLength = kAddFilesCapacity;

    FileOpenAnswer answer;
    steps.run(108, [&] { answer = dialogs.openFiles(request); });
    // Checked before the empty test: a bufferTooSmall answer shows the message and adds nothing.
    if (answer.bufferTooSmall) {
        dialogs.showMessage(std::string(kTooManyFilesMessage));
        return;
    }
    if (steps.test(110, [&] { return answer.answer.empty(); }))
        return;

    std::vector<std::string> parts;
    // "/x\0a\0b" splits into {"/x", "a", "b"}; text without a NUL gives one part. A trailing NUL
    // gives an empty last part.
    steps.run(112, [&] {
        std::size_t start = 0;
        while (true) {
            const std::size_t nul = answer.answer.find('\0', start);
            parts.push_back(answer.answer.substr(start, nul - start));
            if (nul == std::string::npos)
                break;
            start = nul + 1;
        }
    });
    if (parts.empty())
        return;
    const std::size_t highest = parts.size() - 1;
    // One part is a whole path and becomes a single row through AppendListRow.
    if (steps.test(114, [&] { return highest == 0; })) {
        std::string single;
        steps.run(116, [&] { single = parts[0]; });
        steps.run(118, [&] { list.AppendListRow(single); });
        return;
    }
    if (!steps.test(120, [&] { return highest > 0; }))
        return;
    // Part 0 is the folder; "/x" and "a" give "/x" + kSeparator + "a" for AddListEntry.
    for (std::size_t i = 1; i <= highest; ++i) {
        std::string path;
        steps.run(128, [&] { path = parts[0] + kSeparator + parts[i]; });
        steps.run(132, [&] { list.AddListEntry(path); });
    }
}

namespace {

// Answers the file-open dialog with a given selection and passes every
// other dialog on.
class GivenSelection final : public Dialogs {
public:
    GivenSelection(Dialogs& inner, FileOpenAnswer answer)
        : inner_(inner), answer_(std::move(answer)) {}
    void showMessage(const std::string& text) override { inner_.showMessage(text); }
    bool askYesNo(const std::string& text) override { return inner_.askYesNo(text); }
    std::string inputBox(const std::string& prompt, const std::string& defaultText) override {
        return inner_.inputBox(prompt, defaultText);
    }
    // Ignores the request and returns the prebuilt answer on every call.
    FileOpenAnswer openFiles(const FileOpenRequest&) override { return answer_; }
    std::string chooseFolder(const std::string& prompt, const std::string& startFolder) override {
        return inner_.chooseFolder(prompt, startFolder);
    }
    void showErrorReport(const ErrorReport& report) override { inner_.showErrorReport(report); }

private:
    Dialogs& inner_;
    FileOpenAnswer answer_;
};

}  // namespace

void AddGivenFiles(FileList& list, Dialogs& dialogs, const std::vector<std::string>& paths) {
    if (paths.empty())
        return;
    std::vector<std::string> absolute;
    absolute.reserve(paths.size());
    for (const std::string& path : paths) {
        std::error_code ec;
        const auto full = std::filesystem::absolute(std::filesystem::path(path), ec);
        // If absolute() fails, the path is kept as given. Otherwise lexically_normal folds "." and
        // ".." in the text alone, without touching the disk.
        absolute.push_back(ec ? path : full.lexically_normal().string());
    }
    GivenSelection selection(dialogs, FileOpenAnswerFor(absolute));
    AddFilesCommand(list, selection);
}

namespace {

// The folder part of a path, without its last separator; the root keeps its
// separator, as the platform's dialogs give it. Empty for a bare name.
std::string FolderOf(const std::string& path) {
    const auto cut = path.rfind(kSeparator);
    if (cut == std::string::npos)
        return {};
#ifdef _WIN32
    // "C:\x" is in "C:\", not in the drive's current folder "C:".
    const std::size_t root = PathRootLength(path);
    if (cut < root)
        return path.substr(0, root);
#endif
    // "/a/b" gives "/a" and "/a" gives "/". Since FolderOf("/") is "/", the root is its own
    // parent.
    return cut == 0 ? std::string(1, kSeparator) : path.substr(0, cut);
}

bool EndsWithSeparator(const std::string& folder) {
    return !folder.empty() && folder.back() == kSeparator;
}

bool IsWithin(const std::string& path, const std::string& folder) {
    if (folder.empty())
        return true;
    // A folder that ends in a separator, such as the root "/", matches by prefix alone.
    if (EndsWithSeparator(folder))
        return path.compare(0, folder.size(), folder) == 0;
    // The separator after the prefix keeps "/ab/c" out of "/a".
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == kSeparator;
}

// The deepest folder that holds every path. Names typed into the dialog can
// come from different folders; each row must keep its own.
std::string CommonFolder(const std::vector<std::string>& paths) {
    // Needs at least one path. It climbs from the first path's folder: "/x/a/f1" and "/x/b/f2"
    // start at "/x/a", the second is not within it, so the result is "/x".
    std::string folder = FolderOf(paths.front());
    for (const auto& p : paths) {
        while (!IsWithin(p, folder)) {
            const std::string parent = FolderOf(folder);
            // Reached only at a root, its own parent, that still does not hold p; the answer then
            // has no folder to share.
            if (parent == folder)
                return {};
            folder = parent;
        }
    }
    return folder;
}

}  // namespace

FileOpenAnswerText BuildFileOpenAnswer(const std::vector<std::string>& paths,
                                       std::size_t capacity) {
    FileOpenAnswerText result;
    if (paths.size() == 1) {
        result.text = paths[0];
    } else if (paths.size() > 1) {
        // Folder, then each name relative to it: a bare name when all files
        // share one folder, a name with the folders below it otherwise.
        const std::string folder = CommonFolder(paths);
        // The folder "/x" skips 3 characters, so "/x/a/f1" is written as "a/f1". The root "/"
        // skips 1, and an empty folder skips none and keeps full paths.
        const std::size_t skip =
            folder.empty() ? 0 : folder.size() + (EndsWithSeparator(folder) ? 0 : 1);
        result.text = folder;
        for (const auto& p : paths) {
            result.text += '\0';
            result.text += p.substr(skip);
        }
    }
    // The dialog's buffer also holds the terminating NUL.
    result.fits = result.text.size() < capacity;
    return result;
}

FileOpenAnswer FileOpenAnswerFor(const std::vector<std::string>& paths, std::size_t capacity) {
    FileOpenAnswerText built = BuildFileOpenAnswer(paths, capacity);
    FileOpenAnswer answer;
    if (built.fits) {
        answer.answer = std::move(built.text);
    } else {
        // The text is dropped, so AddFilesCommand shows the too-many-files message and adds
        // nothing.
        answer.bufferTooSmall = true;
    }
    return answer;
}

}  // namespace cleftwise
