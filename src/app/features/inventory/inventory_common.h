// What the list and detail pages share: the one paged list of the client, the load-once view of
// detail pages, status chips, label-and-value rows, the two questions, the page's top bar and
// themed text labels.
//
// A list page in a few lines (the page asks its area client, app/core/area_client.h; the list hands
// its loader the business client for loaders that have none). Rows are typed records with key()
// and ==; a row widget is made once and shows one record after another:
//
//   list_ = new inventory_common::PagedList<Transfer, TransferRow>(container_, {
//       .load = [this](std::shared_ptr<ApiClient>, int page) { return TransfersClient(container_).page(status_, page); },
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
#include "app/core/area_client.h"
#include "app/core/providers.h"
#include "app/core/record_changes.h"
#include "app/inventory/inventory_common.h"
#include "app/inventory/models.h"
#include "app/widgets/ui.h"
#include "kit/async/newest.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/container.h"
#include "kit/nav/navigator.h"
#include "kit/ui/keyed_column.h"
#include "kit/ui/tap_card.h"

#include <QCoroTask>
#include <QLabel>
#include <QList>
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
class QToolButton;
class QVBoxLayout;

namespace kit::ui {
class ProgressRing;
class RefreshControl;
}  // namespace kit::ui

namespace inventory_common {

// Keeps a view in step with the records it shows (app/core/record_changes.h). Once a record it
// follows was stored, the view loads again: at once while it shows (the notices of one turn make
// one load), else when it shows again. The view tells it when a load begins and ends, so it knows
// whether what shows was loaded after every change it heard.
class Freshness final : public QObject {
    Q_OBJECT
public:
    Freshness(QWidget* view, kit::Container& container, std::function<void()> load);

    // Follows the record of kind with that id, or every record of the kind without one.
    void follow(const QString& kind, std::optional<qint64> id);
    // What a view does when a page it opened has closed: loads again, at once while it shows, else
    // when it shows again; nothing when a load begun since it last came on screen is on its way
    // (the one a change heard meanwhile started).
    void refreshWhenShown();
    // True while what shows was loaded after every followed change heard.
    bool fresh() const { return shownUpTo_ >= heard_; }
    // True while a load is on its way.
    bool loading() const { return running_ > 0; }

    // The view's side: a load begins (answers what it will know of) and ends (applied or not).
    quint64 began();
    void ended(quint64 knows, bool applied);

signals:
    // A first load began, or the last one on its way ended.
    void loadingChanged(bool loading);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Followed {
        QString kind;
        std::optional<qint64> id;
    };

    void hear(const RecordChange& change);
    void schedule();

    QWidget* view_;
    std::function<void()> load_;
    QList<Followed> followed_;
    std::shared_ptr<RecordChanges> changes_;
    bool listening_ = false;
    bool stale_ = false;    // a change heard that no load has begun for
    bool queued_ = false;   // a load waits for the next turn
    quint64 heard_ = 0;     // changes heard
    quint64 shownUpTo_ = 0; // changes known to the last load applied
    int shows_ = 0;         // times the view came on screen
    int loadShow_ = -1;     // the showing in which the last load began
    int running_ = 0;       // loads on their way
};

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
    using Loader = std::function<QCoro::Task<PageOf<T>>(std::shared_ptr<ApiClient> api, int page)>;
    using Page = PagedListPage<T>;
    using PageLoader = std::function<QCoro::Task<Page>(std::shared_ptr<ApiClient> api, int page)>;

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
        auto api = container_.read(providers::apiClientProvider);
        const int number = state_.page + 1;
        auto request = loadPage_ ? loadPage_(std::move(api), number) : pageOfRows(load_(std::move(api), number));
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

// The load-once view of a detail page: a spinner until the first answer, ErrorView while nothing
// has loaded and the load failed, then the builder's view of the value. A failed reload keeps
// the value on screen and reports nothing. A builder that answers the view already on show (after
// updating it in place) keeps it, with its scroll position and focus. The newest answer wins: a
// load asked before a newer one was shown, or before setAnswer, is dropped.
class LoadedView : public QWidget {
    Q_OBJECT
public:
    QWidget* content() const { return content_; }
    ErrorView* errorView() const;

