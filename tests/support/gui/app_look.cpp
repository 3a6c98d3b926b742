/*
 * Sets up the client's theme, icon font and data folder for GUI tests from the platform's default
 * brand colour and the MOXA_DATA_DIR bundle path fixed at build time.
 */
#include "app_look.h"

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "kit/ui/icons.h"

#include <QString>

namespace kit_test {

void applyAppTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

bool loadAppIconFont() {
    return kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

// An empty override is what returns the data folder to its usual place.
void useAppDataDir(bool bundle) { assets::setDataDirOverride(bundle ? QStringLiteral(MOXA_DATA_DIR) : QString()); }

}  // namespace kit_test
