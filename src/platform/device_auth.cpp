/*
 * Supplies device authentication that reports no support and fails every request without asking
 * the user or using the reason.
 */
#include "platform/device_auth.h"

namespace platform {

namespace {

class UnavailableDeviceAuth final : public DeviceAuth {
public:
    QCoro::Task<bool> isSupported() override { co_return false; }
    QCoro::Task<bool> authenticate(QString) override { co_return false; }
};

}  // namespace

std::shared_ptr<DeviceAuth> makeSystemDeviceAuth() { return std::make_shared<UnavailableDeviceAuth>(); }

}  // namespace platform
