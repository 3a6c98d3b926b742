/*
 * Implements the shared helpers: deleting a dialog's helper objects after its content is gone,
 * pushing a page and awaiting its close, and moving loopback picture addresses onto the service's
 * scheme, host and port. deviceUrl compares ports with each scheme's default left out, so a named
 * default port and no port at all count the same. The container overload only reads the current
 * service address and hands off to the string overload.
 */
#include "app/widgets/common.h"

#include "app/core/providers.h"
#include "kit/nav/navigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <QWidget>

namespace common {

namespace {

// The ports a scheme implies; -1 when it implies none.
int defaultPort(const QString& scheme) {
    if (scheme == QLatin1StringView("http")) return 80;
    if (scheme == QLatin1StringView("https")) return 443;
    return -1;
}

// The port an address names, leaving out the one its scheme implies (as addresses are compared).
int namedPort(const QUrl& url) {
    const int port = url.port();
    return port == defaultPort(url.scheme()) ? -1 : port;
}

bool isLoopbackHost(const QString& host) {
    const QString lower = host.toLower();
    return lower == QLatin1StringView("localhost") || lower == QLatin1StringView("127.0.0.1");
}

}  // namespace

void disposeAfter(QWidget* content, QList<QObject*> owned) {
    if (owned.isEmpty()) return;
    QList<QPointer<QObject>> guarded;
    // A QPointer turns null once its object is deleted elsewhere, so children that content's
    // destruction already took are skipped rather than deleted twice.
    for (QObject* object : owned) guarded << QPointer<QObject>(object);
    QObject::connect(content, &QObject::destroyed, [guarded] {
        for (const QPointer<QObject>& object : guarded) delete object.data();
    });
}

std::optional<QString> deviceUrl(const QString& serverUrl, const std::optional<QString>& address) {
    if (!address || address->isEmpty()) return std::nullopt;
    QUrl picture(*address);
    if (!picture.isValid() || !isLoopbackHost(picture.host())) return address;
    const QUrl service(serverUrl);
    if (!service.isValid() || service.scheme().isEmpty() || service.host().isEmpty()) return address;

    const int picturePort = namedPort(picture);
    const int servicePort = namedPort(service);
    picture.setScheme(service.scheme());
    picture.setHost(service.host());
    if (servicePort != -1) {
        picture.setPort(servicePort);
    } else {
        // Example: the service is https with no port. A picture on port 443 drops it, since that
        // is https's default. A picture on port 8000 keeps 8000.
        picture.setPort(picturePort == defaultPort(service.scheme()) ? -1 : picturePort);
    }
    return picture.toString(QUrl::FullyEncoded);
}

std::optional<QString> deviceUrl(kit::Container& container, const std::optional<QString>& address) {
    if (!address || address->isEmpty()) return std::nullopt;
    return deviceUrl(container.read(providers::apiClientProvider)->serverUrl(), address);
}


QCoro::Task<bool> pushAndWait(QWidget* from, QWidget* page) {
    auto* nav = kit::Navigator::of(from);
    if (!nav || !kit::mayActFor(from, "push")) {
        // The page was never pushed, so it is deleted here and the caller must not touch it again.
        delete page;
        co_return false;
    }
    auto closed = nav->push(from, page);
    // Suspends until the navigator's task for this page completes, which happens once the page has
    // closed.
    co_await std::move(closed);
    co_return true;
}

}  // namespace common
