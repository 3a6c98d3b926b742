// The business's customers: a searchable paged list with a filter of those who owe money, the way
// into each customer's account and into adding a customer.
#pragma once

#include "app/business/models.h"
#include "app/core/money.h"
#include "app/screens/paged_list.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"
#include "kit/ui/search_field.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QPushButton;
struct Session;
namespace kit::ui {
class Actions;
}

class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 400;

    // owing: the list opens with the "Owing money" filter on.
    explicit CustomersScreen(kit::Container& container, bool owing = false, QWidget* parent = nullptr);

    bool owing() const { return owing_; }
    PagedList<CustomerRow, paged_list::ModelRows>* list() const { return list_; }
    kit::ui::SearchField* searchField() const { return search_; }
    // "Add customer" while the user may manage customers, else null.
    QPushButton* addButton() const { return add_.data(); }

private:
    QWidget* makeHeader();
    paged_list::RowLook lookOf(const CustomerRow& row) const;
    void render(const Session* session);
    void setOwing(bool owing);
    void reload();

    QCoro::Task<PageOf<CustomerRow>> load(int page);
    QCoro::Task<> open(QWidget* page);
    QCoro::Task<> openRow(CustomerRow row);

    kit::Container& container_;
    Money money_;
    bool owing_;
    kit::ui::SearchField* search_ = nullptr;
    QButtonGroup* chips_ = nullptr;
    kit::ui::Actions* openings_;  // a row's customer, until its page has closed
    PagedList<CustomerRow, paged_list::ModelRows>* list_ = nullptr;
    QPointer<QPushButton> add_;
    kit::Timer searchTimer_;
};
