#include "app/inventory/pending_counts.h"

#include "app/pos/pos_controller.h"
#include "app/pos/till_store.h"
#include "kit/async/clock.h"
#include "kit/async/spawn.h"
#include "kit/format/format.h"
#include "kit/json/json.h"
#include "platform/atomic_file.h"
#include "platform/lock_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <mutex>

struct PendingCounts::File {
    kit::Turns turns;  // reads and changes of the file
    kit::Turns saves;  // the saves of the stock take
    std::unique_ptr<QLockFile> lock;
    // Held by a change on its way from when it has the lock until it lets it go.
    bool lockedByChange = false;
    // Held while the file is merged or removed, in a worker or on the calling thread.
    std::shared_ptr<std::mutex> writing = std::make_shared<std::mutex>();
    int changing = 0;
    quint64 handover = 0;
};

namespace {

constexpr int kNowLockTries = 20;
constexpr int kNowLockPauseMs = 25;

QString tagOf(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}

// The owner in one text: the file's name is made from it.
QString ownerKey(const KeptOwner& owner) {
    const auto id = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("-"); };
    return owner.server + u'|' + id(owner.businessId) + u'|' + id(owner.branchId) + u'|' + id(owner.userId);
}

// "pending-counts-<id>-<tag>.json"; files set aside have more to their name.
const QRegularExpression& keptName() {
    static const QRegularExpression name(QStringLiteral("^pending-counts-(\\d+)-[0-9a-f]{8}\\.json$"));
    return name;
}

