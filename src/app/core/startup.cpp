#include "app/core/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/core/app_title.h"
#include "app/core/samples.h"
#include "engine/report.h"
#include "files/fs.h"
#include "services/settings_keys.h"

namespace cleftwise {

std::string SkinFilePath(const std::string& appFolder) {
    return appFolder + kSeparator + "x" + kSeparator + "o.cjs";
}

std::string DesktopFolderPath() {
    // The desktop folder (on Windows the shell's known folder, FOLDERID_Desktop,
    // which Qt asks for; on Linux the XDG one) where there is one; servers and minimal desktops
    // often have none, and a results folder that does not exist would fail
    // the first run, so the home folder stands in.
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    if (desktop.isEmpty())
        throw Failure("The desktop folder is unknown");
        // A path of the core: UTF-8 on Windows, the locale's bytes elsewhere.
#ifdef _WIN32
    const QByteArray bytes = QDir::toNativeSeparators(desktop).toUtf8();
#else
    const QByteArray bytes = QDir::toNativeSeparators(desktop).toLocal8Bit();
#endif
    std::string path(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    path += kSeparator;
    return path;
}

int RunStartUp(FormView& view, const StartupServices& s) {
    Steps steps(s.reporter, location::kStartUp);
    const std::string snapshotKey(key::kSnapshot);

    steps.run(100, [&] {
        const std::string skin = SkinFilePath(s.appFolder);
        if (PathExists(skin))
            view.applySkin(skin);
    });
    const std::string cursorFile = s.appFolder + kSeparator + std::string(kCustomPointerFile);
    if (steps.test(102, [&] { return PathExists(cursorFile); })) {
        steps.run(104, [&] { view.loadCustomPointer(cursorFile); });
    }
    steps.run(106, [&] {
        VisitHomePage(s.shell, s.random);
        if (s.settings.readOr(snapshotKey, "").empty()) {
            SetUpSamples(s.appFolder, s.settings, s.yielder);
        }
    });
    steps.run(120, [&] {
        if (s.settings.readOr(snapshotKey, "").empty()) {
            SetUpSamples(s.appFolder, s.settings, s.yielder);
        }
    });
    steps.run(122, [&] {
        view.setCaptionAndIcon(std::string(kProductName));
        SetApplicationTitle();
    });
    steps.run(124, [&] { view.addListColumn(std::string(kListColumnHeader)); });
    steps.run(126, [&] { view.setListColumnWidth(kListColumnWidthTwips); });

    // A stored text longer than a field holds is cut to fit, and the cut is
    // reported as a failure of its step.
    const auto restoreFitting = [&](Field field, const std::string& stored) {
        const std::string fitting = FitField(stored);
        RestoreText(view, field, fitting);
        if (fitting.size() != stored.size()) {
            throw Failure("The stored " + std::string(FieldKey(field)) + " is " +
                          std::to_string(stored.size()) + " bytes long, more than a field holds (" +
                          std::to_string(kFieldCapacity) + "). Only its first " +
                          std::to_string(fitting.size()) + " bytes were kept.");
        }
    };
    const auto restoreText = [&](int step, Field field) {
        steps.run(step, [&] {
            restoreFitting(field, s.settings.readOr(std::string(FieldKey(field)), ""));
        });
    };
    const auto restoreCheck = [&](int step, Field field) {
        steps.run(step, [&] {
            const int state = ParseCheckState(s.settings.readOr(std::string(FieldKey(field)), "0"));
            RestoreCheck(view, field, state);
        });
    };
    restoreText(128, Field::StartMarker);
    restoreText(130, Field::EndMarker);
    restoreText(132, Field::Replacement);
    restoreCheck(134, Field::RemoveMarkers);
    restoreCheck(136, Field::LineBreak);
    steps.run(138, [&] {
        // The default is worked out first, so an unknown desktop fails the
        // step even when a folder is stored.
        const std::string desktop = s.desktopFolder ? s.desktopFolder() : DesktopFolderPath();
        restoreFitting(Field::ResultsFolder,
                       s.settings.readOr(std::string(key::kResultsFolder), desktop));
    });
    return steps.failures();
}

}  // namespace cleftwise
