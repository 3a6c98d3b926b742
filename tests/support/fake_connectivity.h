// Connectivity that changes when the test says so.
#pragma once

#include "platform/connectivity.h"

namespace kit_test {

class FakeConnectivity final : public platform::Connectivity {
public:
    QStringList current() const override { return kinds_; }
    // Sends a change event with these kinds ("none" for offline).
    void fire(const QStringList& kinds) {
        kinds_ = kinds;
        emit changed(kinds);
    }
    void goOnline() { fire({QStringLiteral("wifi")}); }
    void goOffline() { fire({QStringLiteral("none")}); }

private:
    QStringList kinds_{QStringLiteral("wifi")};
};

}  // namespace kit_test
