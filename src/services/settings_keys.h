// Every name under which the settings store keeps a value, and the names of
// the store itself. The window's six fields are kept under their design
// names; the folder commands and the samples add their own keys.
#pragma once

#include <string_view>

namespace cleftwise::key {

// Where the store lives: organisation and application name of the per-user
// store, and the group that holds every key.
inline constexpr std::string_view kOrganisation = "Quillmere";
inline constexpr std::string_view kApplication = "Cleftwise";
inline constexpr std::string_view kGroup = "Cleftwise";

// The window's fields: start marker, end marker, replacement text, "remove
// the markers too", "Add enter after removing", results folder.
inline constexpr std::string_view kStartMarker = "Text1";
inline constexpr std::string_view kEndMarker = "Text2";
inline constexpr std::string_view kReplacement = "Text5";
inline constexpr std::string_view kRemoveMarkers = "Check10";
inline constexpr std::string_view kLineBreak = "Check2";
inline constexpr std::string_view kResultsFolder = "Text3";

// How files without a byte-order mark are read: "bytes" (also when unset)
// or the name of an encoding (see files/text_encoding.h).
inline constexpr std::string_view kEncoding = "Encoding";

// "Add All Files In Folder": the extension typed and the folder chosen last.
inline constexpr std::string_view kExtension = "Extension";
inline constexpr std::string_view kLastFolder = "LastFolder";
// The results folder button "...": the folder chosen last.
inline constexpr std::string_view kLastFolderDot = "LastFolderDot";

// The sample files' paths, scrambled with kScramble.
inline constexpr std::string_view kSnapshot = "Snapshot";
inline constexpr std::string_view kScramble = "lanterns";

}  // namespace cleftwise::key
