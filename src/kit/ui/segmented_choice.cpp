/*
 * A row of checkable SegmentButtons in an exclusive QButtonGroup, painted as one pill-shaped
 * control. SegmentedChoice creates the buttons and gives each its index as the group id. It also
 * tells each button whether it is first, middle, last or alone, so only the outer ends are
 * rounded. currentIndexChanged is emitted when a button becomes checked. Each button paints itself
 * and asks its parent SegmentedChoice for the selected fill and text colours, using the palette's
 * highlight colours when the parent is something else.
 */
#include "kit/ui/segmented_choice.h"

#include "kit/ui/accessibility.h"
#include "kit/ui/button_support.h"
#include "kit/ui/icons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

namespace {
// Segments are at least 40 pixels high; padding, icon side and gap set the horizontal layout
// shared by sizeHint and paintEvent.
constexpr int segmentHeight = 40;
constexpr int padding = 12;
constexpr int iconSide = 18;
constexpr int gap = 8;

// A rectangle with rounded corners on the chosen ends only.
QPainterPath endsRounded(const QRectF& box, qreal r, bool left, bool right) {
    // The path runs clockwise from the top-left, along the top, down the right, along the bottom
    // and up the left, with a quarter arc of radius r at each rounded corner.
    QPainterPath path;
    const qreal d = 2 * r;
    if (left) {
        // With a rounded left end, the path starts just past the top-left corner's arc.
        path.moveTo(box.left() + r, box.top());
    } else {
        path.moveTo(box.topLeft());
    }
    if (right) {
        path.lineTo(box.right() - r, box.top());
        // The arc runs clockwise from the top of the corner's circle (90) to its right side (0).
        path.arcTo(QRectF(box.right() - d, box.top(), d, d), 90, -90);
        path.lineTo(box.right(), box.bottom() - r);
        path.arcTo(QRectF(box.right() - d, box.bottom() - d, d, d), 0, -90);
    } else {
        path.lineTo(box.topRight());
        path.lineTo(box.bottomRight());
    }
    if (left) {
        path.lineTo(box.left() + r, box.bottom());
        // The arc runs clockwise from the bottom (270) to the left side (180); the next arc goes
        // from the left (180) up to the top (90).
        path.arcTo(QRectF(box.left(), box.bottom() - d, d, d), 270, -90);
        path.lineTo(box.left(), box.top() + r);
        path.arcTo(QRectF(box.left(), box.top(), d, d), 180, -90);
    } else {
        path.lineTo(box.bottomLeft());
    }
    path.closeSubpath();
    return path;
}
}  // namespace

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    installAccessibility();
    setCheckable(true);
    setText(text);
    // The button takes focus from both Tab and clicks.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentButton::setText(const QString& text) {
    // The text is stored through button_support::escape, and text() returns it through unescape,
    // so callers read back what they set.
    QAbstractButton::setText(button_support::escape(text));
    updateGeometry();
    update();
}

QString SegmentButton::text() const { return button_support::unescape(QAbstractButton::text()); }

void SegmentButton::setPosition(Position position) {
    position_ = position;
    update();
}

QSize SegmentButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Room for the check mark whether chosen or not, so the row does not jump.
    const int w = padding + iconSide + gap + fm.horizontalAdvance(text()) + padding;
    return QSize(std::max(48, w), std::max(segmentHeight, fm.height() + 8));
}

QSize SegmentButton::minimumSizeHint() const {
    // The minimum holds only padding and an icon: 12 * 2 + 18 = 42 pixels; the text is elided in
    // paint.
    return QSize(padding * 2 + iconSide, std::max(segmentHeight, QFontMetrics(font()).height() + 8));
}

