/*
 * Builds the accessibility interfaces for a keyed list view and for the frame around it.
 * ListAccessible presents each row of the view's model as a child. It makes ListItem interfaces
 * only when asked, registers them with QAccessible, and keeps their ids in items_ under the row
 * each last matched. A model change only sets a flag; the next item lookup then rematches every
 * kept item to its persistent index's current row. FrameAccessible reorders a frame's widget
 * children so the header reads before the view and the footer after it.
 */
#include "kit/ui/keyed_list_accessible.h"

#include "kit/nav/navigator.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/keyed_list_frame.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/live_accessible.h"

#include <QAccessible>
#include <QHash>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QScrollBar>

namespace kit::ui {

namespace {

class ListItem;

// The view's own interface: a list that is also a one-column table. It deletes, on destruction,
// every item id it still keeps.
class ListAccessible final : public LiveAccessible, public QAccessibleTableInterface {
public:
    explicit ListAccessible(KeyedListView* view) : LiveAccessible(view, QAccessible::List) {}
    // Items stay registered with QAccessible until deleted by id; rematch deletes the items it
    // drops, and this deletes the rest, since each holds a pointer back to this list.
    ~ListAccessible() override {
        for (const QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
    }

    KeyedListView* view() const { return static_cast<KeyedListView*>(widget()); }
    // Yields nullptr once the view is gone, so rows() and everything built on it report 0.
    QAbstractItemModel* model() const { return isValid() ? view()->model() : nullptr; }
    int rows() const {
        QAbstractItemModel* m = model();
        return m ? m->rowCount() : 0;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return LiveAccessible::interface_cast(type);
    }

    // The rows are the list's children; its scroll bars and viewport are not read.
    int childCount() const override { return rows(); }
    QAccessibleInterface* child(int index) const override { return item(index); }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!isValid()) return nullptr;
        // The point arrives in screen coordinates; indexAt wants viewport coordinates, so it is
        // mapped through the viewport first.
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? item(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!isValid() || !view()->hasFocus()) return nullptr;
        // With no current row, currentIndex() is invalid and its row is -1, which item() rejects,
        // so nullptr comes back.
        return item(view()->currentIndex().row());
    }

    // The item of the row at place: the one made before while it still stands for that row.
    QAccessibleInterface* item(int place) const;

