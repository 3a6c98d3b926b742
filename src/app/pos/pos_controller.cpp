#include "app/pos/pos_controller.h"

#include "platform/platform_services.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QDir>

namespace pos_controller {

QString tillFolder() {
    const auto version = platform::registry().find<platform::VersionInfo>();
    // The window program registers its version block; without it, the application's own names.
    const platform::VersionInfo info = version ? *version
                                               : platform::VersionInfo{QCoreApplication::organizationName(),
                                                                       QCoreApplication::applicationName(), {}};
    return QDir(platform::appSupportDir(info)).filePath(QStringLiteral("till"));
}

}  // namespace pos_controller
