// The counts of one stock take on their way to the service: the counting page changes them, and
// this sends them, also after the page has gone.
//
// Saves take turns: while a PUT of the counts is on its way, a later save waits for it to end and
// then sends the counts as they stand then, so the service never gets two bodies of one stock take
// at once, and saves asked for while one ran go as one. The turns belong to the stock take, not to
// one opening of it: opening it again waits for a save still on its way from the page left before.
//
// What is not saved yet is kept on this computer (PendingCounts) within a second of its change and
// again after a failed save, so a program that is killed loses at most the last second of
// counting; each kept line carries its place in this program's order of changes, when and by
// whom it was counted and what the service had for it then. A save that leaves a line saved takes
// it out of the kept file again. The counts belong to the owner they were opened under (server,
// business, branch, user): they are kept under that owner only, and sent only while that owner is
// still the one signed in. A keep that fails is said (keepProblem()), to the page and to the
// program's end. While anything is unsaved it is a pending save of the program
// (kit::pendingSaves), so every end of the program keeps it at once and then sends it.
//
// Opening the stock take reads what is kept and takes it into the count as changes. Where the
// service has another count of the line than it had when the kept one was based, the kept one
// was based before it was counted (the page's load) or after (an opening that took it in): in the
// second case the service's count was surely made after it and stays, and the kept one is said as
// not used; in the first it cannot be told which came last, and the page asks the user.
#pragma once

#include "app/core/kept_owner.h"
#include "app/inventory/pending_counts.h"
#include "app/inventory/stock_count.h"
#include "kit/async/clock.h"
#include "kit/async/pending_saves.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <boost/json/object.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;

class CountSaves : public std::enable_shared_from_this<CountSaves> {
public:
    // A change is kept on this computer at most this long after it was made.
    static constexpr int kKeepWithinMs = 1000;

    struct Outcome {
        // Nothing changed before the save was asked for is left unsaved.
        bool saved = true;
        // The service's sentence when it refused or could not be reached.
        std::optional<QString> failure;
        // The counts left unsaved could not be kept on this computer either: the sentence.
        std::optional<QString> notKept;
    };

    // A kept count that was not taken in because the service has another count of its line.
    struct NotUsed {
        QString name;
        QString unit;
        std::optional<double> count;  // none for a line counted by serial
        int serials = 0;
        QDateTime countedAt;  // invalid when the file did not say
        QString countedBy;
        std::optional<double> onService;  // the service's count, none while it has none
    };

    // What opening took from the counts kept on this computer.
    struct Restored {
        int applied = 0;          // lines whose kept count is now this count's, to be sent
        int skipped = 0;          // for lines the stock take no longer has, or that break a rule now
        QList<NotUsed> newer;     // the service has a later count of these lines
        // The service has another count of these lines, and it cannot be told which came last:
        // they stay kept until takeUnsure() takes them in.
        QList<NotUsed> unsure;
        bool notCounting = false; // the stock take is no longer being counted: none was taken
    };

    struct Opened {
        std::exception_ptr failure;        // the stock take could not be loaded
        std::optional<QString> keptProblem;  // kept counts that cannot be read, and where they are
        std::optional<Restored> restored;  // kept counts were found
    };

    // owner: whose counts these are. sameOwner: whether that owner is still the one the service
    // client sends for (none: always); checked before every save.
    static std::shared_ptr<CountSaves> make(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId,
                                            KeptOwner owner, std::function<bool()> sameOwner = {});
    ~CountSaves();

    qint64 takeId() const { return takeId_; }
    const KeptOwner& owner() const { return owner_; }
    std::optional<StockCount>& count() { return count_; }
    const std::optional<StockCount>& count() const { return count_; }

    // Loads the stock take, once no save of it is on its way, and takes in what is kept of it on
    // this computer. Failures of the load come back in the answer.
    QCoro::Task<Opened> open();
    // A new count of the stock take; what the old one had unsaved is given up (the service's answer
    // replaced it). Raises generation().
    void setTake(StockTake take);
    int generation() const { return generation_; }

    // Who counts from now on (the signed-in user's name), for what is kept.
    void setCounter(QString name) { counter_ = std::move(name); }
    // The kept counts of the last opening whose order against the service's could not be told
    // (Restored::unsure), taken in as changes now that the user chose them; answers how many were.
    int takeUnsure();
    // A line of count() was changed: it is kept on this computer within kKeepWithinMs.
    void noteChanged(qint64 lineId);
    // The page that counted has been left: once the stock take is opened again after that, what
    // this still holds unsaved is that opening's (it reads it from the kept file), no longer this
    // one's.
    void leave();

