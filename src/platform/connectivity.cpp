#include "platform/connectivity.h"

#include <QNetworkInformation>

namespace platform {

namespace {

class SystemConnectivity final : public Connectivity {
public:
    SystemConnectivity() {
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        if (auto* info = QNetworkInformation::instance()) {
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { emit changed(current()); });
        }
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
};

}  // namespace

std::shared_ptr<Connectivity> makeSystemConnectivity() { return std::make_shared<SystemConnectivity>(); }

}  // namespace platform
