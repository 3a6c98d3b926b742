// CAM16 colour appearance under the default viewing conditions of the Material colour system:
// D65 white, about 200 lux, a mid-grey (L* 50) background, average surround.
#pragma once

#include <QRgb>
#include <array>

namespace kit::color {

struct ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    std::array<double, 3> rgbD{};
    double fl = 0;
    double flRoot = 0;  // fl^0.25
    double z = 0;

    // The one set of conditions the schemes use.
    static const ViewingConditions& standard();
};

struct Cam16 {
    double hue = 0;     // degrees, [0, 360)
    double chroma = 0;
    double j = 0;       // lightness

    static Cam16 fromRgb(QRgb rgb);
};

// The RGB cone matrix applied to XYZ.
inline constexpr double kXyzToCam16Rgb[3][3] = {
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
};

inline constexpr double kSrgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};

inline constexpr double kWhitePointD65[3] = {95.047, 100.0, 108.883};

}  // namespace kit::color
