// Counts of stock takes that have not reached the service yet, kept in the till folder until they
// do: one file per stock take and server ("pending-counts-<id>-<server>.json", the server as a
// short tag of its address), holding the save body's "counts" and, per line, when and by whom it
// was counted and what the service had for it then.
//
// Every program that counts the stock take on this computer keeps its lines in the same file:
// a change is merged into it line by line under a lock file ("...json.lock"), never the whole file
// replaced, and of two counts of one line the later one stays. A line that was saved leaves the
// file, unless the file holds a later count of it. Reads and changes of one file take turns in
// this program; each change reads, merges and replaces the file atomically in a worker. A file
// that is there but damaged is moved aside ("...-unreadable-<time>.json") and said, never
// overwritten; one that cannot be read is left alone and said, and nothing is merged into it.
#pragma once

#include "kit/async/turns.h"
#include "kit/container/container.h"
#include "kit/container/errors.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Kept counts that are there but cannot be used: the sentence says where they are.
class KeptCountsUnreadable : public kit::UserError {
public:
    using kit::UserError::UserError;
};

class PendingCounts {
public:
    // One kept line.
    struct Line {
        qint64 id = 0;
        boost::json::object count;  // {"counted": n} or {"serials": [...]}, as the save body has it
        QDateTime countedAt;        // invalid in files of older versions
        QString countedBy;
        // What the service had for the line when it was counted ({"counted": n or null} and, for a
        // line counted by serial, "serials"); none in files of older versions.
        std::optional<boost::json::object> serviceHad;
    };

    struct Kept {
        QList<Line> lines;  // in the file's order
        QString reference;  // the stock take's reference; empty in files of older versions
        QDateTime keptAt;
    };

    // What one program changes in the file.
    struct Change {
        QString reference;
        QList<Line> keep;                // kept unless the file has a later count of the line
        QHash<qint64, QDateTime> saved;  // lines saved, counted at that time: older entries go
    };

    // A kept file, as the stock takes list tells of it.
    struct Summary {
        qint64 takeId = 0;
        QString reference;
        int counts = 0;
    };

    explicit PendingCounts(QString folder);
    ~PendingCounts();

    // None when nothing is kept. Fails with KeptCountsUnreadable.
    QCoro::Task<std::optional<Kept>> read(QString server, qint64 takeId);
    // Merges the change into the file; a file left with no line is removed. Fails with
    // platform::FileWriteError (the file could not be locked, read or written; it is unchanged).
    QCoro::Task<> update(QString server, qint64 takeId, Change change);
    // Removes the file, every program's lines with it (the stock take is no longer counted).
    QCoro::Task<> remove(QString server, qint64 takeId);
    // The same merge at once on this thread, for an end that cannot wait, also while a change of the
    // file is on its way (it then waits for that change's merge in its worker to end). False when it
    // could not be made; nothing else is waited for but another program's short hold of the lock.
    bool updateNow(const QString& server, qint64 takeId, const Change& change);
    // Whether a change of this file is on its way in this program.
    bool changing(const QString& server, qint64 takeId) const;
    // Whether a change of any file of this store is.
    bool changing() const;
    // Completes once every read and change of the file asked for before has ended.
    QCoro::Task<> settled(QString server, qint64 takeId);
    // The kept files of this server, for the stock takes list; unreadable ones are left out.
    QCoro::Task<QList<Summary>> summaries(QString server);

    // Calls fn after each change or removal of a file of this store has ended, until the returned
    // object goes.
    std::shared_ptr<void> onChanged(std::function<void()> fn);

    // The turns of the saves of one stock take: one save travels at a time, whichever page (or
    // what saves for a page that has gone) sends it.
    kit::Turns& savesOf(const QString& server, qint64 takeId);
    // Opening the stock take takes over what openings left before it hold unsent: it raises the
    // handover of that stock take, and counts of a page left before it are no longer that page's.
    quint64 handOver(const QString& server, qint64 takeId);
    quint64 handedOver(const QString& server, qint64 takeId) const;

    QString pathOf(const QString& server, qint64 takeId) const;
    const QString& folder() const { return folder_; }

private:
    struct File;
    File& fileOf(const QString& path);
    void changed();

    QString folder_;
    QHash<QString, std::shared_ptr<File>> files_;
    std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> listeners_;
};

namespace pending_counts {

// How long another program's hold of a kept file's lock is waited for.
inline constexpr int kLockPollMs = 50;
inline constexpr int kLockTries = 100;

// The store of the till folder.
std::shared_ptr<PendingCounts> tillFolderStore();

// One store for the run.
inline const kit::Provider<std::shared_ptr<PendingCounts>> storeProvider{"pending_counts.storeProvider",
                                                                          [](kit::Ref) { return tillFolderStore(); }};

}  // namespace pending_counts
