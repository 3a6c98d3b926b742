// What the list and detail pages share: the one paged list of the client, the load-once view of
// detail pages, status chips, label-and-value rows, the two questions, the page's top bar and
// themed text labels.
//
// A list page in a few lines:
//
//   // A free coroutine (or a member one): builds its query before the await.
//   QCoro::Task<PageOf<Transfer>> fetchTransfers(std::shared_ptr<ApiClient> api, QString status, int page) {
//       ApiClient::Query query{{u"page"_qs, page}};
//       if (!status.isEmpty()) query.append({u"status"_qs, status});
//       co_return co_await inventory_common::fetchPage<Transfer>(std::move(api), u"inventory/transfers"_qs, query);
//   }
//
//   list_ = new inventory_common::PagedList<Transfer>(container_, {
//       .load = [this](std::shared_ptr<ApiClient> api, int page) { return fetchTransfers(std::move(api), status_, page); },
//       .itemBuilder = [this](const Transfer& t) -> QWidget* { return new TransferRow(t, [this, id = t.id] { kit::spawn(open(id)); }); },
//       .header = filterChips,            // optional; the list owns it
//       .emptyText = u"No transfers yet."_qs,
//   });
//   // page 1 loads when the list is first shown; after a filter change or a closed child page:
//   kit::spawn(list_->reload());          // or co_await list_->reload() (done once page 1 is handled)
//
// The loader lambda must not itself be a coroutine when it captures: let it return the task of a
// named coroutine, as above. It reads the page's filters when it is called, so a changed filter
// takes effect with the next page or reload. A member coroutine used as the loader that stores
// something of the answer on the page (totals, filter options) takes kit::pageGuard(this) first
// and touches the page after its await only while the guard holds.
#pragma once

#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/inventory/inventory_common.h"
#include "app/inventory/models.h"
#include "app/widgets/ui.h"
#include "kit/async/newest.h"
#include "kit/async/spawn.h"
#include "kit/container/container.h"
#include "kit/nav/navigator.h"

#include <QCoroTask>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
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

// GET path with query, read as a page of T (T::fromJson for each item).
template <typename T>
QCoro::Task<PageOf<T>> fetchPage(std::shared_ptr<ApiClient> api, QString path, ApiClient::Query query) {
    const boost::json::object answer = co_await api->get(path, query);
    co_return PageOf<T>::fromJson(answer, [](const boost::json::object& item) { return T::fromJson(item); });
}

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

protected:
    PagedListView(QWidget* header, QString emptyText, QWidget* parent);

    // What the typed list does for its view.
    virtual QCoro::Task<> reloadTask() = 0;
    virtual QCoro::Task<> nextTask() = 0;

    // Adds rows below the others, in order (Tab and readers follow it).
    void appendRows(const QList<QWidget*>& rows);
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
    bool started_ = false;
};

// The state of a paged list; pages are numbered from 1.
template <typename T>
struct PagedListState {
    QList<T> items;
    int page = 0;             // the last page added
    bool hasMore = true;
    bool loading = false;     // a page request is running
    std::exception_ptr error; // the failure of the last page request
    int generation = 0;       // raised by every reload: older answers are dropped
};

// The one paged list of the client. It loads page 1 when first shown, the next page when a scroll
// or drag comes within 400 px of the end, and page 1 again on pull-to-refresh (F5, a drag down
// at the top) or reload(). A failed page keeps what is listed and offers to retry it in the footer;
// a failed first page shows ErrorView. Answers of requests started before a reload are dropped.
// A long page's rows are built a slice per turn of the event loop, in order (a screenful, then
// kRowsPerTurn).
template <typename T>
class PagedList final : public PagedListView {
public:
    // (the business client, page number) -> that page's items and whether another page follows.
    using Loader = std::function<QCoro::Task<PageOf<T>>(std::shared_ptr<ApiClient> api, int page)>;
    // Builds the row of one item; the list takes it.
    using ItemBuilder = std::function<QWidget*(const T& item)>;

    struct Options {
        Loader load;
        ItemBuilder itemBuilder;
        QWidget* header = nullptr;  // shown above the first row; the list takes it
        QString emptyText;          // shown when nothing is listed and nothing failed
    };

    PagedList(kit::Container& container, Options options, QWidget* parent = nullptr)
        : PagedListView(options.header, options.emptyText, parent), container_(container),
          load_(std::move(options.load)), itemBuilder_(std::move(options.itemBuilder)) {}

    const PagedListState<T>& state() const { return state_; }

    // Starts again from page 1; completes when page 1 has been handled (added, failed or dropped).
    // A list whose page has left (sliding out, say, when a search's delay ends) sends nothing and
    // keeps its rows.
    QCoro::Task<> reload() {
        if (!kit::mayActFor(this, "reload")) co_return;
        markStarted();
        ++state_.generation;
        state_.loading = false;
        state_.page = 0;
        state_.hasMore = true;
        state_.items.clear();
        co_await next();
    }

