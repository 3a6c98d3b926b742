/*
 * Checks a flow layout and a progress ring with Qt Test. flowWraps is data-driven: each row gives
 * a host width and the expected boxes per row, from which the test derives the row count, the
 * layout height and every box's top-left, then hides one box to check that hidden widgets are
 * skipped. ringValueAndAnimation uses a fake clock to show that the indeterminate ring spins only
 * while visible and that setValue clamps. It then samples red pixels through render and inked to
 * check which part of the ring a quarter value draws.
 */
#include "kit/ui/flow_layout.h"
#include "kit/ui/progress_ring.h"
#include "fake_clock.h"
#include "test_registry.h"
#include "widget_support.h"

#include <QTest>
#include <cmath>

namespace {

// Converting to ARGB32 gives pixelColor one known pixel format, whatever the grab returns.
QImage render(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// The ring is painted red in these tests.
bool inked(const QImage& image, QPoint at) {
    const QColor c = image.pixelColor(at);
    // Only strongly red pixels count as ink, so faint blended edge pixels do not.
    return c.red() > 150 && c.green() < 120 && c.blue() < 120;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void flowWraps_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perRow");
        // Five 60 x 30 boxes, 8 apart.
        QTest::newRow("three fit") << 200 << 3;
        // Three boxes need 3*60 + 2*8 = 196 pixels, so 196 just fits them and 195 drops to two per
        // row.
        QTest::newRow("exactly three") << 196 << 3;
        QTest::newRow("one short of three") << 195 << 2;
        // Two boxes need 128 pixels, more than 100.
        QTest::newRow("one per row") << 100 << 1;
        // A box wider than the host still gets a row of its own.
        QTest::newRow("narrower than a box") << 40 << 1;
        // All five need 5*60 + 4*8 = 332 pixels, within 400.
        QTest::newRow("all in one row") << 400 << 5;
    }
    void flowWraps() {
        QFETCH(int, width);
        QFETCH(int, perRow);
        QWidget host;
        auto* flow = new kit::ui::FlowLayout(&host, 8, 8);
        std::vector<QWidget*> boxes;
        for (int i = 0; i < 5; ++i) {
            auto* box = new QWidget;
            box->setFixedSize(60, 30);
            flow->addWidget(box);
            boxes.push_back(box);
        }
        // Ceiling division: perRow 2 gives 3 rows, so the expected height is 3*30 + 2*8 = 106.
        const int rows = (5 + perRow - 1) / perRow;
        QCOMPARE(flow->heightForWidth(width), rows * 30 + (rows - 1) * 8);
        flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
        for (int i = 0; i < 5; ++i) {
            const int row = i / perRow;
            const int column = i % perRow;
            // The column pitch is 68 (box plus gap) and the row pitch is 38, starting at the
            // origin with no margin.
            QCOMPARE(boxes[size_t(i)]->geometry().topLeft(), QPoint(column * 68, row * 38));
        }
        // Hidden widgets take no place.
        boxes[0]->hide();
        // A height of 500 leaves room for any of the row counts above.
        flow->setGeometry(QRect(0, 0, width, 500));
        QCOMPARE(boxes[1]->geometry().topLeft(), QPoint(0, 0));
        // The size hint holds the four visible boxes in one row: 4*60 + 3*8 = 248.
        QCOMPARE(flow->sizeHint().width(), 4 * 60 + 3 * 8);
    }

    void ringValueAndAnimation() {
        kit_test::FakeClock clock;
        QWidget window;
        auto* ring = new kit::ui::ProgressRing(&window);
        ring->setDiameter(40);
        ring->setStrokeWidth(4);
        ring->setColor(Qt::red);
        QVERIFY(ring->isIndeterminate());
        // The ring belongs to a window that is not yet shown, so it must not animate.
        QVERIFY(!ring->isAnimating());  // not shown yet
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(ring->isAnimating());
        const QImage before = render(ring);
        // The spin is moved by advancing the fake clock 200 units rather than by waiting.
        clock.advance(200);
        QVERIFY(render(ring) != before);  // it turns
        ring->hide();
        QVERIFY(!ring->isAnimating());
        ring->show();
        QVERIFY(ring->isAnimating());

        // A negative value and NaN both read back as 0.
        for (double bad : {-1.0, std::nan("")}) {
            ring->setValue(bad);
            QCOMPARE(ring->value(), 0.0);
        }
        // Values above 1 clamp to 1, and setting a value leaves indeterminate mode and stops the
        // animation.
        ring->setValue(7);
        QCOMPARE(ring->value(), 1.0);
        QVERIFY(!ring->isIndeterminate());
        QVERIFY(!ring->isAnimating());

        // A quarter runs clockwise from twelve o'clock: the top right is drawn, the bottom left is not.
        ring->setValue(0.25);
        const QImage quarter = render(ring);
        // On a 40-pixel ring with a 4-pixel stroke, (32,7) lies on the stroke top right, (7,32)
        // bottom left and (20,20) at the centre.
        QVERIFY(inked(quarter, QPoint(32, 7)));
        QVERIFY(!inked(quarter, QPoint(7, 32)));
        QVERIFY(!inked(quarter, QPoint(20, 20)));
        QCOMPARE(ring->size(), QSize(40, 40));
    }
};

MOXA_TEST(LayoutTest);
#include "tst_layout.moc"
