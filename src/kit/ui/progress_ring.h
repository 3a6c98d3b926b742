// A circular progress indicator: a determinate arc (0 to 1) or an endlessly turning one.
#pragma once

#include "kit/async/clock.h"

#include <QColor>
#include <QWidget>

namespace kit::ui {

class ProgressRing : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)

public:
    // Indeterminate by default.
    explicit ProgressRing(QWidget* parent = nullptr);

    // A value from 0 to 1 (clamped) makes the ring determinate.
    void setValue(double value);
    double value() const { return value_; }
    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return indeterminate_; }

    // Outer diameter in logical pixels (the widget's fixed size) and the width of the arc.
    void setDiameter(int diameter);
    int diameter() const { return diameter_; }
    void setStrokeWidth(qreal width);
    qreal strokeWidth() const { return stroke_; }

    // The arc's colour (default: the palette's highlight) and the track's (default: none).
    void setColor(const QColor& color);
    QColor color() const;
    void setTrackColor(const QColor& color);
    QColor trackColor() const { return track_; }

    // The turning animation runs only while the ring is indeterminate and shown.
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override { return QSize(diameter_, diameter_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    double value_ = 0;
    bool indeterminate_ = true;
    int diameter_ = 40;
    qreal stroke_ = 4;
    QColor color_;
    QColor track_;
    int tick_ = 21;  // starts with the arc partly grown
    kit::Timer timer_;
};

}  // namespace kit::ui
