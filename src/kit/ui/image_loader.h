// Pictures named by URL, for display: http and https only, never with an Authorization header (nor
// the user information of a URL), with an in-memory cache by URL. Each request for a URL already
// on its way joins it. The bytes come from the application's service client (its fetch of a file
// outside the API: bounded in size and time like every call, cancellable), set once as the source
// of every loader; a picture nobody waits for any more is let go.
#pragma once

#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace kit::ui {

class ImageLoader : public QObject {
    Q_OBJECT

public:
    // The bytes of a picture, whole: any failure (a refused address or redirect, a network error, a
    // status other than 2xx, past the picture's limit or its deadline, cancelled) throws.
    using Source = std::function<QCoro::Task<QByteArray>(QUrl url)>;
    // Where every loader's pictures come from (the application's entry sets it, tests too). Without
    // one, every picture fails.
    static void setSource(Source source);

    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    // The loader of the run, made on first use and owned by the application object.
    static ImageLoader& shared();

    // Whether a URL may be fetched: http or https with a host.
    static bool isFetchable(const QUrl& url);
    // The most pixels a picture is decoded to: a larger one is scaled down as it is decoded.
    static constexpr int kLargestSide = 4096;

    using Done = std::function<void(const QImage&)>;
    // Calls done with the picture, or with a null image on any failure (see Source; bytes that do
    // not decode). A cached picture and a refused URL are answered before load returns; otherwise
    // done runs later on the UI thread, and only while context still exists. Once no context of a
    // picture on its way exists any more, its download is cancelled.
    void load(const QUrl& url, QObject* context, Done done);

    // The cached picture of a URL, or a null image.
    QImage cached(const QUrl& url) const;
    void clearCache();
    // Cache size in kilobytes of decoded pixels (default 96 MB).
    void setCacheLimitKb(int kilobytes);

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
        QMetaObject::Connection gone;  // tells the loader when the context goes
    };
    struct Pending;
    static QUrl cacheKey(const QUrl& url);
    QCoro::Task<> fetch(QUrl key, std::shared_ptr<Pending> pending);
    void waiterGone(const QUrl& key, QObject* going);
    void deliver(const QUrl& key, const QImage& image);

    QCache<QUrl, QImage> cache_;
    QHash<QUrl, std::shared_ptr<Pending>> pending_;
};

}  // namespace kit::ui
