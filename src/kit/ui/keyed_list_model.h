// A Qt list model over typed rows kept by key, for lists of uniform rows with one action (a count's
// lines, the product grid, pick lists, the paged lists): show it in a KeyedListView with a
// RowDelegate that paints the row.
//
// setRows(rows) takes the whole new list and tells the views only what changed, by the keyed
// difference: removed, moved and inserted rows, and dataChanged for the rows whose value differs,
// one row at a time (a view repaints that row only). A view's current row, its selection and
// its scroll place follow the row's key through every update.
//
// The model knows where each key stands (placeOf answers from an index, not a search), and can
// show only the rows that pass a filter: setFilter(passes) shows those, a new filter tells the
// views only which rows came and went, and one row set by its key (setRowOf) joins or leaves what
// shows by itself, at the cost of that row.
//
//   struct CountRow {
//       qint64 id; QString name; QString count; bool counted;
//       qint64 key() const { return id; }
//       QString accessibleName() const { return name + u", " + count; }   // what a reader says
//       bool operator==(const CountRow&) const = default;
//   };
//   auto* model = new kit::ui::KeyedListModel<CountRow>(this);
//   model->setRows(rowsOf(count));           // on every new state; the cost is what changed
//   model->setFilter([](const CountRow& row) { return !row.counted; });   // "Not counted"
//   model->setRowOf(rowOf(line));            // one line counted: it leaves what shows
#pragma once

#include "kit/lists/keyed_diff.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <algorithm>
#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kit::ui {

// A row that says what a screen reader reads of it (else the model is given a naming function).
template <typename Row>
concept NamedRow = requires(const Row& row) {
    { row.accessibleName() } -> std::convertible_to<QString>;
};

// What a view needs of every keyed model, whatever its rows.
class KeyedListModelBase : public QAbstractListModel {
    Q_OBJECT
public:
    // An update of more steps than this (runs of rows removed or inserted, moves) is told as one
    // layout change: a view then lays out once, not once per step (a search keystroke on a long
    // list removes hundreds of runs).
    static constexpr qsizetype kMaxSteps = 16;
    static constexpr qsizetype kMaxMoves = kMaxSteps;
    // More changed rows than this are told as one range (the view repaints what shows).
    static constexpr qsizetype kRowsToldOneByOne = 64;

    using QAbstractListModel::QAbstractListModel;

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Off: no row takes its action (its page is busy); the list still scrolls and keeps its
    // current row, and a painter sees the rows without QStyle::State_Enabled. Every row is
    // told changed when it flips.
    void setRowsEnabled(bool enabled);
    bool rowsEnabled() const { return rowsEnabled_; }

signals:
    // Before an update's first step, with all it will do: a view settles its current row and
    // notes its scroll place by it.
    void aboutToUpdate(const kit::lists::KeyedDiff& diff);
    // After the update: every row holds its new value.
    void updated();

protected:
    // Tells the views each step of diff while the rows change under these hooks.
    void apply(const kit::lists::KeyedDiff& diff);
    // The row at place tells its new value.
    void tellChanged(qsizetype place);

    virtual void eraseRows(qsizetype first, qsizetype count) = 0;
    virtual void moveRow(qsizetype from, qsizetype to) = 0;
    // Inserts the incoming rows of new places [first, first + count).
    virtual void insertIncoming(qsizetype first, qsizetype count) = 0;
    // Every row takes its incoming value.
    virtual void takeIncoming() = 0;

private:
    bool rowsEnabled_ = true;
};

template <kit::lists::KeyedRow Row>
class KeyedListModel final : public KeyedListModelBase {
public:
    using Key = std::decay_t<decltype(std::declval<const Row&>().key())>;
    // Whether a row shows.
    using Filter = std::function<bool(const Row&)>;
    // What a reader hears of a row.
    using Naming = std::function<QString(const Row&)>;

    using KeyedListModelBase::KeyedListModelBase;

