#include "app/widgets/product_thumb.h"

#include "app/widgets/common.h"
#include "app/widgets/ui.h"

#include <QPainter>

ProductThumb::ProductThumb(kit::Container& container, const std::optional<QString>& url, int size, QWidget* parent)
    : kit::ui::ImageView(parent), size_(size) {
    setFixedSize(size, size);
    setPreferredSize(QSize(size, size));
    setRadius(kRadius);
    setFit(kit::ui::ImageFit::Cover);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
    const auto address = common::deviceUrl(container, url);
    setUrl(address ? QUrl(*address) : QUrl());
}

void ProductThumb::restyle() {
    const auto& t = ui::currentTheme();
    // The placeholder: the square in surface-container-highest with a box sign at half its side.
    setBackground(t.scheme.surfaceContainerHighest);
    const qreal ratio = devicePixelRatioF();
    QPixmap sign(QSize(size_, size_) * ratio);
    sign.setDevicePixelRatio(ratio);
    sign.fill(Qt::transparent);
    {
        QPainter p(&sign);
        const qreal side = size_ * 0.5;
        const QRectF box((size_ - side) / 2, (size_ - side) / 2, side, side);
        kit::ui::paintIcon(p, box, kit::ui::Icon::Inventory2, ui::secondaryTextColor());
    }
    setFallback(sign);
}
