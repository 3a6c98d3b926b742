// A tinted rounded square holding an icon in its colour: the leading mark of menu rows and
// statistic cards.
#pragma once

#include "app/widgets/ui.h"

#include <QWidget>

class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(ui::Glyph icon, const QColor& color, int size, QWidget* parent = nullptr);

    ui::Glyph icon() const { return icon_; }
    QColor color() const { return color_; }
    void setIcon(ui::Glyph icon, const QColor& color);

    // The square's fill: the colour at this opacity.
    static constexpr double kFillOpacity = 0.14;
    // The corner radius and the icon's size, as shares of the square's side.
    static constexpr double kRadiusShare = 0.3;
    static constexpr double kIconShare = 0.55;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Glyph icon_;
    QColor color_;
};