// Stored times carry their offset, so a reader in another zone, or after the clock changed, reads
// the same moment. Times of older versions have none and are read as local time.
QString timeText(const QDateTime& at) {
    return at.isValid() ? at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeOf(const boost::json::object& json, const char* key) {
    const boost::json::value* at = json.if_contains(key);
    if (!at || !at->is_string()) return {};
    return QDateTime::fromString(kit::json::toQString(at->get_string()), Qt::ISODateWithMs);
}

QString textOf(const boost::json::object& json, const char* key) {
    const boost::json::value* text = json.if_contains(key);
    return text && text->is_string() ? kit::json::toQString(text->get_string()) : QString();
}

quint64 numberIn(const boost::json::object& json, const char* key) {
    const boost::json::value* v = json.if_contains(key);
    if (!v) return 0;
    if (v->is_uint64()) return v->get_uint64();
    if (v->is_int64() && v->get_int64() > 0) return quint64(v->get_int64());
    return 0;
}

// Absent is an answer; a file that is there but cannot be read is a failure.
platform::WholeFile readKeptFile(const QString& path) {
    platform::WholeFile file = platform::readWholeFile(path);
    if (!file.error.isEmpty())
        throw KeptCountsUnreadable(QStringLiteral("Counts kept on this computer could not be read from %1 (%2).")
                                       .arg(QDir::toNativeSeparators(path), file.error));
    return file;
}

// A damaged file goes aside under a name of its own, never overwritten, and is said.
[[noreturn]] void setAside(const QString& path) {
    const QString stamp = kit::format::date(kit::now(), u"yyyyMMdd-HHmmss-SSS");
    const QString stem = path.chopped(int(qstrlen(".json"))) + QStringLiteral("-unreadable-") + stamp;
    QString aside = stem + QStringLiteral(".json");
    for (int n = 2; QFile::exists(aside); ++n) aside = stem + u'-' + QString::number(n) + QStringLiteral(".json");
    if (!QFile::rename(path, aside))
        throw KeptCountsUnreadable(QStringLiteral("Counts kept on this computer in %1 could not be read.")
                                       .arg(QDir::toNativeSeparators(path)));
    throw KeptCountsUnreadable(QStringLiteral("Counts kept on this computer could not be read. They are kept in %1.")
                                   .arg(QDir::toNativeSeparators(aside)));
}

// A file of a version that named only the server (no "business_id").
bool isOlder(const boost::json::object& json) { return !json.contains("business_id"); }

// The file's content, when it is a file of counts of that stock take.
std::optional<PendingCounts::Kept> keptIn(const boost::json::object& json, qint64 takeId) {
    const boost::json::value* counts = json.if_contains("counts");
    const boost::json::value* id = json.if_contains("stock_take_id");
    const boost::json::value* from = json.if_contains("server");
    if (!counts || !counts->is_object() || !id || !id->is_int64() || id->get_int64() != takeId || !from || !from->is_string())
        return std::nullopt;
    const boost::json::value* marks = json.if_contains("lines");
    const boost::json::object* lines = marks ? marks->if_object() : nullptr;
    PendingCounts::Kept kept;
    kept.owner = KeptOwner::readFrom(json);
    kept.reference = textOf(json, "reference");
    kept.keptAt = timeOf(json, "kept_at");
    for (const auto& [key, value] : counts->get_object()) {
        bool ok = false;
        PendingCounts::Line line;
        line.id = QString::fromUtf8(key.data(), qsizetype(key.size())).toLongLong(&ok);
        const boost::json::object* count = value.if_object();
        // An entry this version cannot read is left out rather than taken as something else.
        if (!ok || !count) continue;
        line.count = *count;
        line.order = 0;
        const boost::json::value* mark = lines ? lines->if_contains(key) : nullptr;
        if (const boost::json::object* about = mark ? mark->if_object() : nullptr) {
            line.run = textOf(*about, "run");
            line.revision = numberIn(*about, "revision");
            line.order = numberIn(*about, "order");
            line.countedAt = timeOf(*about, "counted_at");
            line.countedBy = textOf(*about, "counted_by");
            if (const boost::json::value* had = about->if_contains("service_had"); had && had->is_object())
                line.serviceHad = had->get_object();
            if (const boost::json::value* after = about->if_contains("service_had_after_count"); after && after->is_bool())
                line.serviceHadAfterCount = after->get_bool();
        }
        kept.lines.append(std::move(line));
    }
    return kept;
}

// The file's content, when it is the owner's file of that stock take.
std::optional<PendingCounts::Kept> keptOf(const QByteArray& bytes, const KeptOwner& owner, qint64 takeId) {
    const auto json = kit::json::tryParseObject(bytes);
    if (!json || isOlder(*json)) return std::nullopt;
    std::optional<PendingCounts::Kept> kept = keptIn(*json, takeId);
    if (!kept || kept->owner != owner) return std::nullopt;
    return kept;
}

quint64 highestIn(const boost::json::object& json) { return numberIn(json, "order"); }

quint64 highestOf(const PendingCounts::Kept& kept, quint64 fileHighest) {
    quint64 highest = fileHighest;
    for (const PendingCounts::Line& line : kept.lines) highest = std::max(highest, line.order.value_or(0));
    return highest;
}

QByteArray keptText(const KeptOwner& owner, qint64 takeId, const PendingCounts::Kept& kept, quint64 highest) {
    boost::json::object counts;
    boost::json::object lines;
    for (const PendingCounts::Line& line : kept.lines) {
        const std::string key = std::to_string(line.id);
        counts[key] = line.count;
        boost::json::object about;
        about["run"] = kit::json::fromQString(line.run);
        about["revision"] = line.revision;
        about["order"] = line.order.value_or(0);
        about["counted_at"] = kit::json::fromQString(timeText(line.countedAt));
        about["counted_by"] = kit::json::fromQString(line.countedBy);
        if (line.serviceHad) about["service_had"] = *line.serviceHad;
        if (line.serviceHadAfterCount) about["service_had_after_count"] = true;
        lines[key] = std::move(about);
    }
    boost::json::object file;
    owner.writeInto(file);
    file["stock_take_id"] = takeId;
    file["reference"] = kit::json::fromQString(kept.reference);
    file["kept_at"] = kit::json::fromQString(timeText(kept.keptAt));
    file["order"] = highest;
    file["counts"] = std::move(counts);
    file["lines"] = std::move(lines);
    return kit::json::write(file);
}

// Whether the entry is no later than a saved change of its line, made by the run `run`.
bool savedOver(const PendingCounts::Line& entry, const PendingCounts::Saved& saved, const QString& run) {
    if (!entry.run.isEmpty() && entry.run == run) return entry.revision <= saved.revision;
    // Another run's: older when it was on disk before the saved change was (or, saved before it
    // was kept, before the change was made).
    return entry.order.value_or(0) <= (saved.order ? *saved.order : saved.seen);
}

// Whether the line replaces the file's entry of it.
bool replaces(const PendingCounts::Line& line, const PendingCounts::Line& entry) {
    // One run's newer change replaces its older one, whenever either reached the disk.
    if (!line.run.isEmpty() && line.run == entry.run) return entry.revision <= line.revision;
    // Of two runs, the one merged later, unless it was on disk before the other was.
    return !line.order || entry.order.value_or(0) <= *line.order;
}

// next: the order the change's new lines take.
PendingCounts::Kept merged(PendingCounts::Kept kept, const PendingCounts::Change& change, const QString& run, quint64 next,
                           const QDateTime& now) {
    for (PendingCounts::Line line : change.keep) {
        auto found = std::find_if(kept.lines.begin(), kept.lines.end(), [&](const PendingCounts::Line& l) { return l.id == line.id; });
        const bool take = found == kept.lines.end() || replaces(line, *found);
        if (!line.order) line.order = next;
        if (found == kept.lines.end()) {
            kept.lines.append(std::move(line));
        } else if (take) {
            *found = std::move(line);
        }
    }
    kept.lines.removeIf([&](const PendingCounts::Line& line) {
        const auto saved = change.saved.constFind(line.id);
        return saved != change.saved.constEnd() && savedOver(line, *saved, run);
    });
    if (!change.reference.isEmpty()) kept.reference = change.reference;
    kept.keptAt = now;
    return kept;
}

struct Merge {
    quint64 order = 0;    // what the change's new lines took
    quint64 highest = 0;  // the highest order the file had or has
};

// Reads, merges and replaces the file, on the calling thread (a worker, or the program's last
// moment); the lock is held by the caller. A file that cannot be read is not replaced.
Merge mergeIntoFile(const QString& path, const KeptOwner& owner, qint64 takeId, const PendingCounts::Change& change,
                    const QString& run, quint64 seen, const QDateTime& now) {
    PendingCounts::Kept kept;
    quint64 fileHighest = 0;
    platform::WholeFile file;
    try {
        file = readKeptFile(path);
    } catch (const KeptCountsUnreadable& e) {
        throw platform::FileWriteError(e.message().toStdString());
    }
    if (file.exists) {
        const auto json = kit::json::tryParseObject(file.bytes);
        std::optional<PendingCounts::Kept> found = json ? keptOf(file.bytes, owner, takeId) : std::nullopt;
        if (found) {
            kept = std::move(*found);
            fileHighest = highestIn(*json);
        } else {
            try {
                setAside(path);
            } catch (const KeptCountsUnreadable& e) {
                // Aside, or left alone when it could not be moved: either way it is not written over.
                if (QFile::exists(path)) throw platform::FileWriteError(e.message().toStdString());
            }
        }
    }
    Merge merge;
    merge.highest = std::max(highestOf(kept, fileHighest), seen);
    merge.order = merge.highest + 1;
    const PendingCounts::Kept next = merged(std::move(kept), change, run, merge.order, now);
    merge.highest = std::max(merge.highest, highestOf(next, 0));
    if (next.lines.isEmpty()) {
        if (file.exists && QFile::exists(path) && !QFile::remove(path))
            throw platform::FileWriteError(
                QStringLiteral("Counts kept in %1 could not be removed.").arg(QDir::toNativeSeparators(path)).toStdString());
        return merge;
    }
    platform::writeFileAtomically(path, keptText(owner, takeId, next, merge.highest));
    return merge;
}

// The lock file lies beside the kept file, in a till folder that may not exist yet.
void makeFolderOf(const QString& path) { QDir().mkpath(QFileInfo(path).absolutePath()); }

QString lockFailure(platform::LockOutcome outcome, const QLockFile& lock) {
    if (outcome == platform::LockOutcome::Held)
        return QStringLiteral("Another copy of the program is changing the counts kept on this computer.");
    return lock.error() == QLockFile::PermissionError ? QStringLiteral("The till folder cannot be written.")
                                                      : QStringLiteral("The till folder could not be locked for a change.");
}

// Whether a file of an older version is userName's to take over: every line it names a counter
// of names them (or none).
bool olderIsTheirs(const PendingCounts::Kept& kept, const QString& userName) {
    return std::all_of(kept.lines.cbegin(), kept.lines.cend(), [&](const PendingCounts::Line& line) {
        return line.countedBy.isEmpty() || line.countedBy == userName;
    });
}

QString firstCounter(const PendingCounts::Kept& kept) {
    for (const PendingCounts::Line& line : kept.lines)
        if (!line.countedBy.isEmpty()) return line.countedBy;
    return {};
}

// The files of older versions of that stock take that name the owner's server.
QStringList olderFilesOf(const QString& folder, qint64 takeId, const QString& server, const QString& except) {
    QStringList found;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("pending-counts-%1-*.json").arg(takeId)}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (!keptName().match(name).hasMatch()) continue;
        const QString path = QDir(folder).filePath(name);
        if (path == except) continue;
        const platform::WholeFile file = platform::readWholeFile(path);
        if (!file.exists || !file.error.isEmpty()) continue;
        const auto json = kit::json::tryParseObject(file.bytes);
        if (!json || !isOlder(*json)) continue;
        const std::optional<PendingCounts::Kept> kept = keptIn(*json, takeId);
        if (kept && kept->owner.server == server) found << path;
    }
    return found;
}

}  // namespace

