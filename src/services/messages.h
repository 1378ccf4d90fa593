// Every text the tool shows its user: messages, questions, prompts, dialog
// titles and the window's fixed captions, worded exactly as the user sees
// them. The error report's own texts (support address, caption and the
// location strings) stay in engine/report.h, since the engine depends on no
// other library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cleftwise {

// "Start Removing": the inputs it refuses, the file it names, its last words.
inline constexpr std::string_view kNoFilesMessage = "No files added.";
inline constexpr std::string_view kNoFolderMessage =
    "Folder does not exist. Please select another folder.";
inline constexpr std::string_view kNoMarkersMessage =
    "Fill out starting text (or character) and fill out ending text (or character).";
inline constexpr std::string_view kNotFoundPrefix = "String not found in: ";
inline constexpr std::string_view kDoneMessage = "Done. The files have been modified.";
// Heads the one message, before anything is written, that names the rows
// whose output would replace another row's output or a later row's input.
inline constexpr std::string_view kNotWrittenMessage =
    "These files are not written, so that no result replaces another file's result or a "
    "file that a later row still has to read:";

// The message of a run stopped on the user's request, with the files done.
inline std::string StoppedMessage(std::size_t done, std::size_t rows) {
    return "Stopped. " + std::to_string(done) + " of " + std::to_string(rows) +
           (rows == 1 ? " file was done." : " files were done.");
}

// Asked by the window before a run writes results over files of its own list.
inline std::string ReplaceListedFilesQuestion(std::size_t files) {
    return files == 1 ? "1 file of the list is in the results folder and would be replaced by "
                        "its result. Replace it?"
                      : std::to_string(files) +
                            " files of the list are in the results folder and would be replaced "
                            "by their results. Replace them?";
}

// The window could not hand a folder to a file manager (none is set up).
inline std::string NoFolderOpenerMessage(const std::string& folder) {
    return "No program to open folders was found. The folder is:\r\r" + folder;
}

// Asked on Escape or on closing the window while "Start Removing" runs.
inline constexpr std::string_view kStopQuestion = "Stop after the current file?";

// "Add Files": the file-open dialog's title and filter, and the message for
// a selection too large for it.
inline constexpr std::string_view kAddFilesTitle =
    "Add File(s) - Hold Ctrl to select multiple files";
inline constexpr std::string_view kAddFilesFilter = "All Files (*.*)|*.*|";
inline constexpr std::string_view kTooManyFilesMessage =
    "You've selected too many files to add.\r\r"
    "Please try adding via the \"Add All\" button.";

// Prompt of the folder chooser of "Add All Files In Folder" and of "...".
inline constexpr std::string_view kChooseFolderPrompt = "Please select folder:";
// Prompt of the extension input box of "Add All Files In Folder".
inline constexpr std::string_view kExtensionPrompt =
    "Enter file extension to load:\r\r"
    "(* for all files, txt for all txt files, doc for all doc files, etc.)";

// "Load Sample/Example Files", once the samples are in the list.
inline constexpr std::string_view kOpenSampleFolderQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

// "Help": the operation on one worked example, thirteen lines separated by
// bare carriage returns.
inline constexpr std::string_view kHelpText =
    "If one of the files has this for content:\r\r"
    "The rain in Spain falls mainly on the plain.\r\r"
    "and your input is: \r"
    "p\r"
    "n\r\r"
    "then contents between p and n will be deleted.\r\r"
    "So the results will be\r\r"
    "The rain in S falls mainly on the .";

// The file list: its one column's header and its hover hint.
inline constexpr std::string_view kListColumnHeader = "File(s)";
inline constexpr std::string_view kListToolTip =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.";

// The preview: stands in the counts' place until the scan reaches the end of
// the file.
inline constexpr std::string_view kCountingText = "Counting\u2026";

}  // namespace cleftwise
