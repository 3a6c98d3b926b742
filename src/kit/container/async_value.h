// The state of an asynchronous provider: loading, data or error. Loading and error keep the
// previous value, and loading keeps the previous error while a retry is pending.
#pragma once

#include "kit/container/errors.h"

#include <exception>
#include <optional>
#include <stdexcept>

namespace kit {

template <typename T>
class AsyncValue {
public:
    using ValueType = T;

    AsyncValue() = default;  // loading, nothing known yet
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.loading_ = false;
        v.value_ = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error) {
        AsyncValue v;
        v.loading_ = false;
        v.error_ = error;
        return v;
    }

    bool isLoading() const { return loading_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_ != nullptr; }
    // Data that is current: not loading and no failure.
    bool isData() const { return !loading_ && !error_ && value_; }

    // The value, also the previous one during loading or after a failure.
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    // The value, else the failure (as ProviderException), else std::logic_error while nothing loaded.
    const T& requireValue() const {
        if (value_) return *value_;
        if (error_) throw ProviderException(error_);
        throw std::logic_error("AsyncValue has no value yet");
    }
    std::exception_ptr error() const { return error_; }
    QString errorText() const { return kit::errorText(error_); }

    // The same value and failure, now loading again.
    AsyncValue asLoading() const {
        AsyncValue v = *this;
        v.loading_ = true;
        return v;
    }
    // The previous value kept; loading stays on while a retry is pending.
    AsyncValue withError(std::exception_ptr error, bool stillLoading = false) const {
        AsyncValue v = *this;
        v.error_ = error;
        v.loading_ = stillLoading;
        return v;
    }

private:
    bool loading_ = true;
    std::optional<T> value_;
    std::exception_ptr error_;
};

}  // namespace kit
