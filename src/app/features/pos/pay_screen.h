// The payment page: the total, one editable row per payment, the buttons that add a payment
// method, paid / change / balance, the due date of a credit sale, back-dating, warnings, a note
// and "Complete sale", which replaces this page with the after-sale page.
//
// The page follows the till state and keeps nothing of the sale itself: payments, due date, sale
// date and note live in the cart, so leaving and coming back keeps them. It changes the cart only
// through PosController.change, except for the note and a payment's reference, which are written
// into the cart as they are typed. Payment rows are matched to payments by position and keep their
// text fields while they live, so a redraw never takes the text from under the cashier's hands.
// The rest of the page is made once: a new state changes texts, colours and what shows, so a key
// typed into an amount costs the same whatever the sale holds, and the focus stays where it is.
#pragma once

#include "app/core/money.h"
#include "app/pos/pos_controller.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PageTopBar;
class PayPaymentRow;
class QPushButton;
class QVBoxLayout;

namespace kit::ui {
class GrowingTextInput;
class ProgressRing;
}  // namespace kit::ui

class PayScreen : public QWidget {
    Q_OBJECT
public:
    explicit PayScreen(kit::Container& container, QWidget* parent = nullptr);
    ~PayScreen() override;

    // The till's status colours and the warning box.
    static inline const QColor kGreen{0x16, 0xA3, 0x4A};
    static inline const QColor kAmber{0xB4, 0x53, 0x09};
    static inline const QColor kNoteBackground{0xFF, 0xF4, 0xD6};
    static inline const QColor kNoteText{0x6B, 0x45, 0x00};

    // The method's label: "Cash", "Bank transfer", "POS / Card", "Loyalty points", else the method.
    static QString methodLabel(const QString& method);

    // Runs one cart change through the till; its refusal (or none) becomes the page error.
    void _run(const std::function<void(Cart&)>& change);

private:
    struct Parts;

    void render(const PosState& state);
    // Shows the state on the parts as they are: texts, colours and what shows change, nothing is made.
    void redraw();
    // Makes the total card and everything below the rows (once, and again on a theme change).
    void makeParts();
    void syncRows(const Cart& cart, const Catalog& catalog);
    void showBusy(bool busy, bool enabled);

    QCoro::Task<> _complete();
    QCoro::Task<> chooseDueDate();
    QCoro::Task<> chooseSaleDate();

    kit::Container& container_;
    PosState state_;
    std::optional<QString> pageError_;
    Money money_;

    PageTopBar* bar_ = nullptr;
    QWidget* body_ = nullptr;  // everything but the bar; hidden while there is no cart
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* headLayout_ = nullptr;
    QPointer<QWidget> head_;  // the total card
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<PayPaymentRow*> rows_;
    QPointer<QWidget> tail_;  // the add buttons down to the error line
    QVBoxLayout* tailLayout_ = nullptr;
    std::unique_ptr<Parts> parts_;
    kit::ui::GrowingTextInput* note_ = nullptr;
    QWidget* footer_ = nullptr;
    QPushButton* complete_ = nullptr;
    kit::ui::ProgressRing* spinner_ = nullptr;
};
