// The preview of one file: the changed lines side by side, the counts, the
// sentence for a file without the markers, errors, and nothing written.
#include "app/preview_dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <filesystem>
#include <map>

#include "gui/contrast.h"
#include "run/run.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

using test::TempDir;

// Every file below a folder with its bytes.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        files[entry.path().string()] =
            entry.is_regular_file() ? test::ReadFile(entry.path().string()) : "<folder>";
    }
    return files;
}

RemovalOptions Markers(std::string start, std::string end) {
    RemovalOptions options;
    options.start = std::move(start);
    options.end = std::move(end);
    return options;
}

class PreviewDialogTest : public ::testing::Test {
protected:
    TempDir dir;

    // A dialog whose scan has ended.
    std::unique_ptr<PreviewDialog> preview(const std::string& path, const RemovalOptions& options) {
        auto dialog = std::make_unique<PreviewDialog>(path, options);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->scanEnded(); }, 60000));
        return dialog;
    }
    static QLabel* label(PreviewDialog& d, const char* name) {
        auto* w = d.findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QPlainTextEdit* pane(PreviewDialog& d, const char* name) {
        auto* w = d.findChild<QPlainTextEdit*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The pane's lines that carry a background: changed lines and separators.
    static QStringList marked(QPlainTextEdit* pane) {
        QStringList lines;
        for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().background().style() != Qt::NoBrush)
                lines << b.text();
        }
        return lines;
    }
};

TEST_F(PreviewDialogTest, ShowsTheChangedLinesSideBySideWithTheCounts) {
    const std::string file = dir.write("in/a.txt", "same\nap1nb\nmid\nap22n\nb\n");
    const auto before = Snapshot(dir);
    auto d = preview(file, Markers("p", "n"));

    EXPECT_EQ(label(*d, "PreviewCounts")->text(),
              QStringLiteral("Replacements: 2. Bytes before: 23, after: 20."));
    EXPECT_EQ(label(*d, "PreviewFile")->text(), QString::fromStdString(file));
    QPlainTextEdit* left = pane(*d, "PreviewBefore");
    QPlainTextEdit* right = pane(*d, "PreviewAfter");
    EXPECT_TRUE(left->isReadOnly());
    EXPECT_EQ(left->toPlainText(), QStringLiteral("@@ line 1 @@\nsame\nap1nb\nmid\nap22n\nb"));
    EXPECT_EQ(right->toPlainText(), QStringLiteral("@@ line 1 @@\nsame\napnb\nmid\napn\nb"));
    EXPECT_EQ(marked(left), (QStringList{QStringLiteral("@@ line 1 @@"), QStringLiteral("ap1nb"),
                                         QStringLiteral("ap22n")}));
    EXPECT_EQ(marked(right), (QStringList{QStringLiteral("@@ line 1 @@"), QStringLiteral("apnb"),
                                          QStringLiteral("apn")}));
    for (const char* hidden : {"PreviewNotFound", "PreviewMessage", "PreviewMore"})
        EXPECT_TRUE(label(*d, hidden)->isHidden()) << hidden;
    EXPECT_EQ(Snapshot(dir), before);
}

TEST_F(PreviewDialogTest, ExplainsAFileWithoutMarkersAnErrorAndEmptyMarkers) {
    const std::string plain = dir.write("in/plain.txt", "no markers at all\n");
    const std::string missing = dir.at("in/missing.txt");
    const struct {
        const char* name;
        std::string path;
        RemovalOptions options;
        QString counts;    // empty: hidden
        QString notFound;  // empty: hidden
        bool message;
    } cases[] = {
        {"no markers in the file", plain, Markers("<<", ">>"),
         QStringLiteral("Replacements: 0. Bytes before: 18, after: 18."),
         QStringLiteral("This file lacks the markers, so a real run would report \"String not "
                        "found in: ") +
             QString::fromStdString(plain) + QStringLiteral("\" for it."),
         false},
        {"missing file", missing, Markers("p", "n"), QString(), QString(), true},
        {"no end marker", plain, Markers("p", ""), QString(), QString(), true},
    };
    const auto before = Snapshot(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = preview(c.path, c.options);
        QLabel* counts = label(*d, "PreviewCounts");
        EXPECT_EQ(counts->isHidden(), c.counts.isEmpty());
        if (!c.counts.isEmpty()) {
            EXPECT_EQ(counts->text(), c.counts);
        }
        QLabel* notFound = label(*d, "PreviewNotFound");
        EXPECT_EQ(notFound->isHidden(), c.notFound.isEmpty());
        if (!c.notFound.isEmpty()) {
            EXPECT_EQ(notFound->text(), c.notFound);
        }
        QLabel* message = label(*d, "PreviewMessage");
        EXPECT_EQ(message->isHidden(), !c.message);
        EXPECT_EQ(message->text().isEmpty(), !c.message);
        EXPECT_TRUE(pane(*d, "PreviewBefore")->toPlainText().isEmpty());
        EXPECT_TRUE(pane(*d, "PreviewAfter")->toPlainText().isEmpty());
    }
    // Empty markers: the run's own words, and no scan.
    auto d = preview(plain, Markers("", "n"));
    EXPECT_EQ(label(*d, "PreviewMessage")->text(),
              QStringLiteral("Fill out starting text (or character) and fill out ending text (or "
                             "character)."));
    EXPECT_EQ(Snapshot(dir), before);
}

