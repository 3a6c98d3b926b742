/*
 * Implements CustomersClient by handing each call to a free coroutine that builds the request,
 * awaits the shared ApiClient and reads the JSON answer into the models. The public methods only
 * forward, so they are not coroutines themselves; the coroutines take the api_ and changes_ shared
 * pointers and the filter, draft or payment as by-value parameters, which live in the coroutine's
 * frame until the task ends. Reads go straight from answer to model. The two writes, saving a
 * customer and taking a payment, tell RecordChanges which records changed once the service's
 * answer has been awaited, so that open pages load them again.
 */
#include "app/business/customers_client.h"

#include "kit/json/json.h"

namespace {

// "page" is always sent; "show" is set to "owing" only when the filter asks for it; "search" is
// sent only when trimming leaves text, so "  ab " goes as "ab" and "   " is left out.
QCoro::Task<PageOf<CustomerRow>> fetchCustomers(std::shared_ptr<ApiClient> api, CustomersFilter filter, int page) {
    ApiClient::Query query{{QStringLiteral("page"), page}};
    if (filter.owing) query.append({QStringLiteral("show"), QStringLiteral("owing")});
    const QString search = filter.search.trimmed();
    if (!search.isEmpty()) query.append({QStringLiteral("search"), search});
    const boost::json::object answer = co_await api->get(QStringLiteral("customers"), query);
    co_return PageOf<CustomerRow>::fromJson(answer, &CustomerRow::fromJson);
}

QCoro::Task<CustomerDetail> fetchCustomer(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("customers/") + QString::number(id));
    // Only the answer's "customer" object is read; the rest of the answer is ignored.
    co_return CustomerDetail::fromJson(kit::json::requireObject(answer, "customer"));
}

// The groups of the options answer: map items with an integer "id", names in their text form.
QList<IdName> groupsOf(const boost::json::object& answer) {
    // A missing "groups", or one that is not an array, gives an empty list rather than an error.
    // Items that are not objects are skipped; object items go through requireInt for their id.
    QList<IdName> groups;
    const auto* list = answer.if_contains("groups");
    if (!list || !list->is_array()) return groups;
    for (const auto& item : list->as_array()) {
        if (!item.is_object()) continue;
        const auto& map = item.as_object();
        groups.append({kit::json::requireInt(map, "id"), kit::json::textFormOf(map, "name")});
    }
    return groups;
}

// This is as tolerant as groupsOf: no usable "methods" gives an empty list. "account_type" set to
// null or left out leaves the method's type none, so
// {"key":"cash","label":"Cash","account_type":null} has no type.
QList<PaymentMethod> methodsOf(const boost::json::object& answer) {
    QList<PaymentMethod> methods;
    const auto* list = answer.if_contains("methods");
    if (!list || !list->is_array()) return methods;
    for (const auto& item : list->as_array()) {
        if (!item.is_object()) continue;
        const auto& map = item.as_object();
        PaymentMethod method{kit::json::textFormOf(map, "key"), kit::json::textFormOf(map, "label"), std::nullopt};
        if (!kit::json::isNullOrAbsent(kit::json::find(map, "account_type"))) method.type = kit::json::textFormOf(map, "account_type");
        methods.append(method);
    }
    return methods;
}

QCoro::Task<QList<IdName>> fetchGroups(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("customers/options"));
    co_return groupsOf(answer);
}

QCoro::Task<PaymentOptions> fetchPaymentOptions(std::shared_ptr<ApiClient> api) {
    // This fetches the same "customers/options" as fetchGroups, anew on each call; nothing is
    // cached between groups() and paymentOptions().
    const boost::json::object answer = co_await api->get(QStringLiteral("customers/options"));
    PaymentOptions options{methodsOf(answer), models::accountsFrom(answer.if_contains("accounts"))};
    co_return options;
}

