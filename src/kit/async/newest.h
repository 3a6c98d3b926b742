// The newest answer wins. Every request of one piece of state (a list, a conversation, a board)
// takes a ticket when it goes out; when its answer comes it is applied only if nothing asked later
// has been applied meanwhile. A poll that went out before a change and answers after it, or the
// first page of the filter before last, is dropped instead of putting the old state back.
//
//   auto rows = co_await newest_.answer(api->get(u"sales"_s, query));
//   if (!shown || !rows) co_return;            // the page left, or a newer answer is already shown
//
// A failure of a request that is already outdated is dropped too (none); a current one's passes on
// as it is and counts as nothing applied. A change the page applies without a request (a row
// removed at once) calls changed(): every answer asked before it is old.
//
// Where only the last request asked may change the page (a search: what an earlier text found is
// never shown, not even before the later answer comes), latest(request) answers none for every
// request asked before another, whenever it arrives.
#pragma once

#include "kit/async/outcome.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

namespace kit {

class Newest {
public:
    class Ticket {
    public:
        Ticket() = default;

    private:
        friend class Newest;
        explicit Ticket(std::uint64_t serial) : serial_(serial) {}
        std::uint64_t serial_ = 0;
    };

    Newest() : state_(std::make_shared<State>()) {}

    // When a request goes out.
    Ticket ask() { return Ticket(++state_->asked); }
    // When its answer is to be applied: false (drop it) when something asked later has been applied;
    // otherwise it is now the newest applied.
    bool apply(const Ticket& ticket) {
        if (!isCurrent(ticket)) return false;
        state_->applied = ticket.serial_;
        return true;
    }
    // Whether the ticket's answer would still be applied.
    bool isCurrent(const Ticket& ticket) const { return ticket.serial_ > state_->applied; }
    // Whether nothing was asked (nor changed) after the ticket.
    bool isLatest(const Ticket& ticket) const { return ticket.serial_ == state_->asked; }
    // A change applied without a request: what was asked before it is old.
    void changed() { state_->applied = ++state_->asked; }

    // Asks, awaits the request and applies its answer: none when it came out of turn.
    template <typename T>
    QCoro::Task<std::optional<T>> answer(QCoro::Task<T> request) {
        std::shared_ptr<State> state = state_;
        const Ticket ticket = Ticket(++state->asked);
        Outcome<T> outcome = co_await outcomeOf(std::move(request));
        if (ticket.serial_ <= state->applied) co_return std::nullopt;
        outcome.rethrow();
        state->applied = ticket.serial_;
        co_return outcome.take();
    }

    // Asks, awaits the request and applies its answer only when nothing was asked after it: none
    // otherwise (its failure too).
    template <typename T>
    QCoro::Task<std::optional<T>> latest(QCoro::Task<T> request) {
        std::shared_ptr<State> state = state_;
        const Ticket ticket = Ticket(++state->asked);
        Outcome<T> outcome = co_await outcomeOf(std::move(request));
        if (ticket.serial_ != state->asked) co_return std::nullopt;
        outcome.rethrow();
        state->applied = ticket.serial_;
        co_return outcome.take();
    }

private:
    struct State {
        std::uint64_t asked = 0;
        std::uint64_t applied = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace kit
