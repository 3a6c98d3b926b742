#include "kit/ui/icon_line_edit.h"

#include <QPainter>
#include <QStyle>

namespace kit::ui {

namespace {

// Where Qt puts an icon action of a line edit: 4 from the edge in a box 6 wider than the icon,
// the text a quarter of the icon further on.
constexpr int kIconEdge = 4;
constexpr int kIconBoxExtra = 6;

}  // namespace

IconLineEdit::IconLineEdit(QWidget* parent) : QLineEdit(parent) {}

int IconLineEdit::iconExtent() const {
    return style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) < 20 ? 16 : 32;
}

void IconLineEdit::setLeadingIcon(const QIcon& icon) {
    icon_ = icon;
    const int extent = iconExtent();
    const int room = icon.isNull() ? 0 : extent + kIconBoxExtra + extent / 4;
    QMargins margins = textMargins();
    margins.setLeft(margins.left() - room_ + room);
    room_ = room;
    setTextMargins(margins);
    update();
}

void IconLineEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (icon_.isNull()) return;
    const int extent = iconExtent();
    const QRect box(kIconEdge + kIconBoxExtra / 2, (height() - extent) / 2, extent, extent);
    QPainter painter(this);
    icon_.paint(&painter, layoutDirection() == Qt::RightToLeft ? QStyle::visualRect(Qt::RightToLeft, rect(), box) : box,
                Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace kit::ui
