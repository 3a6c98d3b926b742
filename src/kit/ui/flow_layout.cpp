/*
 * Places items left to right and starts a new row when the next item would pass the right edge.
 * One pass, arrange, both measures (for heightForWidth and sizeHint) and places (for setGeometry),
 * so the measured height and the real layout always agree. The layout owns its items until takeAt
 * hands one back.
 */
#include "kit/ui/flow_layout.h"

#include <QWidget>

namespace kit::ui {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing) {
    // By default the layout has no margins.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The items still held are deleted here; an item removed by takeAt belongs to the caller.
    for (auto* item : items_) delete item;
}

void FlowLayout::setHorizontalSpacing(int spacing) {
    hSpacing_ = spacing;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing) {
    vSpacing_ = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // An out-of-range index returns null, which QLayout uses as the end when it walks the items.
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

// This only measures: it runs at the given width with a zero height and does not move anything.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    // The largest minimum width and the largest minimum height of the items, so that any one item
    // can fit on a row of its own.
    for (auto* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row of everything: the width the layout would like, and its height at that width.
    int width = 0;
    int visible = 0;
    for (auto* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        ++visible;
    }
    // Example: three visible items 50 wide with a spacing of 8 give 150 + 16 = 166.
    if (visible > 1) width += (visible - 1) * hSpacing_;
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool rowEmpty = true;
    for (auto* item : items_) {
        if (item->isEmpty()) continue;
        // The size hint is kept between the item's minimum and maximum sizes.
        const QSize hint = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        // An item wider than the area is narrowed to the area width, but never below 1 pixel.
        const int w = std::min(hint.width(), std::max(1, area.width()));
        // Only a row that already holds an item can wrap, so an oversized item still gets a row of
        // its own.
        if (!rowEmpty && x + w > area.x() + area.width()) {
            x = area.x();
            y += rowHeight + vSpacing_;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(w, hint.height())));
        x += w + hSpacing_;
        rowHeight = std::max(rowHeight, hint.height());
        rowEmpty = false;
    }
    const QMargins m = contentsMargins();
    // Example: rect at y 0, no margins, two rows 32 high with a spacing of 8 give 40 + 32 = 72.
    // With no visible items the height is only the margins.
    return rowEmpty ? m.top() + m.bottom() : y + rowHeight - rect.y() + m.bottom();
}

}  // namespace kit::ui
