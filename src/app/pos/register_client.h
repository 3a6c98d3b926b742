// The signed-in user's cash register shift in the active branch, on the service: the open shift
// (or the tills a shift can open on), opening one with its float, closing it with the cash counted.
#pragma once

#include "app/core/area_client.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <boost/json/object.hpp>
#include <optional>

// A cash account a shift can open on.
struct CashTill {
    qint64 id = 0;
    QString name;
};

// One payment method's sales in an open shift's summary.
struct ShiftMethodTotal {
    QString method;  // the key as sent ("cash", "card", ...)
    double amount = 0;
    friend bool operator==(const ShiftMethodTotal&, const ShiftMethodTotal&) = default;
};

// The open shift of GET "register", read leniently: numbers or texts that read as numbers (else 0),
// texts as they are (numbers and flags in their text form). Nothing here fails.
struct OpenShift {
    qint64 id = 0;  // the shift a close goes to
    QString reference;
    std::optional<QDateTime> openedAt;  // "opened_at" in local time, when it parses
    std::optional<QString> till;        // nothing when null or missing
    bool totalsHidden = false;          // "totals_hidden" is exactly true
    // "summary":
    double openingFloat = 0;  // "float"
    double cashSales = 0;
    double cashRefunds = 0;
    double expected = 0;
    QString salesCount = QStringLiteral("0");  // as sent; "0" when null or missing
    double salesTotal = 0;
    QList<ShiftMethodTotal> byMethod;  // "by_method" in the order sent, cash included

    static OpenShift fromJson(const boost::json::object& json);
    friend bool operator==(const OpenShift&, const OpenShift&) = default;
};

// The closed shift a close answers ("register"), read leniently as above.
struct ClosedShift {
    double difference = 0;  // over (above 0) or short (below)
    double expectedCash = 0;
    double countedCash = 0;

    static ClosedShift fromJson(const boost::json::object& json);
    friend bool operator==(const ClosedShift&, const ClosedShift&) = default;
};

// GET "register".
struct RegisterState {
    // "register" unless it is null or missing (a value that is no object reads as an empty shift).
    std::optional<OpenShift> shift;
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
    // (all 0 when it is no object).
    QCoro::Task<ClosedShift> close(qint64 shiftId, double countedCash) const;
};
