// "Add Files": the file-open dialog's request and the rows made from its answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/messages.h"
#include "services/services.h"

namespace cleftwise {

class FileList;

// Long names, explorer style, multiple selection, read-only box ticked.
inline constexpr unsigned kAddFilesFlags = 0x280201;  // 2621953
// Characters the dialog's answer may hold.
inline constexpr std::size_t kAddFilesCapacity = 30000;

// The request "Add Files" hands to the dialog, the same on every click.
FileOpenRequest AddFilesRequest();

// Shows the file-open dialog and appends the chosen files: a single file
// unchanged, several files as folder, separator and name, cleaned. A
// selection too large for the dialog gives the "too many files" message and
// adds nothing.
void AddFilesCommand(FileList& list, Dialogs& dialogs);

// Adds files named outside the window (on the command line, by "Open with"
// in a file manager) as "Add Files" adds a selection of them: each path made
// absolute first (links are not resolved), the dialog's answer built from
// them, too many of them refused with the same message. Other dialogs go to
// `dialogs`.
void AddGivenFiles(FileList& list, Dialogs& dialogs, const std::vector<std::string>& paths);

// For a front end's file-open dialog: the answer text for the selected paths
// (one path as it is; several as their folder, then a NUL and the name per
// file), and whether it fits the capacity. For files from different
// folders the folder is the deepest one that holds them all, and each name
// keeps the folders below it. A path without a separator counts as a name in "".
struct FileOpenAnswerText {
    std::string text;
    bool fits = true;
};
FileOpenAnswerText BuildFileOpenAnswer(const std::vector<std::string>& paths,
                                       std::size_t capacity = kAddFilesCapacity);

// The FileOpenAnswer for a dialog's selection: empty on cancel (no paths),
// bufferTooSmall when the answer would not fit.
FileOpenAnswer FileOpenAnswerFor(const std::vector<std::string>& paths,
                                 std::size_t capacity = kAddFilesCapacity);

}  // namespace cleftwise
