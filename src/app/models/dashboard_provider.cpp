/*
 * Holds the dashboard's period and branch as notifier state and loads the dashboard answer for
 * them. Each setter builds the next query from the current state, stores it and returns it.
 * loadDashboard is rebuilt on a new query or a new active branch id; it sends the period and any
 * branch, then reads the answer into DashboardData.
 */
#include "app/models/dashboard_provider.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"

DashboardQuery DashboardQueryController::build() { return {std::nullopt, QStringLiteral("today")}; }

DashboardQuery DashboardQueryController::setPeriod(QString period) {
    DashboardQuery next{state().branchId, std::move(period)};
    setState(next);
    return next;
}

DashboardQuery DashboardQueryController::setBranch(std::optional<qint64> branchId) {
    DashboardQuery next{branchId, state().period};
    setState(next);
    return next;
}

namespace dashboard_provider {

QCoro::Task<DashboardData> loadDashboard(kit::Ref ref) {
    const DashboardQuery query = ref.watch(dashboardQueryProvider);
    // Only the active branch of the session matters here, not its other changes.
    (void)ref.watch(auth_controller::authProvider, [](const kit::AsyncValue<std::optional<Session>>& state) {
        const auto* session = state.valueOrNull();
        return session && *session ? (*session)->branchId : std::optional<qint64>();
    });
    auto api = ref.read(providers::apiClientProvider);
    ApiClient::Query parameters{{QStringLiteral("period"), query.period}};
    // Without a branch id the request carries only the period, which stands for all branches.
    if (query.branchId) parameters.append({QStringLiteral("branch"), *query.branchId});
    const auto answer = co_await api->get(QStringLiteral("dashboard"), parameters);
    co_return DashboardData::fromJson(answer);
}

}  // namespace dashboard_provider
