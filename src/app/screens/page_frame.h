// The frame the menu and account pages share: a top bar with the title (and a back button while
// the page lies over another one in its stack) above a scrolling, centred column.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QAbstractScrollArea;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class PageTopBar : public QWidget {
    Q_OBJECT
public:
    PageTopBar(QWidget* page, const QString& title, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QToolButton* backButton() const { return back_; }
    // A text action at the end of the bar.
    QToolButton* addTextAction(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> page_;
    QToolButton* back_;
    QLabel* title_;
    QHBoxLayout* actions_;
};

namespace page_frame {

inline constexpr int kColumnWidth = 720;

struct Frame {
    PageTopBar* bar = nullptr;
    // The page's own layout: the bar, then the scroll area (or what the page adds).
    QVBoxLayout* outer = nullptr;
    QScrollArea* scroll = nullptr;
    // The column's layout: add the page's content to it.
    QVBoxLayout* column = nullptr;
};

// Makes page a page (its background, the top bar and, with scrolling, the scrolling column). The
// page must have no layout yet. Without scrolling the page adds its own body to `outer`.
Frame build(QWidget* page, const QString& title, bool scrolling = true);

// A widget in the page colour holding a column of at most kColumnWidth, centred; the column's
// layout goes to *column.
QWidget* centredColumn(QVBoxLayout** column);

// The bar takes its raised colour while the area's content is scrolled under it.
void followScrolling(PageTopBar* bar, QAbstractScrollArea* scroll);

// Puts a fresh widget in place of `current` (first in `into` when there was none, else where the
// old one stood) and answers the fresh widget's layout. The old widget is hidden now and
// deleted once the event under way is over: it may hold the control whose signal is running.
QVBoxLayout* replaceContent(QPointer<QWidget>& current, QVBoxLayout* into);

// A label in the secondary text colour at a size (the muted type of the pages).
QLabel* mutedLabel(const QString& text, int pixelSize, QWidget* parent = nullptr);

}  // namespace page_frame
