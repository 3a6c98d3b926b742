// The one paged list of the client.
//
// A list page in a few lines (the page asks its area client, app/core/area_client.h; the list hands
// its loader the business client for loaders that have none). Rows are typed records with key()
// and ==; a row widget is made once and shows one record after another:
//
//   list_ = new PagedList<Transfer, TransferRow>(container_, {
//       .load = [this](int page) { return TransfersClient(container_).page(status_, page); },
//       .header = filterChips,            // optional; the list owns it
//       .emptyText = u"No transfers yet."_qs,
//       .rows = {.make = [this] { auto* row = new TransferRow;
//                                 actions_->bind(row, [this, row] { return open(row); });  // open reads list_->rowOf(row)
//                                 return row; },
//                .show = [](TransferRow& row, const Transfer& t) { row.showTransfer(t); }},  // only what differs
//   });
//   // page 1 loads when the list is first shown; after a filter change or a closed child page:
//   kit::spawn(list_->reload());          // or co_await list_->reload() (done once page 1 is handled)
//
// The loader lambda must not itself be a coroutine when it captures: let it return the task of a
// named coroutine (or of an area client's request), as above. It reads the page's filters when it is called, so a changed filter
// takes effect with the next page or reload. A member coroutine used as the loader that stores
// something of the answer on the page (totals, filter options) takes kit::pageGuard(this) first
// and touches the page after its await only while the guard holds.
#pragma once

#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/inventory/models.h"
#include "app/screens/freshness.h"
#include "app/screens/page_requests.h"
#include "kit/async/newest.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/container.h"
#include "kit/nav/navigator.h"
#include "kit/ui/keyed_column.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ErrorView;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace kit::ui {
class ProgressRing;
class RefreshControl;
}  // namespace kit::ui

// The parts of a paged list, whatever its rows are: the column of rows (kit::ui::KeyedColumn) with
// the header above the rows and the footer below them (the spinner, the empty text, the retry
// button and 96 px of room), the pull-to-refresh control, and the failure panel shown in place of
// it all while nothing is listed and the last page failed.
class PagedListBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomPadding = 96;
    // A scroll that leaves less than this below the view asks for the next page.
    static constexpr int kNearEnd = 400;
    static inline const QString kRetrySuffix = QStringLiteral(" — tap to try again");
    // Row widgets kept hidden for the rows a scroll brings into view.
    static constexpr int kSpareRows = 8;
    // Rows are built this many screens above and below the view: a quarter, so the turn that lists
    // a page builds little more than the screenful it shows, and a scroll still finds rows ready.
    static constexpr double kScreensAround = 0.25;

    // The column of rows, which scrolls.
    QScrollArea* scrollArea() const;
    kit::ui::RefreshControl* refreshControl() const { return refresh_; }
    QWidget* header() const { return header_; }
    // The failure panel while it shows, else null.
    ErrorView* errorView() const;
    // The footer's pieces: the spinner, the empty text and the retry button (one shows at most).
    kit::ui::ProgressRing* footerSpinner() const { return spinner_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* retryButton() const { return retry_; }
    // The rows listed, with a widget or not (only those in view and near it have one).
    int rowCount() const;
    // The widget of the row at index while it has one, else null.
    QWidget* row(int index) const;
    // The text shown when nothing is listed (a filter may change it before a reload).
    void setEmptyText(const QString& text);

    // Loads again from page 1 once a record of kind (that id, or any without one) was stored: at
    // once while the list shows, else when it shows again (app/core/record_changes.h).
    void follow(const QString& kind, std::optional<qint64> id = std::nullopt) { freshness_->follow(kind, id); }
    // After a page the list's page opened has closed: loads again from page 1 now, or when the
    // list shows again; nothing when a reload for a change heard meanwhile is on its way.
    void refreshWhenShown() { freshness_->refreshWhenShown(); }

protected:
    PagedListBase(kit::Container& container, QString emptyText, QWidget* parent);

    // The typed list's column of rows, and the header above them (the list takes both).
    void setColumn(kit::ui::KeyedColumnBase* column, QWidget* header);
    // What the typed list does for its view.
    virtual QCoro::Task<> reloadTask() = 0;
    virtual QCoro::Task<> nextTask() = 0;

    Freshness* freshness() const { return freshness_; }
    // The loads are the page's: cancelled once it has left.
    PageRequests* requests() const { return requests_; }
    // Shows the list (or the failure panel) for this state.
    void present(bool empty, bool loading, std::exception_ptr error);
    void markStarted() { started_ = true; }

    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> pull();
    QWidget* makeFooter(QString emptyText);

    QStackedLayout* stack_;
    kit::ui::KeyedColumnBase* column_ = nullptr;
    kit::ui::RefreshControl* refresh_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* footer_;
    kit::ui::ProgressRing* spinner_;
    QLabel* empty_;
    QPushButton* retry_;
    QPointer<ErrorView> errorView_;
    Freshness* freshness_;
    PageRequests* requests_;
    bool started_ = false;
};

// The state of a paged list; pages are numbered from 1.
template <typename T>
struct PagedListState {
    // The records listed, in order; a reload keeps them until its page 1 has come.
    const std::vector<T>& items;
    int page = 0;             // the last page listed; 0 while a reload's page 1 is on its way
    bool hasMore = true;
    bool loading = false;     // a page request is running
    std::exception_ptr error; // the failure of the last page request
};

// A page of a paged list and what the page around the list keeps of the same answer (its totals,
// say): keep runs only when the list takes the page, never for an answer it drops. Read everything
// of the answer (and fail) in the loader; keep only stores and shows.
template <typename T>
struct PagedListPage {
    PageOf<T> rows;
    std::function<void()> keep;
};

