#include "app/core/app_lock.h"

#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "platform/preferences.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------------------------
// PinCode

QString PinCode::hash(const QString& pin, const std::optional<QString>& salt) {
    QString saltText;
    if (salt) {
        saltText = *salt;
    } else {
        QByteArray bytes(16, Qt::Uninitialized);
        auto* random = QRandomGenerator::system();
        for (auto& byte : bytes) byte = char(random->bounded(256));
        saltText = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
    }
    const QByteArray digest =
        QCryptographicHash::hash((saltText + QLatin1Char(':') + pin).toUtf8(), QCryptographicHash::Sha256).toHex();
    return saltText + QLatin1Char(':') + QString::fromLatin1(digest);
}

bool PinCode::matches(const QString& pin, const QString& stored) {
    const auto colon = stored.indexOf(QLatin1Char(':'));
    if (colon <= 0) return false;
    return stored == hash(pin, stored.left(colon));
}

// ---------------------------------------------------------------------------------------------
// Biometrics

Biometrics::Biometrics(std::shared_ptr<platform::DeviceAuth> auth) : auth_(std::move(auth)) {}

QCoro::Task<bool> Biometrics::available() const {
    auto auth = auth_;
    if (!auth) co_return false;
    bool supported = false;
    try {
        auto ask = auth->isSupported();
        supported = co_await std::move(ask);
    } catch (...) {
        supported = false;  // a facility that fails is no facility
    }
    co_return supported;
}

QCoro::Task<bool> Biometrics::unlock(QString reason) const {
    auto auth = auth_;
    if (!auth) co_return false;
    bool passed = false;
    try {
        auto ask = auth->authenticate(std::move(reason));
        passed = co_await std::move(ask);
    } catch (...) {
        passed = false;  // any failure of the check counts as not passed
    }
    co_return passed;
}

// ---------------------------------------------------------------------------------------------
// AppLockController

namespace {

// Whether writes for the session shown now may still be made: false from the moment a sign-out
// begins. Without a session controller there is no sign-out to wait for.
std::function<bool()> forTheSession(kit::Ref ref) {
    auto& container = ref.container();
    if (!container.exists(auth_controller::authProvider)) return [] { return true; };
    auto same = container.notifier(auth_controller::authProvider).sameSession();
    return [same] { return bool(same); };
}

}  // namespace

std::shared_ptr<AppStorage> AppLockController::storage() const { return ref().read(providers::storageProvider); }
std::shared_ptr<const Biometrics> AppLockController::biometrics() const {
    return ref().read(app_lock::biometricsProvider);
}

bool AppLockController::pinEnabled() const { return storage()->pinLock(); }
bool AppLockController::biometricEnabled() const { return storage()->biometricLock(); }

bool AppLockController::build() {
    if (auto lifecycle = platform::registry().find<platform::AppLifecycle>()) {
        auto connection = QObject::connect(lifecycle.get(), &platform::AppLifecycle::changed, this,
                                           [this](platform::LifecycleEvent event) { onLifecycle(event); });
        ref().onDispose([connection] { QObject::disconnect(connection); });
    }
    lockedAt_.reset();  // a lock from start-up has no greeting
    failed_ = std::clamp(storage()->pinFailures(), 0, kTries);
    // The program closed between the last wrong PIN and the sign-out: sign out now. The lock
    // covers the app until that has happened.
    const bool usedUp = failed_ >= kTries;
    if (usedUp) ref().afterBuild([this] { kit::spawn(signOut()); });
    return enabled() || usedUp;
}

void AppLockController::onLifecycle(platform::LifecycleEvent event) {
    if (!enabled()) {
        // A pause recorded while the lock was on must not count once it is turned on again.
        if (event == platform::LifecycleEvent::Resumed) pausedAt_.reset();
        return;
    }
    switch (event) {
    case platform::LifecycleEvent::Paused:
    case platform::LifecycleEvent::Hidden:
        if (!pausedAt_) pausedAt_ = kit::now();  // a second such event keeps the first time
        break;
    case platform::LifecycleEvent::Resumed: {
        const auto pausedAt = std::exchange(pausedAt_, std::nullopt);
        const Duration away = pausedAt ? Duration(pausedAt->msecsTo(kit::now())) : Duration::zero();
        if (away > kAwayLimit) {
            lockedAt_ = pausedAt;
            setState(true);
        }
        break;
    }
    }
}

