#include "app/inventory/inventory_common.h"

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
