/*
 * Converts between HCT (CAM16 hue and chroma, CIE L* tone) and sRGB. solveHct sends near-zero
 * chroma and extreme tones straight to a grey; otherwise it tries Newton's method on J in
 * findResultByJ for the exact colour. When that colour lies outside sRGB, bisectToSegment finds
 * the edge of the constant-luminance slice of the linear RGB cube whose end hues bracket the
 * target, and bisectToLimit narrows that edge along critical planes to a point on the cube's
 * boundary. Hues there are radians from hueOf, which repeats fromRgb's opponent maths on the
 * precomputed matrices.
 */
#include "kit/color/hct.h"

#include "kit/color/cam16.h"
#include "kit/color/color_math.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace kit::color {

namespace {

using Vec3 = std::array<double, 3>;

constexpr double kPi = std::numbers::pi;

// diag(rgbD) * M16 * (sRGB -> XYZ) * F_L / 100 of the standard viewing conditions, and its inverse.
// Written out as the published algorithm has them, so answers match it to the last bit.
constexpr double kScaledDiscountFromLinrgb[3][3] = {
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
};
constexpr double kLinrgbFromScaledDiscount[3][3] = {
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
};
// Luminance weights of linear RGB, equal to kSrgbToXyz's middle row: Y on 0-100 from channels on
// 0-100.
constexpr double kYFromLinrgb[3] = {0.2126, 0.7152, 0.0722};

// Linear values halfway between adjacent 8-bit codes: where the rounded result changes.
const std::array<double, 255>& criticalPlanes() {
    // Built once on first use; plane i lies at code i + 0.5, halfway between codes i and i + 1.
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> p{};
        for (int i = 0; i < 255; ++i) {
            const double normalized = (i + 0.5) / 255.0;
            // The same curve as linearized, taken at the half codes.
            p[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                             : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return p;
    }();
    return planes;
}

Vec3 multiply(const Vec3& v, const double (&m)[3][3]) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Adding 8 pi before fmod keeps the result non-negative for any angle down to -8 pi, so it lands
// in [0, 2 pi).
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

// The unrounded 8-bit code (0-255) of a linear value.
double trueDelinearized(double linear) {
    const double normalized = linear / 100.0;
    const double value = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

double chromaticAdaptation(double component) {
    // The same compression as in Cam16::fromRgb; fl and the division by 100 are already folded
    // into the scaled matrix.
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double hueOf(const Vec3& linrgb) {
    const Vec3 scaled = multiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    // Radians in (-pi, pi]; callers compare hues only through areInCyclicOrder, which takes
    // differences.
    return std::atan2(b, a);
}

// True when b comes before c going round from a, with both offsets measured from a in [0, 2 pi):
// for a = 0.1, b = 0.5 and c = 1.0, 0.4 < 0.9 holds.
bool areInCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
    // Divides by the ends' difference on axis; bisectToLimit skips axes where the ends agree.
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

// Inclusive at both ends, so a vertex exactly on a cube corner counts.
bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// The corner of the polygon that the plane of luminance y cuts from the linear RGB cube on cube
// edge n (0-11), or none when the plane misses that edge.
std::optional<Vec3> nthVertex(double y, int n) {
    const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
    // Edge n fixes two channels at 0 or 100 from its low bits and solves the third; n = 5 at y =
    // 50 fixes b = 0 and r = 100, then solves g = (50 - 21.26) / 0.7152, about 40.2, giving the
    // vertex (100, 40.2, 0).
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        // A solved channel outside 0-100 means the plane meets that edge's line beyond the cube.
        if (isBounded(r)) return Vec3{r, g, b};
    } else if (n < 8) {
        const double b = coordA, r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        if (isBounded(g)) return Vec3{r, g, b};
    } else {
        const double r = coordA, g = coordB;
        const double b = (y - r * kR - g * kG) / kB;
        if (isBounded(b)) return Vec3{r, g, b};
    }
    return std::nullopt;
}

// The edge of that polygon whose end hues bracket the target hue.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
    Vec3 left{}, right{};
    double leftHue = 0.0, rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const auto mid = nthVertex(y, n);
        if (!mid) continue;
        const double midHue = hueOf(*mid);
        // The first vertex found seeds both ends, so the arc between them starts empty.
        if (!initialized) {
            left = right = *mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // The second vertex always splits the pair; each later one splits it only when its hue
        // lies between the current ends, so the arc from left to right only shrinks and keeps the
        // target inside.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = *mid;
                rightHue = midHue;
            } else {
                left = *mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// Plane i sits at code i + 0.5, so code 10.2 has plane 9 below it and plane 10 above it.
int criticalPlaneBelow(double x) { return int(std::floor(x - 0.5)); }
int criticalPlaneAbove(double x) { return int(std::ceil(x - 0.5)); }

Vec3 bisectToLimit(double y, double targetHue) {
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    const auto& planes = criticalPlanes();
    // Each axis narrows the segment left by the one before; the starting planes lie at or just
    // outside the ends' codes, so the whole segment is searched.
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis]) continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
        }
        // Halves at most 8 times per axis and stops once the two planes are adjacent.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            // Moves to where this axis crosses the middle plane, so each new end sits where a
            // rounded channel changes.
            const Vec3 mid = setCoordinate(left, planes[mPlane], right, axis);
            const double midHue = hueOf(mid);
            // Keeps the half whose end hues still bracket the target, as in bisectToSegment.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    // The midpoint of the final, narrowest segment.
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // A negative base, which a magnitude above 400 would give, becomes 0 so pow stays real.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

QRgb rgbFromLinrgb(const Vec3& linrgb) {
    return qRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

// Newton's method on J for the exact hue and chroma; none when the colour lies outside sRGB.
std::optional<QRgb> findResultByJ(double hueRadians, double chroma, double y) {
    const auto& vc = ViewingConditions::standard();
    // Starting guess from Y: tone 50 gives Y of about 18.42 and a first J of about 11 * 4.29 =
    // 47.2.
    double j = std::sqrt(y) * 11.0;
    // Terms that depend only on hue and the viewing conditions, computed once outside the loop.
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // Reverses chroma = alpha * sqrt(J / 100); zero chroma or zero J gives alpha 0.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        // Reverses J = 100 (ac / aw)^(c z) to get the achromatic response for this J.
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Opponent signals back to compressed cone responses, before undoing the compression and
        // the discount matrix.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, kLinrgbFromScaledDiscount);
        // Any negative linear channel puts the colour outside the cube, so solveHct takes the
        // boundary path.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return std::nullopt;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) return std::nullopt;
        // Accepted once Y is within 0.002 of the target, or at the fifth round; channels more than
        // 0.01 above 100 still count as out of gamut.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return std::nullopt;
            return rgbFromLinrgb(linrgb);
        }
        // Newton step, taking Y as growing with the square of J.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return std::nullopt;
}

}  // namespace

Hct Hct::fromRgb(QRgb rgb) {
    const Cam16 cam = Cam16::fromRgb(rgb);
    // Hue and chroma come from CAM16, but tone is CIE L*, not CAM16's J.
    return {cam.hue, cam.chroma, lstarFromRgb(rgb)};
}

QRgb solveHct(double hue, double chroma, double tone, SolvePath* path) {
    // Writes the path taken only when the caller asked for it.
    auto report = [path](SolvePath p) {
        if (path) *path = p;
    };
    // Near-zero chroma or a tone at either end gets a grey: rgbFromLstar(0) is black and
    // rgbFromLstar(100) is white.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        report(SolvePath::Grey);
        return rgbFromLstar(tone);
    }
    // Degrees are wrapped first, so hues of 370 and 10 give the same colour.
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * kPi;
    const double y = yFromLstar(tone);
    if (const auto exact = findResultByJ(hueRadians, chroma, y)) {
        report(SolvePath::Newton);
        return *exact;
    }
    report(SolvePath::Boundary);
    // The exact colour lies outside sRGB, so this takes the colour on the cube's boundary at the
    // same luminance and hue.
    return rgbFromLinrgb(bisectToLimit(y, hueRadians));
}

}  // namespace kit::color