void AppLockController::lockTurnedOff() {
    if (!enabled()) pausedAt_.reset();
}

void AppLockController::lockNow() {
    if (!enabled()) return;
    lockedAt_ = kit::now();
    setState(true);
}

QCoro::Task<bool> AppLockController::unlock() {
    auto live = this->live();
    auto check = biometrics()->unlock(app_lock::kUnlockReason);
    const bool passed = co_await std::move(check);
    if (!passed || !live) co_return passed;
    unlocked();
    co_await saveFailures();
    co_return passed;
}

QCoro::Task<std::optional<int>> AppLockController::unlockWithPin(QString pin) {
    auto live = this->live();
    // Counted and stored before the check, so closing the program while it runs saves no try.
    ++failed_;
    co_await saveFailures();
    auto read = storage()->readPinHash();
    const std::optional<QString> stored = co_await std::move(read);
    if (stored && PinCode::matches(pin, *stored)) {
        if (live) {
            unlocked();
            co_await saveFailures();
        }
        co_return std::nullopt;
    }
    co_return std::clamp(kTries - failed_, 0, kTries);
}

QCoro::Task<> AppLockController::saveFailures() {
    auto store = storage();
    const int count = std::clamp(failed_, 0, kTries);
    if (store->pinFailures() == count) co_return;
    try {
        co_await store->setPinFailures(count);
    } catch (const platform::PreferencesError&) {
        // The preferences keep the change and save it with their next write; the count here
        // goes on meanwhile, and the lock stays usable.
    }
}

void AppLockController::unlocked() {
    failed_ = 0;
    setState(false);
    const auto lockedAt = std::exchange(lockedAt_, std::nullopt);
    if (lockedAt && onUnlocked_) onUnlocked_(Duration(lockedAt->msecsTo(kit::now())));
}

void AppLockController::release() {
    failed_ = 0;
    lockedAt_.reset();
    setState(false);
    // After a sign-in with the password the stored count usually went with the sign-out already.
    if (storage()->pinFailures() != 0) kit::spawn(saveFailures());
}

QCoro::Task<> AppLockController::signOut() {
    if (signingOut_) co_return;
    signingOut_ = true;
    auto live = this->live();
    std::exception_ptr failure;
    try {
        auto logout = ref().notifier(auth_controller::authProvider).logout();
        co_await std::move(logout);
    } catch (...) {
        failure = std::current_exception();
    }
    signingOut_ = false;
    // Nobody is signed in any more: only now may the lock go. When the stores could not forget
    // everything it stays on; nobody is signed in on screen, and the next sign-in releases it.
    if (live && !failure) {
        release();
        lockTurnedOff();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppLockController::setPin(std::optional<QString> pin) {
    auto live = this->live();
    auto store = storage();
    // A PIN belongs to the session it is set in: once that is signing out, nothing more is kept.
    const auto forSession = forTheSession(ref());
    if (!forSession()) co_return;
    const std::optional<QString> hash = pin ? std::optional(PinCode::hash(*pin)) : std::nullopt;
    auto save = store->setPinHash(hash, forSession);
    co_await std::move(save);
    if (!forSession()) co_return;
    auto asked = store->setPinAsked(true);
    co_await std::move(asked);
    failed_ = 0;  // the stored count went with the new PIN
    lockTurnedOff();
    if (live) setState(false);
}

QCoro::Task<bool> AppLockController::setEnabled(bool on) {
    auto live = this->live();
    auto store = storage();
    if (on) {
        auto check = biometrics()->unlock(app_lock::kTurnOnReason);
        const bool passed = co_await std::move(check);
        if (!passed) co_return false;
    }
    auto save = store->setBiometricLock(on);
    co_await std::move(save);
    auto asked = store->setBiometricAsked();
    co_await std::move(asked);
    lockTurnedOff();
    if (live) setState(false);
    co_return true;
}

// ---------------------------------------------------------------------------------------------

namespace app_lock {

namespace {

QString count(qint64 n, const char* unit) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) + (n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

QString awayLabel(std::chrono::milliseconds away) {
    const qint64 minutes = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::minutes>(away).count());
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (days >= 1) return count(days, "day");
    if (hours >= 1) {
        const qint64 rest = minutes % 60;
        return rest == 0 ? count(hours, "hour") : count(hours, "hour") + QLatin1Char(' ') + count(rest, "minute");
    }
    return count(minutes, "minute");
}

}  // namespace app_lock
