/*
 * StockCount holds a stock take's lines and the user's counts. It indexes the lines by id, by code
 * (barcode, SKU, unit barcode, each with its pack factor) and by expected serial, so a scan
 * resolves in one lookup. Every change goes through changeLine, which keeps running totals of
 * counted lines and lines with a variance, and stamps the line dirty with a revision. payload
 * sends the dirty lines, and markSaved clears only those not changed after the revision saved.
 * restore reapplies saved counts through setCount and setSerials, so the same checks apply.
 */
#include "app/inventory/stock_count.h"

#include "kit/json/json.h"

#include <cmath>

StockCount::StockCount(StockTake take) : take_(std::move(take)) {
    for (qsizetype i = 0; i < take_.lines.size(); ++i) {
        const StockTakeLine& line = take_.lines[i];
        // The maps store each line's place in take_.lines, and lineAt turns a place back into the
        // line.
        byId_.insert(line.id, i);
        // Counts already on the service seed counts_, and serial lines' counted serials seed
        // serials_.
        if (line.counted) counts_.insert(line.id, *line.counted);
        if (line.trackSerials) serials_.insert(line.id, OrderedSet<QString>(line.countedSerials));
        // Barcode and SKU are matched uppercase with a factor of 1; an absent or empty code is not
        // indexed.
        for (const auto& code : {line.barcode, line.sku})
            if (code && !code->isEmpty()) codes_.insert(code->toUpper(), {i, 1.0});
        // A unit barcode adds its pack factor per scan, for example 12 for a carton.
        for (const auto& [barcode, factor] : line.unitBarcodes) codes_.insert(barcode.toUpper(), {i, factor});
        for (const QString& serial : line.expectedSerials) serialIndex_.insert(serial.toUpper(), i);
        // One lowercase text per line, parallel to take_.lines by place, that passesNeedle
        // searches.
        searchText_.append((line.name + u' ' + line.sku.value_or(QString()) + u' ' + line.barcode.value_or(QString())).toLower());
    }
    // The totals are taken in a second pass, after counts_ and serials_ are filled, because
    // isCounted and varianceOf read them.
    for (const auto& line : take_.lines) {
        if (isCounted(line)) ++countedLines_;
        if (hasDifference(varianceOf(line))) ++varianceLines_;
    }
}

template <typename Change>
void StockCount::changeLine(const StockTakeLine& line, Change change) {
    // The totals change by the difference between before and after. For example, an uncounted line
    // set to exactly its expected quantity adds 1 to countedLines_ and 0 to varianceLines_, with
    // no rescan.
    const bool wasCounted = isCounted(line);
    const bool differed = hasDifference(varianceOf(line));
    change();
    countedLines_ += qsizetype(isCounted(line)) - qsizetype(wasCounted);
    varianceLines_ += qsizetype(hasDifference(varianceOf(line))) - qsizetype(differed);
    dirty_.insert(line.id);
    // Revisions start at 1, and changedAt_ keeps each line's latest one for markSaved.
    changedAt_.insert(line.id, ++revision_);
}