PendingCounts::PendingCounts(QString folder, QString run)
    : folder_(std::move(folder)), run_(run.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : std::move(run)) {}
PendingCounts::~PendingCounts() = default;

QString PendingCounts::pathOf(const KeptOwner& owner, qint64 takeId) const {
    return QDir(folder_).filePath(QStringLiteral("pending-counts-%1-%2.json").arg(takeId).arg(tagOf(ownerKey(owner))));
}

QString PendingCounts::olderPathOf(const QString& serverAsWritten, qint64 takeId) const {
    return QDir(folder_).filePath(QStringLiteral("pending-counts-%1-%2.json").arg(takeId).arg(tagOf(serverAsWritten)));
}

PendingCounts::File& PendingCounts::fileOf(const QString& path) {
    auto& file = files_[path];
    if (!file) {
        file = std::make_shared<File>();
        file->lock = till_store::folderLock(QFileInfo(path).absolutePath(), qPrintable(QFileInfo(path).fileName() + QStringLiteral(".lock")));
    }
    return *file;
}

void PendingCounts::learn(quint64 order) { seen_ = std::max(seen_, order); }

void PendingCounts::changed() {
    std::erase_if(listeners_, [](const auto& listener) { return listener.first.expired(); });
    const auto listeners = listeners_;
    for (const auto& [alive, fn] : listeners)
        if (!alive.expired()) fn();
}

