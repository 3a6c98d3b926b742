// The support console's own sign-in: the agent, the agent's service client and the controller of the
// agent's state. Independent of the business sign-in: its own ApiClient (no branch, the agent's
// token), its own secret in the secure store, its own 401 hook.
#pragma once

#include "app/core/api_client.h"
#include "app/core/farewell.h"
#include "app/core/providers.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QString>
#include <boost/json/object.hpp>
#include <memory>
#include <optional>

struct Agent {
    qint64 id = 0;
    QString name;
    QString email;
    // The stand-by agent shown while the stored token's profile cannot be loaded.
    bool isPlaceholder = false;

    // The agent map of an answer: "id" an integer (required), "name" and "email" texts.
    static Agent fromJson(const boost::json::object& json);
    // Id 0, "Support team", no e-mail.
    static Agent placeholder();
    bool operator==(const Agent&) const = default;
};

// State: the signed-in agent, the stand-by agent, or nothing (nobody signed in). Never loading while
// login, logout or retry runs, so the route table does not leave the page that called them.
class AgentController : public kit::AsyncNotifier<std::optional<Agent>> {
public:
    // The stored token's agent; the stand-by agent when the service cannot be asked; nothing without
    // a token or when the service refuses it (then the token is forgotten). After a sign-out that
    // could not forget the token, that sign-out is finished instead and nothing is asked.
    QCoro::Task<std::optional<Agent>> build() override;

    // Signs in; a failure reaches the caller and changes nothing. A blank code is not sent. A token
    // the service issued that cannot be kept (an answer without the agent, a store that fails) is
    // signed out on the service ("support/agent/logout"), not left valid.
    QCoro::Task<> login(QString login, QString password, std::optional<QString> code = std::nullopt);
    // Forgets the agent here first, then tells the service with the old token, without waiting for
    // its answer. When the store cannot forget the token, the state is signed out all the same, the
    // sentence goes to auth_controller::signOutProblemProvider and to the caller (a kit::UserError),
    // and the next start finishes the sign-out.
    QCoro::Task<> logout();
    // Reloads the profile while the stand-by agent is shown; a failure of the service is swallowed.
    QCoro::Task<> retry();

    // The agent shown now (the stand-by agent included), if any.
    const Agent* agent() const;

private:
    QCoro::Task<Agent> load();
    QCoro::Task<> signOutLocally();
    // The local part when nobody waits for it (a 401): its failure is on screen already.
    QCoro::Task<> signOutUnasked();
    void handleUnauthorized();
    std::shared_ptr<ApiClient> api() const;
    std::shared_ptr<AppStorage> storage() const;

    // Sends POST "support/agent/logout" with the token the agent client has forgotten.
    Farewell farewell_;
};

namespace agent_controller {

inline const QString kDeviceName = QStringLiteral("Windows PC");

// The console's client, built once on the saved address (or the default) like the business one;
// a later change of the address reaches it at the next start.
inline const kit::Provider<std::shared_ptr<ApiClient>> agentApiProvider{
    "agent_controller.agentApiProvider",
    [](kit::Ref ref) { return providers::makeApiClient(*ref.read(providers::storageProvider)); }};

inline const kit::AsyncNotifierProvider<AgentController> agentProvider{"agent_controller.agentProvider"};

}  // namespace agent_controller
