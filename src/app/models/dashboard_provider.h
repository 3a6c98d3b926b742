// Which period and which branch the dashboard shows.
#pragma once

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
}  // namespace dashboard_provider
