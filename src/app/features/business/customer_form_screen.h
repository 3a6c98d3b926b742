// Creates a customer or edits one: name and contact details, credit limit and group, an opening
// balance for a new customer, notes and whether the customer is active.
#pragma once

#include "app/business/customers_client.h"
#include "app/business/models.h"
#include "app/inventory/models.h"
#include "app/screens/form_page.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class QComboBox;
class QLineEdit;
namespace kit::ui {
class IconLineEdit;
}  // namespace kit::ui

namespace customer_form_screen {
// A limit as the form first shows it: rounded to a whole number, halves upwards.
QString limitText(double limit);
}  // namespace customer_form_screen

class CustomerFormScreen : public FormPage {
    Q_OBJECT
public:
    // customer: the customer to edit, or none for a new one. Closes with true after saving an
    // edit; a new customer's form gives way to that customer's page.
    explicit CustomerFormScreen(kit::Container& container, std::optional<CustomerDetail> customer = std::nullopt,
                                QWidget* parent = nullptr);

    bool editing() const { return customer_.has_value(); }
    const QList<IdName>& groups() const { return groups_; }
    std::optional<qint64> group() const { return draft_.groupId; }
    // The group dropdown while there are groups, else hidden.
    QComboBox* groupBox() const { return groupBox_; }

    // What the form would save now.
    const CustomerDraft& draft() const { return draft_; }

private:
    kit::ui::IconLineEdit* addLine(QVBoxLayout* card, const QString& label, const QString& key, const std::optional<QString>& text);
    void renderGroups();

    QCoro::Task<> loadGroups();
    QCoro::Task<> save() override;

    kit::Container& container_;
    std::optional<CustomerDetail> customer_;
    CustomerDraft draft_;
    QLineEdit* name_ = nullptr;
    QWidget* groupRow_ = nullptr;
    QComboBox* groupBox_ = nullptr;
    QList<IdName> groups_;
};
