#include "app/preview_dialog.h"
#include "app/local_text.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "run/run.h"

namespace cleftwise {

namespace {

// Pale tints under a light palette's dark text, deep ones under a dark
// palette's light text: either way the text keeps its contrast.
QColor Tint(const QPalette& palette, QColor light, QColor dark) {
    return palette.color(QPalette::Base).lightness() < 128 ? dark : light;
}

// Collects the first hunks of a scan on the scan's thread and posts each
// one to the dialog. One hunk past the limits is taken to learn that more
// exist; after it the sink wants no more.
class PreviewSink final : public HunkSink {
public:
    PreviewSink(std::function<void(ShownHunk)> post, std::function<void()> full)
        : post_(std::move(post)), onFull_(std::move(full)) {}

    void hunk(const DiffHunk& hunk) override {
        if (full_)
            return;
        std::size_t bytes = 0;
        for (const DiffLine& line : hunk.lines)
            bytes += std::min(line.text.size(), kPreviewMaxLineBytes);
        if (shown_ == kPreviewMaxHunks || (shown_ > 0 && shownBytes_ + bytes > kPreviewMaxBytes)) {
            full_ = true;
            onFull_();
            return;
        }
        ShownHunk shown{hunk.beforeStart, hunk.afterStart, {}};
        shown.lines.reserve(hunk.lines.size());
        for (const DiffLine& line : hunk.lines)
            shown.lines.emplace_back(line.kind, QString());
        // In each run of changes the n-th removed line pairs with the n-th
        // added one: a long pair is shown around where they differ.
        std::vector<std::size_t> removed, added;
        const auto endRun = [&] {
            for (std::size_t i = 0; i < std::max(removed.size(), added.size()); ++i) {
                if (i < removed.size() && i < added.size()) {
                    auto [before, after] =
                        PreviewLinePair(hunk.lines[removed[i]].text, hunk.lines[added[i]].text);
                    shown.lines[removed[i]].second = std::move(before);
                    shown.lines[added[i]].second = std::move(after);
                } else {
                    const std::size_t at = i < removed.size() ? removed[i] : added[i];
                    shown.lines[at].second = PreviewLineText(hunk.lines[at].text);
                }
            }
            removed.clear();
            added.clear();
        };
        for (std::size_t i = 0; i < hunk.lines.size(); ++i) {
            switch (hunk.lines[i].kind) {
                case DiffLine::Kind::Removed:
                    removed.push_back(i);
                    break;
                case DiffLine::Kind::Added:
                    added.push_back(i);
                    break;
                case DiffLine::Kind::Same:
                    endRun();
                    shown.lines[i].second = PreviewLineText(hunk.lines[i].text);
                    break;
            }
        }
        endRun();
        ++shown_;
        shownBytes_ += bytes;
        post_(std::move(shown));
    }
    bool wantsMore() const override { return !full_; }
    // A long run of changes comes in parts, the first of them at once.
    std::size_t maxHunkLines() const override { return kPreviewHunkPartLines; }

    // A hunk came that was not shown.
    bool moreChanges() const { return full_; }

private:
    std::function<void(ShownHunk)> post_;
    std::function<void()> onFull_;
    std::size_t shown_ = 0;
    std::size_t shownBytes_ = 0;
    bool full_ = false;
};

// Appends lines to a read-only pane, each block with its own background.
// The lines of one writer are one edit: the pane lays them out once.
class PaneWriter {
public:
    explicit PaneWriter(QPlainTextEdit* pane) : pane_(pane), cursor_(pane->document()) {
        cursor_.movePosition(QTextCursor::End);
        cursor_.beginEditBlock();
    }
    ~PaneWriter() { cursor_.endEditBlock(); }
    PaneWriter(const PaneWriter&) = delete;
    PaneWriter& operator=(const PaneWriter&) = delete;

