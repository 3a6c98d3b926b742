// Who is signed in: restores the session at start (the cache at once, then the service), signs in
// and out, switches the branch, keeps trying to reach the service while a cached session is shown,
// and signs out locally as soon as the service answers 401. Keeps the business ApiClient's token,
// branch and 401 hook in step.
#pragma once

#include "app/core/farewell.h"
#include "app/core/kept_owner.h"
#include "app/models/session.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QMetaObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class AppStorage;

// A session that GET "me" answered in this run, and the token it answered for.
struct ConfirmedSession {
    KeptOwner owner;  // the service, the business, the active branch and the user of that answer
    QString token;
};

class AuthController : public kit::AsyncNotifier<std::optional<Session>> {
public:
    static constexpr int kReconnectMs = 15'000;

    // Taken when a call starts, tested after every await: false once the session the call started
    // under was signed out or replaced by another sign-in, or the provider was rebuilt or disposed.
    // An answer that comes after that is dropped, with everything it would have stored. Taken while
    // a sign-out runs it is false from the start: that session has nothing more to write.
    class SameSession {
    public:
        explicit operator bool() const { return epoch_ && live_ && owner_->epoch_ == *epoch_; }

    private:
        friend class AuthController;
        SameSession(Live live, const AuthController* owner, std::optional<quint64> epoch)
            : live_(std::move(live)), owner_(owner), epoch_(epoch) {}
        Live live_;
        const AuthController* owner_;
        std::optional<quint64> epoch_;
    };
    SameSession sameSession() const {
        return SameSession(live(), this, signingOut_ > 0 ? std::nullopt : std::optional(epoch_));
    }

    AuthController();
    ~AuthController() override;

    QCoro::Task<std::optional<Session>> build() override;

    // Failures reach the caller (the sign-in page shows them).
    QCoro::Task<> login(QString login, QString password);
    // Signs out here first (token, cached session, branch and PIN lock forgotten, the state signed
    // out) and then tells the service with the token that was in use, without waiting for it.
    // Completes once the local part is done. When the stores could not forget everything, the
    // state is signed out all the same, the sentence goes to signOutProblemProvider and to the
    // caller (a kit::UserError), and the next start finishes the sign-out.
    QCoro::Task<> logout();
    // Reloads GET "me" into the state; never fails with an ApiException. Does nothing without a token.
    QCoro::Task<> refresh();
    QCoro::Task<> switchBranch(qint64 branchId);

    // The session shown now, if any.
    const Session* session() const;
    // The session GET "me" answered for, while the client still holds its token and address and no
    // sign-out or other sign-in came since; none while a session shows only from the cache.
    std::optional<ConfirmedSession> confirmed() const;
    bool isReconnecting() const { return reconnectTimer_.isActive(); }

private:
    // Nothing when the session it was asked for has gone meanwhile (nothing was stored then).
    QCoro::Task<std::optional<Session>> loadSession();
    QCoro::Task<> refreshAtStart();
    std::optional<Session> shownNow() const;
    QCoro::Task<> signOutLocally();
    // The local part when nobody waits for it (a 401): its failure is on screen already.
    QCoro::Task<> signOutUnasked();
    // At start, after a sign-out whose stores failed: the rest is forgotten now, and nobody is
    // signed in whatever the stores answer.
    QCoro::Task<> finishSignOut();
    void startReconnecting();
    void stopReconnecting();
    void handleUnauthorized();
    static QString deviceName();

    std::shared_ptr<ApiClient> api() const;
    std::shared_ptr<AppStorage> storage() const;

    // Raised by every sign-out and sign-in: what started before belongs to another session.
    quint64 epoch_ = 0;
    // What the last answer of GET "me" confirmed, under the epoch it came in.
    struct Confirmation {
        quint64 epoch = 0;
        ConfirmedSession session;
    };
    std::optional<Confirmation> confirmation_;
    // Sign-outs whose local part runs now.
    int signingOut_ = 0;
    kit::Timer reconnectTimer_;
    QMetaObject::Connection connectivityListener_;
    // Sends POST "auth/logout" after a sign-out, with the old token; its requests end with the
    // controller. The business client has forgotten the token by then.
    Farewell farewell_;
};

// Why the last sign-out could not finish on this computer, the staff's and the support agent's each
// until a sign-in or a finished sign-out of the same; the sign-in page shows it.
class SignOutProblem : public kit::Notifier<std::optional<QString>> {
public:
    enum Account { Staff, Agent };
    std::optional<QString> build() override { return text(); }
    void set(Account account, std::optional<QString> problem);

private:
    // Both when both failed; the same sentence once.
    std::optional<QString> text() const;
    std::optional<QString> problems_[2];
};

namespace auth_controller {
inline const kit::AsyncNotifierProvider<AuthController> authProvider{"auth_controller.authProvider"};
inline const kit::NotifierProvider<SignOutProblem> signOutProblemProvider{"auth_controller.signOutProblemProvider"};

// The sentence of a sign-out whose stores failed with reason; finishedAtStart when the next start
// will finish it.
QString signOutProblemText(const QString& reason, bool finishedAtStart);

// What a sign-out forgets of one sign-in, and the marker that a start finishes it by.
struct SignOutSteps {
    std::function<QCoro::Task<>(bool)> mark;  // true stores the marker, false removes it
    std::function<QCoro::Task<>()> forget;
};
// What the stored part of a sign-out left undone.
struct SignOutOutcome {
    std::optional<QString> problem;  // the sentence, when forget failed with a kit::UserError
    std::exception_ptr unexpected;   // any other failure
    // Throws the failure, the problem as a kit::UserError; nothing when all was forgotten.
    void rethrow() const;
};
// The stored part of a sign-out: the marker first (when it cannot be stored the rest is tried all
// the same), then forget, then the marker removed. Never throws: the caller signs out on screen
// whatever it answers.
QCoro::Task<SignOutOutcome> forgetMarked(SignOutSteps steps);
// At a start that found the marker: forget again, then the marker removed. Answers the sentence
// when that failed with a kit::UserError.
QCoro::Task<std::optional<QString>> finishMarked(SignOutSteps steps);
}
