// The two folder commands of the main window: "Add All Files In Folder" and
// the results folder button "...", without any widget: the window hands in
// its dialogs, settings, pointer and yield hook and applies the outcome.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/report.h"
#include "folders/folder_scan.h"
#include "services/messages.h"
#include "services/services.h"
#include "services/settings_keys.h"

namespace cleftwise {

class FileList;

inline constexpr std::string_view kDefaultExtension = "txt";

// Contract of Dialogs::chooseFolder(prompt, start) for the folder commands:
// a modal chooser of existing folders that shows the prompt and opens at the
// start folder (its own default when that is empty or gone); it returns empty
// text on cancel, the root as "/" (with its separator) and every other folder
// without a trailing separator. A front end whose chooser answers otherwise
// passes its answer through NormaliseChosenFolder.
std::string NormaliseChosenFolder(std::string_view path);

struct FolderCommandServices {
    Dialogs& dialogs;
    SettingsStore& settings;
    PointerState& pointer;
    Yielder& yielder;
    FileSystem& fs;
};

// The tree collection of "Add All Files In Folder" (and of the command line's
// --folder), as steps of the caller's routine: step 114 scans the tree below
// the folder (given without a trailing separator), step 116 appends every
// file of it whose name matches the pattern, and a failure of item n of that
// collection is reported as step 114 + 2n.
void AddFolderTree(FileList& list, const std::string& folder, std::string_view pattern,
                   const ScanServices& scan, Steps& steps);

// "Add All Files In Folder": asks for an extension (remembered under
// "Extension"), then for a folder (remembered under "LastFolder"), and adds
// every file of that folder's tree whose name matches "*." and the extension.
// Shows the busy pointer while it scans and always sets it back.
void AddAllFilesInFolder(FileList& list, const FolderCommandServices& services);

// The results folder button: lets the user choose a folder (starting at the
// one chosen last time with this button, "LastFolderDot") and returns the new
// text of the results folder box, ending in exactly one separator; nothing
// when the user cancels.
std::optional<std::string> ChooseResultsFolder(Dialogs& dialogs, SettingsStore& settings);

// The collection pattern for a typed extension: "*." and the extension.
std::string PatternForExtension(std::string_view extension);

// The pattern for what a user types as the extension in the window: the
// extension's own pattern, except that a leading "*." or "." is taken as
// part of the pattern the user meant, so "*.txt" and ".txt" match as "txt".
std::string PatternForTypedExtension(std::string_view typed);

}  // namespace cleftwise
