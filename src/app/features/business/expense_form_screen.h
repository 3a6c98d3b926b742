// Records an expense of the active branch: amount, category, the account it was paid from, the
// day, who was paid and why, and an optional photo of the receipt. Closes with true once saved.
#pragma once

#include "app/business/models.h"
#include "app/core/api_client.h"
#include "app/features/business/account_parts.h"
#include "app/inventory/models.h"
#include "kit/async/newest.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
namespace kit::ui {
class Actions;
}
class QToolButton;

class ExpenseFormScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhotoMaxWidth = 1600;
    static constexpr int kPhotoQuality = 75;

    explicit ExpenseFormScreen(kit::Container& container, QWidget* parent = nullptr);

    const QList<IdName>& categories() const { return categories_; }
    const QList<AccountOption>& accounts() const { return accounts_; }
    std::optional<qint64> category() const { return category_; }
    std::optional<qint64> account() const { return account_; }
    QDate expenseDate() const { return date_.date(); }
    void setExpenseDate(QDate day);
    const std::optional<QString>& photo() const { return photo_; }
    // The photo as its box shows it (null until it has been read).
    const QImage& photoPicture() const { return photoImage_; }

    QLineEdit* amountField() const { return amount_; }
    QLineEdit* payeeField() const { return payee_; }
    QLineEdit* descriptionField() const { return description_; }
    QLineEdit* referenceField() const { return reference_; }
    QComboBox* categoryBox() const { return categoryBox_; }
    QComboBox* accountBox() const { return accountBox_; }
    QPushButton* saveButton() const { return save_; }

    // The body the form would send now.
    boost::json::object body() const;

private:
    QWidget* makePhotoBox();
    QWidget* makeDateRow();
    QLineEdit* addLine(QWidget* parent, const QString& label, const QString& key);
    void renderOptions();
    void renderPhoto();
    void renderDate();
    void showErrors(const ApiException::FieldErrors& errors);
    void showSaving(bool saving);
    void onSave();

    QCoro::Task<> loadOptions();
    QCoro::Task<> takePhoto();
    QCoro::Task<> pickDate();
    QCoro::Task<> save();

    kit::Container& container_;
    QLineEdit* amount_ = nullptr;
    QComboBox* categoryBox_ = nullptr;
    QComboBox* accountBox_ = nullptr;
    QLabel* dateText_ = nullptr;
    QLabel* dateError_ = nullptr;
    QLineEdit* payee_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* gallery_ = nullptr;
    QToolButton* removePhoto_ = nullptr;
    QWidget* photoView_ = nullptr;
    QList<account_parts::ErrorLine> errorLines_;

    QList<IdName> categories_;
    QList<AccountOption> accounts_;
    std::optional<qint64> category_;
    std::optional<qint64> account_;
    QDateTime date_;
    std::optional<QString> photo_;
    QImage photoImage_;    // as the box shows it, read once in a worker
    kit::Newest photos_;   // the readings of the photos chosen: only the last one's shows
    kit::ui::Actions* saveAction_ = nullptr;  // the save button's press, also from Enter; its running state is the busy look
};
