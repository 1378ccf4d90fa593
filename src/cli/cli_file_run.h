// A run over files: the rows that FILEs, --folder and --files-from make,
// the removal run over them and what it prints.
#pragma once

#include <iosfwd>

#include "cli/cli.h"
#include "cli/cli_request.h"

namespace cleftwise {

// Runs the request over its files; returns the exit code.
int RunFiles(CliRequest& request, bool useColour, std::ostream& out, std::ostream& err,
             const CliEnvironment& environment);

}  // namespace cleftwise
