// The dependency container: providers, their state, and who depends on whom.
//
// A provider is a constant that names a piece of shared state and how to build it. The container
// creates the state on first use, keeps it until the container ends (or, for an auto-dispose
// provider, until nothing watches it), rebuilds it when something it watched changes or when it is
// invalidated, and retries a failed build (10 times, 200 ms after the failure and then at doubling
// intervals of at most 6.4 s; programming errors and failures passed on from another provider are
// not retried). docs/architecture.md shows the API in use.
#pragma once

#include "kit/async/clock.h"
#include "kit/async/spawn.h"
#include "kit/container/async_value.h"
#include "kit/container/errors.h"

#include <QObject>
#include <QCoroTask>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace kit {

class Container;
class ElementBase;
class ProviderBase;
class Ref;

enum class Dispose { Keep, Auto };
inline constexpr Dispose AutoDispose = Dispose::Auto;

// A binding made when the container is created: the provider's build is replaced.
struct Override {
    const ProviderBase* provider = nullptr;
    std::function<std::shared_ptr<ElementBase>(Container&)> make;
};

// The handle a build (or a notifier) uses to reach other providers. Cheap to copy; every watch is
// tied to the build that made it, so a superseded build can no longer subscribe or change anything.
class Ref {
public:
    Ref() = default;

    // The provider's current value (building it if needed), rebuilding this one when it changes.
    template <typename P>
    auto watch(const P& provider) const;
    // Only a change of select(value) rebuilds this one; answers the selected value.
    template <typename P, typename F>
    auto watch(const P& provider, F select) const;
    // The value without subscribing.
    template <typename P>
    auto read(const P& provider) const;
    // The notifier behind a notifier provider, without subscribing.
    template <typename P>
    auto& notifier(const P& provider) const;
    // Calls back on every change (not for the current value) until this build ends.
    template <typename P, typename F>
    void listen(const P& provider, F callback) const;
    // Awaits an asynchronous provider's value; its failure comes back as ProviderException.
    template <typename P>
    auto future(const P& provider) const;

    // Runs when this build is superseded (rebuild) or the provider is disposed.
    void onDispose(std::function<void()> fn) const;
    // Runs right after this build has delivered its state (for an asynchronous build: once it ends).
    void afterBuild(std::function<void()> fn) const;
    // True while this build is the provider's current one and the provider is alive.
    bool mounted() const;
    void invalidateSelf() const;
    Container& container() const;

private:
    friend class ElementBase;
    Ref(std::weak_ptr<ElementBase> element, std::uint64_t generation, std::weak_ptr<Container*> container)
        : element_(std::move(element)), generation_(generation), container_(std::move(container)) {}
    std::shared_ptr<ElementBase> live() const;  // the element while this build is current, else null

    std::weak_ptr<ElementBase> element_;
    std::uint64_t generation_ = 0;
    std::weak_ptr<Container*> container_;
};

// Ends a listener when destroyed. Safe to destroy after the container.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<ElementBase> element, std::uint64_t id) : element_(std::move(element)), id_(id) {}
    Subscription(Subscription&& other) noexcept : element_(std::move(other.element_)), id_(other.id_) { other.id_ = 0; }
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { cancel(); }
    void cancel();

private:
    std::weak_ptr<ElementBase> element_;
    std::uint64_t id_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Elements: the live state of one provider in one container.

