// Refreshing a scrolling list on a desktop: F5 while the list has the focus, a "Refresh" action
// the owner can also put in a menu, and a drag down with the mouse from the top of the list (in place
// of pull-to-refresh; it works when the rows do not fill the view too). Each asks the owner through
// refreshRequested(); while the owner says it is refreshing, a turning ring shows at the top and
// further requests are ignored. Scrolling (or dragging) near the end reports nearEnd() for paging.
#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QAction;
class QScrollBar;

namespace kit::ui {

class ProgressRing;

class RefreshControl : public QWidget {
    Q_OBJECT

public:
    // Attaches to area. The control is the round indicator that floats over the area's top edge,
    // hidden while nothing happens; it belongs to host (by default the area), within which F5
    // works: a list with parts beside its area (a header, KeyedListFrame) names what holds them.
    explicit RefreshControl(QAbstractScrollArea* area, QWidget* host = nullptr);

    // A drag down that starts on widget (a header beside the area) refreshes too.
    void watchDrags(QWidget* widget);

    // "Refresh", shortcut F5 within the list, refresh icon.
    QAction* refreshAction() const { return action_; }

    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return refreshing_; }

    // How far the mouse must be dragged down to ask for a refresh (default 72 logical pixels).
    void setPullDistance(int pixels) { pullDistance_ = std::max(8, pixels); }
    int pullDistance() const { return pullDistance_; }
    // The distance from the end under which a scroll reports nearEnd() (default 400).
    void setNearEndDistance(int pixels) { nearEndDistance_ = std::max(0, pixels); }

    ProgressRing* ring() const { return ring_; }

signals:
    void refreshRequested();
    void nearEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void request();
    void showPull(int distance);
    void placeIndicator(int offset);
    void checkNearEnd();
    bool atTop() const;

    // Kept as plain widgets: the control may see events while the area is being destroyed.
    QPointer<QWidget> area_;
    QPointer<QWidget> host_;
    QPointer<QWidget> viewport_;
    QPointer<QScrollBar> bar_;
    QAction* action_;
    ProgressRing* ring_;
    bool refreshing_ = false;
    bool pressed_ = false;
    bool pulling_ = false;
    bool pressAtTop_ = false;
    int pressY_ = 0;
    int pullDistance_ = 72;
    int nearEndDistance_ = 400;
};

}  // namespace kit::ui
