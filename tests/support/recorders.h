// Front-end stand-ins for tests: they answer dialogs from a script and keep
// every text that would have been shown.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "services/services.h"

namespace cleftwise::test {

class RecordingDialogs : public Dialogs {
public:
    std::vector<std::string> messages;            // plain message boxes, in order
    std::vector<std::string> questions;           // Yes/No questions asked
    std::vector<std::string> defaultNoQuestions;  // those of them asked with No as the default
    std::vector<ErrorReport> reports;             // error reports, in order
    std::vector<std::string> inputPrompts;        // input boxes: prompt
    std::vector<std::string> inputDefaults;       // input boxes: default text
    std::vector<std::string> folderPrompts;       // folder choosers: prompt
    std::vector<std::string> folderStarts;        // folder choosers: start folder
    std::vector<FileOpenRequest> fileRequests;
    // Check boxes offered under messages (the messages go to messages), and
    // messages shown with a list: the text, then the lines.
    std::vector<std::string> optOuts;
    std::vector<std::pair<std::string, std::vector<std::string>>> lists;
    // The thread of every call, in the order of the calls: the front end
    // shows its dialogs on its own thread only.
    std::vector<std::thread::id> threads;

    // Scripted answers, taken from the front; when empty: No, "", cancel.
    std::deque<bool> yesNoAnswers;
    std::deque<std::string> inputAnswers;
    std::deque<std::string> folderAnswers;
    std::deque<FileOpenAnswer> fileAnswers;
    std::deque<bool> optOutAnswers;  // ticked or not
    // Buttons offered beside a list's OK (the list goes to lists), and
    // whether each is pressed.
    std::vector<std::string> actions;
    std::deque<bool> actionAnswers;

    // Called with the text when a message is shown or a question asked,
    // before it is answered: a test acts there as a user would meanwhile.
    std::function<void(const std::string&)> onMessage;
    std::function<void(const std::string&)> onQuestion;

    void showMessage(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    bool askYesNoDefaultNo(const std::string& text) override;
    std::string inputBox(const std::string& prompt, const std::string& defaultText) override;
    FileOpenAnswer openFiles(const FileOpenRequest& request) override;
    std::string chooseFolder(const std::string& prompt, const std::string& startFolder) override;
    void showErrorReport(const ErrorReport& report) override;
    bool showMessageOfferingOptOut(const std::string& text, const std::string& optOut) override;
    // The report goes to reports, its check box to optOuts.
    bool showErrorReportOfferingOptOut(const ErrorReport& report,
                                       const std::string& optOut) override;
    void showMessageWithList(const std::string& text,
                             const std::vector<std::string>& lines) override;
    bool showMessageWithListOffering(const std::string& text, const std::vector<std::string>& lines,
                                     const std::string& action) override;

private:
    void message(const std::string& text);
    bool question(const std::string& text);
};

class RecordingShell : public Shell {
public:
    std::vector<std::string> openedFolders;
    std::vector<std::string> openedUrls;
    // Answers as a desktop with a file manager (canOpenFolders) or without.
    bool canOpenFolders = true;
    bool openFolder(const std::string& path) override {
        openedFolders.push_back(path);
        return canOpenFolders;
    }
    void openUrl(const std::string& url) override { openedUrls.push_back(url); }
};

// A settings store in memory.
class MemorySettings : public SettingsStore {
public:
    std::vector<std::pair<std::string, std::string>> writes;  // every write, in order
    std::optional<std::string> read(const std::string& key) const override;
    void write(const std::string& key, const std::string& value) override;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace cleftwise::test
