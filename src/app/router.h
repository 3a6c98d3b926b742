// The route table: which page shows for which path, and the redirect rule that keeps the user on
// the splash while the start-up is not settled, on the sign-in page while signed out, in the
// support console while a support agent is signed in, and in the home shell otherwise.
#pragma once

#include "app/core/agent_controller.h"
#include "app/models/session.h"
#include "kit/container/container.h"
#include "kit/nav/router.h"

#include <QString>
#include <memory>
#include <optional>

namespace router {

using SessionState = kit::AsyncValue<std::optional<Session>>;
using AgentState = kit::AsyncValue<std::optional<Agent>>;

// Where to go from location (a path without query), or none to stay. A state that is loading or
// failed but still holds an earlier value counts as holding it. agent is null when there is no
// agent state at all.
std::optional<QString> authRedirect(const SessionState& session, const QString& location, const AgentState* agent,
                                    bool splashDone);

// The router, built once: it starts at "/splash" and runs the redirect rule again whenever the
// session, the splash time or the support agent's state changes.
std::shared_ptr<kit::Router> makeRouter(kit::Ref ref);
inline const kit::Provider<std::shared_ptr<kit::Router>> routerProvider{"router.routerProvider", makeRouter};

}  // namespace router
