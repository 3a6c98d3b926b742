// Creates a customer or edits one: name and contact details, credit limit and group, an opening
// balance for a new customer, notes and whether the customer is active.
#pragma once

#include "app/business/models.h"
#include "app/core/api_client.h"
#include "app/features/business/account_parts.h"
#include "app/inventory/models.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace kit::ui {
class Actions;
class GrowingTextInput;
class IconLineEdit;
class ToggleSwitch;
}  // namespace kit::ui

namespace customer_form_screen {
// A limit as the form first shows it: rounded to a whole number, halves upwards.
QString limitText(double limit);
}  // namespace customer_form_screen

class CustomerFormScreen : public QWidget {
    Q_OBJECT
public:
    // customer: the customer to edit, or none for a new one. Closes with true after saving an
    // edit; a new customer's form gives way to that customer's page.
    explicit CustomerFormScreen(kit::Container& container, std::optional<CustomerDetail> customer = std::nullopt,
                                QWidget* parent = nullptr);

    bool editing() const { return customer_.has_value(); }
    const QList<IdName>& groups() const { return groups_; }
    std::optional<qint64> group() const { return group_; }
    QPushButton* saveButton() const { return save_; }
    // The group dropdown while there are groups, else hidden.
    QComboBox* groupBox() const { return groupBox_; }

    // The body the form would send now.
    boost::json::object body() const;

private:
    kit::ui::IconLineEdit* addLine(QWidget* card, const QString& label, const QString& key, const std::optional<QString>& text);
    void renderGroups();
    void showErrors(const ApiException::FieldErrors& errors);
    void showSaving(bool saving);
    void onSave();

    QCoro::Task<> loadGroups();
    QCoro::Task<> save();

    kit::Container& container_;
    std::optional<CustomerDetail> customer_;
    QLineEdit* name_ = nullptr;
    kit::ui::IconLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* limit_ = nullptr;
    QLineEdit* opening_ = nullptr;
    kit::ui::GrowingTextInput* notes_ = nullptr;
    QWidget* groupRow_ = nullptr;
    QComboBox* groupBox_ = nullptr;
    kit::ui::ToggleSwitch* active_ = nullptr;
    QPushButton* save_ = nullptr;
    QList<account_parts::ErrorLine> errorLines_;
    QList<IdName> groups_;
    std::optional<qint64> group_;
    kit::ui::Actions* saveAction_ = nullptr;  // the save button's press, also from Enter; its running state is the busy look
};
