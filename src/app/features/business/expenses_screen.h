// The money a branch spends, one calendar month at a time: the month's total, its first five
// categories and its expenses page by page, with the way into recording one.
#pragma once

#include "app/business/expenses_client.h"
#include "app/business/models.h"
#include "app/core/money.h"
#include "app/screens/paged_list.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
struct Session;
namespace kit::ui {
class Actions;
}

namespace expenses_screen {
// The days asked for while month (its first day) is shown at now: its first and last days, the
// last cut to today while the month is running.
std::pair<QDate, QDate> monthRange(QDate month, const QDateTime& now);
}  // namespace expenses_screen

class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesScreen(kit::Container& container, QWidget* parent = nullptr);

    // The first day of the month shown.
    QDate month() const { return month_; }
    const std::optional<double>& total() const { return total_; }
    const QList<ExpenseCategoryTotal>& categories() const { return categories_; }
    PagedList<ExpenseRow, paged_list::ModelRows>* list() const { return list_; }
    // "Record expense" while the user may record expenses, else null.
    QPushButton* recordButton() const { return record_.data(); }
    // The fill of each category bar shown (0 to 1).
    QList<double> barFills() const;

    // Moves the month by delta (1 or -1); never past the current month.
    void shift(int delta);

private:
    QWidget* makeHeader();
    paged_list::RowLook lookOf(const ExpenseRow& row) const;
    void renderSummary();
    void render(const Session* session);
    void reload();

    QCoro::Task<PagedListPage<ExpenseRow>> load(int page);
    QCoro::Task<> recordExpense();
    QCoro::Task<> openExpense(ExpenseRow row);

    kit::Container& container_;
    Money money_;
    QDate month_;
    std::optional<double> total_;
    QList<ExpenseCategoryTotal> categories_;
    QList<double> fills_;
    QLabel* monthLabel_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    QWidget* categoryRows_ = nullptr;
    kit::ui::Actions* openings_;  // a row's expense, until its page has closed
    PagedList<ExpenseRow, paged_list::ModelRows>* list_ = nullptr;
    QPointer<QPushButton> record_;
};