    void line(const QString& text, const QColor& background = QColor(),
              PreviewPane::Mark mark = PreviewPane::None) {
        QTextBlockFormat format;
        if (background.isValid())
            format.setBackground(background);
        if (pane_->document()->isEmpty() && pane_->document()->blockCount() == 1)
            cursor_.setBlockFormat(format);
        else
            cursor_.insertBlock(format);
        cursor_.block().setUserState(mark);
        cursor_.insertText(text);
    }

private:
    QPlainTextEdit* pane_;
    QTextCursor cursor_;
};

// Pads the shorter side of a run of changes with empty rows and ends it.
void PadRun(PaneWriter& before, PaneWriter& after, std::size_t& beforeRows,
            std::size_t& afterRows) {
    for (; beforeRows < afterRows; ++beforeRows)
        before.line(QString());
    for (; afterRows < beforeRows; ++afterRows)
        after.line(QString());
    beforeRows = afterRows = 0;
}

}  // namespace

QColor PreviewDialog::removedColour() const {
    return Tint(before_->palette(), QColor(255, 215, 215), QColor(110, 30, 30));
}
QColor PreviewDialog::addedColour() const {
    return Tint(after_->palette(), QColor(215, 245, 215), QColor(25, 90, 35));
}
QColor PreviewDialog::separatorColour() const {
    return Tint(before_->palette(), QColor(225, 230, 245), QColor(40, 50, 90));
}

namespace {

// The gutter's surface: the pane paints it.
class Gutter final : public QWidget {
public:
    explicit Gutter(PreviewPane* pane) : QWidget(pane), pane_(pane) {}
    QSize sizeHint() const override { return QSize(pane_->gutterWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { pane_->paintGutter(event); }

private:
    PreviewPane* pane_;
};

QString MarkText(int state) {
    return state == PreviewPane::Removed ? QString(QChar(0x2212))
           : state == PreviewPane::Added ? QStringLiteral("+")
                                         : QString();
}

PreviewPane* MakePane(QWidget* parent, const char* name, const char* spoken) {
    auto* pane = new PreviewPane(parent);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setAccessibleName(QString::fromLatin1(spoken));
    pane->setReadOnly(true);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return pane;
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
    gutter_->setObjectName(QStringLiteral("Gutter"));
    setViewportMargins(gutterWidth(), 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, gutter_, [this](const QRect& rect, int dy) {
        if (dy)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
}

void PreviewPane::scrollWith(PreviewPane* partner) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, partner->verticalScrollBar(),
            &QScrollBar::setValue);
    // The pane also scrolls itself without a word from its scroll bar (to
    // keep a selection in view): each scroll is passed on as it is drawn.
    connect(this, &QPlainTextEdit::updateRequest, partner, [this, partner](const QRect&, int dy) {
        if (dy != 0)
            partner->verticalScrollBar()->setValue(verticalScrollBar()->value());
    });
}

void PreviewPane::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    if (event->modifiers() != Qt::NoModifier && !ctrl) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
        case Qt::Key_Down:
            action = QAbstractSlider::SliderSingleStepAdd;
            break;
        case Qt::Key_Up:
            action = QAbstractSlider::SliderSingleStepSub;
            break;
        case Qt::Key_PageDown:
            action = QAbstractSlider::SliderPageStepAdd;
            break;
        case Qt::Key_PageUp:
            action = QAbstractSlider::SliderPageStepSub;
            break;
        case Qt::Key_End:
            action = QAbstractSlider::SliderToMaximum;
            break;
        case Qt::Key_Home:
            action = QAbstractSlider::SliderToMinimum;
            break;
        default:
            break;
    }
    if (action == QAbstractSlider::SliderNoAction ||
        (ctrl && event->key() != Qt::Key_Home && event->key() != Qt::Key_End)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    bar->triggerAction(action);
    event->accept();
}

int PreviewPane::gutterWidth() const {
    return fontMetrics().horizontalAdvance(QStringLiteral("+")) * 2 + 4;
}

QString PreviewPane::gutterMarks() const {
    QStringList marks;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        marks << MarkText(b.userState());
    return marks.join(QLatin1Char('\n'));
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), gutterWidth(), area.height()));
}

