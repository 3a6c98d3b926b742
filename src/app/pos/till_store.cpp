#include "app/pos/till_store.h"

#include "app/pos/pricing.h"
#include "kit/async/clock.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/format/format.h"
#include "kit/json/read.h"
#include "platform/atomic_file.h"
#include "platform/lock_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>

using boost::json::array;
using boost::json::object;
using boost::json::value;
namespace kj = kit::json;

namespace {

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const QString&)>& beforeReadSlot() {
    static std::function<void(const QString&)> hook;
    return hook;
}
std::function<void(const QString&)>& beforeWriteSlot() {
    static std::function<void(const QString&)> hook;
    return hook;
}

struct FileBytes {
    bool exists = false;
    QByteArray bytes;
};

// The whole file; absent is an answer, a file that is there but cannot be read is a failure.
FileBytes readBytes(const QString& path) {
    std::function<void(const QString&)> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = beforeReadSlot();
    }
    if (hook) hook(path);
    platform::WholeFile file = platform::readWholeFile(path);
    if (!file.error.isEmpty())
        throw till_store::FileUnreadable(QStringLiteral("The till could not read %1 (%2).")
                                             .arg(QDir::toNativeSeparators(path), file.error));
    return {file.exists, std::move(file.bytes)};
}

const char* const outboxName = "outbox.json";
const char* const settingsName = "settings.json";
const char* const olderCartName = "cart.json";        // the one kept cart of older runs
const char* const keptCartsName = "kept-carts.json";  // the last sequence handed to a kept cart

// "cart-<id>.json": the UUID itself when it is a plain one (it comes from the service for a resumed
// sale), else a digest of it, so that no text names another path.
QString keptCartName(const QString& uuid) {
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
    const QString id = plain.match(uuid).hasMatch()
                           ? uuid
                           : QStringLiteral("x") + QString::fromLatin1(QCryptographicHash::hash(uuid.toUtf8(), QCryptographicHash::Sha256)
                                                                           .toHex()
                                                                           .left(32));
    return QStringLiteral("cart-") + id + QStringLiteral(".json");
}

// What an outbox text holds: the entries that read, and whether anything in it did not.
struct OutboxText {
    std::vector<OutboxEntry> entries;
    bool damaged = false;
};

void takeItem(const value& item, const QDateTime& now, OutboxText& out) {
    if (!item.is_object()) return;  // not a sale: skipped, as ever
    try {
        out.entries.push_back(OutboxEntry::fromJson(item.get_object(), now));
    } catch (const kit::RecordError&) {
        out.damaged = true;
    }
}

