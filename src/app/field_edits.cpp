#include "app/field_edits.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QToolTip>
#include <algorithm>

#include "app/core/form_fields.h"

namespace cleftwise {

namespace {

constexpr qsizetype kCapacity = static_cast<qsizetype>(kFieldCapacity);

}  // namespace

qsizetype LocalSize(const QString& text) {
    return text.toLocal8Bit().size();
}

QString FittingStart(const QString& text, qsizetype room) {
    if (room <= 0)
        return {};
    // Every character takes at least one byte: the first room characters
    // are the most that can fit; drop characters until their bytes fit.
    QString start = text.left(room);
    qsizetype over = LocalSize(start) - room;
    while (over > 0 && !start.isEmpty()) {
        // A character takes at most four bytes (two UTF-16 units).
        start.chop(std::max<qsizetype>(1, over / 4));
        if (!start.isEmpty() && start.back().isHighSurrogate())
            start.chop(1);
        over = LocalSize(start) - room;
    }
    return start;
}

void SayFieldCut(QWidget* field) {
    const QString note = QString::fromLatin1(kFieldCutNote);
    field->setToolTip(note);
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), note, field);
}

MarkerEdit::MarkerEdit(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this,
            [this] { fitWrapping(document()->characterCount()); });
}

void MarkerEdit::setFieldText(const QString& text) {
    const QString fitting = FittingStart(text, kCapacity);
    // Wrapping is decided first, so a long text is laid out only once.
    fitWrapping(fitting.size());
    setPlainText(fitting);
}

void MarkerEdit::fitWrapping(qsizetype length) {
    const LineWrapMode wanted = length > kWrapLimit ? NoWrap : WidgetWidth;
    if (lineWrapMode() != wanted)
        setLineWrapMode(wanted);
}

qsizetype MarkerEdit::room() const {
    return kCapacity - LocalSize(toPlainText()) + LocalSize(textCursor().selectedText());
}

void MarkerEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool inserts = !typed.isEmpty() && typed.front().isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((inserts && LocalSize(typed) > room()) || (newLine && room() < 1)) {
        event->accept();  // full: the key is swallowed
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MarkerEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    const QString text = source->text();
    const QString fitting = FittingStart(text, room());
    insertPlainText(fitting);
    if (fitting.size() < text.size())
        SayFieldCut(this);
}

QValidator::State CapacityValidator::validate(QString& input, int& /*pos*/) const {
    return LocalSize(input) <= kCapacity ? Acceptable : Invalid;
}

}  // namespace cleftwise
