/*
 * Tests the colour code against fixed expected numbers: lightness conversions and channel
 * linearization, CAM16 values under the standard viewing conditions, the solver that turns hue,
 * chroma and tone back into sRGB, tonal palettes, and whole light and dark schemes made from seed
 * colours. Colours are compared as upper-case #RRGGBB text, so a mismatch prints readably. The
 * scheme test makes one data row per seed, mode and role from the kLight and kDark tables, whose
 * six hex columns line up with kSeeds, and finds each role's Scheme member by name through
 * fieldOf. Computed values get small tolerances, and colours must match exactly.
 */
#include "kit/color/cam16.h"
#include "kit/color/color_math.h"
#include "kit/color/hct.h"
#include "kit/color/scheme.h"
#include "kit/color/tonal_palette.h"
#include "test_registry.h"

#include <QTest>
#include <cmath>

using kit::color::Scheme;
using kit::color::SolvePath;

// Lets SolvePath be a data column that QFETCH can read in the solver test.
Q_DECLARE_METATYPE(SolvePath)

namespace {

// Upper-case #RRGGBB with alpha left out, the form every expected hex here is written in.
QString hex(QRgb rgb) { return QColor::fromRgb(rgb).name(QColor::HexRgb).toUpper(); }
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }
// Parses a colour name into an opaque QRgb.
QRgb rgbOf(const char* text) { return QColor(QLatin1String(text)).rgb(); }

// This order is the column order of every RoleRow's hexes, and it names the scheme rows made from
// them.
const char* const kSeeds[] = {"#1463E6", "#6750A4", "#FFFFFF", "#000000", "#0B1F4D", "#16A34A"};

// One role: its name as used in row names and by fieldOf, the Scheme member it reads through a
// member pointer, and the expected colour for each seed.
struct RoleRow {
    const char* role;
    QColor Scheme::*field;
    const char* hexes[6];  // one per seed of kSeeds
};

