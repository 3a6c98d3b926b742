// What the list and detail pages share: the one paged list of the client, the load-once view of
// detail pages, status chips, label-and-value rows, the two questions, the page's top bar and
// themed text labels.
//
// A list page in a few lines (the page asks its area client, app/core/area_client.h; the list hands
// its loader the business client for loaders that have none):
//
//   list_ = new inventory_common::PagedList<Transfer>(container_, {
//       .load = [this](std::shared_ptr<ApiClient>, int page) { return TransfersClient(container_).page(status_, page); },
//       .itemBuilder = [this](const Transfer& t) -> QWidget* { return new TransferRow(t, [this, id = t.id] { kit::spawn(open(id)); }); },
//       .header = filterChips,            // optional; the list owns it
//       .emptyText = u"No transfers yet."_qs,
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

#include <QCoroTask>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QApplication>
#include <QHash>
#include <algorithm>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

// The widgets of a paged list, whatever its items are: the scrolling column (header, rows, footer,
// 96 px of padding at the bottom), the pull-to-refresh control, and the failure panel shown in
// place of it all while nothing is listed and the last page failed.
class PagedListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomPadding = 96;
    // A scroll that leaves less than this below the view asks for the next page.
    static constexpr int kNearEnd = 400;
    static inline const QString kRetrySuffix = QStringLiteral(" — tap to try again");
    // Rows of a page built in the turn its answer arrives: a screenful (rows counted at
    // kShortestRow) but at most kFirstRows; then kRowsPerTurn per later turn of the event loop
    // (a few: building and showing a row is not cheap, and a slice must stay well inside a frame).
    static constexpr int kFirstRows = 20;
    static constexpr int kShortestRow = 48;
    static constexpr int kRowsPerTurn = 4;
    // Blocks of rows (one per slice) held in one group: a slice lays out its group and the list's
    // groups, a few dozen items however long the list.
    static constexpr int kBlocksPerGroup = 16;

    QScrollArea* scrollArea() const { return scroll_; }
    kit::ui::RefreshControl* refreshControl() const { return refresh_; }
    QWidget* header() const { return header_; }
    // The failure panel while it shows, else null.
    ErrorView* errorView() const;
    // The footer's pieces: the spinner, the empty text and the retry button (one shows at most).
    kit::ui::ProgressRing* footerSpinner() const { return spinner_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* retryButton() const { return retry_; }
    int rowCount() const { return int(rows_.size()); }
    // The text shown when nothing is listed (a filter may change it before a reload).
    void setEmptyText(const QString& text);
    QWidget* row(int index) const { return rows_.value(index); }
    // How many rows the answer's turn builds now: enough to fill the view below the last row
    // listed, at least kRowsPerTurn; kFirstRows while the list is not on screen.
    int firstSliceRows() const;

    // Loads again from page 1 once a record of kind (that id, or any without one) was stored: at
    // once while the list shows, else when it shows again (app/core/record_changes.h).
    void follow(const QString& kind, std::optional<qint64> id = std::nullopt) { freshness_->follow(kind, id); }
    // After a page the list's page opened has closed: loads again from page 1 now, or when the
    // list shows again; nothing when a reload for a change heard meanwhile is on its way.
    void refreshWhenShown() { freshness_->refreshWhenShown(); }

protected:
    PagedListView(kit::Container& container, QWidget* header, QString emptyText, QWidget* parent);

    // What the typed list does for its view.
    virtual QCoro::Task<> reloadTask() = 0;
    virtual QCoro::Task<> nextTask() = 0;

    Freshness* freshness() const { return freshness_; }
    // Adds rows below the others, in order (Tab and readers follow it).
    void appendRows(const QList<QWidget*>& rows);
    // Puts row at index (a row listed elsewhere moves there; a new one is shown), in the block of
    // the row it comes before (at the end: of the last row).
    void insertRow(int index, QWidget* row);
    // Takes the row at index out of the list; it goes with the next turn of the event loop.
    void dropRow(int index);
    // Puts row at index: in place of the row there when replacing (the focus, when that row had it,
    // goes to the control of the same name in the new one), else before it.
    void replaceRow(int index, bool replacing, QWidget* row);
    // Tab goes through the rows in the order listed, then to the footer.
    void orderTabs();
    // Lays the rows out at once after rows were taken out or put in, so the view settles in this
    // turn: a list that got shorter under a view at its end asks for no page by itself (the user's
    // next scroll does).
    void settleRows();
    // Rows go with the next turn of the event loop: a row may be the sender of what cleared it.
    void clearRows();
    // Shows the list (or the failure panel) for this state.
    void present(bool empty, bool loading, std::exception_ptr error);
    void markStarted() { started_ = true; }

    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> pull();
    void restyle();

    QStackedLayout* stack_;
    QScrollArea* scroll_;
    kit::ui::RefreshControl* refresh_;
    QWidget* header_;
    QVBoxLayout* rowsLayout_;
    QList<QWidget*> rows_;
    QList<QWidget*> groups_;  // the holders of the rows' blocks (one block per appendRows)
    QWidget* footer_;
    kit::ui::ProgressRing* spinner_;
    QLabel* empty_;
    QPushButton* retry_;
    QPointer<ErrorView> errorView_;
    Freshness* freshness_;
    bool started_ = false;
    bool settling_ = false;
};

