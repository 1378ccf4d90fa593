/*
 * Holds the file list's rows in a vector indexed from 0, while callers number rows from 1. Each
 * edit changes the vector first and then tells the observer, if one is set, so the observer always
 * reads the new count and texts.
 */
#include "filelist/file_list.h"

#include <utility>

#include "filelist/paths.h"

namespace cleftwise {

void FileList::AppendListRow(std::string text) {
    rows_.push_back(std::move(text));
    // The new count is also the new row's number, starting from 1.
    if (observer_)
        observer_->rowAppended(rows_.size(), rows_.back());
}

void FileList::AddListEntry(const std::string& path) {
    AppendListRow(CleanPath(path));
}

bool FileList::removeRow(std::size_t row) {
    if (!hasRow(row))
        return false;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row - 1));
    if (observer_)
        observer_->rowRemoved(row);
    return true;
}

void FileList::clear() {
    rows_.clear();
    if (observer_)
        observer_->cleared();
}

void FileList::setRowText(std::size_t row, std::string text) {
    // at() throws std::out_of_range for row 0 or a row past the end, before the observer hears
    // anything.
    rows_.at(row - 1) = std::move(text);
    if (observer_)
        observer_->rowChanged(row, rows_[row - 1]);
}

void FileList::exchange(std::size_t a, std::size_t b) {
    std::swap(rows_.at(a - 1), rows_.at(b - 1));
    if (observer_) {
        observer_->rowChanged(a, rows_[a - 1]);
        observer_->rowChanged(b, rows_[b - 1]);
    }
}

bool ListContains(const FileList& list, const std::string& text) {
    bool found = false;
    for (const auto& row : list.rows()) {
        if (row == text)
            found = true;
    }
    return found;
}

}  // namespace cleftwise