// Damaged: broken or cut-off JSON, another kind than a list, or an entry without "uuid" or
// "payload". The entries that are whole are read all the same.
OutboxText outboxFrom(const QByteArray& bytes, const QDateTime& now) {
    OutboxText out;
    if (bytes.trimmed().isEmpty()) return out;  // holds nothing that could be lost
    if (const auto json = kj::tryParse(bytes)) {
        if (!json->is_array()) out.damaged = true;
        else
            for (const value& item : json->get_array()) takeItem(item, now, out);
        return out;
    }
    // Broken JSON: each whole item of the list, up to where the text is cut or breaks.
    out.damaged = true;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p == end || *p != '[') return out;
    ++p;
    while (p < end) {
        const char* const start = p;
        int depth = 0;
        bool inText = false;
        for (; p < end; ++p) {
            const char c = *p;
            if (inText) {
                if (c == '\\') ++p;
                else if (c == '"') inText = false;
            } else if (c == '"') {
                inText = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        if (p >= end) break;  // cut inside an item
        // Read as deep as it sits in the list, so that whatever is kept can be written back.
        if (const auto item = kj::tryParse(std::string_view(start, size_t(p - start)), kj::kMaxDepth - 1))
            takeItem(*item, now, out);
        if (*p == ']') break;
        ++p;
    }
    return out;
}

bool isSettings(const FileBytes& file) {
    const auto json = kj::tryParse(file.bytes);
    return json && json->is_object();
}

// "<stem>-unreadable-<time>.json" in root, or with "-2", "-3"... when that name is taken.
QString asideName(const QString& root, const QString& stem) {
    const QString stamp = kit::format::date(kit::now(), u"yyyyMMdd-HHmmss-SSS");
    const QString start = root + u'/' + stem + QStringLiteral("-unreadable-") + stamp;
    QString aside = start + QStringLiteral(".json");
    for (int n = 2; QFile::exists(aside); ++n) aside = start + u'-' + QString::number(n) + QStringLiteral(".json");
    return aside;
}

// The files that keep the bytes of damaged outboxes, oldest first.
QStringList outboxesKeptAside(const QString& root) {
    const QDir folder(root);
    QStringList paths;
    for (const QString& name : folder.entryList({QStringLiteral("outbox-unreadable-*.json")}, QDir::Files, QDir::Time | QDir::Reversed))
        paths << folder.filePath(name);
    return paths;
}

// The bytes of a damaged outbox, kept in a file of their own once (a later read of the same bytes
// finds them kept). False when they could not be written.
bool keepOutboxBytes(const QString& root, const QByteArray& bytes) {
    for (const QString& path : outboxesKeptAside(root)) {
        QFile kept(path);
        if (kept.size() == bytes.size() && kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes) return true;
    }
    try {
        platform::writeFileAtomically(asideName(root, QStringLiteral("outbox")), bytes);
        return true;
    } catch (const platform::FileWriteError&) {
        return false;
    }
}

// Before outbox.json is replaced: a damaged one is kept first. Fails when it cannot be read or kept.
void keepDamagedOutbox(const QString& root, const QString& path) {
    const FileBytes file = readBytes(path);
    if (!file.exists || !outboxFrom(file.bytes, kit::now()).damaged) return;
    if (!keepOutboxBytes(root, file.bytes))
        throw platform::FileWriteError(QStringLiteral("Could not keep the unreadable %1 aside.")
                                           .arg(QDir::toNativeSeparators(path))
                                           .toStdString());
}

// A settings file that is no JSON object may still hold the offline numbering: it is renamed to
// "settings-unreadable-<time>.json", never overwritten. One that cannot be read is left alone.
void keepSettingsAside(const QString& root, const QString& path) {
    const FileBytes file = readBytes(path);
    if (!file.exists || isSettings(file)) return;
    const QString aside = asideName(root, QStringLiteral("settings"));
    if (!QFile::rename(path, aside))
        throw platform::FileWriteError(QStringLiteral("Could not keep the unreadable %1 aside as %2.")
                                           .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside))
                                           .toStdString());
}

QDateTime parseLocalTime(const QString& text) {
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?$)"));
    const auto m = iso.match(text);
    if (!m.hasMatch()) {
        // Written elsewhere with a zone: the same moment in local time.
        const QDateTime zoned = QDateTime::fromString(text, Qt::ISODateWithMs);
        return zoned.isValid() ? zoned.toLocalTime() : QDateTime();
    }
    const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
    if (!day.isValid() || !time.isValid()) return {};
    return QDateTime(day, time, Qt::LocalTime);
}

std::optional<QString> textIn(const object& json, std::string_view key) {
    const value* v = kj::find(json, key);
    return v && v->is_string() ? std::optional(kj::toQString(v->get_string())) : std::nullopt;
}

std::optional<qint64> integerIn(const object& json, std::string_view key) {
    const value* v = kj::find(json, key);
    return v && kj::isInteger(*v) ? std::optional(kj::integerOf(*v)) : std::nullopt;
}

QByteArray encodeOutbox(const std::vector<OutboxEntry>& entries) {
    value json(boost::json::array_kind);
    array& list = json.as_array();
    list.reserve(entries.size());
    for (const OutboxEntry& e : entries) list.push_back(e.toJson());
    return kj::write(json);
}

}  // namespace

// --- OutboxEntry --------------------------------------------------------------------------------

QString OutboxEntry::reference() const {
    const value* ref = kj::find(payload, "client_reference");
    if (ref && ref->is_string()) return kj::toQString(ref->get_string());
    return uuid.left(8);
}

double OutboxEntry::total() const {
    double sum = 0;
    if (const value* payments = kj::find(payload, "payments"); payments && payments->is_array())
        for (const value& p : payments->get_array())
            if (p.is_object()) sum += kj::lenientNumber(p.get_object(), "amount");
    sum += kj::lenientNumber(payload, "store_credit");
    return pricing::money(sum);
}

