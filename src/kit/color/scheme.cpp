/*
 * Builds a tonal-spot Scheme from one seed colour. Only the seed's HCT hue is used: it sets six
 * tonal palettes, and each role is one palette sampled at a fixed tone, with one tone for light
 * and one for dark. The seed's chroma and tone play no part. Data flows from Hct::fromRgb to
 * tonalSpotPalettes, then through at(), accent() and fixed() into the QColor fields.
 */
#include "kit/color/scheme.h"

#include "kit/color/color_math.h"
#include "kit/color/hct.h"
#include "kit/color/tonal_palette.h"

namespace kit::color {

namespace {

// At standard contrast every role keeps its nominal tone for every seed: the contrast checks
// depend on tones alone, and these tones pass them, so no adjustment step is needed.
struct Palettes {
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
};

// Four palettes keep the seed hue and differ only in chroma. Tertiary is turned 60 degrees from
// the seed hue. Error ignores the seed entirely (hue 25, chroma 84), so it is the same for every
// seed.
Palettes tonalSpotPalettes(double hue) {
    return {TonalPalette(hue, 36.0),
            TonalPalette(hue, 16.0),
            TonalPalette(sanitizeDegrees(hue + 60.0), 24.0),
            TonalPalette(hue, 6.0),
            TonalPalette(hue, 8.0),
            TonalPalette(25.0, 84.0)};
}

// Each call solves HCT afresh for that tone, so two roles at the same tone of the same palette get
// equal colours.
QColor at(const TonalPalette& palette, double tone) { return QColor::fromRgb(palette.tone(tone)); }

// Fills primary/on/container/on-container of one accent palette.
void accent(const TonalPalette& p, bool dark, QColor& role, QColor& onRole, QColor& container, QColor& onContainer) {
    // Light uses tones 40/100/90/10 and dark uses 80/20/30/90, so each role sits 60 to 90 tone
    // steps from the colour drawn on it.
    role = at(p, dark ? 80 : 40);
    onRole = at(p, dark ? 20 : 100);
    container = at(p, dark ? 30 : 90);
    onContainer = at(p, dark ? 90 : 10);
}

// There is no dark parameter: fixed roles take tones 90/80/10/30 in both light and dark.
void fixed(const TonalPalette& p, QColor& fixedRole, QColor& dim, QColor& onFixed, QColor& onFixedVariant) {
    fixedRole = at(p, 90);
    dim = at(p, 80);
    onFixed = at(p, 10);
    onFixedVariant = at(p, 30);
}

}  // namespace

Scheme Scheme::tonalSpot(const QColor& seed, bool dark) {
    const Hct source = Hct::fromRgb(seed.rgb());
    const Palettes p = tonalSpotPalettes(source.hue);
    // Picks the first tone for light and the second for dark; for example, tone(98, 6) gives
    // surface tone 98 in light and 6 in dark.
    const auto tone = [dark](double light, double darkTone) { return dark ? darkTone : light; };

    Scheme s;
    s.dark = dark;
    accent(p.primary, dark, s.primary, s.onPrimary, s.primaryContainer, s.onPrimaryContainer);
    accent(p.secondary, dark, s.secondary, s.onSecondary, s.secondaryContainer, s.onSecondaryContainer);
    accent(p.tertiary, dark, s.tertiary, s.onTertiary, s.tertiaryContainer, s.onTertiaryContainer);
    accent(p.error, dark, s.error, s.onError, s.errorContainer, s.onErrorContainer);
    s.inversePrimary = at(p.primary, tone(80, 40));
    // Copies of roles already set, so they must come after the roles they copy.
    s.surfaceTint = s.primary;

    s.surface = at(p.neutral, tone(98, 6));
    s.onSurface = at(p.neutral, tone(10, 90));
    s.background = s.surface;
    s.onBackground = s.onSurface;
    s.surfaceDim = at(p.neutral, tone(87, 6));
    s.surfaceBright = at(p.neutral, tone(98, 24));
    s.surfaceContainerLowest = at(p.neutral, tone(100, 4));
    s.surfaceContainerLow = at(p.neutral, tone(96, 10));
    s.surfaceContainer = at(p.neutral, tone(94, 12));
    s.surfaceContainerHigh = at(p.neutral, tone(92, 17));
    s.surfaceContainerHighest = at(p.neutral, tone(90, 22));
    s.surfaceVariant = at(p.neutralVariant, tone(90, 30));
    s.onSurfaceVariant = at(p.neutralVariant, tone(30, 80));
    s.outline = at(p.neutralVariant, tone(50, 60));
    s.outlineVariant = at(p.neutralVariant, tone(80, 30));
    s.inverseSurface = at(p.neutral, tone(20, 90));
    s.inverseOnSurface = at(p.neutral, tone(95, 20));
    // Shadow and scrim are neutral tone 0 in both modes.
    s.shadow = at(p.neutral, 0);
    s.scrim = at(p.neutral, 0);

    fixed(p.primary, s.primaryFixed, s.primaryFixedDim, s.onPrimaryFixed, s.onPrimaryFixedVariant);
    fixed(p.secondary, s.secondaryFixed, s.secondaryFixedDim, s.onSecondaryFixed, s.onSecondaryFixedVariant);
    fixed(p.tertiary, s.tertiaryFixed, s.tertiaryFixedDim, s.onTertiaryFixed, s.onTertiaryFixedVariant);
    return s;
}

}  // namespace kit::color