// "name" is always sent as trimmed text, even when nothing is left. The other texts go through
// textOrNull. "is_active" is always present, and "opening_balance" only when the draft has one.
boost::json::object customerBody(const CustomerDraft& draft) {
    using area_client::textOrNull;
    boost::json::object body;
    body["name"] = kit::json::fromQString(draft.name.trimmed());
    body["phone"] = textOrNull(draft.phone);
    body["email"] = textOrNull(draft.email);
    body["address"] = textOrNull(draft.address);
    body["customer_group_id"] = area_client::idOrNull(draft.groupId);
    body["credit_limit"] = area_client::numberOrNull(draft.creditLimit);
    body["notes"] = textOrNull(draft.notes);
    body["is_active"] = draft.isActive;
    if (draft.openingBalance) body["opening_balance"] = *draft.openingBalance;
    return body;
}

QCoro::Task<CustomerSaved> saveCustomer(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes, std::optional<qint64> id,
                                        CustomerDraft draft) {
    const boost::json::object body = customerBody(draft);
    boost::json::object answer;
    // An id means an edit of that customer (PUT); no id means a new one (POST).
    if (id) {
        answer = co_await api->put(QStringLiteral("customers/") + QString::number(*id), body);
    } else {
        answer = co_await api->post(QStringLiteral("customers"), body);
    }
    // The customer's page and the list load it again.
    changes->stored(record_changes::kCustomer, id);
    CustomerSaved saved{id, area_client::messageOf(answer)};
    // An edit keeps the id it was given. A new customer's id is read from the answer's
    // "customer"."id"; a RecordError there leaves it none rather than failing the save, since the
    // customer is already stored.
    if (!id) {
        try {
            saved.id = kit::json::requireInt(kit::json::requireObject(answer, "customer"), "id");
        } catch (const kit::RecordError&) {
            // An answer without the new customer leaves its id unknown.
        }
    }
    co_return saved;
}

QCoro::Task<std::optional<QString>> postPayment(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes, qint64 customerId,
                                                CustomerPayment payment) {
    // The account, method and amount are always sent; "sale_id" only when a sale is paid for.
    boost::json::object body;
    body["money_account_id"] = payment.accountId;
    body["method"] = kit::json::fromQString(payment.method);
    body["amount"] = payment.amount;
    if (payment.saleId) body["sale_id"] = *payment.saleId;
    const QString reference = payment.reference.trimmed();
    if (!reference.isEmpty()) body["payment_reference"] = kit::json::fromQString(reference);
    const boost::json::object answer =
        co_await api->post(QStringLiteral("customers/") + QString::number(customerId) + QStringLiteral("/payments"), body);
    // The customer's page (and the sale's) show the new balance.
    changes->stored(record_changes::kCustomer, customerId);
    // A payment on account tells only the customer; a payment for a sale tells the sale as well.
    if (payment.saleId) changes->stored(record_changes::kSale, *payment.saleId);
    co_return area_client::messageOf(answer);
}

}  // namespace

// The filter and the drafts are moved into the coroutine's parameters, and the task holds its own
// copy of the shared pointers, not this.
QCoro::Task<PageOf<CustomerRow>> CustomersClient::page(CustomersFilter filter, int page) const {
    return fetchCustomers(api_, std::move(filter), page);
}

QCoro::Task<CustomerDetail> CustomersClient::customer(qint64 id) const { return fetchCustomer(api_, id); }

QCoro::Task<QList<IdName>> CustomersClient::groups() const { return fetchGroups(api_); }

QCoro::Task<PaymentOptions> CustomersClient::paymentOptions() const { return fetchPaymentOptions(api_); }

QCoro::Task<CustomerSaved> CustomersClient::save(std::optional<qint64> id, CustomerDraft draft) const {
    return saveCustomer(api_, changes_, id, std::move(draft));
}

QCoro::Task<std::optional<QString>> CustomersClient::takePayment(qint64 customerId, CustomerPayment payment) const {
    return postPayment(api_, changes_, customerId, std::move(payment));
}
