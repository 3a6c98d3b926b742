#include "kit/ui/keyed_list_view.h"

#include "kit/lists/keyed_diff.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/keyed_list_model.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>

namespace kit::ui {

KeyedListView::KeyedListView(QWidget* parent) : QListView(parent) {
    installAccessibility();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && (index.flags() & Qt::ItemIsEnabled)) emit rowActivated(index.row());
    });
}

void KeyedListView::setTiles(bool tiles, int gap) {
    tiles_ = tiles;
    setFlow(tiles ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(tiles);
    setUniformItemSizes(tiles);
    setSpacing(tiles ? gap / 2 : 0);
}

void KeyedListView::setModel(QAbstractItemModel* model) {
    if (auto* old = qobject_cast<KeyedListModelBase*>(this->model())) disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    if (auto* keyed = qobject_cast<KeyedListModelBase*>(model)) {
        connect(keyed, &KeyedListModelBase::aboutToUpdate, this, &KeyedListView::aboutToUpdate);
        connect(keyed, &KeyedListModelBase::updated, this, &KeyedListView::updated);
    }
}

int KeyedListView::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void KeyedListView::setCurrentRow(int place) {
    if (!model() || place < 0 || place >= model()->rowCount()) return;
    const QModelIndex at = model()->index(place, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
}

void KeyedListView::activateRow(int place) {
    if (!model() || place < 0 || place >= model()->rowCount()) return;
    setCurrentRow(place);
    if (currentIndex().flags() & Qt::ItemIsEnabled) emit rowActivated(place);
}

void KeyedListView::setRoomAround(int above, int below) {
    above = std::max(0, above);
    below = std::max(0, below);
    if (above == above_ && below == below_) return;
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    // Scrolled past the room above: the rows stay where they stand when it changes.
    const int keep = value > 0 && value >= above_ ? value + above - above_ : value;
    above_ = above;
    below_ = below;
    updateGeometries();
    bar->setValue(keep);
    viewport()->update();
    emit placed();
}

int KeyedListView::rowsHeight() const { return model() && model()->rowCount() > 0 ? contentsSize().height() : 0; }

int KeyedListView::verticalOffset() const { return QListView::verticalOffset() - above_; }

void KeyedListView::updateGeometries() {
    if (above_ == 0 && below_ == 0) {
        QListView::updateGeometries();
        emit placed();
        return;
    }
    // The base sets a range without the room, which would pull a view at the end up for a moment
    // (and tell everyone that watches the scroll): it lays out unheard, and only the final range
    // moves the view, when it must.
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    {
        const QSignalBlocker quiet(bar);
        QListView::updateGeometries();
        bar->setPageStep(viewport()->height());
        bar->setRange(0, std::max(0, above_ + rowsHeight() + below_ - viewport()->height()));
        bar->setValue(value);
    }
    if (bar->value() != value) emit bar->valueChanged(bar->value());
    emit placed();
}

void KeyedListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    emit placed();
}

void KeyedListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.isValid() && model() && hint == EnsureVisible && (above_ > 0 || below_ > 0)) {
        const int room = viewport()->height() - visualRect(index).height();
        if (index.row() == 0 && above_ <= room) {
            verticalScrollBar()->setValue(0);
            return;
        }
        if (index.row() == model()->rowCount() - 1 && below_ <= room) {
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            return;
        }
    }
    QListView::scrollTo(index, hint);
}

QModelIndex KeyedListView::topRow() const {
    // The first row under the top edge of the view (spacing may leave a gap above it).
    const int x = tiles_ ? spacing() + 1 : viewport()->width() / 2;
    for (int y = 0; y < std::min(viewport()->height(), 64); y += 2)
        if (const QModelIndex at = indexAt(QPoint(x, y)); at.isValid()) return at;
    return {};
}

void KeyedListView::aboutToUpdate(const kit::lists::KeyedDiff& diff) {
    const auto stays = [&diff](qsizetype old) { return old >= 0 && old < qsizetype(diff.newPlace.size()) && diff.newPlace[std::size_t(old)] >= 0; };
    // The row that stays nearest after old (or before it, at the end).
    const auto nearestKept = [&diff, &stays](qsizetype old) -> qsizetype {
        for (qsizetype i = old + 1; i < qsizetype(diff.newPlace.size()); ++i)
            if (stays(i)) return i;
        for (qsizetype i = old - 1; i >= 0; --i)
            if (stays(i)) return i;
        return -1;
    };

    placeWanted_ = -1;
    const int current = currentRow();
    if (current >= 0 && !stays(current)) {
        // Settled now, while the rows are as they were: the selection model would otherwise take
        // the row above, and a reader would hear that one first.
        const qsizetype next = nearestKept(current);
        if (next >= 0) {
            selectionModel()->setCurrentIndex(model()->index(int(next), 0), QItemSelectionModel::ClearAndSelect);
        } else {
            // Nothing stays: no current row until the new one at this place is in.
            selectionModel()->clearCurrentIndex();
            selectionModel()->clearSelection();
            placeWanted_ = current;
        }
    }

    anchor_ = -1;
    if (verticalScrollBar()->value() > 0) {
        if (const QModelIndex top = topRow(); top.isValid()) {
            const qsizetype kept = stays(top.row()) ? top.row() : nearestKept(top.row());
            if (kept >= 0) {
                // The row that stays, or the one that takes the place of the top row that goes.
                anchor_ = int(diff.newPlace[std::size_t(kept)]);
                anchorTop_ = visualRect(top).top();
            }
        }
    }
}

void KeyedListView::updated() {
    const int rows = model()->rowCount();
    if (placeWanted_ >= 0 && !currentIndex().isValid() && rows > 0)
        selectionModel()->setCurrentIndex(model()->index(std::min(placeWanted_, rows - 1), 0), QItemSelectionModel::ClearAndSelect);
    placeWanted_ = -1;
    if (anchor_ >= 0 && anchor_ < rows) {
        executeDelayedItemsLayout();
        const int moved = visualRect(model()->index(anchor_, 0)).top() - anchorTop_;
        if (moved != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
    }
    anchor_ = -1;
    // Without an active reader Qt tells the list's interface nothing of the change: it matches the
    // items it made to their rows again.
    if (!QAccessible::isActive()) {
        if (QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this); list && list->tableInterface()) {
            QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
            list->tableInterface()->modelChange(&reset);
        }
    }
}

void KeyedListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (event->modifiers() & ~Qt::KeypadModifier) break;
        if (currentIndex().isValid()) {
            if (currentIndex().flags() & Qt::ItemIsEnabled) emit rowActivated(currentIndex().row());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void KeyedListView::keyboardSearch(const QString&) {}

void KeyedListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // QListView repaints the whole view for any change in a column of rows; the item view's own
    // handling repaints the one row that changed.
    if (viewMode() == QListView::ListMode) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);  // NOLINT(bugprone-parent-virtual-call)
    } else {
        QListView::dataChanged(topLeft, bottomRight, roles);
    }
}

void KeyedListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A row's height may follow the width (a name on two lines), a tile's size does: Qt lays a
    // column of rows out again only for a new height.
    if (event->size().width() != event->oldSize().width()) scheduleDelayedItemsLayout();
}

}  // namespace kit::ui
