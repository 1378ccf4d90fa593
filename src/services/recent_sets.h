// The marker sets that runs used last, most recent first, kept in the
// settings store beside the fields' own keys: one key a set, "Recent1" to
// "Recent20". Shared by the window, which offers them, and the command line,
// which may read them. No Qt: plain bytes in and out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/services.h"

namespace cleftwise {

// What a run takes from the window's marker fields and options.
struct MarkerSet {
    std::string start;
    std::string end;
    std::string replacement;
    int removeMarkers = 0;  // 0 off, 1 on, 2 undecided (as the check box holds it)
    int lineBreak = 0;
    bool operator==(const MarkerSet&) const = default;
};

inline constexpr std::size_t kRecentSetsKept = 20;
inline constexpr std::string_view kRecentKeyPrefix = "Recent";

// The stored text of a set: each text with every byte but letters, digits,
// "_", "." and "~" written as "%" and two hex digits, the three joined by
// "-", then the two options as digits. Plain ASCII that every settings file
// keeps as it is.
std::string EncodeMarkerSet(const MarkerSet& set);
std::optional<MarkerSet> DecodeMarkerSet(std::string_view text);

// The sets stored, most recent first; reading stops at the first key that is
// missing, empty or unreadable.
std::vector<MarkerSet> ReadRecentSets(const SettingsStore& store);
// Puts set first, removing an equal one further down, and keeps at most
// kRecentSetsKept.
void RememberMarkerSet(SettingsStore& store, const MarkerSet& set);
// Removes the set at index (from 0); the sets after it move up.
void ForgetMarkerSet(SettingsStore& store, std::size_t index);

}  // namespace cleftwise
