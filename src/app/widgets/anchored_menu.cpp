/*
 * A modal layer that shows its content in a card under the right edge of the anchor button,
 * aligned to that edge. It keeps the card inside the layer with an 8-pixel margin. The card is
 * placed again whenever the layer resizes or the card's layout changes. The anchor is held by a
 * QPointer, so once the anchor is gone the card falls back to the layer's top right.
 */
#include "app/widgets/anchored_menu.h"

#include "app/widgets/ui.h"

#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>

AnchoredMenu::AnchoredMenu(QWidget* content, QWidget* anchor, const QString& objectName, const QString& accessibleName,
                           int minWidth)
    : kit::Modal(content, nullptr), anchor_(anchor), panel_(new ui::CardFrame(this)), minWidth_(minWidth) {
    setObjectName(objectName);
    setOpener(anchor);
    panel_->setRadius(12);
    panel_->setBackground(ui::cardColor());
    panel_->setBorder(ui::thinBorderColor());
    panel_->setAccessibleName(accessibleName);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(content);
    // Watching the card for LayoutRequest lets a change in the content's size move the card again.
    panel_->installEventFilter(this);
}

QWidget* AnchoredMenu::panel() const { return panel_; }

void AnchoredMenu::resizeEvent(QResizeEvent* event) {
    kit::Modal::resizeEvent(event);
    place();
}

bool AnchoredMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::LayoutRequest) place();
    return kit::Modal::eventFilter(watched, event);
}

void AnchoredMenu::place() {
    const QSize size = panel_->sizeHint().expandedTo({minWidth_, 0});
    QPoint at(width() - size.width() - 8, 8);
    if (anchor_) {
        const QPoint corner = mapFromGlobal(anchor_->mapToGlobal(QPoint(anchor_->width(), anchor_->height())));
        // Lines the card's right edge up with the anchor's right edge, just below the anchor.
        at = {corner.x() - size.width(), corner.y()};
    }
    // The max keeps the clamp's bounds in order when the card is wider than the layer. For
    // example, with width 300 and a 320-wide card, the upper bound is max(8, -28) = 8, so x ends
    // up at 8.
    at.setX(std::clamp(at.x(), 8, std::max(8, width() - size.width() - 8)));
    at.setY(std::clamp(at.y(), 8, std::max(8, height() - size.height() - 8)));
    panel_->setGeometry(QRect(at, size));
}
