// The counting of one stock take, held in memory while its counting screen is open: which line a
// scanned code belongs to, the counts and serials found, and the body that saves the changes.
#pragma once

#include "app/inventory/models.h"
#include "app/inventory/ordered_set.h"
#include "kit/container/errors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>
#include <optional>
#include <utility>

// A scan or a typed count that breaks a counting rule; nothing was changed.
class CountProblem : public kit::UserError {
public:
    using kit::UserError::UserError;
};

class StockCount {
public:
    struct Scan {
        StockTakeLine line;
        QString text;  // the confirmation to show
    };

    // What restore() took from counts kept on this computer.
    struct Restored {
        int applied = 0;  // lines whose kept count or serials are now this count's
        int skipped = 0;  // entries for lines this stock take no longer has, or that break a rule now
    };

    explicit StockCount(StockTake take);

    // Serials first, then barcodes, SKUs and unit barcodes. Throws CountProblem.
    Scan scan(const QString& code);
    // The counted quantity of a line counted by quantity. Throws CountProblem.
    void setCount(const StockTakeLine& line, double value);
    // Replaces the serials found on a line counted by serial, as given.
    void setSerials(const StockTakeLine& line, OrderedSet<QString> serials);
    // Takes the "counts" of a save body kept earlier (the same shape as payload()'s) as changes of
    // this count, in their order: each line they name is changed as setCount or setSerials would.
    Restored restore(const boost::json::object& counts);

    bool isCounted(const StockTakeLine& line) const;
    std::optional<double> countOf(const StockTakeLine& line) const;
    // The count minus the expected quantity; nothing while not counted.
    std::optional<double> varianceOf(const StockTakeLine& line) const;
    // Kept up to date by every change, so reading them walks nothing.
    qsizetype countedLines() const { return countedLines_; }
    // Lines whose variance is off zero by more than 0.0005.
    qsizetype varianceLines() const { return varianceLines_; }
    static bool hasDifference(std::optional<double> variance);
    // The lines to show, in order: the query matches name, SKU and barcode; the mode "uncounted"
    // keeps lines not counted, "variance" lines with a difference, anything else all lines.
    QList<StockTakeLine> filter(const QString& query, const QString& mode) const;
    // The same as places in take().lines.
    QList<qsizetype> filterPlaces(const QString& query, const QString& mode) const;
    // Whether the line at that place is among filterPlaces(query, mode).
    bool passes(qsizetype place, const QString& query, const QString& mode) const;
    // {"counts": {id: {"counted": n} or {"serials": [...]}}} for the changed lines, in the order
    // they were first changed. Changes nothing.
    boost::json::object payload() const;

    const StockTake& take() const { return take_; }
    // The place of the line with that id in take().lines; none for an id the stock take lacks.
    std::optional<qsizetype> placeOf(qint64 id) const;
    // Line id to the serials found, of the lines counted by serial.
    const QHash<qint64, OrderedSet<QString>>& serials() const { return serials_; }
    // Ids of the lines changed since the last successful save, in the order they changed first.
    const OrderedSet<qint64>& dirty() const { return dirty_; }

    // Grows with every change; note it when the save body is built.
    quint64 revision() const { return revision_; }
    // After a save of a body built at `revision`: the ids leave `dirty`, except those of lines
    // changed again since, which wait for the next save.
    void markSaved(const QList<qint64>& ids, quint64 revision);

private:
    static QString q(double number);
    const StockTakeLine& lineAt(qsizetype index) const { return take_.lines[index]; }
    static QString needleOf(const QString& query) { return query.trimmed().toLower(); }
    bool passesNeedle(qsizetype place, const QString& needle, const QString& mode) const;
    // Runs change on the line's counts, then keeps the two counters and the dirty set in step.
    template <typename Change>
    void changeLine(const StockTakeLine& line, Change change);

    StockTake take_;
    QHash<qint64, qsizetype> byId_;                        // line id to its place in take_.lines
    QHash<QString, std::pair<qsizetype, double>> codes_;  // upper-cased code to (line, factor)
    QHash<QString, qsizetype> serialIndex_;               // upper-cased serial to its line
    QStringList searchText_;                              // per place: name, SKU and barcode, lower case
    QHash<qint64, double> counts_;
    QHash<qint64, OrderedSet<QString>> serials_;
    OrderedSet<qint64> dirty_;
    QHash<qint64, quint64> changedAt_;  // line id to the revision of its last change
    quint64 revision_ = 0;
    qsizetype countedLines_ = 0;
    qsizetype varianceLines_ = 0;
};
