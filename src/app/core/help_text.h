// "Help": the operation explained on one worked example.
#pragma once

#include <string>

#include "services/services.h"

namespace cleftwise {

// Thirteen lines separated by bare carriage returns.
std::string HelpText();

// Shows the Help text in a plain message box.
void ShowHelp(Dialogs& dialogs);

}  // namespace cleftwise