void PreviewPane::paintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::Text));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.drawText(0, top, gutter_->width() - 2, height, Qt::AlignCenter,
                             MarkText(block.userState()));
        }
        top += height;
        block = block.next();
    }
}

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

QString PreviewLineText(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\n')
        bytes.remove_suffix(1);
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.remove_suffix(1);
    const bool cut = bytes.size() > kPreviewMaxLineBytes;
    if (cut)
        bytes = bytes.substr(0, kPreviewMaxLineBytes);
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    text.replace(QChar(0), QChar(0x2400));
    if (cut)
        text += QChar(0x2026);
    return text;
}

namespace {

std::string_view WithoutLineEnd(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\n')
        bytes.remove_suffix(1);
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.remove_suffix(1);
    return bytes;
}

// Back to the start of the UTF-8 character that holds byte at.
std::size_t CharStart(std::string_view bytes, std::size_t at) {
    while (at > 0 && at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// The bytes [from, from + length) of a line, cut at whole characters, with
// an ellipsis for each side cut off.
QString LineWindow(std::string_view line, std::size_t from, std::size_t length) {
    from = CharStart(line, std::min(from, line.size()));
    const std::size_t to = CharStart(line, std::min(line.size(), from + length));
    const std::string_view shown = line.substr(from, to - from);
    QString text = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    text.replace(QChar(0), QChar(0x2400));
    if (from > 0)
        text.prepend(QChar(0x2026));
    if (to < line.size())
        text += QChar(0x2026);
    return text;
}

}  // namespace

std::pair<QString, QString> PreviewLinePair(std::string_view removed, std::string_view added) {
    removed = WithoutLineEnd(removed);
    added = WithoutLineEnd(added);
    if (removed.size() <= kPreviewMaxLineBytes && added.size() <= kPreviewMaxLineBytes)
        return {PreviewLineText(removed), PreviewLineText(added)};
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(removed.begin(), removed.begin() + std::min(removed.size(), added.size()),
                      added.begin())
            .first -
        removed.begin());
    const std::size_t from = common > kPreviewLineContext ? common - kPreviewLineContext : 0;
    return {LineWindow(removed, from, kPreviewMaxLineBytes),
            LineWindow(added, from, kPreviewMaxLineBytes)};
}

QString PreviewCountsText(std::size_t replacements, std::uint64_t bytesBefore,
                          std::uint64_t bytesAfter) {
    return QStringLiteral("Replacements: %1. Bytes before: %2, after: %3.")
        .arg(replacements)
        .arg(bytesBefore)
        .arg(bytesAfter);
}

std::string LacksMarkersSentence(const std::string& path) {
    return "This file lacks the markers, so a real run would report \"" +
           std::string(kNotFoundPrefix) + path + "\" for it.";
}

std::string LacksMarkersInPartsSentence(const std::string& path, const ByteRanges& parts) {
    std::string bytes;
    constexpr std::size_t kNamed = 3;
    for (std::size_t i = 0; i < parts.size() && i < kNamed; ++i) {
        bytes += i == 0 ? "" : ", ";
        bytes += std::to_string(parts[i].first) + "-" + std::to_string(parts[i].second);
    }
    if (parts.size() > kNamed)
        bytes += " and " + std::to_string(parts.size() - kNamed) + " more";
    return "The file is read in parts of 64 KiB, and not every part holds both markers: bytes " +
           bytes + " are left as they are, so a real run would report \"" +
           std::string(kNotFoundPrefix) + path + "\" for it.";
}

PreviewDialog::PreviewDialog(const std::string& path, const RemovalOptions& options,
                             QWidget* parent, const FileEncoding& unmarked)
    : QDialog(parent), path_(path) {
    setObjectName(QStringLiteral("PreviewDialog"));
    // The panes are filled a slice at a time when the window has nothing
    // else to do.
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &PreviewDialog::showSlice);
    setWindowTitle(QStringLiteral("Preview: ") + Local(path));
    resize(900, 600);

