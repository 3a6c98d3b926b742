/*
 * Runs the lifecycle of provider elements. Each build of an element has a generation number;
 * endBuild raises it, which voids every Ref, dependent link and callback tied to the old build. A
 * change goes from notifyChanged to listeners and to dependents whose changed() check passes.
 * markDirty ends the old build at once and queues a flush, which rebuilds dirty elements in
 * creation order and then disposes unwatched auto-dispose elements. Failed builds retry on a timer
 * with doubling delays.
 */
#include "kit/container/container.h"

#include <QMetaObject>
#include <algorithm>

namespace kit {

namespace {
constexpr int kMaxRetries = 10;
constexpr int kFirstRetryMs = 200;
constexpr int kMaxRetryMs = 6400;

// Rethrowing is how the exception_ptr's type is tested; a ProviderException counts as a failure
// passed on from another provider.
bool isPassedOn(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProviderException&) {
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace

// --- Ref -------------------------------------------------------------------------------------

std::shared_ptr<ElementBase> Ref::live() const {
    auto e = element_.lock();
    // A generation mismatch means this Ref belongs to a build that has since been superseded.
    if (!e || e->disposed_ || e->generation_ != generation_) return nullptr;
    return e;
}

bool Ref::mounted() const { return live() != nullptr; }

Container& Ref::container() const {
    auto c = container_.lock();
    // self_ is nulled in ~Container, and the weak pointer expires once the container's shared_ptr
    // is gone; either way the container cannot be reached.
    if (!c || !*c) throw std::logic_error("Provider used after its container ended");
    return **c;
}

void Ref::onDispose(std::function<void()> fn) const {
    if (auto e = live()) {
        e->addDisposeCallback(generation_, std::move(fn));
    } else {
        fn();  // this build is over already: clean up at once
    }
}

void Ref::afterBuild(std::function<void()> fn) const {
    if (auto e = live()) e->addAfterBuild(generation_, std::move(fn));
}

void Ref::invalidateSelf() const {
    if (auto e = live()) e->invalidate();
}

// --- Subscription ----------------------------------------------------------------------------

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    // The self-move check keeps cancel() from dropping our own listener; zeroing other.id_ keeps
    // other's destructor from removing the listener it handed over.
    if (this != &other) {
        cancel();
        element_ = std::move(other.element_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void Subscription::cancel() {
    if (id_ == 0) return;
    if (auto e = element_.lock()) e->removeListener(id_);
    element_.reset();
    id_ = 0;
}

// --- NotifierBase ----------------------------------------------------------------------------

void NotifierBase::stateChanged() {
    if (auto e = element_.lock(); e && !e->disposed()) e->notifyChanged();
}

// --- ElementBase -----------------------------------------------------------------------------

ElementBase::ElementBase(Container& container, const ProviderBase& provider)
    : container_(container), provider_(provider) {}

ElementBase::~ElementBase() = default;

Ref ElementBase::currentRef() { return Ref(weak_from_this(), generation_, container_.self_); }

void ElementBase::ensureBuilt() {
    if (disposed_) throw std::logic_error(std::string("Provider read after it was disposed: ") + provider_.name());
    if (building_) throw std::logic_error(std::string("Provider depends on itself: ") + provider_.name());
    if (!built_ || dirty_) rebuild();
}

void ElementBase::rebuildIfDirty() {
    if (!disposed_ && dirty_) rebuild();
}

void ElementBase::rebuild() {
    // Holds the element alive in case a callback run by endBuild or by the build drops its last
    // owner.
    auto keep = shared_from_this();
    endBuild();
    built_ = true;
    dirty_ = false;
    // While building_ is set, ensureBuilt rejects re-entry as a cycle, and notifications and
    // after-build callbacks are deferred until performBuild returns.
    building_ = true;
    deliveredDuringBuild_ = false;
    notifyAfterBuild_ = false;
    performBuild();
    building_ = false;
    // Listeners hear of the new state only once the build has returned, so they may read it.
    if (notifyAfterBuild_) {
        notifyAfterBuild_ = false;
        notifyChanged();
    }
    if (deliveredDuringBuild_) {
        deliveredDuringBuild_ = false;
        runAfterBuild(generation_);
    }
}

void ElementBase::endBuild() {
    // The generation is raised before the dispose callbacks run, so a callback that asks its Ref
    // mounted() already gets false.
    ++generation_;
    auto callbacks = std::move(disposeCallbacks_);
    disposeCallbacks_.clear();
    // After-build callbacks of the old build are dropped without running.
    afterBuild_.clear();
    for (auto& [generation, fn] : callbacks) fn();

    auto dependencies = std::move(dependencies_);
    dependencies_.clear();
    for (auto& weak : dependencies) {
        if (auto d = weak.lock()) {
            // Unlinks us from each dependency; an auto-dispose dependency left with no listeners
            // or dependents is queued for a dispose check.
            d->unlinkDependency(this);
            if (d->provider_.autoDispose() && !d->hasSubscribers()) container_.scheduleDisposeCheck(d);
        }
    }
    auto listeners = std::move(buildListeners_);
    buildListeners_.clear();
    for (auto& [weak, id] : listeners)
        if (auto d = weak.lock()) d->removeListener(id);
}

void ElementBase::unlinkDependency(ElementBase* dependent) {
    // Also prunes entries whose element has expired.
    std::erase_if(dependents_, [dependent](const Dependent& d) {
        auto e = d.element.lock();
        return !e || e.get() == dependent;
    });
}

void ElementBase::markDirty() {
    // Not yet built means there is no build to end; already dirty means a flush is pending.
    if (disposed_ || dirty_ || !built_) return;
    dirty_ = true;
    retryTimer_.stop();
    // The rebuild is due to a change, not a failure, so the retry count starts over.
    retryCount_ = 0;
    endBuild();
    container_.scheduleFlush();
}

void ElementBase::invalidate() {
    // Applies even when markDirty returns early, as it does for an element that is not yet built.
    retryTimer_.stop();
    retryCount_ = 0;
    markDirty();
}

void ElementBase::dispose() {
    if (disposed_) return;
    auto keep = shared_from_this();
    disposed_ = true;
    retryTimer_.stop();
    endBuild();
    // Listeners are dropped before settle waiters resume, so Container::future then sees
    // disposed() and throws.
    listeners_.clear();
    dependents_.clear();
    releaseState();
    resumeSettleWaiters();
}

std::uint64_t ElementBase::addListener(std::function<void()> onChange) {
    // Ids start at 1 because 0 marks an empty Subscription.
    const auto id = nextListenerId_++;
    listeners_.push_back({id, std::move(onChange)});
    return id;
}

void ElementBase::removeListener(std::uint64_t id) {
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
    if (provider_.autoDispose() && !hasSubscribers() && !disposed_) container_.scheduleDisposeCheck(shared_from_this());
}

void ElementBase::addDependent(const std::shared_ptr<ElementBase>& dependent, std::function<bool()> changed) {
    // The dependent's generation is recorded, so notifyChanged ignores the link once the dependent
    // has rebuilt.
    dependents_.push_back({dependent, dependent->generation_, std::move(changed)});
    dependent->dependencies_.push_back(weak_from_this());
}

void ElementBase::addDisposeCallback(std::uint64_t generation, std::function<void()> fn) {
    disposeCallbacks_.emplace_back(generation, std::move(fn));
}

void ElementBase::addAfterBuild(std::uint64_t generation, std::function<void()> fn) {
    afterBuild_.emplace_back(generation, std::move(fn));
}

void ElementBase::runAfterBuild(std::uint64_t generation) {
    if (building_) {
        deliveredDuringBuild_ = true;  // run once the build call has returned
        return;
    }
    // A disposed element or a stale generation runs nothing.
    if (disposed_ || generation != generation_) return;
    auto callbacks = std::move(afterBuild_);
    afterBuild_.clear();
    for (auto& [g, fn] : callbacks)
        if (g == generation) fn();
}

void ElementBase::notifyChanged() {
    if (building_) {
        notifyAfterBuild_ = true;
        return;
    }
    auto keep = shared_from_this();
    // Works on a copy because callbacks may add or remove listeners; the stillThere check skips
    // listeners removed by an earlier callback.
    auto listeners = listeners_;
    for (auto& listener : listeners) {
        if (disposed_) return;
        const bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                            [&](const Listener& l) { return l.id == listener.id; });
        if (stillThere) listener.onChange();
    }
    // Works on a copy because markDirty on a dependent runs its endBuild, which erases it from
    // this dependents_ vector.
    auto dependents = dependents_;
    for (auto& dependent : dependents) {
        auto e = dependent.element.lock();
        if (!e || e->disposed_ || e->generation_ != dependent.generation) continue;
        // changed() filters rebuilds: a selecting watch returns false when its selected value is
        // unchanged.
        if (dependent.changed()) e->markDirty();
    }
}

bool ElementBase::scheduleRetryFor(std::exception_ptr error) {
    if (disposed_ || !error || isProgrammingError(error) || isPassedOn(error)) return false;
    if (retryCount_ >= kMaxRetries) return false;
    // The delay is 200, 400, 800, 1600, 3200, then 6400 ms; from a count of 6 on, 12800 and more
    // are capped at 6400. Counts 0 to 9 schedule a retry, so at most 10 retries happen.
    const int delay = std::min(kFirstRetryMs << retryCount_, kMaxRetryMs);
    std::weak_ptr<ElementBase> weak = weak_from_this();
    // The lambda captures a weak pointer, so a pending timer does not keep the element alive.
    retryTimer_ = kit::singleShot(delay, [weak] {
        auto e = weak.lock();
        if (!e || e->disposed_) return;
        // The count is raised before the rebuild; buildSucceeded sets it back to 0.
        ++e->retryCount_;
        e->rebuild();
    });
    return true;
}

bool ElementBase::SettleAwaiter::await_ready() const noexcept {
    auto e = element.lock();
    // Returns ready at once when the element is gone, disposed or already settled.
    return !e || e->disposed() || e->isSettled();
}

void ElementBase::SettleAwaiter::await_suspend(std::coroutine_handle<> handle) {
    if (auto e = element.lock()) e->settleWaiters_.push_back(handle);
}

void ElementBase::resumeSettleWaiters() {
    // The list is moved out first, because a resumed coroutine may register a new waiter.
    auto waiters = std::move(settleWaiters_);
    settleWaiters_.clear();
    for (auto handle : waiters) handle.resume();
}

// --- Container -------------------------------------------------------------------------------

Container::Container(std::vector<Override> overrides) : self_(std::make_shared<Container*>(this)) {
    // For duplicate overrides of one provider, the last one wins.
    for (auto& o : overrides) overrides_[o.provider] = std::move(o.make);
}

Container::~Container() {
    // destroying_ blocks new reads, flushes and dispose checks; clearing *self_ makes any later
    // Ref::container() throw.
    destroying_ = true;
    *self_ = nullptr;
    // Dependents go before what they depend on (their dispose callbacks may still use it).
    for (bool progress = true; progress;) {
        progress = false;
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            auto e = it->lock();
            if (!e || e->disposed()) continue;
            const bool watched = std::any_of(e->dependents_.begin(), e->dependents_.end(), [](const auto& d) {
                auto dependent = d.element.lock();
                return dependent && !dependent->disposed();
            });
            if (watched) continue;
            e->dispose();
            progress = true;
        }
    }
    // Whatever is still live, such as elements that watch each other, is disposed regardless.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it)
        if (auto e = it->lock()) e->dispose();
    elements_.clear();
}

std::shared_ptr<ElementBase> Container::find(const ProviderBase& provider) const {
    auto it = elements_.find(&provider);
    return it == elements_.end() ? nullptr : it->second;
}

ElementBase& Container::elementFor(const ProviderBase& provider) {
    if (destroying_) throw std::logic_error(std::string("Provider read while the container ends: ") + provider.name());
    if (auto it = elements_.find(&provider); it != elements_.end()) return *it->second;
    auto o = overrides_.find(&provider);
    std::shared_ptr<ElementBase> e = o != overrides_.end() ? o->second(*this) : provider.createElement(*this);
    elements_.emplace(&provider, e);
    order_.push_back(e);
    // A fresh auto-dispose element that has gained no subscriber by the next flush is dropped.
    if (provider.autoDispose()) scheduleDisposeCheck(e);
    return *e;
}

int Container::retryCount(const ProviderBase& provider) const {
    auto e = find(provider);
    return e ? e->retryCount() : 0;
}

void Container::scheduleFlush() {
    if (flushScheduled_ || destroying_) return;
    flushScheduled_ = true;
    // The call is queued on the event loop, so many markDirty calls collapse into one flush; tying
    // it to the member QObject discards it if the container is destroyed first.
    QMetaObject::invokeMethod(&flushContext_, [this] { flush(); }, Qt::QueuedConnection);
}

void Container::flush() {
    flushScheduled_ = false;
    // Each pass rebuilds in creation order; the loop stops after the first pass that rebuilds
    // nothing, or after 64 passes.
    for (int pass = 0; pass < 64; ++pass) {
        bool rebuilt = false;
        // Works on a copy because a rebuild may create elements, which appends to order_.
        auto order = order_;
        for (auto& weak : order) {
            auto e = weak.lock();
            if (!e || e->disposed() || !e->isDirty()) continue;
            // An auto-dispose provider nobody watches is dropped below, not rebuilt.
            if (e->provider().autoDispose() && !e->hasSubscribers()) continue;
            e->rebuildIfDirty();
            rebuilt = true;
        }
        if (!rebuilt) break;
    }
    auto checks = std::move(disposeChecks_);
    disposeChecks_.clear();
    for (auto& weak : checks) {
        auto e = weak.lock();
        if (!e || e->disposed() || e->hasSubscribers()) continue;
        // Skips an element that has been replaced or removed since the check was queued.
        if (find(e->provider()) != e) continue;
        e->dispose();
        // Removing the entry makes the next read create a fresh element.
        remove(e.get());
    }
}

void Container::scheduleDisposeCheck(const std::shared_ptr<ElementBase>& element) {
    if (destroying_) return;
    disposeChecks_.push_back(element);
    scheduleFlush();
}

void Container::remove(ElementBase* element) {
    elements_.erase(&element->provider());
    std::erase_if(order_, [element](const std::weak_ptr<ElementBase>& w) {
        auto e = w.lock();
        return !e || e.get() == element;
    });
}

}  // namespace kit