// Reference values of the published algorithm, per role, for the seeds above.
const RoleRow kLight[] = {
    {"primary", &Scheme::primary, {"#485D92", "#65558F", "#006874", "#8C4A60", "#4A5C92", "#35693E"}},
    {"on-primary", &Scheme::onPrimary, {"#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF"}},
    {"primary-container", &Scheme::primaryContainer, {"#DAE2FF", "#E9DDFF", "#9EEFFD", "#FFD9E2", "#DBE1FF", "#B7F1BA"}},
    {"on-primary-container", &Scheme::onPrimaryContainer, {"#001847", "#201047", "#001F24", "#3A071D", "#00184A", "#002109"}},
    {"secondary", &Scheme::secondary, {"#585E71", "#625B71", "#4A6267", "#74565F", "#585E72", "#516351"}},
    {"on-secondary", &Scheme::onSecondary, {"#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF"}},
    {"secondary-container", &Scheme::secondaryContainer, {"#DCE2F9", "#E8DEF8", "#CDE7EC", "#FFD9E2", "#DDE1F9", "#D4E8D1"}},
    {"on-secondary-container", &Scheme::onSecondaryContainer, {"#151B2C", "#1E192B", "#051F23", "#2B151C", "#151B2C", "#0F1F11"}},
    {"tertiary", &Scheme::tertiary, {"#735471", "#7E5260", "#525E7D", "#7C5635", "#745471", "#39656D"}},
    {"on-tertiary", &Scheme::onTertiary, {"#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF"}},
    {"tertiary-container", &Scheme::tertiaryContainer, {"#FED7F9", "#FFD9E3", "#DAE2FF", "#FFDCC1", "#FFD6F8", "#BDEAF3"}},
    {"on-tertiary-container", &Scheme::onTertiaryContainer, {"#2B122C", "#31101D", "#0E1B37", "#2E1500", "#2B122B", "#001F24"}},
    {"error", &Scheme::error, {"#BA1A1A", "#BA1A1A", "#BA1A1A", "#BA1A1A", "#BA1A1A", "#BA1A1A"}},
    {"on-error", &Scheme::onError, {"#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF"}},
    {"error-container", &Scheme::errorContainer, {"#FFDAD6", "#FFDAD6", "#FFDAD6", "#FFDAD6", "#FFDAD6", "#FFDAD6"}},
    {"on-error-container", &Scheme::onErrorContainer, {"#410002", "#410002", "#410002", "#410002", "#410002", "#410002"}},
    {"surface", &Scheme::surface, {"#FAF8FF", "#FDF7FF", "#F5FAFB", "#FFF8F8", "#FAF8FF", "#F7FBF2"}},
    {"on-surface", &Scheme::onSurface, {"#1A1B21", "#1D1B20", "#171D1E", "#22191C", "#1A1B21", "#181D18"}},
    {"surface-variant", &Scheme::surfaceVariant, {"#E1E2EC", "#E7E0EB", "#DBE4E6", "#F2DDE1", "#E2E2EC", "#DDE5D9"}},
    {"on-surface-variant", &Scheme::onSurfaceVariant, {"#45464F", "#49454E", "#3F484A", "#514347", "#45464F", "#414941"}},
    {"outline", &Scheme::outline, {"#757780", "#7A757F", "#6F797A", "#837377", "#757680", "#727970"}},
    {"outline-variant", &Scheme::outlineVariant, {"#C5C6D0", "#CAC4CF", "#BFC8CA", "#D5C2C6", "#C5C6D0", "#C1C9BE"}},
    {"surface-dim", &Scheme::surfaceDim, {"#DAD9E0", "#DED8E0", "#D5DBDC", "#E6D6D9", "#DAD9E0", "#D7DBD3"}},
    {"surface-bright", &Scheme::surfaceBright, {"#FAF8FF", "#FDF7FF", "#F5FAFB", "#FFF8F8", "#FAF8FF", "#F7FBF2"}},
    {"surface-container-lowest", &Scheme::surfaceContainerLowest, {"#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF"}},
    {"surface-container-low", &Scheme::surfaceContainerLow, {"#F4F3FA", "#F8F2FA", "#EFF5F6", "#FFF0F2", "#F4F3FA", "#F1F5EC"}},
    {"surface-container", &Scheme::surfaceContainer, {"#EEEDF4", "#F2ECF4", "#E9EFF0", "#FAEAED", "#EEEDF4", "#EBEFE7"}},
    {"surface-container-high", &Scheme::surfaceContainerHigh, {"#E8E7EF", "#ECE6EE", "#E3E9EA", "#F5E4E7", "#E8E7EF", "#E5E9E1"}},
    {"surface-container-highest", &Scheme::surfaceContainerHighest, {"#E2E2E9", "#E6E0E9", "#DEE3E5", "#EFDFE1", "#E3E2E9", "#E0E4DB"}},
    {"inverse-surface", &Scheme::inverseSurface, {"#2F3036", "#322F35", "#2B3133", "#372E30", "#2F3036", "#2D322C"}},
    {"inverse-on-surface", &Scheme::inverseOnSurface, {"#F1F0F7", "#F5EFF7", "#ECF2F3", "#FDEDEF", "#F1F0F7", "#EEF2EA"}},
    {"inverse-primary", &Scheme::inversePrimary, {"#B2C5FF", "#CFBDFE", "#82D3E0", "#FFB1C8", "#B3C5FF", "#9CD4A0"}},
};

