/*
 * Each tone is a fresh solveHct call on the stored hue and chroma.
 */
#include "kit/color/tonal_palette.h"

#include "kit/color/hct.h"

namespace kit::color {

QRgb TonalPalette::tone(double tone) const { return solveHct(hue_, chroma_, tone); }

}  // namespace kit::color
