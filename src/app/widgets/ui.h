// What the shared components paint with: the theme in force, its card colour, the icons they take,
// text styles and themed labels, the surface of a card or a row, a plain scroll area and emptying a
// layout.
#pragma once

#include "app/core/theme.h"
#include "kit/ui/icons.h"

#include <QColor>
#include <QObject>
#include <QWidget>
#include <functional>

class QLabel;
class QLayout;
class QScrollArea;
class QString;

namespace ui {

// Text without a size of its own (the body text of rows and cards).
inline constexpr int kBodyTextSize = 14;

// The theme in force: the root view applies one whenever the brand colour or the system's
// brightness changes. Before any is applied, the light theme of the default brand colour.
const theme::Theme& currentTheme();
// Makes the theme the application's (palette and style sheet) and tells every component.
void applyTheme(const theme::Theme& theme);
// Calls fn after every applyTheme, while context lives.
QMetaObject::Connection onThemeChanged(const QObject* context, std::function<void()> fn);

// White in the light theme; the scheme's surface-container-high in the dark theme.
QColor cardColor();
// The secondary text colour: the scheme's on-surface-variant.
QColor secondaryTextColor();
// A thin border: outline-variant at half opacity.
QColor thinBorderColor();
// A colour at an opacity (0..1).
QColor withOpacity(QColor color, double opacity);

// An icon of the Material Icons font: one of kit::ui::Icon, or any codepoint of the font.
struct Glyph {
    char32_t codepoint = 0;
    constexpr Glyph(kit::ui::Icon icon) : codepoint(char32_t(icon)) {}
    constexpr explicit Glyph(char32_t cp) : codepoint(cp) {}
    friend constexpr bool operator==(Glyph, Glyph) = default;
};

// Gives a label (or any widget that paints text with its font and palette) its own size in
// pixels, weight and colour, as its style sheet so it holds under the application's one.
void setTextStyle(QWidget* widget, int pixelSize, int weight, const QColor& color);
// base at that pixel size and weight: the fonts a row painter draws with.
QFont sizedFont(const QFont& base, int pixelSize, int weight);
// Gives a label a size, a weight and a colour of the theme in force, again on every theme change.
void styleText(QLabel* label, int pixelSize, int weight, std::function<QColor()> color);
// A plain, wrapping label styled so, in the theme's text colour (muted: the secondary one).
QLabel* textLabel(const QString& text, int pixelSize, int weight, QWidget* parent, bool muted = false);

// A box that paints a rounded background and a one-pixel border (both optional): the surface of a
// card or row that does nothing when tapped.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    explicit CardFrame(QWidget* parent = nullptr);
    void setRadius(qreal radius);
    void setBackground(const QColor& color);
    void setBorder(const QColor& color);
    qreal radius() const { return radius_; }
    QColor background() const { return background_; }
    QColor border() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_ = 12;
    QColor background_;
    QColor border_;
};

// Fills owner with the surface of a card or row: a kit::ui::TapCard that runs onTap when there is
// an action (so it is a button, reached by Tab and named by its labels), else a CardFrame. The
// owner's content goes into a layout on the surface.
QWidget* fillWithSurface(QWidget* owner, std::function<void()> onTap);
// Radius, background and border of a surface made by fillWithSurface.
void styleSurface(QWidget* surface, qreal radius, const QColor& background, const QColor& border);

// A scroll area without a frame or a background of its own that scrolls up and down only; its
// widget takes its width.
QScrollArea* plainScrollArea(QWidget* parent = nullptr);
// The same around content, which keeps no background of its own either.
QScrollArea* plainScrollArea(QWidget* content, QWidget* parent);

// Empties a layout; its widgets hide at once and go at the next turn of the event loop (one may
// be inside the click that led here).
void clearLayout(QLayout* layout);
// Takes a widget out of its layout (a stacked one, say) and lets it go on the next turn of the event
// loop; nothing for null.
void retireWidget(QLayout* layout, QWidget* widget);

}  // namespace ui