std::shared_ptr<void> PendingCounts::onChanged(std::function<void()> fn) {
    auto token = std::make_shared<int>(0);
    listeners_.emplace_back(token, std::move(fn));
    return token;
}

kit::Turns& PendingCounts::savesOf(const KeptOwner& owner, qint64 takeId) { return fileOf(pathOf(owner, takeId)).saves; }

quint64 PendingCounts::handOver(const KeptOwner& owner, qint64 takeId) { return ++fileOf(pathOf(owner, takeId)).handover; }

quint64 PendingCounts::handedOver(const KeptOwner& owner, qint64 takeId) const {
    const auto found = files_.constFind(pathOf(owner, takeId));
    return found == files_.constEnd() ? 0 : (*found)->handover;
}

bool PendingCounts::changing(const KeptOwner& owner, qint64 takeId) const {
    const auto found = files_.constFind(pathOf(owner, takeId));
    return found != files_.constEnd() && (*found)->changing > 0;
}

bool PendingCounts::changing() const {
    for (const auto& file : files_)
        if (file->changing > 0) return true;
    return false;
}

QCoro::Task<> PendingCounts::settled(KeptOwner owner, qint64 takeId) {
    auto turn = co_await fileOf(pathOf(owner, takeId)).turns.take();
}

// A file of an older version that the user may take over is merged into the owner's file, then
// removed: both locked, so another program sees the counts in one file or the other.
QCoro::Task<> PendingCounts::takeOverOlder(KeptOwner owner, qint64 takeId, QString userName) {
    const QString path = pathOf(owner, takeId);
    auto listing = kit::runInWorker([folder = folder_, takeId, server = owner.server, path] { return olderFilesOf(folder, takeId, server, path); });
    const QStringList older = co_await std::move(listing);
    File& mine = fileOf(path);
    for (const QString& olderPath : older) {
        File& theirs = fileOf(olderPath);
        auto turn = co_await mine.turns.take();
        auto olderTurn = co_await theirs.turns.take();
        makeFolderOf(path);
        const platform::LockOutcome mineLocked =
            co_await platform::takeLock(mine.lock.get(), pending_counts::kLockPollMs, pending_counts::kLockTries);
        if (mineLocked != platform::LockOutcome::Taken) throw KeptCountsUnreadable(lockFailure(mineLocked, *mine.lock));
        const platform::LockOutcome olderLocked =
            co_await platform::takeLock(theirs.lock.get(), pending_counts::kLockPollMs, pending_counts::kLockTries);
        if (olderLocked != platform::LockOutcome::Taken) {
            mine.lock->unlock();
            throw KeptCountsUnreadable(lockFailure(olderLocked, *theirs.lock));
        }
        ++mine.changing;
        auto moving = kit::runInWorker([olderPath, path, owner, takeId, userName, run = run_, seen = seen_, a = mine.writing,
                                        b = theirs.writing]() -> std::optional<quint64> {
            const std::scoped_lock guard(*a, *b);
            const platform::WholeFile file = platform::readWholeFile(olderPath);
            if (!file.exists) return std::nullopt;
            if (!file.error.isEmpty())
                throw KeptCountsUnreadable(QStringLiteral("Counts kept on this computer could not be read from %1 (%2).")
                                               .arg(QDir::toNativeSeparators(olderPath), file.error));
            const auto json = kit::json::tryParseObject(file.bytes);
            std::optional<Kept> kept = json && isOlder(*json) ? keptIn(*json, takeId) : std::nullopt;
            if (!kept || kept->owner.server != owner.server || !olderIsTheirs(*kept, userName)) return std::nullopt;
            Change change;
            change.reference = kept->reference;
            change.keep = kept->lines;  // order 0: any count kept since stays
            Merge merge;
            try {
                merge = mergeIntoFile(path, owner, takeId, change, run, seen, kit::now());
            } catch (const platform::FileWriteError& e) {
                throw KeptCountsUnreadable(QString::fromStdString(e.what()));
            }
            if (!QFile::remove(olderPath))
                throw KeptCountsUnreadable(QStringLiteral("Counts kept on this computer in %1 were taken over but could not be removed.")
                                               .arg(QDir::toNativeSeparators(olderPath)));
            return merge.highest;
        });
        std::exception_ptr failure;
        try {
            if (const std::optional<quint64> highest = co_await std::move(moving)) learn(*highest);
        } catch (...) {
            failure = std::current_exception();
        }
        theirs.lock->unlock();
        mine.lock->unlock();
        --mine.changing;
        if (failure) std::rethrow_exception(failure);
    }
}

