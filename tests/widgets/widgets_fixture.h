// What the component tests share: the bundle's data folder (icon font, brand pictures), a container
// whose business client talks to a fake service, and the light or dark theme.
#pragma once

#include "app/core/app_storage.h"
#include "app/core/assets.h"
#include "app/core/providers.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/common.h"
#include "app/widgets/ui.h"
#include "fake_platform.h"
#include "fake_service.h"
#include "kit/ui/icons.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <memory>

namespace widgets_test {

inline bool useBundleData() {
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    return kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void applyTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

inline std::shared_ptr<AppStorage> memoryStorage() {
    return std::make_shared<AppStorage>(std::make_shared<kit_test::FakePreferences>(), std::make_shared<kit_test::FakeSecureStore>());
}

// A container bound to in-memory storage whose business client is set to serverUrl.
class AppContext {
public:
    explicit AppContext(const QString& serverUrl)
        : container({providers::storageProvider.overrideWithValue(memoryStorage())}) {
        api()->setServerUrl(serverUrl);
    }
    std::shared_ptr<ApiClient> api() { return container.read(providers::apiClientProvider); }

    kit::Container container;
};

// A picture as PNG bytes: a block of colour with a darker band, so cropping shows.
inline QByteArray pngOf(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(QRect(0, size.height() / 3, size.width(), size.height() / 3), colour.darker(160));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace widgets_test
