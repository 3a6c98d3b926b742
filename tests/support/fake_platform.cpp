/*
 * In-memory preference and secure stores. Their writes, removals and secure reads go through
 * operation(), which logs the step in the shared OperationLog, yields to a later event-loop turn,
 * waits for any Hold registered under that exact name, and only then ends the step. Changes are
 * applied before the returned task runs, so reads see them at once while the task ends later. A
 * failure flag is read at call time: the change is skipped, and the task throws after its logged
 * step ends.
 */
#include "fake_platform.h"

#include "fake_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>

namespace kit_test {

namespace {

// Resumes on a later turn of the event loop, like a store that answers asynchronously.
struct LaterTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        // Queued on the application object, so the coroutine resumes only when the event loop
        // runs, never inside await_suspend.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Any alternative other than QString and qint64 is read as bool.
QString textOf(const platform::PreferenceValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* number = std::get_if<qint64>(&value)) return QString::number(*number);
    return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
}

// Resumes once the hold lets it go, on a later turn.
struct HeldBy {
    std::shared_ptr<Hold> hold;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        // The resume is queued even after the hold lets go, so it happens on a turn rather than
        // inside the hold's call.
        hold->admit([h] { QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection); });
    }
    void await_resume() const noexcept {}
};

// One recorded operation: logged at once, ended after a turn of the event loop (and its hold).
QCoro::Task<> operation(std::shared_ptr<OperationLog> log, QString name) {
    // Counted before the first suspension, so calls that are not awaited overlap: two started in
    // one turn raise maxInFlight to 2.
    log->begin(name);
    LaterTurn later;
    co_await later;
    // Looked up after the first turn, by the full logged name.
    if (auto hold = log->holds.value(name)) {
        HeldBy held{std::move(hold)};
        co_await held;
    }
    log->end();
}

// A recorded operation that fails with Error when told to.
template <typename Error>
QCoro::Task<> recorded(std::shared_ptr<OperationLog> log, QString name, bool fail, QString failure) {
    auto step = operation(std::move(log), std::move(name));
    // The error is thrown only after the step has ended, so inFlight is already back down when the
    // caller sees it.
    co_await std::move(step);
    if (fail) throw Error(failure);
}

const QString kPrefsFailure = QStringLiteral("The preferences could not be saved.");

}  // namespace

void OperationLog::begin(const QString& operation) {
    operations << operation;
    // The pre-increment counts this operation in the maximum.
    maxInFlight = std::max(maxInFlight, ++inFlight);
}

FakePreferences::FakePreferences(std::shared_ptr<OperationLog> log) : log(std::move(log)) {}

std::optional<platform::PreferenceValue> FakePreferences::value(const QString& key) const {
    auto it = values.constFind(key);
    if (it == values.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<> FakePreferences::setValue(QString key, platform::PreferenceValue value) {
    // Captured now, so changing failWrites later does not affect this call.
    const bool fail = failWrites;
    // For example, setValue("branch_id", qint64(2)) logs "prefs.set branch_id=2", and a hold must
    // use that full name, value included.
    const QString name = QStringLiteral("prefs.set %1=%2").arg(key, textOf(value));
    if (!fail) values.insert(key, std::move(value));  // visible to reads at once, as in the real store
    return recorded<platform::PreferencesError>(log, name, fail, kPrefsFailure);
}

QCoro::Task<> FakePreferences::remove(QString key) {
    const bool fail = failWrites;
    if (!fail) values.remove(key);
    return recorded<platform::PreferencesError>(log, QStringLiteral("prefs.remove %1").arg(key), fail, kPrefsFailure);
}

FakeSecureStore::FakeSecureStore(std::shared_ptr<OperationLog> log) : log(std::move(log)) {}

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key) {
    const bool fail = failReads;
    // Taken before the suspension, so a write made while the step runs does not change the answer.
    const std::optional<QString> found = values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
    auto step = operation(log, QStringLiteral("secure.read %1").arg(key));
    co_await std::move(step);
    if (fail) throw platform::SecureStoreError(QStringLiteral("The secure storage could not be read."));
    co_return found;
}

QCoro::Task<> FakeSecureStore::write(QString key, QString value) {
    const bool fail = failWrites;
    if (!fail) values.insert(key, value);
    // The logged name carries only the key.
    return recorded<platform::SecureStoreError>(log, QStringLiteral("secure.write %1").arg(key),  // never the secret
                                                fail, QStringLiteral("The secret could not be saved."));
}

QCoro::Task<> FakeSecureStore::remove(QString key) {
    const bool fail = failDeletes;
    if (!fail) values.remove(key);
    return recorded<platform::SecureStoreError>(log, QStringLiteral("secure.remove %1").arg(key), fail,
                                                QStringLiteral("The secret could not be removed."));
}

}  // namespace kit_test
