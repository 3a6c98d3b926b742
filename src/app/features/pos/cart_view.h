// The till's cart panel: the customer and price level, each line with its quantity, unit, price,
// discount and serial numbers, the sale discount, the totals and the Charge button.
//
// It keeps nothing of its own: it follows the till state and draws itself again on every change;
// every edit is one cart change through PosController.change, and a change the cart refuses shows
// its sentence as an error toast and leaves the cart as it was. Edits that ask a question run on
// the cart of the moment the answer comes (a line gone meanwhile is left alone).
#pragma once

#include "app/core/money.h"
#include "app/pos/pos_controller.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

class CartView : public QWidget {
    Q_OBJECT
public:
    // onCharge runs when "Charge" is pressed.
    CartView(kit::Container& container, std::function<void()> onCharge, QWidget* parent = nullptr);

    // The till's status colours.
    static inline const QColor kGreen{0x16, 0xA3, 0x4A};
    static inline const QColor kAmber{0xB4, 0x53, 0x09};

private:
    void render(const PosState& state);
    void rebuild();
    QWidget* buildContent();
    QWidget* customerRow(const Cart& cart);
    QWidget* lineTile(const std::shared_ptr<CartLine>& line, const LineResult& result, const Catalog& catalog);
    QWidget* totalsBlock(const Cart& cart, const CartTotals& totals, const Catalog& catalog);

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
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    PosState state_;
    Money money_;
};
