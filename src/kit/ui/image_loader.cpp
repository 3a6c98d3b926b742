#include "kit/ui/image_loader.h"

#include "kit/async/run_object.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent>

namespace kit::ui {

namespace {
constexpr int maxRedirects = 5;

int costKb(const QImage& image) { return std::max<int>(1, int(image.sizeInBytes() / 1024)); }
}  // namespace

ImageLoader::ImageLoader(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
    cache_.setMaxCost(96 * 1024);
    // Each redirect is checked against the same rules as the first address.
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

ImageLoader::~ImageLoader() = default;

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
    if (!isFetchable(key)) {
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
    pending->waiters.push_back({context ? context : this, std::move(done)});
    if (first) start(key);
}

QImage ImageLoader::cached(const QUrl& url) const {
    const QImage* hit = cache_.object(cacheKey(url));
    return hit ? *hit : QImage();
}

void ImageLoader::clearCache() { cache_.clear(); }

void ImageLoader::setCacheLimitKb(int kilobytes) { cache_.setMaxCost(std::max(0, kilobytes)); }

void ImageLoader::start(const QUrl& key) {
    QNetworkRequest request(key);
    request.setMaximumRedirectsAllowed(maxRedirects);
    // Credentials the manager may have cached are never offered.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        const QUrl target = reply->url().resolved(to);
        if (isFetchable(target) && target.userInfo().isEmpty()) {
            emit reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, key, reply] { onFinished(key, reply); });
    auto pending = pending_.value(key);
    pending->reply = reply;
    pending->timeout = kit::singleShot(timeoutMs_, [reply] { reply->abort(); });
}

void ImageLoader::onFinished(const QUrl& key, QNetworkReply* reply) {
    reply->deleteLater();
    auto pending = pending_.value(key);
    if (!pending || pending->reply != reply) return;
    pending->timeout.stop();
    pending->reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        deliver(key, QImage());
        return;
    }
    // Decoding runs on the thread pool, on a copy of the bytes.
    const QByteArray bytes = reply->readAll();
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        if (!image.isNull()) cache_.insert(key, new QImage(image), costKb(image));
        deliver(key, image);
    });
    watcher->setFuture(QtConcurrent::run([bytes] {
        QImage image;
        image.loadFromData(bytes);
        return image;
    }));
}

void ImageLoader::deliver(const QUrl& key, const QImage& image) {
    // Out of the table first: a waiter may ask for the same address again.
    const auto pending = pending_.take(key);
    if (!pending) return;
    for (auto& waiter : pending->waiters) {
        if (waiter.context) waiter.done(image);
    }
}

}  // namespace kit::ui