object OutboxEntry::toJson() const {
    object json;
    json["uuid"] = kj::fromQString(uuid);
    json["payload"] = payload;
    static const kit::format::DateFormat localIso(u"yyyy-MM-dd'T'HH:mm:ss.SSS");
    json["queued_at"] = kj::fromQString(localIso(queuedAt.toLocalTime()));
    json["error"] = error ? value(kj::fromQString(*error)) : value(nullptr);
    json["attempts"] = attempts;
    if (owner) owner->writeInto(json);
    if (sender) json["sender"] = kj::fromQString(*sender);
    return json;
}

OutboxEntry OutboxEntry::fromJson(const object& json) { return fromJson(json, kit::now()); }

OutboxEntry OutboxEntry::fromJson(const object& json, const QDateTime& now) {
    OutboxEntry e;
    e.uuid = kj::requireString(json, "uuid");
    e.payload = kj::requireObject(json, "payload");
    const value* queued = kj::find(json, "queued_at");
    if (queued && queued->is_string()) e.queuedAt = parseLocalTime(kj::toQString(queued->get_string()));
    if (!e.queuedAt.isValid()) e.queuedAt = now.toLocalTime();
    if (const value* error = kj::find(json, "error"); error && error->is_string())
        e.error = kj::toQString(error->get_string());
    e.attempts = std::max<qint64>(kj::lenientInt(json, "attempts", 0), 0);
    // Keys of a later kind: one of another type reads as absent, as in a file from before them.
    if (textIn(json, "server")) e.owner = KeptOwner::readFrom(json);
    e.sender = textIn(json, "sender");
    return e;
}

bool OutboxEntry::goesWith(const KeptOwner& session) const {
    if (!owner) return true;
    if (owner->server != session.server) return false;
    if (!owner->businessId) return true;
    if (!session.businessId || *session.businessId != *owner->businessId) return false;
    return !owner->userId || owner->userId == session.userId;
}

// --- KeptCart -----------------------------------------------------------------------------------

object KeptCart::toJson() const {
    object json;
    json["uuid"] = kj::fromQString(uuid);
    json["cart"] = cart;
    owner.writeInto(json);
    json["sequence"] = sequence;
    if (run) json["run"] = kj::fromQString(*run);
    return json;
}

std::optional<KeptCart> KeptCart::fromJson(const object& json) {
    const auto uuid = textIn(json, "uuid");
    const value* cart = kj::find(json, "cart");
    if (!uuid || !cart || !cart->is_object()) return std::nullopt;
    KeptCart kept;
    kept.uuid = *uuid;
    kept.cart = cart->get_object();
    kept.owner = KeptOwner::readFrom(json);
    kept.sequence = integerIn(json, "sequence").value_or(0);
    kept.run = textIn(json, "run");
    return kept;
}

// --- till_store ---------------------------------------------------------------------------------

void till_store::setBeforeReadHook(std::function<void(const QString&)> hook) {
    std::lock_guard lock(hookMutex());
    beforeReadSlot() = std::move(hook);
}

void till_store::setBeforeWriteHook(std::function<void(const QString&)> hook) {
    std::lock_guard lock(hookMutex());
    beforeWriteSlot() = std::move(hook);
}

void till_store::beforeWrite(const QString& path) {
    std::function<void(const QString&)> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = beforeWriteSlot();
    }
    if (hook) hook(path);
}

std::unique_ptr<QLockFile> till_store::folderLock(const QString& folder, const char* name) {
    auto lock = std::make_unique<QLockFile>(folder + u'/' + QLatin1String(name));
    lock->setStaleLockTime(0);
    return lock;
}

till_store::HeldLock::~HeldLock() {
    if (lock_) lock_->unlock();
}

// --- TillStore ----------------------------------------------------------------------------------

TillStore::TillStore() : settingsTurns_(std::make_shared<kit::Turns>()) {}
TillStore::~TillStore() = default;

QCoro::Task<std::vector<OutboxEntry>> TillStore::readOutbox() {
    OutboxFile file = co_await readOutboxFile();
    co_return std::move(file.entries);
}

