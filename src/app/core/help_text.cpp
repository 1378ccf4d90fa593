/*
 * Returns the stored help text as a string and shows it in a message box, as one step run under
 * the help location.
 */
#include "app/core/help_text.h"

#include "services/messages.h"

namespace cleftwise {

std::string HelpText() {
    return std::string(kHelpText);
}

void ShowHelp(Dialogs& dialogs) {
    Steps steps(dialogs, location::kShowHelp);
    steps.run(100, [&] { dialogs.showMessage(HelpText()); });
}

}  // namespace cleftwise
