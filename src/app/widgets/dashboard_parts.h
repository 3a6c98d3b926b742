// Pieces the dashboard and the report pages share: a sideways-scrolling row of pills, a grid of
// equally wide cards whose column count follows the width, a thin busy bar, and the title bar of
// a pushed page.
#pragma once

#include "kit/async/clock.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <functional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;

namespace dashboard_parts {

// A row of choices that scrolls sideways when it is wider than the page; the mouse wheel scrolls it
// only while it has something to scroll.
class PillRow : public QScrollArea {
    Q_OBJECT
public:
    explicit PillRow(QWidget* parent = nullptr);

    // A pill: the selected one in the primary colour with bold text in its contrasting colour,
    // without a check mark. A tap runs onTap; the pill stays as selected as it was until the page
    // shows the new choice.
    QPushButton* addPill(const QString& text, bool selected, std::function<void()> onTap);
    // Any other button (a chip) at the end of the row; the row takes ownership.
    void addButton(QAbstractButton* button);
    QList<QAbstractButton*> buttons() const;

    static constexpr int kSpacing = 8;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitHeight();

    QWidget* strip_;
    QHBoxLayout* layout_;
};

// Items in rows of equally wide cells: (width − (columns − 1) × spacing) ÷ columns each, the
// columns chosen from the width by `columnsFor`; the cells of one row are equally high.
class ColumnGrid : public QLayout {
public:
    using ColumnRule = std::function<int(int width)>;
    ColumnGrid(QWidget* parent, ColumnRule columnsFor, int spacing = 10);
    ~ColumnGrid() override;

    int columnsFor(int width) const;
    // The width of each cell at a width of the whole grid.
    qreal cellWidth(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    ColumnRule columnsFor_;
    int spacing_;
    std::vector<QLayoutItem*> items_;
};

// A thin bar across the page with a band sliding along it while something loads.
class BusyBar : public QWidget {
    Q_OBJECT
public:
    explicit BusyBar(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int tick_ = 0;
    kit::Timer timer_;
};

// Puts new content in the scroll area in place of the old (deleted later, so a button of the old
// content may still be handling its click) and keeps the place the user had scrolled to.
void swapContent(QScrollArea* scroll, QWidget* content);

// The top bar of a pushed page: a "Back" button that closes the page, and its title. The title
// label is objectName "topBarTitle".
QWidget* topBar(QWidget* page, const QString& title);
QLabel* topBarTitle(QWidget* bar);

}  // namespace dashboard_parts
