// Records of the back office: customers, payments, expenses, sales, returnable lines and returns.
//
// Reading is strict (see kit/json/read.h): a wrong JSON kind fails the whole record with
// kit::RecordError, keys read and dropped included, in the order the keys are read here; absent
// and null take the defaults. Dates, maps ("stats", "can") and text forms never fail.
#pragma once

#include "app/pos/receipt.h"

#include "kit/json/read.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// An option offered by the service: a key and its label.
struct Choice {
    QString key;
    QString label;
};

// A money account to pay from or into.
struct AccountOption {
    qint64 id = 0;
    QString name;
    std::optional<QString> type;
};

namespace models {
// The account options of a list of account objects (absent or null: none).
QList<AccountOption> accountsFrom(const boost::json::value* value);
}  // namespace models

// One row of the customers list.
struct CustomerRow {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> group;
    double owed = 0;
    qint64 loyaltyPoints = 0;

    // The first letters of the first two words of the name, upper-cased.
    QString initials() const;

    qint64 key() const { return id; }
    friend bool operator==(const CustomerRow&, const CustomerRow&) = default;
    static CustomerRow fromJson(const boost::json::object& json);
};

// A payment that a customer made on account.
struct PaymentRow {
    QString reference;
    double amount = 0;
    std::optional<QString> method;
    std::optional<QString> paidOn;  // the day as the service writes it
    bool voided = false;

    static PaymentRow fromJson(const boost::json::object& json);
};

// One customer with the statistics and sales of the customer detail.
struct CustomerDetail {
    struct OpenSale {
        double balanceDue = 0;
        std::optional<QString> dueDate;
        qint64 id = 0;
        QString receiptNumber;
        std::optional<QDateTime> soldAt;
        double total = 0;
    };
    struct RecentSale {
        qint64 id = 0;
        QString receiptNumber;
        std::optional<QDateTime> soldAt;
        QString statusLabel;
        double total = 0;
    };

    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<qint64> customerGroupId;
    std::optional<QString> group;
    std::optional<double> creditLimit;
    std::optional<QString> notes;
    bool isActive = true;
    qint64 loyaltyPoints = 0;
    double balance = 0;
    double storeCredit = 0;
    qint64 orders = 0;
    double lifetimeValue = 0;
    double averageBasket = 0;
    std::optional<QDateTime> lastPurchase;
    QList<OpenSale> openSales;
    QList<RecentSale> recentSales;
    QList<PaymentRow> payments;

    static CustomerDetail fromJson(const boost::json::object& json);
};

// One expense, for the list and the detail alike.
struct ExpenseRow {
    qint64 id = 0;
    QString reference;
    std::optional<QString> expenseDate;  // the calendar day as the service writes it
    double amount = 0;
    std::optional<QString> category;
    std::optional<QString> payee;
    std::optional<QString> description;
    std::optional<QString> paymentReference;
    std::optional<QString> account;
    std::optional<QString> branch;
    std::optional<QString> recordedBy;
    bool hasAttachment = false;
    bool voided = false;
    std::optional<QString> voidReason;
    bool canVoid = false;

    qint64 key() const { return id; }
    friend bool operator==(const ExpenseRow&, const ExpenseRow&) = default;
    static ExpenseRow fromJson(const boost::json::object& json);
};

// One sale of the sales list; also the head of a SaleDetail.
struct SaleRow {
    qint64 id = 0;
    QString receiptNumber;
    std::optional<QDateTime> soldAt;
    double total = 0;
    double balanceDue = 0;
    QString status;
    QString statusLabel;
    std::optional<QString> voidStatus;
    std::optional<QString> customer;  // the customer's name
    std::optional<QString> cashier;
    std::optional<QString> branch;

    bool voided() const { return status == u"voided"; }
    // The status word that colours the sale's chip: voided red, void requested amber, money owed
    // blue, settled green.
    QString chip() const;

    qint64 key() const { return id; }
    friend bool operator==(const SaleRow&, const SaleRow&) = default;
    static SaleRow fromJson(const boost::json::object& json);
};

// A line of a sale with what can still come back of it.
struct ReturnableLine {
    qint64 saleItemId = 0;
    QString name;
    std::optional<QString> unit;
    double returnable = 0;  // the quantity that can still come back
    bool allowDecimals = false;
    QStringList serials;  // the serials that can still come back; empty without serials
    double unitPrice = 0;

    static ReturnableLine fromJson(const boost::json::object& json);
};

// One sale with everything its page needs.
struct SaleDetail {
    struct Return {
        qint64 id = 0;
        QString reference;
        QString status;
        double total = 0;
    };

    SaleRow row;
    // The sale's receipt, read from its "receipt" object (an empty one when absent or no object).
    Receipt receipt;
    std::optional<qint64> customerId;
    std::optional<QString> voidReason;
    std::optional<QString> voidRequestedBy;
    QStringList reviewReasons;
    QList<Return> returns;
    QList<ReturnableLine> returnable;
    QList<Choice> refundMethods;  // in the service's order
    // A refund method's key to its accounts, in the answer's order.
    QList<std::pair<QString, QList<AccountOption>>> refundAccounts;
    bool canVoid = false;
    bool canApproveVoid = false;
    bool canReturn = false;
    bool canReceivePayment = false;

    static SaleDetail fromJson(const boost::json::object& json);
};

// One return: a row of the returns list and the detail alike.
struct ReturnDoc {
    struct Line {
        QString name;
        std::optional<QString> unit;
        double quantity = 0;
        double total = 0;
        QStringList serials;

        friend bool operator==(const Line&, const Line&) = default;
    };

    qint64 id = 0;
    QString reference;
    QString status;
    double total = 0;
    std::optional<QString> reason;
    std::optional<qint64> saleId;
    std::optional<QString> receiptNumber;
    std::optional<QString> requestedBy;
    std::optional<QDateTime> createdAt;
    std::optional<QString> refundMethod;
    std::optional<QString> moneyAccount;
    bool restock = true;
    std::optional<QString> customer;
    std::optional<QString> approvedBy;
    std::optional<QString> rejectionReason;
    bool canApprove = false;
    QList<Line> lines;

    qint64 key() const { return id; }
    friend bool operator==(const ReturnDoc&, const ReturnDoc&) = default;
    static ReturnDoc fromJson(const boost::json::object& json);
};
