// What the client keeps across restarts outside the till folder, behind typed getters and setters:
// no other code names a preference or secure-store key. AppStorage holds no state of its own; it
// is created once by the entry and shared as std::shared_ptr<AppStorage>.
//
// Preference reads are immediate. Every write and every secure-store operation is a task; a
// preference write is visible to the next read at once. Secure reads never fail (nothing instead);
// secure writes and deletes, and the steps of clearSession, pass their failures on.
#pragma once

#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QCoroTask>
#include <QString>
#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>

class AppStorage {
public:
    AppStorage(std::shared_ptr<platform::Preferences> preferences, std::shared_ptr<platform::SecureStore> secure);

    // The default service address of this build (written beside a saved address).
    static QString buildDefaultServerUrl();

    // The saved service address, only when it was saved by a build with this default address.
    std::optional<QString> serverUrlFor(const QString& buildDefault) const;
    // A text saves it with this build's default address; nothing removes both.
    QCoro::Task<> setServerUrl(std::optional<QString> url);

    // The last good session answer and platform settings; nothing when absent, not JSON or not an object.
    std::optional<boost::json::object> cachedSession() const;
    QCoro::Task<> setCachedSession(std::optional<boost::json::object> session);
    std::optional<boost::json::object> cachedPlatform() const;
    QCoro::Task<> setCachedPlatform(boost::json::object platform);

    std::optional<qint64> branchId() const;
    QCoro::Task<> setBranchId(std::optional<qint64> branchId);

    bool pinLock() const;
    bool biometricLock() const;
    QCoro::Task<> setBiometricLock(bool on);
    // Wrong PINs in a row since the last unlock; 0 when absent. 0 removes it.
    int pinFailures() const;
    QCoro::Task<> setPinFailures(int count);
    bool pinAsked() const;
    QCoro::Task<> setPinAsked(bool asked);
    bool biometricAsked() const;
    QCoro::Task<> setBiometricAsked();

    std::optional<QString> lastLogin() const;
    QCoro::Task<> setLastLogin(QString login);

    qint64 updatePromptSeen() const;
    QCoro::Task<> setUpdatePromptSeen(qint64 build);

    QCoro::Task<std::optional<QString>> readToken() const;
    QCoro::Task<> writeToken(std::optional<QString> token);
    QCoro::Task<std::optional<QString>> readAgentToken() const;
    QCoro::Task<> writeAgentToken(std::optional<QString> token);
    QCoro::Task<std::optional<QString>> readPinHash() const;
    // A hash is written and then "pin_lock" set; nothing deletes the hash and then clears "pin_lock".
    // Either way the wrong-PIN count is forgotten after that. With goOn, the steps after the first
    // are made only while it answers true (the session they belong to has not gone meanwhile).
    QCoro::Task<> setPinHash(std::optional<QString> hash, std::function<bool()> goOn = {});

    // Set while a sign-out's local part runs: a start that finds it finishes that sign-out instead
    // of restoring the session. Kept in the preferences, which stay writable when the secure store
    // does not. The support agent's sign-out has its own.
    bool signOutPending() const;
    QCoro::Task<> setSignOutPending(bool pending);
    bool agentSignOutPending() const;
    QCoro::Task<> setAgentSignOutPending(bool pending);

    // The local part of signing out: the token, the cached session, the active branch and the PIN
    // lock (with its wrong-PIN count), one step after another; a failure stops there. The service address, the platform
    // settings, the device-authentication options, the last login, the update marker and the
    // support agent's token stay.
    QCoro::Task<> clearSession();

private:
    std::shared_ptr<platform::Preferences> preferences_;
    std::shared_ptr<platform::SecureStore> secure_;
};
