// The receipt of one sale: built from the service's sale, or locally for a sale queued offline.
// The one input of every receipt output (card, PDFs, ESC/POS, WhatsApp).
#pragma once

#include "app/core/money.h"
#include "kit/json/json.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <tuple>
#include <vector>

class Cart;

struct ReceiptItem {
    QString name;
    QString quantity;  // ready for display
    std::optional<QString> unit;
    double unitPrice = 0;
    double discount = 0;  // the line's own discount
    double total = 0;     // the line's amount after its own discount
    QStringList serials;
    bool operator==(const ReceiptItem&) const = default;
};

struct ReceiptPayment {
    QString method;  // the label to print
    double amount = 0;
    std::optional<QString> reference;
    bool operator==(const ReceiptPayment&) const = default;
};

struct CustomerAccount {
    double previous = 0;  // negative: the customer had credit
    double purchase = 0;
    double paid = 0;
    double totalOwed = 0;  // negative: credit remains

    struct Row {
        QString label;
        double amount;
        bool bold;
        bool operator==(const Row&) const = default;
    };

    static std::optional<CustomerAccount> fromJson(const boost::json::object* json);
    // The four rows every output prints, in order.
    std::vector<Row> rows() const;
    bool operator==(const CustomerAccount&) const = default;
};

struct Receipt {
    std::optional<QString> receiptNumber;
    std::optional<QString> clientReference;
    QString soldAt;
    QString businessName;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> taxNumber;
    std::optional<QString> footer;
    QString currency = QStringLiteral("₦");
    QString currencyCode = QStringLiteral("NGN");
    std::optional<QString> branch;
    std::optional<QString> cashier;
    std::optional<QString> customerName;
    std::optional<QString> customerPhone;
    std::vector<ReceiptItem> items;
    double subtotal = 0;
    double discount = 0;
    double tax = 0;
    bool pricesIncludeTax = false;
    double total = 0;
    std::vector<ReceiptPayment> payments;
    double change = 0;
    double balanceDue = 0;
    std::optional<QString> dueDate;
    std::optional<QString> publicUrl;
    std::optional<qint64> earned;
    std::optional<qint64> balance;
    std::optional<CustomerAccount> account;
    bool isLocal = false;
    std::optional<QString> logo;
    std::optional<QString> poweredBy;

    // The service's sale object; a value of the wrong kind, or no text "uuid", throws kit::RecordError.
    static Receipt fromServer(const boost::json::object& sale);
    // The receipt of a queued sale: the completed cart, its queued payload, the cashier's name.
    static Receipt local(const Cart& cart, const boost::json::object& payload, const QString& cashierName);

    // The number shown everywhere: the receipt number, else the client reference, else "".
    QString number() const;
    // Amounts on screen and in WhatsApp (₦1,250.00).
    Money money() const { return Money(currency); }
    // Amounts of the plain-text printout (NGN 1,250.00).
    Money printMoney() const { return Money(currencyCode + u' '); }
    QString whatsappText() const;
    // The click-to-chat link to the customer's phone (digits only), carrying whatsappText().
    QString whatsappLink() const;
    QUrl whatsappUri() const { return QUrl::fromEncoded(whatsappLink().toLatin1(), QUrl::StrictMode); }

    bool operator==(const Receipt&) const = default;
};

namespace receipt {
// The receipt's lenient number: a number as it is; anything else read as decimal text, else 0.
double _n(const boost::json::value* value);
}  // namespace receipt