StockCount::Scan StockCount::scan(const QString& code) {
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty()) throw CountProblem(QStringLiteral("Nothing was scanned."));

    // Serials are tried before codes, so a text that is both a serial and a barcode counts as a
    // serial.
    if (auto found = serialIndex_.constFind(key); found != serialIndex_.constEnd()) {
        const StockTakeLine& line = lineAt(*found);
        QString serial = key;
        for (const QString& expected : line.expectedSerials) {
            if (expected.toUpper() == key) {
                serial = expected;  // kept in the form the service sent
                break;
            }
        }
        // A serial already counted throws before any change, so nothing is marked dirty.
        if (serials_.value(line.id).contains(serial)) throw CountProblem(serial + QStringLiteral(" was already counted."));
        changeLine(line, [&] { serials_[line.id].insert(serial); });
        // For example, "Drill: SN7 found (3 of 10)".
        return {line, line.name + QStringLiteral(": ") + serial + QStringLiteral(" found (") + QString::number(serials_.value(line.id).size()) +
                          QStringLiteral(" of ") + QString::number(line.expectedSerials.size()) + u')'};
    }

    auto found = codes_.constFind(key);
    // The message shows the code as typed, not the trimmed uppercase key.
    if (found == codes_.constEnd()) throw CountProblem(code + QStringLiteral(" is not in this stock take."));
    const StockTakeLine& line = lineAt(found->first);
    const double factor = found->second;
    // A serial-tracked line refuses its barcode, since its count is the number of serials.
    if (line.trackSerials)
        throw CountProblem(line.name + QStringLiteral(" is counted by serial number. Scan each unit's serial."));
    // The factor adds to the present count, starting from 0. For example, a carton code of factor
    // 12 on a count of 5 gives 17, shown as "Name: 17 pcs (+12)" when the unit is "pcs".
    const double count = counts_.value(line.id, 0.0) + factor;
    changeLine(line, [&] { counts_.insert(line.id, count); });
    const QString increment = factor == 1.0 ? QString() : QStringLiteral(" (+") + q(factor) + u')';
    const QString text = line.name + QStringLiteral(": ") + q(count) + u' ' + line.unit.value_or(QString()) + increment;
    // Trimming drops the trailing space left when there is no unit and no increment.
    return {line, text.trimmed()};
}

void StockCount::setCount(const StockTakeLine& line, double value) {
    if (line.trackSerials) throw CountProblem(line.name + QStringLiteral(" is counted by serial number."));
    if (value < 0) throw CountProblem(QStringLiteral("A count cannot be negative."));
    // For example, 2.5 on a line without decimals throws "Count Name in whole units." (or the
    // line's own unit).
    if (!line.allowDecimals && value != std::floor(value))
        throw CountProblem(QStringLiteral("Count ") + line.name + QStringLiteral(" in whole ") +
                           line.unit.value_or(QStringLiteral("units")) + u'.');
    // All checks come before changeLine, so a refused value changes nothing and marks nothing
    // dirty.
    changeLine(line, [&] { counts_.insert(line.id, value); });
}

void StockCount::setSerials(const StockTakeLine& line, OrderedSet<QString> serials) {
    // Replaces the whole set without checks; changeLine still updates the totals.
    changeLine(line, [&] { serials_.insert(line.id, std::move(serials)); });
}

StockCount::Restored StockCount::restore(const boost::json::object& counts) {
    Restored restored;
    for (const auto& [key, value] : counts) {
        bool ok = false;
        // Keys are decimal line ids, as payload writes them; a non-numeric key, an unknown id or a
        // non-object entry is skipped.
        const qint64 id = QString::fromUtf8(key.data(), qsizetype(key.size())).toLongLong(&ok);
        const std::optional<qsizetype> place = ok ? placeOf(id) : std::nullopt;
        const boost::json::object* entry = value.if_object();
        if (!place || !entry) {
            ++restored.skipped;
            continue;
        }
        const StockTakeLine& line = lineAt(*place);
        if (line.trackSerials) {
            const boost::json::value* list = entry->if_contains("serials");
            if (!list || !list->is_array()) {
                ++restored.skipped;
                continue;
            }
            OrderedSet<QString> found;
            // Non-string serials are dropped silently, and the entry still counts as applied.
            for (const auto& serial : list->get_array())
                if (serial.is_string()) found.insert(kit::json::toQString(serial.get_string()));
            setSerials(line, std::move(found));
            ++restored.applied;
            continue;
        }
        const boost::json::value* counted = entry->if_contains("counted");
        // A null "counted", as payload writes for a line without a count, is skipped here.
        if (!counted || !counted->is_number()) {
            ++restored.skipped;
            continue;
        }
        try {
            // setCount's refusals (negative, fractional on a whole-number line) count as skipped
            // rather than failing the restore. Applied lines become dirty through changeLine.
            setCount(line, counted->to_number<double>());
            ++restored.applied;
        } catch (const CountProblem&) {
            ++restored.skipped;
        }
    }
    return restored;
}