QCoro::Task<> TillStore::writeCatalog(qint64 branchId, object answer) {
    auto write = writeCatalog(branchId, std::make_shared<const kj::Document>(std::move(answer)));
    co_await std::move(write);
}

std::shared_ptr<CatalogDraft> TillStore::draftCatalog(qint64) { return nullptr; }

QCoro::Task<> TillStore::writeOutbox(std::vector<OutboxEntry> entries) {
    auto write = writeOutbox(std::make_shared<const std::vector<OutboxEntry>>(std::move(entries)));
    co_await std::move(write);
}

QCoro::Task<> TillStore::updateSettings(std::function<void(object&)> change) {
    auto turns = settingsTurns_;
    const kit::Turns::Turn turn = co_await turns->take();
    object settings = co_await readSettings();
    change(settings);
    co_await writeSettings(std::move(settings));
}

QCoro::Task<QString> TillStore::nextOfflineNumber() {
    QString number;
    std::function<void(object&)> change = [&number](object& settings) {
        QString code;
        if (const value* v = kj::find(settings, "device_code"); v && v->is_string() && !v->get_string().empty())
            code = kj::toQString(v->get_string());
        else
            code = _deviceCode();
        // A whole 64-bit number, never through a double: above 2^53 two sales would share a number.
        // One that does not read as a counter blocks offline numbers rather than start again.
        qint64 counter = 0;
        if (const value* v = kj::find(settings, "offline_counter")) {
            if (!kj::isInteger(*v) || kj::integerOf(*v) < 0 ||
                kj::integerOf(*v) == std::numeric_limits<qint64>::max())
                throw kit::UserError(till_store::kOfflineCounterUnreadable);
            counter = kj::integerOf(*v);
        }
        ++counter;
        settings["device_code"] = kj::fromQString(code);
        settings["offline_counter"] = counter;
        number = QStringLiteral("OFF-") + code + u'-' + QStringLiteral("%1").arg(counter, 4, 10, QLatin1Char('0'));
    };
    auto update = updateSettings(std::move(change));
    co_await std::move(update);
    co_return number;
}

QString TillStore::_deviceCode() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code;
    for (int i = 0; i < 4; ++i) code += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]);
    return code;
}

// --- FileTillStore ------------------------------------------------------------------------------

struct FileTillStore::State {
    QString folder;
    bool created = false;
    // Whether outbox.json is known to be ours to replace: absent, read back fine or written by us.
    // Set by reads here and by writes in their worker.
    std::atomic<bool> outboxSafe = false;
    std::atomic<bool> settingsSafe = false;  // the same for settings.json
    kit::Turns settingsTurn;                   // updates of the settings in this program, in order
    std::unique_ptr<QLockFile> settingsLock;   // "settings.lock": held while the settings are read and replaced
    // Files are encoded in a worker before they are replaced; these keep each file's writes in order.
    kit::Turns catalogWrites;
    kit::Turns outboxWrites;
    kit::Turns settingsWrites;
    kit::Turns cartWrites;
};

FileTillStore::FileTillStore(QString folder) : state_(std::make_shared<State>()) {
    state_->folder = QDir::cleanPath(folder);
}

FileTillStore::~FileTillStore() = default;

QString FileTillStore::_root() {
    if (!state_->created) state_->created = QDir().mkpath(state_->folder);
    return state_->folder;
}

QCoro::Task<> FileTillStore::writeInTurn(std::shared_ptr<State> state, kit::Turns* turns, QString path,
                                         std::function<QByteArrayList()> encode) {
    const kit::Turns::Turn turn = co_await turns->take();  // the state, which holds the turns, outlives this
    till_store::beforeWrite(path);
    QByteArrayList bytes = co_await kit::runInWorker(std::move(encode));
    auto write = platform::replaceFile(path, std::move(bytes));
    co_await std::move(write);
}

QCoro::Task<std::shared_ptr<const kj::Document>> FileTillStore::readCatalog(qint64 branchId) {
    const QString name = QStringLiteral("catalog-%1.json").arg(branchId);
    const QString path = _root() + u'/' + name;
    // Read, checked and (when it is no object) dropped in the worker: nothing of it is freed here.
    auto read = [path, name]() -> std::shared_ptr<const kj::Document> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return nullptr;
        std::unique_ptr<kj::Document> document = kj::tryParseDocument(bytes);
        if (!document) return nullptr;
        if (!document->root().is_object())
            throw kit::RecordError(name.toStdString(), "an object", kj::kindName(document->root()));
        return document;
    };
    co_return co_await kit::runInWorker(std::move(read));
}

