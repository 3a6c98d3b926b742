// Counts of stock takes that could not reach the service, kept in the till folder until that stock
// take is opened again: one file per stock take and server ("pending-counts-<id>-<server>.json",
// the server as a short tag of its address), holding the save body's "counts" as they stood.
//
// Every write replaces its file atomically (platform::replaceFile); reads, writes and removals of
// one file take turns, so a removal never overtakes the write before it. Reading and writing run
// in workers. A file that is there but damaged is moved aside ("...-unreadable-<time>.json") and
// said, never overwritten; one that cannot be read is left alone and said.
#pragma once

#include "kit/async/turns.h"
#include "kit/container/container.h"
#include "kit/container/errors.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <boost/json/object.hpp>
#include <memory>
#include <optional>

// Kept counts that are there but cannot be used: the sentence says where they are.
class KeptCountsUnreadable : public kit::UserError {
public:
    using kit::UserError::UserError;
};

class PendingCounts {
public:
    struct Kept {
        boost::json::object counts;  // line id (decimal text) to {"counted": n} or {"serials": [...]}
        QDateTime keptAt;
    };

    explicit PendingCounts(QString folder);

    // None when nothing is kept. Fails with KeptCountsUnreadable.
    QCoro::Task<std::optional<Kept>> read(QString server, qint64 takeId);
    // Fails with platform::FileWriteError.
    QCoro::Task<> write(QString server, qint64 takeId, boost::json::object counts);
    QCoro::Task<> remove(QString server, qint64 takeId);
    // The same write at once on this thread: for the program's last moment, when no event loop is
    // left to wait on. Fails with platform::FileWriteError.
    void writeNow(const QString& server, qint64 takeId, const boost::json::object& counts);

    QString pathOf(const QString& server, qint64 takeId) const;
    const QString& folder() const { return folder_; }

private:
    kit::Turns& turnsOf(const QString& path);

    QString folder_;
    QHash<QString, std::shared_ptr<kit::Turns>> turns_;
};

namespace pending_counts {

// The store of the till folder.
std::shared_ptr<PendingCounts> tillFolderStore();

// One store for the run.
inline const kit::Provider<std::shared_ptr<PendingCounts>> storeProvider{"pending_counts.storeProvider",
                                                                          [](kit::Ref) { return tillFolderStore(); }};

}  // namespace pending_counts
