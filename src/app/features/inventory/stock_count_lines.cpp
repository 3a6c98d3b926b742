/*
 * Turns each line of a stock take into ready-written row texts and paints each row as a card in
 * the count list. CountLine::of formats the expected quantity, the count and the variance from a
 * StockCount and picks a tone. CountLinePainting makes its fonts and the one- and two-line row
 * heights once per style, sizes a row by the width of its name, and paints a row from what it was
 * sized to. CountLinePainter is the list's row delegate: it holds one painting, the pressable flag
 * and a card picture cache, and restyle replaces the painting and empties the cache.
 */
#include "app/features/inventory/stock_count_lines.h"

#include "app/core/money.h"
#include "app/widgets/ui.h"
#include "kit/ui/elided_label.h"

#include <QPainter>
#include <algorithm>

namespace {

// Pen of the variance text for the Over tone; Matches uses the muted text colour.
const QColor kLineOverColor{0x16, 0xA3, 0x4A};
// Pen of the variance text for the Short tone.
const QColor kLineShortColor{0xDC, 0x26, 0x26};
// A name this close to its room may still wrap: it gets two lines.
constexpr int kNameSlack = 2;
// Vertical gap between the name and the expected text, and between the count and the variance.
constexpr int kTextSpacing = 2;
// Floor of the count font's pixel size when paint shrinks a count that is too wide for the figures
// column.
constexpr int kSmallestCountPixels = 8;


// The card's fill under the pointer: the ink over it at 5 %, as a pressable card shows it.
QColor hoverOf(const QColor& fill, const QColor& ink) {
    constexpr double shade = 0.05;
    // Each channel moves 5 % of the way toward the ink and is rounded: a fill of 255 under an ink
    // of 0 gives 255 × 0.95 + 0.5 = 242.75, so 242.
    const auto mix = [](int a, int b) { return int(a * (1 - shade) + b * shade + 0.5); };
    return QColor(mix(fill.red(), ink.red()), mix(fill.green(), ink.green()), mix(fill.blue(), ink.blue()));
}

}  // namespace

// ---- CountLine

CountLine CountLine::of(const StockCount& count, const StockTakeLine& line) {
    CountLine row;
    row.id = line.id;
    row.name = line.name;
    // A line with no unit ends in a trailing blank here, which accessibleName trims away.
    row.expected = QStringLiteral("Expected ") + money::formatQuantity(line.expected) + u' ' + line.unit.value_or(QString());
    if (line.trackSerials) row.expected += QStringLiteral(" · by serial");
    const std::optional<double> counted = count.countOf(line);
    // An uncounted line shows a dash, and its variance stays empty and its tone stays Matches;
    // paint and accessibleName both rely on that empty variance.
    row.count = counted ? money::formatQuantity(*counted) : QStringLiteral("—");
    if (counted) {
        // A counted line with no variance value is taken as 0, so it reads "matches".
        const double variance = count.varianceOf(line).value_or(0);
        const bool differs = StockCount::hasDifference(variance);
        // Only a positive difference gets an explicit "+"; a negative one takes whatever sign
        // formatQuantity writes.
        row.variance = differs ? (variance > 0 ? QStringLiteral("+") : QString()) + money::formatQuantity(variance) : QStringLiteral("matches");
        row.tone = !differs ? Tone::Matches : variance > 0 ? Tone::Over : Tone::Short;
    }
    return row;
}

// Reads, for example, "Bolt, 7, +2, Expected 5 pcs"; for an uncounted line the count is replaced
// by "not counted" and no difference follows.
QString CountLine::accessibleName() const {
    QString text = name + QStringLiteral(", ") + (variance.isEmpty() ? QStringLiteral("not counted") : count);
    if (!variance.isEmpty()) text += QStringLiteral(", ") + variance;
    return text + QStringLiteral(", ") + expected.trimmed();
}

// ---- CountLinePainting

CountLinePainting::CountLinePainting(const QFont& base)
    : nameFont_(ui::sizedFont(base, ui::kBodyTextSize + 1, QFont::Medium)),
      smallFont_(ui::sizedFont(base, 13, QFont::Normal)),
      countFont_(ui::sizedFont(base, ui::kBodyTextSize + 2, QFont::Bold)),
      varianceFont_(ui::sizedFont(base, 12, QFont::Normal)),
      toneFont_(ui::sizedFont(base, 12, QFont::DemiBold)),
      nameMetrics_(nameFont_) {
    const int small = QFontMetrics(smallFont_).height();
    // The right-hand column: the count's line, the spacing, then the variance's line in the taller
    // tone font.
    const int figures = QFontMetrics(countFont_).height() + kTextSpacing + QFontMetrics(toneFont_).height();
    const auto height = [&](int nameLines) {
        const int texts = nameLines * nameMetrics_.lineSpacing() + kTextSpacing + small;
        // A row is the card's vertical padding plus the taller of the two columns, plus the row
        // gap, which cardIn takes back out as space between cards.
        return 2 * kPaddingY + std::max(texts, figures) + kRowGap;
    };
    oneLineHeight_ = height(1);
    twoLineHeight_ = height(2);
}

// Width left for the name. For a list 400 wide: 400 − 32 (margins) − 28 (padding) − 12 (gap) − 96
// (figures) = 232.
int CountLinePainting::nameRoom(int width) const { return width - 2 * kSideMargin - 2 * kPadding - kGap - kFiguresWidth; }

QRect CountLinePainting::cardIn(const QRect& box) {
    // Half the gap above the card and the rest below, so an odd gap still adds up to kRowGap. With
    // 6 this gives 3 and 3.
    return box.adjusted(kSideMargin, kRowGap / 2, -kSideMargin, -(kRowGap - kRowGap / 2));
}