class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(Container& container, const ProviderBase& provider);
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    const ProviderBase& provider() const { return provider_; }
    Container& container() const { return container_; }
    std::uint64_t generation() const { return generation_; }
    bool disposed() const { return disposed_; }
    bool isDirty() const { return dirty_; }
    bool hasSubscribers() const { return !listeners_.empty() || !dependents_.empty(); }
    int retryCount() const { return retryCount_; }

    void ensureBuilt();
    // Something it watched changed: the old build ends now, the new one runs soon.
    void markDirty();
    // A deliberate fresh start: also forgets earlier failures.
    void invalidate();
    void dispose();
    // Rebuilds now if marked dirty (the container's flush).
    void rebuildIfDirty();

    std::uint64_t addListener(std::function<void()> onChange);
    void removeListener(std::uint64_t id);
    void addDependent(const std::shared_ptr<ElementBase>& dependent, std::function<bool()> changed);
    void addDisposeCallback(std::uint64_t generation, std::function<void()> fn);
    void addAfterBuild(std::uint64_t generation, std::function<void()> fn);

    // Resumes when the current build (or the next one) has delivered data or a failure.
    struct SettleAwaiter {
        std::weak_ptr<ElementBase> element;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    SettleAwaiter settled() { return SettleAwaiter{weak_from_this()}; }
    virtual bool isSettled() const = 0;
    // Tells listeners and dependents that the state changed.
    void notifyChanged();

protected:
    Ref currentRef();
    // Subclasses: run the build for the current generation and deliver the state.
    virtual void performBuild() = 0;
    // Subclasses: drop what they own once disposed.
    virtual void releaseState() {}
    // After a failed build: schedules a retry when the rule allows one; answers whether it did.
    bool scheduleRetryFor(std::exception_ptr error);
    void buildSucceeded() { retryCount_ = 0; }
    void runAfterBuild(std::uint64_t generation);
    void resumeSettleWaiters();

private:
    friend class Ref;
    friend class Container;
    void rebuild();
    void endBuild();  // dispose callbacks, dependency links and build-scoped listeners of the old build
    void unlinkDependency(ElementBase* dependent);

    struct Listener {
        std::uint64_t id;
        std::function<void()> onChange;
    };
    struct Dependent {
        std::weak_ptr<ElementBase> element;
        std::uint64_t generation;
        std::function<bool()> changed;
    };

    Container& container_;
    const ProviderBase& provider_;
    std::uint64_t generation_ = 0;
    std::uint64_t nextListenerId_ = 1;
    bool built_ = false;
    bool dirty_ = false;
    bool building_ = false;
    bool disposed_ = false;
    int retryCount_ = 0;
    Timer retryTimer_;
    std::vector<Listener> listeners_;
    std::vector<Dependent> dependents_;
    std::vector<std::weak_ptr<ElementBase>> dependencies_;
    std::vector<std::pair<std::weak_ptr<ElementBase>, std::uint64_t>> buildListeners_;  // Ref::listen
    bool deliveredDuringBuild_ = false;
    bool notifyAfterBuild_ = false;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> disposeCallbacks_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> afterBuild_;
    std::vector<std::coroutine_handle<>> settleWaiters_;
};

class ProviderBase {
public:
    ProviderBase(const char* name, Dispose dispose) : name_(name), autoDispose_(dispose == Dispose::Auto) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    const char* name() const { return name_; }
    bool autoDispose() const { return autoDispose_; }
    virtual std::shared_ptr<ElementBase> createElement(Container& container) const = 0;

private:
    const char* name_;
    bool autoDispose_;
};

// ---------------------------------------------------------------------------------------------
// Notifiers: the state holders of notifier providers. One object per provider and container,
// kept across rebuilds (build() runs again on it) and destroyed when the provider is disposed.

class NotifierBase : public QObject, public std::enable_shared_from_this<NotifierBase> {
public:
    // The current build's handle.
    Ref ref() const { return ref_; }

    // Taken at the start of a method; true while the build it started under is still current.
    // It keeps the notifier alive, so `this` stays valid after an await even if the provider ended.
    class Live {
    public:
        explicit operator bool() const { return ref_.mounted(); }

    private:
        friend class NotifierBase;
        Live(std::shared_ptr<const NotifierBase> keep, Ref ref) : keep_(std::move(keep)), ref_(std::move(ref)) {}
        std::shared_ptr<const NotifierBase> keep_;
        Ref ref_;
    };
    Live live() const { return Live(shared_from_this(), ref_); }

protected:
    NotifierBase() = default;
    // The element tells listeners of a state change made by the notifier.
    void stateChanged();

private:
    template <typename N>
    friend class SyncElement;
    template <typename N>
    friend class AsyncElement;
    Ref ref_;
    std::weak_ptr<ElementBase> element_;
};

