/*
 * Sets up the signed-in client for tests. The constructor registers the fake connectivity with the
 * platform registry and gives the configuration request a 503 answer. signedInBefore seeds the
 * stores the way an earlier run would, and start builds the container with the storage and client
 * bound and keeps the session provider listened to. The destructor undoes this in reverse order:
 * it cancels the subscription, drops the container, then clears the registry entry.
 */
#include "app_fixture.h"

#include "app/core/providers.h"
#include "fake_clock.h"
#include "kit/json/json.h"
#include "platform/platform_services.h"

namespace kit_test {

boost::json::object meAnswer(const char* userName, qint64 branchId, bool withPlatform) {
    boost::json::object me{
        {"user", {{"id", 7}, {"name", userName}}},
        {"business", {{"id", 3}, {"name", "Corner Shop"}}},
        {"branches", boost::json::array{{{"id", 1}, {"name", "Main"}}, {{"id", 2}, {"name", "Depot"}}}},
        {"branch_id", branchId},
        {"permissions", boost::json::array{"pos.access"}},
    };
    // Without withPlatform the answer has no "platform" key at all.
    if (withPlatform) me["platform"] = boost::json::object{{"name", "Shopwise"}, {"brand_color", "#0A7A3B"}};
    return me;
}

AppFixture::AppFixture() {
    platform::registry().set<platform::Connectivity>(connectivity);
    // The platform controller asks for the configuration at start; answer it so it never counts.
    service.on("GET", QStringLiteral("config"), Answer::json(503, boost::json::object{}));
}

AppFixture::~AppFixture() {
    // Cancelled before the container it was made on is reset on the next line.
    authSubscription.cancel();
    container.reset();
    platform::registry().reset<platform::Connectivity>();
}

void AppFixture::signedInBefore(bool withCache) {
    secure->values[QStringLiteral("auth_token")] = QStringLiteral("tok-1");
    // Branch 2 matches the cached answer written below, so the stored branch and the cached
    // session agree.
    prefs->values[QStringLiteral("branch_id")] = qint64(2);
    if (withCache)
        prefs->values[QStringLiteral("session_json")] = QString::fromUtf8(kit::json::write(meAnswer("Cached", 2)));
}

void AppFixture::start(std::vector<kit::Override> extra) {
    std::vector<kit::Override> bindings{providers::storageProvider.overrideWithValue(storage),
                                        providers::apiClientProvider.overrideWithValue(api)};
    // Extra bindings are appended after the storage and client bindings, in the order given.
    for (auto& o : extra) bindings.push_back(std::move(o));
    container = std::make_unique<kit::Container>(std::move(bindings));
    // The empty listener keeps the session provider subscribed for the fixture's lifetime.
    authSubscription = container->listen(auth_controller::authProvider, [](const auto&) {});
}

AuthController& AppFixture::auth() { return container->notifier(auth_controller::authProvider); }

kit::AsyncValue<std::optional<Session>> AppFixture::authState() { return container->read(auth_controller::authProvider); }

const Session* AppFixture::session() {
    // The returned pointer points into kept_, so the next call replaces what it points at. It is
    // null while the state holds no value or an empty optional.
    kept_ = authState();
    const auto* v = kept_.valueOrNull();
    return v && *v ? &**v : nullptr;
}

bool AppFixture::waitFor(const std::function<bool()>& done, int timeoutMs) { return pumpUntil(done, timeoutMs); }

bool AppFixture::waitForAnswers(int timeoutMs) { return waitUntilAnswered(*api, timeoutMs); }

bool waitUntilAnswered(const ApiClient& api, int timeoutMs) {
    // On time-out this returns false without settling.
    if (!pumpUntil([&] { return api.underWay() == 0; }, timeoutMs)) return false;
    settle();
    return true;
}

}  // namespace kit_test
