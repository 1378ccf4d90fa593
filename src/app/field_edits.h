// The window's text fields with their capacity: at most kFieldCapacity bytes
// of text in the locale's encoding. Typing and pasting stop there, so a field
// never grows past what the start-up would cut.
#pragma once

#include <QPlainTextEdit>
#include <QValidator>

namespace cleftwise {

// Bytes of a text in the locale's encoding.
qsizetype LocalSize(const QString& text);

// The longest start of text that fits into room bytes, never half a character.
QString FittingStart(const QString& text, qsizetype room);

// What a field says, in its tooltip and at once beside it, when text put
// into it was cut at the capacity.
inline constexpr char kFieldCutNote[] =
    "This field holds at most 65,536 bytes: the text beyond them was left out.";
void SayFieldCut(QWidget* field);

// A multi-line field. Long texts are shown without wrapping: wrapping tens of
// thousands of characters takes a noticeable time at every change.
class MarkerEdit final : public QPlainTextEdit {
public:
    explicit MarkerEdit(QWidget* parent = nullptr);

    // Puts text in the field, cut to the capacity.
    void setFieldText(const QString& text);

    // Texts longer than this many characters are not wrapped.
    static constexpr int kWrapLimit = 4096;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    qsizetype room() const;
    void fitWrapping(qsizetype length);
};

// Refuses an edit of a one-line field that would go past the capacity.
class CapacityValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace cleftwise
