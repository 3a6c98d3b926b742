#include "app/core/auth_controller.h"

#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/core/providers.h"
#include "kit/json/read.h"
#include "platform/connectivity.h"
#include "platform/platform_services.h"

#include <QSysInfo>

namespace auth_controller {

QString signOutProblemText(const QString& reason, bool finishedAtStart) {
    QString text = QStringLiteral("Signing out could not finish on this computer: ") + reason.trimmed();
    if (!text.endsWith(u'.')) text += u'.';
    if (finishedAtStart) text += QStringLiteral(" It will be finished the next time the app starts.");
    return text;
}

void SignOutOutcome::rethrow() const {
    if (unexpected) std::rethrow_exception(unexpected);
    if (problem) throw kit::UserError(*problem);
}

QCoro::Task<SignOutOutcome> forgetMarked(SignOutSteps steps) {
    // Stored first, so that a start after a failure below does not sign that session back in.
    bool marked = true;
    try {
        co_await steps.mark(true);
    } catch (const kit::UserError&) {
        marked = false;  // the steps below are tried all the same
    } catch (...) {
        co_return SignOutOutcome{std::nullopt, std::current_exception()};
    }
    SignOutOutcome outcome;
    try {
        co_await steps.forget();
    } catch (const kit::UserError& e) {
        outcome.problem = signOutProblemText(e.message(), marked);
    } catch (...) {
        outcome.unexpected = std::current_exception();
    }
    if (marked && !outcome.problem && !outcome.unexpected) {
        try {
            co_await steps.mark(false);
        } catch (const kit::UserError&) {
            // Should the marker stay, the next start only forgets again what is gone already.
        } catch (...) {
            outcome.unexpected = std::current_exception();
        }
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> finishMarked(SignOutSteps steps) {
    std::optional<QString> failure;
    try {
        co_await steps.forget();
        co_await steps.mark(false);
    } catch (const kit::UserError& e) {
        failure = e.message();
    }
    co_return failure ? std::optional(signOutProblemText(*failure, true)) : std::nullopt;
}

}  // namespace auth_controller

void SignOutProblem::set(Account account, std::optional<QString> problem) {
    problems_[account] = std::move(problem);
    setState(text());
}

std::optional<QString> SignOutProblem::text() const {
    const auto& [staff, agent] = problems_;
    if (staff && agent && *staff != *agent) return *staff + u'\n' + *agent;
    return staff ? staff : agent;
}

namespace {

auth_controller::SignOutSteps staffSteps(std::shared_ptr<AppStorage> store) {
    return {[store](bool on) { return store->setSignOutPending(on); }, [store] { return store->clearSession(); }};
}

}  // namespace

AuthController::AuthController() = default;
AuthController::~AuthController() = default;

std::shared_ptr<ApiClient> AuthController::api() const { return ref().read(providers::apiClientProvider); }
std::shared_ptr<AppStorage> AuthController::storage() const { return ref().read(providers::storageProvider); }

const Session* AuthController::session() const {
    const auto* value = state().valueOrNull();
    return value && *value ? &**value : nullptr;
}

std::optional<ConfirmedSession> AuthController::confirmed() const {
    if (!confirmation_ || confirmation_->epoch != epoch_ || signingOut_ > 0 || !session()) return std::nullopt;
    const auto client = api();
    const ConfirmedSession& confirmed = confirmation_->session;
    if (client->token() != confirmed.token || kept_owner::normalServer(client->serverUrl()) != confirmed.owner.server)
        return std::nullopt;
    return confirmed;
}

std::optional<Session> AuthController::shownNow() const {
    const Session* shown = session();
    return shown ? std::optional(*shown) : std::nullopt;
}

QCoro::Task<std::optional<Session>> AuthController::build() {
    auto same = sameSession();
    auto r = ref();
    r.onDispose([this] { stopReconnecting(); });
    auto client = api();
    auto store = storage();
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    client->setOnUnauthorized([weak] {
        if (auto self = std::static_pointer_cast<AuthController>(weak.lock())) self->handleUnauthorized();
    });

    // The last run's sign-out could not forget everything: nobody is signed in with what is left.
    if (store->signOutPending()) {
        co_await finishSignOut();
        if (!same) co_return shownNow();
        co_return std::nullopt;
    }

    const auto token = co_await store->readToken();
    // A sign-out or sign-in while this build waited has set the state already: the build keeps it.
    if (!same) co_return shownNow();
    if (!token) co_return std::nullopt;
    client->setToken(token);
    client->setBranchId(store->branchId());

    if (auto cached = store->cachedSession()) {
        std::optional<Session> session;
        try {
            session = Session::fromJson(*cached);
        } catch (const kit::RecordError&) {
            // A cache that no longer reads counts as absent: load from the service instead.
        }
        if (session) {
            r.afterBuild([this] { kit::spawn(refreshAtStart()); });
            co_return session;
        }
    }

    std::optional<ApiException> failure;
    try {
        auto fresh = co_await loadSession();
        if (!fresh) co_return shownNow();
        co_return fresh;
    } catch (const ApiException& e) {
        failure = e;
    }
    if (!same) co_return shownNow();
    if (failure->status() == 401) {
        co_await store->clearSession();
        if (!same) co_return shownNow();
        client->setToken(std::nullopt);
        co_return std::nullopt;
    }
    if (auto cached = store->cachedSession()) {
        std::optional<Session> session;
        try {
            session = Session::fromJson(*cached, true);
        } catch (const kit::RecordError&) {
        }
        if (session) {
            startReconnecting();
            co_return session;
        }
    }
    throw *failure;
}

QCoro::Task<std::optional<Session>> AuthController::loadSession() {
    auto same = sameSession();
    auto client = api();
    auto store = storage();
    const auto answer = co_await client->get(QStringLiteral("me"));
    if (!same) co_return std::nullopt;
    Session session = Session::fromJson(answer);
    client->setBranchId(session.branchId);
    co_await store->setBranchId(session.branchId);
    if (!same) co_return std::nullopt;
    co_await store->setCachedSession(answer);
    if (!same) co_return std::nullopt;
    ref().notifier(providers::platformProvider).replace(session.platform);
    // Who the service says this token is: what works for the session on its behalf (the till's
    // uploads) waits for this, never for a session read from the cache.
    // Member by member: GCC 12 destroys the temporaries of a braced aggregate twice in a coroutine.
    if (const auto token = client->token()) {
        Confirmation confirmed;
        confirmed.epoch = epoch_;
        confirmed.session.owner = KeptOwner::of(client->serverUrl(), session);
        confirmed.session.token = *token;
        confirmation_ = std::move(confirmed);
    }
    co_return session;
}

QCoro::Task<> AuthController::refreshAtStart() {
    auto same = sameSession();
    auto client = api();
    auto store = storage();
    if (!client->token()) co_return;
    std::optional<ApiException> failure;
    try {
        auto fresh = co_await loadSession();
        if (fresh && same) setData(std::move(fresh));
        co_return;
    } catch (const ApiException& e) {
        failure = e;
    }
    if (failure->status() == 401 || !same) co_return;  // a 401 was handled by the hook
    if (auto cached = store->cachedSession()) {
        try {
            setData(Session::fromJson(*cached, true));
            startReconnecting();
        } catch (const kit::RecordError&) {
        }
    }
}

QCoro::Task<> AuthController::refresh() {
    auto same = sameSession();
    auto client = api();
    if (!client->token()) co_return;
    std::optional<ApiException> failure;
    try {
        auto fresh = co_await loadSession();
        if (fresh && same) {
            stopReconnecting();
            setData(std::move(fresh));
        }
        co_return;
    } catch (const ApiException& e) {
        failure = e;
    }
    if (failure->status() == 401 || !same) co_return;
    if (!session()) setState(state().withError(std::make_exception_ptr(*failure)));
}

QCoro::Task<> AuthController::switchBranch(qint64 branchId) {
    auto same = sameSession();
    auto store = storage();
    if (!same || !session()) co_return;  // nobody signed in, or signing out: no branch to keep
    api()->setBranchId(branchId);
    co_await store->setBranchId(branchId);
    if (!same) co_return;
    co_await refresh();
}

QCoro::Task<> AuthController::login(QString login, QString password) {
    auto live = this->live();
    auto client = api();
    auto store = storage();
    const QString trimmed = login.trimmed();
    boost::json::object body;
    body["login"] = kit::json::fromQString(trimmed);
    body["password"] = kit::json::fromQString(password);
    body["device_name"] = kit::json::fromQString(deviceName());
    const auto answer = co_await client->post(QStringLiteral("auth/login"), body);
    const auto* token = kit::json::find(answer, "token");
    if (!token || !token->is_string()) throw kit::RecordError("token", "text", token ? kit::json::kindName(*token) : "missing");
    const QString tokenText = kit::json::toQString(token->get_string());
    // A new session begins: whatever the one before still waits for is dropped when it comes.
    ++epoch_;
    const SameSession same(live, this, epoch_);
    std::exception_ptr notKept;
    try {
        co_await store->writeToken(tokenText);
    } catch (...) {
        notKept = std::current_exception();
    }
    if (notKept) {
        // A token the service issued but this computer cannot keep is given up there too, so it
        // does not stay valid with nobody holding it.
        farewell_.post(*client, QStringLiteral("auth/logout"), tokenText, std::nullopt);
        std::rethrow_exception(notKept);
    }
    if (!same) co_return;
    // The new token replaced what an unfinished sign-out left: the next start keeps this session.
    if (store->signOutPending()) {
        co_await store->setSignOutPending(false);
        if (!same) co_return;
    }
    co_await store->setLastLogin(trimmed);
    if (!same) co_return;
    client->setToken(tokenText);
    client->setBranchId(store->branchId());
    auto session = co_await loadSession();
    if (!session || !same || !live) co_return;
    setData(std::move(session));
    ref().notifier(auth_controller::signOutProblemProvider).set(SignOutProblem::Staff, std::nullopt);
}

QCoro::Task<> AuthController::logout() {
    auto live = this->live();
    auto client = api();
    std::optional<QString> token = client->token();
    // At start the client may not hold the token yet; the service is still told with it.
    if (!token) token = co_await storage()->readToken();
    const std::optional<qint64> branch = client->branchId();
    std::exception_ptr failure;
    try {
        co_await signOutLocally();
    } catch (...) {
        failure = std::current_exception();
    }
    if (token) farewell_.post(*client, QStringLiteral("auth/logout"), *token, branch);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AuthController::signOutLocally() {
    auto live = this->live();
    auto client = api();
    auto store = storage();
    // Every call still waiting for the service belongs to the old session from here on, and what
    // starts before this ends has no session to write for.
    ++epoch_;
    ++signingOut_;
    stopReconnecting();
    client->setToken(std::nullopt);
    client->setBranchId(std::nullopt);
    auto steps = auth_controller::forgetMarked(staffSteps(store));
    const auto outcome = co_await std::move(steps);
    --signingOut_;
    // Even when the stores could not forget everything, nobody stays signed in on screen.
    if (live) {
        ref().notifier(auth_controller::signOutProblemProvider).set(SignOutProblem::Staff, outcome.problem);
        setData(std::nullopt);
    }
    outcome.rethrow();
}

QCoro::Task<> AuthController::signOutUnasked() {
    try {
        co_await signOutLocally();
    } catch (const kit::UserError&) {
        // The sign-in page shows it.
    }
}

QCoro::Task<> AuthController::finishSignOut() {
    auto live = this->live();
    auto steps = auth_controller::finishMarked(staffSteps(storage()));
    auto problem = co_await std::move(steps);
    if (!live) co_return;
    ref().notifier(auth_controller::signOutProblemProvider).set(SignOutProblem::Staff, std::move(problem));
}

void AuthController::handleUnauthorized() {
    if (!ref().mounted() || !api()->token() || !session()) return;
    kit::spawn(signOutUnasked());
}

void AuthController::startReconnecting() {
    if (!reconnectTimer_.isActive())
        reconnectTimer_ = kit::repeating(kReconnectMs, [this] { kit::spawn(refresh()); });
    if (!connectivityListener_) {
        if (auto connectivity = platform::registry().find<platform::Connectivity>()) {
            connectivityListener_ = QObject::connect(connectivity.get(), &platform::Connectivity::changed, this,
                                                     [this](const QStringList& kinds) {
                                                         if (!kinds.contains(QStringLiteral("none"))) kit::spawn(refresh());
                                                     });
        }
    }
}

void AuthController::stopReconnecting() {
    reconnectTimer_.stop();
    QObject::disconnect(connectivityListener_);
    connectivityListener_ = {};
}

QString AuthController::deviceName() {
    const QString host = QSysInfo::machineHostName().trimmed();
    if (host.isEmpty()) return QStringLiteral("Moxalune mobile");
    return (QStringLiteral("Windows PC ") + host).trimmed();
}
