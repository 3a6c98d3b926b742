/*
 * Implements the piecewise sRGB transfer curve and the CIE L* curve in both directions; the Y,
 * tone and grey helpers are built from these.
 */
#include "kit/color/color_math.h"

#include <algorithm>
#include <cmath>

namespace kit::color {

namespace {
// The L* curve's switch between its cube-root and linear pieces; at t = kEpsilon both pieces give
// 6/29, so they meet.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t) { return t > kEpsilon ? std::pow(t, 1.0 / 3.0) : (kKappa * t + 16) / 116; }

double labInvf(double ft) {
    const double ft3 = ft * ft * ft;
    // Tests the cubed value against the same threshold, so this exactly reverses labF on either
    // piece.
    return ft3 > kEpsilon ? ft3 : (116 * ft - 16) / kKappa;
}
}  // namespace

double linearized(int component) {
    const double normalized = component / 255.0;
    // The linear toe below the knee; code 0 gives 0 and code 255 gives 100.
    if (normalized <= 0.040449936) return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear) {
    const double normalized = linear / 100.0;
    // Inverse of linearized's curve; values past either end are caught by the clamp below.
    const double value = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // Half up, as the published algorithm rounds.
    return std::clamp(int(std::floor(value * 255.0 + 0.5)), 0, 255);
}

double yFromRgb(QRgb rgb) {
    return 0.2126 * linearized(qRed(rgb)) + 0.7152 * linearized(qGreen(rgb)) + 0.0722 * linearized(qBlue(rgb));
}

double lstarFromRgb(QRgb rgb) { return lstarFromY(yFromRgb(rgb)); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

QRgb rgbFromLstar(double lstar) {
    const int g = delinearized(yFromLstar(lstar));
    return qRgb(g, g, g);
}

double sanitizeDegrees(double degrees) {
    // fmod keeps the sign of its input, so -30 comes back as -30 and is then raised to 330.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0) degrees += 360.0;
    return degrees;
}

}  // namespace kit::color