// The state of a paged list; pages are numbered from 1.
template <typename T>
struct PagedListState {
    QList<T> items;
    int page = 0;             // the last page added
    bool hasMore = true;
    bool loading = false;     // a page request is running
    std::exception_ptr error; // the failure of the last page request
};

// The one paged list of the client. It loads page 1 when first shown, the next page when a scroll
// or drag comes within 400 px of the end, and page 1 again on pull-to-refresh (F5, a drag down
// at the top) or reload(). A failed page keeps what is listed and offers to retry it in the footer;
// a failed first page shows ErrorView. The newest answer wins: an answer to a request asked before
// a reload is dropped, with what the page would keep of it (Page::keep).
// A long page's rows are built a slice per turn of the event loop, in order (a screenful, then
// kRowsPerTurn).
// A reload keeps the rows listed until its page 1 has come, then updates them in place by key (the
// item's id, a number or a text): the row of an unchanged item stays as it is, with its focus, a changed one is built
// anew in its place, a new one is put where it belongs, and a row whose item has gone goes. So a
// refresh costs what changed, and the scroll position and the focus stay where they were.
template <typename T>
class PagedList final : public PagedListView {
public:
    // (the business client, page number) -> that page's items and whether another page follows.
    using Loader = std::function<QCoro::Task<PageOf<T>>(std::shared_ptr<ApiClient> api, int page)>;
    // A page and what the page around the list keeps of the same answer (its totals, say): keep runs
    // only when the list takes the page, never for an answer it drops. Read everything of the
    // answer (and fail) in the loader; keep only stores and shows.
    struct Page {
        PageOf<T> rows;
        std::function<void()> keep;
    };
    using PageLoader = std::function<QCoro::Task<Page>(std::shared_ptr<ApiClient> api, int page)>;
    // Builds the row of one item; the list takes it.
    using ItemBuilder = std::function<QWidget*(const T& item)>;

    struct Options {
        Loader load;                // either this,
        ItemBuilder itemBuilder;
        QWidget* header = nullptr;  // shown above the first row; the list takes it
        QString emptyText;          // shown when nothing is listed and nothing failed
        PageLoader loadPage;        // or this, when the page keeps something of the answer
    };

    PagedList(kit::Container& container, Options options, QWidget* parent = nullptr)
        : PagedListView(container, options.header, options.emptyText, parent), container_(container),
          load_(std::move(options.load)), loadPage_(std::move(options.loadPage)), itemBuilder_(std::move(options.itemBuilder)) {}

    const PagedListState<T>& state() const { return state_; }

    // Starts again from page 1; completes when page 1 has been handled (added, failed or dropped).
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
        state_.items.clear();
        const bool listed = co_await fetch();
        if (!shown) co_return;
        freshness()->ended(knows, listed);
    }

    // Builds every row again (after what the rows show has changed, the currency say).
    void rebuildRows() {
        clearAll();
        QList<QWidget*> rows;
        for (const T& item : state_.items) rows.append(itemBuilder_(item));
        appendRows(rows);
        rowItems_ = state_.items;
    }

protected:
    QCoro::Task<> reloadTask() override { return reload(); }
    QCoro::Task<> nextTask() override { return next(); }

