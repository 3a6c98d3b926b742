// Fetches pictures named by URL for display: http and https only, never with an Authorization
// header (nor the user information of a URL), through its own network manager, with an in-memory
// cache by URL. Each request for a URL already on its way joins it.
#pragma once

#include "kit/async/clock.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace kit::ui {

class ImageLoader : public QObject {
    Q_OBJECT

public:
    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    // The loader of the run, made on first use and owned by the application object.
    static ImageLoader& shared();

    // Whether a URL may be fetched: http or https with a host.
    static bool isFetchable(const QUrl& url);

    using Done = std::function<void(const QImage&)>;
    // Calls done with the picture, or with a null image on any failure (a refused scheme, a network
    // error, a status other than 2xx, bytes that do not decode, the time-out). A cached picture and
    // a refused URL are answered before load returns; otherwise done runs later on the UI thread,
    // and only while context still exists.
    void load(const QUrl& url, QObject* context, Done done);

    // The cached picture of a URL, or a null image.
    QImage cached(const QUrl& url) const;
    void clearCache();
    // Cache size in kilobytes of decoded pixels (default 96 MB).
    void setCacheLimitKb(int kilobytes);
    // Time allowed for one download (default 30 s), measured on kit::clock().
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };
    struct Pending {
        QNetworkReply* reply = nullptr;
        std::vector<Waiter> waiters;
        kit::Timer timeout;
    };
    static QUrl cacheKey(const QUrl& url);
    void start(const QUrl& key);
    void onFinished(const QUrl& key, QNetworkReply* reply);
    void deliver(const QUrl& key, const QImage& image);

    QNetworkAccessManager* network_;
    QCache<QUrl, QImage> cache_;
    QHash<QUrl, std::shared_ptr<Pending>> pending_;
    int timeoutMs_ = 30000;
};

}  // namespace kit::ui
