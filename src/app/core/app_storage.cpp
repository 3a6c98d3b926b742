/*
 * Keeps the app's settings and session data in two stores: the plain preferences for addresses,
 * cached JSON, the branch, lock flags, the PIN try count and sign-out markers, and the secure
 * store for the auth token, the support agent token and the PIN hash. Reads from the preferences
 * answer at once, while every write returns a task. Writes that touch several keys run as free
 * coroutines that hold shared pointers to both stores. The server address is saved together with
 * the build default it was saved under. Clearing the session goes through the same PIN steps that
 * remove a PIN.
 */
#include "app/core/app_storage.h"

#include "kit/json/json.h"

#include <algorithm>
#include <limits>

using platform::Preferences;
using platform::SecureStore;

namespace {

// Preference store keys.
const QString kServerUrl = QStringLiteral("server_url");
// Holds the build default in force when the server address was saved; serverUrlFor compares it
// before handing the address back.
const QString kServerUrlBuild = QStringLiteral("server_url_build");
const QString kSessionJson = QStringLiteral("session_json");
const QString kPlatformJson = QStringLiteral("platform_json");
const QString kBranchId = QStringLiteral("branch_id");
const QString kPinLock = QStringLiteral("pin_lock");
// Absent means no wrong tries; setPinFailures removes the key rather than storing zero.
const QString kPinFailures = QStringLiteral("pin_failures");
const QString kBiometricLock = QStringLiteral("biometric_lock");
const QString kPinAsked = QStringLiteral("pin_asked");
const QString kBiometricAsked = QStringLiteral("biometric_asked");
const QString kLastLogin = QStringLiteral("last_login");
const QString kUpdatePromptSeen = QStringLiteral("update_prompt_seen");
const QString kSignOutPending = QStringLiteral("sign_out_pending");
const QString kAgentSignOutPending = QStringLiteral("agent_sign_out_pending");

// Secure store keys.
const QString kAuthToken = QStringLiteral("auth_token");
const QString kPinHash = QStringLiteral("pin_hash");
const QString kAgentToken = QStringLiteral("support_agent_token");

// The coroutines below take the stores, not the AppStorage, so no step depends on its lifetime.
// Every step is a named task awaited before the next one starts.

std::optional<boost::json::object> decodeObject(const Preferences& preferences, const QString& key) {
    // A missing key gives none without any parsing.
    const auto text = preferences.string(key);
    if (!text) return std::nullopt;
    return kit::json::tryParseObject(text->toUtf8());
}

// Any thrown error gives none, so callers cannot tell an unreadable secret from an absent one; for
// the PIN hash this means no PIN matches.
QCoro::Task<std::optional<QString>> readQuietly(std::shared_ptr<SecureStore> secure, QString key) {
    std::optional<QString> value;
    try {
        auto read = secure->read(key);
        value = co_await std::move(read);
    } catch (...) {
        value.reset();  // an unreadable secret counts as none
    }
    co_return value;
}

// Not a coroutine itself: it picks the store's write or remove and returns that task, which the
// caller awaits.
QCoro::Task<> writeOrRemove(SecureStore& secure, QString key, std::optional<QString> value) {
    return value ? secure.write(std::move(key), std::move(*value)) : secure.remove(std::move(key));
}

// A marker is there (true) or absent, never false.
QCoro::Task<> markOrRemove(Preferences& preferences, QString key, bool on) {
    return on ? preferences.setBoolean(std::move(key), true) : preferences.remove(std::move(key));
}

QCoro::Task<> setOrRemove(Preferences& preferences, QString key, std::optional<QString> value) {
    return value ? preferences.setString(std::move(key), std::move(*value)) : preferences.remove(std::move(key));
}

// Saving writes the address and then the current build default as its marker; clearing removes
// both keys in the same order.
QCoro::Task<> serverUrlSteps(std::shared_ptr<Preferences> preferences, std::optional<QString> url) {
    const bool saving = url.has_value();
    auto address = setOrRemove(*preferences, kServerUrl, std::move(url));
    co_await std::move(address);
    auto marker = setOrRemove(*preferences, kServerUrlBuild,
                              saving ? std::optional(AppStorage::buildDefaultServerUrl()) : std::nullopt);
    co_await std::move(marker);
}

// goOn is asked after the secret is written and again before the try count is removed. When it
// answers false after the secret is written, the hash is stored but pin_lock and the count stay as
// they were. With no goOn, as from clearSessionSteps, every step runs.
QCoro::Task<> pinHashSteps(std::shared_ptr<Preferences> preferences, std::shared_ptr<SecureStore> secure,
                           std::optional<QString> hash, std::function<bool()> goOn = {}) {
    const bool locked = hash.has_value();
    auto secret = writeOrRemove(*secure, kPinHash, std::move(hash));
    co_await std::move(secret);
    if (goOn && !goOn()) co_return;
    auto flag = preferences->setBoolean(kPinLock, locked);
    co_await std::move(flag);
    // A new PIN, or none, starts the tries afresh; nothing to write when none were counted.
    if (preferences->integer(kPinFailures) && (!goOn || goOn())) {
        auto tries = preferences->remove(kPinFailures);
        co_await std::move(tries);
    }
}

// Removes the token first and the PIN last, so pin_lock ends false and the tries are gone.
// pin_asked is written as false, not removed.
QCoro::Task<> clearSessionSteps(std::shared_ptr<Preferences> preferences, std::shared_ptr<SecureStore> secure) {
    auto token = secure->remove(kAuthToken);
    co_await std::move(token);
    auto session = preferences->remove(kSessionJson);
    co_await std::move(session);
    auto branch = preferences->remove(kBranchId);
    co_await std::move(branch);
    auto pin = pinHashSteps(preferences, secure, std::nullopt);
    co_await std::move(pin);
    auto asked = preferences->setBoolean(kPinAsked, false);
    co_await std::move(asked);
}

}  // namespace

