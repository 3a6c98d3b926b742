// The one paged list of the client.
//
// A list page in a few lines (the page asks its area client, app/core/area_client.h; the list hands
// its loader the business client for loaders that have none). Rows are typed records with key()
// and ==. A list whose rows have one action (a press opens the record) paints them on the model:
// the page says how a record looks and what opening it does.
//
//   list_ = new PagedList<Transfer, paged_list::ModelRows>(container_, {
//       .load = [this](int page) { return TransfersClient(container_).page(status_, page); },
//       .header = filterChips,            // optional; the list owns it
//       .emptyText = u"No transfers yet."_qs,
//       .name = u"Transfers"_qs,          // what a reader calls the list
//       .look = [](const Transfer& t) { return lookOf(t); },           // a paged_list::RowLook
//       .open = [this](Transfer t) { return open(std::move(t)); },     // one opening at a time
//   });
//
// A list whose rows hold several controls keeps them on the widget column: a row widget is made
// once and shows one record after another (a press finds its record through rowOf):
//
//   list_ = new PagedList<Line, LineRow>(container_, {
//       .load = ...,
//       .rows = {.make = [this] { auto* row = new LineRow;
//                                 actions_->bind(row->edit(), [this, row] { return edit(row); });
//                                 return row; },
//                .show = [](LineRow& row, const Line& line) { row.showLine(line); }},  // only what differs
//   });
//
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
#include "app/widgets/activity_tile.h"
#include "kit/ui/action.h"
#include "kit/ui/keyed_column.h"
#include "kit/ui/keyed_list_model.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/row_delegate.h"

#include <QCoroTask>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class ErrorView;
class QAbstractScrollArea;
class QPushButton;
class QStackedLayout;

namespace kit::ui {
class KeyedListFrame;
class ProgressRing;
class RefreshControl;
}  // namespace kit::ui

namespace paged_list {

// The rows of a PagedList<T, paged_list::ModelRows>: painted on the model, one action each.
struct ModelRows {};

// A text of a row: one line unless lines says more (the last one ends in an ellipsis when cut).
struct RowText {
    QString text;
    int size = ui::kBodyTextSize;
    int weight = QFont::Normal;
    QColor color;
    int lines = 1;
    friend bool operator==(const RowText&, const RowText&) = default;
};
// As many lines as the text wraps to.
inline constexpr int kWholeText = 64;

// What stands first in a row, size pixels square.
struct RowLead {
    enum class Shape {
        None,
        Circle,    // the icon in a circle of its colour at 12 %
        Badge,     // the icon in a rounded square of its colour at 14 %
        Initials,  // a person's initials in their colours
        Picture,   // a product's picture, or the placeholder
        Icon,      // the icon alone
    };
    Shape shape = Shape::None;
    int size = 0;
    char32_t icon = 0;
    QColor color;
    QString initials;
    std::optional<QString> picture;  // the address, as the service gave it
    bool atTop = false;              // beside the first line rather than in the middle
    friend bool operator==(const RowLead&, const RowLead&) = default;
};

// How one record's row looks: a card holding the lead, the texts one under the other, the texts of
// its end right-aligned one under the other, a status chip and an unread dot.
struct RowLook {
    RowLead lead;
    QList<RowText> texts;
    QList<RowText> end;
    QString status;  // a StatusChip's word; empty: no chip
    bool dot = false;
    QColor tint;     // the card's fill; none by default
    QMargins padding{16, 10, 16, 10};
    QString name;    // what a reader calls the row; empty: its texts as they show
    friend bool operator==(const RowLook&, const RowLook&) = default;
};

// What a reader hears of a row: its name, else its texts as they show, in order.
QString spokenText(const RowLook& look);
// An ActivityTile's content as a row (its icon in the circle, the amount and the note at the end).
RowLook activityLook(const ActivityTile::Content& content);
// A record's row: its title (on one line, else as many as it wraps to), a line of facts (none
// while empty, wrapping) and its status chip.
RowLook recordLook(const QString& title, bool titleWraps, const QString& facts, const QString& status);

// Lays out and paints RowLooks for a view: fonts made once, pictures kept (kit::ui::RowPictures).
class LookPainter {
public:
    LookPainter(kit::Container& container, QAbstractItemView* view, QMargins inset);
    QSize size(const RowLook& look, int width) const;
    void paint(QPainter& painter, const QStyleOptionViewItem& option, const RowLook& look) const;
    // The card of a row of option's rect (where the keyboard's ring goes).
    QRect card(const QRect& row) const { return row.marginsRemoved(inset_); }
    // The fonts or the screen changed.
    void restyle();

private:
    struct Placed;
    const QFont& font(int size, int weight) const;
    Placed place(const RowLook& look, const QRect& card) const;

