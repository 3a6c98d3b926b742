// One customer's account: what they owe or hold in credit, their limit and buying figures, their
// unpaid and recent sales and payments, links to call or chat with them, and the ways into editing
// the customer and taking a payment.
#pragma once

#include "app/business/models.h"
#include "app/core/money.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QPushButton;
class QToolButton;
struct Session;
namespace kit::ui {
class Actions;
class RefreshControl;
}  // namespace kit::ui

namespace customer_detail_screen {
// Hands a link to the system (a call, a chat); one press, one hand-over.
QCoro::Task<> openLink(QUrl url);
// The phone without anything but digits and "+"; empty when nothing is left.
QString dialable(const std::optional<QString>& phone);
}  // namespace customer_detail_screen

class CustomerDetailScreen : public QWidget {
    Q_OBJECT
public:
    CustomerDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);

    qint64 id() const { return id_; }
    Loaded<CustomerDetail>* loaded() const { return loaded_; }
    QToolButton* editButton() const { return edit_; }
    // "Take payment" while it shows, else null.
    QPushButton* paymentButton() const { return pay_.data(); }

private:
    QWidget* build(const CustomerDetail& customer);
    QWidget* balanceCard(const CustomerDetail& customer);
    QWidget* figuresRow(const CustomerDetail& customer);
    QWidget* detailsCard(const CustomerDetail& customer);
    QWidget* openSalesCard(const CustomerDetail& customer);
    QWidget* recentSalesCard(const CustomerDetail& customer);
    QWidget* paymentsCard(const CustomerDetail& customer);
    void render(const Session* session);

    QCoro::Task<> pull(QPointer<kit::ui::RefreshControl> refresh);
    QCoro::Task<> takePayment();
    // Pushes a page; reloads the customer when it closes with true.
    QCoro::Task<> openPage(QWidget* page);

    kit::Container& container_;
    qint64 id_;
    Money money_;
    bool canManage_ = false;
    bool canTakePayments_ = false;
    PageBar* bar_;
    QToolButton* edit_;
    Loaded<CustomerDetail>* loaded_;
    QPointer<QPushButton> pay_;
    kit::ui::Actions* paying_;  // "Take payment", across redraws of the page
};
