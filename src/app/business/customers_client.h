// Customers on the service: pages of the customers list, one customer's account, the options of
// the forms, saving a customer and taking a payment on account.
#pragma once

#include "app/business/models.h"
#include "app/core/area_client.h"
#include "app/inventory/models.h"

#include <QList>
#include <QString>
#include <optional>

// Which customers a page lists.
struct CustomersFilter {
    bool owing = false;  // only those who owe money
    QString search;      // sent trimmed, and only when something is left
};

// A way of paying the service offers: its key, its label and the type of account it goes into.
struct PaymentMethod {
    QString key;
    QString label;
    std::optional<QString> type;
};

// What the payment form offers ("customers/options").
struct PaymentOptions {
    QList<PaymentMethod> methods;
    QList<AccountOption> accounts;
};

// A customer as its form holds it: the texts as typed (sent trimmed, null once nothing is left),
// none for no group, no limit or no opening balance.
struct CustomerDraft {
    QString name;
    QString phone;
    QString email;
    QString address;
    std::optional<qint64> groupId;
    std::optional<double> creditLimit;
    QString notes;
    bool isActive = true;
    std::optional<double> openingBalance;  // a new customer's debt; left out of the body without one
};

// What a saved customer's answer says.
struct CustomerSaved {
    // The customer's id: the edited one's, or a new one's as the answer names it (none when the
    // answer of a new customer does not say which).
    std::optional<qint64> id;
    std::optional<QString> message;
};

// A payment received from a customer.
struct CustomerPayment {
    qint64 accountId = 0;
    QString method;
    double amount = 0;
    std::optional<qint64> saleId;  // the sale paid for; none on account
    QString reference;             // sent trimmed, and only when something is left
};

class CustomersClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "customers" with "page", "show" "owing" and "search" (each only when set).
    QCoro::Task<PageOf<CustomerRow>> page(CustomersFilter filter, int page) const;
    // GET "customers/<id>", its "customer".
    QCoro::Task<CustomerDetail> customer(qint64 id) const;
    // GET "customers/options": its "groups" (objects with an integer "id"; others are skipped).
    QCoro::Task<QList<IdName>> groups() const;
    // GET "customers/options": its "methods" and "accounts".
    QCoro::Task<PaymentOptions> paymentOptions() const;

    // PUT "customers/<id>" for an edit (id given), POST "customers" for a new one, with {"name",
    // "phone", "email", "address", "customer_group_id", "credit_limit", "notes", "is_active"[,
    // "opening_balance"]}; tells the customer (a new one by no id).
    QCoro::Task<CustomerSaved> save(std::optional<qint64> id, CustomerDraft draft) const;
    // POST "customers/<id>/payments"; tells the customer and the sale paid for. Answers the
    // service's sentence.
    QCoro::Task<std::optional<QString>> takePayment(qint64 customerId, CustomerPayment payment) const;
};
