// A Qt list model over typed rows kept by key, for lists of uniform rows with one action (a count's
// lines, the product grid, pick lists): show it in a KeyedListView with a RowDelegate that paints
// the row.
//
// setRows(rows) takes the whole new list and tells the views only what changed, by the keyed
// difference: removed, moved and inserted rows, and dataChanged for the rows whose value differs,
// one row at a time (a view repaints that row only). A view's current row, its selection and
// its scroll place follow the row's key through every update.
//
//   struct CountRow {
//       qint64 id; QString name; QString count;
//       qint64 key() const { return id; }
//       QString accessibleName() const { return name + u", " + count; }   // what a reader says
//       bool operator==(const CountRow&) const = default;
//   };
//   auto* model = new kit::ui::KeyedListModel<CountRow>(this);
//   model->setRows(rowsOf(count));           // on every new state; the cost is what changed
#pragma once

#include "kit/lists/keyed_diff.h"

#include <QAbstractListModel>
#include <QString>
#include <algorithm>
#include <concepts>
#include <optional>
#include <utility>
#include <vector>

namespace kit::ui {

// A row of a model list: a key (row.key()), == and what a screen reader says of it.
template <typename Row>
concept ListRow = kit::lists::KeyedRow<Row> && requires(const Row& row) {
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

template <ListRow Row>
class KeyedListModel final : public KeyedListModelBase {
public:
    using Key = std::decay_t<decltype(std::declval<const Row&>().key())>;

    using KeyedListModelBase::KeyedListModelBase;

    // The whole list as it is now.
    void setRows(std::vector<Row> rows) {
        const kit::lists::KeyedDiff diff = kit::lists::keyedDiff(rows_, rows, kMaxMoves);
        if (diff.unchanged()) return;
        incoming_ = std::move(rows);
        apply(diff);
        incoming_.clear();
    }
    // One row with new values (the same key) at its place; nothing else is compared. A row of
    // another key there is an update of the whole list.
    void setRow(qsizetype place, Row row) {
        if (kit::lists::putRow(rows_, place, std::move(row), [this](std::vector<Row> rows) { setRows(std::move(rows)); })) tellChanged(place);
    }

    const std::vector<Row>& rows() const { return rows_; }
    const Row& row(qsizetype place) const { return rows_[std::size_t(place)]; }
    // The row of a view's index; null for another model's index or a place not held.
    const Row* rowAt(const QModelIndex& index) const {
        if (!index.isValid() || index.model() != this || index.row() >= int(rows_.size())) return nullptr;
        return &rows_[std::size_t(index.row())];
    }
    // The first place of that key.
    std::optional<qsizetype> placeOf(const Key& key) const {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].key() == key) return qsizetype(i);
        return std::nullopt;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        const Row* row = rowAt(index);
        if (!row || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
        return QString(row->accessibleName());
    }

protected:
    void eraseRows(qsizetype first, qsizetype count) override { rows_.erase(rows_.begin() + first, rows_.begin() + first + count); }
    void moveRow(qsizetype from, qsizetype to) override {
        if (from < to) std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
        else std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
    }
    void insertIncoming(qsizetype first, qsizetype count) override {
        rows_.insert(rows_.begin() + first, incoming_.begin() + first, incoming_.begin() + first + count);
    }
    void takeIncoming() override { rows_ = std::move(incoming_); }

private:
    std::vector<Row> rows_;
    std::vector<Row> incoming_;  // the new list while an update runs
};

}  // namespace kit::ui
