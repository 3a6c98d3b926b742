#include "platform/preferences_file.h"

#include "kit/async/outcome.h"
#include "kit/async/turns.h"
#include "kit/json/json.h"
#include "kit/json/read.h"
#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace platform {

namespace {

struct FileState {
    QString path;
    boost::json::object map;
    quint64 changes = 0;  // changes made to the map so far
    quint64 saved = 0;    // how many of them are known to be on disk
    kit::Turns saves;     // one save at a time
};

// Ends once the map as it is now is on disk. Changes made while a save runs are taken by the next
// save together, so a burst of writes costs two file replacements, not one per write.
QCoro::Task<> save(std::shared_ptr<FileState> state) {
    const quint64 mine = state->changes;
    auto turn = co_await state->saves.take();
    // A save that ran while this one waited may have written this change already.
    if (state->saved >= mine) co_return;
    const quint64 covered = state->changes;
    auto write = replaceFile(state->path, kit::json::write(state->map));
    auto outcome = co_await kit::outcomeOf(std::move(write));
    if (const auto failed = outcome.failure<FileWriteError>()) throw PreferencesError(QString::fromUtf8(failed->what()));
    outcome.rethrow();
    state->saved = covered;
}

std::string_view keyOf(const QByteArray& utf8) { return {utf8.constData(), size_t(utf8.size())}; }

boost::json::value toJson(const PreferenceValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return kit::json::fromQString(*text);
    if (const auto* number = std::get_if<qint64>(&value)) return boost::json::value(std::int64_t(*number));
    return boost::json::value(std::get<bool>(value));
}

boost::json::object load(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Preferences file %s could not be read (%s); starting with empty preferences.",
                 qPrintable(QDir::toNativeSeparators(path)), qPrintable(file.errorString()));
        return {};
    }
    auto object = kit::json::tryParseObject(file.readAll());
    if (!object) {
        qWarning("Preferences file %s does not hold a JSON object; starting with empty preferences.",
                 qPrintable(QDir::toNativeSeparators(path)));
        return {};
    }
    return std::move(*object);
}

class FilePreferences final : public Preferences {
public:
    explicit FilePreferences(const QString& path) : state_(std::make_shared<FileState>()) {
        state_->path = path;
        state_->map = load(path);
    }

    std::optional<PreferenceValue> value(const QString& key) const override {
        const QByteArray utf8 = key.toUtf8();
        const boost::json::value* v = state_->map.if_contains(keyOf(utf8));
        if (!v) return std::nullopt;
        if (v->is_string()) return PreferenceValue(kit::json::toQString(v->get_string()));
        if (v->is_bool()) return PreferenceValue(v->get_bool());
        if (kit::json::isInteger(*v)) return PreferenceValue(kit::json::integerOf(*v));
        return std::nullopt;  // kept in the file as it is, but not a kind we hand out
    }

    QCoro::Task<> setValue(QString key, PreferenceValue value) override {
        const QByteArray utf8 = key.toUtf8();
        state_->map[keyOf(utf8)] = toJson(value);
        ++state_->changes;
        return save(state_);
    }

    QCoro::Task<> remove(QString key) override {
        const QByteArray utf8 = key.toUtf8();
        state_->map.erase(keyOf(utf8));
        ++state_->changes;
        return save(state_);
    }

private:
    std::shared_ptr<FileState> state_;
};

}  // namespace

QString preferencesPath(const VersionInfo& version) {
    return QDir(appSupportDir(version)).filePath(QStringLiteral("preferences.json"));
}

std::shared_ptr<Preferences> openPreferences(const QString& path) { return std::make_shared<FilePreferences>(path); }

}  // namespace platform
