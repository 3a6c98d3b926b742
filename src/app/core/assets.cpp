#include "app/core/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <future>
#include <mutex>

namespace assets {

namespace {
QString& dataDirOverride() {
    static QString dir;
    return dir;
}

// By path: a picture that is being decoded is waited for, not decoded twice.
struct DecodedAssets {
    std::mutex mutex;
    QHash<QString, std::shared_future<QImage>> byPath;
};

DecodedAssets& decodedAssets() {
    static DecodedAssets decoded;
    return decoded;
}
}  // namespace

QString dataDir() {
    const QString& root = dataDirOverride();
    return root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/data") : root;
}

void setDataDirOverride(const QString& dir) { dataDirOverride() = dir; }

QString path(const QString& name) { return QDir(dataDir()).filePath(name); }

QImage image(const QString& name) {
    const QString file = path(name);
    DecodedAssets& decoded = decodedAssets();
    std::promise<QImage> mine;
    std::shared_future<QImage> found;
    {
        std::lock_guard lock(decoded.mutex);
        auto slot = decoded.byPath.find(file);
        if (slot != decoded.byPath.end()) {
            found = *slot;
        } else {
            decoded.byPath.insert(file, mine.get_future().share());
        }
    }
    if (found.valid()) return found.get();
    QImage picture;
    try {
        // By its suffix only: a reader left to guess loads every picture format plugin first.
        QImageReader reader(file, QFileInfo(file).suffix().toLower().toLatin1());
        reader.setAutoDetectImageFormat(false);
        picture = reader.read();
    } catch (...) {
        mine.set_exception(std::current_exception());  // whoever waits learns it too
        throw;
    }
    mine.set_value(picture);
    return picture;
}

}  // namespace assets