// Laid out like kLight, with the same roles in the same order.
const RoleRow kDark[] = {
    {"primary", &Scheme::primary, {"#B2C5FF", "#CFBDFE", "#82D3E0", "#FFB1C8", "#B3C5FF", "#9CD4A0"}},
    {"on-primary", &Scheme::onPrimary, {"#172E60", "#36275D", "#00363D", "#541D32", "#192E60", "#003914"}},
    {"primary-container", &Scheme::primaryContainer, {"#304578", "#4D3D75", "#004F58", "#703348", "#324578", "#1C5128"}},
    {"on-primary-container", &Scheme::onPrimaryContainer, {"#DAE2FF", "#E9DDFF", "#9EEFFD", "#FFD9E2", "#DBE1FF", "#B7F1BA"}},
    {"secondary", &Scheme::secondary, {"#C0C6DD", "#CBC2DB", "#B1CBD0", "#E3BDC6", "#C1C6DD", "#B8CCB6"}},
    {"on-secondary", &Scheme::onSecondary, {"#2A3042", "#332D41", "#1C3438", "#422931", "#2A3042", "#243425"}},
    {"secondary-container", &Scheme::secondaryContainer, {"#404659", "#4A4458", "#334B4F", "#5A3F47", "#414659", "#3A4B3A"}},
    {"on-secondary-container", &Scheme::onSecondaryContainer, {"#DCE2F9", "#E8DEF8", "#CDE7EC", "#FFD9E2", "#DDE1F9", "#D4E8D1"}},
    {"tertiary", &Scheme::tertiary, {"#E1BBDD", "#EFB8C8", "#BAC6EA", "#EFBD94", "#E2BBDC", "#A1CED7"}},
    {"on-tertiary", &Scheme::onTertiary, {"#412742", "#4A2532", "#24304D", "#48290B", "#422741", "#00363D"}},
    {"tertiary-container", &Scheme::tertiaryContainer, {"#5A3D59", "#633B48", "#3B4664", "#623F20", "#5A3D58", "#1F4D54"}},
    {"on-tertiary-container", &Scheme::onTertiaryContainer, {"#FED7F9", "#FFD9E3", "#DAE2FF", "#FFDCC1", "#FFD6F8", "#BDEAF3"}},
    {"error", &Scheme::error, {"#FFB4AB", "#FFB4AB", "#FFB4AB", "#FFB4AB", "#FFB4AB", "#FFB4AB"}},
    {"on-error", &Scheme::onError, {"#690005", "#690005", "#690005", "#690005", "#690005", "#690005"}},
    {"error-container", &Scheme::errorContainer, {"#93000A", "#93000A", "#93000A", "#93000A", "#93000A", "#93000A"}},
    {"on-error-container", &Scheme::onErrorContainer, {"#FFDAD6", "#FFDAD6", "#FFDAD6", "#FFDAD6", "#FFDAD6", "#FFDAD6"}},
    {"surface", &Scheme::surface, {"#121318", "#141218", "#0E1415", "#191113", "#121318", "#101510"}},
    {"on-surface", &Scheme::onSurface, {"#E2E2E9", "#E6E0E9", "#DEE3E5", "#EFDFE1", "#E3E2E9", "#E0E4DB"}},
    {"surface-variant", &Scheme::surfaceVariant, {"#45464F", "#49454E", "#3F484A", "#514347", "#45464F", "#414941"}},
    {"on-surface-variant", &Scheme::onSurfaceVariant, {"#C5C6D0", "#CAC4CF", "#BFC8CA", "#D5C2C6", "#C5C6D0", "#C1C9BE"}},
    {"outline", &Scheme::outline, {"#8F9099", "#948F99", "#899294", "#9E8C90", "#8F909A", "#8B9389"}},
    {"outline-variant", &Scheme::outlineVariant, {"#45464F", "#49454E", "#3F484A", "#514347", "#45464F", "#414941"}},
    {"surface-dim", &Scheme::surfaceDim, {"#121318", "#141218", "#0E1415", "#191113", "#121318", "#101510"}},
    {"surface-bright", &Scheme::surfaceBright, {"#38393F", "#3B383E", "#343A3B", "#413739", "#38393F", "#363A35"}},
    {"surface-container-lowest", &Scheme::surfaceContainerLowest, {"#0D0E13", "#0F0D13", "#090F10", "#140C0E", "#0D0E13", "#0B0F0B"}},
    {"surface-container-low", &Scheme::surfaceContainerLow, {"#1A1B21", "#1D1B20", "#171D1E", "#22191C", "#1A1B21", "#181D18"}},
    {"surface-container", &Scheme::surfaceContainer, {"#1E1F25", "#211F24", "#1B2122", "#261D20", "#1E1F25", "#1C211C"}},
    {"surface-container-high", &Scheme::surfaceContainerHigh, {"#282A2F", "#2B292F", "#252B2C", "#31282A", "#292A2F", "#262B26"}},
    {"surface-container-highest", &Scheme::surfaceContainerHighest, {"#33343A", "#36343A", "#303637", "#3C3235", "#33343A", "#313630"}},
    {"inverse-surface", &Scheme::inverseSurface, {"#E2E2E9", "#E6E0E9", "#DEE3E5", "#EFDFE1", "#E3E2E9", "#E0E4DB"}},
    {"inverse-on-surface", &Scheme::inverseOnSurface, {"#2F3036", "#322F35", "#2B3133", "#372E30", "#2F3036", "#2D322C"}},
    {"inverse-primary", &Scheme::inversePrimary, {"#485D92", "#65558F", "#006874", "#8C4A60", "#4A5C92", "#35693E"}},
};

