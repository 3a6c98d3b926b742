/*
 * Builds the client's router: the route table, the redirect rule and what reruns that rule.
 * authRedirect decides, from the session, the agent state, whether the splash is done and the
 * location asked for, whether to send the user elsewhere; it reads nothing else. makeRouter's
 * redirect reads those three providers fresh on each navigation and passes them to authRedirect.
 * Listeners on the same three providers bump a refresh counter, so the router reruns the rule
 * whenever any of them changes.
 */
#include "app/router.h"

#include "app/core/auth_controller.h"
#include "app/features/auth/login_screen.h"
#include "app/features/auth/splash_screen.h"
#include "app/features/business/sales_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/home/home_shell.h"
#include "app/features/home/more_screen.h"
#include "app/features/home/notifications_screen.h"
#include "app/features/inventory/approvals_screen.h"
#include "app/features/inventory/inventory_screen.h"
#include "app/features/pos/pos_screen.h"
#include "app/features/support_agent/agent_conversation_screen.h"
#include "app/features/support_agent/agent_inbox_screen.h"
#include "app/features/support_agent/agent_login_screen.h"

namespace router {

namespace {

const QString kSplashPath = QStringLiteral("/splash");
const QString kLoginPath = QStringLiteral("/login");
const QString kAgentPath = QStringLiteral("/agent");
const QString kAgentLoginPath = QStringLiteral("/agent/login");
const QString kHomePath = QStringLiteral("/");

// None when already on the splash, so the rule never redirects the splash to itself.
std::optional<QString> toSplash(const QString& location) {
    if (location == kSplashPath) return std::nullopt;
    return kSplashPath;
}

// Pages keep a pointer to the container, which must outlive every page the router builds.
template <typename Screen>
kit::PageBuilder pageOf(kit::Container* container) {
    return [container](const kit::RouteMatch&) -> QWidget* { return new Screen(*container); };
}

}  // namespace

// Checks run in order: the splash first, then loading states, then a signed-in agent, then the
// user session. For example, a signed-in agent at "/pos" goes to "/agent", and so does one at
// "/agent/login", since that path is outside the agent area; with no agent and no user, "/stock"
// goes to "/login"; a signed-in user at "/login" goes to "/".
std::optional<QString> authRedirect(const SessionState& session, const QString& location, const AgentState* agent,
                                    bool splashDone) {
    const bool agentArea = location.startsWith(kAgentPath) && location != kAgentLoginPath;
    if (!splashDone) return toSplash(location);
    // Only while there is no value: a session that reloads or fails after having a value keeps the
    // current page.
    if (!session.hasValue() && (session.isLoading() || session.hasError())) return toSplash(location);
    // A null agent skips every agent check.
    if (agent && agent->isLoading() && !agent->hasValue()) return toSplash(location);

    const auto* signedInAgent = agent ? agent->valueOrNull() : nullptr;
    // A signed-in agent outranks any user session: they stay inside the agent area.
    if (signedInAgent && *signedInAgent) {
        if (agentArea) return std::nullopt;
        return kAgentPath;
    }
    const auto* value = session.valueOrNull();
    // No session, or an empty one: only the two login pages may be shown.
    if (!value || !*value) {
        if (location == kLoginPath || location == kAgentLoginPath) return std::nullopt;
        return kLoginPath;
    }
    // A signed-in user never stays on the splash or a login page.
    if (location == kSplashPath || location == kLoginPath || location == kAgentLoginPath) return kHomePath;
    return std::nullopt;
}

std::shared_ptr<kit::Router> makeRouter(kit::Ref ref) {
    kit::Container* container = &ref.container();

    kit::RouterConfig config;
    config.initialLocation = kSplashPath;
    // Routes inside the ShellRoute are shown within one HomeShell; the others stand alone.
    config.routes = {
        kit::Route{kSplashPath, pageOf<SplashScreen>(container)},
        kit::Route{kLoginPath,
                   [container](const kit::RouteMatch&) -> QWidget* {
                       auto* page = new LoginScreen(*container);
                       // The router is read from the container when the signal fires, not when the
                       // page is built.
                       QObject::connect(page, &LoginScreen::goRequested, page, [container](const QString& to) {
                           container->read(routerProvider)->go(to);
                       });
                       return page;
                   }},
        kit::Route{QStringLiteral("/notifications"), pageOf<NotificationsScreen>(container)},
        kit::Route{kAgentLoginPath, pageOf<AgentLoginScreen>(container)},
        kit::Route{kAgentPath, pageOf<AgentInboxScreen>(container)},
        kit::Route{QStringLiteral("/agent/c/:id"),
                   [container](const kit::RouteMatch& m) -> QWidget* {
                       bool ok = false;
                       const qint64 id = m.param(QStringLiteral("id")).toLongLong(&ok);
                       // A non-numeric id, such as "/agent/c/abc", gives no screen.
                       return ok ? new AgentConversationScreen(*container, id) : nullptr;  // null: the error page
                   }},
        kit::ShellRoute{[container](const kit::RouteMatch&) { return new HomeShell(*container); },
                        {
                            kit::Route{kHomePath, pageOf<DashboardScreen>(container)},
                            kit::Route{QStringLiteral("/pos"), pageOf<PosScreen>(container)},
                            kit::Route{QStringLiteral("/sales"),
                                       [container](const kit::RouteMatch&) -> QWidget* {
                                           return new SalesScreen(*container, QString());
                                       }},
                            kit::Route{QStringLiteral("/stock"), pageOf<InventoryScreen>(container)},
                            kit::Route{QStringLiteral("/approvals"), pageOf<ApprovalsScreen>(container)},
                            kit::Route{QStringLiteral("/more"), pageOf<MoreScreen>(container)},
                        }},
    };
    // Reads the providers anew each time, so the rule sees their current values, not those at
    // build time.
    config.redirect = [container](const kit::RouteMatch& m) {
        const SessionState session = container->read(auth_controller::authProvider);
        const AgentState agent = container->read(agent_controller::agentProvider);
        const bool splashDone = container->read(splash_screen::splashShownProvider);
        return authRedirect(session, m.path, &agent, splashDone);
    };

    auto router = std::make_shared<kit::Router>(std::move(config));
    // The counter goes with the router; every change of what the rule reads bumps it.
    auto* counter = new kit::RefreshCounter(router.get());
    router->refreshOn(counter);
    // Each of the three sources the rule reads bumps the counter on change, so the redirect
    // reruns.
    ref.listen(auth_controller::authProvider, [counter](const auto&) { counter->bump(); });
    ref.listen(splash_screen::splashShownProvider, [counter](const auto&) { counter->bump(); });
    ref.listen(agent_controller::agentProvider, [counter](const auto&) { counter->bump(); });
    return router;
}

}  // namespace router