QCoro::Task<std::optional<PendingCounts::Kept>> PendingCounts::read(KeptOwner owner, qint64 takeId, QString userName) {
    const QString path = pathOf(owner, takeId);
    std::optional<QString> problem;
    try {
        co_await takeOverOlder(owner, takeId, userName);
    } catch (const KeptCountsUnreadable& e) {
        problem = e.message();
    }
    auto turn = co_await fileOf(path).turns.take();
    auto reading = kit::runInWorker([path, owner, takeId]() -> std::optional<std::pair<Kept, quint64>> {
        const platform::WholeFile file = readKeptFile(path);
        if (!file.exists) return std::nullopt;
        std::optional<Kept> kept = keptOf(file.bytes, owner, takeId);
        if (!kept) setAside(path);
        const quint64 highest = highestOf(*kept, highestIn(*kit::json::tryParseObject(file.bytes)));
        return std::pair(std::move(*kept), highest);
    });
    std::optional<std::pair<Kept, quint64>> found = co_await std::move(reading);
    if (found) learn(found->second);
    if (!found && !problem) co_return std::nullopt;
    Kept kept = found ? std::move(found->first) : Kept{owner, {}, {}, {}, {}};
    // What this owner kept is read all the same; the older file waits where it is, and is said.
    kept.problem = problem;
    co_return kept;
}

QCoro::Task<quint64> PendingCounts::update(KeptOwner owner, qint64 takeId, Change change) {
    const QString path = pathOf(owner, takeId);
    // The file lives as long as the store; the store as long as the run.
    File& file = fileOf(path);
    ++file.changing;
    auto turn = co_await file.turns.take();
    std::exception_ptr failure;
    bool locked = false;
    Merge merge;
    try {
        makeFolderOf(path);
        const auto outcome = co_await platform::takeLock(file.lock.get(), pending_counts::kLockPollMs, pending_counts::kLockTries);
        if (outcome != platform::LockOutcome::Taken) throw platform::FileWriteError(lockFailure(outcome, *file.lock).toStdString());
        locked = true;
        file.lockedByChange = true;
        const QDateTime now = kit::now();
        auto merging = kit::runInWorker([path, owner, takeId, change = std::move(change), now, run = run_, seen = seen_, writing = file.writing] {
            const std::lock_guard guard(*writing);
            return mergeIntoFile(path, owner, takeId, change, run, seen, now);
        });
        merge = co_await std::move(merging);
        learn(merge.highest);
    } catch (...) {
        failure = std::current_exception();
    }
    if (locked) {
        file.lockedByChange = false;
        file.lock->unlock();
    }
    --file.changing;
    turn.release();
    changed();
    if (failure) std::rethrow_exception(failure);
    co_return merge.order;
}

