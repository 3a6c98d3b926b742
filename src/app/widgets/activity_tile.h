// A row of a list of things that happened (a sale, a payment, a movement): an icon in a tinted
// circle, a title and subtitle, and at the end an amount with a note. Green for money or stock
// coming in, red for going out, the primary colour when neither.
#pragma once

#include "app/widgets/ui.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
namespace kit::ui {
class ElidedLabel;
}

class ActivityTile : public QWidget {
    Q_OBJECT
public:
    // What a tile shows: a list row keeps one per record and shows it with showContent.
    struct Content {
        ui::Glyph icon = ui::Glyph(char32_t(0));
        QString title;
        QString subtitle;                // none when empty
        std::optional<QString> amount;
        std::optional<QString> note;     // under the amount, only with one
        std::optional<bool> positive;
        friend bool operator==(const Content&, const Content&) = default;
    };

    ActivityTile(ui::Glyph icon, const QString& title, const QString& subtitle,
                 std::optional<QString> amountLabel = std::nullopt, std::optional<QString> note = std::nullopt,
                 std::optional<bool> positive = std::nullopt, std::function<void()> onTap = {},
                 QWidget* parent = nullptr);

    // A tile of a list that shows one record after another (showContent): every part is made
    // once and hidden while it has nothing to show. tappable: a press of its surface is
    // tapTarget()'s to bind.
    explicit ActivityTile(bool tappable, QWidget* parent = nullptr);
    // Shows content, setting only what differs.
    void showContent(const Content& content);
    // The surface as a button, when the tile was made tappable.
    QAbstractButton* tapTarget() const;

    static inline const QColor kPositiveColor{0x16, 0xA3, 0x4A};
    static inline const QColor kNegativeColor{0xDC, 0x26, 0x26};

    // The icon's colour (and its circle's, at 12 %): green, red, or the theme's primary colour.
    QColor accentColor() const;
    // The amount's colour: the accent when positive is set, else the normal text colour.
    QColor amountColor() const;

    QWidget* surface() const { return surface_; }
    kit::ui::ElidedLabel* titleText() const { return title_; }
    kit::ui::ElidedLabel* subtitleText() const { return subtitle_; }
    QLabel* amountText() const { return amount_; }
    QLabel* noteText() const { return note_; }

private:
    class Circle;
    void build(ui::Glyph icon, bool subtitle, bool amount, bool note);
    void restyle();

    std::optional<bool> positive_;
    QWidget* surface_;
    Circle* circle_;
    kit::ui::ElidedLabel* title_;
    kit::ui::ElidedLabel* subtitle_ = nullptr;
    QLabel* amount_ = nullptr;
    QLabel* note_ = nullptr;
};
