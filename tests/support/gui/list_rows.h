// A model list (a kit::ui::KeyedListView: the product grid, a pick list) as a user meets it: the
// rows a reader hears, in order, and a click on one of them through the window.
#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace kit_test {

// The visible list view inside root whose object name or accessible name is name; null for none.
QAbstractItemView* listNamed(QWidget* root, const QString& name);
// What a reader hears of each of its rows, in order; {"<no list>"} when there is none.
QStringList listRows(QWidget* root, const QString& name);
// The place of its first row whose text starts with text; -1 for none.
int rowStartingWith(QWidget* root, const QString& name, const QString& text);
// Scrolls that row into view and clicks its middle through the window. False when there is none.
bool pressRow(QWidget* root, const QString& name, const QString& text);

}  // namespace kit_test
