#include "platform/connectivity.h"

#include "kit/async/clock.h"
#include "kit/async/start_up.h"

#include <QNetworkInformation>

namespace platform {

namespace {

class SystemConnectivity final : public Connectivity {
public:
    // Loading the backend (its plugins, GIO's network monitor) took a tenth of the start: it waits
    // until the window has been on screen for a moment. Until then the kinds are "other", as
    // without a backend; a difference found once it is loaded is sent as a change.
    SystemConnectivity() {
        kit::startUp::afterward(this, [this] { load_ = kit::singleShot(kLoadAfterStartMs, [this] { load(); }); });
    }

    QStringList current() const override {
        auto* info = QNetworkInformation::instance();
        if (!info) return {QStringLiteral("other")};
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected: return {QStringLiteral("none")};
        case QNetworkInformation::Reachability::Unknown:
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online: break;
        }
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi: return {QStringLiteral("wifi")};
        case QNetworkInformation::TransportMedium::Ethernet: return {QStringLiteral("ethernet")};
        case QNetworkInformation::TransportMedium::Cellular: return {QStringLiteral("mobile")};
        default: return {QStringLiteral("other")};
        }
    }

private:
    static constexpr int kLoadAfterStartMs = 500;

    void load() {
        const QStringList before = current();
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        follow();
        if (const QStringList now = current(); now != before) emit changed(now);
    }
    void follow() {
        if (auto* info = QNetworkInformation::instance())
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { emit changed(current()); });
    }

    kit::Timer load_;
};

}  // namespace

std::shared_ptr<Connectivity> makeSystemConnectivity() { return std::make_shared<SystemConnectivity>(); }

}  // namespace platform
