// Subscriptions owned by a QObject (a screen, a widget): they end when the owner is destroyed.
//
//   kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& s) { render(s); });
//   kit::listen(this, container_, auth_controller::authProvider, [this](const auto& s) { ... });
#pragma once

#include "kit/container/container.h"

#include <QObject>
#include <utility>

namespace kit {

namespace detail {
// A child of the owner holding the subscription; Qt deletes it with the owner.
class SubscriptionHolder final : public QObject {
public:
    SubscriptionHolder(QObject* owner, Subscription subscription) : QObject(owner), subscription_(std::move(subscription)) {}

private:
    Subscription subscription_;
};
}  // namespace detail

// Calls back with the current value now and on every change, while the owner lives.
template <typename P, typename F>
void watch(QObject* owner, Container& container, const P& provider, F callback) {
    new detail::SubscriptionHolder(owner, container.listen(provider, std::move(callback), true));
}

// Calls back on every change (not now), while the owner lives.
template <typename P, typename F>
void listen(QObject* owner, Container& container, const P& provider, F callback) {
    new detail::SubscriptionHolder(owner, container.listen(provider, std::move(callback), false));
}

}  // namespace kit