QCoro::Task<> FileTillStore::writeCatalog(qint64 branchId, std::shared_ptr<const kj::Document> answer) {
    const QString path = _root() + QStringLiteral("/catalog-%1.json").arg(branchId);
    if (!answer->root().is_object()) throw kit::RecordError("The catalogue to store is no JSON object.");
    // A lifted document lacks the elements it handed out: only its text is the whole answer.
    if (answer->lifted() && answer->text().isEmpty())
        throw std::logic_error("a lifted catalogue is stored from its text only");
    // The answer's own text when the document kept it (it reads back as the same object), in the
    // pieces it came in, else the tree encoded. The encoder holds the only reference this store
    // takes, so it lets the document go in the worker.
    std::function<QByteArrayList()> encode = [answer = std::move(answer)]() mutable {
        QByteArrayList bytes = answer->text().isEmpty() ? QByteArrayList{kj::write(answer->root())} : answer->text();
        answer.reset();
        return bytes;
    };
    auto write = writeInTurn(state_, &state_->catalogWrites, path, std::move(encode));
    co_await std::move(write);
}

namespace {

// The pieces go to a temporary file beside the catalogue as they come; the commit takes the
// catalogue's turn among this store's writes, like writeCatalog.
class FileCatalogDraft final : public CatalogDraft {
public:
    FileCatalogDraft(QString path, std::shared_ptr<void> keep, kit::Turns* turns)
        : file_(std::move(path)), keep_(std::move(keep)), turns_(turns) {}
    void piece(const QByteArray& bytes) override {
        if (dropped()) return;
        for (qsizetype i = 0; !first_ && i < bytes.size(); ++i)
            if (!std::isspace(static_cast<unsigned char>(bytes[i]))) first_ = bytes[i];
        file_.append(bytes);
    }
    void drop() override {
        if (!dropped()) file_.abandon();
        CatalogDraft::drop();
    }
    void complete() override {
        if (!dropped()) file_.flush();
    }
    QCoro::Task<> commit() override {
        // Only an answer object is a catalogue: anything else never replaces the stored one.
        if (first_ != '{' && !dropped()) drop();
        if (first_ != '{') throw kit::RecordError("The catalogue to store is no JSON object.");
        const kit::Turns::Turn turn = co_await turns_->take();
        auto write = file_.commit();
        co_await std::move(write);
    }

private:
    platform::FileDraft file_;
    std::shared_ptr<void> keep_;  // the store's state, which holds the turns
    kit::Turns* turns_;
    char first_ = 0;  // the first character that is not blank
};

}  // namespace

std::shared_ptr<CatalogDraft> FileTillStore::draftCatalog(qint64 branchId) {
    const QString path = _root() + QStringLiteral("/catalog-%1.json").arg(branchId);
    return std::make_shared<FileCatalogDraft>(path, state_, &state_->catalogWrites);
}

QCoro::Task<OutboxFile> FileTillStore::readOutboxFile() {
    auto state = state_;
    const QString root = _root();
    const QString path = root + u'/' + QLatin1String(outboxName);
    const QDateTime now = kit::now();
    struct Outcome {
        bool safe = false;
        OutboxFile file;
    };
    auto read = [root, path, now] {
        Outcome outcome;
        const FileBytes file = readBytes(path);
        OutboxText text = outboxFrom(file.bytes, now);
        outcome.file.entries = std::move(text.entries);
        // Damaged bytes that are kept elsewhere may be replaced by the entries that could be read.
        outcome.safe = !text.damaged || keepOutboxBytes(root, file.bytes);
        outcome.file.unreadable = outboxesKeptAside(root);
        if (!outcome.safe) outcome.file.unreadable << path;
        return outcome;
    };
    std::exception_ptr error;
    Outcome outcome;
    try {
        outcome = co_await kit::runInWorker(std::move(read));
    } catch (...) {
        error = std::current_exception();
    }
    state->outboxSafe = !error && outcome.safe;
    if (error) std::rethrow_exception(error);
    co_return std::move(outcome.file);
}

