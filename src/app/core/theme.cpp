/*
 * Builds a Theme from one brand colour and a brightness. A kit::color tonal scheme is derived from
 * the brand colour. Its primary is then forced to the exact brand colour, with black or white on
 * it chosen by luminance. Page, card, field and navigation colours are picked per brightness.
 * paletteOf and styleSheetOf read only the finished Theme, so they run after every colour is set.
 * The style sheet is assembled as text and keyed to object names and role properties that widgets
 * set.
 */
#include "app/core/theme.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace theme {

namespace {

// Maps opacity 0..1 onto alpha 0..255, rounded, and keeps the channels. For example, 0.38 gives
// lround(96.9) = 97 and 0.12 gives 31. The result stays see-through, unlike overlay's.
QColor withAlpha(QColor color, double opacity) {
    color.setAlpha(int(std::lround(opacity * 255)));
    return color;
}

// An opaque colour: `over` laid at `opacity` on `base` (a state layer or an elevation tint).
QColor overlay(const QColor& base, const QColor& over, double opacity) {
    // A per-channel linear mix that ignores both alphas and yields an opaque colour. With base 0
    // and over 255 at 0.08, it gives lround(20.4) = 20.
    const auto mix = [opacity](int b, int o) { return int(std::lround(b + (o - b) * opacity)); };
    return QColor(mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue()));
}

