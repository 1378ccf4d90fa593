// The window's message boxes, input box and the two platform dialogs, and the
// shell that opens folders and web addresses. Tests replace both.
#pragma once

#include <QString>
#include <string>

#include "services/services.h"

class QWidget;

namespace cleftwise {

// Texts hold bare carriage returns as line breaks; shown, they become new lines.
QString DisplayText(const std::string& text);

// A Qt file-dialog filter from "Description|pattern|..." pairs, for a dialog
// that hides the filter details: it shows each description as it stands and
// matches its patterns, "*.*" matching every file. A text without "|" is
// taken as it stands.
QString QtFileFilter(const std::string& filter);

// The dialog answer for a selection: one full path, or the folder followed
// by a NUL and a name per file. Sets bufferTooSmall (and no answer) when it
// would be longer than maxAnswerLength.
FileOpenAnswer BuildFileOpenAnswer(const QStringList& selectedFiles, std::size_t maxAnswerLength);

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}

    void showMessage(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    bool askYesNoDefaultNo(const std::string& text) override;
    std::string inputBox(const std::string& prompt, const std::string& defaultText) override;
    FileOpenAnswer openFiles(const FileOpenRequest& request) override;
    std::string chooseFolder(const std::string& prompt, const std::string& startFolder) override;
    void showErrorReport(const ErrorReport& report) override;
    bool showMessageOfferingOptOut(const std::string& text, const std::string& optOut) override;
    bool showErrorReportOfferingOptOut(const ErrorReport& report,
                                       const std::string& optOut) override;
    // A box named "MessageWithList": the text over a read-only list
    // ("MessageList") that scrolls and can be selected and copied.
    void showMessageWithList(const std::string& text,
                             const std::vector<std::string>& lines) override;
    // The same box with a button named "MessageAction" captioned action.
    bool showMessageWithListOffering(const std::string& text, const std::vector<std::string>& lines,
                                     const std::string& action) override;

private:
    // The window that owns the boxes, once it is shown.
    QWidget* boxOwner() const;
    QWidget* parent_;
};

class QtShell final : public Shell {
public:
    bool openFolder(const std::string& path) override;
    void openUrl(const std::string& url) override;
};

// Lets pending window events run.
class QtYielder final : public Yielder {
public:
    void yield() override;
};

}  // namespace cleftwise