void SegmentButton::keyPressEvent(QKeyEvent* event) {
    if (!button_support::clickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

void SegmentButton::paintEvent(QPaintEvent*) {
    // This is null when the parent is not a SegmentedChoice; the palette then supplies the
    // colours.
    auto* owner = qobject_cast<SegmentedChoice*>(parentWidget());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool first = position_ == Only || position_ == First;
    const bool last = position_ == Only || position_ == Last;
    // The half-pixel inset puts the one-pixel border on pixel centres.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The left edge of a later segment is the right edge of the one before it.
    if (!first) box.setLeft(-0.5);
    // A radius of half the height gives round ends: a 40-pixel button has a 39-pixel box and a
    // radius of 19.5.
    const QPainterPath shape = endsRounded(box, box.height() / 2, first, last);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;

    const bool chosen = isChecked();
    const QColor fill = owner ? owner->selectedColor() : palette().color(QPalette::Highlight);
    const QColor ink = chosen ? (owner ? owner->selectedTextColor() : palette().color(QPalette::HighlightedText))
                               : palette().color(group, QPalette::WindowText);
    if (chosen) p.fillPath(shape, fill);
    if (isEnabled() && (underMouse() || isDown())) {
        QColor layer = ink;
        // The hover and press overlay is the text colour at 8 percent, or 12 percent while
        // pressed.
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.fillPath(shape, layer);
    }
    p.setPen(QPen(palette().color(group, QPalette::Mid), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    if (hasFocus()) {
        // On a chosen segment the focus ring uses the text colour so it shows on the fill;
        // otherwise it uses the highlight colour. It is drawn 2 pixels inside the edge.
        p.setPen(QPen(chosen ? ink : palette().color(QPalette::Highlight), 2));
        p.drawPath(endsRounded(QRectF(rect()).adjusted(2, 2, -2, -2), (height() - 4) / 2.0, first, last));
    }

    const QFontMetrics fm(font());
    const bool hasIcon = !icon().isNull();
    // The leading slot is drawn when chosen (the check mark) or when an icon is set.
    const bool leading = chosen || hasIcon;
    const int content = (leading ? iconSide + gap : 0) + fm.horizontalAdvance(text());
    // The content is centred but stays at least the padding from the left: a 120-pixel button with
    // 90 pixels of content starts at 15.
    qreal x = std::max<qreal>(padding, (width() - content) / 2.0);
    if (leading) {
        const QRectF iconBox(x, (height() - iconSide) / 2.0, iconSide, iconSide);
        if (chosen) {
            paintIcon(p, iconBox, Icon::Check, ink);
        } else {
            icon().paint(&p, iconBox.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        }
        x += iconSide + gap;
    }
    p.setPen(ink);
    // The text is elided to the width left after x, less half the padding.
    p.drawText(QRectF(x, 0, width() - x - padding / 2.0, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fm.elidedText(text(), Qt::ElideRight, int(width() - x - padding / 2.0)));
}

SegmentedChoice::SegmentedChoice(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), group_(new QButtonGroup(this)) {
    installAccessibility();
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // idToggled also fires for the button losing its check; only the newly checked one is
        // reported, and its id is its index.
        if (checked) emit currentIndexChanged(id);
    });
}

int SegmentedChoice::addSegment(const QString& text, const QIcon& icon) {
    auto* button = new SegmentButton(text, this);
    button->setIcon(icon);
    // A segment's index, its place in buttons_ and its group id are the same number.
    const int index = int(buttons_.size());
    buttons_.push_back(button);
    group_->addButton(button, index);
    layout_->addWidget(button);
    updatePositions();
    // The first segment added becomes checked, so a choice starts with one segment chosen and
    // emits currentIndexChanged(0).
    if (index == 0) button->setChecked(true);
    return index;
}

void SegmentedChoice::setSegments(const QStringList& texts) {
    for (auto* button : buttons_) {
        group_->removeButton(button);
        // Each button leaves the group before it is deleted. An empty list leaves no segments, and
        // currentIndex is then -1.
        delete button;
    }
    buttons_.clear();
    for (const auto& text : texts) addSegment(text);
}

SegmentButton* SegmentedChoice::segment(int index) const {
    // An index out of range gives nullptr, so setCurrentIndex ignores it.
    return index >= 0 && index < count() ? buttons_[size_t(index)] : nullptr;
}

// This is -1 when no button is checked.
int SegmentedChoice::currentIndex() const { return group_->checkedId(); }

void SegmentedChoice::setCurrentIndex(int index) {
    if (auto* button = segment(index)) button->setChecked(true);
}

void SegmentedChoice::setSelectedColor(const QColor& c) {
    selected_ = c;
    // The buttons read these colours at paint time, so a repaint is enough.
    for (auto* b : buttons_) b->update();
}

QColor SegmentedChoice::selectedColor() const {
    return selected_.isValid() ? selected_ : palette().color(QPalette::Highlight);
}

void SegmentedChoice::setSelectedTextColor(const QColor& c) {
    selectedText_ = c;
    for (auto* b : buttons_) b->update();
}

QColor SegmentedChoice::selectedTextColor() const {
    return selectedText_.isValid() ? selectedText_ : palette().color(QPalette::HighlightedText);
}

void SegmentedChoice::updatePositions() {
    const size_t n = buttons_.size();
    for (size_t i = 0; i < n; ++i) {
        // Three segments become First, Middle and Last; a single one becomes Only and is rounded
        // at both ends.
        buttons_[i]->setPosition(n == 1 ? SegmentButton::Only
                                 : i == 0 ? SegmentButton::First
                                 : i + 1 == n ? SegmentButton::Last
                                              : SegmentButton::Middle);
    }
}

}  // namespace kit::ui
