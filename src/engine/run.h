// The removal run behind "Start Removing": checks the inputs, then transforms
// every row of the file list into the results folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "options.h"
#include "services.h"
#include "transform.h"

namespace cleftwise {

class FileList;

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

// The window's fields as the run and the transform read them, afresh each time.
class RunFields {
public:
    virtual ~RunFields() = default;
    virtual std::string startMarker() const = 0;    // Text1
    virtual std::string endMarker() const = 0;      // Text2
    virtual std::string resultsFolder() const = 0;  // Text3
    // Markers, replacement text and the two options for the next file.
    virtual RemovalOptions removalOptions() const = 0;
};

struct RunResult {
    enum class Outcome { Refused, NoFiles, NoFolder, NoMarkers, Done };
    Outcome outcome = Outcome::Refused;
    std::size_t filesProcessed = 0;
    std::size_t filesNotFound = 0;
    // Rows left alone since their output name was taken (see kNotWrittenMessage);
    // a row for the same file and result as another row is not counted.
    std::size_t filesNotWritten = 0;
    int errorReports = 0;
};

// Where the outputs go and how they are written, beyond the window's run
// into one results folder (the command line's --in-place, --keep-tree,
// --backup and --keep-times).
struct OutputNaming {
    // Every output replaces its own input; there is no results folder.
    bool inPlace = false;
    // The output's path below the results folder for a row (folders are
    // made as needed); unset, the input's file name.
    std::function<std::string(std::size_t row, const std::string& input)> pathBelowResults;
    // Backup suffix and times; the run adds its own sweeper of stale
    // temporary files.
    WriteOptions write;
    // The message before the run names at most this many rows.
    std::size_t listedRows = 20;
};

struct RunServices {
    Dialogs& dialogs;
    Yielder& yielder;
    PointerState& pointer;
    std::size_t chunkSize = kChunkSize;  // only tests change it
    OutputNaming naming = {};
};

// "Start Removing". Refused (without a message) while another run is under way.
RunResult RunRemoval(FileList& list, const RunFields& fields, RunServices services);

// Output path of one input: results folder, separator, the input's file name, cleaned.
std::string OutputPathFor(const std::string& resultsFolder, const std::string& inputPath);

}  // namespace cleftwise
