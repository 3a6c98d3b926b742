#include "app/core/agent_controller.h"

#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "kit/json/read.h"

Agent Agent::fromJson(const boost::json::object& json) {
    Agent agent;
    agent.id = kit::json::requireInt(json, "id");
    agent.name = kit::json::strictString(json, "name");
    agent.email = kit::json::strictString(json, "email");
    return agent;
}

Agent Agent::placeholder() {
    Agent agent;
    agent.name = QStringLiteral("Support team");
    agent.isPlaceholder = true;
    return agent;
}

namespace {

auth_controller::SignOutSteps agentSteps(std::shared_ptr<AppStorage> store) {
    return {[store](bool on) { return store->setAgentSignOutPending(on); },
            [store] { return store->writeAgentToken(std::nullopt); }};
}

}  // namespace

std::shared_ptr<ApiClient> AgentController::api() const { return ref().read(agent_controller::agentApiProvider); }
std::shared_ptr<AppStorage> AgentController::storage() const { return ref().read(providers::storageProvider); }

const Agent* AgentController::agent() const {
    const auto* value = state().valueOrNull();
    return value && *value ? &**value : nullptr;
}

QCoro::Task<std::optional<Agent>> AgentController::build() {
    auto live = this->live();
    auto client = api();
    auto store = storage();
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    client->setOnUnauthorized([weak] {
        if (auto self = std::static_pointer_cast<AgentController>(weak.lock())) self->handleUnauthorized();
    });

    // The last run's sign-out could not forget the token: nobody is signed in with it.
    if (store->agentSignOutPending()) {
        auto finish = auth_controller::finishMarked(agentSteps(store));
        auto problem = co_await std::move(finish);
        if (live) ref().notifier(auth_controller::signOutProblemProvider).set(SignOutProblem::Agent, std::move(problem));
        co_return std::nullopt;
    }

    auto read = store->readAgentToken();
    const std::optional<QString> token = co_await std::move(read);
    if (!live || !token) co_return std::nullopt;
    client->setToken(token);

    std::optional<ApiException> failure;
    try {
        co_return co_await load();
    } catch (const ApiException& e) {
        failure = e;
    }
    const auto status = failure->status();
    if (status == 401 || status == 403) {
        auto forget = store->writeAgentToken(std::nullopt);
        co_await std::move(forget);
        client->setToken(std::nullopt);
        co_return std::nullopt;
    }
    // The service could not be asked: the console opens and loads the real agent later.
    co_return Agent::placeholder();
}

QCoro::Task<Agent> AgentController::load() {
    auto client = api();
    auto answer = co_await client->get(QStringLiteral("support/agent/me"));
    co_return Agent::fromJson(kit::json::requireObject(answer, "agent"));
}

QCoro::Task<> AgentController::login(QString login, QString password, std::optional<QString> code) {
    auto live = this->live();
    auto client = api();
    auto store = storage();
    boost::json::object body;
    body["login"] = kit::json::fromQString(login.trimmed());
    body["password"] = kit::json::fromQString(password);
    body["device_name"] = kit::json::fromQString(agent_controller::kDeviceName);
    if (code && !code->trimmed().isEmpty()) body["code"] = kit::json::fromQString(code->trimmed());
    const auto answer = co_await client->post(QStringLiteral("support/agent/login"), body);
    const auto* issued = kit::json::find(answer, "token");
    std::optional<Agent> agent;
    std::exception_ptr failure;
    try {
        // Both are read before anything is kept, so a malformed answer leaves nobody half signed in.
        const QString token = kit::json::requireString(answer, "token");
        agent = Agent::fromJson(kit::json::requireObject(answer, "agent"));
        auto keep = store->writeAgentToken(token);
        co_await std::move(keep);
        // The new token replaced what an unfinished sign-out left: the next start keeps this agent.
        if (store->agentSignOutPending()) {
            auto unmark = store->setAgentSignOutPending(false);
            co_await std::move(unmark);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A token the service issued but this computer cannot keep is given up there too, so it
        // does not stay valid with nobody holding it.
        if (issued && issued->is_string())
            farewell_.post(*client, QStringLiteral("support/agent/logout"), kit::json::toQString(issued->get_string()));
        std::rethrow_exception(failure);
    }
    const QString token = kit::json::toQString(issued->get_string());
    client->setToken(token);
    if (!live) co_return;
    setData(std::move(*agent));
    ref().notifier(auth_controller::signOutProblemProvider).set(SignOutProblem::Agent, std::nullopt);
}

QCoro::Task<> AgentController::logout() {
    auto live = this->live();
    auto client = api();
    const std::optional<QString> token = client->token();
    std::exception_ptr failure;
    try {
        co_await signOutLocally();
    } catch (...) {
        failure = std::current_exception();
    }
    // The service hears of it once the agent is forgotten here, and nothing waits for its answer.
    if (token) farewell_.post(*client, QStringLiteral("support/agent/logout"), *token);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AgentController::retry() {
    auto live = this->live();
    std::optional<Agent> fresh;
    try {
        fresh = co_await load();
    } catch (const ApiException&) {
        // The stand-by agent stays; a 401 has already signed out through the hook.
    }
    // Only the stand-by agent is replaced: a sign-out (or a sign-in) meanwhile stands.
    if (!fresh || !live) co_return;
    if (const Agent* shown = agent(); shown && shown->isPlaceholder) setData(std::move(*fresh));
}

QCoro::Task<> AgentController::signOutLocally() {
    auto live = this->live();
    auto client = api();
    auto store = storage();
    // Nothing more goes out with the token; an answer still on its way belongs to nobody.
    client->setToken(std::nullopt);
    auto steps = auth_controller::forgetMarked(agentSteps(store));
    const auto outcome = co_await std::move(steps);
    // Even when the store could not forget the token, nobody stays signed in on screen; the
    // sign-in page, where the route table leads, says what is left.
    if (live) {
        ref().notifier(auth_controller::signOutProblemProvider).set(SignOutProblem::Agent, outcome.problem);
        setData(std::nullopt);
    }
    outcome.rethrow();
}

QCoro::Task<> AgentController::signOutUnasked() {
    try {
        co_await signOutLocally();
    } catch (const kit::UserError&) {
        // The sign-in page shows it.
    }
}

void AgentController::handleUnauthorized() {
    // While a build runs it handles the refusal itself.
    if (!ref().mounted() || state().isLoading() || !api()->token() || !agent()) return;
    kit::spawn(signOutUnasked());
}
