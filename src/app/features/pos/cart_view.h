// The till's cart panel: the customer and price level, each line with its quantity, unit, price,
// discount and serial numbers, the sale discount, the totals and the Charge button.
//
// It keeps nothing of the sale: it follows the till state, and every edit is one cart change through
// PosController.change; a change the cart refuses shows its sentence as an error toast and leaves
// the cart as it was. Edits that ask a question run on the cart of the moment the answer comes (a
// line gone meanwhile is left alone).
//
// A new state is applied in place: the panel's widgets are made once, a line's row is kept by the
// line's id and gets only the texts that changed, and rows exist only for the lines in view (and a
// little around them), so one tap costs the same with 1 line as with 500. Style sheets and icons
// are set when a widget is made and when the theme changes.
#pragma once

#include "app/core/money.h"
#include "app/pos/pos_controller.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class CartLineList;
class CartTotalRow;
class CartTotalText;
class QLabel;
class QPushButton;
class QToolButton;
namespace kit::ui {
class Chip;
}

class CartView : public QWidget {
    Q_OBJECT
public:
    // onCharge runs when "Charge" is pressed.
    CartView(kit::Container& container, std::function<void()> onCharge, QWidget* parent = nullptr);

    // The till's status colours.
    static inline const QColor kGreen{0x16, 0xA3, 0x4A};
    static inline const QColor kAmber{0xB4, 0x53, 0x09};

    // The line rows that exist now (those in view and around it, and a few kept for reuse).
    int rowsMade() const;

    // What a line row asks for; the row names its line by id.
    enum class LineAction { Less, More, Quantity, Price, Unit, Menu };

private:
    void render(const PosState& state);
    void restyle();
    void showCustomer(const Cart& cart, const Catalog& catalog);
    void showTotals(const Cart& cart, const CartTotals& totals, const Catalog& catalog);
    void onLine(LineAction action, const QString& lineId, QWidget* anchor);

    // Runs one cart change; a refusal shows as an error toast.
    void run(const std::function<void(Cart&)>& change);
    // The same for a line of the cart shown now; nothing happens when the cart no longer has it.
    void runOnLine(const QString& lineId, const std::function<void(Cart&, std::shared_ptr<CartLine>)>& change);
    std::shared_ptr<CartLine> lineOf(const QString& lineId) const;

    QCoro::Task<> chooseCustomer();
    QCoro::Task<> editSaleDiscount();
    QCoro::Task<> editLineDiscount(QString lineId);
    QCoro::Task<> editQuantity(QString lineId);
    QCoro::Task<> editPrice(QString lineId);
    QCoro::Task<> changeUnit(QString lineId);
    QCoro::Task<> openLineMenu(QString lineId, QPointer<QWidget> anchor);

    kit::Container& container_;
    std::function<void()> onCharge_;
    PosState state_;
    Money money_;

    QWidget* content_;
    kit::ui::Chip* customerChip_;
    QToolButton* removeCustomer_;
    kit::ui::Chip* wholesale_;
    QWidget* groupBox_;
    QLabel* groupPrices_;
    QWidget* emptyNote_;
    QLabel* emptyIcon_;
    QLabel* emptyText_;
    CartLineList* lines_;
    CartTotalRow* subtotal_;
    CartTotalRow* discount_;
    CartTotalRow* tax_;
    QPushButton* saleDiscount_;
    CartTotalText* total_;
    QLabel* approvalNote_;
    QPushButton* charge_;
    QList<QWidget*> dividers_;

    // What the customer chip shows, so that its text and icon change only with the customer.
    std::shared_ptr<PosCustomer> shownCustomer_;
    QString shownCustomerName_;
    bool customerShownOnce_ = false;
};