AppStorage::AppStorage(std::shared_ptr<Preferences> preferences, std::shared_ptr<SecureStore> secure)
    : preferences_(std::move(preferences)), secure_(std::move(secure)) {}

// The build's default server address, fixed when the program is compiled.
QString AppStorage::buildDefaultServerUrl() { return QStringLiteral(MOXA_DEFAULT_SERVER_URL); }

// Example: an address saved under build default A is returned only while buildDefault is A; under
// B, or with no marker stored, the answer is none.
std::optional<QString> AppStorage::serverUrlFor(const QString& buildDefault) const {
    if (preferences_->string(kServerUrlBuild) != buildDefault) return std::nullopt;
    return preferences_->string(kServerUrl);
}

QCoro::Task<> AppStorage::setServerUrl(std::optional<QString> url) { return serverUrlSteps(preferences_, std::move(url)); }

std::optional<boost::json::object> AppStorage::cachedSession() const { return decodeObject(*preferences_, kSessionJson); }

// No session removes the cached copy; otherwise the object is stored as JSON text.
QCoro::Task<> AppStorage::setCachedSession(std::optional<boost::json::object> session) {
    if (!session) return preferences_->remove(kSessionJson);
    return preferences_->setString(kSessionJson, QString::fromUtf8(kit::json::write(*session)));
}

std::optional<boost::json::object> AppStorage::cachedPlatform() const { return decodeObject(*preferences_, kPlatformJson); }

QCoro::Task<> AppStorage::setCachedPlatform(boost::json::object platform) {
    return preferences_->setString(kPlatformJson, QString::fromUtf8(kit::json::write(platform)));
}

// None when no branch was ever set or it was cleared.
std::optional<qint64> AppStorage::branchId() const { return preferences_->integer(kBranchId); }

