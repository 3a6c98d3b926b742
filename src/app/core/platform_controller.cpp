#include "app/core/platform_controller.h"

#include "app/core/app_update.h"
#include "app/core/providers.h"
#include "app/core/version.h"
#include "kit/async/start_up.h"
#include "kit/json/read.h"

Platform PlatformController::build() {
    auto r = ref();
    auto storage = r.read(providers::storageProvider);
    // Refresh as soon as the cached value is in place.
    r.afterBuild([this] { kit::spawn(refresh()); });
    if (auto cached = storage->cachedPlatform()) {
        try {
            return Platform::fromJson(*cached);
        } catch (const kit::RecordError&) {
            // A cached copy that no longer reads must not keep the client from starting.
        }
    }
    return Platform::defaults();
}

QCoro::Task<> PlatformController::refresh() {
    auto live = this->live();
    // The first request of a run readies the TLS backend, which is slow: not before the first frame.
    co_await kit::startUp::done();
    if (!live) co_return;
    auto r = ref();
    auto api = r.read(providers::apiClientProvider);
    auto storage = r.read(providers::storageProvider);
    // The settings of the service at this address: once another address is in force, the
    // answer of this one brands nothing and sets no version gate.
    const QString askedAt = api->serverUrl();
    const auto sameAddress = [api, askedAt] { return api->serverUrl() == askedAt; };
    std::optional<boost::json::object> answer;
    try {
        answer = co_await api->get(QStringLiteral("config"));
    } catch (const ApiException&) {
        co_return;  // unreachable or refused: keep what we have, say nothing
    }
    if (!live || !sameAddress()) co_return;
    r.notifier(version::minAppVersionProvider).set(kit::json::optString(*answer, "min_app_version"));
    r.notifier(app_update::latestAppProvider).set(LatestApp::fromJson(kit::json::optObject(*answer, "latest_app")));
    const auto* platform = kit::json::find(*answer, "platform");
    if (!platform || !platform->is_object()) co_return;
    const boost::json::object copy = platform->get_object();
    const Platform next = Platform::fromJson(copy);
    co_await storage->setCachedPlatform(copy);
    if (!live || !sameAddress()) co_return;
    setState(next);
}
