// Records money received from a customer: on account, or for one sale. Closes with true once the
// payment is saved.
#pragma once

#include "app/business/customers_client.h"
#include "app/business/models.h"
#include "app/core/money.h"
#include "app/screens/form_page.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class PaymentFormScreen : public FormPage {
    Q_OBJECT
public:
    // due: what the customer owes (0 when nothing); saleId: the sale paid for, none on account.
    PaymentFormScreen(kit::Container& container, qint64 customerId, QString customerName, double due,
                      std::optional<qint64> saleId = std::nullopt, QWidget* parent = nullptr);

    qint64 customerId() const { return customerId_; }
    const QString& customerName() const { return customerName_; }
    double due() const { return due_; }
    std::optional<qint64> saleId() const { return saleId_; }

    const QString& method() const { return draft_.method; }
    std::optional<qint64> account() const { return account_; }
    // The accounts offered for the chosen method.
    QList<AccountOption> accountsForMethod() const;

    QLineEdit* amountField() const { return amountField_; }
    QLineEdit* referenceField() const { return reference_; }
    QComboBox* accountBox() const { return accountBox_; }
    QLabel* creditNote() const { return creditNote_; }

private:
    void renderMethods();
    void renderAccounts();
    void renderNote();
    void choose(const QString& key);

    QCoro::Task<> loadOptions();
    QCoro::Task<> save() override;

    kit::Container& container_;
    qint64 customerId_;
    QString customerName_;
    double due_;
    std::optional<qint64> saleId_;
    Money money_;

    QLineEdit* amountField_;
    QLabel* creditNote_;
    QWidget* chipRow_;
    QButtonGroup* chips_;
    QComboBox* accountBox_;
    QWidget* referenceBox_;
    QLineEdit* reference_;

    QList<PaymentMethod> methods_;
    QList<AccountOption> accounts_;
    // What is sent: the method and reference as chosen, with the amount and account read below.
    CustomerPayment draft_;
    std::optional<double> amount_;
    std::optional<qint64> account_;
};
