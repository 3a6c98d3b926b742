// The till's small questions (the client-wide message is app/widgets/toast.h).
//
// Dialogs open above the whole window, sheets rise within the page area around the context; each
// answers a value, or none when dismissed (a tap outside, Esc, a sheet dragged down), after which
// nothing has changed. Only the manager approval, the held sales and the new customer change the
// till, and they do so through PosController.
#pragma once

#include "app/core/api_client.h"
#include "app/core/money.h"
#include "app/pos/pos_controller.h"
#include "kit/async/outcome.h"
#include "kit/container/container.h"
#include "kit/nav/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <source_location>

class QWidget;

namespace pos_dialogs {

struct NumberOptions {
    QString action = QStringLiteral("Save");  // the confirming button
    bool decimals = true;                     // a point may be typed
    QString prefix = {};                      // shown in the field before the number
    QString suffix = {};                      // and after it
};

// One non-negative number: the initial value is shown through money::formatQuantity. Answers
// none on "Cancel", a dismissal, or a text that is no number (empty, a lone point).
//   auto qty = co_await pos_dialogs::askNumber(this, line->quantity, u"Quantity (Bag)"_qs, {.decimals = false});
QCoro::Task<std::optional<double>> askNumber(QWidget* context, std::optional<double> initial, QString title,
                                             NumberOptions options = {});

struct Discount {
    QString type;  // "percent" or "amount"
    double value = 0;
    bool operator==(const Discount&) const = default;
};

// A percent or an amount. "Remove" answers (type, 0); "Apply" the typed number, 0 when it is none.
// No range is checked: the cart's rules decide what the answer does.
QCoro::Task<std::optional<Discount>> askDiscount(QWidget* context, QString currency, QString title,
                                                 std::optional<QString> type, double value);

// A manager signs in to approve a discount above the cashier's limit; the approval is stored in
// the cart. True only when it was granted; "Cancel" and a dismissal answer false. A refusal stays
// in the dialog, which can be tried again.
QCoro::Task<bool> askManagerApproval(QWidget* context, kit::Container& container, double limit, double percent);

// An optional name for a sale put on hold: the text as typed (possibly empty), or none.
QCoro::Task<std::optional<QString>> askHoldLabel(QWidget* context);

// The branch's held sales; the one chosen is resumed (replacing the present cart). A failed
// resumption shows its sentence as an error toast and keeps the cart. Ends once both are over.
QCoro::Task<> showHeldSales(QWidget* context, kit::Container& container, Money money);

// The serial numbers being sold, at least one, in the order they were ticked; or none.
QCoro::Task<std::optional<QStringList>> pickSerials(QWidget* context, std::shared_ptr<PosProduct> product,
                                                    QStringList available);

// The key of the unit to sell in ("base" for the product's own), with each unit's price for the
// cart's customer and price level; or none.
QCoro::Task<std::optional<QString>> pickUnit(QWidget* context, std::shared_ptr<PosProduct> product,
                                             std::shared_ptr<Cart> cart, Money money);

// A customer of the catalogue, or one added on the spot (who also becomes the cart's customer);
// null when none was chosen.
QCoro::Task<std::shared_ptr<PosCustomer>> pickCustomer(QWidget* context, kit::Container& container);

}  // namespace pos_dialogs
