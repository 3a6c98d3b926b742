// A page's menu of text entries in a sheet over the page (a menu under the button that opened it is
// app/widgets/anchored_menu.h).
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace menus {

// Entries of a page's menu; a disabled entry is shown but cannot be chosen.
struct MenuEntry {
    QString text;
    bool enabled = true;
};

// Shows the entries in a sheet over the page and answers the position of the one chosen, or none.
QCoro::Task<std::optional<int>> showMenu(const QWidget* anchor, QList<MenuEntry> entries);

}  // namespace menus
