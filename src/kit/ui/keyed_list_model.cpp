#include "kit/ui/keyed_list_model.h"

namespace kit::ui {

Qt::ItemFlags KeyedListModelBase::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void KeyedListModelBase::tellChanged(qsizetype place) {
    const QModelIndex at = index(int(place));
    emit dataChanged(at, at);
}

void KeyedListModelBase::apply(const kit::lists::KeyedDiff& diff) {
    emit aboutToUpdate(diff);
    for (auto it = diff.removed.rbegin(); it != diff.removed.rend(); ++it) {
        beginRemoveRows({}, int(it->first), int(it->first + it->count - 1));
        eraseRows(it->first, it->count);
        endRemoveRows();
    }
    if (diff.reordered && !diff.moves.empty()) {
        for (const kit::lists::Move& move : diff.moves) {
            // Qt names the row the moved one goes before, in the list before the move.
            const int before = int(move.to > move.from ? move.to + 1 : move.to);
            beginMoveRows({}, int(move.from), int(move.from), {}, before);
            moveRow(move.from, move.to);
            endMoveRows();
        }
    } else if (diff.reordered) {
        // Each kept row's place among the kept ones in the new order.
        std::vector<qsizetype> keptBefore(diff.oldPlace.size() + 1, 0);
        for (std::size_t i = 0; i < diff.oldPlace.size(); ++i) keptBefore[i + 1] = keptBefore[i] + (diff.oldPlace[i] >= 0 ? 1 : 0);
        std::vector<qsizetype> order;
        order.reserve(diff.newPlace.size());
        for (const qsizetype to : diff.newPlace)
            if (to >= 0) order.push_back(keptBefore[std::size_t(to)]);
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList held = persistentIndexList();
        QModelIndexList moved;
        moved.reserve(held.size());
        for (const QModelIndex& index : held) moved.append(this->index(int(order[std::size_t(index.row())])));
        reorderRows(order);
        changePersistentIndexList(held, moved);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    for (const kit::lists::Span& span : diff.inserted) {
        beginInsertRows({}, int(span.first), int(span.first + span.count - 1));
        insertIncoming(span.first, span.count);
        endInsertRows();
    }
    takeIncoming();
    if (qsizetype(diff.changed.size()) <= kRowsToldOneByOne) {
        for (const qsizetype place : diff.changed) tellChanged(place);
    } else {
        emit dataChanged(index(int(diff.changed.front())), index(int(diff.changed.back())));
    }
    emit updated();
}

}  // namespace kit::ui
