// The view of a provider's state (or of loads a page asks itself): a spinner, the failure or the
// value, chosen from the state on every redraw.
#pragma once

#include "kit/async/newest.h"
#include "kit/async/outcome.h"
#include "kit/container/async_value.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QStackedLayout;

// What a redraw reads of a load: whether one is on its way, whether a value is there to show, and
// the last failure.
struct LoadState {
    bool loading = true;
    bool hasValue = false;
    std::exception_ptr error;

    template <typename T>
    static LoadState of(const kit::AsyncValue<T>& state) {
        return {state.isLoading(), state.hasValue(), state.error()};
    }
    // A provider's: a failure waiting for the container's retry shows as the failure; the retry,
    // once it runs, as a load.
    template <typename P>
    static LoadState of(kit::Container& container, const P& provider) {
        const auto state = container.read(provider);
        const bool attempting = !container.element(provider).isSettled();
        return {state.hasError() ? attempting : state.isLoading(), state.hasValue(), state.error()};
    }
};

// A spinner while nothing has loaded, ErrorView with "Try again" while nothing has loaded and the
// load failed, else the value's view. A later failed reload or poll keeps the value on show and
// reports nothing (the default; FailedReload::ShowFailure is the dashboard's other way). A builder
// that answers the view already on show keeps it, with its scroll position and focus.
class ProviderView : public QWidget {
    Q_OBJECT
public:
    enum class Shows { Spinner, Failure, Content };
    // What a failed reload does to the value on show.
    enum class FailedReload {
        KeepValue,
        // Only the current state shows: the failure in place of the value after a failed reload,
        // the spinner in place of either while a new attempt runs.
        ShowFailure,
    };

    struct Options {
        // The state, read on every redraw.
        std::function<LoadState()> state;
        // Builds the view of the value (or updates the one on show and answers it).
        std::function<QWidget*()> content;
        // "Try again" of the default failure view.
        std::function<void()> retry;
        // A failure view of the page's own in place of ErrorView (may answer the one on show).
        std::function<QWidget*(std::exception_ptr)> failure;
        // A spinner of the page's own in place of the centred ring (may answer the one on show).
        std::function<QWidget*()> spinner;
        // After every redraw: what shows, and whether it has just come on screen.
        std::function<void(Shows shows, bool entered)> shown;
        FailedReload failedReload = FailedReload::KeepValue;
        // The builders answer pages the page keeps for its life (added with addPage): what does not
        // show is hidden, never deleted. Otherwise it goes, and is built again when it shows again.
        bool lasting = false;
    };

    explicit ProviderView(Options options, QWidget* parent = nullptr);

    // The one way the view changes: reads the state and shows what the policy says.
    void redraw();
    Shows shows() const { return shows_; }
    // A page a builder answers when its state comes (lasting views): hidden until then.
    void addPage(QWidget* page);

    // What a state shows under a policy.
    static Shows choose(const LoadState& state, FailedReload policy);

private:
    void put(Shows shows, QWidget* widget);

    Options options_;
    QStackedLayout* stack_;
    QPointer<QWidget> spinner_;
    QPointer<QWidget> failure_;
    QPointer<QWidget> content_;
    std::exception_ptr failureShown_;
    Shows shows_ = Shows::Spinner;
};

// A provider view over loads the page asks itself, held here in place of a provider: only the
// answer of the last load asked counts.
template <typename T>
class OwnLoadView final : public ProviderView {
public:
    using Builder = std::function<QWidget*(const T& value)>;

    OwnLoadView(Options options, Builder builder, QWidget* parent = nullptr)
        : OwnLoadView(std::make_shared<kit::AsyncValue<T>>(), std::move(options), std::move(builder), parent) {}

    const kit::AsyncValue<T>& state() const { return *state_; }

    // Asks anew: what showed gives way to the spinner until the answer.
    QCoro::Task<> load(QCoro::Task<T> request) {
        QPointer<OwnLoadView> self(this);
        auto state = state_;
        *state = kit::AsyncValue<T>::loading();
        redraw();
        kit::Outcome<std::optional<T>> answer = co_await kit::outcomeOf(newest_.latest(std::move(request)));
        // Gone, or overtaken by a load asked after it.
        if (!self || (answer.ok() && !*answer)) co_return;
        *state = answer.ok() ? kit::AsyncValue<T>::data(std::move(**answer)) : kit::AsyncValue<T>::error(answer.error());
        redraw();
    }

private:
    using State = std::shared_ptr<kit::AsyncValue<T>>;
    OwnLoadView(State state, Options options, Builder builder, QWidget* parent)
        : ProviderView(withState(state, std::move(options), std::move(builder)), parent), state_(std::move(state)) {}

    static Options withState(const State& state, Options options, Builder builder) {
        options.state = [state] { return LoadState::of(*state); };
        options.content = [state, builder = std::move(builder)]() -> QWidget* {
            return state->hasValue() ? builder(*state->valueOrNull()) : nullptr;
        };
        return options;
    }

    State state_;
    kit::Newest newest_;
};
