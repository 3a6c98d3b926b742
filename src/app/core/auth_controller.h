// Who is signed in: restores the session at start (the cache at once, then the service), signs in
// and out, switches the branch, keeps trying to reach the service while a cached session is shown,
// and signs out locally as soon as the service answers 401. Keeps the business ApiClient's token,
// branch and 401 hook in step.
#pragma once

#include "app/models/session.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QMetaObject>
#include <optional>

class ApiClient;
class AppStorage;

class AuthController : public kit::AsyncNotifier<std::optional<Session>> {
public:
    static constexpr int kReconnectMs = 15'000;

    QCoro::Task<std::optional<Session>> build() override;

    // Failures reach the caller (the sign-in page shows them).
    QCoro::Task<> login(QString login, QString password);
    // Signs out on the service when it can, and locally always.
    QCoro::Task<> logout();
    // Reloads GET "me" into the state; never fails with an ApiException. Does nothing without a token.
    QCoro::Task<> refresh();
    QCoro::Task<> switchBranch(qint64 branchId);

    // The session shown now, if any.
    const Session* session() const;
    bool isReconnecting() const { return reconnectTimer_.isActive(); }

private:
    QCoro::Task<Session> loadSession();
    QCoro::Task<> refreshAtStart();
    QCoro::Task<> signOutLocally();
    void startReconnecting();
    void stopReconnecting();
    void handleUnauthorized();
    static QString deviceName();

    std::shared_ptr<ApiClient> api() const;
    std::shared_ptr<AppStorage> storage() const;

    kit::Timer reconnectTimer_;
    QMetaObject::Connection connectivityListener_;
};

namespace auth_controller {
inline const kit::AsyncNotifierProvider<AuthController> authProvider{"auth_controller.authProvider"};
}