// A file with replacements that a real run still reports as lacking the
// markers: some 64 KiB part of it lacks them, and the sentence says which.
TEST_F(PreviewDialogTest, ExplainsReplacementsInAFileSomePartOfWhichLacksTheMarkers) {
    // The first 65,536 bytes hold one pair; the last 4,464 bytes none.
    const std::string text = "ap1nb\n" + std::string(70000 - 6, 'z');
    const std::string file = dir.write("in/parts.txt", text);
    auto d = preview(file, Markers("p", "n"));
    EXPECT_EQ(label(*d, "PreviewCounts")->text().toStdString(),
              "Replacements: 1. Bytes before: 70000, after: 69999.");
    EXPECT_EQ(label(*d, "PreviewNotFound")->text().toStdString(),
              "The file is read in parts of 64 KiB, and not every part holds both markers: bytes "
              "65536-69999 are left as they are, so a real run would report \"String not found "
              "in: " +
                  file + "\" for it.");
}

TEST_F(PreviewDialogTest, ShowsTheFirstHunksAndSaysWhenThereAreMore) {
    // Changes eight lines apart stay separate hunks with three lines of context.
    std::string text;
    const std::size_t changes = kPreviewMaxHunks + 5;
    for (std::size_t i = 0; i < changes; ++i)
        text += "ap1nb\n1\n2\n3\n4\n5\n6\n7\n";
    const std::string file = dir.write("in/many.txt", text);
    auto d = preview(file, Markers("p", "n"));
    EXPECT_EQ(label(*d, "PreviewCounts")->text(),
              QStringLiteral("Replacements: %1. Bytes before: %2, after: %3.")
                  .arg(changes)
                  .arg(text.size())
                  .arg(text.size() - changes));
    EXPECT_EQ(pane(*d, "PreviewBefore")->toPlainText().count(QStringLiteral("@@ line ")), 200);
    EXPECT_EQ(pane(*d, "PreviewAfter")->toPlainText().count(QStringLiteral("ap1nb")), 0);
    QLabel* more = label(*d, "PreviewMore");
    EXPECT_FALSE(more->isHidden());
    // The last change shown is on line 1593, three lines of context after it.
    EXPECT_EQ(more->text().toStdString(),
              "Shown: the first 200 changes (200 changed rows), up to line 1596 of the file; the "
              "file has more changes after it.");
}

