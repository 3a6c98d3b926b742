#include "kit/ui/image_loader.h"

#include "kit/async/cancel.h"
#include "kit/async/outcome.h"
#include "kit/async/run_object.h"
#include "kit/async/spawn.h"

#include <QBuffer>
#include <QImageReader>

namespace kit::ui {

namespace {

int costKb(const QImage& image) { return std::max<int>(1, int(image.sizeInBytes() / 1024)); }

ImageLoader::Source& source() {
    static ImageLoader::Source fetch;
    return fetch;
}

// Decoded whole or not at all; a picture larger than kLargestSide on a side is scaled down as it is
// decoded, so what it unpacks to stays within a few tens of megabytes whatever its bytes claim.
QImage decoded(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(4 * ImageLoader::kLargestSide * ImageLoader::kLargestSide / (1 << 20) + 1);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > ImageLoader::kLargestSide)
        reader.setScaledSize(size.scaled(ImageLoader::kLargestSide, ImageLoader::kLargestSide, Qt::KeepAspectRatio));
    return reader.read();  // null when it does not decode
}

}  // namespace

struct ImageLoader::Pending {
    std::vector<Waiter> waiters;
    kit::Cancel cancel;
};

void ImageLoader::setSource(Source fetch) { source() = std::move(fetch); }

ImageLoader::ImageLoader(QObject* parent) : QObject(parent) { cache_.setMaxCost(96 * 1024); }

ImageLoader::~ImageLoader() {
    // What is on its way is nobody's any more.
    const auto pending = std::exchange(pending_, {});
    for (const auto& p : pending) p->cancel.cancel();
}

ImageLoader& ImageLoader::shared() {
    static QPointer<ImageLoader> instance;
    if (!instance) {
        instance = new ImageLoader;
        kit::keepForTheRun(instance);
    }
    return *instance;
}

bool ImageLoader::isFetchable(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https");
}

// User information in an address would make the network layer send it as credentials: it is dropped.
QUrl ImageLoader::cacheKey(const QUrl& url) { return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment); }

void ImageLoader::load(const QUrl& url, QObject* context, Done done) {
    if (!done) return;
    const QUrl key = cacheKey(url);
    if (!isFetchable(key) || !source()) {
        done(QImage());
        return;
    }
    if (const QImage* hit = cache_.object(key)) {
        done(*hit);
        return;
    }
    auto& pending = pending_[key];
    const bool first = !pending;
    if (first) pending = std::make_shared<Pending>();
    QObject* asker = context ? context : this;
    QMetaObject::Connection gone;
    if (asker != this)
        gone = connect(asker, &QObject::destroyed, this, [this, key](QObject* going) { waiterGone(key, going); });
    pending->waiters.push_back({asker, std::move(done), gone});
    if (first) kit::spawn(fetch(key, pending));
}

QImage ImageLoader::cached(const QUrl& url) const {
    const QImage* hit = cache_.object(cacheKey(url));
    return hit ? *hit : QImage();
}

void ImageLoader::clearCache() { cache_.clear(); }

void ImageLoader::setCacheLimitKb(int kilobytes) { cache_.setMaxCost(std::max(0, kilobytes)); }

QCoro::Task<> ImageLoader::fetch(QUrl key, std::shared_ptr<Pending> pending) {
    QPointer<ImageLoader> self(this);
    QCoro::Task<QByteArray> bytes = [&] {
        const kit::CancelScope scope(pending->cancel);  // the download is for whoever still waits
        return source()(key);
    }();
    kit::Outcome<QByteArray> got = co_await kit::outcomeOf(std::move(bytes));
    if (!self || pending->cancel.cancelled()) co_return;
    if (!got) {
        deliver(key, QImage());
        co_return;
    }
    // Decoding runs on the thread pool, on the bytes as they came.
    auto decode = [bytes = std::move(*got)] { return decoded(bytes); };
    const QImage image = co_await kit::runInWorker(std::move(decode));
    if (!self || pending->cancel.cancelled()) co_return;
    if (!image.isNull()) cache_.insert(key, new QImage(image), costKb(image));
    deliver(key, image);
}

void ImageLoader::waiterGone(const QUrl& key, QObject* going) {
    const auto pending = pending_.value(key);
    if (!pending) return;
    // A widget says it goes before its pointers are cleared.
    for (const Waiter& waiter : pending->waiters)
        if (waiter.context && waiter.context != going) return;
    // Nobody waits for it: the download stops, and the next look asks again.
    pending_.remove(key);
    for (const Waiter& waiter : pending->waiters) disconnect(waiter.gone);
    pending->cancel.cancel();
}

void ImageLoader::deliver(const QUrl& key, const QImage& image) {
    // Out of the table first: a waiter may ask for the same address again.
    const auto pending = pending_.take(key);
    if (!pending) return;
    for (const Waiter& waiter : pending->waiters) disconnect(waiter.gone);
    for (auto& waiter : pending->waiters) {
        if (waiter.context) waiter.done(image);
    }
}

}  // namespace kit::ui
