// The application's light and dark themes, built from the platform's brand colour: the generated
// colour scheme with the brand colour as primary, the settings the screens paint with, a palette
// and a style sheet.
//
// Style sheet names the screens use (set dynamic properties before the widget is first shown, or
// re-polish it after a change):
//   QWidget[role="page"]          page background (plain QWidget subclasses also need
//                                 Qt::WA_StyledBackground); the palette's Window is the same colour
//   #topBar                       the top bar (QWidget/QFrame with Qt::WA_StyledBackground); its
//                                 property scrolled="true" while content scrolls under it
//   #topBarTitle                  the top bar's title QLabel (left-aligned by its layout)
//   #topBar QToolButton           top bar actions: icon text in on-surface, no frame
//   QFrame[role="card"]           a card
//   QLineEdit, QTextEdit, QPlainTextEdit
//                                 text fields; property error="true" gives the error outline
//                                 (combo and spin boxes keep the platform look in the palette's
//                                 colours)
//   QPushButton                   a text button (primary label, no frame)
//   QPushButton[role="filled"]    a filled button
//   QPushButton[role="outlined"]  an outlined button
//                                 (both take the whole width in a vertical layout; in a row give
//                                 them QSizePolicy::Expanding)
//   QPushButton[role="chip"], QToolButton[role="chip"]
//                                 a checkable chip
//   #bottomNav                    the bottom navigation bar (QWidget with Qt::WA_StyledBackground)
//   #bottomNav QToolButton        its items: checkable (one exclusive group),
//                                 Qt::ToolButtonTextUnderIcon; the checked one is selected and
//                                 the indicator fills it. Their icons are painted in
//                                 navIconSelected / navIconUnselected (a QIcon with an On and an
//                                 Off pixmap); a style sheet cannot colour an icon.
//   QLabel[role="secondary"]      text in the secondary text colour
#pragma once

#include "kit/color/scheme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace theme {

enum class Brightness { Light, Dark };

// Sizes are logical pixels; weights are QFont weights.
struct Theme {
    Brightness brightness = Brightness::Light;
    QColor brandColor;
    // The generated scheme with primary replaced by the brand colour and on-primary by its contrast.
    kit::color::Scheme scheme;

    QColor pageBackground;
    QColor topBarBackground;
    QColor topBarScrolledBackground;  // elevation 1: the surface tint at 5 % over the bar
    QColor topBarForeground;
    QColor cardColor;                 // also what the shared cards are filled with
    QColor cardBorder;                // outline-variant at 60 %
    QColor fieldFill;
    QColor fieldOutline;
    QColor fieldFocusOutline;
    QColor navBarBackground;
    QColor navIndicator;              // the brand colour at 12 % (light) or 28 % (dark)
    QColor navLabelSelected;
    QColor navLabelUnselected;
    QColor navIconSelected;
    QColor navIconUnselected;
    QColor secondaryTextColor;        // on-surface-variant
    QColor thinBorderColor;           // outline-variant at 50 %: the shared cards' border

    int topBarTitleSize = 22;
    QFont::Weight topBarTitleWeight = QFont::ExtraBold;
    int cardRadius = 12;
    int fieldRadius = 12;
    int fieldPadding = 16;
    int filledButtonMinHeight = 52;
    int filledButtonRadius = 12;
    int filledButtonLabelSize = 16;
    QFont::Weight filledButtonLabelWeight = QFont::DemiBold;
    int outlinedButtonMinHeight = 48;
    int outlinedButtonRadius = 12;
    int chipRadius = 20;
    int navLabelSize = 12;
    QFont::Weight navLabelWeightSelected = QFont::Bold;
    QFont::Weight navLabelWeightUnselected = QFont::Medium;

    QPalette palette;
    QString styleSheet;

    bool isDark() const { return brightness == Brightness::Dark; }
};

Theme buildTheme(const QColor& brandColor, Brightness brightness);

// WCAG relative luminance of an sRGB colour (0 black, 1 white).
double relativeLuminance(const QColor& color);
// Dark when (L + 0.05)² is at most 0.15: such a colour takes white text.
bool isDarkColor(const QColor& color);

}  // namespace theme
