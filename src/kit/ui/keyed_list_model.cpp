/*
 * Tells Qt views how a keyed list changes while subclass hooks reshape the rows to match. apply
 * announces the diff through aboutToUpdate, then either tells each run of removed, moved and
 * inserted rows around eraseRows, moveRow and insertIncoming, or tells one layout change that
 * carries persistent indexes through newPlace. takeIncoming runs before any row is told changed,
 * so repaints read new values; updated comes last. rowsEnabled_ makes every row enabled or none.
 */
#include "kit/ui/keyed_list_model.h"

namespace kit::ui {

Qt::ItemFlags KeyedListModelBase::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return (rowsEnabled_ ? Qt::ItemIsEnabled : Qt::NoItemFlags) | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void KeyedListModelBase::setRowsEnabled(bool enabled) {
    if (enabled == rowsEnabled_) return;
    rowsEnabled_ = enabled;
    // An empty list has no range to tell.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

void KeyedListModelBase::tellChanged(qsizetype place) {
    const QModelIndex at = index(int(place));
    emit dataChanged(at, at);
}

void KeyedListModelBase::apply(const kit::lists::KeyedDiff& diff) {
    emit aboutToUpdate(diff);
    const qsizetype steps = qsizetype(diff.removed.size() + diff.inserted.size() + diff.moves.size());
    // A reorder with no moves listed cannot be told step by step, so it takes the layout path too.
    if (steps > kMaxSteps || (diff.reordered && diff.moves.empty())) {
        // One layout change: whatever a view holds follows its row to the new place, or lets go.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
        const QModelIndexList held = persistentIndexList();
        std::vector<qsizetype> to;
        to.reserve(std::size_t(held.size()));
        // Targets are read before takeIncoming, while rows still stand at their old places; a
        // negative newPlace means the row goes.
        for (const QModelIndex& index : held) to.push_back(diff.newPlace[std::size_t(index.row())]);
        takeIncoming();
        QModelIndexList moved;
        moved.reserve(held.size());
        for (const qsizetype place : to) moved.append(place >= 0 ? index(int(place)) : QModelIndex());
        changePersistentIndexList(held, moved);
        emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    } else {
        // Last run first, so runs before it keep their places.
        for (auto it = diff.removed.rbegin(); it != diff.removed.rend(); ++it) {
            beginRemoveRows({}, int(it->first), int(it->first + it->count - 1));
            eraseRows(it->first, it->count);
            endRemoveRows();
        }
        for (const kit::lists::Move& move : diff.moves) {
            // Qt names the row the moved one goes before, in the list before the move.
            const int before = int(move.to > move.from ? move.to + 1 : move.to);
            beginMoveRows({}, int(move.from), int(move.from), {}, before);
            moveRow(move.from, move.to);
            endMoveRows();
        }
        for (const kit::lists::Span& span : diff.inserted) {
            beginInsertRows({}, int(span.first), int(span.first + span.count - 1));
            insertIncoming(span.first, span.count);
            endInsertRows();
        }
        takeIncoming();
    }
    if (qsizetype(diff.changed.size()) <= kRowsToldOneByOne) {
        for (const qsizetype place : diff.changed) tellChanged(place);
    } else {
        // Over kRowsToldOneByOne rows, so changed is not empty here.
        emit dataChanged(index(int(diff.changed.front())), index(int(diff.changed.back())));
    }
    emit updated();
}

}  // namespace kit::ui
