// The user's role and the home tabs that the role and the permissions allow.
#pragma once

#include <QList>
#include <QString>

struct Session;

// Ranked: owner is the highest.
enum class AppRole { salesRep, manager, owner };

// One tab of the home shell. Icons are Material icon names ("point_of_sale"); `selected` is shown
// while the tab is the current one.
struct HomeTab {
    QString icon;
    QString label;
    QString path;
    QString selected;

    bool operator==(const HomeTab&) const = default;
};

namespace roles {

AppRole roleOf(const Session& session);
// Holds any of the approval permissions (adjustments, transfers, voids, returns).
bool canApprove(const Session& session);
// Whether the session may use any inventory page: it holds one of the stock or product
// permissions. False without a session.
bool canUseInventory(const Session* session);
// In display order: Home first, More last. Without a session: Home and More.
QList<HomeTab> tabsFor(const Session* session);

}  // namespace roles
