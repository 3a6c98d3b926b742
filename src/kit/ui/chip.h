// A chip: a rounded, painted button with a label and an optional leading icon.
//  - not checkable: an action chip (the customer chip of the cart);
//  - checkable: a filter chip that shows a check mark while selected;
//  - checkable in an exclusive QButtonGroup (or auto-exclusive): one choice of a row, where choosing
//    the chosen chip keeps it chosen and the arrow keys move the choice.
// Space, Enter and a click press it.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kit::ui {

class Chip : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor selectedColor READ selectedColor WRITE setSelectedColor)
    Q_PROPERTY(QColor selectedTextColor READ selectedTextColor WRITE setSelectedTextColor)
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius)

public:
    explicit Chip(const QString& text = {}, QWidget* parent = nullptr);

    // The label, shown as it is: an "&" is a character, never a keyboard mnemonic.
    void setText(const QString& text);
    QString text() const;

    // Corner radius (default 20, at most half the height).
    void setRadius(qreal radius);
    qreal radius() const { return radius_; }

    // Colours; unset ones follow the palette (highlight, highlighted text, mid).
    void setSelectedColor(const QColor& c);
    QColor selectedColor() const;
    void setSelectedTextColor(const QColor& c);
    QColor selectedTextColor() const;
    void setOutlineColor(const QColor& c);
    QColor outlineColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool showsLeading() const;

    qreal radius_ = 20;
    QColor selected_;
    QColor selectedText_;
    QColor outline_;
};

}  // namespace kit::ui
