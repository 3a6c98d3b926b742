// The money a branch spends, one calendar month at a time: the month's total, its first five
// categories and its expenses page by page, with the way into recording one.
#pragma once

#include "app/business/models.h"
#include "app/core/money.h"
#include "app/features/inventory/inventory_common.h"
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

namespace expenses_screen {
// One category of a month's summary.
struct CategoryTotal {
    qint64 count = 0;
    QString name;
    double total = 0;
};
// The summary that comes with page 1 ("total", "by_category"); a shape other than the one the
// service sends throws kit::RecordError.
struct MonthSummary {
    double total = 0;
    QList<CategoryTotal> categories;
    static MonthSummary fromJson(const boost::json::object& answer);
};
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
    const QList<expenses_screen::CategoryTotal>& categories() const { return categories_; }
    inventory_common::PagedList<ExpenseRow>* list() const { return list_; }
    // "Record expense" while the user may record expenses, else null.
    QPushButton* recordButton() const { return record_.data(); }
    // The fill of each category bar shown (0 to 1).
    QList<double> barFills() const;

    // Moves the month by delta (1 or -1); never past the current month.
    void shift(int delta);

private:
    QWidget* makeHeader();
    QWidget* makeRow(const ExpenseRow& row);
    void renderSummary();
    void render(const Session* session);
    void reload();

    QCoro::Task<inventory_common::PagedList<ExpenseRow>::Page> load(std::shared_ptr<ApiClient> api, int page);
    QCoro::Task<> recordExpense();
    QCoro::Task<> openExpense(qint64 id);

    kit::Container& container_;
    Money money_;
    QDate month_;
    std::optional<double> total_;
    QList<expenses_screen::CategoryTotal> categories_;
    QList<double> fills_;
    QLabel* monthLabel_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    QWidget* categoryRows_ = nullptr;
    inventory_common::PagedList<ExpenseRow>* list_ = nullptr;
    QPointer<QPushButton> record_;
};