QCoro::Task<> FileTillStore::writeOutbox(OutboxList entries) {
    const QString root = _root();
    const QString path = root + u'/' + QLatin1String(outboxName);
    // Checked (a read of the whole file when it is not known to be ours) and encoded in the worker,
    // when this write's turn has come.
    std::function<QByteArrayList()> encode = [state = state_, root, path, entries = std::move(entries)] {
        if (!state->outboxSafe) {
            keepDamagedOutbox(root, path);
            state->outboxSafe = true;
        }
        return QByteArrayList{encodeOutbox(entries ? *entries : std::vector<OutboxEntry>())};
    };
    auto write = writeInTurn(state_, &state_->outboxWrites, path, std::move(encode));
    co_await std::move(write);
}

namespace {

// The settings object of a read; none when the file is there but no JSON object.
std::optional<object> settingsOf(const FileBytes& file) {
    if (!file.exists) return object();
    auto json = kj::tryParse(file.bytes);
    if (!json || !json->is_object()) return std::nullopt;
    return std::move(json->as_object());
}

}  // namespace

QCoro::Task<object> FileTillStore::readSettings() {
    auto state = state_;
    const QString path = _root() + u'/' + QLatin1String(settingsName);
    // For showing only: a file that cannot be read gives the defaults, and is not known to be ours.
    auto read = [path]() -> std::optional<object> {
        try {
            return settingsOf(readBytes(path));
        } catch (const till_store::FileUnreadable&) {
            return std::nullopt;
        }
    };
    std::optional<object> settings = co_await kit::runInWorker(std::move(read));
    state->settingsSafe = settings.has_value();
    // JSON of another kind (a list, null) is as unreadable as broken JSON: the defaults.
    co_return settings ? std::move(*settings) : object();
}

QCoro::Task<> FileTillStore::writeSettings(object settings) {
    const QString root = _root();
    const QString path = root + u'/' + QLatin1String(settingsName);
    std::function<QByteArrayList()> encode = [state = state_, root, path, json = value(std::move(settings))] {
        if (!state->settingsSafe) {
            keepSettingsAside(root, path);
            state->settingsSafe = true;
        }
        return QByteArrayList{kj::write(json)};
    };
    auto write = writeInTurn(state_, &state_->settingsWrites, path, std::move(encode));
    co_await std::move(write);
}

QCoro::Task<> FileTillStore::updateSettings(std::function<void(object&)> change) {
    auto state = state_;
    const QString root = _root();
    const QString path = root + u'/' + QLatin1String(settingsName);
    const kit::Turns::Turn turn = co_await state->settingsTurn.take();
    if (!state->settingsLock) state->settingsLock = till_store::folderLock(root, "settings.lock");
    // Another program's update (an offline number, a printer change) finishes before this one reads.
    const auto outcome = co_await platform::takeLock(state->settingsLock.get(), till_store::kLockPollMs,
                                                     till_store::kLockTries);
    if (outcome != platform::LockOutcome::Taken)
        throw platform::FileWriteError(outcome == platform::LockOutcome::Held
                                           ? "The till's settings are being changed by another copy of the program. Try again."
                                           : "Could not lock the till's settings for a change.");
    const till_store::HeldLock held(state->settingsLock.get());
    till_store::beforeWrite(state->settingsLock->fileName());
    // A file that cannot be read now fails the update: what it holds is never replaced unread.
    auto read = [path] { return settingsOf(readBytes(path)); };
    std::optional<object> settings = co_await kit::runInWorker(std::move(read));
    state->settingsSafe = settings.has_value();
    object next = settings ? std::move(*settings) : object();
    change(next);
    co_await writeSettings(std::move(next));
}

