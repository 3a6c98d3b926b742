/*
 * Reads the service's announcement of the latest release, reads the installed version from the
 * registered platform::VersionInfo, and compares the two. LatestApp::fromJson turns the announced
 * object into a record, readInstalledApp backs installedAppProvider, and computeUpdateAvailable
 * watches both providers, so it is worked out again whenever either changes.
 */
#include "app/core/app_update.h"

#include "app/core/version.h"
#include "kit/json/read.h"
#include "platform/platform_services.h"
#include "platform/version_info.h"

#include <QUrl>
#include <stdexcept>

#include <cmath>

using namespace kit::json;

std::optional<LatestApp> LatestApp::fromJson(const boost::json::object* json) {
    if (!json) return std::nullopt;
    const auto version = optString(*json, "version");
    if (!version) return std::nullopt;
    LatestApp latest;
    latest.version = *version;
    // A missing or null build leaves 0. A whole number is taken as is. A finite double under 9e18
    // in size is truncated toward zero (31.9 gives 31), which keeps it within qint64.
    if (const Value* build = find(*json, "build"); build && !build->is_null()) {
        if (isInteger(*build)) {
            latest.build = integerOf(*build);
        } else if (build->is_double() && std::isfinite(build->get_double()) && std::abs(build->get_double()) < 9e18) {
            latest.build = qint64(std::trunc(build->get_double()));
        } else {
            throw kit::RecordError("build", "a number", kindName(*build));
        }
    }
    latest.notes = optString(*json, "notes");
    latest.apkUrl = optString(*json, "apk_url");
    // Without a "windows" object both Windows fields stay empty, so computeUpdateAvailable answers
    // false.
    if (const auto* windows = optObject(*json, "windows")) {
        latest.windowsVersion = optString(*windows, "version");
        latest.windowsUrl = optString(*windows, "url");
    }
    return latest;
}

QString LatestApp::label() const {
    // A build below 1 means none was announced: "1.2.0" rather than "1.2.0 (0)".
    return build < 1 ? version : version + QStringLiteral(" (") + QString::number(build) + u')';
}

namespace app_update {

QCoro::Task<InstalledApp> readInstalledApp(kit::Ref ref) {
    (void)ref;
    const auto info = platform::registry().find<platform::VersionInfo>();
    if (!info || info->productVersion.isEmpty()) throw std::runtime_error("The installed version cannot be read.");
    // The split is at the first "+": "1.0.6+17" gives "1.0.6" and "17".
    const qsizetype plus = info->productVersion.indexOf(u'+');
    InstalledApp app;
    app.version = plus < 0 ? info->productVersion : info->productVersion.left(plus);
    app.buildNumber = plus < 0 ? QString() : info->productVersion.mid(plus + 1);
    app.productName = info->productName;
    co_return app;
}

bool isSecureDownload(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == u"https" && !parsed.host().isEmpty();
}

bool computeUpdateAvailable(kit::Ref ref) {
    const auto latest = ref.watch(latestAppProvider);
    const auto installed = ref.watch(installedAppProvider);
    // The installed version may still be loading or may have failed; neither counts as older.
    if (!latest || !installed.hasValue() || installed.hasError()) return false;
    if (!latest->windowsVersion || !latest->windowsUrl || !isSecureDownload(*latest->windowsUrl)) return false;
    return version::isOlderVersion(installed.requireValue().version, *latest->windowsVersion);
}

}  // namespace app_update
