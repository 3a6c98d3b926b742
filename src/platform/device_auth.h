// The device's own authentication (fingerprint, face or the system's sign-in).
#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

namespace platform {

class DeviceAuth {
public:
    virtual ~DeviceAuth() = default;

    // Whether the device offers authentication at all (not whether anything is enrolled).
    virtual QCoro::Task<bool> isSupported() = 0;
    // Asks the user, showing the reason; true only when the user passed. May throw on failures of
    // the system facility: callers count any failure as not passed.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// This system's device authentication. On Linux there is none: it is not supported and never passes.
std::shared_ptr<DeviceAuth> makeSystemDeviceAuth();

}  // namespace platform
