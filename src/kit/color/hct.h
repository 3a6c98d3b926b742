// HCT: CAM16 hue and chroma with CIE L* as tone, and the solver that finds the sRGB colour of a
// hue, chroma and tone (the most chromatic one in gamut when the chroma cannot be reached).
#pragma once

#include <QRgb>

namespace kit::color {

struct Hct {
    double hue = 0;
    double chroma = 0;
    double tone = 0;

    static Hct fromRgb(QRgb rgb);
};

// How solveHct reached its answer: a grey, Newton's method on J inside the gamut, or bisection
// along the gamut boundary.
enum class SolvePath { Grey, Newton, Boundary };

// The opaque sRGB colour of a hue (degrees, any value), chroma and tone.
QRgb solveHct(double hue, double chroma, double tone, SolvePath* path = nullptr);

}  // namespace kit::color
