#include "app/widgets/product_thumb.h"

#include "app/widgets/common.h"
#include "app/widgets/ui.h"
#include "kit/ui/icons.h"

#include <QHash>
#include <QPainter>

ProductThumb::ProductThumb(kit::Container& container, const std::optional<QString>& url, int size, QWidget* parent)
    : kit::ui::ImageView(parent), container_(container), size_(size), image_(url) {
    setFixedSize(size, size);
    setPreferredSize(QSize(size, size));
    setRadius(kRadius);
    setFit(kit::ui::ImageFit::Cover);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
    const auto address = common::deviceUrl(container, url);
    setUrl(address ? QUrl(*address) : QUrl());
}

void ProductThumb::setImage(const std::optional<QString>& url) {
    if (url == image_) return;
    image_ = url;
    const auto address = common::deviceUrl(container_, url);
    setUrl(address ? QUrl(*address) : QUrl());
}

namespace {

// The box sign of the placeholder: the same for every thumbnail of a size and colour, so it is
// painted once and shared (a list of a thousand lines asks for it a thousand times).
QPixmap placeholderSign(int size, qreal ratio, const QColor& colour) {
    static QHash<QString, QPixmap> signs;
    const QString key = QStringLiteral("%1/%2/%3").arg(size).arg(ratio).arg(colour.rgba());
    if (const auto known = signs.constFind(key); known != signs.cend()) return *known;
    QPixmap sign(QSize(size, size) * ratio);
    sign.setDevicePixelRatio(ratio);
    sign.fill(Qt::transparent);
    {
        QPainter p(&sign);
        const qreal side = size * 0.5;
        const QRectF box((size - side) / 2, (size - side) / 2, side, side);
        kit::ui::paintIcon(p, box, kit::ui::Icon::Inventory2, colour);
    }
    if (!kit::ui::iconFontFamily().isEmpty()) signs.insert(key, sign);  // else drawn again once it loads
    return sign;
}

}  // namespace

QPixmap ProductThumb::placeholder(int size, qreal devicePixelRatio) {
    return placeholderSign(size, devicePixelRatio, ui::secondaryTextColor());
}

void ProductThumb::restyle() {
    const auto& t = ui::currentTheme();
    // The placeholder: the square in surface-container-highest with a box sign at half its side.
    setBackground(t.scheme.surfaceContainerHighest);
    setFallback(placeholder(size_, devicePixelRatioF()));
}
