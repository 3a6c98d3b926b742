// The body of a page that another part of the client has not built yet: a top bar with the page's
// title and a line saying the page is coming. Each placeholder screen fills itself with it.
#pragma once

#include <QString>

class QWidget;

namespace placeholder_page {

// Makes page a themed page titled title; its object name becomes objectName (the screen's class).
void fill(QWidget* page, const QString& objectName, const QString& title);

}  // namespace placeholder_page