// The changes counted are the runs of changed lines, not the blocks they are
// shown in; one is "change". A first block over the byte limit's worth of
// changed lines ends the preview after the block before it.
TEST_F(PreviewDialogTest, SaysHowManyChangesAreShownInWords) {
    const std::string big = std::string(4000, 'z') + "p1n\n";
    std::string huge;
    for (int i = 0; i < 300; ++i)
        huge += big;
    const std::string far = "1\n2\n3\n4\n5\n6\n7\n8\n";
    const struct {
        const char* name;
        std::string first;
        const char* said;
    } cases[] = {
        {"one change", "ap1nb\n",
         "Shown: the first change (1 changed row), up to line 4 of the file; the file has more "
         "changes after it."},
        {"three changes in one block", "ap1nb\nx\nap2nb\nx\nap3nb\n",
         "Shown: the first 3 changes (3 changed rows), up to line 8 of the file; the file has "
         "more changes after it."},
        // Thousands of changed rows in few changes: the rows and lines say what is shown.
        {"one long run",
         [] {
             std::string run;
             for (int i = 0; i < 3000; ++i)
                 run += "ap" + std::to_string(i) + "nb\n";
             return run;
         }(),
         "Shown: the first change (3000 changed rows), up to line 3003 of the file; the file "
         "has more changes after it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("in/changes.txt", c.first + far + huge);
        auto d = preview(file, Markers("p", "n"));
        QLabel* more = label(*d, "PreviewMore");
        EXPECT_FALSE(more->isHidden());
        EXPECT_EQ(more->text().toStdString(), c.said);
    }
}

// Long runs of changed lines come in parts; the removed and the added lines
// of each stay on the same rows, whatever the length of the run.
TEST_F(PreviewDialogTest, RemovedAndAddedLinesStayLevelInLongRuns) {
    const struct {
        const char* name;
        std::size_t lines;
    } cases[] = {
        {"260 lines", 260},
        {"1,500 lines", 1500},
        {"many chunks, more than are shown", 120000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (std::size_t i = 1; i <= c.lines; ++i)
            text += "line " + std::to_string(i) + " <x>cut</x> end\n";
        const std::string file = dir.write("in/long.txt", text);
        auto d = preview(file, Markers("<x>", "</x>"));
        const QTextDocument* left = pane(*d, "PreviewBefore")->document();
        const QTextDocument* right = pane(*d, "PreviewAfter")->document();
        ASSERT_EQ(left->blockCount(), right->blockCount());
        ASSERT_GT(left->blockCount(), 200);
        int changed = 0;
        for (int row = 0; row < left->blockCount(); ++row) {
            const QString l = left->findBlockByNumber(row).text();
            const QString r = right->findBlockByNumber(row).text();
            // A line whose markers straddle two chunks is left as it is.
            QString expected = l;
            if (left->findBlockByNumber(row).blockFormat().background().style() != Qt::NoBrush)
                expected.replace(QStringLiteral("<x>cut</x>"), QStringLiteral("<x></x>"));
            ASSERT_EQ(r.toStdString(), expected.toStdString()) << "row " << row;
            changed += l.contains(QStringLiteral("cut")) ? 1 : 0;
        }
        EXPECT_GT(changed, 200);
    }
}

// The changed lines and the separators stay readable on their tints under a
// dark palette as under a light one, measured from the pixels shown.
TEST_F(PreviewDialogTest, ChangedLinesKeepTheirContrastUnderDarkAndLightPalettes) {
    const std::string file = dir.write("in/a.txt", "same\nap1nb\n");
    const QPalette original = QApplication::palette();
    const struct {
        const char* name;
        QPalette palette;
    } cases[] = {{"dark", test::DarkPalette()}, {"light", original}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        auto d = preview(file, Markers("p", "n"));
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        for (const char* name : {"PreviewBefore", "PreviewAfter"}) {
            QPlainTextEdit* p = pane(*d, name);
            const QImage shown = p->viewport()->grab().toImage();
            // Row 0 is the separator, row 2 the changed line.
            for (int row : {0, 2}) {
                QTextCursor at(p->document()->findBlockByNumber(row));
                const QRect line = p->cursorRect(at);
                const QRect strip(0, line.top(), p->viewport()->width() / 2, line.height());
                EXPECT_GE(test::CaptionContrast(shown.copy(strip)), 4.5) << name << " row " << row;
            }
        }
    }
    QApplication::setPalette(original);
}

TEST(PreviewLineText, ShowsEveryLineReadably) {
    const struct {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"plain\n", QStringLiteral("plain")},
        {"crlf\r\n", QStringLiteral("crlf")},
        {"last line", QStringLiteral("last line")},
        {std::string("a\0b", 3), QStringLiteral("a\u2400b")},
        {"bad \xff byte", QStringLiteral("bad \uFFFD byte")},
        {"caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {std::string(5000, 'x') + "\n", QString(4096, QLatin1Char('x')) + QChar(0x2026)},
        {std::string(4096, 'y'), QString(4096, QLatin1Char('y'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewLineText(c.bytes), c.shown) << c.bytes.substr(0, 20);
}

// For every reader: the panes are named "Before" and "After" under captions
// that say so, and a gutter marks removed lines "−" and added ones "+".
TEST_F(PreviewDialogTest, PanesAreNamedAndMarkRemovedAndAddedLines) {
    const std::string file = dir.write("in/a.txt", "same\nap1nb\nlast\n");
    auto d = preview(file, Markers("p", "n"));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    for (const auto& [name, caption] :
         {std::pair{"PreviewBefore", "Before"}, std::pair{"PreviewAfter", "After"}}) {
        SCOPED_TRACE(name);
        QWidget* p = pane(*d, name);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(p);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromLatin1(caption));
        auto* label = d->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Caption"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(caption));
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->buddy(), p);
    }
    auto* before = d->findChild<PreviewPane*>(QStringLiteral("PreviewBefore"));
    auto* after = d->findChild<PreviewPane*>(QStringLiteral("PreviewAfter"));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->toPlainText(), QStringLiteral("@@ line 1 @@\nsame\nap1nb\nlast"));
    EXPECT_EQ(before->gutterMarks(), QStringLiteral("\n\n\u2212\n"));
    EXPECT_EQ(after->gutterMarks(), QStringLiteral("\n\n+\n"));
    EXPECT_TRUE(before->findChild<QWidget*>(QStringLiteral("Gutter"))->isVisible());
}

// A change far into a long line shows: both sides are shown from a little
// before their first difference, an ellipsis on each side that is cut.
TEST_F(PreviewDialogTest, AChangeFarIntoALongLineShowsWhereItIs) {
    const std::string head(std::size_t{1} << 20, 'z');
    const std::string file = dir.write("in/long.txt", head + "<p1n> end\n");
    auto d = preview(file, Markers("p", "n"));
    // The first difference is the 1 after "<p", 16 bytes into the window.
    const std::string shown = "@@ line 1 @@\n\u2026" + std::string(14, 'z');
    EXPECT_EQ(pane(*d, "PreviewBefore")->toPlainText().toStdString(), shown + "<p1n> end");
    EXPECT_EQ(pane(*d, "PreviewAfter")->toPlainText().toStdString(), shown + "<pn> end");
    // In the dialog as it opens, the difference stands inside both panes.
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    for (const char* name : {"PreviewBefore", "PreviewAfter"}) {
        QPlainTextEdit* p = pane(*d, name);
        QTextCursor at(p->document()->findBlockByNumber(1));
        at.setPosition(at.position() + 1 + 14 + 2);  // the ellipsis, the z's, "<p"
        const QRect where = p->cursorRect(at);
        EXPECT_GE(where.left(), 0) << name;
        EXPECT_LT(where.right() + p->fontMetrics().averageCharWidth(), p->viewport()->width())
            << name << ": " << where.right() << " in " << p->viewport()->width();
    }
}

TEST(PreviewLinePair, ShowsTheWindowAroundTheFirstDifference) {
    const std::string e = "\u2026";
    const std::string a16(16, 'a'), a15(15, 'a');
    const std::string longLine(5000, 'a');
    std::string accented = std::string(100, 'a');
    accented += "\u00e9";
    accented += a15;
    const struct {
        const char* name;
        std::string removed, added;
        std::string before, after;
    } cases[] = {
        {"short lines stay whole", "xp1ny\n", "xpny\n", "xp1ny", "xpny"},
        {"a change at the start", std::string("b") + longLine, std::string("c") + longLine,
         std::string("b") + longLine.substr(0, 4095) + e,
         std::string("c") + longLine.substr(0, 4095) + e},
        {"a change in the middle", longLine + "1" + longLine, longLine + longLine,
         e + a16 + "1" + std::string(4079, 'a') + e, e + std::string(4096, 'a') + e},
        // The window starts at a whole character: the accent before it is kept.
        {"whole characters", accented + "1" + longLine, accented + "2" + longLine,
         e + "\u00e9" + a15 + "1" + std::string(4078, 'a') + e,
         e + "\u00e9" + a15 + "2" + std::string(4078, 'a') + e},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [before, after] = PreviewLinePair(c.removed, c.added);
        EXPECT_EQ(before.toStdString(), c.before);
        EXPECT_EQ(after.toStdString(), c.after);
    }
}

// The panes hold the same rows side by side and show the same ones however
// either is scrolled: keys in either pane (in any mix) and the wheel.
TEST_F(PreviewDialogTest, ThePanesStayLevelHoweverEitherIsScrolled) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "ap" + std::to_string(i) + "nb\n1\n2\n3\n4\n5\n6\n7\n";
    const std::string file = dir.write("in/rows.txt", text);
    auto d = preview(file, Markers("p", "n"));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->waitingLines() == 0; }));
    QPlainTextEdit* before = pane(*d, "PreviewBefore");
    QPlainTextEdit* after = pane(*d, "PreviewAfter");
    ASSERT_EQ(before->blockCount(), after->blockCount());
    // The row at the top of a pane.
    const auto top = [](QPlainTextEdit* p) {
        return p->cursorForPosition(QPoint(2, 2)).blockNumber();
    };
    const int last = before->verticalScrollBar()->maximum();
    ASSERT_GT(last, 100);
    enum Move { Down, Up, ToEnd, ToStart };
    const struct {
        const char* name;
        QPlainTextEdit* pane;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int times;
        Move move;
    } cases[] = {
        {"PageDown twice in After", after, Qt::Key_PageDown, Qt::NoModifier, 2, Down},
        {"PageDown in Before", before, Qt::Key_PageDown, Qt::NoModifier, 1, Down},
        {"PageDown in After again", after, Qt::Key_PageDown, Qt::NoModifier, 1, Down},
        {"Down arrow in Before", before, Qt::Key_Down, Qt::NoModifier, 3, Down},
        {"PageUp in After", after, Qt::Key_PageUp, Qt::NoModifier, 1, Up},
        {"Ctrl+End in Before", before, Qt::Key_End, Qt::ControlModifier, 1, ToEnd},
        {"Up arrow in After", after, Qt::Key_Up, Qt::NoModifier, 2, Up},
        {"Ctrl+Home in After", after, Qt::Key_Home, Qt::ControlModifier, 1, ToStart},
        {"Ctrl+End in After", after, Qt::Key_End, Qt::ControlModifier, 1, ToEnd},
        {"Ctrl+Home in Before", before, Qt::Key_Home, Qt::ControlModifier, 1, ToStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int was = top(c.pane);
        c.pane->setFocus();
        for (int i = 0; i < c.times; ++i)
            QTest::keyClick(c.pane, c.key, c.modifiers);
        QCoreApplication::processEvents();
        const int now = top(c.pane);
        switch (c.move) {
            case Down:
                EXPECT_GT(now, was);
                break;
            case Up:
                EXPECT_LT(now, was);
                break;
            case ToEnd:
                EXPECT_EQ(c.pane->verticalScrollBar()->value(), last);
                break;
            case ToStart:
                EXPECT_EQ(now, 0);
                break;
        }
        EXPECT_EQ(top(before), top(after));
        EXPECT_EQ(before->verticalScrollBar()->value(), after->verticalScrollBar()->value());
    }
    // The wheel over either pane.
    for (QPlainTextEdit* p : {after, before}) {
        const int was = top(p);
        const QPoint at = p->viewport()->rect().center();
        QWheelEvent wheel(QPointF(at), QPointF(p->viewport()->mapToGlobal(at)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p->viewport(), &wheel);
        EXPECT_GT(top(p), was);
        EXPECT_EQ(top(before), top(after));
    }
}

// Many changes are shown a slice at a time: a key pressed while the scan has
// found more than the panes show is answered after at most one slice more
// (counted in rows, not timed), and Escape closes the preview then.
TEST_F(PreviewDialogTest, AKeyIsAnsweredBetweenSlicesOfManyChanges) {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 400; ++j)
            text += "ap" + std::to_string(j) + "nb\n";
        text += "1\n2\n3\n4\n5\n6\n7\n8\n";
    }
    const std::string file = dir.write("in/many.txt", text);
    auto d = std::make_unique<PreviewDialog>(file, Markers("p", "n"));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    QPlainTextEdit* before = pane(*d, "PreviewBefore");
    // Everything found waits at once: the scan is much faster than the panes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->waitingLines() > 4 * kPreviewSliceLines; }));

    struct KeyWatch : QObject {
        QPlainTextEdit* pane = nullptr;
        int rowsAtKey = -1;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && rowsAtKey < 0)
                rowsAtKey = pane->blockCount();
            return false;
        }
    } watch;
    watch.pane = before;
    d->installEventFilter(&watch);
    const int rowsBefore = before->blockCount();
    QCoreApplication::postEvent(d.get(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.rowsAtKey >= 0; }));
    // A slice of whole parts of at most kPreviewHunkPartLines lines, each
    // with its separator row and padding.
    EXPECT_LE(watch.rowsAtKey - rowsBefore,
              static_cast<int>(kPreviewSliceLines + kPreviewHunkPartLines + 2));
    EXPECT_TRUE(d->isHidden());
    EXPECT_FALSE(d->scanEnded());
}

}  // namespace
}  // namespace cleftwise
