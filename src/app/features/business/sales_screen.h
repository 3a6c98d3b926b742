// The sales history of the signed-in user at the active branch, one sale's detail with its void
// workflow, returns, payments and receipt, and finding a sale by its receipt number.
#pragma once

#include "app/business/models.h"
#include "app/core/money.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "app/screens/paged_list.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QButtonGroup;
class QPushButton;
class QToolButton;
class StatCard;
namespace kit::ui {
class Actions;
class SearchField;
}  // namespace kit::ui

namespace sales_screen {

// The days a period of the list covers, in local time ("today", "yesterday", "week", "month").
struct DayRange {
    QDate from;
    QDate to;
};
DayRange periodRange(const QString& period, const QDateTime& now);

// Whether the signed-in user holds the permission now (read, not watched); false signed out.
bool userCan(kit::Container& container, const char* permission);

// Finds the sale with this receipt number and opens its detail over context's page; completes
// when that page has closed or the search failed (reported as a toast on context).
QCoro::Task<> openSaleByReceipt(QWidget* context, kit::Container& container, QString receiptNumber);

}  // namespace sales_screen

class SalesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 450;
    // (key, label) of the periods, in the order shown.
    static const QList<std::pair<QString, QString>>& periods();

    // initialFilter: the key of the filter to start with (empty for all sales).
    explicit SalesScreen(kit::Container& container, QString initialFilter, QWidget* parent = nullptr);

    PagedList<SaleRow, paged_list::ModelRows>* list() const { return list_; }
    kit::ui::SearchField* searchField() const { return search_; }
    const QString& period() const { return period_; }
    const QString& filter() const { return filter_; }
    // (count, total) of the last first page read.
    const std::optional<std::pair<qint64, double>>& totals() const { return totals_; }

private:
    QWidget* makeHeader(bool canApproveVoids);
    paged_list::RowLook lookOf(const SaleRow& sale) const;
    void renderChips();
    void renderTotals();
    void restart();
    void setPeriod(const QString& key);
    void setFilter(const QString& key);
    void onSearchEdited();

    QCoro::Task<PagedListPage<SaleRow>> load(int page);
    QCoro::Task<> open(SaleRow sale);
    QCoro::Task<> findReceipt();

    kit::Container& container_;
    Money money_;
    bool viewAll_ = false;
    QString period_ = QStringLiteral("today");
    QString filter_;
    QList<QString> filterKeys_;
    std::optional<std::pair<qint64, double>> totals_;
    kit::Timer searchTimer_;

    kit::ui::SearchField* search_ = nullptr;
    QButtonGroup* periodGroup_ = nullptr;
    QButtonGroup* filterGroup_ = nullptr;
    QWidget* totalsHolder_ = nullptr;
    StatCard* valueCard_ = nullptr;
    StatCard* countCard_ = nullptr;
    kit::ui::Actions* openings_;  // a row's sale, until its page has closed
    PagedList<SaleRow, paged_list::ModelRows>* list_ = nullptr;
};

class SaleDetailScreen : public QWidget {
    Q_OBJECT
public:
    SaleDetailScreen(kit::Container& container, qint64 saleId, QWidget* parent = nullptr);

    qint64 saleId() const { return saleId_; }
    Loaded<SaleDetail>* loaded() const { return loaded_; }
    // The menu button that offers "Void this sale"; shown only when the sale can be voided.
    QToolButton* menuButton() const { return menu_; }
    // The buttons of the bottom bar, in order (empty when it does not show).
    QList<QPushButton*> bottomButtons() const;

private:
    QWidget* build(const SaleDetail& sale);
    QWidget* headCard(const SaleDetail& sale, const Money& money);
    QWidget* returnsCard(const SaleDetail& sale, const Money& money);
    QWidget* bottomBar(const SaleDetail& sale);

    QCoro::Task<> pull();
    QCoro::Task<> openMenu();
    QCoro::Task<> requestVoid();
    QCoro::Task<> approveVoid();
    QCoro::Task<> refuseVoid();
    QCoro::Task<> startReturn();
    QCoro::Task<> takePayment();
    QCoro::Task<> openReturn(qint64 id);
    QCoro::Task<> print();
    QCoro::Task<> share();
    QCoro::Task<> openWhatsApp();

    kit::Container& container_;
    qint64 saleId_;
    PageBar* bar_;
    QToolButton* menu_;
    Loaded<SaleDetail>* loaded_;
    QPointer<QWidget> bottom_;
    kit::ui::Actions* actions_;   // the void steps, the return and the payment take turns
    kit::ui::Actions* printing_;  // "Print"
    kit::ui::Actions* sharing_;   // "Share"
    kit::ui::Actions* whatsApp_;  // "WhatsApp"
};
