// Path texts of the file list: clean-up and the file name part.
#pragma once

#include <string>
#include <string_view>

namespace cleftwise {

// Collapses doubled separators (two become one, three become two) in a single
// left-to-right pass. A path starting with separators: on Windows it comes
// back starting with exactly two (a network path); elsewhere the leading run
// collapses to one. Never fails.
std::string CleanPath(std::string_view path) noexcept;

// The text after the last separator, or the whole path when it holds none.
// On Windows "/" counts as a separator too.
std::string FileNameOfPath(std::string_view path);

// The platform rule on an explicit separator; CleanPath uses the platform's.
std::string CleanPathWith(std::string_view path, char separator, bool networkPrefix);

}  // namespace cleftwise
