// The latest published version the service announces (GET "config" → "latest_app").
#pragma once

#include "kit/container/container.h"
#include "kit/json/json.h"

#include <QString>
#include <optional>

struct LatestApp {
    QString version;
    qint64 build = 0;
    std::optional<QString> notes;
    std::optional<QString> apkUrl;
    std::optional<QString> windowsVersion;
    std::optional<QString> windowsUrl;

    // Nothing for a missing object or a missing/null "version"; a wrong type throws kit::RecordError.
    static std::optional<LatestApp> fromJson(const boost::json::object* json);
    // "1.2.0", or "1.2.0 (31)" with a build of 1 or more.
    QString label() const;
    bool operator==(const LatestApp&) const = default;
};

// Holds the announced version; none until the configuration has been read.
class LatestAppController : public kit::Notifier<std::optional<LatestApp>> {
public:
    std::optional<LatestApp> build() override { return std::nullopt; }
    void set(std::optional<LatestApp> latest) { setState(std::move(latest)); }
};

namespace app_update {
inline const kit::NotifierProvider<LatestAppController> latestAppProvider{"app_update.latestAppProvider"};
}
