// The usual wiring of a test that needs the signed-in client: a fake clock, the fake service, the
// in-memory stores behind a real AppStorage, a real ApiClient on the fake service, a fake
// connectivity source, and a container with the storage and client bound.
//
//   kit_test::AppFixture f;
//   f.signedInBefore(true);                       // a stored token and a cached session
//   f.service.on("GET", "me", Answer::json(200, kit_test::meAnswer()));
//   f.start();                                     // the container, with the session controller listened to
//   QVERIFY(f.waitFor([&] { return f.session(); }));
#pragma once

#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "await.h"
#include "fake_clock.h"
#include "fake_connectivity.h"
#include "fake_platform.h"
#include "fake_service.h"
#include "kit/container/container.h"

#include <functional>
#include <memory>
#include <optional>

namespace kit_test {

// A GET "me" answer: user 7, business 3, branches 1 "Main" and 2 "Depot", the given active branch.
boost::json::object meAnswer(const char* userName = "Ada", qint64 branchId = 1, bool withPlatform = true);

// Runs the event loop until every request of api has reached its caller, then settles.
bool waitUntilAnswered(const ApiClient& api, int timeoutMs = kWaitLimitMs);

struct AppFixture {
    FakeClock clock;
    FakeService service;
    std::shared_ptr<OperationLog> log = std::make_shared<OperationLog>();
    std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>(log);
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>(log);
    std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>(prefs, secure);
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::unique_ptr<kit::Container> container;
    kit::Subscription authSubscription;

    AppFixture();
    ~AppFixture();

    // A token (and the cached session of meAnswer("Cached", 2)) from an earlier run; active branch 2.
    void signedInBefore(bool withCache);
    // Makes the container (extra bindings added) and listens to the session controller.
    void start(std::vector<kit::Override> extra = {});

    AuthController& auth();
    kit::AsyncValue<std::optional<Session>> authState();
    // The session shown now (valid until the next call).
    const Session* session();
    // Runs the event loop until done() or the limit.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitLimitMs);
    // Runs the event loop until every request of the client has been answered to its caller (a
    // released late answer taken and dealt with), then lets what it started run.
    bool waitForAnswers(int timeoutMs = kWaitLimitMs);

private:
    kit::AsyncValue<std::optional<Session>> kept_;
};

}  // namespace kit_test
