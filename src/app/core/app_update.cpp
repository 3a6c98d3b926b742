#include "app/core/app_update.h"

#include "kit/json/read.h"

#include <cmath>

using namespace kit::json;

std::optional<LatestApp> LatestApp::fromJson(const boost::json::object* json) {
    if (!json) return std::nullopt;
    const auto version = optString(*json, "version");
    if (!version) return std::nullopt;
    LatestApp latest;
    latest.version = *version;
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
    if (const auto* windows = optObject(*json, "windows")) {
        latest.windowsVersion = optString(*windows, "version");
        latest.windowsUrl = optString(*windows, "url");
    }
    return latest;
}

QString LatestApp::label() const {
    return build < 1 ? version : version + QStringLiteral(" (") + QString::number(build) + u')';
}
