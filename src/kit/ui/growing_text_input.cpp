/*
 * A QTextEdit whose fixed height follows its wrapped line count, kept between minLines and
 * maxLines, with an optional limit counted in grapheme clusters and a "count/limit" label. Each
 * edit first records its position and inserted length through contentsChange. onTextChanged then
 * trims any excess from the end of that insertion, refreshes the counter and re-emits the text.
 * Height is recomputed on document size changes, resizes and font changes.
 */
#include "kit/ui/growing_text_input.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kit::ui {

namespace {

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

// The position in text after the first n characters.
int graphemePosition(const QString& text, int n) {
    if (n <= 0) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int position = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Asking for more characters than the text has gives the text's full length.
        if (next < 0) return int(text.size());
        position = int(next);
    }
    return position;
}

}  // namespace

GrowingTextInput::GrowingTextInput(QWidget* parent)
    : QWidget(parent), editor_(new QTextEdit(this)), counter_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(editor_);
    layout->addWidget(counter_, 0, Qt::AlignRight);
    editor_->setAcceptRichText(false);
    // Tab moves the focus instead of inserting a tab character.
    editor_->setTabChangesFocus(true);
    editor_->setLineWrapMode(QTextEdit::WidgetWidth);
    editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical policy is fixed because updateHeight sets the height directly.
    editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    counter_->setTextFormat(Qt::PlainText);
    counter_->setVisible(false);
    QFont small = counter_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    counter_->setFont(small);
    counter_->setForegroundRole(QPalette::PlaceholderText);
    // Giving focus to this widget passes it to the editor.
    setFocusProxy(editor_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // onTextChanged relies on the position and inserted length this records for the same edit.
    connect(editor_->document(), &QTextDocument::contentsChange, this, &GrowingTextInput::onContentsChange);
    connect(editor_, &QTextEdit::textChanged, this, &GrowingTextInput::onTextChanged);
    connect(editor_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &GrowingTextInput::updateHeight);
    updateHeight();
}

QString GrowingTextInput::text() const { return editor_->toPlainText(); }

void GrowingTextInput::setText(const QString& text) { editor_->setPlainText(text); }

void GrowingTextInput::setPlaceholderText(const QString& text) { editor_->setPlaceholderText(text); }

void GrowingTextInput::setMinLines(int lines) {
    minLines_ = std::max(1, lines);
    // Raising the minimum lifts the maximum with it: a minimum of 5 with a maximum of 3 makes the
    // maximum 5.
    maxLines_ = std::max(maxLines_, minLines_);
    updateHeight();
}

void GrowingTextInput::setMaxLines(int lines) {
    maxLines_ = std::max(1, lines);
    minLines_ = std::min(minLines_, maxLines_);
    updateHeight();
}

void GrowingTextInput::setMaxLength(int characters) {
    // Zero or a negative value means no limit. Clearing the recorded change makes enforceCap treat
    // any excess as not coming from an insertion, so it cuts the end of the text.
    maxLength_ = std::max(0, characters);
    counter_->setVisible(maxLength_ > 0);
    changeStart_ = 0;
    changeAdded_ = 0;
    enforceCap();
    updateCounter();
}

int GrowingTextInput::length() const { return graphemeCount(text()); }

void GrowingTextInput::onContentsChange(int position, int, int added) {
    changeStart_ = position;
    changeAdded_ = added;
}

void GrowingTextInput::onTextChanged() {
    // Removing the excess fires textChanged again; this guard skips that inner call, and the outer
    // call emits once.
    if (capping_) return;
    enforceCap();
    updateCounter();
    emit textChanged(text());
}

// Over the cap, the end of what was just typed or pasted is dropped, so the text around it stays
// (and the caret, which the document moves along, stays where the typing stopped).
void GrowingTextInput::enforceCap() {
    if (maxLength_ <= 0) return;
    const QString current = text();
    const int count = graphemeCount(current);
    if (count <= maxLength_) return;
    const int excess = count - maxLength_;
    const int start = std::min<int>(changeStart_, int(current.size()));
    // The recorded range is clamped to the current text.
    const int end = std::min<int>(int(current.size()), start + changeAdded_);
    const QString inserted = current.mid(start, end - start);
    const int insertedCount = graphemeCount(inserted);
    QTextCursor cursor(editor_->document());
    // Example: a limit of 10 and 8 characters, then 6 characters pasted at position 3. That gives
    // 14 characters, an excess of 4, and 6 inserted, so the first 2 pasted characters stay and the
    // last 4 are removed.
    if (insertedCount >= excess && insertedCount > 0) {
        cursor.setPosition(start + graphemePosition(inserted, insertedCount - excess));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        // Not from one insertion (the cap was lowered, or the text was set): cut the end.
        cursor.setPosition(graphemePosition(current, maxLength_));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    capping_ = true;
    cursor.removeSelectedText();
    capping_ = false;
}

void GrowingTextInput::updateCounter() {
    // For example "7/20": the length in grapheme clusters over the limit.
    if (maxLength_ > 0) counter_->setText(QStringLiteral("%1/%2").arg(length()).arg(maxLength_));
}

void GrowingTextInput::updateHeight() {
    QTextDocument* document = editor_->document();
    document->documentLayout()->documentSize();  // lays the blocks out
    const int lineHeight = QFontMetrics(editor_->font()).lineSpacing();
    const qreal margin = document->documentMargin();
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // A block with no laid-out lines still counts as one line.
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    lines = std::clamp(lines, minLines_, maxLines_);
    const int frame = editor_->frameWidth() * 2;
    // Example: a line spacing of 17, 3 lines, a document margin of 4 and a frame of 1 give 51 + 8
    // + 2 = 61.
    const int height = lines * lineHeight + int(std::ceil(2 * margin)) + frame;
    // The height is set only when it differs, which avoids a needless geometry update.
    if (editor_->height() != height || editor_->minimumHeight() != height) editor_->setFixedHeight(height);
    // Below the maximum every line is visible, so the scroll bar is needed only once the line
    // count reaches the cap.
    editor_->setVerticalScrollBarPolicy(lines >= maxLines_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void GrowingTextInput::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can rewrap the text, which changes the line count.
    updateHeight();
}

void GrowingTextInput::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font changes the line spacing used for the height.
    if (event->type() == QEvent::FontChange) updateHeight();
}

}  // namespace kit::ui