// Synchronous state.
template <typename S>
class Notifier : public NotifierBase {
public:
    using State = S;
    virtual S build() = 0;

    // The current state; a failed build rethrows its failure as ProviderException.
    const S& state() const {
        if (error_) throw ProviderException(error_);
        if (!state_) throw std::logic_error("Notifier state read before its build");
        return *state_;
    }
    void setState(S state) {
        state_ = std::move(state);
        error_ = nullptr;
        stateChanged();
    }

private:
    template <typename N>
    friend class SyncElement;
    std::optional<S> state_;
    std::exception_ptr error_;
};

// Asynchronous state: loading, data or error (loading and error keep the previous value).
// A state that a method sets while a build runs is newer than what that build read: the build's
// outcome is then dropped (so build() itself must not set the state).
template <typename S>
class AsyncNotifier : public NotifierBase {
public:
    using State = S;
    virtual QCoro::Task<S> build() = 0;

    const AsyncValue<S>& state() const { return state_; }
    void setState(AsyncValue<S> state) {
        state_ = std::move(state);
        ++changes_;
        stateChanged();
    }
    void setData(S value) { setState(AsyncValue<S>::data(std::move(value))); }

private:
    template <typename N>
    friend class AsyncElement;
    AsyncValue<S> state_;
    std::uint64_t changes_ = 0;  // states set by the notifier's methods
};

template <typename N>
class SyncElement final : public ElementBase {
public:
    using S = typename N::State;
    SyncElement(Container& c, const ProviderBase& p, std::shared_ptr<N> notifier)
        : ElementBase(c, p), notifier_(std::move(notifier)) {}

    S value() {
        ensureBuilt();
        return notifier_->state();
    }
    N& notifier() {
        ensureBuilt();
        return *notifier_;
    }
    // The state as it is now, without building: null while failed or not built.
    const S* peek() const { return notifier_ && notifier_->state_ ? &*notifier_->state_ : nullptr; }
    bool isSettled() const override { return true; }

protected:
    void performBuild() override {
        notifier_->element_ = weak_from_this();
        notifier_->ref_ = currentRef();
        const auto generation = this->generation();
        try {
            S next = notifier_->build();
            notifier_->state_ = std::move(next);
            notifier_->error_ = nullptr;
            buildSucceeded();
        } catch (...) {
            notifier_->state_.reset();
            notifier_->error_ = std::current_exception();
            scheduleRetryFor(notifier_->error_);
        }
        notifyChanged();
        runAfterBuild(generation);
    }
    void releaseState() override {
        notifier_->element_.reset();
        notifier_.reset();
    }

private:
    std::shared_ptr<N> notifier_;
};

template <typename N>
class AsyncElement final : public ElementBase {
public:
    using S = typename N::State;
    AsyncElement(Container& c, const ProviderBase& p, std::shared_ptr<N> notifier)
        : ElementBase(c, p), notifier_(std::move(notifier)) {}

