/*
 * Implements the window's dialogs, shell and yielder on Qt. Each text passes through DisplayText,
 * and boxes are set to plain text so the message is never read as markup. Message boxes and the
 * list box hang from boxOwner, while the input and file dialogs always get parent_. QtFileFilter
 * and BuildFileOpenAnswer turn the request's filter into Qt's form and the selection back into the
 * dialog answer.
 */
#include "app/qt_dialogs.h"
#include "app/local_text.h"

#include "filelist/add_files.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/app_title.h"

namespace cleftwise {

namespace {

QString Title() {
    return Local(ApplicationTitle());
}

}  // namespace

QString DisplayText(const std::string& text) {
    QString shown = Local(text);
    // The pair goes first so that one CRLF gives one new line: "a\r\nb" becomes "a\nb", whereas
    // replacing bare '\r' first would give "a\n\nb".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString QtFileFilter(const std::string& filter) {
    const QString text = Local(filter);
    if (!text.contains(QLatin1Char('|')))
        return text;
    const QStringList parts = text.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read as description and patterns pairs; i + 1 < size drops an unpaired last part.
    // "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All (*)", and "Text|*.txt|Odd" gives
    // only "Text (*.txt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // A pair with an empty description is passed over, patterns and all.
        if (parts[i].isEmpty())
            continue;
        // SkipEmptyParts drops the empty patterns left by a doubled or trailing ';'.
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            // "*.*" means every file where such filters come from; on Linux
            // it would need a dot in the name (README, Makefile).
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        // Qt takes the patterns from the last parentheses; the description
        // before them is what the dialog shows (details hidden).
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

FileOpenAnswer BuildFileOpenAnswer(const QStringList& selectedFiles, std::size_t maxAnswerLength) {
    std::vector<std::string> paths;
    // Each path gets native separators before it becomes bytes; FileOpenAnswerFor builds the
    // answer and checks its length.
    paths.reserve(static_cast<std::size_t>(selectedFiles.size()));
    for (const QString& file : selectedFiles)
        paths.push_back(Bytes(QDir::toNativeSeparators(file)));
    return FileOpenAnswerFor(paths, maxAnswerLength);
}

QWidget* QtDialogs::boxOwner() const {
    // A window not shown yet (start-up) has no place to centre a box on:
    // the box then stands in the middle of the screen.
    return parent_ && parent_->isVisible() ? parent_ : nullptr;
}

void QtDialogs::showMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, Title(), DisplayText(text), QMessageBox::Ok, boxOwner());
    // Plain text, so a message holding '<' is shown as typed rather than guessed to be rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

namespace {

bool AskYesNo(const QString& text, QWidget* owner, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    // The default button is the one Enter presses; Escape always answers No, so closing the box
    // returns false.
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool QtDialogs::askYesNo(const std::string& text) {
    return AskYesNo(DisplayText(text), boxOwner(), QMessageBox::Yes);
}

bool QtDialogs::askYesNoDefaultNo(const std::string& text) {
    return AskYesNo(DisplayText(text), boxOwner(), QMessageBox::No);
}

std::string QtDialogs::inputBox(const std::string& prompt, const std::string& defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent_, Title(), DisplayText(prompt),
                                                 QLineEdit::Normal, Local(defaultText), &ok);
    // A cancelled box and an accepted empty answer both return an empty string.
    return ok ? Bytes(answer) : std::string();
}

FileOpenAnswer QtDialogs::openFiles(const FileOpenRequest& request) {
    QFileDialog dialog(parent_, Local(request.title));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString filter = QtFileFilter(request.filter);
    if (!filter.isEmpty()) {
        // Details are hidden only when there is a filter, since each description then stands in
        // for its patterns.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilter(filter);
    }
    dialog.selectFile(Local(request.fileName));
    // Cancelled: an empty answer.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return BuildFileOpenAnswer(dialog.selectedFiles(), request.maxAnswerLength);
}

std::string QtDialogs::chooseFolder(const std::string& prompt, const std::string& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(
        parent_, DisplayText(prompt), Local(startFolder), QFileDialog::ShowDirsOnly);
    // getExistingDirectory gives an empty string on cancel, which becomes an empty path.
    return folder.isEmpty() ? std::string() : Bytes(QDir::toNativeSeparators(folder));
}

void QtDialogs::showErrorReport(const ErrorReport& report) {
    showErrorReportOfferingOptOut(report, {});
}

bool QtDialogs::showErrorReportOfferingOptOut(const ErrorReport& report,
                                              const std::string& optOut) {
    // The error report has its own caption and a warning icon, unlike the other boxes, which use
    // Title().
    QMessageBox box(QMessageBox::Warning,
                    QString::fromUtf8(kErrorReportCaption.data(), kErrorReportCaption.size()),
                    DisplayText(report.text()), QMessageBox::Ok, boxOwner());
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.setTextFormat(Qt::PlainText);
    // Without opt-out text there is no checkbox, and the result is false; the box owns the
    // checkbox and deletes it with itself, after isChecked has been read.
    QCheckBox* tick = nullptr;
    if (!optOut.empty()) {
        tick = new QCheckBox(Local(optOut));
        tick->setObjectName(QStringLiteral("OptOut"));
        box.setCheckBox(tick);
    }
    box.exec();
    return tick && tick->isChecked();
}

bool QtDialogs::showMessageOfferingOptOut(const std::string& text, const std::string& optOut) {
    QMessageBox box(QMessageBox::NoIcon, Title(), DisplayText(text), QMessageBox::Ok, boxOwner());
    box.setTextFormat(Qt::PlainText);
    // Here the checkbox is always added, even for empty optOut text.
    auto* tick = new QCheckBox(Local(optOut));
    tick->setObjectName(QStringLiteral("OptOut"));
    box.setCheckBox(tick);
    box.exec();
    return tick->isChecked();
}

void QtDialogs::showMessageWithList(const std::string& text,
                                    const std::vector<std::string>& lines) {
    showMessageWithListOffering(text, lines, {});
}

bool QtDialogs::showMessageWithListOffering(const std::string& text,
                                            const std::vector<std::string>& lines,
                                            const std::string& action) {
    QDialog box(boxOwner());
    box.setObjectName(QStringLiteral("MessageWithList"));
    box.setWindowTitle(Title());
    auto* label = new QLabel(DisplayText(text), &box);
    label->setTextFormat(Qt::PlainText);
    auto* list = new QPlainTextEdit(&box);
    list->setObjectName(QStringLiteral("MessageList"));
    list->setReadOnly(true);
    // Tab moves focus to the buttons instead of staying in the list.
    list->setTabChangesFocus(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        shown << Local(line);
    list->setPlainText(shown.join(QLatin1Char('\n')));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    bool acted = false;
    if (!action.empty()) {
        QPushButton* act = buttons->addButton(Local(action), QDialogButtonBox::ActionRole);
        act->setObjectName(QStringLiteral("MessageAction"));
        // Not auto-default and Ok made default, so Enter closes with Ok and never fires the
        // action.
        act->setAutoDefault(false);
        // The lambda holds acted and box by reference, which holds because exec below runs while
        // both live; the action accepts the box just as Ok does, and only acted tells them apart.
        QObject::connect(act, &QPushButton::clicked, &box, [&] {
            acted = true;
            box.accept();
        });
    }
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    box.resize(560, 360);
    box.exec();
    return acted;
}

bool QtShell::openFolder(const std::string& path) {
    // Returns whether the desktop could open the folder's location.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Local(path)));
}

void QtShell::openUrl(const std::string& url) {
    QDesktopServices::openUrl(QUrl(Local(url)));
}

void QtYielder::yield() {
    // Runs the events already pending and returns without waiting for more.
    QCoreApplication::processEvents();
}

}  // namespace cleftwise
