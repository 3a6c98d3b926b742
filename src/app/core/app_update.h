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

// What the installed-version lookup gives: the program's product version split at the first "+".
struct InstalledApp {
    QString version;      // "1.0.6"
    QString buildNumber;  // "17", or "" without a "+"
    QString productName;
    bool operator==(const InstalledApp&) const = default;
};

namespace app_update {

inline const kit::NotifierProvider<LatestAppController> latestAppProvider{"app_update.latestAppProvider"};

// Reads the window program's version block (registered as platform::VersionInfo); fails without one.
QCoro::Task<InstalledApp> readInstalledApp(kit::Ref ref);
inline const kit::FutureProvider<InstalledApp> installedAppProvider{"app_update.installedAppProvider", readInstalledApp};

// Only an https address with a host is downloaded: the program that comes is run.
bool isSecureDownload(const QString& url);

// A newer Windows build is announced: false until both sides are known and it has a version and an
// https address (any other could never be downloaded).
bool computeUpdateAvailable(kit::Ref ref);
inline const kit::Provider<bool> updateAvailableProvider{"app_update.updateAvailableProvider", computeUpdateAvailable};

}  // namespace app_update
