/*
 * Sends the business's receipt-logo choice to the service; the free coroutine holds its own copy
 * of the client pointer while the PUT runs.
 */
#include "app/core/business_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<> putReceiptLogo(std::shared_ptr<ApiClient> api, QString key) {
    boost::json::object body;
    body["receipt_logo"] = kit::json::fromQString(key);
    co_await api->put(QStringLiteral("business/receipt-logo"), body);
}

}  // namespace

QCoro::Task<> BusinessClient::setReceiptLogo(QString key) const { return putReceiptLogo(api_, std::move(key)); }
