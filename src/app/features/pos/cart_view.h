// The till's cart panel: the customer and price level, each line with its quantity, unit, price,
// discount and serial numbers, the sale discount, the totals and the Charge button.
//
// It keeps nothing of the sale: it follows the till state, and every edit is one cart change through
// PosController.change; a change the cart refuses shows its sentence as an error toast and leaves
// the cart as it was. Edits that ask a question run on the cart of the moment the answer comes (a
// line gone meanwhile is left alone).
//
// A new state is applied in place: the panel's widgets are made once, and the lines are a widget
// column kept by line id (kit::ui::KeyedColumn): a line's row gets only the texts that changed,
// rows exist only for the lines in view (and a little around them), and the texts of a line are
// formatted again only when its values changed, so one tap costs the same with 1 line as with
// 500. Style sheets and icons are set when a widget is made and when the theme changes.
#pragma once

#include "app/core/money.h"
#include "app/pos/pos_controller.h"
#include "kit/container/container.h"
#include "kit/ui/keyed_column.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class CartLineRow;
class CartTotalRow;
class CartTotalText;
class QLabel;
class QPushButton;
class QToolButton;
namespace kit::ui {
class Chip;
}

// What one cart line's row shows, formatted.
struct CartRow {
    QString id;  // the line's uuid
    QString name;
    QString price;  // "₦100.00 / Bag"
    bool priceEdited = false;
    bool priceTappable = false;  // the cashier may change prices
    bool unitShown = false;      // "Change unit"
    QString serials;             // "S/N: …"; empty for none
    QString discount;            // "Discount 10%"; empty for none
    QString quantity;
    bool serialLine = false;  // its quantity is its serial numbers' count: no quantity controls
    QString amount;
    bool first = false;  // no divider above it

    QString key() const { return id; }
    bool operator==(const CartRow&) const = default;
};

class CartView : public QWidget {
    Q_OBJECT
public:
    // onCharge runs when "Charge" is pressed.
    CartView(kit::Container& container, std::function<void()> onCharge, QWidget* parent = nullptr);

    // The till's status colours.
    static inline const QColor kGreen{0x16, 0xA3, 0x4A};
    static inline const QColor kAmber{0xB4, 0x53, 0x09};

    // The line rows that have a widget now (those in view and around it).
    int rowsBuilt() const;

    // What a line row asks for; the row names its line by id.
    enum class LineAction { Less, More, Quantity, Price, Unit, Menu };

private:
    // What a line's row is formatted from.
    struct LineValues {
        QString name;
        double price = 0;
        QString unitName;
        bool priceEdited = false;
        bool priceTappable = false;
        bool unitShown = false;
        QStringList serials;
        std::optional<QString> discountType;
        double discountValue = 0;
        double quantity = 0;
        double amount = 0;
        bool first = false;
        QString currency;
        bool operator==(const LineValues&) const = default;
    };
    struct ShownLine {
        LineValues values;
        CartRow row;
    };

    void render(const PosState& state);
    void restyle();
    void showCustomer(const Cart& cart, const Catalog& catalog);
    void showTotals(const Cart& cart, const CartTotals& totals, const Catalog& catalog);
    void showLines(const Cart& cart, const CartTotals& totals, const Catalog& catalog);
    CartRow rowOf(const QString& id, const LineValues& line) const;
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
    kit::ui::KeyedColumn<CartRow, CartLineRow>* lines_;
    // Each line as shown, in the cart's order.
    std::vector<ShownLine> shownLines_;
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
