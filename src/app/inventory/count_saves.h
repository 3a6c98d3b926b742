// The counts of one stock take on their way to the service: the counting page changes them, and
// this sends them, also after the page has gone.
//
// Saves take turns: while a PUT of the counts is on its way, a later save waits for it to end and
// then sends the counts as they stand then, so the service never gets two bodies of one stock take
// at once, and saves asked for while one ran go as one. A save that fails keeps the unsaved counts
// on this computer (PendingCounts); the next save that leaves nothing unsaved removes them. While
// anything is unsaved it is a pending save of the program (kit::pendingSaves), so closing the
// window sends it first, or keeps it.
#pragma once

#include "app/inventory/stock_count.h"
#include "kit/async/pending_saves.h"
#include "kit/async/turns.h"

#include <QCoroTask>
#include <QString>
#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class PendingCounts;

class CountSaves : public std::enable_shared_from_this<CountSaves> {
public:
    struct Outcome {
        // Nothing changed before the save was asked for is left unsaved.
        bool saved = true;
        // The service's sentence when it refused or could not be reached.
        std::optional<QString> failure;
    };

    // What was found of counts kept on this computer for this stock take.
    struct Kept {
        std::optional<boost::json::object> counts;  // none: nothing kept
        std::optional<QString> problem;             // kept counts that cannot be read, and where they are
    };

    static std::shared_ptr<CountSaves> make(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId);
    ~CountSaves();

    qint64 takeId() const { return takeId_; }
    std::optional<StockCount>& count() { return count_; }
    const std::optional<StockCount>& count() const { return count_; }
    // A new count of the stock take; what the old one had unsaved is given up (the service's answer
    // replaced it). Raises generation().
    void setTake(StockTake take);
    int generation() const { return generation_; }

    // Something changed is not saved yet, and the stock take is being counted.
    bool waiting() const;
    // A PUT of the counts is on its way.
    bool running() const { return running_; }
    void setOnRunningChanged(std::function<void()> fn) { onRunningChanged_ = std::move(fn); }

    // Sends the unsaved counts once the save before it has ended (nothing, when none are left by
    // then). Failures of the service come back in the outcome; anything else is thrown.
    QCoro::Task<Outcome> save();
    // Keeps the unsaved counts on this computer. Fails with platform::FileWriteError.
    QCoro::Task<> keep();
    // The same at once on this thread, for the program's last moment; true when nothing is left
    // unkept.
    bool keepNow();

    // The counts kept on this computer for this stock take.
    QCoro::Task<Kept> readKept();
    // Takes kept counts into the count as changes (they go with the next save). A stock take that
    // is no longer being counted takes nothing: its kept counts are removed.
    StockCount::Restored takeKept(const boost::json::object& counts);

private:
    CountSaves(std::shared_ptr<ApiClient> api, std::shared_ptr<PendingCounts> store, qint64 takeId);
    QString countsPath() const;
    void setRunning(bool running);

    struct Last {
        quint64 serial = 0;  // the how-manieth save that was sent
        int generation = 0;
        quint64 revision = 0;
        Outcome outcome;
    };

    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<PendingCounts> store_;
    qint64 takeId_;
    QString server_;  // the address the counts belong to
    std::optional<StockCount> count_;
    int generation_ = 0;
    kit::Turns turns_;
    std::optional<Last> last_;
    quint64 started_ = 0;  // saves sent so far
    bool running_ = false;
    std::function<void()> onRunningChanged_;
    // A file of kept counts is there (written or found here); keptRevision_ is what it holds.
    bool keptFile_ = false;
    std::optional<quint64> keptRevision_;
    kit::PendingSaves::Registration registration_;
};
