/*
 * Builds the standard CAM16 viewing conditions once and converts an sRGB colour to CAM16 hue,
 * chroma and lightness J. fromRgb linearizes the channels, maps them to XYZ and then to cone
 * responses, discounts and compresses each response with the factors makeStandard precomputed, and
 * derives hue, J and chroma from the resulting opponent signals.
 */
#include "kit/color/cam16.h"

#include "kit/color/color_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit::color {

namespace {

double lerp(double start, double stop, double amount) { return (1.0 - amount) * start + amount * stop; }

ViewingConditions makeStandard() {
    // About 200 lux over a mid-grey world: yFromLstar(50) is about 18.42, so this comes to about
    // 63.66 * 0.1842 = 11.73.
    const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const auto& m = kXyzToCam16Rgb;
    const auto& w = kWhitePointD65;
    const double rW = w[0] * m[0][0] + w[1] * m[0][1] + w[2] * m[0][2];
    const double gW = w[0] * m[1][0] + w[1] * m[1][1] + w[2] * m[1][2];
    const double bW = w[0] * m[2][0] + w[1] * m[2][1] + w[2] * m[2][2];
    const double f = 0.8 + surround / 10.0;
    // Surround 2 gives f = 1.0, so c interpolates from 0.59 to 0.69 at (1.0 - 0.9) * 10 = 1,
    // giving c = 0.69.
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // Degree of adaptation to the white, clamped to [0, 1].
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);

    ViewingConditions vc;
    vc.nc = f;
    vc.c = c;
    // Each channel's factor blends full adaptation to the white (100 over the white's response)
    // with none (1) by d.
    vc.rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    // With La about 11.73, k is about 0.0168, so k4 is negligible and fl is about 0.1 *
    // cbrt(58.6), roughly 0.388.
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);
    // Background Y over white Y, about 0.184 here.
    vc.n = yFromLstar(backgroundLstar) / w[1];
    // With n about 0.184, z is about 1.91 and nbb about 1.02; ncb takes the same value.
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    const double white[3] = {rW, gW, bW};
    double adapted[3];
    for (int i = 0; i < 3; ++i) {
        // The white runs through the same discount and compression as fromRgb, giving the
        // achromatic response aw that J is measured against.
        const double factor = std::pow(vc.fl * vc.rgbD[i] * white[i] / 100.0, 0.42);
        adapted[i] = 400.0 * factor / (factor + 27.13);
    }
    vc.aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * vc.nbb;
    return vc;
}

}  // namespace

const ViewingConditions& ViewingConditions::standard() {
    static const ViewingConditions vc = makeStandard();
    return vc;
}

Cam16 Cam16::fromRgb(QRgb rgb) {
    const auto& vc = ViewingConditions::standard();
    // Linear channels on 0-100 through kSrgbToXyz give XYZ with Y on 0-100, which the cone matrix
    // then takes.
    const double lin[3] = {linearized(qRed(rgb)), linearized(qGreen(rgb)), linearized(qBlue(rgb))};
    double xyz[3];
    for (int i = 0; i < 3; ++i)
        xyz[i] = kSrgbToXyz[i][0] * lin[0] + kSrgbToXyz[i][1] * lin[1] + kSrgbToXyz[i][2] * lin[2];
    double adapted[3];
    for (int i = 0; i < 3; ++i) {
        const auto& m = kXyzToCam16Rgb[i];
        const double cone = m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2];
        const double discounted = vc.rgbD[i] * cone;
        // Compressed on the magnitude with the sign put back, so negative cone responses stay
        // defined and symmetric.
        const double factor = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
        adapted[i] = signum(discounted) * 400.0 * factor / (factor + 27.13);
    }
    const double rA = adapted[0], gA = adapted[1], bA = adapted[2];
    // Written so that black gives a = +0 and a hue of 0, not 180.
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    const double atanDegrees = std::atan2(b, a) * 180.0 / std::numbers::pi;
    // atan2 gives degrees in (-180, 180]; negatives are raised by 360 so hue lands in [0, 360).
    const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;

    const double ac = p2 * vc.nbb;
    // J measures the achromatic response against the white's: the white itself gives ac = aw and
    // so J = 100.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // t grows with the opponent magnitude over the overall response u; chroma then scales alpha by
    // sqrt(J / 100).
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);

    Cam16 cam;
    cam.hue = hue;
    cam.chroma = alpha * std::sqrt(j / 100.0);
    cam.j = j;
    return cam;
}

}  // namespace kit::color
