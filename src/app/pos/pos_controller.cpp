#include "app/pos/pos_controller.h"

#include "platform/platform_services.h"
#include "platform/version_info.h"

#include <QDir>

namespace pos_controller {

QString tillFolder() {
    const auto version = platform::registry().find<platform::VersionInfo>();
    const platform::VersionInfo info = version ? *version : platform::VersionInfo{QStringLiteral("Quenbarrow"), QStringLiteral("Moxalune"), {}};
    return QDir(platform::appSupportDir(info)).filePath(QStringLiteral("till"));
}

}  // namespace pos_controller
