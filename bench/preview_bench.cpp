// Times the window's preview of one file: from opening the dialog until its
// panes show the first change, and until the counts of the whole file are in.
// Run by hand, for instance on a 64 MiB corpus file:
//   QT_QPA_PLATFORM=offscreen build/bin/cleftwise-preview-bench
//       bench/corpus/single/text-64m.txt '<removeme>' '</removeme>'
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/preview_dialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: cleftwise-preview-bench FILE START END [RUNS]\n");
        return 2;
    }
    cleftwise::RemovalOptions options;
    options.start = argv[2];
    options.end = argv[3];
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
    std::vector<double> first, whole;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto* dialog = new cleftwise::PreviewDialog(argv[1], options);
        dialog->show();
        auto* before = dialog->findChild<QPlainTextEdit*>(QStringLiteral("PreviewBefore"));
        double shown = -1;
        while (!dialog->scanEnded()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (shown < 0 && before && !before->document()->isEmpty())
                shown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
        QApplication::processEvents();
        if (shown < 0 && before && !before->document()->isEmpty())
            shown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        whole.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        first.push_back(shown);
        delete dialog;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf(
        "%s: first change shown after %.1f ms, counts of the whole file after %.1f ms "
        "(median of %d)\n",
        argv[1], median(first), median(whole), runs);
    return 0;
}
