// The load-once view of a page that shows one record, and the step a detail page takes on it.
#pragma once

#include "app/core/api_client.h"
#include "app/core/area_client.h"
#include "app/core/providers.h"
#include "app/screens/freshness.h"
#include "app/screens/page_requests.h"
#include "app/widgets/toast.h"
#include "kit/async/newest.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/container.h"
#include "kit/nav/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ErrorView;
class QStackedLayout;

namespace kit::ui {
class ProgressRing;
}  // namespace kit::ui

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
    // The loads are the page's: cancelled once it has left.
    PageRequests* requests() const { return requests_; }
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
    PageRequests* requests_;
    bool started_ = false;
};

template <typename T>
class Loaded final : public LoadedView {
public:
    using Load = std::function<QCoro::Task<T>()>;
    // Builds the view of a value; called again for every new value.
    using Builder = std::function<QWidget*(const T& value)>;

    Loaded(kit::Container& container, Load load, Builder builder, QWidget* parent = nullptr)
        : LoadedView(container, parent), load_(std::move(load)), builder_(std::move(builder)) {}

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
        QCoro::Task<T> request = requests()->start([&] { return load_(); });
        kit::Outcome<T> loaded = co_await kit::outcomeOf(std::move(request));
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

    Load load_;
    Builder builder_;
    std::optional<T> value_;
    std::exception_ptr error_;
    kit::Newest newest_;
};

namespace loaded {

// A step on the record a detail page shows: awaits the area client's step (made with view as the
// one that shows its answer), shows the record of the answer on view and the service's sentence
// (else done) as a toast. A refusal of the service is an error toast. Once the page has left,
// nothing shows (the client has told the notice all the same). Other failures, an answer that
// does not read among them, go on to the caller. True once the answer shows.
//   auto step = SalesClient(container_).approveVoid(*loaded_->value(), loaded_);
//   co_await loaded::showStep(this, loaded_, std::move(step), u"Done."_s);
template <typename T>
QCoro::Task<bool> showStep(QWidget* page, Loaded<T>* view, QCoro::Task<StepAnswer<T>> step, QString done) {
    auto shown = kit::pageGuard(page);
    QPointer<Loaded<T>> held(view);
    kit::Outcome<StepAnswer<T>> outcome = co_await kit::outcomeOf(std::move(step));
    if (const auto refusal = outcome.template failure<ApiException>()) {
        if (shown) toast::show(shown.get(), refusal->message(), true);
        co_return false;
    }
    outcome.rethrow();
    if (!shown || !held) co_return false;
    held->setAnswer(std::move(outcome->record));
    toast::show(shown.get(), outcome->message.value_or(done), false);
    co_return true;
}

}  // namespace loaded