    // Loads again once a record of kind (that id, or any without one) was stored: at once while the
    // view shows, else when it shows again (app/core/record_changes.h).
    void follow(const QString& kind, std::optional<qint64> id = std::nullopt) { freshness_->follow(kind, id); }
    // After a page this view's page opened has closed: loads again now, or when the view shows
    // again; nothing when a load for a change heard meanwhile is on its way.
    void refreshWhenShown() { freshness_->refreshWhenShown(); }
    // True while what shows was loaded after every change of a followed record (false from the
    // notice until a load begun after it has been shown). A write based on what shows waits for it.
    bool fresh() const { return freshness_->fresh(); }
    // True while a load is on its way (a page shows its busy look from loadingChanged).
    bool loading() const { return freshness_->loading(); }

signals:
    void loadingChanged(bool loading);

protected:
    LoadedView(kit::Container& container, QWidget* parent);

    virtual QCoro::Task<> reloadTask() = 0;
    virtual void clearError() = 0;

    Freshness* freshness() const { return freshness_; }
    void showSpinner();
    void showError(std::exception_ptr error);
    // Replaces what shows (the old view goes with the next turn of the event loop).
    void showContent(QWidget* content);
    void markStarted() { started_ = true; }

    void showEvent(QShowEvent* event) override;

private:
    QStackedLayout* stack_;
    kit::ui::ProgressRing* spinner_;
    QPointer<QWidget> content_;
    QPointer<ErrorView> errorView_;
    Freshness* freshness_;
    bool started_ = false;
};

template <typename T>
class Loaded final : public LoadedView {
public:
    using Load = std::function<QCoro::Task<T>(std::shared_ptr<ApiClient> api)>;
    // Builds the view of a value; called again for every new value.
    using Builder = std::function<QWidget*(const T& value)>;

    Loaded(kit::Container& container, Load load, Builder builder, QWidget* parent = nullptr)
        : LoadedView(container, parent), container_(container), load_(std::move(load)), builder_(std::move(builder)) {}

    const std::optional<T>& value() const { return value_; }
    std::exception_ptr error() const { return error_; }
    // The turn of the loads: a page that changed what they show without an answer to show (an
    // action the service took, a reload to follow) calls changed(), so a load asked before it
    // cannot put the old state back.
    kit::Newest& newest() { return newest_; }

    // Shows this value at once (the value on show again, after what its view shows has changed).
    void setValue(T value) { show(std::move(value)); }
    // Builds the view of the value on show again (after the session's permissions changed, say).
    void rebuild() {
        if (value_) showContent(builder_(*value_));
    }
    // Shows the record an action's answer carries: it is newer than any load asked before it, whose
    // answer is dropped when it comes.
    void setAnswer(T value) {
        newest_.changed();
        show(std::move(value));
    }

    // Loads again; completes when the answer has been handled. A page that has left sends nothing.
    QCoro::Task<> reload() {
        if (!kit::mayActFor(this, "reload")) co_return;
        auto shown = kit::pageGuard(this);
        markStarted();
        const quint64 knows = freshness()->began();
        const kit::Newest::Ticket ticket = newest_.ask();
        auto api = container_.read(providers::apiClientProvider);
        kit::Outcome<T> loaded = co_await kit::outcomeOf(load_(std::move(api)));
        if (!shown) co_return;
        const bool applied = loaded ? newest_.apply(ticket) : newest_.isCurrent(ticket);
        freshness()->ended(knows, applied && loaded.ok());
        if (!applied) co_return;
        if (loaded) {
            show(std::move(*loaded));
        } else {
            error_ = loaded.error();
            if (!value_) showError(error_);
        }
    }

protected:
    QCoro::Task<> reloadTask() override { return reload(); }
    void clearError() override { error_ = nullptr; }

private:
    void show(T value) {
        value_ = std::move(value);
        error_ = nullptr;
        showContent(builder_(*value_));
    }

