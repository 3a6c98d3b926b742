// One expense: its amount and facts, the picture of its receipt, and voiding it for a user who may.
#pragma once

#include "app/business/models.h"
#include "app/core/api_client.h"
#include "app/core/money.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
namespace kit::ui {
class Actions;
}

class ExpenseDetailScreen : public QWidget {
    Q_OBJECT
public:
    ExpenseDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);

    qint64 id() const { return id_; }
    Loaded<ExpenseRow>* loaded() const { return loaded_; }
    // "Void this expense" while it shows, else null.
    QPushButton* voidButton() const { return void_.data(); }
    // The receipt's picture once it has arrived (null until then and when it cannot be shown).
    QImage receiptPicture() const { return picture_; }
    // Whether the receipt card says the picture cannot be shown.
    bool receiptUnavailable() const;

private:
    QWidget* build(const ExpenseRow& expense);
    QWidget* receiptCard();
    QCoro::Task<> loadPicture(qint64 id);
    QCoro::Task<> voidExpense();

    kit::Container& container_;
    qint64 id_;
    Money money_;
    PageBar* bar_;
    Loaded<ExpenseRow>* loaded_;
    QPointer<QPushButton> void_;
    kit::ui::Actions* voiding_;  // "Void this expense", across redraws of the page
    QPointer<QWidget> pictureView_;
    QPointer<QLabel> pictureNote_;
    QImage picture_;
    bool pictureFailed_ = false;
    bool pictureAsked_ = false;
};