    AsyncValue<S> value() {
        ensureBuilt();
        return notifier_->state_;
    }
    const AsyncValue<S>* peek() const { return notifier_ ? &notifier_->state_ : nullptr; }
    N& notifier() {
        ensureBuilt();
        return *notifier_;
    }
    bool isSettled() const override { return !running_; }

protected:
    void performBuild() override {
        notifier_->element_ = weak_from_this();
        notifier_->ref_ = currentRef();
        notifier_->state_ = notifier_->state_.asLoading();
        running_ = true;
        kit::spawn(run(std::static_pointer_cast<AsyncElement>(shared_from_this()), notifier_, generation()));
    }
    void releaseState() override {
        running_ = false;
        notifier_->element_.reset();
        notifier_.reset();
    }

private:
    static QCoro::Task<> run(std::weak_ptr<AsyncElement> weak, std::shared_ptr<N> notifier,
                             std::uint64_t generation) {
        std::optional<S> value;
        std::exception_ptr error;
        const std::uint64_t changes = notifier->changes_;
        try {
            QCoro::Task<S> task = notifier->build();
            if (!task.isReady()) {
                if (auto self = weak.lock(); self && self->generation() == generation) self->notifyChanged();
            }
            value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        auto self = weak.lock();
        if (!self || self->disposed() || self->generation() != generation) co_return;  // superseded
        self->running_ = false;
        if (notifier->changes_ != changes) {
            // A method set a newer state meanwhile: it stands, as if this build had succeeded.
            self->buildSucceeded();
        } else if (value) {
            notifier->state_ = AsyncValue<S>::data(std::move(*value));
            self->buildSucceeded();
        } else {
            const bool retrying = self->scheduleRetryFor(error);
            notifier->state_ = notifier->state_.withError(error, retrying);
        }
        self->notifyChanged();
        self->resumeSettleWaiters();
        self->runAfterBuild(generation);
    }

    std::shared_ptr<N> notifier_;
    bool running_ = false;
};

// ---------------------------------------------------------------------------------------------
// Provider kinds.

namespace detail {
template <typename T>
class FunctionNotifier final : public Notifier<T> {
public:
    explicit FunctionNotifier(std::function<T(Ref)> fn) : fn_(std::move(fn)) {}
    T build() override { return fn_(this->ref()); }

private:
    std::function<T(Ref)> fn_;
};

template <typename T>
class FunctionAsyncNotifier final : public AsyncNotifier<T> {
public:
    explicit FunctionAsyncNotifier(std::function<QCoro::Task<T>(Ref)> fn) : fn_(std::move(fn)) {}
    QCoro::Task<T> build() override { return fn_(this->ref()); }

private:
    std::function<QCoro::Task<T>(Ref)> fn_;
};
}  // namespace detail

// A plain value built from other providers (the storage, the service client).
template <typename T>
class Provider final : public ProviderBase {
public:
    using BuildFn = std::function<T(Ref)>;
    using Element = SyncElement<detail::FunctionNotifier<T>>;
    static constexpr bool isAsync = false;

    Provider(const char* name, BuildFn build, Dispose dispose = Dispose::Keep)
        : ProviderBase(name, dispose), build_(std::move(build)) {}

    std::shared_ptr<ElementBase> createElement(Container& c) const override { return make(c, build_); }
    Override overrideWith(BuildFn build) const {
        return {this, [this, build](Container& c) { return make(c, build); }};
    }
    Override overrideWithValue(T value) const {
        return overrideWith([value](Ref) { return value; });
    }

private:
    std::shared_ptr<ElementBase> make(Container& c, BuildFn build) const {
        return std::make_shared<Element>(c, *this, std::make_shared<detail::FunctionNotifier<T>>(std::move(build)));
    }
    BuildFn build_;
};

// Synchronous state held by a Notifier<S> subclass N.
template <typename N>
class NotifierProvider final : public ProviderBase {
public:
    using Element = SyncElement<N>;
    using NotifierType = N;
    static constexpr bool isAsync = false;

    explicit NotifierProvider(const char* name, Dispose dispose = Dispose::Keep) : ProviderBase(name, dispose) {}

    std::shared_ptr<ElementBase> createElement(Container& c) const override {
        return std::make_shared<Element>(c, *this, std::make_shared<N>());
    }
    // Binds another notifier (a subclass of N) in its place.
    Override overrideWith(std::function<std::shared_ptr<N>()> make) const {
        return {this, [this, make](Container& c) { return std::make_shared<Element>(c, *this, make()); }};
    }
};

// Asynchronous state held by an AsyncNotifier<S> subclass N.
template <typename N>
class AsyncNotifierProvider final : public ProviderBase {
public:
    using Element = AsyncElement<N>;
    using NotifierType = N;
    static constexpr bool isAsync = true;

