// A KeyedListView with a header above its first row and a footer below its last, both scrolling
// with the rows (a paged list's filters and totals above, its spinner, empty text and retry below).
// The header and the footer stand beside the view, not inside it, so to a screen reader the list
// holds its rows alone ("N of M") and the header's and footer's controls are the list's neighbours.
//
// What a user holds stays as in the view alone, and:
// - the rows start below the header and the list scrolls on past the footer (the view's room,
//   KeyedListView::setRoomAround); a header or footer that changes size is measured again;
// - Tab and Shift+Tab go through the header's controls, the list (its rows by arrows) and the
//   footer's controls in that order, from whichever side Tab comes in, and a control the keyboard
//   comes to scrolls into view;
// - the mouse wheel over the header or the footer scrolls the list.
//
//   auto* view = new kit::ui::KeyedListView;
//   auto* frame = new kit::ui::KeyedListFrame(view, this);
//   frame->setHeader(filterChips);
//   frame->setFooter(spinnerAndRetry);
#pragma once

#include "kit/async/soon.h"

#include <QPointer>
#include <QWidget>

class QWheelEvent;

namespace kit::ui {

class KeyedListView;

class KeyedListFrame : public QWidget {
    Q_OBJECT
public:
    // Takes view.
    explicit KeyedListFrame(KeyedListView* view, QWidget* parent = nullptr);
    ~KeyedListFrame() override;

    KeyedListView* view() const { return view_; }
    // Above the first row and below the last, scrolling with them; the frame takes them.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    QWidget* header() const { return header_; }
    QWidget* footer() const { return footer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setEnd(QPointer<QWidget>& end, QWidget* widget);
    // The heights of the header and the footer become the view's room.
    void measure();
    void measureSoon();
    // The header and the footer stand where the rows' scroll puts them.
    void place();
    // Tab's stops in order (header's controls, the view, footer's controls), those a user can
    // reach now only when reachable is set.
    QList<QWidget*> stops(bool reachable) const;
    void watchStops();
    void focusChanged(QWidget* now);
    // Tab out of the frame, to the next control before or after it in the window's chain.
    bool leave(bool forward);
    int heightOf(QWidget* end) const;
    bool scrollRows(QWheelEvent* event);

    KeyedListView* view_;
    QPointer<QWidget> header_;
    QPointer<QWidget> footer_;
    QPointer<QWidget> focused_;  // the focus as it was before the latest change
    QMetaObject::Connection focusWatch_;
    kit::Soon measureSoon_{this, [this] { measure(); }};
};

}  // namespace kit::ui
