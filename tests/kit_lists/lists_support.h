// What the list engines' tests share: a window shown and active, keys, and what got painted.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QWidget>

namespace lists_support {

// Shows a top-level window and waits until it is exposed and active (the keyboard needs it).
inline bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
}

// Lets every posted event, layout and paint that was asked for run.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The region painted of one widget since the last clear.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    QRegion painted() const { return painted_; }
    int paints() const { return paints_; }
    void clear() {
        painted_ = QRegion();
        paints_ = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            painted_ += static_cast<QPaintEvent*>(event)->region();
            ++paints_;
        }
        return false;
    }

private:
    QWidget* widget_;
    QRegion painted_;
    int paints_ = 0;
};

}  // namespace lists_support
