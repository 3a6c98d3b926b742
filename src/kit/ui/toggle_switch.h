// An on/off switch: a painted track with a thumb, and an optional label to its left.
// Space, Enter or a click turns it; its accessible role is a check box (Qt has no switch role).
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kit::ui {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)

public:
    explicit ToggleSwitch(const QString& text = {}, QWidget* parent = nullptr);

    // The label (also the accessible name), shown as it is.
    void setText(const QString& text);
    QString text() const;

    // The track's colour while on (default: the palette's highlight).
    void setOnColor(const QColor& c);
    QColor onColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QRectF trackRect() const;

    QColor on_;
};

}  // namespace kit::ui
