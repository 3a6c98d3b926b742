// What the benchmarks that measure "to the drawn window" share: an application that notes each
// handled update request of a watched window (the moment it has been drawn), and a rest before
// each measure.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace bench_support {

// Make the benchmark's application one of these, and set window while a measure runs.
class PaintClock : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* window = nullptr;
    int draws = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool watched = window && receiver == window && event->type() == QEvent::UpdateRequest;
        const bool done = QApplication::notify(receiver, event);
        if (watched) ++draws;
        return done;
    }
};

inline PaintClock* paintClock() { return static_cast<PaintClock*>(qApp); }

// Lets whatever is pending run, then draws the window once, so each measure starts from rest.
inline void rest(QWidget* window) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    window->repaint();
    QCoreApplication::processEvents();
}

}  // namespace bench_support
