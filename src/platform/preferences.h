// The key-value preference store: text, integer or boolean values under text keys.
//
// Reads are immediate, from what was loaded at start. A write or a removal changes what the next
// read returns at once, before it reaches the disk; its task ends once it is stored, or fails with
// PreferencesError.
#pragma once

#include "kit/container/errors.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <variant>

namespace platform {

// A stored value keeps its kind: text, integer or boolean.
using PreferenceValue = std::variant<QString, qint64, bool>;

// The preferences could not be saved. The change stays in memory; the next write saves it again.
class PreferencesError : public kit::UserError {
public:
    using kit::UserError::UserError;
};

class Preferences {
public:
    virtual ~Preferences() = default;

    // The value under key, or nothing when absent (or of a kind this store does not keep).
    virtual std::optional<PreferenceValue> value(const QString& key) const = 0;
    virtual QCoro::Task<> setValue(QString key, PreferenceValue value) = 0;
    // Removing an absent key is no failure.
    virtual QCoro::Task<> remove(QString key) = 0;

    // Typed reads: a value of another kind reads as absent.
    std::optional<QString> string(const QString& key) const { return as<QString>(key); }
    std::optional<qint64> integer(const QString& key) const { return as<qint64>(key); }
    std::optional<bool> boolean(const QString& key) const { return as<bool>(key); }

    QCoro::Task<> setString(QString key, QString value) { return setValue(std::move(key), std::move(value)); }
    QCoro::Task<> setInteger(QString key, qint64 value) { return setValue(std::move(key), value); }
    QCoro::Task<> setBoolean(QString key, bool value) { return setValue(std::move(key), value); }

private:
    template <typename T>
    std::optional<T> as(const QString& key) const {
        auto stored = value(key);
        if (!stored) return std::nullopt;
        if (const T* v = std::get_if<T>(&*stored)) return *v;
        return std::nullopt;
    }
};

}  // namespace platform
