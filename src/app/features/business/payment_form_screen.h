// Records money received from a customer: on account, or for one sale. Closes with true once the
// payment is saved.
#pragma once

#include "app/business/customers_client.h"
#include "app/business/models.h"
#include "app/core/money.h"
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
namespace kit::ui {
class Actions;
}

class PaymentFormScreen : public QWidget {
    Q_OBJECT
public:
    // due: what the customer owes (0 when nothing); saleId: the sale paid for, none on account.
    PaymentFormScreen(kit::Container& container, qint64 customerId, QString customerName, double due,
                      std::optional<qint64> saleId = std::nullopt, QWidget* parent = nullptr);

    qint64 customerId() const { return customerId_; }
    const QString& customerName() const { return customerName_; }
    double due() const { return due_; }
    std::optional<qint64> saleId() const { return saleId_; }

    const QString& method() const { return method_; }
    std::optional<qint64> account() const { return account_; }
    // The accounts offered for the chosen method.
    QList<AccountOption> accountsForMethod() const;

    QLineEdit* amountField() const { return amount_; }
    QLineEdit* referenceField() const { return reference_; }
    QComboBox* accountBox() const { return accountBox_; }
    QLabel* creditNote() const { return creditNote_; }
    QPushButton* saveButton() const { return save_; }

private:
    void renderMethods();
    void renderAccounts();
    void renderNote();
    void choose(const QString& key);
    void showSaving(bool saving);
    void onSave();

    QCoro::Task<> loadOptions();
    QCoro::Task<> save();

    kit::Container& container_;
    qint64 customerId_;
    QString customerName_;
    double due_;
    std::optional<qint64> saleId_;
    Money money_;

    QLineEdit* amount_;
    QLabel* creditNote_;
    QWidget* chipRow_;
    QButtonGroup* chips_;
    QComboBox* accountBox_;
    QWidget* referenceBox_;
    QLineEdit* reference_;
    QPushButton* save_;

    QList<PaymentMethod> methods_;
    QList<AccountOption> accounts_;
    QString method_ = QStringLiteral("cash");
    std::optional<qint64> account_;
    kit::ui::Actions* saveAction_ = nullptr;  // the save button's press, also from Enter; its running state is the busy look
};
