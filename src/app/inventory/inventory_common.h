// What the inventory pages share with the rest of the client: who may use them, the business's money and
// the short date of their lists.
#pragma once

#include "app/core/money.h"

#include <QDateTime>
#include <QString>
#include <optional>

struct Session;
namespace kit {
class Container;
}

namespace inventory_common {

// Whether the session may use any inventory page: it holds one of the stock or product
// permissions. False without a session.
bool canUseInventory(const Session* session);

// The Money of the signed-in business, read once (not watched); "₦" without a session.
Money moneyOf(kit::Container& container);

// "d MMM y, h:mm a" in local time (5 Mar 2024, 3:07 PM); the empty text for none.
QString shortDate(const std::optional<QDateTime>& moment);

}  // namespace inventory_common
