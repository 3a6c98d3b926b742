// What the benchmarks that measure "to the drawn window" share: an application that notes each
// handled update request of a watched window (the moment it has been drawn), and a rest before
// each measure.
#pragma once

#include <QAbstractListModel>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <utility>
#include <vector>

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

// The floor's model: plain rows that tell a change as plain Qt does (one row's dataChanged, a reset).
template <typename Row>
class PlainRows final : public QAbstractListModel {
public:
    std::vector<Row> lines;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(lines.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(lines[std::size_t(index.row())].name) : QVariant();
    }
    void changed(int row) { emit dataChanged(index(row), index(row)); }
    void reset(std::vector<Row> rows) {
        beginResetModel();
        lines = std::move(rows);
        endResetModel();
    }
};

}  // namespace bench_support