    // The whole list as it is now (the filter picks what of it shows).
    void setRows(std::vector<Row> rows) {
        std::optional<std::vector<qsizetype>> passing;
        if (filter_) passing = passingOf(rows);
        change(&rows, std::move(passing));
    }
    // One row with new values (the same key) at its place among those shown; nothing else is
    // compared. A row of another key there is an update of the whole list. A row the filter no
    // longer lets through leaves what shows.
    void setRow(qsizetype place, Row row) {
        if (place < 0 || place >= shownCount()) return;
        const qsizetype at = showsSome_ ? shown_[std::size_t(place)] : place;
        if (!(rows_[std::size_t(at)].key() == row.key())) {
            std::vector<Row> next = rows_;
            next[std::size_t(at)] = std::move(row);
            setRows(std::move(next));
            return;
        }
        putAt(at, std::move(row));
    }
    // The row of row's key with its new values, wherever it stands, shown or not: it joins or
    // leaves what shows as the filter says. False when no row has that key.
    bool setRowOf(Row row) {
        const std::optional<qsizetype> at = indexOf(row.key());
        if (!at) return false;
        putAt(*at, std::move(row));
        return true;
    }
    // Shows only the rows that pass (none: every row). Call it again when what it asks changed
    // (a search text): the views hear which rows came and went.
    void setFilter(Filter passes) {
        filter_ = std::move(passes);
        std::optional<std::vector<qsizetype>> passing;
        if (filter_) passing = passingOf(rows_);
        change(nullptr, std::move(passing));
    }
    bool filtered() const { return bool(filter_); }
    // What a reader hears of each row (the display and accessible text); by default a row's
    // accessibleName().
    void setNaming(Naming naming) {
        naming_ = std::move(naming);
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    }
    const Naming& naming() const { return naming_; }

