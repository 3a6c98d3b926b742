// Counts of stock takes that have not reached the service yet, kept in the till folder until they
// do: one file per stock take and owner ("pending-counts-<id>-<owner>.json", the owner as a short
// tag of its server, business, branch and user), holding whose counts they are, the save body's
// "counts" and, per line, its place in the order of changes, when and by whom it was counted and
// what the service had for it then.
//
// A file is read, listed and changed only under its own owner; another owner's file waits for
// them. Every program of that owner on this computer keeps its lines in the same file: a change is
// merged into it line by line under a lock file ("...json.lock"), never the whole file replaced.
// Counts are ordered by the programs' own changes, never by the wall clock, which may step back:
// each line carries the run that counted it and a revision that only grows in that run, so a
// program's newer change always replaces its own older one; of counts of two runs, the one merged
// later stays (each merge gives the lines it brings the file's next order, beyond any this program
// has seen), unless it was on disk before the other. A line that was saved leaves the file unless
// the file holds a later count of it. Reads and changes of one file take turns in this program;
// each change reads, merges and replaces the file atomically in a worker. A file that is there but
// damaged is moved aside ("...-unreadable-<time>.json") and said, never overwritten; one that
// cannot be read is left alone and said, and nothing is merged into it.
//
// Files of older versions name only their server ("pending-counts-<id>-<server>.json"): they are
// taken over by the first user of that server who opens their stock take and whom they name as
// the counter (or who is named by none of their lines), and wait for that user otherwise.
#pragma once

#include "app/core/kept_owner.h"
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
        boost::json::object count{};  // {"counted": n} or {"serials": [...]}, as the save body has it
        // The run of the program that counted it, and its place among that run's changes (a
        // revision that only grows in the run); empty and 0 in files of older versions.
        QString run{};
        quint64 revision = 0;
        // Its place in the order of the file's merges; none for a change not on disk yet, which
        // takes the file's next order when it is merged. 0 in files of older versions.
        std::optional<quint64> order{};
        QDateTime countedAt{};  // shown to the user only; invalid in files of older versions
        QString countedBy{};
        // What the service had for the line ({"counted": n or null} and, for a line counted by
        // serial, "serials"); none in files of older versions.
        std::optional<boost::json::object> serviceHad{};
        // serviceHad was read after the count was made (an opening took the count in): a later
        // change on the service was surely made after the count.
        bool serviceHadAfterCount = false;
    };

    // A line saved (or given up): entries of it up to that change leave the file.
    struct Saved {
        quint64 revision = 0;  // the change's revision in this run: this run's entries up to it go
        // The order the saved change had on disk; none when it was saved before it was kept.
        std::optional<quint64> order{};
        // The highest order this program had seen when the change was made (entries of other runs
        // up to it are older).
        quint64 seen = 0;
    };

    struct Kept {
        KeptOwner owner;
        QList<Line> lines;  // in the file's order
        QString reference;  // the stock take's reference; empty in files of older versions
        QDateTime keptAt;
        // A file of an older version that could not be taken over, and why (it waits).
        std::optional<QString> problem;
    };

    // What one program changes in the file.
    struct Change {
        QString reference;
        QList<Line> keep;             // kept unless the file has a later count of the line
        QHash<qint64, Saved> saved;   // lines saved (or given up): their older entries go
    };

    // A kept file, as the stock takes list tells of it.
    struct Summary {
        qint64 takeId = 0;
        QString reference;
        int counts = 0;
        // The counts are the signed-in user's; otherwise they wait for another user of the branch.
        bool mine = true;
        QString countedBy;  // who counted them, as the file says (the first name it gives)
    };

    // The run's own id names what this program keeps; a test may give one.
    explicit PendingCounts(QString folder, QString run = {});
    ~PendingCounts();

    const QString& run() const { return run_; }
    // The next revision of this run: every change counted in it takes one.
    quint64 nextRevision() { return ++revision_; }
    // The highest order of a merge this program has made or read so far.
    quint64 seen() const { return seen_; }

    // None when nothing is kept for the owner; a file of an older version that userName may take
    // over is merged into the owner's file first (when that fails, the answer says so in
    // `problem`). Fails with KeptCountsUnreadable.
    QCoro::Task<std::optional<Kept>> read(KeptOwner owner, qint64 takeId, QString userName);
    // Merges the change into the file; a file left with no line is removed. Answers the order the
    // change's new lines took. Fails with platform::FileWriteError (the file could not be
    // locked, read or written; it is unchanged).
    QCoro::Task<quint64> update(KeptOwner owner, qint64 takeId, Change change);
    // Removes the file, every program's lines with it (the stock take is no longer counted).
    QCoro::Task<> remove(KeptOwner owner, qint64 takeId);

    // The same merge at once on this thread, for an end that cannot wait, also while a change of the
    // file is on its way (it then waits for that change's merge in its worker to end). Nothing else
    // is waited for but another program's short hold of the lock.
    struct NowOutcome {
        std::optional<quint64> order;  // the order the new lines took; none when it failed
        QString problem;                  // why it failed
    };
    NowOutcome updateNow(const KeptOwner& owner, qint64 takeId, const Change& change);

    // Whether a change of this file is on its way in this program.
    bool changing(const KeptOwner& owner, qint64 takeId) const;
    // Whether a change of any file of this store is.
    bool changing() const;
    // Completes once every read and change of the file asked for before has ended.
    QCoro::Task<> settled(KeptOwner owner, qint64 takeId);
    // The kept files of the owner's business and branch, for the stock takes list: the owner's
    // own (and those of older versions that userName may take over), and apart, those of other
    // users of the branch. Unreadable ones are left out.
    QCoro::Task<QList<Summary>> summaries(KeptOwner owner, QString userName);

    // Calls fn after each change or removal of a file of this store has ended, until the returned
    // object goes.
    std::shared_ptr<void> onChanged(std::function<void()> fn);

    // The turns of the saves of one stock take: one save travels at a time, whichever page (or
    // what saves for a page that has gone) sends it.
    kit::Turns& savesOf(const KeptOwner& owner, qint64 takeId);
    // Opening the stock take takes over what openings left before it hold unsent: it raises the
    // handover of that stock take, and counts of a page left before it are no longer that page's.
    quint64 handOver(const KeptOwner& owner, qint64 takeId);
    quint64 handedOver(const KeptOwner& owner, qint64 takeId) const;

    QString pathOf(const KeptOwner& owner, qint64 takeId) const;
    // Where a version that named only the server kept the counts of that address (as it was
    // written).
    QString olderPathOf(const QString& serverAsWritten, qint64 takeId) const;
    const QString& folder() const { return folder_; }

private:
    struct File;
    File& fileOf(const QString& path);
    void changed();
    void learn(quint64 order);
    QCoro::Task<> takeOverOlder(KeptOwner owner, qint64 takeId, QString userName);

    QString folder_;
    QString run_;
    quint64 revision_ = 0;
    quint64 seen_ = 0;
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
