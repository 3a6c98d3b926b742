#include "app/inventory/inventory_common.h"

#include "app/core/auth_controller.h"
#include "kit/format/format.h"

#include "app/models/session.h"

#include <QStringList>
#include <algorithm>

namespace inventory_common {

bool canUseInventory(const Session* session) {
    if (!session) return false;
    static const QStringList permissions{
        QStringLiteral("stock.view"),     QStringLiteral("stock.adjust"),          QStringLiteral("stock.adjust.approve"),
        QStringLiteral("stock.transfer"), QStringLiteral("stock.transfer.approve"), QStringLiteral("stock.take"),
        QStringLiteral("products.create"), QStringLiteral("products.update"),
    };
    return std::any_of(permissions.begin(), permissions.end(), [&](const QString& p) { return session->can(p); });
}

}  // namespace inventory_common

Money inventory_common::moneyOf(kit::Container& container) {
    const auto state = container.read(auth_controller::authProvider);
    const auto* session = state.valueOrNull();
    return Money(session && *session ? (*session)->business.currencySymbol : QStringLiteral("₦"));
}

QString inventory_common::shortDate(const std::optional<QDateTime>& moment) {
    if (!moment || !moment->isValid()) return QString();
    return kit::format::date(moment->toLocalTime(), QStringLiteral("d MMM y, h:mm a"));
}
