// The bar at the top of a back-office page, and the page laid out under it.
#pragma once

#include "app/widgets/ui.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

class QLabel;
class QToolButton;

// The bar at the top of a page: a back button while the page has one below it in its navigator,
// the title, and icon actions at the end.
class PageBar : public QWidget {
    Q_OBJECT
public:
    explicit PageBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return title_; }
    QToolButton* backButton() const { return back_; }
    // An icon button named and tipped by tooltip.
    QToolButton* addAction(ui::Glyph icon, const QString& tooltip, std::function<void()> onPress);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* page() const;
    void restyle();

    QToolButton* back_;
    QLabel* title_;
    QList<std::pair<QToolButton*, ui::Glyph>> actions_;
};

namespace page_bar {

// Makes page a page of the theme laid out as a column (page->layout(), no margins) whose first
// row is a PageBar with the title; answers the bar.
PageBar* setUpPage(QWidget* page, const QString& title);

}  // namespace page_bar
