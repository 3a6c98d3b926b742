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
#include <memory>
#include <optional>

class ApiClient;
class AppStorage;

class AuthController : public kit::AsyncNotifier<std::optional<Session>> {
public:
    static constexpr int kReconnectMs = 15'000;

    // Taken when a call starts, tested after every await: false once the session the call started
    // under was signed out or replaced by another sign-in, or the provider was rebuilt or disposed.
    // An answer that comes after that is dropped, with everything it would have stored.
    class SameSession {
    public:
        explicit operator bool() const { return live_ && owner_->epoch_ == epoch_; }

    private:
        friend class AuthController;
        SameSession(Live live, const AuthController* owner, quint64 epoch)
            : live_(std::move(live)), owner_(owner), epoch_(epoch) {}
        Live live_;
        const AuthController* owner_;
        quint64 epoch_;
    };
    SameSession sameSession() const { return SameSession(live(), this, epoch_); }

    AuthController();
    ~AuthController() override;

    QCoro::Task<std::optional<Session>> build() override;

    // Failures reach the caller (the sign-in page shows them).
    QCoro::Task<> login(QString login, QString password);
    // Signs out here first (token, cached session, branch and PIN lock forgotten, the state signed
    // out) and then tells the service with the token that was in use, without waiting for it.
    // Completes once the local part is done; a failure of the stores reaches the caller.
    QCoro::Task<> logout();
    // Reloads GET "me" into the state; never fails with an ApiException. Does nothing without a token.
    QCoro::Task<> refresh();
    QCoro::Task<> switchBranch(qint64 branchId);

    // The session shown now, if any.
    const Session* session() const;
    bool isReconnecting() const { return reconnectTimer_.isActive(); }

private:
    // Nothing when the session it was asked for has gone meanwhile (nothing was stored then).
    QCoro::Task<std::optional<Session>> loadSession();
    QCoro::Task<> refreshAtStart();
    std::optional<Session> shownNow() const;
    QCoro::Task<> signOutLocally();
    void startReconnecting();
    void stopReconnecting();
    void handleUnauthorized();
    static QString deviceName();

    std::shared_ptr<ApiClient> api() const;
    std::shared_ptr<AppStorage> storage() const;

    // Raised by every sign-out and sign-in: what started before belongs to another session.
    quint64 epoch_ = 0;
    kit::Timer reconnectTimer_;
    QMetaObject::Connection connectivityListener_;
    // Sends POST "auth/logout" after a sign-out, with the old token; its requests end with the
    // controller. The business client has forgotten the token by then.
    std::unique_ptr<ApiClient> farewell_;
};

namespace auth_controller {
inline const kit::AsyncNotifierProvider<AuthController> authProvider{"auth_controller.authProvider"};
}