    // Something changed is not saved yet, and the stock take is being counted.
    bool waiting() const;
    // A PUT of the counts is on its way.
    bool running() const { return running_; }
    // Calls fn when running() changes, until owner goes.
    void watchRunning(QObject* owner, std::function<void()> fn);
    // The last keep of the unsaved counts failed: the sentence that says which could not be kept
    // and why. None once they are kept or saved.
    const std::optional<QString>& keepProblem() const { return keepProblem_; }
    // Calls fn when keepProblem() changes, until owner goes.
    void watchKeeping(QObject* owner, std::function<void()> fn);
    // Calls none of owner's functions any more (an owner that is being destroyed).
    void unwatch(const QObject* owner);
    // What waits, as the program's end names it when it is lost ("the counts of ST-0005 (Cola
    // 50cl)").
    QString what() const;

    // Sends the unsaved counts once the save before it has ended (nothing, when none are left by
    // then). Failures of the service come back in the outcome; anything else is thrown.
    QCoro::Task<Outcome> save();
    // Keeps the unsaved counts on this computer. Fails with platform::FileWriteError.
    QCoro::Task<> keep();
    // The same at once on this thread, for an end that cannot wait (also while a change of the kept
    // file is on its way); true when the counts as they stand now are on disk.
    bool keepNow();
    // Completes once the changes of the kept file asked for so far have ended (a saved line taken
    // out again, say): the program's end waits for them.
    QCoro::Task<> settled();

private:
    CountSaves(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId, KeptOwner owner,
               std::function<bool()> sameOwner);
    void setRunning(bool running);
    void setKeepProblem(std::optional<QString> problem);
    void keepFailed(const QString& why);
    Restored takeKept(const PendingCounts::Kept& kept);
    // Takes kept lines into the count as changes; answers restore()'s counts. Lines it could not
    // take leave the kept file.
    StockCount::Restored applyKept(const QList<PendingCounts::Line>& lines);
    // Takes lines out of the kept file in the background; `why` is said if that fails.
    void dropKept(PendingCounts::Change drop, const char* why);
    // The kept file's change that says what this count holds: its unsaved lines, and the lines it
    // saved since they were changed; with the revision of each line that is new to the file.
    struct KeptChange {
        PendingCounts::Change change;
        QHash<qint64, quint64> fresh;
    };
    KeptChange keptChange() const;
    // The kept file gave the fresh lines that order: they are on disk as they stand, unless
    // changed again since.
    void onDisk(const QHash<qint64, quint64>& fresh, quint64 order);
    // The kept file's change that takes that entry out.
    PendingCounts::Saved givenUp(const PendingCounts::Line& line) const;
    // What the service has of the line, as far as this count knows.
    boost::json::object serviceOf(const StockTakeLine& line) const;
    QCoro::Task<> keepSoon();
    QCoro::Task<> tidyKept();

    struct Last {
        quint64 serial = 0;  // the how-manieth save that was sent
        int generation = 0;
        quint64 revision = 0;
        Outcome outcome;
    };
    struct Mark {
        QDateTime at;
        QString by;
        quint64 revision = 0;          // its place among this run's changes
        std::optional<quint64> order;  // the kept file's, once it is on disk as it stands
        quint64 seen = 0;              // the highest order the store had seen when it was made
        bool baseAfterCount = false;   // taken in from a kept file: the service was read after it
    };

    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<PendingCounts> store_;
    qint64 takeId_;
    KeptOwner owner_;  // whose counts these are
    std::function<bool()> sameOwner_;
    std::optional<StockCount> count_;
    int generation_ = 0;
    std::optional<Last> last_;
    quint64 started_ = 0;  // saves sent so far
    bool running_ = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> runningWatchers_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> keepingWatchers_;
    std::optional<QString> keepProblem_;
    QString counter_;
    QList<PendingCounts::Line> unsure_;           // kept lines waiting for the user's choice
    QHash<qint64, Mark> marks_;                   // lines changed, when and by whom
    QHash<qint64, boost::json::object> known_;    // what the service has of lines saved since loading
    kit::Timer keepTimer_;
    // The kept file may hold lines of this count (a change of it was asked for).
    bool keptAsked_ = false;
    std::optional<quint64> keptRevision_;  // the revision the last finished keep held
    std::optional<quint64> leftAt_;  // the stock take's handover when the page was left
    kit::PendingSaves::Registration registration_;
};
