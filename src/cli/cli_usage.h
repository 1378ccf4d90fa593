// What cleftwise-cli says about its own use: the usage lines, --help and
// the usage errors.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace cleftwise {

// The usage lines, printed alone (on standard error) when there are no
// arguments at all.
std::string_view UsageLines();

// --help's whole text: the usage lines, the options and the exit codes.
std::string HelpText();

// A usage error: "cleftwise-cli: " and why, then where to read more, both
// lines in one write. Returns exit code 2.
int UsageError(std::ostream& err, const std::string& why);

}  // namespace cleftwise
