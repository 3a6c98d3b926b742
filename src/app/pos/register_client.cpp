/*
 * Reads and changes the user's register shift through the service API. Each RegisterClient method
 * passes its shared api_ to a free coroutine that builds the request, awaits the call and reads
 * the answer with lenient JSON helpers. Odd or missing fields therefore become defaults rather
 * than errors. Only failures of the API calls themselves reach the caller.
 */
#include "app/pos/register_client.h"

#include "kit/json/json.h"
#include "kit/json/read.h"

OpenShift OpenShift::fromJson(const boost::json::object& json) {
    OpenShift shift;
    shift.id = kit::json::lenientInt(json, "id");
    shift.reference = kit::json::lenientString(json, "reference");
    shift.openedAt = kit::json::localDateTime(json, "opened_at");
    // The till is read only when the key is present and not null, so an absent till stays distinct
    // from an empty name.
    if (!kit::json::isNullOrAbsent(kit::json::find(json, "till"))) shift.till = kit::json::lenientString(json, "till");
    shift.totalsHidden = kit::json::isTrue(json, "totals_hidden");
    // A missing summary reads as an empty object, so every total below falls to 0 and the sales
    // count to "0".
    const boost::json::object& summary = kit::json::objectOrEmpty(json, "summary");
    shift.openingFloat = kit::json::lenientNumber(summary, "float");
    shift.cashSales = kit::json::lenientNumber(summary, "cash_sales");
    shift.cashRefunds = kit::json::lenientNumber(summary, "cash_refunds");
    shift.expected = kit::json::lenientNumber(summary, "expected");
    shift.salesCount = kit::json::lenientString(summary, "sales_count", QStringLiteral("0"));
    shift.salesTotal = kit::json::lenientNumber(summary, "sales_total");
    // Each method key is kept as sent, with its value read leniently, so a method whose value is
    // no number shows 0.
    for (const auto& [key, value] : kit::json::objectOrEmpty(summary, "by_method"))
        shift.byMethod.append({QString::fromUtf8(key.data(), qsizetype(key.size())), kit::json::lenientNumber(&value)});
    return shift;
}

ClosedShift ClosedShift::fromJson(const boost::json::object& json) {
    return {kit::json::lenientNumber(json, "difference"), kit::json::lenientNumber(json, "expected_cash"),
            kit::json::lenientNumber(json, "counted_cash")};
}

namespace {

// The API is held by a shared pointer taken by value, which keeps it alive across the suspension
// at co_await.
QCoro::Task<RegisterState> fetchRegister(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("register"));
    RegisterState state;
    const boost::json::value* shift = kit::json::find(answer, "register");
    // A null or absent "register" means no open shift; a value that is no object becomes an empty
    // object, and so a shift with default fields.
    if (!kit::json::isNullOrAbsent(shift)) state.shift = OpenShift::fromJson(kit::json::objectOrEmpty(shift));
    const boost::json::value* tills = kit::json::find(answer, "tills");
    if (tills && tills->is_array()) {
        for (const boost::json::value& item : tills->get_array()) {
            // Till entries that are not objects are skipped rather than failing the whole answer.
            if (!item.is_object()) continue;
            const boost::json::object& till = item.get_object();
            state.tills.append({kit::json::lenientInt(till, "id"), kit::json::lenientString(till, "name")});
        }
    }
    co_return state;
}

QCoro::Task<> openShift(std::shared_ptr<ApiClient> api, double openingFloat, std::optional<qint64> tillId) {
    boost::json::object body;
    body["opening_float"] = openingFloat;
    // An explicit null is sent when there is no till, so the key is always present in the body.
    body["money_account_id"] = tillId ? boost::json::value(*tillId) : boost::json::value(nullptr);
    co_await api->post(QStringLiteral("register"), body);
}

QCoro::Task<ClosedShift> closeShift(std::shared_ptr<ApiClient> api, qint64 shiftId, double countedCash) {
    boost::json::object body;
    body["counted_cash"] = countedCash;
    const boost::json::object answer = co_await api->post(QStringLiteral("register/") + QString::number(shiftId) + QStringLiteral("/close"), body);
    // The closed shift is the answer's "register"; when that is missing or not an object, all
    // three figures read as 0.
    co_return ClosedShift::fromJson(kit::json::objectOrEmpty(answer, "register"));
}

}  // namespace

// Each method returns the free coroutine's task directly, so no work starts beyond what that
// coroutine does when it is called.
QCoro::Task<RegisterState> RegisterClient::current() const { return fetchRegister(api_); }

QCoro::Task<> RegisterClient::open(double openingFloat, std::optional<qint64> tillId) const {
    return openShift(api_, openingFloat, tillId);
}

QCoro::Task<ClosedShift> RegisterClient::close(qint64 shiftId, double countedCash) const {
    return closeShift(api_, shiftId, countedCash);
}