    kit::Container& container_;
    QPointer<QAbstractItemView> view_;
    QMargins inset_;
    mutable QHash<int, QFont> fonts_;
    mutable kit::ui::CardPictures cards_;
    mutable kit::ui::RowPictures pictures_;
};

// The painter of a model PagedList's rows.
template <typename T>
class RowPainter final : public kit::ui::RowDelegate<T> {
public:
    using Look = std::function<RowLook(const T&)>;
    RowPainter(kit::ui::KeyedListModel<T>* model, QAbstractItemView* view, kit::Container& container, Look look, QMargins inset)
        : kit::ui::RowDelegate<T>(model, view), look_(std::move(look)), looks_(container, view, inset) {
        this->setFocusCorner(11);
    }
    RowLook lookOf(const T& row) const { return look_(row); }
    void restyleRows() {
        looks_.restyle();
        this->restyle();
    }

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const T& row) const override {
        looks_.paint(painter, option, look_(row));
    }
    QSize rowSize(const T& row, int width) const override { return looks_.size(look_(row), width); }
    void paintFocus(QPainter& painter, const QStyleOptionViewItem& option) const override {
        QStyleOptionViewItem inside = option;
        inside.rect = looks_.card(option.rect);
        kit::ui::RowDelegate<T>::paintFocus(painter, inside);
    }

private:
    Look look_;
    LookPainter looks_;
};

template <typename T, typename Widget>
struct Parts {
    using Column = kit::ui::KeyedColumn<T, Widget>;
    using Binder = typename Column::Binder;
};
template <typename T>
struct Parts<T, ModelRows> {
    struct Column {};
    struct Binder {};
};

}  // namespace paged_list

