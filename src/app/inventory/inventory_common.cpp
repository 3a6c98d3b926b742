/*
 * Builds the signed-in business's Money from the session's currency symbol, and turns optional
 * moments into short local dates for the inventory lists.
 */
#include "app/inventory/inventory_common.h"

#include "app/core/auth_controller.h"
#include "app/models/session.h"
#include "kit/format/format.h"

Money inventory_common::moneyOf(kit::Container& container) {
    const auto state = container.read(auth_controller::authProvider);
    const auto* session = state.valueOrNull();
    // A missing state value and a state that holds no session both fall back to the default
    // symbol.
    return Money(session && *session ? (*session)->business.currencySymbol : QStringLiteral("₦"));
}

QString inventory_common::shortDate(const std::optional<QDateTime>& moment) {
    if (!moment || !moment->isValid()) return QString();
    return kit::format::date(moment->toLocalTime(), QStringLiteral("d MMM y, h:mm a"));
}
