// One line of text that keeps its size when it fits and is scaled down as a whole when it does not.
#pragma once

#include <QLabel>

class FitLabel : public QLabel {
    Q_OBJECT
public:
    // Plain text; as wide as the room it is given (its own width is ignored), one line high.
    explicit FitLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