    auto* file = MakeLabel(this, "PreviewFile");
    file->setText(Local(path));
    counts_ = MakeLabel(this, "PreviewCounts");
    counts_->setText(
        QString::fromUtf8(kCountingText.data(), static_cast<qsizetype>(kCountingText.size())));
    notFound_ = MakeLabel(this, "PreviewNotFound");
    notFound_->hide();
    message_ = MakeLabel(this, "PreviewMessage");
    message_->hide();
    more_ = MakeLabel(this, "PreviewMore");
    more_->hide();
    before_ = MakePane(this, "PreviewBefore", "Before");
    after_ = MakePane(this, "PreviewAfter", "After");
    // The panes hold the same rows side by side and scroll together.
    before_->scrollWith(after_);
    after_->scrollWith(before_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Each pane under its caption, which names it to a screen reader too.
    auto* panes = new QHBoxLayout;
    for (const auto& [pane, caption, name] : {std::tuple{before_, "Before", "PreviewBeforeCaption"},
                                              std::tuple{after_, "After", "PreviewAfterCaption"}}) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setBuddy(pane);
        auto* side = new QVBoxLayout;
        side->addWidget(label);
        side->addWidget(pane, 1);
        panes->addLayout(side);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(counts_);
    layout->addWidget(notFound_);
    layout->addWidget(message_);
    layout->addLayout(panes, 1);
    layout->addWidget(more_);
    layout->addWidget(buttons);

    if (options.start.empty() || options.end.empty()) {
        counts_->hide();
        showMessage(QString::fromUtf8(kNoMarkersMessage.data(),
                                      static_cast<qsizetype>(kNoMarkersMessage.size())));
        ended_ = true;
        return;
    }
    worker_ = std::thread([this, path, options, unmarked] {
        PreviewSink sink(
            [this](ShownHunk hunk) {
                const std::size_t lines = hunk.lines.size();
                later([this, hunk = std::move(hunk)] { addHunk(hunk); }, lines);
            },
            [this] { later([this] { cutRun(); }, 0); });
        const FileScan scan = ScanFile(path, options, &sink, &cancel_, kChunkSize, false, unmarked);
        if (scan.cancelled)
            return;
        later([this, scan, more = sink.moreChanges()] { endScan(scan, more); }, 0);
    });
}

PreviewDialog::~PreviewDialog() {
    stopScan();
}

void PreviewDialog::done(int result) {
    stopScan();
    slice_.stop();
    waiting_.clear();
    QDialog::done(result);
}

void PreviewDialog::later(std::function<void()> step, std::size_t lines) {
    // Posted from the scan's thread: the step waits in line, and the first
    // one in an empty line starts the slices.
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(step), lines]() mutable {
            waiting_.push_back({std::move(step), lines});
            waitingLines_ += lines;
            if (!slice_.isActive())
                slice_.start();
        },
        Qt::QueuedConnection);
}

void PreviewDialog::showSlice() {
    // Steps until a slice's worth of lines is in; a key or a click waiting
    // meanwhile is answered before the next slice.
    std::size_t lines = 0;
    while (!waiting_.empty() && lines < kPreviewSliceLines) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        waitingLines_ -= next.lines;
        lines += next.lines;
        next.step();
    }
    if (waiting_.empty())
        slice_.stop();
}

