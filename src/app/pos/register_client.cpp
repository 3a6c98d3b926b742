#include "app/pos/register_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<RegisterState> fetchRegister(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("register"));
    RegisterState state;
    const boost::json::value* shift = kit::json::find(answer, "register");
    if (!kit::json::isNullOrAbsent(shift)) state.shift = kit::json::objectOrEmpty(shift);
    const boost::json::value* tills = kit::json::find(answer, "tills");
    if (tills && tills->is_array()) {
        for (const boost::json::value& item : tills->get_array()) {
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
    body["money_account_id"] = tillId ? boost::json::value(*tillId) : boost::json::value(nullptr);
    co_await api->post(QStringLiteral("register"), body);
}

QCoro::Task<boost::json::object> closeShift(std::shared_ptr<ApiClient> api, qint64 shiftId, double countedCash) {
    boost::json::object body;
    body["counted_cash"] = countedCash;
    const boost::json::object answer = co_await api->post(QStringLiteral("register/") + QString::number(shiftId) + QStringLiteral("/close"), body);
    co_return kit::json::objectOrEmpty(answer, "register");
}

}  // namespace

QCoro::Task<RegisterState> RegisterClient::current() const { return fetchRegister(api_); }

QCoro::Task<> RegisterClient::open(double openingFloat, std::optional<qint64> tillId) const {
    return openShift(api_, openingFloat, tillId);
}

QCoro::Task<boost::json::object> RegisterClient::close(qint64 shiftId, double countedCash) const {
    return closeShift(api_, shiftId, countedCash);
}
