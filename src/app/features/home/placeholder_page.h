// The body of a page that another part of the client has not built yet: a top bar with the page's
// title and a line saying the page is coming. Each stand-in lives in the real page's own file and
// either fills itself with it or derives from PlaceholderPage.
#pragma once

#include <QString>
#include <QWidget>

namespace placeholder_page {

// Makes page a themed page titled title; its object name becomes objectName (the screen's class).
void fill(QWidget* page, const QString& objectName, const QString& title);

}  // namespace placeholder_page

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
    QString title() const { return title_; }

private:
    QString title_;
};
