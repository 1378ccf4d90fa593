/*
 * Scripted dialogs and an in-memory settings store for tests. Each public RecordingDialogs call
 * adds exactly one entry to threads, because the calls that pass on to showErrorReport or
 * showMessageWithList leave the thread push to them. Texts go to per-kind vectors, and answers are
 * taken from the front of the matching deque. message and question are the shared paths: they
 * record the text, run onMessage or onQuestion, and question then takes the answer. MemorySettings
 * keeps its pairs in insertion order and logs every write.
 */
#include "support/recorders.h"

#include <utility>

namespace cleftwise::test {

namespace {

// The next scripted answer, or the empty value (No, "", cancel) when none is left.
template <class T>
T NextAnswer(std::deque<T>& answers) {
    // A bool gives false, a string "", and other types their value-initialised form.
    if (answers.empty())
        return T{};
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

void RecordingDialogs::message(const std::string& text) {
    messages.push_back(text);
    if (onMessage)
        onMessage(text);
}

bool RecordingDialogs::showErrorReportOfferingOptOut(const ErrorReport& report,
                                                     const std::string& optOut) {
    // The report itself is recorded by showErrorReport, which also records the thread, so it is
    // not recorded here.
    optOuts.push_back(optOut);
    showErrorReport(report);
    return NextAnswer(optOutAnswers);
}

bool RecordingDialogs::showMessageWithListOffering(const std::string& text,
                                                   const std::vector<std::string>& lines,
                                                   const std::string& action) {
    actions.push_back(action);
    // Recorded in lists and not in messages; onMessage still runs.
    showMessageWithList(text, lines);
    return NextAnswer(actionAnswers);
}

bool RecordingDialogs::question(const std::string& text) {
    questions.push_back(text);
    // The hook runs before the answer is taken, so it can add to yesNoAnswers, and the added
    // answer is used if the script is empty.
    if (onQuestion)
        onQuestion(text);
    return NextAnswer(yesNoAnswers);
}

void RecordingDialogs::showMessage(const std::string& text) {
    threads.push_back(std::this_thread::get_id());
    message(text);
}

bool RecordingDialogs::showMessageOfferingOptOut(const std::string& text,
                                                 const std::string& optOut) {
    threads.push_back(std::this_thread::get_id());
    optOuts.push_back(optOut);
    // The text goes to messages like a plain message, and the check box text goes to optOuts.
    message(text);
    return NextAnswer(optOutAnswers);
}

void RecordingDialogs::showMessageWithList(const std::string& text,
                                           const std::vector<std::string>& lines) {
    threads.push_back(std::this_thread::get_id());
    lists.emplace_back(text, lines);
    if (onMessage)
        onMessage(text);
}

bool RecordingDialogs::askYesNo(const std::string& text) {
    threads.push_back(std::this_thread::get_id());
    return question(text);
}

bool RecordingDialogs::askYesNoDefaultNo(const std::string& text) {
    threads.push_back(std::this_thread::get_id());
    // The question is recorded here and again in questions by question(), so defaultNoQuestions is
    // always a subsequence of questions.
    defaultNoQuestions.push_back(text);
    return question(text);
}

std::string RecordingDialogs::inputBox(const std::string& prompt, const std::string& defaultText) {
    threads.push_back(std::this_thread::get_id());
    inputPrompts.push_back(prompt);
    inputDefaults.push_back(defaultText);
    return NextAnswer(inputAnswers);
}

FileOpenAnswer RecordingDialogs::openFiles(const FileOpenRequest& request) {
    threads.push_back(std::this_thread::get_id());
    fileRequests.push_back(request);
    return NextAnswer(fileAnswers);
}

std::string RecordingDialogs::chooseFolder(const std::string& prompt,
                                           const std::string& startFolder) {
    threads.push_back(std::this_thread::get_id());
    folderPrompts.push_back(prompt);
    folderStarts.push_back(startFolder);
    return NextAnswer(folderAnswers);
}

void RecordingDialogs::showErrorReport(const ErrorReport& report) {
    threads.push_back(std::this_thread::get_id());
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
    // Logged even when the value does not change.
    writes.emplace_back(key, value);
    for (auto& [k, v] : values_) {
        // Keys stay unique: an existing key is overwritten in place, so read finds at most one
        // match.
        if (k == key) {
            v = value;
            return;
        }
    }
    values_.emplace_back(key, value);
}

}  // namespace cleftwise::test