// Searches kLight only, which serves both modes because kDark lists the same roles with the same
// members. An unknown name gives nullptr, and roles() fails on that.
QColor Scheme::*fieldOf(const QString& role) {
    for (const auto& row : kLight)
        if (role == QLatin1String(row.role)) return row.field;
    return nullptr;
}

}  // namespace

class ColorMathTest : public QObject {
    Q_OBJECT
private slots:
    // Pairs of L* and luminance Y, both on the 0 to 100 scale that the values show.
    void yFromLstar_data() {
        QTest::addColumn<double>("lstar");
        QTest::addColumn<double>("y");
        QTest::newRow("10") << 10.0 << 1.126020;
        QTest::newRow("40") << 40.0 << 11.250974;
        QTest::newRow("50") << 50.0 << 18.418652;
        QTest::newRow("87") << 87.0 << 70.006394;
        QTest::newRow("98") << 98.0 << 94.916253;
    }
    void yFromLstar() {
        QFETCH(double, lstar);
        QFETCH(double, y);
        // The computed Y is printed to eight places on failure, so a near miss can be read off.
        QVERIFY2(std::abs(kit::color::yFromLstar(lstar) - y) < 1e-6, qPrintable(QString::number(kit::color::yFromLstar(lstar), 'f', 8)));
        // The same row tests the inverse, so the two functions must undo each other, not just
        // match in one direction.
        QVERIFY(std::abs(kit::color::lstarFromY(y) - lstar) < 1e-5);
    }

    // A tone gives a grey with three equal channels, and 0 and 100 must reach pure black and pure
    // white.
    void greyOfTone_data() {
        QTest::addColumn<double>("lstar");
        QTest::addColumn<QString>("hex");
        QTest::newRow("0") << 0.0 << "#000000";
        QTest::newRow("6") << 6.0 << "#131313";
        QTest::newRow("10") << 10.0 << "#1B1B1B";
        QTest::newRow("50") << 50.0 << "#777777";
        QTest::newRow("90") << 90.0 << "#E2E2E2";
        QTest::newRow("98") << 98.0 << "#F9F9F9";
        QTest::newRow("100") << 100.0 << "#FFFFFF";
    }
    void greyOfTone() {
        QFETCH(double, lstar);
        QFETCH(QString, hex);
        // Called as ::hex because the fetched QString named hex hides the file's helper.
        QCOMPARE(::hex(kit::color::rgbFromLstar(lstar)), hex);
    }

    void channelRoundTrip() {
        // Every 8-bit channel must come back unchanged after being linearized and then
        // delinearized.
        for (int c = 0; c < 256; ++c) QCOMPARE(kit::color::delinearized(kit::color::linearized(c)), c);
        // Input outside the range is clamped, not wrapped: -5 gives 0 and 140 gives 255.
        QCOMPARE(kit::color::delinearized(-5), 0);
        QCOMPARE(kit::color::delinearized(140), 255);
    }
};

class Cam16Test : public QObject {
    Q_OBJECT
private slots:
    // The standard conditions are worked out once. Every derived field must match to 1e-12, so any
    // change in how they are derived shows up here.
    void viewingConditions() {
        const auto& vc = kit::color::ViewingConditions::standard();
        const auto near = [](double a, double b) { return std::abs(a - b) < 1e-12; };
        QVERIFY(near(vc.c, 0.69));
        QVERIFY(near(vc.nc, 1.0));
        QVERIFY(near(vc.rgbD[0], 1.02117770275752));
        QVERIFY(near(vc.rgbD[1], 0.9863077294280124));
        QVERIFY(near(vc.rgbD[2], 0.9339605082802299));
        QVERIFY(near(vc.fl, 0.3884814537800353));
        QVERIFY(near(vc.flRoot, 0.7894826179304937));
        QVERIFY(near(vc.n, 0.18418651851244416));
        QVERIFY(near(vc.z, 1.909169568483652));
        QVERIFY(near(vc.nbb, 1.0169191804458757));
        QVERIFY(near(vc.ncb, 1.0169191804458757));
        QVERIFY(near(vc.aw, 29.98099719444734));
    }