    // Builds every row again (after what the rows show has changed, the currency say).
    void rebuildRows() {
        clearRows();
        QList<QWidget*> rows;
        for (const T& item : state_.items) rows.append(itemBuilder_(item));
        appendRows(rows);
    }

protected:
    QCoro::Task<> reloadTask() override { return reload(); }
    QCoro::Task<> nextTask() override { return next(); }

private:
    QCoro::Task<> next() {
        if (state_.loading || !state_.hasMore || !kit::mayActFor(this, "load")) co_return;
        const int generation = state_.generation;
        state_.loading = true;
        state_.error = nullptr;
        if (state_.items.isEmpty()) clearRows();
        present(state_.items.isEmpty(), true, nullptr);

        auto shown = kit::pageGuard(this);
        auto api = container_.read(providers::apiClientProvider);
        const Loader load = load_;
        std::optional<PageOf<T>> page;
        std::exception_ptr failure;
        try {
            auto request = load(std::move(api), state_.page + 1);
            page.emplace(co_await std::move(request));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!shown || state_.generation != generation) co_return;
        if (page) {
            ++state_.page;
            state_.hasMore = page->hasMore;
            // A screenful at once, the rest a few rows per turn of the event loop, so a long page
            // never freezes the window. The list stays loading (its spinner turning, no next page
            // asked) until the last row is in; a closed page or a reload stops the building.
            qsizetype next = 0;
            for (int slice = firstSliceRows(); next < page->items.size(); slice = kRowsPerTurn) {
                if (next > 0) {
                    co_await kit::nextTurn();
                    if (!shown || state_.generation != generation) co_return;
                }
                QList<QWidget*> rows;
                for (const qsizetype end = std::min(next + slice, page->items.size()); next < end; ++next) {
                    rows.append(itemBuilder_(page->items[next]));
                    state_.items.append(std::move(page->items[next]));
                }
                appendRows(rows);
            }
        } else {
            state_.error = failure;
        }
        state_.loading = false;
        present(state_.items.isEmpty(), false, state_.error);
    }

    kit::Container& container_;
    Loader load_;
    ItemBuilder itemBuilder_;
    PagedListState<T> state_;
};

// The load-once view of a detail page: a spinner until the first answer, ErrorView while nothing
// has loaded and the load failed, then the builder's view of the value. A failed reload keeps
// the value on screen and reports nothing. A builder that answers the view already on show (after
// updating it in place) keeps it, with its scroll position and focus.
class LoadedView : public QWidget {
    Q_OBJECT
public:
    QWidget* content() const { return content_; }
    ErrorView* errorView() const;

protected:
    explicit LoadedView(QWidget* parent);

    virtual QCoro::Task<> reloadTask() = 0;
    virtual void clearError() = 0;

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
    bool started_ = false;
};

template <typename T>
class Loaded final : public LoadedView {
public:
    using Load = std::function<QCoro::Task<T>(std::shared_ptr<ApiClient> api)>;
    // Builds the view of a value; called again for every new value.
    using Builder = std::function<QWidget*(const T& value)>;

    Loaded(kit::Container& container, Load load, Builder builder, QWidget* parent = nullptr)
        : LoadedView(parent), container_(container), load_(std::move(load)), builder_(std::move(builder)) {}

    const std::optional<T>& value() const { return value_; }
    std::exception_ptr error() const { return error_; }
    // The turn of the loads: a page that changed what they show (an action the service took) calls
    // changed(), so a load asked before it cannot put the old state back.
    kit::Newest& newest() { return newest_; }

    // Shows this value at once (the record of an action's answer, say).
    void setValue(T value) {
        value_ = std::move(value);
        error_ = nullptr;
        showContent(builder_(*value_));
    }

    // Loads again; completes when the answer has been handled. A page that has left sends nothing.
    // Loads may overlap (a poll, a pull, the reload after an action): an answer asked before the
    // newest one shown, or before a change the page applied (newest().changed()), is dropped.
    QCoro::Task<> reload() {
        if (!kit::mayActFor(this, "reload")) co_return;
        auto shown = kit::pageGuard(this);
        markStarted();
        auto api = container_.read(providers::apiClientProvider);
        const Load load = load_;
        kit::Newest newest = newest_;
        std::optional<T> loaded;
        std::exception_ptr failure;
        bool outdated = false;
        try {
            auto request = newest.answer(load(std::move(api)));
            auto answer = co_await std::move(request);
            outdated = !answer;
            if (answer) loaded.emplace(std::move(*answer));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!shown || outdated) co_return;
        if (loaded) {
            setValue(std::move(*loaded));
        } else {
            error_ = failure;
            if (!value_) showError(failure);
        }
    }

protected:
    QCoro::Task<> reloadTask() override { return reload(); }
    void clearError() override { error_ = nullptr; }

private:
    kit::Container& container_;
    Load load_;
    Builder builder_;
    kit::Newest newest_;
    std::optional<T> value_;
    std::exception_ptr error_;
};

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
