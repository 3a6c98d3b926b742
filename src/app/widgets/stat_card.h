// A figure on a card: a badge, a label, the value shrunk to fit, and a line of sub text whose
// colour tells whether the figure went up or down. Cards of one row are equally high.
#pragma once

#include "app/widgets/ui.h"

#include <QWidget>
#include <functional>
#include <optional>

class IconBadge;
class QLabel;
namespace kit::ui {
class ElidedLabel;
}

class StatCard : public QWidget {
    Q_OBJECT
public:
    // up: true for a rise (green sub text), false for a fall (red), none for neither (muted).
    // With onTap the whole card is a button.
    StatCard(ui::Glyph icon, const QColor& color, const QString& label, const QString& value,
             std::optional<QString> sub = std::nullopt, std::optional<bool> up = std::nullopt,
             std::function<void()> onTap = {}, QWidget* parent = nullptr);

    static inline const QColor kUpColor{0x16, 0xA3, 0x4A};
    static inline const QColor kDownColor{0xDC, 0x26, 0x26};
    static constexpr int kRadius = 18;

    QWidget* surface() const { return surface_; }
    IconBadge* badge() const { return badge_; }
    kit::ui::ElidedLabel* labelText() const { return label_; }
    QLabel* valueText() const { return value_; }
    QLabel* subText() const { return sub_; }
    // The colour the sub text is drawn in.
    QColor subColor() const;

private:
    void restyle();

    std::optional<bool> up_;
    QWidget* surface_;
    IconBadge* badge_;
    kit::ui::ElidedLabel* label_;
    QLabel* value_;
    QLabel* sub_;
};
