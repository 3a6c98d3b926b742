// One reservation's folio: the stay, the room charge and the folio entries, what is left to pay,
// and check-in, check-out and payments.
#pragma once

#include "app/hospitality/front_desk_client.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QPushButton;
namespace forms {
class Form;
}

namespace reservation_screen {
// What the payment dialog answers.
struct PaymentChoice {
    bool record = false;  // "Record" rather than "Cancel"
    QString amountText;
    QString method;  // "cash", "transfer" or "pos"
};
// The amount the dialog starts with: a balance above 0 as a whole number, else empty.
QString amountPrefill(double balance);
// The payment a choice records: the amount typed (its commas dropped) when it is above 0; none
// when the choice records nothing.
std::optional<ReservationStep> paymentStep(const PaymentChoice& choice);
}  // namespace reservation_screen

class ReservationScreen : public QWidget {
    Q_OBJECT
public:
    ReservationScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);

    qint64 id() const { return id_; }
    Loaded<Reservation>* loaded() const { return loaded_; }
    // An action runs (from its press, its sheet or dialog included, until its answer shows).
    bool busy() const;
    // The action buttons on show.
    QList<QPushButton*> actionButtons() const;

private:
    QWidget* build(const Reservation& reservation);
    QCoro::Task<> act(ReservationStep step, QString success);
    QCoro::Task<> checkIn();
    QCoro::Task<> payment();

    kit::Container& container_;
    qint64 id_;
    PageBar* bar_;
    Loaded<Reservation>* loaded_;
    QList<QPointer<QPushButton>> buttons_;
    forms::Form* form_;  // check in, check out and payment take turns; a refusal is its toast
};
