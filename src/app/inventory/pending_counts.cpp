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
#include <QThread>
#include <cstdio>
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

QString tagOf(const QString& server) {
    return QString::fromLatin1(QCryptographicHash::hash(server.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}

QString timeText(const QDateTime& at) { return at.isValid() ? at.toString(Qt::ISODateWithMs) : QString(); }

QDateTime timeOf(const boost::json::object& json, const char* key) {
    const boost::json::value* at = json.if_contains(key);
    if (!at || !at->is_string()) return {};
    return QDateTime::fromString(kit::json::toQString(at->get_string()), Qt::ISODateWithMs);
}

QString textOf(const boost::json::object& json, const char* key) {
    const boost::json::value* text = json.if_contains(key);
    return text && text->is_string() ? kit::json::toQString(text->get_string()) : QString();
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

// The file's content, when it is one of this server's and stock take's.
std::optional<PendingCounts::Kept> keptOf(const QByteArray& bytes, const QString& server, qint64 takeId) {
    const auto json = kit::json::tryParseObject(bytes);
    if (!json) return std::nullopt;
    const boost::json::value* counts = json->if_contains("counts");
    const boost::json::value* id = json->if_contains("stock_take_id");
    const boost::json::value* from = json->if_contains("server");
    const bool ours = counts && counts->is_object() && id && id->is_int64() && id->get_int64() == takeId && from &&
                      from->is_string() && kit::json::toQString(from->get_string()) == server;
    if (!ours) return std::nullopt;
    const boost::json::value* marks = json->if_contains("lines");
    const boost::json::object* lines = marks ? marks->if_object() : nullptr;
    PendingCounts::Kept kept;
    kept.reference = textOf(*json, "reference");
    kept.keptAt = timeOf(*json, "kept_at");
    for (const auto& [key, value] : counts->get_object()) {
        bool ok = false;
        PendingCounts::Line line;
        line.id = QString::fromUtf8(key.data(), qsizetype(key.size())).toLongLong(&ok);
        const boost::json::object* count = value.if_object();
        // An entry this version cannot read is left out rather than taken as something else.
        if (!ok || !count) continue;
        line.count = *count;
        const boost::json::value* mark = lines ? lines->if_contains(key) : nullptr;
        if (const boost::json::object* about = mark ? mark->if_object() : nullptr) {
            line.countedAt = timeOf(*about, "counted_at");
            line.countedBy = textOf(*about, "counted_by");
            if (const boost::json::value* had = about->if_contains("service_had"); had && had->is_object())
                line.serviceHad = had->get_object();
        }
        kept.lines.append(std::move(line));
    }
    return kept;
}

QByteArray keptText(const QString& server, qint64 takeId, const PendingCounts::Kept& kept) {
    boost::json::object counts;
    boost::json::object lines;
    for (const PendingCounts::Line& line : kept.lines) {
        const std::string key = std::to_string(line.id);
        counts[key] = line.count;
        boost::json::object about;
        about["counted_at"] = kit::json::fromQString(timeText(line.countedAt));
        about["counted_by"] = kit::json::fromQString(line.countedBy);
        if (line.serviceHad) about["service_had"] = *line.serviceHad;
        lines[key] = std::move(about);
    }
    boost::json::object file;
    file["server"] = kit::json::fromQString(server);
    file["stock_take_id"] = takeId;
    file["reference"] = kit::json::fromQString(kept.reference);
    file["kept_at"] = kit::json::fromQString(timeText(kept.keptAt));
    file["counts"] = std::move(counts);
    file["lines"] = std::move(lines);
    return kit::json::write(file);
}

// A count made at `at` replaces the file's count of the line when that one is not later; one that
// lacks a time (an older version's) is older than any.
bool notLater(const QDateTime& kept, const QDateTime& at) { return !kept.isValid() || !at.isValid() || kept <= at; }

PendingCounts::Kept merged(PendingCounts::Kept kept, const PendingCounts::Change& change, const QDateTime& now) {
    for (const PendingCounts::Line& line : change.keep) {
        auto found = std::find_if(kept.lines.begin(), kept.lines.end(), [&](const PendingCounts::Line& l) { return l.id == line.id; });
        if (found == kept.lines.end()) {
            kept.lines.append(line);
        } else if (notLater(found->countedAt, line.countedAt)) {
            *found = line;
        }
    }
    kept.lines.removeIf([&](const PendingCounts::Line& line) {
        const auto saved = change.saved.constFind(line.id);
        return saved != change.saved.constEnd() && notLater(line.countedAt, *saved);
    });
    if (!change.reference.isEmpty()) kept.reference = change.reference;
    kept.keptAt = now;
    return kept;
}

// Reads, merges and replaces the file, on the calling thread (a worker, or the program's last
// moment); the lock is held by the caller. A file that cannot be read is not replaced.
void mergeIntoFile(const QString& path, const QString& server, qint64 takeId, const PendingCounts::Change& change,
                   const QDateTime& now) {
    PendingCounts::Kept kept;
    platform::WholeFile file;
    try {
        file = readKeptFile(path);
    } catch (const KeptCountsUnreadable& e) {
        throw platform::FileWriteError(e.message().toStdString());
    }
    if (file.exists) {
        std::optional<PendingCounts::Kept> found = keptOf(file.bytes, server, takeId);
        if (found) {
            kept = std::move(*found);
        } else {
            try {
                setAside(path);
            } catch (const KeptCountsUnreadable& e) {
                // Aside, or left alone when it could not be moved: either way it is not written over.
                std::fprintf(stderr, "moxalune: %s\n", qPrintable(e.message()));
                if (QFile::exists(path)) throw platform::FileWriteError(e.message().toStdString());
            }
        }
    }
    const PendingCounts::Kept next = merged(std::move(kept), change, now);
    if (next.lines.isEmpty()) {
        if (file.exists && QFile::exists(path) && !QFile::remove(path))
            throw platform::FileWriteError(QStringLiteral("Counts kept in %1 could not be removed.").arg(QDir::toNativeSeparators(path)).toStdString());
        return;
    }
    platform::writeFileAtomically(path, keptText(server, takeId, next));
}

// The lock file lies beside the kept file, in a till folder that may not exist yet.
void makeFolderOf(const QString& path) { QDir().mkpath(QFileInfo(path).absolutePath()); }

const char* lockFailure(platform::LockOutcome outcome) {
    return outcome == platform::LockOutcome::Held
               ? "The counts kept on this computer are being changed by another copy of the program."
               : "The counts kept on this computer could not be locked for a change.";
}

}  // namespace

PendingCounts::PendingCounts(QString folder) : folder_(std::move(folder)) {}
PendingCounts::~PendingCounts() = default;

QString PendingCounts::pathOf(const QString& server, qint64 takeId) const {
    return QDir(folder_).filePath(QStringLiteral("pending-counts-%1-%2.json").arg(takeId).arg(tagOf(server)));
}

PendingCounts::File& PendingCounts::fileOf(const QString& path) {
    auto& file = files_[path];
    if (!file) {
        file = std::make_shared<File>();
        file->lock = till_store::folderLock(QFileInfo(path).absolutePath(), qPrintable(QFileInfo(path).fileName() + QStringLiteral(".lock")));
    }
    return *file;
}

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

kit::Turns& PendingCounts::savesOf(const QString& server, qint64 takeId) { return fileOf(pathOf(server, takeId)).saves; }

quint64 PendingCounts::handOver(const QString& server, qint64 takeId) { return ++fileOf(pathOf(server, takeId)).handover; }

quint64 PendingCounts::handedOver(const QString& server, qint64 takeId) const {
    const auto found = files_.constFind(pathOf(server, takeId));
    return found == files_.constEnd() ? 0 : (*found)->handover;
}

bool PendingCounts::changing(const QString& server, qint64 takeId) const {
    const auto found = files_.constFind(pathOf(server, takeId));
    return found != files_.constEnd() && (*found)->changing > 0;
}

bool PendingCounts::changing() const {
    for (const auto& file : files_)
        if (file->changing > 0) return true;
    return false;
}

QCoro::Task<> PendingCounts::settled(QString server, qint64 takeId) {
    auto turn = co_await fileOf(pathOf(server, takeId)).turns.take();
}

QCoro::Task<std::optional<PendingCounts::Kept>> PendingCounts::read(QString server, qint64 takeId) {
    const QString path = pathOf(server, takeId);
    auto turn = co_await fileOf(path).turns.take();
    auto reading = kit::runInWorker([path, server, takeId]() -> std::optional<Kept> {
        const platform::WholeFile file = readKeptFile(path);
        if (!file.exists) return std::nullopt;
        std::optional<Kept> kept = keptOf(file.bytes, server, takeId);
        if (!kept) setAside(path);
        return kept;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<> PendingCounts::update(QString server, qint64 takeId, Change change) {
    const QString path = pathOf(server, takeId);
    // The file lives as long as the store; the store as long as the run.
    File& file = fileOf(path);
    ++file.changing;
    auto turn = co_await file.turns.take();
    std::exception_ptr failure;
    bool locked = false;
    try {
        makeFolderOf(path);
        const auto outcome = co_await platform::takeLock(file.lock.get(), pending_counts::kLockPollMs, pending_counts::kLockTries);
        if (outcome != platform::LockOutcome::Taken) throw platform::FileWriteError(lockFailure(outcome));
        locked = true;
        file.lockedByChange = true;
        const QDateTime now = kit::now();
        auto merging = kit::runInWorker([path, server, takeId, change = std::move(change), now, writing = file.writing] {
            const std::lock_guard guard(*writing);
            mergeIntoFile(path, server, takeId, change, now);
        });
        co_await std::move(merging);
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
}

QCoro::Task<> PendingCounts::remove(QString server, qint64 takeId) {
    const QString path = pathOf(server, takeId);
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

bool PendingCounts::updateNow(const QString& server, qint64 takeId, const Change& change) {
    const QString path = pathOf(server, takeId);
    File& file = fileOf(path);
    makeFolderOf(path);
    const auto merge = [&] {
        const std::lock_guard guard(*file.writing);
        try {
            mergeIntoFile(path, server, takeId, change, kit::now());
            return true;
        } catch (const platform::FileWriteError& e) {
            std::fprintf(stderr, "moxalune: the counts of stock take %lld could not be kept: %s\n", qlonglong(takeId), e.what());
            return false;
        }
    };
    // A change on its way in this program holds the lock: its merge (in a worker) ends first, and
    // this one is made under the same hold. A change that lands after this one puts no older count
    // back, as of two counts of one line the later one stays.
    if (file.lockedByChange) return merge();
    bool locked = false;
    for (int i = 0; i < kNowLockTries && !locked; ++i) {
        locked = platform::tryLockNow(*file.lock);
        if (!locked && file.lock->error() != QLockFile::LockFailedError) break;  // not another program's: no wait helps
        if (!locked) QThread::msleep(kNowLockPauseMs);
    }
    if (!locked) {
        const bool held = file.lock->error() == QLockFile::LockFailedError;
        std::fprintf(stderr, "moxalune: %s\n", lockFailure(held ? platform::LockOutcome::Held : platform::LockOutcome::Failed));
        return false;
    }
    const bool merged = merge();
    file.lock->unlock();
    return merged;
}

QCoro::Task<QList<PendingCounts::Summary>> PendingCounts::summaries(QString server) {
    const QString folder = folder_;
    const QString tag = tagOf(server);
    auto listing = kit::runInWorker([folder, tag, server] {
        QList<Summary> found;
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("pending-counts-*-") + tag + QStringLiteral(".json")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            // "pending-counts-<id>-<tag>.json"
            bool ok = false;
            const qint64 takeId = name.section(u'-', 2, 2).toLongLong(&ok);
            if (!ok) continue;
            const platform::WholeFile file = platform::readWholeFile(QDir(folder).filePath(name));
            if (!file.exists || !file.error.isEmpty()) continue;
            const std::optional<Kept> kept = keptOf(file.bytes, server, takeId);
            if (!kept || kept->lines.isEmpty()) continue;
            found.append({takeId, kept->reference, int(kept->lines.size())});
        }
        return found;
    });
    co_return co_await std::move(listing);
}

namespace pending_counts {

std::shared_ptr<PendingCounts> tillFolderStore() { return std::make_shared<PendingCounts>(pos_controller::tillFolder()); }

}  // namespace pending_counts
