// What the command routines need from the front end: dialogs, the yield to
// pending window events, the window's pointer and the settings store. The
// window implements these with Qt, the command line with standard streams,
// and the tests with recorders that answer dialogs and keep every text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/report.h"

namespace cleftwise {

// Texts are byte strings in the locale's encoding (UTF-8 on Linux).

// The answer of the file-open dialog: the selected paths in the dialog's
// order, or a refusal because they would not fit its buffer.
struct FileOpenAnswer {
    // The dialog's answer text: one full path, or the folder followed by a
    // NUL and a name per file. Empty on cancel.
    std::string answer;
    // Set when the selection overflowed the dialog's name buffer.
    bool bufferTooSmall = false;
};

struct FileOpenRequest {
    std::string fileName;  // shown in the name box; empty
    unsigned flags = 0;
    std::string title;
    std::string filter;
    std::size_t maxAnswerLength = 30000;
};

class Dialogs : public ErrorReporter {
public:
    // Plain message box: OK button, no icon, the application title as caption.
    virtual void showMessage(const std::string& text) = 0;
    // Yes/No question with the application title as caption. True for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    // The same question with No as the default button, for an answer that
    // cannot be taken back.
    virtual bool askYesNoDefaultNo(const std::string& text) { return askYesNo(text); }
    // Input box with a default text; empty text on Cancel.
    virtual std::string inputBox(const std::string& prompt, const std::string& defaultText) = 0;
    // Modal file-open dialog.
    virtual FileOpenAnswer openFiles(const FileOpenRequest& request) = 0;
    // Modal folder chooser; empty text on cancel.
    virtual std::string chooseFolder(const std::string& prompt, const std::string& startFolder) = 0;
    // A plain message box with a check box under its text, captioned optOut;
    // true when the user ticked it. Without such a box: the plain message.
    virtual bool showMessageOfferingOptOut(const std::string& text, const std::string& optOut) {
        (void)optOut;
        showMessage(text);
        return false;
    }
    // An error report with a check box under its text, captioned optOut;
    // true when the user ticked it. Without such a box: the plain report.
    virtual bool showErrorReportOfferingOptOut(const ErrorReport& report,
                                               const std::string& optOut) {
        (void)optOut;
        showErrorReport(report);
        return false;
    }
    // A message with a list of lines that the user can scroll and copy.
    virtual void showMessageWithList(const std::string& text,
                                     const std::vector<std::string>& lines) {
        std::string all = text;
        for (const std::string& line : lines)
            all += "\n" + line;
        showMessage(all);
    }
    // The same with a further button captioned action beside OK; true when
    // the user pressed it. Without such a box: the message with its list.
    virtual bool showMessageWithListOffering(const std::string& text,
                                             const std::vector<std::string>& lines,
                                             const std::string& action) {
        (void)action;
        showMessageWithList(text, lines);
        return false;
    }
};

// Opens things outside the program (a folder in the file manager, a web
// address in the browser). Tests replace it so that nothing is ever opened.
class Shell {
public:
    virtual ~Shell() = default;
    // False when no program took the folder (no file manager is set up).
    virtual bool openFolder(const std::string& path) = 0;
    virtual void openUrl(const std::string& url) = 0;
};

// Lets pending window events run; a no-op where there is no window.
class Yielder {
public:
    virtual ~Yielder() = default;
    virtual void yield() = 0;
};

class NoYield final : public Yielder {
public:
    void yield() override {}
};

// The main window's mouse pointer values.
enum class Pointer : int { Default = 0, Busy = 11, Custom = 99 };

class PointerState {
public:
    virtual ~PointerState() = default;
    virtual Pointer pointer() const = 0;
    virtual void setPointer(Pointer p) = 0;
};

class PlainPointerState final : public PointerState {
public:
    Pointer pointer() const override { return value_; }
    void setPointer(Pointer p) override { value_ = p; }

private:
    Pointer value_ = Pointer::Default;
};

// Per-user persistent text values of the application.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> read(const std::string& key) const = 0;
    virtual void write(const std::string& key, const std::string& value) = 0;

    std::string readOr(const std::string& key, const std::string& fallback) const {
        auto v = read(key);
        return v ? *v : fallback;
    }
};

}  // namespace cleftwise
