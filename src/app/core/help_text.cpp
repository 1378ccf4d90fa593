#include "app/core/help_text.h"

namespace cleftwise {

std::string HelpText() {
    const std::string cr = "\r";
    return "If one of the files has this for content:" + cr + cr +
           "The rain in Spain falls mainly on the plain." + cr + cr + "and your input is: " + cr +
           "p" + cr + "n" + cr + cr + "then contents between p and n will be deleted." + cr + cr +
           "So the results will be" + cr + cr + "The rain in S falls mainly on the .";
}

void PushButton2_Click(Dialogs& dialogs) {
    Steps steps(dialogs, location::kPushButton2Click);
    steps.run(100, [&] { dialogs.showMessage(HelpText()); });
}

}  // namespace cleftwise