    explicit AsyncNotifierProvider(const char* name, Dispose dispose = Dispose::Keep) : ProviderBase(name, dispose) {}

    std::shared_ptr<ElementBase> createElement(Container& c) const override {
        return std::make_shared<Element>(c, *this, std::make_shared<N>());
    }
    Override overrideWith(std::function<std::shared_ptr<N>()> make) const {
        return {this, [this, make](Container& c) { return std::make_shared<Element>(c, *this, make()); }};
    }
};

// An asynchronous value computed by a coroutine. The build takes its Ref by value.
template <typename T>
class FutureProvider final : public ProviderBase {
public:
    using BuildFn = std::function<QCoro::Task<T>(Ref)>;
    using Element = AsyncElement<detail::FunctionAsyncNotifier<T>>;
    static constexpr bool isAsync = true;

    FutureProvider(const char* name, BuildFn build, Dispose dispose = Dispose::Keep)
        : ProviderBase(name, dispose), build_(std::move(build)) {}

    std::shared_ptr<ElementBase> createElement(Container& c) const override { return make(c, build_); }
    Override overrideWith(BuildFn build) const {
        return {this, [this, build](Container& c) { return make(c, build); }};
    }

private:
    std::shared_ptr<ElementBase> make(Container& c, BuildFn build) const {
        return std::make_shared<Element>(c, *this,
                                         std::make_shared<detail::FunctionAsyncNotifier<T>>(std::move(build)));
    }
    BuildFn build_;
};

// ---------------------------------------------------------------------------------------------

class Container {
public:
    explicit Container(std::vector<Override> overrides = {});
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The current value (an AsyncValue for asynchronous providers), building it on first use.
    template <typename P>
    auto read(const P& provider) {
        return element(provider).value();
    }
    template <typename P>
    auto& notifier(const P& provider) {
        return element(provider).notifier();
    }
    // Calls back on every change; fireImmediately also calls back with the current value now.
    template <typename P, typename F>
    [[nodiscard]] Subscription listen(const P& provider, F callback, bool fireImmediately = false) {
        auto& e = element(provider);
        e.ensureBuilt();
        std::weak_ptr<ElementBase> weak = e.weak_from_this();
        auto id = e.addListener([weak, callback]() mutable {
            if (auto alive = std::static_pointer_cast<typename P::Element>(weak.lock()))
                if (auto current = alive->peek()) callback(*current);
        });
        Subscription subscription(weak, id);
        if (fireImmediately) callback(e.value());
        return subscription;
    }
    // Ends the current build and starts a fresh one (now, if anything watches it; else on next read).
    template <typename P>
    void invalidate(const P& provider) {
        if (auto e = find(provider)) e->invalidate();
    }
    // Awaits the value of an asynchronous provider (its failure is rethrown as it is).
    template <typename P>
    auto future(const P& provider) -> QCoro::Task<typename P::Element::S>;
    // Invalidates, then awaits the fresh value.
    template <typename P>
    auto refresh(const P& provider) -> QCoro::Task<typename P::Element::S> {
        invalidate(provider);
        return future(provider);
    }
    // Whether the provider currently has state in this container (auto-dispose tests).
    bool exists(const ProviderBase& provider) const { return elements_.count(&provider) != 0; }
    // The number of retries made since the provider's last good build.
    int retryCount(const ProviderBase& provider) const;

    template <typename P>
    typename P::Element& element(const P& provider) {
        return static_cast<typename P::Element&>(elementFor(provider));
    }
    ElementBase& elementFor(const ProviderBase& provider);

private:
    friend class ElementBase;
    std::shared_ptr<ElementBase> find(const ProviderBase& provider) const;
    void scheduleFlush();
    void flush();
    void scheduleDisposeCheck(const std::shared_ptr<ElementBase>& element);
    void remove(ElementBase* element);

