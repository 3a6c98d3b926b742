// The app lock: keeps a signed-in client closed behind a 4-digit PIN or the device's own
// authentication at start, on demand, and after more than two minutes in the background.
//
// AppLockController's state is one flag, true while locked. The root view lays the lock screen over
// the pages while it is true and a session exists. The PIN itself is never kept: only PinCode's
// salted hash, in the secure store. The try counter is kept with the lock's settings, so neither a
// new lock screen nor a new start of the program restarts it; only an unlock, release() and
// setPin() clear it. A start with every try used up signs the user out.
#pragma once

#include "kit/container/container.h"
#include "platform/app_lifecycle.h"
#include "platform/device_auth.h"
#include "platform/platform_services.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppStorage;

// The stored form of the PIN: salt ":" hex SHA-256 of (salt ":" PIN), the salt 16 secure-random
// bytes in base64url with padding (24 characters), so a new PIN's text has 89 characters.
struct PinCode {
    // A new salt is drawn when none is given.
    static QString hash(const QString& pin, const std::optional<QString>& salt = std::nullopt);
    // Hashes the PIN with the salt the stored text begins with (up to its first ":"); a text without
    // ":" or beginning with one never matches.
    static bool matches(const QString& pin, const QString& stored);
};

// The one device-authentication client of the run. Any failure counts as "no".
class Biometrics {
public:
    // Null: the device has no authentication.
    explicit Biometrics(std::shared_ptr<platform::DeviceAuth> auth);

    // Whether the device supports authentication at all.
    QCoro::Task<bool> available() const;
    // True only when the user passed the check that shows the reason.
    QCoro::Task<bool> unlock(QString reason) const;

private:
    std::shared_ptr<platform::DeviceAuth> auth_;
};

class AppLockController : public kit::Notifier<bool> {
public:
    using Duration = std::chrono::milliseconds;
    // Longer than this in the background locks the app; exactly this does not.
    static constexpr Duration kAwayLimit = std::chrono::minutes(2);
    static constexpr int kTries = 5;

    // Follows the app's lifecycle until disposed; starts locked whenever a lock is set, and signs out
    // when the stored tries are used up.
    bool build() override;

    bool locked() const { return state(); }
    // Read from the preferences at each use.
    bool pinEnabled() const;
    bool biometricEnabled() const;
    bool enabled() const { return pinEnabled() || biometricEnabled(); }

    // Locks now when a lock is set (the menu's "Lock screen").
    void lockNow();
    // Asks the device; unlocks when passed. Answers the device's answer.
    QCoro::Task<bool> unlock();
    // Nothing when the PIN was right (unlocked), else the tries left: 4, 3, 2, 1, then 0 at the fifth
    // wrong PIN in a row. At 0 the lock screen gives up with signOut(). The try is stored before the
    // PIN is checked.
    QCoro::Task<std::optional<int>> unlockWithPin(QString pin);
    // Unlocks without the greeting and clears the try counter (after a sign-in).
    void release();
    // Gives up on the PIN: signs the user out (locally, which also forgets the PIN, then the service
    // is told), and only then releases the lock. The sign-in page follows.
    QCoro::Task<> signOut();
    // Stores a new PIN (nothing removes it) and unlocks. Nothing more is stored from the moment
    // the session signs out.
    QCoro::Task<> setPin(std::optional<QString> pin);
    // Turns the device lock on or off; false when turning on was refused by the device check.
    QCoro::Task<bool> setEnabled(bool on);

    // Called after an unlock with the time the app was locked (not for a lock from start-up).
    void setOnUnlocked(std::function<void(Duration)> onUnlocked) { onUnlocked_ = std::move(onUnlocked); }

    int failedTries() const { return failed_; }

private:
    void onLifecycle(platform::LifecycleEvent event);
    void unlocked();
    void lockTurnedOff();
    QCoro::Task<> saveFailures();
    std::shared_ptr<AppStorage> storage() const;
    std::shared_ptr<const Biometrics> biometrics() const;

    std::optional<QDateTime> pausedAt_;
    std::optional<QDateTime> lockedAt_;
    int failed_ = 0;
    bool signingOut_ = false;
    std::function<void(Duration)> onUnlocked_;
};

namespace app_lock {

inline const QString kUnlockReason = QStringLiteral("Unlock to open your business");
inline const QString kTurnOnReason = QStringLiteral("Confirm it is you to turn on the lock");

// The run's one Biometrics, over the registered device-authentication service.
inline const kit::Provider<std::shared_ptr<const Biometrics>> biometricsProvider{
    "app_lock.biometricsProvider", [](kit::Ref) {
        return std::make_shared<const Biometrics>(platform::registry().find<platform::DeviceAuth>());
    }};

inline const kit::NotifierProvider<AppLockController> appLockProvider{"app_lock.appLockProvider"};

// "3 days", "2 hours 5 minutes", "1 hour", "45 minutes", "0 minutes": whole units, rounded down.
QString awayLabel(std::chrono::milliseconds away);

}  // namespace app_lock