void PreviewDialog::stopScan() {
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

void PreviewDialog::showMessage(const QString& text) {
    message_->setText(text);
    message_->show();
}

void PreviewDialog::addHunk(const ShownHunk& hunk) {
    if (hunk.lines.empty())
        return;
    PaneWriter before(before_);
    PaneWriter after(after_);
    // A long run of changes comes in parts: a part that goes on where the
    // last one stopped, in the middle of its changes, joins it without a
    // separator, so that its removed and added lines stay on the same rows.
    const bool goesOn = runEndsInChange_ && hunk.lines.front().first != DiffLine::Kind::Same;
    if (!goesOn) {
        PadRun(before, after, runBefore_, runAfter_);
        // A side without lines in this part starts after the line its start
        // names; its lines, if any, come in the next parts.
        const auto first = [&](std::uint64_t start, DiffLine::Kind absent) {
            const bool empty = std::all_of(hunk.lines.begin(), hunk.lines.end(),
                                           [&](const auto& line) { return line.first == absent; });
            return empty ? start + 1 : start;
        };
        before.line(
            QStringLiteral("@@ line %1 @@").arg(first(hunk.beforeStart, DiffLine::Kind::Added)),
            separatorColour());
        after.line(
            QStringLiteral("@@ line %1 @@").arg(first(hunk.afterStart, DiffLine::Kind::Removed)),
            separatorColour());
    }
    // Removed lines go down the left pane and added ones down the right from
    // the same row; the shorter side is padded with empty rows once the run
    // ends, so that the unchanged lines after it stay level.
    bool inChange = goesOn;
    std::uint64_t beforeLines = 0;
    for (const auto& [kind, text] : hunk.lines) {
        const bool change = kind != DiffLine::Kind::Same;
        if (change && !inChange)
            ++changesShown_;
        inChange = change;
        if (kind != DiffLine::Kind::Added)
            ++beforeLines;
        switch (kind) {
            case DiffLine::Kind::Removed:
                before.line(text, removedColour(), PreviewPane::Removed);
                if (runBefore_++ >= runAfter_)
                    ++changedRowsShown_;
                break;
            case DiffLine::Kind::Added:
                after.line(text, addedColour(), PreviewPane::Added);
                if (runAfter_++ >= runBefore_)
                    ++changedRowsShown_;
                break;
            case DiffLine::Kind::Same:
                PadRun(before, after, runBefore_, runAfter_);
                before.line(text);
                after.line(text);
                break;
        }
    }
    runEndsInChange_ = hunk.lines.back().first != DiffLine::Kind::Same;
    if (beforeLines > 0)
        lastLineShown_ = std::max(lastLineShown_, hunk.beforeStart + beforeLines - 1);
}

void PreviewDialog::endRun() {
    PaneWriter before(before_);
    PaneWriter after(after_);
    PadRun(before, after, runBefore_, runAfter_);
}

void PreviewDialog::cutRun() {
    // The lines of the longer side that will never have their partners:
    // the rows end where both sides have come.
    const auto cut = [](QPlainTextEdit* pane, std::size_t rows) {
        if (rows == 0)
            return;
        QTextCursor cursor(pane->document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor,
                            static_cast<int>(rows));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    };
    if (runBefore_ > runAfter_)
        cut(before_, runBefore_ - runAfter_);
    else
        cut(after_, runAfter_ - runBefore_);
    runBefore_ = runAfter_ = 0;
    runEndsInChange_ = false;
}

void PreviewDialog::endScan(const FileScan& scan, bool moreChanges) {
    if (worker_.joinable())
        worker_.join();
    ended_ = true;
    if (moreChanges)
        cutRun();
    else
        endRun();
    if (!scan.error.empty()) {
        counts_->hide();
        showMessage(Local(scan.error));
        return;
    }
    counts_->setText(PreviewCountsText(scan.replacements, scan.bytesBefore, scan.bytesAfter));
    if (!scan.found) {
        notFound_->setText(
            Local(scan.replacements == 0 || scan.partsWithoutMarkers.empty()
                      ? LacksMarkersSentence(path_)
                      : LacksMarkersInPartsSentence(path_, scan.partsWithoutMarkers)));
        notFound_->show();
    }
    if (moreChanges) {
        // What is shown, in the file's lines: a run of changes can be long.
        const QString changes = changesShown_ == 1
                                    ? QStringLiteral("the first change")
                                    : QStringLiteral("the first %1 changes").arg(changesShown_);
        const QString rows = changedRowsShown_ == 1
                                 ? QStringLiteral("1 changed row")
                                 : QStringLiteral("%1 changed rows").arg(changedRowsShown_);
        more_->setText(QStringLiteral("Shown: %1 (%2), up to line %3 of the file; the "
                                      "file has more changes after it.")
                           .arg(changes, rows)
                           .arg(lastLineShown_));
        more_->show();
    }
}

}  // namespace cleftwise
