#include "app/core/auth_controller.h"

#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/core/providers.h"
#include "kit/json/read.h"
#include "platform/connectivity.h"
#include "platform/platform_services.h"

#include <QSysInfo>

std::shared_ptr<ApiClient> AuthController::api() const { return ref().read(providers::apiClientProvider); }
std::shared_ptr<AppStorage> AuthController::storage() const { return ref().read(providers::storageProvider); }

const Session* AuthController::session() const {
    const auto* value = state().valueOrNull();
    return value && *value ? &**value : nullptr;
}

QCoro::Task<std::optional<Session>> AuthController::build() {
    auto live = this->live();
    auto r = ref();
    r.onDispose([this] { stopReconnecting(); });
    auto client = api();
    auto store = storage();
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    client->setOnUnauthorized([weak] {
        if (auto self = std::static_pointer_cast<AuthController>(weak.lock())) self->handleUnauthorized();
    });

    const auto token = co_await store->readToken();
    if (!live || !token) co_return std::nullopt;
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
        co_return co_await loadSession();
    } catch (const ApiException& e) {
        failure = e;
    }
    if (failure->status() == 401) {
        co_await store->clearSession();
        client->setToken(std::nullopt);
        co_return std::nullopt;
    }
    if (auto cached = store->cachedSession(); cached && live) {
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

QCoro::Task<Session> AuthController::loadSession() {
    auto live = this->live();
    auto client = api();
    auto store = storage();
    const auto answer = co_await client->get(QStringLiteral("me"));
    Session session = Session::fromJson(answer);
    client->setBranchId(session.branchId);
    co_await store->setBranchId(session.branchId);
    co_await store->setCachedSession(answer);
    if (live) ref().notifier(providers::platformProvider).replace(session.platform);
    co_return session;
}

QCoro::Task<> AuthController::refreshAtStart() {
    auto live = this->live();
    auto client = api();
    auto store = storage();
    if (!client->token()) co_return;
    std::optional<ApiException> failure;
    try {
        Session fresh = co_await loadSession();
        if (live) setData(std::move(fresh));
        co_return;
    } catch (const ApiException& e) {
        failure = e;
    }
    if (failure->status() == 401 || !live) co_return;  // a 401 was handled by the hook
    if (auto cached = store->cachedSession()) {
        try {
            setData(Session::fromJson(*cached, true));
            startReconnecting();
        } catch (const kit::RecordError&) {
        }
    }
}

QCoro::Task<> AuthController::refresh() {
    auto live = this->live();
    auto client = api();
    if (!client->token()) co_return;
    std::optional<ApiException> failure;
    try {
        Session fresh = co_await loadSession();
        if (live) {
            stopReconnecting();
            setData(std::move(fresh));
        }
        co_return;
    } catch (const ApiException& e) {
        failure = e;
    }
    if (failure->status() == 401 || !live) co_return;
    if (!session()) setState(state().withError(std::make_exception_ptr(*failure)));
}

QCoro::Task<> AuthController::switchBranch(qint64 branchId) {
    auto live = this->live();
    auto store = storage();
    api()->setBranchId(branchId);
    co_await store->setBranchId(branchId);
    if (!live) co_return;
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
    co_await store->writeToken(tokenText);
    co_await store->setLastLogin(trimmed);
    client->setToken(tokenText);
    client->setBranchId(store->branchId());
    Session session = co_await loadSession();
    if (live) setData(std::move(session));
}

QCoro::Task<> AuthController::logout() {
    auto live = this->live();
    auto client = api();
    try {
        co_await client->post(QStringLiteral("auth/logout"));
    } catch (const ApiException&) {
        // Signing out must work offline too.
    }
    if (!live) co_return;
    co_await signOutLocally();
}

QCoro::Task<> AuthController::signOutLocally() {
    auto live = this->live();
    auto client = api();
    auto store = storage();
    stopReconnecting();
    std::exception_ptr failure;
    try {
        co_await store->clearSession();
    } catch (...) {
        failure = std::current_exception();
    }
    // Even when the stores could not forget everything, nobody stays signed in on screen.
    client->setToken(std::nullopt);
    client->setBranchId(std::nullopt);
    if (live) setData(std::nullopt);
    if (failure) std::rethrow_exception(failure);
}

void AuthController::handleUnauthorized() {
    if (!ref().mounted() || !api()->token() || !session()) return;
    kit::spawn(signOutLocally());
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
