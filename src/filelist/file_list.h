// The list of input files: rows of path texts, numbered from 1, and the
// editing the list offers (remove, clear, move by exchange).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cleftwise {

// Told about every change so that a view can mirror the rows.
class FileListObserver {
public:
    virtual ~FileListObserver() = default;
    virtual void rowAppended(std::size_t row, const std::string& text) = 0;
    virtual void rowRemoved(std::size_t row) = 0;
    virtual void rowChanged(std::size_t row, const std::string& text) = 0;
    virtual void cleared() = 0;
};

class FileList {
public:
    std::size_t rowCount() const { return rows_.size(); }
    // Text of row 1..rowCount().
    const std::string& rowText(std::size_t row) const { return rows_.at(row - 1); }
    bool hasRow(std::size_t row) const { return row >= 1 && row <= rows_.size(); }
    const std::vector<std::string>& rows() const { return rows_; }

    // A new last row holding the text unchanged.
    void AppendListRow(std::string text);
    // AppendListRow of the cleaned path.
    void AddListEntry(const std::string& path);

    // Removes one row; the rows below move up. False when there is no such row.
    bool removeRow(std::size_t row);
    void clear();
    // Sets the text of one row.
    void setRowText(std::size_t row, std::string text);
    // Exchanges the texts of two rows.
    void exchange(std::size_t a, std::size_t b);

    // True while a removal run works through the list; rows are not removed meanwhile.
    bool runInProgress() const { return runInProgress_; }
    void setRunInProgress(bool on) { runInProgress_ = on; }

    void setObserver(FileListObserver* observer) { observer_ = observer; }

private:
    std::vector<std::string> rows_;
    bool runInProgress_ = false;
    FileListObserver* observer_ = nullptr;
};

// True when some row's text equals the text exactly (case-sensitive).
bool ListContains(const FileList& list, const std::string& text);

}  // namespace cleftwise
