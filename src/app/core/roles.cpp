/*
 * Derives the role from the owner flag and the two dashboard permissions, and the home tabs from
 * that role plus permissions. tabsFor asks roleOf, canUseInventory and canApprove once each. It
 * then places the middle tabs in an order that depends on the role, always between Home and More.
 * The tab builders return fresh HomeTab values on every call.
 */
#include "app/core/roles.h"

#include "app/models/session.h"

#include <QStringList>
#include <algorithm>

namespace roles {

namespace {

// The icon font has one style, so most tabs show the same glyph selected or not.
HomeTab homeTab() { return {QStringLiteral("grid_view"), QStringLiteral("Home"), QStringLiteral("/"), QStringLiteral("grid_view")}; }
HomeTab sellTab() {
    return {QStringLiteral("point_of_sale"), QStringLiteral("Sell"), QStringLiteral("/pos"), QStringLiteral("point_of_sale")};
}
HomeTab salesTab() {
    return {QStringLiteral("receipt_long"), QStringLiteral("Sales"), QStringLiteral("/sales"), QStringLiteral("receipt_long")};
}
HomeTab stockTab() {
    return {QStringLiteral("inventory_2"), QStringLiteral("Stock"), QStringLiteral("/stock"), QStringLiteral("inventory_2")};
}
HomeTab approvalsTab() {
    return {QStringLiteral("task_alt"), QStringLiteral("Approvals"), QStringLiteral("/approvals"), QStringLiteral("task_alt")};
}
// More is the only tab whose selected glyph differs from its icon.
HomeTab moreTab() { return {QStringLiteral("menu"), QStringLiteral("More"), QStringLiteral("/more"), QStringLiteral("menu_open")}; }

}  // namespace

AppRole roleOf(const Session& session) {
    // The owner flag or the executive dashboard wins over the branch dashboard, so a user who
    // holds both permissions is owner.
    if (session.user.isOwner || session.can(QStringLiteral("dashboard.executive"))) return AppRole::owner;
    if (session.can(QStringLiteral("dashboard.branch"))) return AppRole::manager;
    return AppRole::salesRep;
}

bool canApprove(const Session& session) {
    // Plain stock.transfer is in this list too, so a user who may transfer counts as able to
    // approve.
    static const QStringList permissions{
        QStringLiteral("stock.adjust.approve"), QStringLiteral("stock.transfer.approve"), QStringLiteral("stock.transfer"),
        QStringLiteral("sales.void.approve"),   QStringLiteral("sales.return.approve"),
    };
    return std::any_of(permissions.begin(), permissions.end(), [&](const QString& p) { return session.can(p); });
}

bool canUseInventory(const Session* session) {
    // Without a session nothing is allowed, so tabsFor gets no Stock tab.
    if (!session) return false;
    static const QStringList permissions{
        QStringLiteral("stock.view"),     QStringLiteral("stock.adjust"),          QStringLiteral("stock.adjust.approve"),
        QStringLiteral("stock.transfer"), QStringLiteral("stock.transfer.approve"), QStringLiteral("stock.take"),
        QStringLiteral("products.create"), QStringLiteral("products.update"),
    };
    return std::any_of(permissions.begin(), permissions.end(), [&](const QString& p) { return session->can(p); });
}

QList<HomeTab> tabsFor(const Session* session) {
    QList<HomeTab> tabs{homeTab()};
    if (session) {
        const AppRole role = roleOf(*session);
        const bool sell = session->can(QStringLiteral("pos.access"));
        const bool sales = session->can(QStringLiteral("sales.view_own")) || session->can(QStringLiteral("sales.view_all"));
        const bool stock = canUseInventory(session);
        // Sales reps never get Approvals, whatever they hold. The Sales tab appears only in the
        // salesRep case, so owners and managers never see it.
        const bool approve = canApprove(*session) && role != AppRole::salesRep;
        // With sell, stock and approve all true, an owner gets Home, Stock, Approvals, Sell, More.
        // A manager gets Home, Sell, Stock, Approvals, More.
        switch (role) {
        case AppRole::owner:
            if (stock) tabs << stockTab();
            if (approve) tabs << approvalsTab();
            if (sell) tabs << sellTab();
            break;
        case AppRole::manager:
            if (sell) tabs << sellTab();
            if (stock) tabs << stockTab();
            if (approve) tabs << approvalsTab();
            break;
        case AppRole::salesRep:
            if (sell) tabs << sellTab();
            if (sales) tabs << salesTab();
            if (stock) tabs << stockTab();
            break;
        }
    }
    tabs << moreTab();
    return tabs;
}

}  // namespace roles
