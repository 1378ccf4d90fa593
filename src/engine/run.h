// The removal run behind "Start Removing": checks the inputs, then transforms
// every row of the file list into the results folder.
#pragma once

#include <cstddef>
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
    int errorReports = 0;
};

struct RunServices {
    Dialogs& dialogs;
    Yielder& yielder;
    PointerState& pointer;
    std::size_t chunkSize = kChunkSize;  // only tests change it
};

// "Start Removing". Refused (without a message) while another run is under way.
RunResult RunRemoval(FileList& list, const RunFields& fields, RunServices services);

// Output path of one input: results folder, separator, the input's file name, cleaned.
std::string OutputPathFor(const std::string& resultsFolder, const std::string& inputPath);

}  // namespace cleftwise
