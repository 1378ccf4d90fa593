// Pictures of the window for the documentation, with sample rows and
// markers, under the platform's palette or a dark one.
//
//   window_screenshots OUT.png [dark]
//
// Run it with QT_SCALE_FACTOR=1.5 for the window at 150%. Nothing is read
// from or stored in the user's settings.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "app/form1.h"
#include "gui/contrast.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

class FixedRandom : public cleftwise::RandomSource {
public:
    double uniform() override { return 0.5; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_screenshots OUT.png [dark]\n");
        return 2;
    }
    if (argc > 2 && std::strcmp(argv[2], "dark") == 0)
        QApplication::setPalette(cleftwise::test::DarkPalette());

    cleftwise::test::TempDir dir;
    cleftwise::test::RecordingDialogs dialogs;
    cleftwise::test::RecordingShell shell;
    cleftwise::test::MemorySettings settings;
    FixedRandom random;
    cleftwise::Form1Deps deps;
    deps.dialogs = &dialogs;
    deps.shell = &shell;
    deps.settings = &settings;
    deps.random = &random;
    deps.appFolder = dir.at("app");
    deps.desktopFolder = [] { return std::string("/home/ada/Desktop/"); };
    cleftwise::Form1 form(std::move(deps));
    for (const char* row :
         {"/home/ada/notes/meeting.txt", "/home/ada/notes/draft.html", "/home/ada/site/index.html"})
        form.fileList().AppendListRow(row);
    form.setText(cleftwise::Field::Text1, "<removeme>");
    form.setText(cleftwise::Field::Text2, "</removeme>");
    form.setText(cleftwise::Field::Text3, "/home/ada/Results/");
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QTest::qWait(200);
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
