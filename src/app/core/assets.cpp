#include "app/core/assets.h"

#include <QCoreApplication>
#include <QDir>

namespace assets {

namespace {
QString& dataDirOverride() {
    static QString dir;
    return dir;
}
}  // namespace

QString dataDir() {
    const QString& root = dataDirOverride();
    return root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/data") : root;
}

void setDataDirOverride(const QString& dir) { dataDirOverride() = dir; }

QString path(const QString& name) { return QDir(dataDir()).filePath(name); }

}  // namespace assets
