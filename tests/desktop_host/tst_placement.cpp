/*
 * Checks that placement scales window rectangles by the monitor's DPI over 96 and truncates the
 * fractions. Each rectangle is compared as readable text.
 */
#include "desktop_host/win32/placement.h"
#include "test_registry.h"

#include <QTest>

namespace {
// Prints all four fields of a Rect, so a failed compare shows which one differs.
QString describe(const placement::Rect& r) {
    return QStringLiteral("%1x%2 at (%3, %4)").arg(r.width).arg(r.height).arg(r.x).arg(r.y);
}
}  // namespace

class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindow_data() {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<QString>("place");
        QTest::newRow("100 %") << 96u << QStringLiteral("1366x800 at (10, 10)");
        // At 120 DPI the factor is 1.25. The width 1366 gives 1707.5 and the origin 10 gives 12.5,
        // and both are truncated.
        QTest::newRow("125 %: halves cut off") << 120u << QStringLiteral("1707x1000 at (12, 12)");
        QTest::newRow("150 %") << 144u << QStringLiteral("2049x1200 at (15, 15)");
        QTest::newRow("175 %") << 168u << QStringLiteral("2390x1400 at (17, 17)");
        QTest::newRow("200 %") << 192u << QStringLiteral("2732x1600 at (20, 20)");
    }
    void mainWindow() {
        QFETCH(unsigned, dpi);
        QFETCH(QString, place);
        QCOMPARE(describe(placement::mainWindow(dpi)), place);
    }

    // On a monitor left of or above the primary one the origin is negative: truncation goes toward zero.
    void negativeOriginTruncatesTowardZero() {
        // Here -10 × 1.25 = -12.5 becomes -12, and 50 × 1.25 = 62.5 becomes 62.
        QCOMPARE(describe(placement::scaled({-10, -3}, {100, 50}, 120)), QStringLiteral("125x62 at (-12, -3)"));
    }
};

MOXA_TEST(PlacementTest);
#include "tst_placement.moc"
