/*
 * Implements PickList, a KeyedListView over a PickRowModel whose rows are drawn by a private
 * Painter delegate. rowSize and paintRow both get their lines from textsOf, so a row's height
 * always fits the lines it paints. The initial's badge takes width from the left and the trailing
 * text from the right before the title and subtitle wrap into what remains. Fonts come from the
 * view's font and the Look, and they are rebuilt when the theme changes.
 */
#include "app/widgets/pick_rows.h"

#include "app/widgets/initials_avatar.h"
#include "app/widgets/ui.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/row_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <cmath>

namespace {

constexpr int kRowMarginX = 12;
constexpr int kRowMarginY = 10;
constexpr int kRowGap = 14;
constexpr int kAvatarRadius = 20;
constexpr qreal kRowCorner = 12;
// The subtitle is capped at three lines; the title's cap comes from Look::titleLines.
constexpr int kSubtitleLines = 3;


}  // namespace

// Example: title "Ann", no subtitle, trailing "12" gives "Ann, 12"; the title is always the first
// part, even when it is empty.
QString PickRow::accessibleName() const {
    QStringList parts{title};
    if (!subtitle.isEmpty()) parts << subtitle;
    if (!trailing.isEmpty()) parts << trailing;
    return parts.join(QStringLiteral(", "));
}

// Paints a pick row: its initial's badge, the title and the subtitle under it, the trailing text;
// the row is a card shaded under the mouse.
class PickList::Painter final : public kit::ui::RowDelegate<PickRow> {
public:
    Painter(PickRowModel* model, PickList* view, Look look) : RowDelegate(model, view), view_(view), look_(look) {
        setFocusCorner(kRowCorner - 1);
        // Fonts must exist before any row is measured, since rowSize and paintRow both read
        // title_, subtitle_ and trailing_.
        fonts();
    }

    void restyleRows() {
        // Fonts are rebuilt first so the delegate's restyle measures rows with the new sizes.
        fonts();
        restyle();
    }

protected:
    // Example: two title lines at 20 px spacing and one subtitle line at 17 px give 40 + 2 + 17 =
    // 59, which exceeds the 40 px badge, plus 2 × 10 margin = 79.
    QSize rowSize(const PickRow& row, int width) const override {
        const Texts texts = textsOf(row, width);
        int height = QFontMetrics(title_).lineSpacing() * int(texts.title.size());
        if (!texts.subtitle.isEmpty()) height += 2 + QFontMetrics(subtitle_).lineSpacing() * int(texts.subtitle.size());
        if (!row.initial.isEmpty()) height = std::max(height, 2 * kAvatarRadius);
        return {width, height + 2 * kRowMarginY};
    }