// The one paged list of the client. It loads page 1 when first shown, the next page when a scroll
// or drag comes within 400 px of the end, and page 1 again on pull-to-refresh (F5, a drag down
// at the top) or reload(). A failed page keeps what is listed and offers to retry it in the footer;
// a failed page 1 shows ErrorView. The newest answer wins: an answer to a request asked before a
// reload is dropped, with what the page would keep of it (Page::keep).
// Its rows are a kit::ui::KeyedColumn of T, a typed record with key() and ==: a reload keeps the
// rows listed until its page 1 has come and then lists that page in their place (a row of a
// record that comes again keeps its widget, shown again only when the record changed, with the
// focus and the scroll place where they were); a later page is added below. Only the rows in view
// and near it have widgets: the binder makes a row widget, bound once to what a press does (a
// press finds its record through rowOf, since a widget shows other records over time), and
// shows a record in it.
template <typename T, typename Widget = QWidget>
class PagedList final : public PagedListBase {
public:
    using Column = kit::ui::KeyedColumn<T, Widget>;
    using Binder = typename Column::Binder;
    // (the business client, page number) -> that page's items and whether another page follows.
    using Loader = std::function<QCoro::Task<PageOf<T>>(int page)>;
    using Page = PagedListPage<T>;
    using PageLoader = std::function<QCoro::Task<Page>(int page)>;

    struct Options {
        Loader load = {};           // either this,
        QWidget* header = nullptr;  // shown above the first row; the list takes it
        QString emptyText = {};     // shown when nothing is listed and nothing failed
        PageLoader loadPage = {};   // or this, when the page keeps something of the answer
        Binder rows = {};           // makes a row widget and shows a record in it
        int spareRows = kSpareRows;
    };

    PagedList(kit::Container& container, Options options, QWidget* parent = nullptr)
        : PagedListBase(container, options.emptyText, parent), container_(container), load_(std::move(options.load)),
          loadPage_(std::move(options.loadPage)),
          column_(new Column(std::move(options.rows), {.screensAround = kScreensAround, .spareRows = options.spareRows})),
          state_{column_->rows(), 0, true, false, nullptr} {
        setColumn(column_, options.header);
    }

    const PagedListState<T>& state() const { return state_; }
    // The record of the row whose widget is (or holds) inside; null for none.
    const T* rowOf(const QWidget* inside) const { return column_->rowOf(inside); }
    Widget* widgetOf(int index) const { return column_->widgetOf(index); }
    // A listed record changed here (a notification read): the row of its key shows it; nothing
    // when it is not listed.
    void setRow(const T& record) {
        if (const auto place = column_->placeOfKey(record.key())) column_->setRow(*place, record);
    }
    // Every row shows its record again, after what the rows show beside it has changed (the
    // currency, say).
    void showRowsAgain() { column_->showRowsAgain(); }

    // Starts again from page 1; completes when page 1 has been handled (listed, failed or dropped).
    // A list whose page has left (sliding out, say, when a search's delay ends) sends nothing and
    // keeps its rows.
    QCoro::Task<> reload() {
        if (!kit::mayActFor(this, "reload")) co_return;
        auto shown = kit::pageGuard(this);
        markStarted();
        newest_.changed();  // whatever was asked before is old now
        const quint64 knows = freshness()->began();
        state_.loading = false;
        state_.page = 0;
        state_.hasMore = true;
        const bool listed = co_await fetch();
        if (!shown) co_return;
        freshness()->ended(knows, listed);
    }

protected:
    QCoro::Task<> reloadTask() override { return reload(); }
    QCoro::Task<> nextTask() override { return next(); }

private:
    QCoro::Task<> next() { co_await fetch(); }

    // Asks for the next page; true once its answer has been listed and no reload came meanwhile.
    QCoro::Task<bool> fetch() {
        if (state_.loading || !state_.hasMore || !kit::mayActFor(this, "load")) co_return false;
        // A reload asks anew: only the page of the listing asked last is listed.
        const kit::Newest::Ticket ticket = newest_.ask();
        state_.loading = true;
        state_.error = nullptr;
        // The rows of the listing before a reload stay on screen until its page 1 has come.
        present(rowCount() == 0, true, nullptr);

        auto shown = kit::pageGuard(this);
        const int number = state_.page + 1;
        auto request = requests()->start(
            [&] { return loadPage_ ? loadPage_(number) : pageOfRows(load_(number)); });
        kit::Outcome<Page> outcome = co_await kit::outcomeOf(std::move(request));
        if (!shown || !newest_.isLatest(ticket)) co_return false;
        if (outcome) {
            newest_.apply(ticket);
            Page& page = *outcome;
            if (page.keep) page.keep();
            std::vector<T> rows;
            if (number > 1) rows = column_->rows();
            rows.reserve(rows.size() + std::size_t(page.rows.items.size()));
            for (T& item : page.rows.items) rows.push_back(std::move(item));
            state_.page = number;
            state_.hasMore = page.rows.hasMore;
            // Still loading while the rows change: a view the change moves near the end asks for
            // no page by itself.
            column_->setRows(std::move(rows));
        } else {
            state_.error = outcome.error();
            // A failed page 1 of a reload shows its failure, as a failed first load does.
            if (number == 1) column_->setRows({});
        }
        state_.loading = false;
        present(rowCount() == 0, false, state_.error);
        co_return outcome.ok();
    }

    static QCoro::Task<Page> pageOfRows(QCoro::Task<PageOf<T>> request) {
        PageOf<T> rows = co_await std::move(request);
        co_return Page{std::move(rows), {}};
    }

    kit::Container& container_;
    Loader load_;
    PageLoader loadPage_;
    Column* column_;
    PagedListState<T> state_;
    kit::Newest newest_;
};
