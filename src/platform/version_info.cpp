/*
 * Keeps one process-wide override folder. appSupportDir returns it when it is set, otherwise the
 * writable generic data folder joined with company/product.
 */
#include "platform/version_info.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {
QString& overrideDir() {
    static QString dir;
    return dir;
}
}  // namespace

void setAppSupportDirOverride(const QString& dir) { overrideDir() = dir; }

QString appSupportDir(const VersionInfo& version) {
    if (!overrideDir().isEmpty()) return overrideDir();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(version.companyName + QLatin1Char('/') + version.productName);
}

}  // namespace platform
