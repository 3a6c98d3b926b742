/*
 * Draws a band of fixed height that stretches horizontally, with a warning icon beside a wrapping
 * message label. The band fills its own background in paintEvent instead of relying on the palette
 * or a style sheet. The message can be read back through message().
 */
#include "app/widgets/offline_banner.h"

#include "app/widgets/ui.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

OfflineBanner::OfflineBanner(const QString& message, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);

    auto* icon = new QLabel(this);
    // The pixmap is made at the widget's device pixel ratio so it stays sharp on dense screens;
    // its 18 px size matches the label's fixed size.
    icon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::WifiOff, kForeground, 18, devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    message_ = kit::ui::plainLabel(message, this);
    message_->setWordWrap(true);
    ui::setTextStyle(message_, 13, QFont::Normal, kForeground);
    layout->addWidget(message_, 1);
}

QString OfflineBanner::message() const { return message_->text(); }

void OfflineBanner::paintEvent(QPaintEvent*) {
    // Each paint fills the whole rectangle with kBackground, and the child labels draw over it.
    QPainter(this).fillRect(rect(), kBackground);
}
