/*
 * Turns plain text into at most a given number of wrapped lines, with an ellipsis on the last one
 * when the text is cut. The free function elidedLines does the work for any font and width. The
 * widget calls it at its current contents width on each paint and query, and keeps only the line
 * counts per width for heightForWidth. That cache must be cleared whenever the text, the line
 * limit or the font changes.
 */
#include "kit/ui/elided_label.h"

#include "kit/ui/accessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace kit::ui {

namespace {
const QChar ellipsis(0x2026);
}

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(std::max(1, maxLines)) {
    installAccessibility();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Marking the policy height-for-width makes parent layouts ask heightForWidth, so the label
    // grows taller as it gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text) {
    // Setting the same text returns early, which keeps the cache and sends no update.
    if (text == text_) return;
    text_ = text;
    lineCounts_.forget();
    updateGeometry();
    update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void ElidedLabel::setMaxLines(int lines) {
    maxLines_ = std::max(1, lines);
    lineCounts_.forget();
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

// Each paragraph is wrapped on its own, and its lines are taken until one line slot is left. The
// last slot receives the remainder of the current paragraph, elided to the width. Empty text gives
// no lines and elided stays false. A width or line limit below 1 is treated as 1.
QStringList elidedLines(const QString& whole, const QFont& font, int width, int maxLines, bool* elided) {
    if (elided) *elided = false;
    QStringList out;
    if (whole.isEmpty()) return out;
    maxLines = std::max(1, maxLines);
    width = std::max(1, width);
    const QFontMetrics fm(font);
    // Each paragraph (separated by line breaks) wraps on its own.
    QString text = whole;
    // Without this, a CRLF text would leave a "\r" at the end of every paragraph after the split
    // on "\n".
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype pi = 0; pi < paragraphs.size(); ++pi) {
        const QString& paragraph = paragraphs[pi];
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // A word wider than the whole width is broken inside the word rather than running past the
        // edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // A blank paragraph, as between two line breaks, still takes one empty line.
        if (lines.isEmpty()) lines.append(QString());
        for (qsizetype li = 0; li < lines.size(); ++li) {
            // Example: with maxLines 2, the first line is added freely (0 + 1 < 2), and the second
            // line reaches the final-slot handling below.
            if (out.size() + 1 < maxLines) {
                out.append(lines[li]);
                continue;
            }
            // The last line that may be shown: everything left of this paragraph goes on it.
            QString rest = paragraph.mid(layout.lineAt(int(li)).textStart());
            const bool more = pi + 1 < paragraphs.size();
            // The remainder is shown unchanged only if it fits and no further paragraph follows.
            if (fm.horizontalAdvance(rest) <= width && !more) {
                out.append(rest);
                return out;
            }
            QString shown = fm.elidedText(rest, Qt::ElideRight, width);
            // Example: maxLines 1 and "Hi\nthere". "Hi" fits, so elidedText returns it without an
            // ellipsis. It is retried as "Hi…", and if the ellipsis is still missing it is
            // appended anyway, so the cut is always marked.
            if (!shown.endsWith(ellipsis)) {
                // The paragraph fits but text follows it: mark the cut at its end.
                shown = fm.elidedText(rest + ellipsis, Qt::ElideRight, width);
                if (!shown.endsWith(ellipsis)) shown += ellipsis;
            }
            out.append(shown);
            if (elided) *elided = true;
            return out;
        }
    }
    // This point is reached only when the whole text fits within the line limit.
    return out;
}

ElidedLabel::Layout ElidedLabel::layoutFor(int width) const {
    Layout out;
    out.lines = elidedLines(text_, font(), width, maxLines_, &out.elided);
    return out;
}

// Both queries lay the text out again at the current width on each call; only line counts are
// cached.
bool ElidedLabel::isElided() const { return layoutFor(width()).elided; }

QStringList ElidedLabel::shownLines() const { return layoutFor(width()).lines; }

int ElidedLabel::lineCountFor(int width) const {
    if (const int* known = lineCounts_.find(width)) return *known;
    // The count is at least 1, so empty text still reserves one line of height.
    return lineCounts_.keep(width, std::max<int>(1, int(layoutFor(width).lines.size())));
}

int ElidedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Example: 3 lines at a line spacing of 17 with no margins gives 51.
    return lineCountFor(width - m.left() - m.right()) * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

QSize ElidedLabel::sizeHint() const {
    // As wide as the longest paragraph, up to a sensible reading width.
    const QFontMetrics fm(font());
    int longest = 0;
    for (const auto& paragraph : text_.split(QLatin1Char('\n'))) longest = std::max(longest, fm.horizontalAdvance(paragraph));
    const QMargins m = contentsMargins();
    // The width is the longest paragraph, capped at 60 average character widths (420 pixels at 7
    // pixels per character), plus the horizontal margins.
    const int w = std::min(longest, fm.averageCharWidth() * 60) + m.left() + m.right() + 1;
    return QSize(w, heightForWidth(w));
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    // The minimum is two ellipses wide and one line high.
    return QSize(fm.horizontalAdvance(ellipsis) * 2, fm.lineSpacing());
}

void ElidedLabel::changeEvent(QEvent* event) {
    // Line counts depend on the font metrics, so the cached counts are stale after a font change.
    if (event->type() == QEvent::FontChange) {
        lineCounts_.forget();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area = contentsRect();
    const Layout layout = layoutFor(area.width());
    const QFontMetrics fm(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.setFont(font());
    const int total = int(layout.lines.size()) * fm.lineSpacing();
    int y = area.top();
    // Example: an area 60 high holding two lines of 17 gives a total of 34. VCenter moves the
    // block down 13 pixels and AlignBottom moves it down 26.
    if (alignment_ & Qt::AlignVCenter) y += (area.height() - total) / 2;
    if (alignment_ & Qt::AlignBottom) y += area.height() - total;
    // Vertical placement is already in y, so each line is drawn top-aligned in its own line-high
    // rectangle and only the horizontal bits are passed on.
    const Qt::Alignment horizontal = alignment_ & Qt::AlignHorizontal_Mask;
    for (const auto& line : layout.lines) {
        p.drawText(QRect(area.left(), y, area.width(), fm.lineSpacing()), int(horizontal | Qt::AlignTop | Qt::TextSingleLine),
                   line);
        y += fm.lineSpacing();
    }
}

}  // namespace kit::ui
