// Work on one record takes turns: a save waits until the save before it has ended, so two requests
// that change the same thing never travel at once and the service never applies them out of order.
//
//   auto turn = co_await saves_.take();       // once every turn taken before it has been let go
//   if (!alive || !turn) co_return;            // the owner went while this one waited
//   co_await api->put(path, body);             // built now, from what holds now
//   // the turn passes to the next in line when `turn` goes out of scope (or turn.release())
//
// Turns are first come, first served. When the Turns object goes, those still in line are resumed
// on a later turn of the event loop with an empty turn (false).
#pragma once

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

namespace kit {

class Turns {
    struct State;
    struct Waiter;

public:
    // Held while its work runs; letting it go hands the turn to the next in line.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept : state_(std::move(other.state_)) {}
        Turn& operator=(Turn&& other) noexcept;
        ~Turn() { release(); }
        void release();
        // False when the Turns object went before this turn came.
        explicit operator bool() const { return state_ != nullptr; }

    private:
        friend class Turns;
        explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        // Moved only before it waits (the coroutine's await_transform takes it by value).
        Awaiter(Awaiter&& other) noexcept : state_(other.state_), granted_(std::exchange(other.granted_, false)) {}
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter();
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        Turn await_resume() noexcept;

    private:
        friend class Turns;
        std::shared_ptr<State> state_;
        std::coroutine_handle<> handle_;
        bool queued_ = false;
        bool granted_ = false;
    };

    Turns();
    ~Turns();
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    Awaiter take() { return Awaiter(state_); }
    // A turn is held now.
    bool busy() const;
    // How many wait for their turn.
    std::size_t waiting() const;

private:
    struct State {
        bool held = false;
        bool closed = false;
        std::deque<Awaiter*> line;
    };
    static void handOn(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace kit
