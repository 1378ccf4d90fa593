// cleftwise: the window. Start it, add files, type the markers, press
// "Start Removing".
//
//   cleftwise [--screenshot PNG] [--] [FILE...]
//
// Files named on the command line (a file manager's "Open with") are added
// to the list once the window has started, as dropped files are: a folder
// adds the files in it.
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <string>
#include <vector>

#include "app/app_icon.h"
#include "app/main_window.h"
#include "services/settings_keys.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(cleftwise::key::kOrganisation));
    QApplication::setApplicationName(QString::fromLatin1(cleftwise::key::kApplication));
    QApplication::setWindowIcon(cleftwise::ApplicationIcon());

    // --screenshot FILE: show the window, save a picture of it and quit.
    // QApplication has taken its own options out of argv; the rest are
    // file names, kept as the bytes they are.
    QString screenshotFile;
    std::vector<std::string> files;
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!filesOnly && arg == "--") {
            filesOnly = true;
        } else if (!filesOnly && arg == "--screenshot" && i + 1 < argc) {
            screenshotFile = QString::fromLocal8Bit(argv[++i]);
        } else {
            files.push_back(arg);
        }
    }

    cleftwise::MainWindow window;
    window.show();
    window.addGivenFiles(files);
    if (!screenshotFile.isEmpty()) {
        QTimer::singleShot(800, &window, [&window, &screenshotFile] {
            const bool saved = window.grab().save(screenshotFile);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
