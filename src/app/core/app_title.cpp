/*
 * Keeps the current title in a function-local static that starts as the product name, and derives
 * new titles by dropping trailing words until the length limit holds.
 */
#include "app/core/app_title.h"

namespace cleftwise {

namespace {
std::string& TitleStorage() {
    static std::string title(kProductName);
    return title;
}
}  // namespace

std::string MakeApplicationTitle(std::string_view productName) {
    std::string title(productName);
    // A name without spaces has no words to drop, so it is cut by characters.
    if (title.find(' ') == std::string::npos) {
        if (title.size() > kMaxTitleLength)
            title.resize(kMaxTitleLength);
        return title;
    }
    // The do-while drops at least one word even when the name already fits: "Cleftwise Pro"
    // becomes "Cleftwise".
    do {
        const auto space = title.rfind(' ');
        if (space == std::string::npos) {
            // Only one long word is left.
            title.resize(kMaxTitleLength);
            break;
        }
        title.resize(space);
    } while (title.size() > kMaxTitleLength);
    return title;
}

void SetApplicationTitle(std::string_view productName) {
    TitleStorage() = MakeApplicationTitle(productName);
}

std::string ApplicationTitle() {
    return TitleStorage();
}

}  // namespace cleftwise