private:
    // The key rows are matched by: the item's id (a number or a text).
    static std::optional<QString> keyOf(const T& item) {
        const auto text = [](const auto& id) {
            if constexpr (std::convertible_to<decltype(id), QString>) {
                return QString(id);
            } else {
                return QString::number(qint64(id));
            }
        };
        if constexpr (requires { { item.id } -> std::convertible_to<qint64>; } || requires { { item.id } -> std::convertible_to<QString>; }) {
            return text(item.id);
        } else if constexpr (requires { { item->id } -> std::convertible_to<qint64>; } ||
                             requires { { item->id } -> std::convertible_to<QString>; }) {
            if (item) return text(item->id);
            return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Whether a row built for a can stay for b (items that cannot be compared are built anew).
    static bool sameItem(const T& a, const T& b) {
        if constexpr (std::equality_comparable<T>) {
            return a == b;
        } else {
            return false;
        }
    }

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
        auto request = loadPage_ ? loadPage_(std::move(api), state_.page + 1) : pageOfRows(load_(std::move(api), state_.page + 1));
        kit::Outcome<Page> outcome = co_await kit::outcomeOf(std::move(request));
        if (!shown || !newest_.isLatest(ticket)) co_return false;
        bool merged = false;
        if (outcome) {
            newest_.apply(ticket);
            Page& page = *outcome;
            if (page.keep) page.keep();
            ++state_.page;
            state_.hasMore = page.rows.hasMore;
            const bool first = state_.items.isEmpty();
            merged = first && keepRowsOf(page.rows.items);
            if (merged) {
                co_await mergeRows(std::move(page.rows.items), ticket, shown);
            } else {
                if (first) clearAll();
                co_await appendInSlices(std::move(page.rows.items), ticket, shown);
            }
            if (!shown || !newest_.isLatest(ticket)) co_return false;
        } else {
            state_.error = outcome.error();
            // A failed page 1 of a reload shows its failure, as a failed first load does.
            if (state_.items.isEmpty()) clearAll();
        }
        state_.loading = false;
        present(state_.items.isEmpty(), false, state_.error);
        if (merged) settleRows();
        co_return outcome.ok();
    }

    static QCoro::Task<Page> pageOfRows(QCoro::Task<PageOf<T>> request) {
        PageOf<T> rows = co_await std::move(request);
        co_return Page{std::move(rows), {}};
    }

    // The rows and the items they show go together.
    void clearAll() {
        clearRows();
        rowItems_.clear();
    }

    // A screenful at once, the rest a few rows per turn of the event loop, so a long page never
    // freezes the window. The list stays loading (its spinner turning, no next page asked) until
    // the last row is in; a closed page or a reload stops the building.
    QCoro::Task<> appendInSlices(QList<T> items, kit::Newest::Ticket ticket, kit::PageGuard shown) {
        qsizetype next = 0;
        for (int slice = firstSliceRows(); next < items.size(); slice = kRowsPerTurn) {
            if (next > 0) {
                co_await kit::nextTurn();
                if (!shown || !newest_.isLatest(ticket)) co_return;
            }
            QList<QWidget*> rows;
            for (const qsizetype end = std::min(next + slice, items.size()); next < end; ++next) {
                rows.append(itemBuilder_(items[next]));
                rowItems_.append(items[next]);
                state_.items.append(std::move(items[next]));
            }
            appendRows(rows);
        }
    }

    // Keeps the rows listed whose key comes again in items (as many of one key as items has, the
    // first ones) and drops the others; false when none stays.
    bool keepRowsOf(const QList<T>& items) {
        QHash<QString, int> wanted;
        for (const T& item : items)
            if (const auto key = keyOf(item)) ++wanted[*key];
        QList<int> gone;
        for (int i = 0; i < rowCount(); ++i) {
            const auto key = keyOf(rowItems_[i]);
            if (key && wanted.value(*key) > 0) {
                --wanted[*key];
            } else {
                gone.append(i);
            }
        }
        for (qsizetype i = gone.size(); i-- > 0;) {
            dropRow(gone[i]);
            rowItems_.removeAt(gone[i]);
        }
        return rowCount() > 0;
    }

    // Puts the rows of page 1 in place over the rows kept: a kept row moves where its item now is
    // and is built anew only when its item changed; a new item gets a new row. Rows built share the
    // slices' budget; kept rows cost nothing.
    QCoro::Task<> mergeRows(QList<T> items, kit::Newest::Ticket ticket, kit::PageGuard shown) {
        int budget = firstSliceRows();
        for (int at = 0; at < items.size(); ++at) {
            T& item = items[at];
            const auto key = keyOf(item);
            int found = -1;
            if (key)
                for (int j = at; j < rowCount(); ++j)
                    if (keyOf(rowItems_[j]) == key) {
                        found = j;
                        break;
                    }
            if (found >= 0 && found != at) {
                insertRow(at, row(found));
                rowItems_.move(found, at);
            }
            const bool kept = found >= 0 && sameItem(rowItems_[at], item);
            if (!kept) {
                if (budget == 0) {
                    co_await kit::nextTurn();
                    if (!shown || !newest_.isLatest(ticket)) co_return;
                    budget = kRowsPerTurn;
                }
                --budget;
                replaceRow(at, found >= 0, itemBuilder_(item));
                if (found >= 0) {
                    rowItems_[at] = item;
                } else {
                    rowItems_.insert(at, item);
                }
            }
            state_.items.append(std::move(item));
        }
        for (int i = rowCount(); i-- > int(state_.items.size());) {
            dropRow(i);
            rowItems_.removeAt(i);
        }
        orderTabs();
    }

    kit::Container& container_;
    Loader load_;
    PageLoader loadPage_;
    ItemBuilder itemBuilder_;
    PagedListState<T> state_;
    QList<T> rowItems_;  // the item of each row listed, in order (rows of the listing before a reload too)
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

    // "In stock", "Low", "Out of stock", "Counting", "" for the empty word, else the word with its
    // first character in upper case.
    static QString label(const QString& status);
    // (background, foreground); words match exactly, letter case included.
    static std::pair<QColor, QColor> colors(const QString& status);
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
