// A surface that acts as one button: a card or a row holding labels, pictures and badges in its own
// layout (a menu row, a statistic card, a product tile). Tab reaches it, Space, Enter or a click
// anywhere on it presses it; hover and press lay a faint shade over it within its rounded corners.
// Its accessible name is its accessibleName(), else the texts of its labels in the order they were made.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kit::ui {

class TapCard : public QAbstractButton {
    Q_OBJECT

public:
    explicit TapCard(QWidget* parent = nullptr);

    // Corner radius of the shade, the background and the border (default 12).
    void setRadius(qreal radius);
    qreal radius() const { return radius_; }
    // Background and a one-pixel border; none by default.
    void setBackground(const QColor& color);
    void setBorder(const QColor& color);

    // The texts of the shown labels inside, in the order they were made, joined with ", ".
    QString contentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    qreal radius_ = 12;
    QColor background_;
    QColor border_;
};

}  // namespace kit::ui