    void paintRow(QPainter& p, const QStyleOptionViewItem& option, const PickRow& row) const override {
        const auto& scheme = ui::currentTheme().scheme;
        const QRect box = option.rect;
        p.setRenderHint(QPainter::Antialiasing);
        // Hover state only arrives because PickList turns on mouse tracking and WA_Hover on the
        // viewport.
        if (option.state & QStyle::State_MouseOver) {
            QPainterPath shape;
            // The half-pixel inset keeps the antialiased edge of the card inside the row
            // rectangle.
            shape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRowCorner, kRowCorner);
            p.fillPath(shape, ui::withOpacity(scheme.onSurface, 0.05));
        }
        QRect inside = box.adjusted(kRowMarginX, kRowMarginY, -kRowMarginX, -kRowMarginY);
        if (!row.initial.isEmpty()) {
            const QRectF circle(inside.left(), box.center().y() - kAvatarRadius + 0.5, 2 * kAvatarRadius, 2 * kAvatarRadius);
            const InitialsAvatar::Colors colours = InitialsAvatar::colorsFor(row.initial);
            p.setPen(Qt::NoPen);
            p.setBrush(colours.background);
            p.drawEllipse(circle);
            // The initial is drawn at lround(0.75 × 20) = 15 px, bold.
            p.setFont(ui::sizedFont(view_->font(), int(std::lround(0.75 * kAvatarRadius)), QFont::Bold));
            p.setPen(colours.text);
            p.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, row.initial);
            // The text area loses the badge's diameter plus the gap: 40 + 14 = 54 px.
            inside.setLeft(inside.left() + 2 * kAvatarRadius + kRowGap);
        }
        if (!row.trailing.isEmpty()) {
            const QFontMetrics metrics(trailing_);
            const int width = metrics.horizontalAdvance(row.trailing);
            p.setFont(trailing_);
            p.setPen(look_.trailingMuted ? ui::secondaryTextColor() : scheme.onSurface);
            // The trailing text is right-aligned against the inner right edge (QRect::right is one
            // pixel short of the edge, hence + 1) and centred on the whole row's height.
            p.drawText(QRect(inside.right() + 1 - width, box.top(), width, box.height()), Qt::AlignVCenter | Qt::TextSingleLine, row.trailing);
            inside.setRight(inside.right() - width - kRowGap);
        }
        // The full box width is passed, as in rowSize, so the lines match those measured; textsOf
        // subtracts margins, badge and trailing width itself.
        const Texts texts = textsOf(row, box.width());
        const int titleStep = QFontMetrics(title_).lineSpacing();
        const int subtitleStep = QFontMetrics(subtitle_).lineSpacing();
        const int height = titleStep * int(texts.title.size()) + (texts.subtitle.isEmpty() ? 0 : 2 + subtitleStep * int(texts.subtitle.size()));
        // The block of title and subtitle lines is centred vertically in the row.
        int y = box.center().y() - height / 2;
        p.setFont(title_);
        p.setPen(scheme.onSurface);
        for (const QString& line : texts.title) {
            p.drawText(QRect(inside.left(), y, inside.width(), titleStep), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
            y += titleStep;
        }
        y += 2;
        p.setFont(subtitle_);
        p.setPen(ui::secondaryTextColor());
        for (const QString& line : texts.subtitle) {
            p.drawText(QRect(inside.left(), y, inside.width(), subtitleStep), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
            y += subtitleStep;
        }
    }

private:
    struct Texts {
        QStringList title;
        QStringList subtitle;
    };

    // The title's and subtitle's lines in a row of that width.
    Texts textsOf(const PickRow& row, int width) const {
        // These are the same deductions paintRow makes. Example: width 400 with an initial and a
        // 30 px trailing text leaves 400 − 24 − 54 − 44 = 278 px.
        int room = width - 2 * kRowMarginX;
        if (!row.initial.isEmpty()) room -= 2 * kAvatarRadius + kRowGap;
        if (!row.trailing.isEmpty()) room -= QFontMetrics(trailing_).horizontalAdvance(row.trailing) + kRowGap;
        Texts texts{kit::ui::elideToLines(row.title, title_, room, look_.titleLines).lines, {}};
        // An empty title still takes one line, so every row has at least one title line's height.
        if (texts.title.isEmpty()) texts.title << QString();
        // The subtitle has the same room as the title.
        if (!row.subtitle.isEmpty()) texts.subtitle = kit::ui::elideToLines(row.subtitle, subtitle_, room, kSubtitleLines).lines;
        return texts;
    }

    void fonts() {
        const QFont base = view_->font();
        title_ = ui::sizedFont(base, 15, look_.titleWeight);
        subtitle_ = ui::sizedFont(base, 13, QFont::Normal);
        trailing_ = ui::sizedFont(base, look_.trailingSize, look_.trailingWeight);
    }

    PickList* view_;
    Look look_;
    QFont title_;
    QFont subtitle_;
    QFont trailing_;
};

PickList::PickList(Look look, QWidget* parent) : KeyedListView(parent), model_(new PickRowModel(this)) {
    setModel(model_);
    // The model is set on the view before the delegate is made over it.
    painter_ = new Painter(model_, this, look);
    setItemDelegate(painter_);
    // Mouse tracking and WA_Hover make the delegate see State_MouseOver, which it needs for the
    // hover shading.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    // On a theme change, the fonts and row sizes are recomputed from the view's current font.
    ui::onThemeChanged(this, [this] { painter_->restyleRows(); });
}
