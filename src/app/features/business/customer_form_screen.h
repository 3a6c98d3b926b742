// Stands in for the customer form and the payment form until they are built; the pages' own
// engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

#include <QString>
#include <optional>

// Money received from a customer, on account or for one sale; closes with true once saved.
class PaymentFormScreen : public PlaceholderPage {
public:
    PaymentFormScreen(kit::Container& container, qint64 customerId, QString customerName, double due, std::optional<qint64> saleId,
                      QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Take payment"), parent), customerId_(customerId), customerName_(std::move(customerName)),
          due_(due), saleId_(saleId) {
        (void)container;
    }

    qint64 customerId() const { return customerId_; }
    const QString& customerName() const { return customerName_; }
    double due() const { return due_; }
    std::optional<qint64> saleId() const { return saleId_; }

private:
    qint64 customerId_;
    QString customerName_;
    double due_;
    std::optional<qint64> saleId_;
};
