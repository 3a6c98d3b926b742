// A task awaited into what it gave or how it failed. The failure is kept, not thrown, so code
// after the await can first check that what it started from still holds (a page still shown), then
// deal with the failure there, outside any catch block (where g++ 12 allows no co_await).
//
//   auto outcome = co_await kit::outcomeOf(api->get(u"reports"_s));
//   if (!shown) co_return;                                   // closed meanwhile: nothing applies
//   if (const auto refusal = outcome.failure<ApiException>()) { showToast(this, refusal->message(), true); co_return; }
//   outcome.rethrow();                                       // any other failure goes on as it was
//   use(*outcome);
#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kit {

template <typename T>
class Outcome {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

public:
    Outcome() = default;
    static Outcome of(Stored value) {
        Outcome outcome;
        outcome.value_.emplace(std::move(value));
        return outcome;
    }
    static Outcome failed(std::exception_ptr error) {
        Outcome outcome;
        outcome.error_ = std::move(error);
        return outcome;
    }

    // True when the task gave its value.
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // The failure, or null.
    std::exception_ptr error() const { return error_; }

    // The value (only when ok()).
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    U& operator*() {
        return *value_;
    }
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    const U& operator*() const {
        return *value_;
    }
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    U* operator->() {
        return &*value_;
    }
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    const U* operator->() const {
        return &*value_;
    }
    // The value when there is one (moved out), else none.
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    std::optional<U> take() {
        return std::exchange(value_, std::nullopt);
    }

    // A copy of the failure when it is an E (or derived from one); none otherwise, success included.
    template <typename E>
    std::optional<E> failure() const {
        if (!error_) return std::nullopt;
        try {
            std::rethrow_exception(error_);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    // Whether the failure is an E.
    template <typename E>
    bool failedWith() const {
        return failure<E>().has_value();
    }
    // Throws the failure as it came; nothing on success.
    void rethrow() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::optional<Stored> value_;
    std::exception_ptr error_;
};

// Awaits task and answers what it gave or how it failed; nothing escapes.
template <typename T>
QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) co_return Outcome<T>::failed(error);
        co_return Outcome<T>::of(true);
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        if (error) co_return Outcome<T>::failed(error);
        co_return Outcome<T>::of(std::move(*value));
    }
}

}  // namespace kit