    // Expected CAM16 hue, chroma and J, and HCT tone, for the primaries, neutrals and every seed
    // used later.
    void hueChromaLightness_data() {
        QTest::addColumn<QString>("color");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        QTest::addColumn<double>("j");
        QTest::addColumn<double>("lstar");
        QTest::newRow("red") << "#FF0000" << 27.4082 << 113.3579 << 46.4452 << 53.2329;
        QTest::newRow("green") << "#00FF00" << 142.1399 << 108.4101 << 79.3316 << 87.7370;
        QTest::newRow("blue") << "#0000FF" << 282.7882 << 87.2307 << 25.4656 << 32.3026;
        // White and grey measure a small chroma and nearly the same hue, so neutrals are not read
        // as chroma 0. Black alone is all zeros.
        QTest::newRow("white") << "#FFFFFF" << 209.4920 << 2.8690 << 100.0 << 100.0;
        QTest::newRow("black") << "#000000" << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("grey") << "#777777" << 209.4940 << 1.8156 << 39.8961 << 50.0344;
        QTest::newRow("brand blue") << "#1463E6" << 270.0815 << 68.5567 << 35.6465 << 45.3391;
        QTest::newRow("baseline purple") << "#6750A4" << 298.9810 << 47.8565 << 31.3998 << 40.0832;
        QTest::newRow("navy") << "#0B1F4D" << 271.6737 << 33.6375 << 10.4650 << 13.1504;
        QTest::newRow("green 600") << "#16A34A" << 150.6318 << 64.3481 << 46.8713 << 58.8439;
    }
    void hueChromaLightness() {
        QFETCH(QString, color);
        QFETCH(double, hue);
        QFETCH(double, chroma);
        QFETCH(double, j);
        QFETCH(double, lstar);
        const QRgb rgb = QColor(color).rgb();
        const auto cam = kit::color::Cam16::fromRgb(rgb);
        const auto hct = kit::color::Hct::fromRgb(rgb);
        // Printed on any failure, so all four measured values are seen together.
        const QString got = QStringLiteral("%1 %2 %3 %4").arg(cam.hue).arg(cam.chroma).arg(cam.j).arg(hct.tone);
        QVERIFY2(std::abs(cam.hue - hue) < 0.001, qPrintable(got));
        QVERIFY2(std::abs(cam.chroma - chroma) < 0.001, qPrintable(got));
        QVERIFY2(std::abs(cam.j - j) < 0.001, qPrintable(got));
        QVERIFY2(std::abs(hct.tone - lstar) < 0.001, qPrintable(got));
        // HCT takes hue and chroma straight from CAM16, so they must be exactly equal, while its
        // tone is checked against L*, not J.
        QCOMPARE(hct.hue, cam.hue);
        QCOMPARE(hct.chroma, cam.chroma);
    }

    // atan2(-0, x) would give 180: black must come out with hue 0 exactly.
    void blackHueIsExactlyZero() { QCOMPARE(kit::color::Cam16::fromRgb(qRgb(0, 0, 0)).hue, 0.0); }
};

