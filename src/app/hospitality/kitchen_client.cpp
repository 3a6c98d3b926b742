#include "app/hospitality/kitchen_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<boost::json::array> fetchKitchenOrders(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("restaurant/kitchen"));
    const auto* orders = answer.if_contains("orders");
    co_return orders && orders->is_array() ? orders->as_array() : boost::json::array();
}

QCoro::Task<> patchKitchenOrder(std::shared_ptr<ApiClient> api, QString orderId, QString action) {
    boost::json::object body;
    body["action"] = kit::json::fromQString(action);
    co_await api->patch(QStringLiteral("restaurant/kitchen/") + api_client::pathSegment(orderId), body);
}

}  // namespace

QCoro::Task<boost::json::array> KitchenClient::orders() const { return fetchKitchenOrders(api_); }

QCoro::Task<> KitchenClient::move(QString orderId, QString action) const {
    return patchKitchenOrder(api_, std::move(orderId), std::move(action));
}
