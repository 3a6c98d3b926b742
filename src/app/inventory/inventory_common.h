// What the inventory pages share with the rest of the client: the business's money and
// the short date of their lists.
#pragma once

#include "app/core/money.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kit {
class Container;
}

namespace inventory_common {

// The Money of the signed-in business, read once (not watched); "₦" without a session.
Money moneyOf(kit::Container& container);

// "d MMM y, h:mm a" in local time (5 Mar 2024, 3:07 PM); the empty text for none.
QString shortDate(const std::optional<QDateTime>& moment);

}  // namespace inventory_common