class HctSolverTest : public QObject {
    Q_OBJECT
private slots:
    // Each row asks for a hue, chroma and tone, and gives the colour expected, the SolvePath the
    // solver must report, and the HCT measured back from that colour.
    void solve_data() {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        QTest::addColumn<double>("tone");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<SolvePath>("path");
        QTest::addColumn<double>("mHue");
        QTest::addColumn<double>("mChroma");
        QTest::addColumn<double>("mTone");
        // Chroma 0 takes the Grey path, and the grey it gives measures a hue that is not the one
        // asked for.
        QTest::newRow("grey") << 0.0 << 0.0 << 50.0 << "#777777" << SolvePath::Grey << 209.49 << 1.82 << 50.03;
        QTest::newRow("error 40") << 25.0 << 84.0 << 40.0 << "#BA1A1A" << SolvePath::Newton << 25.06 << 84.28 << 40.00;
        QTest::newRow("blue 40") << 264.0 << 48.0 << 40.0 << "#2C5DA7" << SolvePath::Newton << 264.16 << 48.02 << 39.84;
        // Hue 0 comes back measured at 0.29, just past 0 rather than near 360.
        QTest::newRow("hue 0") << 0.0 << 36.0 << 40.0 << "#8C4A60" << SolvePath::Newton << 0.29 << 35.96 << 40.11;
        QTest::newRow("very dark") << 200.0 << 10.0 << 2.0 << "#01090A" << SolvePath::Newton << 203.68 << 9.62 << 2.02;
        // On the Boundary rows the measured chroma falls well below the request, 84 asked at tone
        // 80 gives 29.38, while hue and tone stay close.
        QTest::newRow("error 80") << 25.0 << 84.0 << 80.0 << "#FFB4AB" << SolvePath::Boundary << 25.05 << 29.38 << 80.09;
        QTest::newRow("olive") << 120.0 << 60.0 << 50.0 << "#6D7F00" << SolvePath::Boundary << 120.13 << 52.84 << 50.01;
        QTest::newRow("chroma 200") << 270.0 << 200.0 << 30.0 << "#0040A0" << SolvePath::Boundary << 270.21 << 55.69 << 29.92;
        QTest::newRow("teal") << 209.5 << 36.0 << 40.0 << "#006874" << SolvePath::Boundary << 210.24 << 34.80 << 39.85;
        QTest::newRow("bright green") << 145.0 << 100.0 << 70.0 << "#00C633" << SolvePath::Boundary << 145.04 << 85.22 << 69.91;
        QTest::newRow("pale yellow") << 90.0 << 300.0 << 95.0 << "#FFEFCF" << SolvePath::Boundary << 89.74 << 13.41 << 94.95;
        QTest::newRow("violet") << 300.0 << 150.0 << 60.0 << "#A078FF" << SolvePath::Boundary << 300.02 << 65.83 << 60.00;
        // Tones 0 and 100 take the Grey path for any hue and chroma, giving black and white.
        QTest::newRow("tone 0") << 120.0 << 60.0 << 0.0 << "#000000" << SolvePath::Grey << 0.0 << 0.0 << 0.0;
        QTest::newRow("tone 100") << 120.0 << 60.0 << 100.0 << "#FFFFFF" << SolvePath::Grey << 209.49 << 2.87 << 100.0;
        // Hues outside 0 to 360 are wrapped: 385 and -335 both give the same colour and path as
        // 25.
        QTest::newRow("hue wraps") << 385.0 << 84.0 << 40.0 << "#BA1A1A" << SolvePath::Newton << 25.06 << 84.28 << 40.00;
        QTest::newRow("negative hue") << -335.0 << 84.0 << 40.0 << "#BA1A1A" << SolvePath::Newton << 25.06 << 84.28 << 40.00;
    }
    void solve() {
        QFETCH(double, hue);
        QFETCH(double, chroma);
        QFETCH(double, tone);
        QFETCH(QString, hex);
        QFETCH(SolvePath, path);
        QFETCH(double, mHue);
        QFETCH(double, mChroma);
        QFETCH(double, mTone);
        SolvePath taken{};
        const QRgb rgb = kit::color::solveHct(hue, chroma, tone, &taken);
        QCOMPARE(::hex(rgb), hex);
        QCOMPARE(int(taken), int(path));
        const auto measured = kit::color::Hct::fromRgb(rgb);
        // A tolerance of 0.006 fits measured values written to two decimals.
        QVERIFY(std::abs(measured.hue - mHue) < 0.006);
        QVERIFY(std::abs(measured.chroma - mChroma) < 0.006);
        QVERIFY(std::abs(measured.tone - mTone) < 0.006);
    }

