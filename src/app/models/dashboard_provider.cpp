#include "app/models/dashboard_provider.h"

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