    // Every row, shown or not, in order.
    const std::vector<Row>& rows() const { return rows_; }
    // The rows shown.
    qsizetype shownCount() const {
        if (stepping_) return qsizetype(steps_.size());
        return showsSome_ ? qsizetype(shown_.size()) : qsizetype(rows_.size());
    }
    // The row shown at place.
    const Row& row(qsizetype place) const {
        if (stepping_) return *steps_[std::size_t(place)];
        return rows_[std::size_t(showsSome_ ? shown_[std::size_t(place)] : place)];
    }
    // The row of a view's index; null for another model's index or a place not held.
    const Row* rowAt(const QModelIndex& index) const {
        if (!index.isValid() || index.model() != this || index.row() >= shownCount()) return nullptr;
        return &row(index.row());
    }
    // Where the first row of that key shows; none when no row has it or the filter hides it.
    // Answered from an index of the keys, made again only after the keys changed.
    std::optional<qsizetype> placeOf(const Key& key) const {
        const std::optional<qsizetype> at = indexOf(key);
        if (!at || !showsSome_) return at;
        if (shownAtStale_) {
            shownAt_.assign(rows_.size(), -1);
            for (std::size_t i = 0; i < shown_.size(); ++i) shownAt_[std::size_t(shown_[i])] = qsizetype(i);
            shownAtStale_ = false;
        }
        const qsizetype place = shownAt_[std::size_t(*at)];
        if (place < 0) return std::nullopt;
        return place;
    }
    // The row of that key, shown or not; null when none has it.
    const Row* rowOf(const Key& key) const {
        const std::optional<qsizetype> at = indexOf(key);
        return at ? &rows_[std::size_t(*at)] : nullptr;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(shownCount()); }
    QVariant data(const QModelIndex& index, int role) const override {
        const Row* row = rowAt(index);
        if (!row || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
        if (naming_) return naming_(*row);
        if constexpr (NamedRow<Row>) return QString(row->accessibleName());
        return {};
    }

protected:
    void eraseRows(qsizetype first, qsizetype count) override { steps_.erase(steps_.begin() + first, steps_.begin() + first + count); }
    void moveRow(qsizetype from, qsizetype to) override {
        if (from < to) std::rotate(steps_.begin() + from, steps_.begin() + from + 1, steps_.begin() + to + 1);
        else std::rotate(steps_.begin() + to, steps_.begin() + from, steps_.begin() + from + 1);
    }
    void insertIncoming(qsizetype first, qsizetype count) override {
        std::vector<const Row*> in;
        in.reserve(std::size_t(count));
        for (qsizetype j = first; j < first + count; ++j) in.push_back(&incomingAt(j));
        steps_.insert(steps_.begin() + first, in.begin(), in.end());
    }
    void takeIncoming() override {
        steps_.clear();
        stepping_ = false;
        if (source_ == &incoming_) rows_ = std::move(incoming_);
        incoming_.clear();
        source_ = nullptr;
        shown_ = std::move(incomingShown_);
        incomingShown_.clear();
        showsSome_ = incomingSome_;
        shownAtStale_ = true;
    }

private:
    // The places of rows that pass the filter.
    std::vector<qsizetype> passingOf(const std::vector<Row>& rows) const {
        std::vector<qsizetype> passing;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (filter_(rows[i])) passing.push_back(qsizetype(i));
        return passing;
    }
    // The row at new place j of an update.
    const Row& incomingAt(qsizetype j) const {
        return (*source_)[std::size_t(incomingSome_ ? incomingShown_[std::size_t(j)] : j)];
    }

    // The list becomes rows (null: the rows stay) of which passing show (none: all), the views told
    // what changed in what shows.
    void change(std::vector<Row>* rows, std::optional<std::vector<qsizetype>> passing) {
        const std::vector<Row>& next = rows ? *rows : rows_;
        const auto newCount = passing ? qsizetype(passing->size()) : qsizetype(next.size());
        const auto newAt = [&next, &passing](qsizetype j) -> const Row& {
            return next[std::size_t(passing ? (*passing)[std::size_t(j)] : j)];
        };
        const kit::lists::KeyedDiff diff = kit::lists::keyedDiffAt(
            shownCount(), [this](qsizetype i) -> const Row& { return row(i); }, newCount, newAt, [](const Row& r) { return r.key(); }, kMaxMoves);
        // The index of the keys holds while every key stays where it stood.
        if (rows && (showsSome_ || passing ? !sameKeys(*rows) : !diff.removed.empty() || !diff.inserted.empty() || diff.reordered))
            indexed_ = false;
        if (diff.unchanged()) {
            // What shows stays; the rows hidden may hold new values.
            if (rows) rows_ = std::move(*rows);
            showsSome_ = passing.has_value();
            shown_ = passing ? std::move(*passing) : std::vector<qsizetype>{};
            shownAtStale_ = true;
            return;
        }
        steps_.clear();
        steps_.reserve(std::size_t(std::max(shownCount(), newCount)));
        for (qsizetype i = 0; i < shownCount(); ++i) steps_.push_back(&row(i));
        if (rows) incoming_ = std::move(*rows);
        source_ = rows ? &incoming_ : &rows_;
        incomingSome_ = passing.has_value();
        incomingShown_ = passing ? std::move(*passing) : std::vector<qsizetype>{};
        stepping_ = true;
        apply(diff);
    }

    // The row at place in rows_ takes these values (its key stays); what shows follows.
    void putAt(qsizetype at, Row row) {
        Row& held = rows_[std::size_t(at)];
        if (!filter_) {
            if (held == row) return;
            held = std::move(row);
            tellChanged(at);
            return;
        }
        const std::optional<qsizetype> place = placeOfRowAt(at);
        const bool passes = filter_(row);
        const bool differs = !(held == row);
        if (place && passes) {
            if (!differs) return;
            held = std::move(row);
            tellChanged(*place);
            return;
        }
        if (!place && !passes) {
            held = std::move(row);
            return;
        }
        // It joins or leaves what shows: one step, the views told as for any update.
        held = std::move(row);
        std::vector<qsizetype> passing = shown_;
        if (place) {
            passing.erase(passing.begin() + *place);
        } else {
            passing.insert(std::lower_bound(passing.begin(), passing.end(), at), at);
        }
        change(nullptr, std::move(passing));
    }

    std::optional<qsizetype> placeOfRowAt(qsizetype at) const {
        const auto found = std::lower_bound(shown_.begin(), shown_.end(), at);
        if (found == shown_.end() || *found != at) return std::nullopt;
        return qsizetype(found - shown_.begin());
    }

    // The place in rows_ of the first row of key.
    std::optional<qsizetype> indexOf(const Key& key) const {
        if (!indexed_) {
            index_.clear();
            index_.reserve(qsizetype(rows_.size()));
            for (std::size_t i = rows_.size(); i-- > 0;) index_.insert(rows_[i].key(), qsizetype(i));
            indexed_ = true;
        }
        const auto found = index_.constFind(key);
        if (found == index_.constEnd()) return std::nullopt;
        return *found;
    }
    bool sameKeys(const std::vector<Row>& rows) const {
        if (rows.size() != rows_.size()) return false;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!(rows[i].key() == rows_[i].key())) return false;
        return true;
    }

    std::vector<Row> rows_;
    Filter filter_;
    Naming naming_;
    bool showsSome_ = false;        // what shows is shown_, not every row
    std::vector<qsizetype> shown_;  // the places in rows_ that show, ascending
    mutable QHash<Key, qsizetype> index_;  // key to its first place in rows_
    mutable bool indexed_ = false;
    mutable std::vector<qsizetype> shownAt_;  // with a filter: per place in rows_, its place shown or -1
    mutable bool shownAtStale_ = true;
    // While an update runs: the rows as the views see them at each step, where the new list is
    // read from, and which of it will show.
    std::vector<const Row*> steps_;
    bool stepping_ = false;
    std::vector<Row> incoming_;
    const std::vector<Row>* source_ = nullptr;
    bool incomingSome_ = false;
    std::vector<qsizetype> incomingShown_;
};

}  // namespace kit::ui
