/*
 * Reads the kitchen board's orders and sends one order's move. The KitchenClient methods pass api_
 * to free coroutines, which keep their own copy of the shared pointer.
 */
#include "app/hospitality/kitchen_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<QList<KitchenOrder>> fetchKitchenOrders(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("restaurant/kitchen"));
    QList<KitchenOrder> read;
    // A missing "orders", or one that is not a list, gives an empty list; entries that are not
    // objects are skipped.
    if (const auto* orders = answer.if_contains("orders"); orders && orders->is_array()) {
        for (const boost::json::value& order : orders->as_array()) {
            if (order.is_object()) read.append(KitchenOrder::fromJson(order.as_object()));
        }
    }
    co_return read;
}

QCoro::Task<> patchKitchenOrder(std::shared_ptr<ApiClient> api, QString orderId, QString action) {
    boost::json::object body;
    body["action"] = kit::json::fromQString(action);
    // The order id goes through api_client::pathSegment before it is joined to the path, and the
    // PATCH answer is discarded.
    co_await api->patch(QStringLiteral("restaurant/kitchen/") + api_client::pathSegment(orderId), body);
}

}  // namespace

QCoro::Task<QList<KitchenOrder>> KitchenClient::orders() const { return fetchKitchenOrders(api_); }

QCoro::Task<> KitchenClient::move(QString orderId, QString action) const {
    return patchKitchenOrder(api_, std::move(orderId), std::move(action));
}