    // Table: one column, a row per row of the model.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Only column 0 holds cells; asking for column 1 of row 3 yields nullptr.
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? item(row) : nullptr; }
    // With one column, the count of selected cells equals the count of selected rows.
    int selectedCellCount() const override { return int(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows())
            if (QAccessibleInterface* cell = item(row)) cells << cell;
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return isValid() ? 1 : 0; }
    int rowCount() const override { return rows(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> out;
        if (!isValid() || !view()->selectionModel()) return out;
        for (const QModelIndex& index : view()->selectionModel()->selectedRows()) out << index.row();
        return out;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        // The empty parent index asks about top-level rows, the only ones this list shows.
        return isValid() && view()->selectionModel() && view()->model() && view()->selectionModel()->isRowSelected(row, {});
    }
    // The one selected row is the current one.
    bool selectRow(int row) override {
        // Only rows 0 to rows()-1 are taken: for a list of 5 rows, selectRow(5) returns false and
        // leaves the view alone. The view must also be topmost for Navigator.
        if (!isValid() || row < 0 || row >= rows() || !Navigator::isTopmost(view())) return false;
        view()->setCurrentRow(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    // Selection follows the current row, so nothing can be unselected or chosen by column on its
    // own; these report failure.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Rows came, went or moved: the items made are matched to their rows' places when next asked.
    void modelChange(QAccessibleTableModelChangeEvent*) override { moved_ = true; }

private:
    // Each item made goes to its row's place now, or goes with its row.
    void rematch() const;

    // Every item made, by the place its row had when it was last matched.
    mutable QHash<int, QAccessible::Id> items_;
    // Set by modelChange and cleared first thing in rematch; while it is set, item() rematches
    // before trusting items_.
    mutable bool moved_ = false;
};

// One row's interface, with no QObject of its own. It holds the list and a persistent index, which
// Qt moves along with the row and invalidates when the row is removed.
class ListItem final : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    ListItem(const ListAccessible* list, const QModelIndex& index) : list_(list), index_(index) {}

    const QPersistentModelIndex& index() const { return index_; }
    KeyedListView* view() const { return list_->view(); }

    // After the view gets another model, the old items fail the model comparison and answer as
    // gone, even where their indexes survive.
    bool isValid() const override { return list_->isValid() && index_.isValid() && index_.model() == view()->model(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return isValid() ? list_->window() : nullptr; }
    // parent() must return a non-const pointer, while the item holds the list as const.
    QAccessibleInterface* parent() const override { return const_cast<ListAccessible*>(list_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        // A model's AccessibleTextRole wins over its display text: a row showing "3" with
        // accessible text "Three unread" is named "Three unread".
        const QVariant said = index_.data(Qt::AccessibleTextRole);
        return said.isValid() ? said.toString() : index_.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // A row the view gives no valid rectangle has an empty rect; otherwise the box moves from
        // viewport to screen coordinates and keeps its size.
        const QRect box = view()->visualRect(index_);
        if (!box.isValid()) return {};
        return {view()->viewport()->mapToGlobal(box.topLeft()), box.size()};
    }
    QAccessible::Role role() const override { return isValid() ? QAccessible::ListItem : QAccessible::NoRole; }
    QAccessible::State state() const override {
        // Invalid items report goneState() instead of reading a model they no longer belong to.
        if (!isValid()) return goneState();
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        s.selected = view()->selectionModel() && view()->selectionModel()->isSelected(index_);
        s.focused = view()->hasFocus() && view()->currentIndex() == index_;
        // The row reads as disabled when either the model's flags or the whole view disable it.
        if (!(index_.flags() & Qt::ItemIsEnabled) || !view()->isEnabled()) s.disabled = true;
        // A hidden view marks every row invisible; a shown view marks offscreen those rows whose
        // rectangle misses the viewport, such as row 40 when only rows 0 to 20 fit.
        if (!view()->isVisible()) s.invisible = true;
        else if (!view()->visualRect(index_).intersects(view()->viewport()->rect())) s.offscreen = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // Table cell: the row's place in a list of one column.
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return isValid() ? 0 : -1; }
    int rowIndex() const override { return isValid() ? index_.row() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // One action: the row's, as Return on it.
    QStringList actionNames() const override {
        // Disabled or gone rows offer no action, so assistive tools list nothing to press.
        if (!isValid() || state().disabled) return {};
        return {pressAction()};
    }
    void doAction(const QString& action) override {
        // The checks run again at call time, since the row may have gone or been disabled after
        // the names were read. The view then acts on the row at its present place.
        if (action != pressAction() || !isValid() || state().disabled || !Navigator::isTopmost(view())) return;
        view()->activateRow(index_.row());
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction()) return {QStringLiteral("Return")};
        return {};
    }

private:
    // Not owned; the list deletes its items before it goes, so this stays usable for an item's
    // lifetime.
    const ListAccessible* list_;
    QPersistentModelIndex index_;
};

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The role and parent checks come before the static_cast, so an interface from elsewhere is
    // never read as a ListItem.
    if (!isValid() || !child || !child->isValid() || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
    return static_cast<const ListItem*>(child)->index().row();
}

void ListAccessible::rematch() const {
    // Cleared first, so the item() calls that follow do not rematch again.
    moved_ = false;
    QHash<int, QAccessible::Id> now;
    for (const QAccessible::Id id : std::as_const(items_)) {
        // An id already deleted elsewhere yields nullptr and is dropped from the table.
        auto* made = static_cast<ListItem*>(QAccessible::accessibleInterface(id));
        if (!made) continue;
        // Each valid item goes under its row's present place; an item whose row went, or a second
        // item for a row already taken, is deleted. For example, items kept under 2 and 5 land
        // under 3 and 6 after a row is inserted at 0.
        if (made->isValid() && !now.contains(made->index().row())) {
            now.insert(made->index().row(), id);
        } else {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    items_ = std::move(now);
}

QAccessibleInterface* ListAccessible::item(int place) const {
    // Out-of-range places make nothing, so items_ never holds a place beyond the model's rows at
    // creation time.
    if (!isValid() || place < 0 || place >= rows()) return nullptr;
    if (moved_) rematch();
    if (const auto kept = items_.constFind(place); kept != items_.constEnd()) {
        auto* made = static_cast<ListItem*>(QAccessible::accessibleInterface(*kept));
        // A kept item is reused only while its persistent row still equals place.
        if (made && made->isValid() && made->index().row() == place) return made;
        // The list changed without a word (a model of another kind): match them all again.
        rematch();
        if (const auto found = items_.constFind(place); found != items_.constEnd())
            return QAccessible::accessibleInterface(*found);
    }
    // Column 0 is the list's only column. The item is registered with QAccessible, and its id is
    // kept under place for the next lookup.
    auto* made = new ListItem(this, view()->model()->index(place, 0));
    items_.insert(place, QAccessible::registerAccessibleInterface(made));
    return made;
}

// A framed list reads as it shows: its header, the list, its footer (what stands above the rows
// is drawn over them, so Qt's own order of the frame's children would put the list first).
class FrameAccessible final : public LiveAccessible {
public:
    explicit FrameAccessible(KeyedListFrame* frame) : LiveAccessible(frame, QAccessible::Client) {}

    // The header, view and footer come first, with any absent one skipped. Every other non-window
    // child widget follows in child order, each listed once.
    QList<QWidget*> parts() const {
        QList<QWidget*> out;
        if (!isValid()) return out;
        auto* frame = static_cast<KeyedListFrame*>(widget());
        for (QWidget* part : {frame->header(), static_cast<QWidget*>(frame->view()), frame->footer()})
            if (part) out << part;
        for (QObject* object : frame->children())
            if (auto* other = qobject_cast<QWidget*>(object); other && !other->isWindow() && !out.contains(other)) out << other;
        return out;
    }
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> all = parts();
        // A negative or too-large index gives nullptr rather than indexing past parts().
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->isValid() || !child->object() || !child->object()->isWidgetType()) return -1;
        // -1 when the child has no widget or is not one of parts().
        return int(parts().indexOf(static_cast<QWidget*>(child->object())));
    }
};

}  // namespace

QAccessibleInterface* makeKeyedListAccessible(KeyedListView* view) { return new ListAccessible(view); }

QAccessibleInterface* makeKeyedListFrameAccessible(KeyedListFrame* frame) { return new FrameAccessible(frame); }

}  // namespace kit::ui
