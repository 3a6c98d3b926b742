// In-memory platform services for tests. Every write, removal and secure read is recorded in an
// operation log that several fakes can share, so a test can check the order of steps across both
// stores, and each operation ends only on a later turn of the event loop, so steps that were not
// awaited one after another show up as overlapping (maxInFlight above 1).
#pragma once

#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QMap>
#include <QStringList>
#include <memory>

namespace kit_test {

class Hold;

struct OperationLog {
    QStringList operations;  // e.g. "secure.remove auth_token", "prefs.set pin_lock=false"
    int inFlight = 0;
    int maxInFlight = 0;
    // Operations of these names end only once their hold lets them (their change is made at once,
    // as ever): a test looks at the client while that step runs. hold->waitForRequest() returns
    // once one has started.
    QMap<QString, std::shared_ptr<Hold>> holds;

    void begin(const QString& operation);
    void end() { --inFlight; }
    void holdAt(const QString& operation, std::shared_ptr<Hold> hold) { holds.insert(operation, std::move(hold)); }
};

class FakePreferences final : public platform::Preferences {
public:
    explicit FakePreferences(std::shared_ptr<OperationLog> log = std::make_shared<OperationLog>());

    std::optional<platform::PreferenceValue> value(const QString& key) const override;
    QCoro::Task<> setValue(QString key, platform::PreferenceValue value) override;
    QCoro::Task<> remove(QString key) override;

    // What is stored; tests set it up and inspect it directly (nothing is recorded).
    QMap<QString, platform::PreferenceValue> values;
    // Writes and removals then fail with PreferencesError and change nothing.
    bool failWrites = false;
    std::shared_ptr<OperationLog> log;
};

class FakeSecureStore final : public platform::SecureStore {
public:
    explicit FakeSecureStore(std::shared_ptr<OperationLog> log = std::make_shared<OperationLog>());

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QMap<QString, QString> values;
    // The chosen operations then fail with SecureStoreError and change nothing.
    bool failReads = false;
    bool failWrites = false;
    bool failDeletes = false;
    std::shared_ptr<OperationLog> log;
};

}  // namespace kit_test