    // Every colour solved back from its own HCT is itself (to the 8-bit rounding of the solver).
    void roundTripOfSrgbColours() {
        // Each channel is sampled at 0, 15, ..., 255, which is 18 steps, so 5832 colours. The
        // largest error on any channel is kept.
        int worst = 0;
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 15)
                for (int b = 0; b < 256; b += 15) {
                    const QRgb rgb = qRgb(r, g, b);
                    const auto hct = kit::color::Hct::fromRgb(rgb);
                    const QRgb back = kit::color::solveHct(hct.hue, hct.chroma, hct.tone);
                    worst = std::max({worst, std::abs(qRed(back) - r), std::abs(qGreen(back) - g), std::abs(qBlue(back) - b)});
                }
        // The worst error is printed, so a failure shows how far off it got.
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
    }

    // Asked for any hue and chroma, the answer keeps the tone.
    void toneIsKept() {
        // 48 hues, 7.5 apart over a full turn, each at five tones, all asked with chroma 150.
        for (double hue = 0; hue < 360; hue += 7.5)
            for (double tone : {5.0, 25.0, 50.0, 75.0, 95.0}) {
                // Looser than the solve rows, at 0.6. The hue, the tone asked and the tone
                // measured are printed on failure.
                const double got = kit::color::Hct::fromRgb(kit::color::solveHct(hue, 150.0, tone)).tone;
                QVERIFY2(std::abs(got - tone) < 0.6, qPrintable(QStringLiteral("%1 %2 -> %3").arg(hue).arg(tone).arg(got)));
            }
    }
};

class TonalPaletteTest : public QObject {
    Q_OBJECT
private slots:
    // Both palettes use the hue of #6750A4, one at chroma 36 and one at chroma 6, listed at the
    // tones ramp() uses.
    void ramp_data() {
        QTest::addColumn<double>("chroma");
        QTest::addColumn<QStringList>("hexes");
        QTest::newRow("primary") << 36.0
                                 << QStringList{"#000000", "#13003A", "#201047", "#36275D", "#4D3D75", "#65558F", "#7E6EA9",
                                                "#9887C5", "#B3A2E1", "#CFBDFE", "#E9DDFF", "#F6EEFF", "#FDF7FF", "#FFFFFF"};
        QTest::newRow("neutral") << 6.0
                                 << QStringList{"#000000", "#0F0D13", "#1D1B20", "#322F35", "#48464C", "#605D64", "#79767D",
                                                "#938F96", "#AEA9B1", "#CAC5CC", "#E6E0E9", "#F5EFF7", "#FDF7FF", "#FFFFFF"};
    }
    void ramp() {
        QFETCH(double, chroma);
        QFETCH(QStringList, hexes);
        // The fourteen tones, darkest first, that each row's hex list follows.
        const double tones[] = {0, 4, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 98, 100};
        // Only the hue comes from the seed, and chroma comes from the row.
        const kit::color::TonalPalette palette(kit::color::Hct::fromRgb(rgbOf("#6750A4")).hue, chroma);
        QStringList got;
        for (double t : tones) got << hex(palette.tone(t));
        QCOMPARE(got, hexes);
    }
};

class SchemeTest : public QObject {
    Q_OBJECT
private slots:
    // 2 modes × 32 roles × 6 seeds give 384 rows from the tables, and the extra seed below adds 13
    // more.
    void roles_data() {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("hex");
        for (bool dark : {false, true}) {
            // The two arrays must keep the same length. With different lengths the conditional
            // would turn them into pointers, and the range-for below would not compile.
            const auto& table = dark ? kDark : kLight;
            for (const auto& row : table)
                for (int s = 0; s < 6; ++s)
                    QTest::addRow("%s %s %s", kSeeds[s], dark ? "dark" : "light", row.role)
                        << QString::fromLatin1(kSeeds[s]) << dark << QString::fromLatin1(row.role)
                        << QString::fromLatin1(row.hexes[s]);
        }
        // A seed whose full scheme is published elsewhere too.
        const std::pair<const char*, const char*> light2196[] = {
            {"primary", "#36618E"}, {"on-primary-container", "#001D36"}, {"surface", "#F8F9FF"},
            {"surface-container-high", "#E6E8EE"}, {"outline", "#73777F"}, {"outline-variant", "#C3C7CF"}};
        // A seed outside kSeeds, checked on a few roles in each mode.
        const std::pair<const char*, const char*> dark2196[] = {
            {"primary", "#A0CAFD"}, {"on-primary", "#003258"}, {"surface", "#111418"}, {"surface-container", "#1D2024"},
            {"surface-container-high", "#272A2F"}, {"surface-container-highest", "#32353A"}, {"on-surface-variant", "#C3C7CF"}};
        for (const auto& [role, value] : light2196)
            QTest::addRow("#2196F3 light %s", role) << "#2196F3" << false << QString::fromLatin1(role) << QString::fromLatin1(value);
        for (const auto& [role, value] : dark2196)
            QTest::addRow("#2196F3 dark %s", role) << "#2196F3" << true << QString::fromLatin1(role) << QString::fromLatin1(value);
    }
    void roles() {
        QFETCH(QString, seed);
        QFETCH(bool, dark);
        QFETCH(QString, role);
        QFETCH(QString, hex);
        const Scheme scheme = Scheme::tonalSpot(QColor(seed), dark);
        // A role name missing from kLight fails at the QVERIFY instead of using a null member
        // pointer.
        const auto field = fieldOf(role);
        QVERIFY(field);
        QCOMPARE(::hex(scheme.*field), hex);
    }

