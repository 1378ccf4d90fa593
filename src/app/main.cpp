// cleftwise: the window. Start it, add files, type the markers, press
// "Start Removing".
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "app/app_icon.h"
#include "app/form1.h"
#include "services/settings_keys.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(cleftwise::key::kOrganisation));
    QApplication::setApplicationName(QString::fromLatin1(cleftwise::key::kApplication));
    QApplication::setWindowIcon(cleftwise::ApplicationIcon());

    // --screenshot FILE: show the window, save a picture of it and quit.
    QString screenshotFile;
    const QStringList args = QApplication::arguments();
    const auto at = args.indexOf(QStringLiteral("--screenshot"));
    if (at >= 0 && at + 1 < args.size())
        screenshotFile = args[at + 1];

    cleftwise::Form1 form;
    form.show();
    if (!screenshotFile.isEmpty()) {
        QTimer::singleShot(800, &form, [&form, &screenshotFile] {
            const bool saved = form.grab().save(screenshotFile);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
