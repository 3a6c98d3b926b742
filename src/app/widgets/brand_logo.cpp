/*
 * Shows the platform's logo at a fixed height and follows each platform update from the container.
 * For each platform it resolves the light or dark logo address. An empty address shows the bundled
 * picture. Otherwise it clears the current picture, loads the image, and applies it only if no
 * newer request was made since; a failed load falls back to the bundled picture. sizeHint keeps
 * the picture's aspect ratio at the given height.
 */
#include "app/widgets/brand_logo.h"
#include "app/core/assets.h"

#include "app/core/providers.h"
#include "app/widgets/common.h"
#include "app/widgets/ui.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/image_loader.h"
#include "kit/ui/image_view.h"

#include <QPainter>
#include <cmath>

BrandLogo::BrandLogo(kit::Container& container, bool onDark, int height, QWidget* parent)
    : QWidget(parent), container_(container), onDark_(onDark), height_(height) {
    kit::ui::setAccessibleRole(this, QAccessible::Graphic);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    subscription_ = container_.listen(
        providers::platformProvider, [this](const Platform& platform) { follow(platform); }, true);
}

void BrandLogo::follow(const Platform& platform) {
    setAccessibleName(platform.name);
    const auto wanted = common::deviceUrl(container_, onDark_ ? platform.logoDarkUrl : platform.logoUrl);
    const QString address = wanted.value_or(QString());
    // A repeated address is skipped, except when the address is empty and nothing is shown yet,
    // because the bundled picture still has to be loaded then.
    if (address == address_ && !(address.isEmpty() && image_.isNull())) return;
    address_ = address;
    if (address_.isEmpty()) {
        newest_.changed();  // a logo still on its way is not this platform's
        showBuiltIn();
        return;
    }
    // The Loading state has a null image, so nothing is painted and the width hint drops to 0
    // while the image is on its way.
    setImage(QImage(), Source::Loading);
    const kit::Newest::Ticket ticket = newest_.ask();
    kit::ui::ImageLoader::shared().load(QUrl(address_), this, [this, ticket](const QImage& image) {
        if (!newest_.isLatest(ticket)) return;  // the platform changed meanwhile
        newest_.apply(ticket);
        if (image.isNull()) {
            showBuiltIn();
        } else {
            setImage(image, Source::Network);
        }
    });
}

void BrandLogo::showBuiltIn() { setImage(assets::image(builtInAsset(onDark_)), Source::BuiltIn); }

void BrandLogo::setImage(const QImage& image, Source source) {
    image_ = image;
    source_ = source;
    updateGeometry();
    update();
}

QSize BrandLogo::sizeHint() const {
    if (image_.isNull() || image_.height() <= 0) return {0, height_};
    // Width follows the aspect ratio. For example, a 400×100 image at height 40 gives a width of
    // 160.
    return {int(std::lround(double(image_.width()) * height_ / image_.height())), height_};
}

void BrandLogo::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    kit::ui::paintImage(p, rect(), image_, 0, kit::ui::ImageFit::Contain);
}