    std::unordered_map<const ProviderBase*, std::function<std::shared_ptr<ElementBase>(Container&)>> overrides_;
    std::unordered_map<const ProviderBase*, std::shared_ptr<ElementBase>> elements_;
    std::vector<std::weak_ptr<ElementBase>> order_;  // creation order, for disposal in reverse
    std::vector<std::weak_ptr<ElementBase>> disposeChecks_;
    QObject flushContext_;
    bool flushScheduled_ = false;
    bool destroying_ = false;
    std::shared_ptr<Container*> self_;  // cleared on destruction, so a late Ref fails cleanly
};

// ---------------------------------------------------------------------------------------------
// Ref and Container templates.

template <typename P>
auto Container::future(const P& provider) -> QCoro::Task<typename P::Element::S> {
    static_assert(P::isAsync, "future() needs an asynchronous provider");
    auto& e = element(provider);
    e.ensureBuilt();
    std::shared_ptr<ElementBase> keep = e.shared_from_this();
    // A listener keeps an auto-dispose provider alive while we wait.
    Subscription hold(keep, keep->addListener([] {}));
    while (!keep->isSettled() && !keep->disposed()) {
        auto settled = keep->settled();  // named: g++ 12 mishandles braced temporaries in co_await
        co_await settled;
    }
    if (keep->disposed()) throw std::logic_error(std::string("Provider disposed while awaited: ") + provider.name());
    auto state = static_cast<typename P::Element&>(*keep).value();
    if (state.hasError()) std::rethrow_exception(state.error());
    co_return state.requireValue();
}

template <typename P>
auto Ref::watch(const P& provider) const {
    auto self = live();
    if (!self) return container().element(provider).value();
    auto& dependency = container().element(provider);
    dependency.ensureBuilt();
    // Subscribe before reading: a failed dependency throws, and its recovery must rebuild us.
    dependency.addDependent(self, [] { return true; });
    return dependency.value();
}

template <typename P, typename F>
auto Ref::watch(const P& provider, F select) const {
    auto self = live();
    auto& dependency = container().element(provider);
    dependency.ensureBuilt();
    if (self && !dependency.peek()) dependency.addDependent(self, [] { return true; });  // failed: value() throws
    auto selected = select(dependency.value());
    if (self) {
        std::weak_ptr<ElementBase> weakDependency = dependency.weak_from_this();
        auto last = std::make_shared<decltype(selected)>(selected);
        dependency.addDependent(self, [weakDependency, select, last]() mutable {
            auto d = std::static_pointer_cast<typename P::Element>(weakDependency.lock());
            auto current = d ? d->peek() : nullptr;
            if (!current) return true;  // failed: rebuild, which passes the failure on
            auto now = select(*current);
            if (now == *last) return false;
            *last = std::move(now);
            return true;
        });
    }
    return selected;
}

template <typename P>
auto Ref::read(const P& provider) const {
    return container().element(provider).value();
}

template <typename P>
auto& Ref::notifier(const P& provider) const {
    return container().element(provider).notifier();
}

template <typename P, typename F>
void Ref::listen(const P& provider, F callback) const {
    auto self = live();
    if (!self) return;
    auto& dependency = container().element(provider);
    dependency.ensureBuilt();
    std::weak_ptr<ElementBase> weak = dependency.weak_from_this();
    auto id = dependency.addListener([weak, callback]() mutable {
        if (auto alive = std::static_pointer_cast<typename P::Element>(weak.lock()))
            if (auto current = alive->peek()) callback(*current);
    });
    self->buildListeners_.emplace_back(weak, id);
}

template <typename P>
auto Ref::future(const P& provider) const {
    static_assert(P::isAsync, "future() needs an asynchronous provider");
    return [](Container* container, const P* p) -> QCoro::Task<typename P::Element::S> {
        std::optional<typename P::Element::S> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await container->future(*p));
        } catch (...) {
            error = std::current_exception();
        }
        if (error) throw ProviderException(error);
        co_return std::move(*value);
    }(&container(), &provider);
}

}  // namespace kit