std::optional<qsizetype> StockCount::placeOf(qint64 id) const {
    if (auto found = byId_.constFind(id); found != byId_.constEnd()) return *found;
    return std::nullopt;
}

void StockCount::markSaved(const QList<qint64>& ids, quint64 revision) {
    for (qint64 id : ids)
        if (changedAt_.value(id) <= revision) dirty_.remove(id);
}

bool StockCount::isCounted(const StockTakeLine& line) const {
    if (!line.trackSerials) return counts_.contains(line.id);
    // A serial line counts as counted when it has any serial or the service already reported a
    // count.
    return !serials_.value(line.id).isEmpty() || line.counted.has_value();
}

std::optional<double> StockCount::countOf(const StockTakeLine& line) const {
    if (!isCounted(line)) return std::nullopt;
    if (!line.trackSerials) return counts_.value(line.id);
    // A serial line's count is the number of serials in its set.
    if (auto set = serials_.constFind(line.id); set != serials_.constEnd()) return double(set->size());
    return line.counted;
}

std::optional<double> StockCount::varianceOf(const StockTakeLine& line) const {
    auto count = countOf(line);
    if (!count) return std::nullopt;
    // For example, 8 counted against 10 expected gives -2.
    return *count - line.expected;
}

// Differences of 0.0005 or less are treated as none, absorbing floating rounding; an uncounted
// line (none) reads as 0.
bool StockCount::hasDifference(std::optional<double> variance) { return std::abs(variance.value_or(0)) > 0.0005; }

bool StockCount::passesNeedle(qsizetype place, const QString& needle, const QString& mode) const {
    if (!needle.isEmpty() && !searchText_[place].contains(needle)) return false;
    const StockTakeLine& line = lineAt(place);
    // The mode "uncounted" keeps lines not yet counted, and "variance" keeps lines with a
    // difference; any other mode keeps every line.
    if (mode == u"uncounted" && isCounted(line)) return false;
    if (mode == u"variance" && !hasDifference(varianceOf(line))) return false;
    return true;
}

bool StockCount::passes(qsizetype place, const QString& query, const QString& mode) const {
    return passesNeedle(place, needleOf(query), mode);
}

QList<qsizetype> StockCount::filterPlaces(const QString& query, const QString& mode) const {
    // The needle is derived once for the whole pass instead of once per line.
    const QString needle = needleOf(query);
    QList<qsizetype> out;
    for (qsizetype i = 0; i < take_.lines.size(); ++i)
        if (passesNeedle(i, needle, mode)) out.append(i);
    return out;
}

QList<StockTakeLine> StockCount::filter(const QString& query, const QString& mode) const {
    QList<StockTakeLine> out;
    for (qsizetype place : filterPlaces(query, mode)) out.append(lineAt(place));
    return out;
}

boost::json::object StockCount::payload() const {
    boost::json::object counts;
    // Only dirty lines are sent, each keyed by its decimal id, the form restore parses back.
    for (qint64 id : dirty_) {
        const StockTakeLine& line = lineAt(byId_.value(id));
        boost::json::object entry;
        if (line.trackSerials) {
            boost::json::array list;
            // A serial line always sends its whole set, in the set's order, never a count.
            for (const QString& serial : serials_.value(id)) list.push_back(kit::json::fromQString(serial));
            entry["serials"] = std::move(list);
        } else if (auto count = counts_.constFind(id); count != counts_.constEnd()) {
            entry["counted"] = *count;
        } else {
            // A dirty line with no count sends an explicit null.
            entry["counted"] = nullptr;
        }
        counts[QString::number(id).toStdString()] = std::move(entry);
    }
    boost::json::object body;
    body["counts"] = std::move(counts);
    return body;
}

QString StockCount::q(double number) {
    // Both 0 and -0.0 give "0", and a whole number below 1e21 has no decimals, for example 12.0
    // gives "12"; other values go to formatDouble.
    if (number == 0) return QStringLiteral("0");
    if (number == std::trunc(number) && std::abs(number) < 1e21) return QString::number(number, 'f', 0);
    return QString::fromStdString(kit::json::formatDouble(number));
}
