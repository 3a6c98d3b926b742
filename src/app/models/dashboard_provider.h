// Which period and which branch the dashboard shows.
#pragma once

#include "app/models/dashboard.h"
#include "kit/container/container.h"

#include <QString>
#include <optional>

struct DashboardQuery {
    std::optional<qint64> branchId;  // nothing: all branches
    QString period;                  // one of the keys of the answer's "periods"

    bool operator==(const DashboardQuery&) const = default;
};

// Holds the query for the rest of the run: leaving the tab, switching the branch or signing out
// keeps it.
class DashboardQueryController : public kit::Notifier<DashboardQuery> {
public:
    DashboardQuery build() override;
    DashboardQuery setPeriod(QString period);
    DashboardQuery setBranch(std::optional<qint64> branchId);
};

namespace dashboard_provider {
inline const kit::NotifierProvider<DashboardQueryController> dashboardQueryProvider{
    "dashboard_provider.dashboardQueryProvider"};

// GET "dashboard" for the query, in the session's active branch. Rebuilt when the query or the
// active branch id changes (not on other changes of the session); dropped when no screen watches it.
QCoro::Task<DashboardData> loadDashboard(kit::Ref ref);
inline const kit::FutureProvider<DashboardData> dashboardProvider{"dashboard_provider.dashboardProvider",
                                                                  loadDashboard, kit::AutoDispose};
}  // namespace dashboard_provider
