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
#pragma once

#include <QCoroTask>

#include <cstdint>
#include <exception>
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
    // A change applied without a request: what was asked before it is old.
    void changed() { state_->applied = ++state_->asked; }

    // Asks, awaits the request and applies its answer: none when it came out of turn.
    template <typename T>
    QCoro::Task<std::optional<T>> answer(QCoro::Task<T> request) {
        std::shared_ptr<State> state = state_;
        const Ticket ticket = Ticket(++state->asked);
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value.emplace(co_await std::move(request));
        } catch (...) {
            failure = std::current_exception();
        }
        if (ticket.serial_ <= state->applied) co_return std::nullopt;
        if (failure) std::rethrow_exception(failure);
        state->applied = ticket.serial_;
        co_return value;
    }

private:
    struct State {
        std::uint64_t asked = 0;
        std::uint64_t applied = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace kit
