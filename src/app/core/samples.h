// The sample files shipped in the folder "Samples" beside the program: their
// paths are recorded, scrambled, under "Snapshot" at start-up, and "Load
// Sample/Example Files" puts them into the file list.
#pragma once

#include <string>
#include <string_view>

#include "app/core/form_fields.h"
#include "filelist/file_list.h"
#include "services/messages.h"
#include "services/services.h"
#include "services/settings_keys.h"

namespace cleftwise {

inline constexpr std::size_t kMaxScrambleLength = 32767;
inline constexpr std::string_view kSampleMarkerStart = "<removeme>";
inline constexpr std::string_view kSampleMarkerEnd = "</removeme>";

// Raises each character code by the code of the key character at the same
// position (the key repeats), wrapping above 255 back into 1..255. Yields once
// per character. Throws Failure for a text over 32767 characters or an empty key.
std::string Scramble(std::string_view text, std::string_view key, Yielder& yielder);
// The inverse for codes 1..255 (a code 0 comes back as 255).
std::string Unscramble(std::string_view text, std::string_view key, Yielder& yielder);

// The sample folder: the application folder, a separator and "Samples";
// where that folder does not exist, the installed data folder's "Samples"
// (share/cleftwise/Samples beside lib/cleftwise) when that one does.
std::string SampleFolder(const std::string& appFolder);

// Records the sample files' full paths, joined by "|" and scrambled, under
// "Snapshot" (an empty value when the folder yields no file).
void SetUpSamples(const std::string& appFolder, SettingsStore& settings, Yielder& yielder);

struct SampleServices {
    std::string appFolder;
    SettingsStore& settings;
    Dialogs& dialogs;
    Shell& shell;
    Yielder& yielder;
};

// Appends every recorded sample that exists and is not in the list yet, then
// offers to open the sample folder.
void LoadSamples(FileList& list, const SampleServices& services);

// "Load Sample/Example Files": the samples, then the sample markers.
void LoadSamplesAndMarkers(FileList& list, FormFields& fields, const SampleServices& services);

}  // namespace cleftwise
