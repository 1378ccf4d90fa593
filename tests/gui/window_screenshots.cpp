// Pictures of the window for the documentation, with sample rows and
// markers, under the platform's palette or a dark one.
//
//   window_screenshots OUT.png [dark] [WIDTHxHEIGHT]
//
// Run it with QT_SCALE_FACTOR=1.5 for the window at 150%. Given a screen
// size (in the screen's own pixels), the window is fitted into that screen
// at the scale, and beside OUT.png come OUT-preview.png (the preview of a
// file) and OUT-summary.png (the summary after a run in which a file lacked
// the markers and one failed). Nothing is read from or stored in the
// user's settings.
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/dialog_fit.h"
#include "app/main_window.h"
#include "app/preview_dialog.h"
#include "gui/contrast.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

class FixedRandom : public cleftwise::RandomSource {
public:
    double uniform() override { return 0.5; }
};

// OUT.png with a suffix before its extension.
QString Beside(const QString& out, const char* suffix) {
    QString name = out;
    name.replace(QRegularExpression(QStringLiteral("\\.png$")), QString());
    return name + QString::fromLatin1(suffix) + QStringLiteral(".png");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_screenshots OUT.png [dark] [WIDTHxHEIGHT]\n");
        return 2;
    }
    // Taken before the program moves into its folder of sample files.
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QRect screen;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "dark") == 0) {
            QApplication::setPalette(cleftwise::test::DarkPalette());
        } else {
            int w = 0, h = 0;
            if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2) {
                const qreal scale =
                    qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
                screen = QRect(0, 0, qRound(w / scale), qRound(h / scale));
            }
        }
    }

    cleftwise::test::TempDir dir;
    // Short relative names in the rows, as in the pictures' captions.
    std::filesystem::current_path(dir.path());
    dir.write("notes/meeting.txt",
              "Agenda\n<removeme>draft: ask Bo</removeme>\n1. Budget\n2. Travel\n"
              "Notes <removeme>(private)</removeme> end\n");
    dir.write("notes/draft.html", "<p>No markers here.</p>\n");
    std::filesystem::create_directories(dir.at("Results"));

    cleftwise::test::RecordingShell shell;
    cleftwise::test::MemorySettings settings;
    FixedRandom random;
    cleftwise::MainWindowDeps deps;
    // The window's own dialogs: the summary is the real box.
    deps.shell = &shell;
    deps.settings = &settings;
    deps.random = &random;
    deps.appFolder = dir.at("app");
    deps.desktopFolder = [] { return std::string("/home/ada/Desktop/"); };
    cleftwise::MainWindow window(std::move(deps));
    for (const char* row : {"notes/meeting.txt", "notes/draft.html", "notes/gone.txt"})
        window.fileList().AppendListRow(row);
    window.setText(cleftwise::Field::StartMarker, "<removeme>");
    window.setText(cleftwise::Field::EndMarker, "</removeme>");
    window.setText(cleftwise::Field::ResultsFolder, "Results");
    if (screen.isValid())
        window.fitInto(screen);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    if (screen.isValid())
        window.fitInto(screen);
    QTest::qWait(200);
    if (!window.grab().save(out))
        return 1;
    if (!screen.isValid())
        return 0;

    cleftwise::RemovalOptions options;
    options.start = "<removeme>";
    options.end = "</removeme>";
    cleftwise::PreviewDialog preview("notes/meeting.txt", options, &window);
    preview.show();
    if (!QTest::qWaitFor([&] { return preview.scanEnded(); }))
        return 1;
    cleftwise::FitWindowInto(&preview, screen);
    QTest::qWait(200);
    if (!preview.grab().save(Beside(out, "-preview")))
        return 1;
    preview.close();

    // The run's boxes are answered as they come; the summary is pictured.
    bool summarySaved = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        if (auto* message = qobject_cast<QMessageBox*>(box)) {
            message->accept();
        } else if (box->objectName() == QStringLiteral("MessageWithList")) {
            cleftwise::FitWindowInto(box, screen);
            summarySaved = box->grab().save(Beside(out, "-summary"));
            static_cast<QDialog*>(box)->reject();
        }
    });
    answer.start(300);
    window.startRemoving();
    return summarySaved ? 0 : 1;
}