QString css(const QColor& c) {
    // Opaque colours are written as upper-case #RRGGBB. Any other alpha is written as rgba() with
    // the 0..255 integer, for example 97 for 38%.
    if (c.alpha() == 255) return c.name(QColor::HexRgb).toUpper();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString px(int value) { return QString::number(value) + QStringLiteral("px"); }

// Collects rules as text in call order. When two rules are equally specific the later one wins, so
// the order of the rule calls in styleSheetOf decides which state look shows.
class StyleSheet {
public:
    using Declarations = std::initializer_list<std::pair<const char*, QString>>;

    // Each declaration goes on its own line. Property names pass through QLatin1String, so they
    // must be Latin-1 literals.
    void rule(const QString& selector, Declarations declarations) {
        text_ += selector + QStringLiteral(" {\n");
        for (const auto& [property, value] : declarations)
            text_ += QStringLiteral("    ") + QLatin1String(property) + QStringLiteral(": ") + value + QStringLiteral(";\n");
        text_ += QStringLiteral("}\n");
    }
    QString text() const { return text_; }

private:
    QString text_;
};

double channelLuminance(int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Every role is set for all colour groups first, and then the Disabled overrides follow. The All
// calls also write the Disabled group, so the reverse order would lose the disabled colours.
QPalette paletteOf(const Theme& t) {
    const auto& s = t.scheme;
    QPalette p;
    const auto all = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
    all(QPalette::Window, t.pageBackground);
    all(QPalette::WindowText, s.onSurface);
    all(QPalette::Base, t.fieldFill);
    all(QPalette::AlternateBase, s.surfaceContainerLow);
    all(QPalette::Text, s.onSurface);
    all(QPalette::PlaceholderText, s.onSurfaceVariant);
    all(QPalette::Button, s.surfaceContainerLow);
    all(QPalette::ButtonText, s.onSurface);
    all(QPalette::BrightText, s.onPrimary);
    all(QPalette::Highlight, s.primary);
    all(QPalette::HighlightedText, s.onPrimary);
    all(QPalette::Link, s.primary);
    all(QPalette::LinkVisited, s.tertiary);
    all(QPalette::ToolTipBase, s.inverseSurface);
    all(QPalette::ToolTipText, s.inverseOnSurface);
    all(QPalette::Light, s.surfaceContainerLowest);
    all(QPalette::Midlight, s.surfaceContainerLow);
    all(QPalette::Mid, s.outlineVariant);
    all(QPalette::Dark, s.outline);
    all(QPalette::Shadow, s.shadow);
    const QColor disabledText = withAlpha(s.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, withAlpha(s.onSurface, 0.12));
    return p;
}

QString styleSheetOf(const Theme& t) {
    const auto& s = t.scheme;
    const QString disabledText = css(withAlpha(s.onSurface, 0.38));
    const QString disabledFill = css(withAlpha(s.onSurface, 0.12));
    // With fieldPadding 8, a field has a 1px outline plus 8px padding and a focused one has 2px
    // plus 7px. That is 9 pixels either way, so the text does not move on focus.
    const QString fieldTextPadding = px(t.fieldPadding);
    // A focused field's outline is one pixel wider; the padding gives that pixel back.
    const QString focusedPadding = px(t.fieldPadding - 1);
    // Drop-downs stand like the fields beside them: the same fill, outline, corners and padding.
    // Their drop-down part is given a place but nothing to draw, so the platform style still
    // paints the arrow (a style sheet cannot draw one without a picture).
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox");
    // Appends a suffix to every selector of a list: each("QLineEdit, QComboBox", ":hover") gives
    // "QLineEdit:hover, QComboBox:hover". It splits only on a comma plus one space, so every list
    // passed in must use that separator.
    const auto each = [](const QString& list, const QString& suffix) {
        QStringList parts = list.split(QStringLiteral(", "));
        for (auto& part : parts) part += suffix;
        return parts.join(QStringLiteral(", "));
    };

    StyleSheet qss;
    qss.rule(QStringLiteral("QWidget[role=\"page\"]"), {{"background-color", css(t.pageBackground)}});

    qss.rule(QStringLiteral("#topBar"), {{"background-color", css(t.topBarBackground)}, {"color", css(t.topBarForeground)}, {"border", QStringLiteral("none")}});
    qss.rule(QStringLiteral("#topBar[scrolled=\"true\"]"), {{"background-color", css(t.topBarScrolledBackground)}});
    qss.rule(QStringLiteral("#topBarTitle"),
             {{"font-size", px(t.topBarTitleSize)}, {"font-weight", QString::number(int(t.topBarTitleWeight))}, {"color", css(s.onSurface)}});
    qss.rule(QStringLiteral("#topBar QToolButton"),
             {{"color", css(t.topBarForeground)}, {"background-color", QStringLiteral("transparent")}, {"border", QStringLiteral("none")}});

    qss.rule(QStringLiteral("QFrame[role=\"card\"]"),
             {{"background-color", css(t.cardColor)},
              {"border", QStringLiteral("1px solid ") + css(t.cardBorder)},
              {"border-radius", px(t.cardRadius)},
              {"margin", QStringLiteral("0px")}});

    qss.rule(fields, {{"background-color", css(t.fieldFill)},
                      {"color", css(s.onSurface)},
                      {"border", QStringLiteral("1px solid ") + css(t.fieldOutline)},
                      {"border-radius", px(t.fieldRadius)},
                      {"padding", fieldTextPadding},
                      {"selection-background-color", css(s.primary)},
                      {"selection-color", css(s.onPrimary)}});
    // These four state rules are equally specific, so order decides. Focus comes after hover, so a
    // hovered focused field keeps the 2px outline. Error changes only the colour, so a focused
    // field in error gets a 2px error outline. Disabled comes last and beats error.
    qss.rule(each(fields, QStringLiteral(":hover")), {{"border-color", css(s.onSurface)}});
    qss.rule(each(fields, QStringLiteral(":focus")),
             {{"border", QStringLiteral("2px solid ") + css(t.fieldFocusOutline)}, {"padding", focusedPadding}});
    qss.rule(each(fields, QStringLiteral("[error=\"true\"]")), {{"border-color", css(s.error)}});
    qss.rule(each(fields, QStringLiteral(":disabled")), {{"border-color", disabledFill}, {"color", disabledText}});
    qss.rule(QStringLiteral("QComboBox::drop-down"),
             {{"subcontrol-origin", QStringLiteral("padding")}, {"subcontrol-position", QStringLiteral("center right")}, {"width", px(36)}});
    // The editors inside spin boxes and editable combo boxes are not fields of their own.
    const QString innerEditors = QStringLiteral("QAbstractSpinBox QLineEdit, QComboBox QLineEdit");
    // Placed after the field rules to cancel their fill, border and padding. The hover and focus
    // forms are listed too because QLineEdit:focus outranks a plain descendant selector, while
    // QComboBox QLineEdit:focus outranks it again.
    qss.rule(innerEditors + QStringLiteral(", ") + each(innerEditors, QStringLiteral(":hover")) + QStringLiteral(", ") +
                 each(innerEditors, QStringLiteral(":focus")),
             {{"background-color", QStringLiteral("transparent")}, {"border", QStringLiteral("none")}, {"padding", QStringLiteral("0px")}});

    // This is the default text-style look for every push button, which the role rules below
    // override. Radius 20 is half the 40px height, so the ends are fully round.
    qss.rule(QStringLiteral("QPushButton"),
             {{"background-color", QStringLiteral("transparent")},
              {"color", css(s.primary)},
              {"border", QStringLiteral("none")},
              {"border-radius", px(20)},
              {"min-height", px(40)},
              {"padding", QStringLiteral("0px 12px")},
              {"font-weight", QString::number(int(QFont::Medium))}});
    // Primary at 8% and 10% gives alpha 20 and lround(25.5) = 26.
    qss.rule(QStringLiteral("QPushButton:hover"), {{"background-color", css(withAlpha(s.primary, 0.08))}});
    qss.rule(QStringLiteral("QPushButton:pressed"), {{"background-color", css(withAlpha(s.primary, 0.10))}});
    qss.rule(QStringLiteral("QPushButton:disabled"), {{"color", disabledText}});

    qss.rule(QStringLiteral("QPushButton[role=\"filled\"]"),
             {{"background-color", css(s.primary)},
              {"color", css(s.onPrimary)},
              {"border", QStringLiteral("none")},
              {"border-radius", px(t.filledButtonRadius)},
              {"min-height", px(t.filledButtonMinHeight)},
              {"padding", QStringLiteral("0px 24px")},
              {"font-size", px(t.filledButtonLabelSize)},
              {"font-weight", QString::number(int(t.filledButtonLabelWeight))}});
    // Filled buttons mix the state layer into primary with overlay, so the fill stays opaque. For
    // a black primary with white text, 0.08 gives #141414 and 0.10 gives #1A1A1A.
    qss.rule(QStringLiteral("QPushButton[role=\"filled\"]:hover"), {{"background-color", css(overlay(s.primary, s.onPrimary, 0.08))}});
    qss.rule(QStringLiteral("QPushButton[role=\"filled\"]:pressed"), {{"background-color", css(overlay(s.primary, s.onPrimary, 0.10))}});
    qss.rule(QStringLiteral("QPushButton[role=\"filled\"]:disabled"), {{"background-color", disabledFill}, {"color", disabledText}});

    // min-height counts inside the border: the one-pixel outline makes up the rest.
    qss.rule(QStringLiteral("QPushButton[role=\"outlined\"]"),
             {{"background-color", QStringLiteral("transparent")},
              {"color", css(s.primary)},
              {"border", QStringLiteral("1px solid ") + css(s.outline)},
              {"border-radius", px(t.outlinedButtonRadius)},
              {"min-height", px(t.outlinedButtonMinHeight - 2)},
              {"padding", QStringLiteral("0px 24px")}});
    qss.rule(QStringLiteral("QPushButton[role=\"outlined\"]:hover"), {{"background-color", css(withAlpha(s.primary, 0.08))}});
    qss.rule(QStringLiteral("QPushButton[role=\"outlined\"]:pressed"), {{"background-color", css(withAlpha(s.primary, 0.10))}});
    qss.rule(QStringLiteral("QPushButton[role=\"outlined\"]:disabled"), {{"border-color", disabledFill}, {"color", disabledText}});

    // A chip may be a push or a tool button with role chip. Its selected look comes from :checked,
    // which matches only checkable buttons that are checked.
    const QString chips = QStringLiteral("QPushButton[role=\"chip\"], QToolButton[role=\"chip\"]");
    // chipRadius 20 is cut to 16px, while 8 stays 8px. min-height 30 plus the 1px border above and
    // below makes the 32 pixels.
    qss.rule(chips, {{"background-color", QStringLiteral("transparent")},
                     {"color", css(s.onSurfaceVariant)},
                     {"border", QStringLiteral("1px solid ") + css(s.outlineVariant)},
                     // Corners cannot be rounder than half the 32-pixel height (a style sheet then
                     // drops them), so the radius stops there.
                     {"border-radius", px(std::min(t.chipRadius, 16))},
                     {"min-height", px(30)},
                     {"padding", QStringLiteral("0px 16px")},
                     {"font-weight", QString::number(int(QFont::Medium))}});
    // The border takes the fill colour too, so a checked chip shows no separate outline.
    qss.rule(each(chips, QStringLiteral(":checked")),
             {{"background-color", css(s.secondaryContainer)}, {"color", css(s.onSecondaryContainer)}, {"border-color", css(s.secondaryContainer)}});
    qss.rule(each(chips, QStringLiteral(":disabled")), {{"border-color", disabledFill}, {"color", disabledText}});

    qss.rule(QStringLiteral("#bottomNav"), {{"background-color", css(t.navBarBackground)}, {"border", QStringLiteral("none")}});
    qss.rule(QStringLiteral("#bottomNav QToolButton"),
             {{"background-color", QStringLiteral("transparent")},
              {"color", css(t.navLabelUnselected)},
              {"border", QStringLiteral("none")},
              {"border-radius", px(16)},
              {"min-height", px(32)},
              {"padding", QStringLiteral("4px 0px")},
              {"font-size", px(t.navLabelSize)},
              {"font-weight", QString::number(int(t.navLabelWeightUnselected))}});
    // navIndicator is the brand colour at 28% in dark themes and 12% in light ones, which is alpha
    // 71 or 31.
    qss.rule(QStringLiteral("#bottomNav QToolButton:checked"),
             {{"background-color", css(t.navIndicator)},
              {"color", css(t.navLabelSelected)},
              {"font-weight", QString::number(int(t.navLabelWeightSelected))}});

    qss.rule(QStringLiteral("QLabel[role=\"secondary\"]"), {{"color", css(t.secondaryTextColor)}});
    return qss.text();
}

}  // namespace

// A weighted sum of the linear channels with green heaviest: white gives 1.0, black 0, and pure
// red 0.2126. toRgb first makes colours given in other specs read as RGB.
double relativeLuminance(const QColor& color) {
    const QColor c = color.toRgb();
    return 0.2126 * channelLuminance(c.red()) + 0.7152 * channelLuminance(c.green()) + 0.0722 * channelLuminance(c.blue());
}

// Dark when (L + 0.05) squared is at most 0.15, that is L up to about 0.337. Pure red (0.2126) is
// dark and gets white text; pure green (0.7152) is not and gets black.
bool isDarkColor(const QColor& color) {
    const double l = relativeLuminance(color) + 0.05;
    return l * l <= 0.15;
}

// The brand colour becomes opaque RGB first, so a translucent input passes no alpha into the
// scheme, primary or indicator.
Theme buildTheme(const QColor& brandColor, Brightness brightness) {
    const bool dark = brightness == Brightness::Dark;
    Theme t;
    t.brightness = brightness;
    t.brandColor = brandColor.toRgb();
    t.brandColor.setAlpha(255);
    t.scheme = kit::color::Scheme::tonalSpot(t.brandColor, dark);
    auto& s = t.scheme;
    // The scheme's own primary is replaced by the exact brand colour, so filled buttons,
    // highlights and links show the brand itself rather than a scheme tone.
    s.primary = t.brandColor;
    s.onPrimary = isDarkColor(t.brandColor) ? QColor(Qt::white) : QColor(Qt::black);

    const QColor white(Qt::white);
    // Light themes use one fixed page colour with white cards, fields and nav bar. Dark themes
    // take the scheme's surface and container tones.
    t.pageBackground = dark ? s.surface : QColor(0xF3, 0xF5, 0xFA);
    t.topBarBackground = t.pageBackground;
    t.topBarScrolledBackground = overlay(t.pageBackground, s.surfaceTint, 0.05);
    t.topBarForeground = s.onSurface;
    t.cardColor = dark ? s.surfaceContainerHigh : white;
    // Card borders are outlineVariant at 60% (alpha 153) and thin borders at 50% (lround(127.5) =
    // 128).
    t.cardBorder = withAlpha(s.outlineVariant, 0.60);
    t.fieldFill = dark ? s.surfaceContainerHighest : white;
    t.fieldOutline = s.outlineVariant;
    t.fieldFocusOutline = s.primary;
    t.navBarBackground = dark ? s.surfaceContainer : white;
    t.navIndicator = withAlpha(t.brandColor, dark ? 0.28 : 0.12);
    t.navLabelSelected = s.onSurface;
    t.navLabelUnselected = s.onSurfaceVariant;
    t.navIconSelected = t.brandColor;
    t.navIconUnselected = s.onSurfaceVariant;
    t.secondaryTextColor = s.onSurfaceVariant;
    t.thinBorderColor = withAlpha(s.outlineVariant, 0.50);

    t.palette = paletteOf(t);
    t.styleSheet = styleSheetOf(t);
    return t;
}

}  // namespace theme