// The parts of a paged list, whatever its rows are: the rows (a model's view in a
// kit::ui::KeyedListFrame, or a kit::ui::KeyedColumn of row widgets) with the header above the rows
// and the footer below them (the spinner, the empty text, the retry button and 96 px of room), the
// pull-to-refresh control, and the failure panel shown in place of it all while nothing is listed
// and the last page failed.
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

    // What scrolls: the model's view, or the column of row widgets.
    QAbstractScrollArea* scrollArea() const;
    // The view of a model list, else null.
    kit::ui::KeyedListView* view() const { return view_; }
    // The column of a list of row widgets, else null.
    kit::ui::KeyedColumnBase* column() const { return column_; }
    kit::ui::RefreshControl* refreshControl() const { return refresh_; }
    QWidget* header() const { return header_; }
    // The failure panel while it shows, else null.
    ErrorView* errorView() const;
    // The footer's pieces: the spinner, the empty text and the retry button (one shows at most).
    kit::ui::ProgressRing* footerSpinner() const { return spinner_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* retryButton() const { return retry_; }
    // The rows listed (on the column, with a widget or not: only those in view and near it have one).
    int rowCount() const;
    // The widget of the column's row at index while it has one, else null (always on a model).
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
    // Or the typed list's view of its model, and the header above its rows (the list takes both).
    void setView(kit::ui::KeyedListView* view, QWidget* header);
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
    void watchRefresh(QAbstractScrollArea* area, QWidget* host);

    QStackedLayout* stack_;
    QWidget* body_ = nullptr;  // what the stack shows while rows or the footer show
    kit::ui::KeyedColumnBase* column_ = nullptr;
    kit::ui::KeyedListView* view_ = nullptr;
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
// Its rows are typed records T with key() and ==: a reload keeps the rows listed until its page 1
// has come and then lists that page in their place (a record that comes again keeps its row, drawn
// again only when the record changed, with the keyboard's place and the scroll place where they
// were); a later page is added below.
// - On the model (Widget = paged_list::ModelRows), for rows of one action: every row is painted as
//   look says, and a click, Enter or a reader's press on it runs open(record) in the openings
//   group, one at a time, every row unpressable until that ends (the page it opened has closed). A
//   reader finds every row listed, "N of M", named by the texts it shows.
// - On the widget column (kit::ui::KeyedColumn of Widget), for rows of several controls: only the
//   rows in view and near it have widgets; the binder makes a row widget, bound once to what its
//   controls do (a press finds its record through rowOf, since a widget shows other records over
//   time), and shows a record in it.
template <typename T, typename Widget = QWidget>
class PagedList final : public PagedListBase {
public:
    static constexpr bool kOnModel = std::is_same_v<Widget, paged_list::ModelRows>;
    using Column = typename paged_list::Parts<T, Widget>::Column;
    using Binder = typename paged_list::Parts<T, Widget>::Binder;
    using Model = kit::ui::KeyedListModel<T>;
    // (page number) -> that page's items and whether another page follows.
    using Loader = std::function<QCoro::Task<PageOf<T>>(int page)>;
    using Page = PagedListPage<T>;
    using PageLoader = std::function<QCoro::Task<Page>(int page)>;

    struct Options {
        Loader load = {};           // either this,
        QWidget* header = nullptr;  // shown above the first row; the list takes it
        QString emptyText = {};     // shown when nothing is listed and nothing failed
        PageLoader loadPage = {};   // or this, when the page keeps something of the answer
        // On the model: what a reader calls the list, how a record's row looks, what a press on it
        // does (with the record as it was pressed), the group it takes turns in (the page's own
        // when other presses of the page wait for it; else the list's), and the room around each
        // row's card.
        QString name = {};
        std::function<paged_list::RowLook(const T&)> look = {};
        std::function<QCoro::Task<>(T)> open = {};
        kit::ui::Actions* openings = nullptr;
        QMargins rowInset = {};
        // On the column: makes a row widget and shows a record in it.
        Binder rows = {};
        int spareRows = kSpareRows;
    };

    PagedList(kit::Container& container, Options options, QWidget* parent = nullptr)
        : PagedListBase(container, options.emptyText, parent), container_(container), load_(std::move(options.load)),
          loadPage_(std::move(options.loadPage)), state_{rowsHeld(options), 0, true, false, nullptr} {
        if constexpr (kOnModel) {
            auto* view = new kit::ui::KeyedListView;
            view->setAccessibleName(options.name);
            view->setMouseTracking(true);
            view->viewport()->setAttribute(Qt::WA_Hover);
            view->viewport()->setCursor(Qt::PointingHandCursor);
            model_->setParent(view);
            view->setModel(model_);
            painter_ = new paged_list::RowPainter<T>(model_, view, container, options.look, options.rowInset);
            view->setItemDelegate(painter_);
            const auto look = options.look;
            model_->setNaming([look](const T& row) { return paged_list::spokenText(look(row)); });
            openings_ = options.openings ? options.openings : new kit::ui::Actions(this);
            open_ = std::move(options.open);
            // While a record opens no row takes a press (nor Enter, nor a reader's press).
            QObject::connect(openings_, &kit::ui::Actions::runningChanged, this, [this](bool running) { model_->setRowsEnabled(!running); });
            model_->setRowsEnabled(!openings_->running());
            QObject::connect(view, &kit::ui::KeyedListView::rowActivated, this, [this](int place) { openAt(place); });
            ui::onThemeChanged(view, [this] {
                painter_->restyleRows();
                if (this->view()) this->view()->viewport()->update();
            });
            setView(view, options.header);
        } else {
            setColumn(column_, options.header);
        }
    }

    const PagedListState<T>& state() const { return state_; }
    // The model of the rows (a model list), else null.
    const Model* model() const { return model_; }
    // How the row at place looks (a model list).
    paged_list::RowLook lookOf(int place) const
        requires kOnModel
    {
        return painter_->lookOf(model_->row(place));
    }
    // The record of the row whose widget is (or holds) inside; null for none (a column list).
    const T* rowOf(const QWidget* inside) const
        requires(!kOnModel)
    {
        return column_->rowOf(inside);
    }
    Widget* widgetOf(int index) const
        requires(!kOnModel)
    {
        return column_->widgetOf(index);
    }
    // A listed record changed here (a notification read): the row of its key shows it; nothing
    // when it is not listed.
    void setRow(const T& record) {
        if constexpr (kOnModel) {
            model_->setRowOf(record);
        } else if (const auto place = column_->placeOfKey(record.key())) {
            column_->setRow(*place, record);
        }
    }
    // Every row shows its record again, after what the rows show beside it has changed (the
    // currency, say).
    void showRowsAgain() {
        if constexpr (kOnModel) {
            painter_->restyleRows();
            // Told changed, so a reader hears the new texts too.
            model_->setNaming(model_->naming());
        } else {
            column_->showRowsAgain();
        }
    }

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
            if (number > 1) rows = state_.items;
            rows.reserve(rows.size() + std::size_t(page.rows.items.size()));
            for (T& item : page.rows.items) rows.push_back(std::move(item));
            state_.page = number;
            state_.hasMore = page.rows.hasMore;
            // Still loading while the rows change: a view the change moves near the end asks for
            // no page by itself.
            setRows(std::move(rows));
        } else {
            state_.error = outcome.error();
            // A failed page 1 of a reload shows its failure, as a failed first load does.
            if (number == 1) setRows({});
        }
        state_.loading = false;
        present(rowCount() == 0, false, state_.error);
        co_return outcome.ok();
    }

    static QCoro::Task<Page> pageOfRows(QCoro::Task<PageOf<T>> request) {
        PageOf<T> rows = co_await std::move(request);
        co_return Page{std::move(rows), {}};
    }

    // Makes the rows' holder; the records it holds.
    const std::vector<T>& rowsHeld(Options& options) {
        if constexpr (kOnModel) {
            model_ = new Model;
            return model_->rows();
        } else {
            column_ = new Column(std::move(options.rows), {.screensAround = kScreensAround, .spareRows = options.spareRows});
            return column_->rows();
        }
    }

    void setRows(std::vector<T> rows) {
        if constexpr (kOnModel) {
            model_->setRows(std::move(rows));
        } else {
            column_->setRows(std::move(rows));
        }
    }

    // A press on the row at place opens its record, unless an opening runs.
    void openAt(int place) {
        if (!open_ || place < 0 || place >= model_->rowCount()) return;
        openings_->run([open = open_, record = model_->row(place)] { return open(record); });
    }

    kit::Container& container_;
    Loader load_;
    PageLoader loadPage_;
    Column* column_ = nullptr;
    Model* model_ = nullptr;
    paged_list::RowPainter<T>* painter_ = nullptr;
    kit::ui::Actions* openings_ = nullptr;
    std::function<QCoro::Task<>(T)> open_;
    PagedListState<T> state_;
    kit::Newest newest_;
};
