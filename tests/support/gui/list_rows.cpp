/*
 * Finds a visible item view by object or accessible name and reads each model row's column-0
 * display text. rowStartingWith prefix-matches on those texts, and pressRow clicks the matched row
 * through the view's viewport.
 */
#include "list_rows.h"

#include "snapshot.h"

#include <QAbstractItemView>
#include <QCoreApplication>

namespace kit_test {

QAbstractItemView* listNamed(QWidget* root, const QString& name) {
    for (auto* view : root->findChildren<QAbstractItemView*>())
        if (view->isVisible() && (view->objectName() == name || view->accessibleName() == name)) return view;
    return nullptr;
}

QStringList listRows(QWidget* root, const QString& name) {
    QAbstractItemView* view = listNamed(root, name);
    // The "<no list>" marker keeps a missing list from comparing equal to an empty one.
    if (!view || !view->model()) return {QStringLiteral("<no list>")};
    QStringList rows;
    for (int i = 0; i < view->model()->rowCount(); ++i) rows << view->model()->index(i, 0).data().toString();
    return rows;
}

int rowStartingWith(QWidget* root, const QString& name, const QString& text) {
    // Checked first so the marker row can never prefix-match text such as "<".
    if (!listNamed(root, name)) return -1;
    const QStringList rows = listRows(root, name);
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].startsWith(text)) return int(i);
    return -1;
}

bool pressRow(QWidget* root, const QString& name, const QString& text) {
    const int place = rowStartingWith(root, name, text);
    QAbstractItemView* view = listNamed(root, name);
    if (place < 0 || !view) return false;
    const QModelIndex at = view->model()->index(place, 0);
    view->scrollTo(at);
    // Lets the scroll take effect before visualRect is read, so the click lands where the row now
    // is.
    QCoreApplication::processEvents();
    clickAt(view->viewport(), view->visualRect(at).center());
    return true;
}

}  // namespace kit_test
