// What assistive technology meets of a KeyedListView: a list with one item per row of its model
// (every row, not only those in view), each named by its row, at its place among them ("N of M"),
// with a table interface for readers that ask by row. An item's "Press" action does what Return
// does on it: the row becomes the current one and takes its one action (Qt's own items offer only
// "Toggle", which selects a row and does nothing else, so a switch or voice control could never
// act on one). An item follows its row through moves and changes of the list and answers nothing
// once its row has gone; the list answers nothing once its view has gone, as every interface of
// the kit (kit::ui::LiveAccessible).
#pragma once

class QAccessibleInterface;

namespace kit::ui {

class KeyedListFrame;
class KeyedListView;

// The interfaces of a view and of a frame around one, for the kit's accessibility factory. A
// frame's children read in the order they show: its header, the list, its footer.
QAccessibleInterface* makeKeyedListAccessible(KeyedListView* view);
QAccessibleInterface* makeKeyedListFrameAccessible(KeyedListFrame* frame);

}  // namespace kit::ui
