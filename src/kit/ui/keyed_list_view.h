// The view of a KeyedListModel: one column of rows, or tiles side by side that wrap (the product
// grid). Rows are painted by a RowDelegate, so the list costs the same at 30 rows as at 3,000: a
// change repaints its row, a scroll paints what comes into view, and no widget is made per row.
//
// What a user holds stays through every update of the model:
// - the current row (the keyboard's place, also the selected row) follows its key; when its row
//   goes, the current row is the next row that stays (the one before it at the end), so the list
//   keeps the focus and never jumps to its top;
// - the scroll place: once the view has left the top, the row at the top of the view stays where
//   it is when rows above it come or go; a view at the top stays at the top.
// Every row can be reached by keys (arrows, Page Up and Down, Home and End) and by a screen
// reader: to assistive technology the list has one item per row, named by what the model says of
// the row, so a reader says "N of M" and finds any row (kit/ui/keyed_list_accessible.h).
//
// A row's one action runs on a click, Enter, Return or Space, and on its item's accessible "Press":
// rowActivated(place), never for a row the model holds disabled
// (KeyedListModelBase::setRowsEnabled). Typed letters do not jump to a row (a keyboard-wedge
// scanner types into the page).
//
//   auto* view = new kit::ui::KeyedListView(this);
//   view->setModel(model);
//   view->setItemDelegate(new CountRowPainter(model, view));
//   connect(view, &kit::ui::KeyedListView::rowActivated, this, [this, model](int place) { edit(model->row(place)); });
#pragma once

#include <QListView>

namespace kit::lists {
struct KeyedDiff;
}

namespace kit::ui {

class KeyedListView : public QListView {
    Q_OBJECT
public:
    explicit KeyedListView(QWidget* parent = nullptr);

    // Tiles side by side, as many as the width holds, wrapping to the next line, gap apart;
    // their size is the delegate's for the view's width (all tiles one size). Off: one column.
    void setTiles(bool tiles, int gap = 0);
    bool tiles() const { return tiles_; }

    // Takes a KeyedListModel (any other model shows without its guarantees).
    void setModel(QAbstractItemModel* model) override;

    // The current row's place, or -1; setting it selects that row and shows it.
    int currentRow() const;
    void setCurrentRow(int place);
    // The row's action as Return on it (a reader's "Press"): it becomes the current row and, when
    // enabled, takes its action.
    void activateRow(int place);

    // Room in the scrolled space above the first row and below the last, for what stands there
    // (a header and a footer, KeyedListFrame): the rows start that far down and the list scrolls
    // that much further. Room that grows or shrinks above a view scrolled past it keeps the rows
    // where they stand.
    void setRoomAround(int above, int below);
    int roomAbove() const { return above_; }
    int roomBelow() const { return below_; }
    // The height of the rows as laid out, the room left out.
    int rowsHeight() const;
    // The first row shows with the room above it, the last with the room below it, when the
    // view holds both.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // The row's one action: a click on it, or Enter, Return or Space on the current row (an
    // enabled one).
    void rowActivated(int place);
    // The rows were laid out or scrolled: what stands in the room moves with them.
    void placed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = QList<int>()) override;
    void resizeEvent(QResizeEvent* event) override;
    int verticalOffset() const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void aboutToUpdate(const kit::lists::KeyedDiff& diff);
    void updated();
    QModelIndex topRow() const;

    bool tiles_ = false;
    int placeWanted_ = -1;  // the current row went with nothing left to follow: the row at this place
    int anchor_ = -1;       // the row at the top of the view, in the new list
    int anchorTop_ = 0;     // where its top stood in the view
    int above_ = 0;         // room above the first row
    int below_ = 0;         // and below the last
};

}  // namespace kit::ui