    // The roles that repeat others: background, tint, shadow, scrim and the fixed accents.
    void derivedRoles_data() {
        QTest::addColumn<QString>("seed");
        for (const char* seed : kSeeds) QTest::newRow(seed) << QString::fromLatin1(seed);
    }
    // Both modes are built first, because the fixed roles of either scheme are checked against the
    // light and the dark scheme alike.
    void derivedRoles() {
        QFETCH(QString, seed);
        const Scheme light = Scheme::tonalSpot(QColor(seed), false);
        const Scheme dark = Scheme::tonalSpot(QColor(seed), true);
        for (const Scheme* s : {&light, &dark}) {
            QCOMPARE(s->background, s->surface);
            QCOMPARE(s->onBackground, s->onSurface);
            QCOMPARE(s->surfaceTint, s->primary);
            QCOMPARE(hex(s->shadow), QStringLiteral("#000000"));
            QCOMPARE(hex(s->scrim), QStringLiteral("#000000"));
            // The fixed accents are the same in both modes: the light scheme's containers, and the
            // dark scheme's main colours and containers.
            QCOMPARE(s->primaryFixed, light.primaryContainer);
            QCOMPARE(s->primaryFixedDim, dark.primary);
            QCOMPARE(s->onPrimaryFixed, light.onPrimaryContainer);
            QCOMPARE(s->onPrimaryFixedVariant, dark.primaryContainer);
            QCOMPARE(s->secondaryFixed, light.secondaryContainer);
            QCOMPARE(s->secondaryFixedDim, dark.secondary);
            QCOMPARE(s->onSecondaryFixed, light.onSecondaryContainer);
            QCOMPARE(s->onSecondaryFixedVariant, dark.secondaryContainer);
            QCOMPARE(s->tertiaryFixed, light.tertiaryContainer);
            QCOMPARE(s->tertiaryFixedDim, dark.tertiary);
            QCOMPARE(s->onTertiaryFixed, light.onTertiaryContainer);
            QCOMPARE(s->onTertiaryFixedVariant, dark.tertiaryContainer);
        }
        // The dark flag records which mode tonalSpot was asked for.
        QVERIFY(!light.dark);
        QVERIFY(dark.dark);
    }

    // The seed's alpha does not take part.
    void seedAlphaIsIgnored() {
        // Same RGB as the first seed, with alpha 40. Its light primary must equal that seed's
        // light primary in kLight and come out fully opaque.
        QColor translucent(0x14, 0x63, 0xE6, 40);
        QCOMPARE(hex(Scheme::tonalSpot(translucent, false).primary), QStringLiteral("#485D92"));
        QCOMPARE(Scheme::tonalSpot(translucent, false).primary.alpha(), 255);
    }
};

MOXA_TEST(ColorMathTest);
MOXA_TEST(Cam16Test);
MOXA_TEST(HctSolverTest);
MOXA_TEST(TonalPaletteTest);
MOXA_TEST(SchemeTest);
#include "tst_color.moc"