QCoro::Task<> PendingCounts::remove(KeptOwner owner, qint64 takeId) {
    const QString path = pathOf(owner, takeId);
    File& file = fileOf(path);
    ++file.changing;
    auto turn = co_await file.turns.take();
    makeFolderOf(path);
    const auto outcome = co_await platform::takeLock(file.lock.get(), pending_counts::kLockPollMs, pending_counts::kLockTries);
    const bool locked = outcome == platform::LockOutcome::Taken;
    file.lockedByChange = locked;
    auto removing = kit::runInWorker([path, writing = file.writing] {
        const std::lock_guard guard(*writing);
        QFile::remove(path);
    });
    co_await std::move(removing);
    if (locked) {
        file.lockedByChange = false;
        file.lock->unlock();
    }
    --file.changing;
    turn.release();
    changed();
}

PendingCounts::NowOutcome PendingCounts::updateNow(const KeptOwner& owner, qint64 takeId, const Change& change) {
    const QString path = pathOf(owner, takeId);
    File& file = fileOf(path);
    makeFolderOf(path);
    NowOutcome outcome;
    const auto merge = [&] {
        const std::lock_guard guard(*file.writing);
        try {
            const Merge made = mergeIntoFile(path, owner, takeId, change, run_, seen_, kit::now());
            learn(made.highest);
            outcome.order = made.order;
        } catch (const platform::FileWriteError& e) {
            outcome.problem = QString::fromStdString(e.what());
        }
    };
    // A change on its way in this program holds the lock: its merge (in a worker) ends first, and
    // this one is made under the same hold. A change that lands after this one puts no older count
    // back, as of two counts of one line the later one stays.
    if (file.lockedByChange) {
        merge();
        return outcome;
    }
    bool locked = false;
    for (int i = 0; i < kNowLockTries && !locked; ++i) {
        locked = platform::tryLockNow(*file.lock);
        if (!locked && file.lock->error() != QLockFile::LockFailedError) break;  // not another program's: no wait helps
        if (!locked) QThread::msleep(kNowLockPauseMs);
    }
    if (!locked) {
        const bool held = file.lock->error() == QLockFile::LockFailedError;
        outcome.problem = lockFailure(held ? platform::LockOutcome::Held : platform::LockOutcome::Failed, *file.lock);
        return outcome;
    }
    merge();
    file.lock->unlock();
    return outcome;
}

QCoro::Task<QList<PendingCounts::Summary>> PendingCounts::summaries(KeptOwner owner, QString userName) {
    auto listing = kit::runInWorker([folder = folder_, owner, userName] {
        QList<Summary> found;
        const QStringList names = QDir(folder).entryList({QStringLiteral("pending-counts-*.json")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const QRegularExpressionMatch match = keptName().match(name);
            if (!match.hasMatch()) continue;
            bool ok = false;
            const qint64 takeId = match.captured(1).toLongLong(&ok);
            if (!ok) continue;
            const platform::WholeFile file = platform::readWholeFile(QDir(folder).filePath(name));
            if (!file.exists || !file.error.isEmpty()) continue;
            const auto json = kit::json::tryParseObject(file.bytes);
            if (!json) continue;
            const std::optional<Kept> kept = keptIn(*json, takeId);
            if (!kept || kept->lines.isEmpty()) continue;
            bool mine = false;
            if (isOlder(*json)) {
                if (kept->owner.server != owner.server) continue;
                mine = olderIsTheirs(*kept, userName);
            } else {
                // Only this business and branch; another user's counts wait apart.
                if (!owner.sameBranch(kept->owner)) continue;
                mine = owner.sameUser(kept->owner);
            }
            found.append({takeId, kept->reference, int(kept->lines.size()), mine, firstCounter(*kept)});
        }
        return found;
    });
    co_return co_await std::move(listing);
}

namespace pending_counts {

std::shared_ptr<PendingCounts> tillFolderStore() { return std::make_shared<PendingCounts>(pos_controller::tillFolder()); }

}  // namespace pending_counts
