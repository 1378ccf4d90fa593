#include "support/recorders.h"

namespace cleftwise::test {

void RecordingDialogs::showMessage(const std::string& text) {
    messages.push_back(text);
    if (onMessage)
        onMessage(text);
}

bool RecordingDialogs::askYesNo(const std::string& text) {
    questions.push_back(text);
    if (onQuestion)
        onQuestion(text);
    if (yesNoAnswers.empty())
        return false;
    bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
}

std::string RecordingDialogs::inputBox(const std::string& prompt, const std::string& defaultText) {
    inputPrompts.push_back(prompt);
    inputDefaults.push_back(defaultText);
    if (inputAnswers.empty())
        return {};
    std::string a = inputAnswers.front();
    inputAnswers.pop_front();
    return a;
}

FileOpenAnswer RecordingDialogs::openFiles(const FileOpenRequest& request) {
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return {};
    FileOpenAnswer a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

std::string RecordingDialogs::chooseFolder(const std::string& prompt,
                                           const std::string& startFolder) {
    folderPrompts.push_back(prompt);
    folderStarts.push_back(startFolder);
    if (folderAnswers.empty())
        return {};
    std::string a = folderAnswers.front();
    folderAnswers.pop_front();
    return a;
}

void RecordingDialogs::showErrorReport(const ErrorReport& report) {
    reports.push_back(report);
}

std::optional<std::string> MemorySettings::read(const std::string& key) const {
    for (const auto& [k, v] : values_) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

void MemorySettings::write(const std::string& key, const std::string& value) {
    writes.emplace_back(key, value);
    for (auto& [k, v] : values_) {
        if (k == key) {
            v = value;
            return;
        }
    }
    values_.emplace_back(key, value);
}

}  // namespace cleftwise::test
