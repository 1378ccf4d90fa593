/*
 * Runs the folder commands as numbered steps of a routine, so each dialog, settings write and
 * pointer change goes through Steps and a failure is reported under that routine's location and
 * step number. AddAllFilesInFolder asks for the extension and then the folder, saving each answer
 * before going on and stopping at an empty one. AddFolderTree then seeds the folder list, scans
 * the subfolders and collects the matching files. ChooseResultsFolder asks for a folder the same
 * way and adds a trailing separator.
 */
#include "folders/folder_commands.h"

#include "engine/report.h"
#include "filelist/file_list.h"
#include "files/fs.h"
#include "files/native_path.h"

namespace cleftwise {

std::string NormaliseChosenFolder(std::string_view path) {
    std::size_t end = path.size();
#ifdef _WIN32
    // "/" separates too; a drive's root keeps its separator ("C:\").
    const std::size_t keep = PathRootLength(path) > 1 ? PathRootLength(path) : 1;
    while (end > keep && (path[end - 1] == kSeparator || path[end - 1] == '/'))
        --end;
#else
    while (end > 1 && path[end - 1] == kSeparator)
        --end;
#endif
    return std::string(path.substr(0, end));
}

std::string PatternForExtension(std::string_view extension) {
    return "*." + std::string(extension);
}

// "*.txt" and ".txt" both give "*.txt", but "*." alone is too short to strip and gives "*.*.".
std::string PatternForTypedExtension(std::string_view typed) {
    if (typed.starts_with("*.") && typed.size() > 2)
        typed.remove_prefix(2);
    else if (typed.starts_with(".") && typed.size() > 1)
        typed.remove_prefix(1);
    return PatternForExtension(typed);
}

void AddFolderTree(FileList& list, const std::string& folder, std::string_view pattern,
                   const ScanServices& scan, Steps& steps) {
    FolderList folders;
    // The entry carries a trailing separator because AddFolderFiles drops each entry's last
    // character to get the folder path back.
    steps.run(112, [&] { folders.push_back(folder + kSeparator); });
    steps.run(114, [&] { ListSubfolders(folders, true, scan); });
    // Item n of the collection is step 114 + 2n of the caller.
    steps.run(116, [&] {
        AddFolderFiles(
            folders, pattern, list, scan.fs,
            [&](int item, const std::string& description) {
                steps.report(114 + 2 * item, description);
            },
            scan.filter);
    });
}

void AddAllFilesInFolder(FileList& list, const FolderCommandServices& services) {
    Dialogs& dialogs = services.dialogs;
    SettingsStore& settings = services.settings;
    Steps steps(dialogs, location::kAddAllFilesInFolder);

    std::string extension;
    steps.run(100, [&] {
        extension = dialogs.inputBox(
            std::string(kExtensionPrompt),
            settings.readOr(std::string(key::kExtension), std::string(kDefaultExtension)));
    });
    // An empty extension means the input box was cancelled or cleared, so nothing is saved or
    // scanned.
    if (steps.test(102, [&] { return extension.empty(); }))
        return;
    steps.run(104, [&] { settings.write(std::string(key::kExtension), extension); });

    std::string folder;
    steps.run(106, [&] {
        folder = dialogs.chooseFolder(std::string(kChooseFolderPrompt),
                                      settings.readOr(std::string(key::kLastFolder), ""));
    });
    if (steps.test(108, [&] { return folder.empty(); }))
        return;
    // The folder is remembered before the scan starts, so it is kept even if the scan fails.
    steps.run(334, [&] { settings.write(std::string(key::kLastFolder), folder); });

    steps.run(110, [&] { services.pointer.setPointer(Pointer::Busy); });
    AddFolderTree(list, folder, PatternForTypedExtension(extension),
                  ScanServices{services.fs, services.yielder, dialogs}, steps);
    steps.run(132, [&] { services.pointer.setPointer(Pointer::Default); });
}

std::optional<std::string> ChooseResultsFolder(Dialogs& dialogs, SettingsStore& settings) {
    Steps steps(dialogs, location::kChooseResultsFolder);
    std::string chosen;
    steps.run(100, [&] {
        chosen = dialogs.chooseFolder(std::string(kChooseFolderPrompt),
                                      settings.readOr(std::string(key::kLastFolderDot), ""));
    });
    if (steps.test(102, [&] { return chosen.empty(); }))
        return std::nullopt;
    steps.run(104, [&] { settings.write(std::string(key::kLastFolderDot), chosen); });
    // chosen is non-empty here because of the return above; only a missing separator is added, and
    // the setting keeps the text without it.
    if (chosen.back() != kSeparator)
        return chosen + kSeparator;
    return chosen;
}

}  // namespace cleftwise