QSize CountLinePainting::size(const CountLine& line, int width) const {
    // Any line break in the name forces two lines. Otherwise the name must fit the room with
    // kNameSlack to spare, so a name that only just fits also gets two lines.
    const bool oneLine = !line.name.contains(u'\n') && !line.name.contains(u'\r') &&
                         nameMetrics_.horizontalAdvance(line.name) <= nameRoom(width) - kNameSlack;
    return {width, oneLine ? oneLineHeight_ : twoLineHeight_};
}

void CountLinePainting::paint(QPainter& painter, const QRect& box, const CountLine& line, bool hovered, kit::ui::CardPictures& cards) const {
    const QColor ink = ui::currentTheme().scheme.onSurface;
    const QColor muted = ui::secondaryTextColor();
    const QRect card = cardIn(box);
    // The cached card picture is drawn with the hover shade only while the delegate says the row
    // is hovered.
    cards.paint(painter, card, kRadius, hovered ? hoverOf(ui::cardColor(), ink) : ui::cardColor(), ui::thinBorderColor());

    const QRect inner = card.adjusted(kPadding, kPaddingY, -kPadding, -kPaddingY);
    // The figures column sits at the right end of the padded card and spans its full height.
    const QRect figures(inner.right() + 1 - kFiguresWidth, inner.top(), kFiguresWidth, inner.height());
    // Kept at least 1 so that elision never gets a zero or negative width.
    const int textWidth = std::max(1, inner.width() - kFiguresWidth - kGap);

    // The name: one line when it fits (as its row was measured), else two at most.
    painter.setFont(nameFont_);
    painter.setPen(ink);
    const int lineHeight = nameMetrics_.lineSpacing();
    // The row's height is the only link back to size(): a box shorter than the two-line height was
    // measured as one line.
    const bool oneLine = box.height() < twoLineHeight_;
    const QStringList names = oneLine ? QStringList{nameMetrics_.elidedText(line.name, Qt::ElideRight, textWidth)}
                                      : kit::ui::elideToLines(line.name, nameFont_, textWidth, 2).lines;
    int y = inner.top();
    for (const QString& text : names) {
        painter.drawText(QRect(inner.left(), y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        y += lineHeight;
    }
    const QFontMetrics small(smallFont_);
    painter.setFont(smallFont_);
    painter.setPen(muted);
    // The expected text goes under the last name line drawn, after the text spacing.
    painter.drawText(QRect(inner.left(), y + kTextSpacing, textWidth, small.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     small.elidedText(line.expected, Qt::ElideRight, textWidth));

    // The count, made smaller as a whole when it does not fit.
    QFont countFont = countFont_;
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(line.count);
    // The shrink is proportional. A 144-pixel-wide count in an 18-pixel font becomes 18 × 96 / 144
    // = 12 pixels, and never less than kSmallestCountPixels.
    if (countWidth > kFiguresWidth)
        countFont.setPixelSize(std::max(kSmallestCountPixels, countFont.pixelSize() * kFiguresWidth / countWidth));
    // The count's slot height comes from the unshrunk font, so the variance below keeps its place
    // whatever size the count is drawn at.
    const QFontMetrics countMetrics(countFont_);
    painter.setFont(countFont);
    painter.setPen(ink);
    painter.drawText(QRect(figures.left(), figures.top(), kFiguresWidth, countMetrics.height()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     line.count);
    // An uncounted line has no variance, so nothing more is drawn.
    if (line.variance.isEmpty()) return;
    const bool toned = line.tone != CountLine::Tone::Matches;
    // Over and Short use the heavier tone font; "matches" uses the plain variance font.
    const QFont& varianceFont = toned ? toneFont_ : varianceFont_;
    const QFontMetrics varianceMetrics(varianceFont);
    painter.setFont(varianceFont);
    painter.setPen(line.tone == CountLine::Tone::Over ? kLineOverColor : line.tone == CountLine::Tone::Short ? kLineShortColor : muted);
    // The variance sits under the count's slot, right-aligned and cut to the figures column.
    painter.drawText(QRect(figures.left(), figures.top() + countMetrics.height() + kTextSpacing, kFiguresWidth, varianceMetrics.height()),
                     Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, varianceMetrics.elidedText(line.variance, Qt::ElideRight, kFiguresWidth));
}

// ---- CountLinePainter

CountLinePainter::CountLinePainter(CountLineModel* model, QObject* parent) : RowDelegate(model, parent), painting_(QFont()) {}

void CountLinePainter::restyle(const QFont& base) {
    // The new painting brings new fonts, metrics and row heights. The picture cache is emptied so
    // cards are drawn again under the new style.
    painting_ = CountLinePainting(base);
    cards_.clear();
    RowDelegate::restyle();
}

void CountLinePainter::paintRow(QPainter& painter, const QStyleOptionViewItem& option, const CountLine& line) const {
    // Hover shows only on pressable rows, under the pointer, in an enabled view.
    const bool hovered = pressable_ && (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled);
    painting_.paint(painter, option.rect, line, hovered, cards_);
}

// Row height comes from the same painting that paint later reads it back from.
QSize CountLinePainter::rowSize(const CountLine& line, int width) const { return painting_.size(line, width); }

void CountLinePainter::paintFocus(QPainter& painter, const QStyleOptionViewItem& option) const {
    const QRect card = CountLinePainting::cardIn(option.rect);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(option.palette.color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel ring is inset by 1.5 so it lies inside the card's edge, and its radius shrinks
    // by 1 to follow that inset.
    painter.drawRoundedRect(QRectF(card).adjusted(1.5, 1.5, -1.5, -1.5), CountLinePainting::kRadius - 1, CountLinePainting::kRadius - 1);
}