namespace {

// A kept cart's file as read: none when it is no kept cart (its bytes stay where they are).
std::optional<KeptCart> keptCartIn(const QString& path) {
    const FileBytes file = readBytes(path);
    if (!file.exists) return std::nullopt;
    const auto json = kj::tryParse(file.bytes);
    return json && json->is_object() ? KeptCart::fromJson(json->get_object()) : std::nullopt;
}

qint64 lastKeptSequence(const QString& root) {
    try {
        const FileBytes file = readBytes(root + u'/' + QLatin1String(keptCartsName));
        const auto json = file.exists ? kj::tryParse(file.bytes) : std::nullopt;
        if (json && json->is_object()) return integerIn(json->get_object(), "last_sequence").value_or(0);
    } catch (const till_store::FileUnreadable&) {
        // The carts' own sequences still order them.
    }
    return 0;
}

}  // namespace

QCoro::Task<KeptCarts> FileTillStore::readKeptCarts() {
    const QString root = _root();
    auto read = [root] {
        KeptCarts out;
        const QDir folder(root);
        QStringList names = folder.entryList({QStringLiteral("cart-*.json")}, QDir::Files, QDir::Name);
        if (folder.exists(QLatin1String(olderCartName))) names << QLatin1String(olderCartName);
        for (const QString& name : names) {
            const QString path = folder.filePath(name);
            try {
                if (auto cart = keptCartIn(path)) out.carts.push_back(std::move(*cart));
                else if (QFile::exists(path)) out.unreadable << path;
            } catch (const till_store::FileUnreadable&) {
                out.unreadable << path;
            }
        }
        return out;
    };
    co_return co_await kit::runInWorker(std::move(read));
}

QCoro::Task<> FileTillStore::writeKeptCart(KeptCart cart) {
    auto state = state_;
    const QString root = _root();
    const kit::Turns::Turn turn = co_await state->cartWrites.take();
    const QString path = root + u'/' + keptCartName(cart.uuid);
    till_store::beforeWrite(path);
    // Numbered after every cart kept before, also those gone since.
    auto number = [root, cart = std::move(cart)]() mutable {
        qint64 last = lastKeptSequence(root);
        const QDir folder(root);
        for (const QString& name : folder.entryList({QStringLiteral("cart-*.json")}, QDir::Files)) {
            try {
                if (const auto kept = keptCartIn(folder.filePath(name))) last = std::max(last, kept->sequence);
            } catch (const till_store::FileUnreadable&) {
            }
        }
        cart.sequence = last + 1;
        return std::pair(kj::write(value(cart.toJson())), cart.sequence);
    };
    const auto [bytes, sequence] = co_await kit::runInWorker(std::move(number));
    auto write = platform::replaceFile(path, bytes);
    co_await std::move(write);
    object last{{"last_sequence", sequence}};
    auto stamp = platform::replaceFile(root + u'/' + QLatin1String(keptCartsName), kj::write(value(std::move(last))));
    co_await std::move(stamp);
}

QCoro::Task<> FileTillStore::removeKeptCart(QString uuid) {
    auto state = state_;
    const QString root = _root();
    const kit::Turns::Turn turn = co_await state->cartWrites.take();
    const QString path = root + u'/' + keptCartName(uuid);
    const QString older = root + u'/' + QLatin1String(olderCartName);
    // "cart.json" of an older run goes when it holds that sale.
    auto remove = [path, older, uuid]() -> std::optional<qint64> {
        QStringList gone;
        if (QFile::exists(path)) gone << path;
        try {
            if (const auto kept = keptCartIn(older); kept && kept->uuid == uuid) gone << older;
        } catch (const till_store::FileUnreadable&) {
        }
        for (const QString& file : gone) {
            QFile f(file);
            if (f.exists() && !f.remove())
                throw platform::FileWriteError(QStringLiteral("Could not remove %1 (%2).")
                                                   .arg(QDir::toNativeSeparators(file), f.errorString())
                                                   .toStdString());
        }
        if (gone.isEmpty()) return std::nullopt;
        return lastKeptSequence(QFileInfo(path).absolutePath());
    };
    if (QFile::exists(path) || QFile::exists(older)) till_store::beforeWrite(path);
    const std::optional<qint64> last = co_await kit::runInWorker(std::move(remove));
    if (!last) co_return;
    // Written again after the removal, so that the folder, and the removal with it, is on the disk.
    object stamp{{"last_sequence", *last}};
    auto write = platform::replaceFile(root + u'/' + QLatin1String(keptCartsName), kj::write(value(std::move(stamp))));
    co_await std::move(write);
}
