/*
 * Copies of a Cancel share one State: the flag and the hooks, keyed by a rising serial, so the
 * map's order is the order in which hooks were added. A Hook keeps only a weak link, so if it
 * outlives the state, its destruction does nothing. CancelScope builds a per-thread chain through
 * outer_, so scopes must end in the reverse order of their creation.
 */
#include "kit/async/cancel.h"

#include <cstdint>
#include <map>
#include <utility>

namespace kit {

struct Cancel::State {
    bool cancelled = false;
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void()>> hooks;
};

struct Cancel::Hook::Link {
    std::weak_ptr<State> state;
    std::uint64_t id = 0;
};

Cancel::Hook::~Hook() {
    if (!link_) return;
    if (const auto state = link_->state.lock()) state->hooks.erase(link_->id);
}

Cancel::Hook::Hook(Hook&& other) noexcept : link_(std::move(other.link_)) {}

Cancel::Hook& Cancel::Hook::operator=(Hook&& other) noexcept {
    if (this != &other) {
        // The old link moves into a temporary that removes its hook when the temporary ends,
        // before this takes the other's link.
        Hook gone(std::move(*this));
        link_ = std::move(other.link_);
    }
    return *this;
}

Cancel::Cancel() : state_(std::make_shared<State>()) {}

void Cancel::cancel() {
    if (state_->cancelled) return;
    state_->cancelled = true;
    // A hook may remove others: each is taken out before it runs.
    const std::shared_ptr<State> keep = state_;
    while (!keep->hooks.empty()) {
        auto first = keep->hooks.begin();
        std::function<void()> fn = std::move(first->second);
        keep->hooks.erase(first);
        if (fn) fn();
    }
}

bool Cancel::cancelled() const { return state_->cancelled; }

Cancel::Hook Cancel::onCancel(std::function<void()> fn) const {
    Hook hook;
    if (state_->cancelled) {
        if (fn) fn();
        return hook;
    }
    // Serials start at 1 and only rise, so an id is never given out twice.
    const std::uint64_t id = ++state_->next;
    state_->hooks.emplace(id, std::move(fn));
    hook.link_ = std::make_unique<Hook::Link>(Hook::Link{state_, id});
    return hook;
}

namespace {
CancelScope*& innermost() {
    thread_local CancelScope* scope = nullptr;
    return scope;
}
}  // namespace

CancelScope::CancelScope(Cancel cancel) : cancel_(std::move(cancel)), outer_(innermost()) { innermost() = this; }

CancelScope::~CancelScope() { innermost() = outer_; }

std::optional<Cancel> CancelScope::current() {
    if (const CancelScope* scope = innermost()) return scope->cancel_;
    return std::nullopt;
}

}  // namespace kit
