// --list-recent and --recent N: the marker sets the window's runs used last,
// read from the window's settings and never written. --recent N stands for
// the --start, --end, --replace, --remove-markers and --line-break of set N.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "services/recent_sets.h"
#include "services/services.h"

namespace cleftwise {

// The window's settings store of the user running, for reading only: the
// INI file $XDG_CONFIG_HOME/Quillmere/Cleftwise.ini (~/.config without
// XDG_CONFIG_HOME), the registry on Windows. Writing through it does nothing.
std::unique_ptr<SettingsStore> WindowSettingsForReading();

// A text as the shell reads it back: in single quotes, or in $'…' with
// escapes where it holds a control byte.
std::string ShellQuoted(const std::string& text);

// One line of --list-recent: the set's number and the options that give it.
std::string RecentSetLine(std::size_t number, const MarkerSet& set);

// Handles --list-recent and --recent N among the arguments (before "--"):
// --list-recent prints the sets and gives the exit status 0; --recent N is
// replaced in args by the options of set N. A usage error (a set that is not
// kept, --recent beside the options it stands for, --list-recent beside
// other arguments) is said on err and gives 2. Otherwise nothing.
std::optional<int> TakeRecentSetOptions(std::vector<std::string>& args, const SettingsStore& store,
                                        std::ostream& out, std::ostream& err);

}  // namespace cleftwise
