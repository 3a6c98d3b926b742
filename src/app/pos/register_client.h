// The signed-in user's cash register shift in the active branch, on the service: the open shift
// (or the tills a shift can open on), opening one with its float, closing it with the cash counted.
#pragma once

#include "app/core/area_client.h"

#include <QList>
#include <QString>
#include <boost/json.hpp>
#include <optional>

// A cash account a shift can open on.
struct CashTill {
    qint64 id = 0;
    QString name;
};

// GET "register".
struct RegisterState {
    // "register" unless it is null or missing: the open shift, as the page shows it (a value that is
    // no object reads as an empty shift).
    std::optional<boost::json::object> shift;
    // "tills": its object entries (others skipped), read leniently.
    QList<CashTill> tills;
};

class RegisterClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    QCoro::Task<RegisterState> current() const;
    // POST "register" with {"opening_float", "money_account_id"} (null without a till).
    QCoro::Task<> open(double openingFloat, std::optional<qint64> tillId) const;
    // POST "register/<id>/close" with {"counted_cash"}: the closed shift, the answer's "register"
    // (empty when it is no object).
    QCoro::Task<boost::json::object> close(qint64 shiftId, double countedCash) const;
};
