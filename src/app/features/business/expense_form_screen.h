// Records an expense of the active branch: amount, category, the account it was paid from, the
// day, who was paid and why, and an optional photo of the receipt. Closes with true once saved.
#pragma once

#include "app/business/expenses_client.h"
#include "app/business/models.h"
#include "app/inventory/models.h"
#include "app/screens/form_page.h"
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
class QToolButton;
class QVBoxLayout;

class ExpenseFormScreen : public FormPage {
    Q_OBJECT
public:
    static constexpr int kPhotoMaxWidth = 1600;
    static constexpr int kPhotoQuality = 75;

    explicit ExpenseFormScreen(kit::Container& container, QWidget* parent = nullptr);

    const QList<IdName>& categories() const { return categories_; }
    const QList<AccountOption>& accounts() const { return accounts_; }
    std::optional<qint64> category() const { return draft_.categoryId; }
    std::optional<qint64> account() const { return draft_.accountId; }
    QDate expenseDate() const { return draft_.date; }
    void setExpenseDate(QDate day);
    const std::optional<QString>& photo() const { return draft_.photo; }
    // The photo as its box shows it (null until it has been read).
    const QImage& photoPicture() const { return photoImage_; }

    QLineEdit* amountField() const { return amount_; }
    QLineEdit* payeeField() const { return payee_; }
    QLineEdit* descriptionField() const { return description_; }
    QLineEdit* referenceField() const { return reference_; }
    QComboBox* categoryBox() const { return categoryBox_; }
    QComboBox* accountBox() const { return accountBox_; }

    // What the form would save now (the branch is the active one when it saves).
    const ExpenseDraft& draft() const { return draft_; }

private:
    QWidget* makePhotoBox();
    QWidget* makeDateRow();
    QLineEdit* addLine(const QString& label, const QString& key, QString& text);
    void renderOptions();
    void renderPhoto();
    void renderDate();

    QCoro::Task<> loadOptions();
    QCoro::Task<> takePhoto();
    QCoro::Task<> pickDate();
    QCoro::Task<> save() override;

    kit::Container& container_;
    QLineEdit* amount_ = nullptr;
    QComboBox* categoryBox_ = nullptr;
    QComboBox* accountBox_ = nullptr;
    QLabel* dateText_ = nullptr;
    QLabel* dateError_ = nullptr;
    QLineEdit* payee_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QPushButton* gallery_ = nullptr;
    QToolButton* removePhoto_ = nullptr;
    QWidget* photoView_ = nullptr;

    QList<IdName> categories_;
    QList<AccountOption> accounts_;
    ExpenseDraft draft_;
    QImage photoImage_;    // as the box shows it, read once in a worker
    kit::Newest photos_;   // the readings of the photos chosen: only the last one's shows
};
