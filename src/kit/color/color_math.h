// sRGB, CIE XYZ (D65) and CIE L* conversions for the generated colour schemes.
// Linear RGB and Y are on a 0-100 scale throughout.
#pragma once

#include <QRgb>

namespace kit::color {

// An 8-bit sRGB channel to linear light (0-100).
double linearized(int component);
// Linear light (0-100) to an 8-bit channel, rounded and clamped to 0-255.
int delinearized(double linear);

// The Y of XYZ (0-100) of an opaque sRGB colour.
double yFromRgb(QRgb rgb);
// CIE L* (0-100) of an opaque sRGB colour: its "tone".
double lstarFromRgb(QRgb rgb);
double lstarFromY(double y);
double yFromLstar(double lstar);
// The grey of a tone.
QRgb rgbFromLstar(double lstar);

// Degrees wrapped into [0, 360).
double sanitizeDegrees(double degrees);

// -1, 0 or 1 by the sign of x.
inline double signum(double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }

}  // namespace kit::color