QCoro::Task<> AppStorage::setBranchId(std::optional<qint64> branchId) {
    return branchId ? preferences_->setInteger(kBranchId, *branchId) : preferences_->remove(kBranchId);
}

bool AppStorage::pinLock() const { return preferences_->boolean(kPinLock).value_or(false); }
bool AppStorage::biometricLock() const { return preferences_->boolean(kBiometricLock).value_or(false); }
QCoro::Task<> AppStorage::setBiometricLock(bool on) { return preferences_->setBoolean(kBiometricLock, on); }
// Clamps the stored 64-bit value into int range, so a negative value reads as 0 and a huge one as
// INT_MAX.
int AppStorage::pinFailures() const {
    const qint64 count = preferences_->integer(kPinFailures).value_or(0);
    return int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max()));
}
// Zero or less removes the key, which pinFailures then reads back as 0.
QCoro::Task<> AppStorage::setPinFailures(int count) {
    return count > 0 ? preferences_->setInteger(kPinFailures, count) : preferences_->remove(kPinFailures);
}
bool AppStorage::pinAsked() const { return preferences_->boolean(kPinAsked).value_or(false); }
QCoro::Task<> AppStorage::setPinAsked(bool asked) { return preferences_->setBoolean(kPinAsked, asked); }
bool AppStorage::biometricAsked() const { return preferences_->boolean(kBiometricAsked).value_or(false); }
// Only ever sets true; clearSession does not touch this flag.
QCoro::Task<> AppStorage::setBiometricAsked() { return preferences_->setBoolean(kBiometricAsked, true); }

std::optional<QString> AppStorage::lastLogin() const { return preferences_->string(kLastLogin); }
QCoro::Task<> AppStorage::setLastLogin(QString login) { return preferences_->setString(kLastLogin, std::move(login)); }

// 0 when no prompt was ever recorded.
qint64 AppStorage::updatePromptSeen() const { return preferences_->integer(kUpdatePromptSeen).value_or(0); }
QCoro::Task<> AppStorage::setUpdatePromptSeen(qint64 build) { return preferences_->setInteger(kUpdatePromptSeen, build); }

bool AppStorage::signOutPending() const { return preferences_->boolean(kSignOutPending).value_or(false); }
// Clearing removes the key instead of storing false, as markOrRemove does.
QCoro::Task<> AppStorage::setSignOutPending(bool pending) { return markOrRemove(*preferences_, kSignOutPending, pending); }
bool AppStorage::agentSignOutPending() const { return preferences_->boolean(kAgentSignOutPending).value_or(false); }
QCoro::Task<> AppStorage::setAgentSignOutPending(bool pending) {
    return markOrRemove(*preferences_, kAgentSignOutPending, pending);
}

// Returns none when the read fails, by way of readQuietly.
QCoro::Task<std::optional<QString>> AppStorage::readToken() const { return readQuietly(secure_, kAuthToken); }
QCoro::Task<> AppStorage::writeToken(std::optional<QString> token) { return writeOrRemove(*secure_, kAuthToken, std::move(token)); }
QCoro::Task<std::optional<QString>> AppStorage::readAgentToken() const { return readQuietly(secure_, kAgentToken); }
QCoro::Task<> AppStorage::writeAgentToken(std::optional<QString> token) {
    return writeOrRemove(*secure_, kAgentToken, std::move(token));
}
QCoro::Task<std::optional<QString>> AppStorage::readPinHash() const { return readQuietly(secure_, kPinHash); }

// goOn lets the caller stop the later steps, for example once the session it belongs to is signing
// out.
QCoro::Task<> AppStorage::setPinHash(std::optional<QString> hash, std::function<bool()> goOn) {
    return pinHashSteps(preferences_, secure_, std::move(hash), std::move(goOn));
}

// Also removes the PIN and resets pin_asked, as clearSessionSteps shows.
QCoro::Task<> AppStorage::clearSession() { return clearSessionSteps(preferences_, secure_); }
