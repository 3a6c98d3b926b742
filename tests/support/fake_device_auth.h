// Device authentication that passes, fails or breaks as the test says, and records the reasons asked.
#pragma once

#include "platform/device_auth.h"

#include <QStringList>
#include <stdexcept>

namespace kit_test {

class FakeDeviceAuth final : public platform::DeviceAuth {
public:
    bool supported = true;
    bool passes = true;
    // The check then throws, as a broken system facility would.
    bool breaks = false;
    QStringList reasons;

    QCoro::Task<bool> isSupported() override {
        if (breaks) throw std::runtime_error("device authentication is unavailable");
        co_return supported;
    }
    QCoro::Task<bool> authenticate(QString reason) override {
        reasons << reason;
        if (breaks) throw std::runtime_error("device authentication failed");
        co_return passes;
    }
};

}  // namespace kit_test