    kit::Container& container_;
    Load load_;
    Builder builder_;
    std::optional<T> value_;
    std::exception_ptr error_;
    kit::Newest newest_;
};

// The toast of a detail page's step (the client-wide message).
void stepToast(const QWidget* page, const QString& text, bool error);

// A step on the record a detail page shows: awaits the area client's step (made with view as the
// one that shows its answer), shows the record of the answer on view and the service's sentence
// (else done) as a toast. A refusal of the service is an error toast. Once the page has left,
// nothing shows (the client has told the notice all the same). Other failures, an answer that
// does not read among them, go on to the caller. True once the answer shows.
//   auto step = SalesClient(container_).approveVoid(*loaded_->value(), loaded_);
//   co_await inventory_common::showStep(this, loaded_, std::move(step), u"Done."_s);
template <typename T>
QCoro::Task<bool> showStep(QWidget* page, Loaded<T>* view, QCoro::Task<StepAnswer<T>> step, QString done) {
    auto shown = kit::pageGuard(page);
    QPointer<Loaded<T>> held(view);
    kit::Outcome<StepAnswer<T>> outcome = co_await kit::outcomeOf(std::move(step));
    if (const auto refusal = outcome.template failure<ApiException>()) {
        if (shown) stepToast(shown.get(), refusal->message(), true);
        co_return false;
    }
    outcome.rethrow();
    if (!shown || !held) co_return false;
    held->setAnswer(std::move(outcome->record));
    stepToast(shown.get(), outcome->message.value_or(done), false);
    co_return true;
}

// A status word as a small coloured label.
class StatusChip : public QLabel {
    Q_OBJECT
public:
    // text, when given, shows in place of the word's own label.
    explicit StatusChip(const QString& status, const std::optional<QString>& text = std::nullopt, QWidget* parent = nullptr);

    // Shows another word (a list row shown another record); its colours change only with the word.
    void setStatus(const QString& status, const std::optional<QString>& text = std::nullopt);

    // "In stock", "Low", "Out of stock", "Counting", "" for the empty word, else the word with its
    // first character in upper case.
    static QString label(const QString& status);
    // (background, foreground); words match exactly, letter case included.
    static std::pair<QColor, QColor> colors(const QString& status);

private:
    std::optional<QString> status_;  // the word whose colours show
};

// A row of a list of records (adjustments, transfers): its title, a line of facts (hidden while
// empty) and its status chip, the whole row one button; it shows one record after another. Its
// parts are named "<name>Row", "<name>Title" and "<name>Facts"; lead, when given, stands first.
class RecordRow : public kit::ui::TapCard {
    Q_OBJECT
public:
    RecordRow(const QString& name, bool titleWraps, QWidget* lead = nullptr, QWidget* parent = nullptr);

    // Sets only what differs.
    void showRecord(const QString& title, const QString& facts, const QString& status);

private:
    QLabel* title_;
    QLabel* facts_;
    StatusChip* status_;
};

// A label-and-value row of a detail page: the label in a muted column 120 px wide, the value in
// semi-bold, wrapping. Without a value (none or empty) it takes no room at all.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 120;

    InfoRow(const QString& label, const std::optional<QString>& value, QWidget* parent = nullptr);

    bool hasValue() const { return valueLabel_ != nullptr; }
    QLabel* labelLabel() const { return label_; }
    QLabel* valueLabel() const { return valueLabel_; }

private:
    QLabel* label_ = nullptr;
    QLabel* valueLabel_ = nullptr;
};

// A yes-or-no question: the title, the message, "Cancel" and the confirming button (in the error
// colour when danger is set). True only for the confirming button; false for "Cancel" and when
// dismissed.
QCoro::Task<bool> confirm(const QWidget* context, QString confirmText, QString message, QString title, bool danger = false);

// A text question: the title and one field (1 to 3 lines) labelled label, focused at once. The
// trimmed text, or none for "Cancel", a dismissal or a blank text.
QCoro::Task<std::optional<QString>> askText(const QWidget* context, QString confirmText, QString title,
                                            QString label = QStringLiteral("Reason"));

// The bar at the top of a page: a back button while the page has one below it in its navigator,
// the title, and icon actions at the end.
class PageBar : public QWidget {
    Q_OBJECT
public:
    explicit PageBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return title_; }
    QToolButton* backButton() const { return back_; }
    // An icon button named and tipped by tooltip.
    QToolButton* addAction(ui::Glyph icon, const QString& tooltip, std::function<void()> onPress);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* page() const;
    void restyle();

    QToolButton* back_;
    QLabel* title_;
    QList<std::pair<QToolButton*, ui::Glyph>> actions_;
};

// Makes page a page of the theme laid out as a column (page->layout(), no margins) whose first
// row is a PageBar with the title; answers the bar.
PageBar* setUpPage(QWidget* page, const QString& title);

// Gives a label a size, a weight and a colour of the theme in force, again on every theme change.
void styleText(QLabel* label, int pixelSize, int weight, std::function<QColor()> color);
// A plain, wrapping label styled so, in the theme's text colour (muted: the secondary one).
QLabel* textLabel(const QString& text, int pixelSize, int weight, QWidget* parent, bool muted = false);
// The muted colour of secondary text.
QColor mutedColor();

}  // namespace inventory_common
