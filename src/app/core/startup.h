// The start-up of the main window, free of widgets: the window
// carries out what this sequence asks through FormView, so the sequence and
// its numbered steps can be checked without a screen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/core/form_fields.h"
#include "app/core/home_page.h"
#include "services/messages.h"
#include "services/services.h"

namespace cleftwise {

inline constexpr std::string_view kCustomPointerFile = "HAND-M.CUR";
inline constexpr int kListColumnWidthTwips = 7000;

// What the start-up does to the window besides its fields.
class FormView : public FormFields {
public:
    // Applies the skin in the given file (which exists).
    virtual void applySkin(const std::string& skinFile) = 0;
    // Loads the custom pointer image from the given file (which exists).
    virtual void loadCustomPointer(const std::string& cursorFile) = 0;
    // Sets the window's caption and its icon.
    virtual void setCaptionAndIcon(const std::string& caption) = 0;
    virtual void addListColumn(const std::string& header) = 0;
    virtual void setListColumnWidth(int twips) = 0;
};

struct StartupServices {
    std::string appFolder;  // the folder that holds the program
    SettingsStore& settings;
    ErrorReporter& reporter;
    Shell& shell;
    Yielder& yielder;
    RandomSource& random;
    // The desktop folder with a trailing separator; throws when unknown.
    // Unset, DesktopFolderPath.
    std::function<std::string()> desktopFolder;
};

// The skin file's path: application folder, "x", "o.cjs".
std::string SkinFilePath(const std::string& appFolder);

// The desktop folder of the current user followed by one separator; the home
// folder stands in when there is no desktop folder. Throws Failure when
// neither is known.
std::string DesktopFolderPath();

// Runs the start-up sequence. A failing step is reported with its number and
// the sequence goes on. Returns the number of reports.
int RunStartUp(FormView& view, const StartupServices& services);

}  // namespace cleftwise
