// A row of a menu: a badge, the title with an optional description, an optional count in a red
// pill, and a mark that tells whether it opens a page here or a link outside.
#pragma once

#include "app/widgets/ui.h"

#include <QWidget>
#include <functional>
#include <optional>

class IconBadge;
class QLabel;
namespace kit::ui {
class TapCard;
}

class MenuTile : public QWidget {
    Q_OBJECT
public:
    // external: the row opens a link in another window (an outward-link mark, else a chevron).
    MenuTile(ui::Glyph icon, const QColor& color, const QString& title, std::optional<QString> description,
             std::optional<int> badge, bool external, std::function<void()> onTap, QWidget* parent = nullptr);

    static inline const QColor kBadgeColor{0xDC, 0x26, 0x26};

    kit::ui::TapCard* card() const { return card_; }
    QLabel* titleText() const { return title_; }
    QLabel* descriptionText() const { return description_; }
    // The red pill with the count; null when the count is none or below 1.
    QLabel* badgePill() const { return pill_; }
    // The trailing mark: open_in_new (18) for an external link, chevron_right (22) otherwise.
    ui::Glyph arrow() const { return arrow_; }
    int arrowSize() const { return arrowSize_; }

private:
    void restyle();

    kit::ui::TapCard* card_;
    IconBadge* badge_;
    QLabel* title_;
    QLabel* description_ = nullptr;
    QLabel* pill_ = nullptr;
    QLabel* arrowLabel_;
    ui::Glyph arrow_;
    int arrowSize_;
};
