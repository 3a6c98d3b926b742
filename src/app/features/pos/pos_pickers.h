// The contents of the till's bottom sheets: the held sales, the serial numbers of a product, its
// selling units and the customers (with the form for a new one). pos_dialogs shows them; each
// answers through kit::Modal::of(this).
#pragma once

#include "app/core/money.h"
#include "app/pos/pos_controller.h"
#include "app/screens/provider_view.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class PickList;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
namespace kit::ui {
class SearchField;
}

// The branch's held sales, asked for each time the sheet opens; a tap answers that HeldSale.
class HeldSalesList : public QWidget {
    Q_OBJECT
public:
    HeldSalesList(kit::Container& container, Money money, QWidget* parent = nullptr);

private:
    using Held = OwnLoadView<std::vector<HeldSale>>;
    static QWidget* centred(QWidget* widget);
    QWidget* list(const std::vector<HeldSale>& held);

    kit::Container& container_;
    Money money_;
    Held* view_;
    QPointer<QWidget> firstRow_;
};

// Tick the serial numbers being sold; "Add N" answers them in the order they were ticked.
class SerialPicker : public QWidget {
    Q_OBJECT
public:
    SerialPicker(const PosProduct& product, QStringList available, QWidget* parent = nullptr);

    QStringList chosen() const { return chosen_; }

private:
    void filter(const QString& text);
    void toggle(const QString& serial, bool on);

    QStringList chosen_;
    std::vector<QCheckBox*> rows_;
    QPushButton* add_;
};

// The product's units with the price of each for the cart's customer and level; a tap answers its key.
class UnitPicker : public QWidget {
    Q_OBJECT
public:
    UnitPicker(const PosProduct& product, const Cart& cart, const Money& moneyFormat, QWidget* parent = nullptr);
};

// The catalogue's customers with a search, and a form that adds a new one. Follows the till state:
// a customer added meanwhile shows at once. A tap or an addition answers the PosCustomer.
class CustomerPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxShown = 50;

    explicit CustomerPicker(kit::Container& container, QWidget* parent = nullptr);

private:
    void follow(const PosState& state);
    void refilter();
    void showForm();
    void showList();
    QCoro::Task<> add();

    kit::Container& container_;
    std::shared_ptr<Catalog> catalog_;
    std::vector<std::shared_ptr<PosCustomer>> customers_;  // as last shown, to see a change
    Money money_;
    QStackedWidget* modes_;
    kit::ui::SearchField* search_;
    PickList* rows_;
    QLabel* none_;
    QLineEdit* name_;
    QLineEdit* phone_;
    QPushButton* addButton_;
};
