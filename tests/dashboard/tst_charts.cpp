// The painted charts: monotone curves that stay within their points, bars of a width in pixels,
// the label strip, a legend that wraps, and what assistive technology reads.
#include "kit/ui/charts.h"
#include "test_registry.h"

#include <QAccessible>
#include <QImage>
#include <QTest>
#include <cmath>

class ChartsTest : public QObject {
    Q_OBJECT
private slots:
    void curveStaysWithinItsPoints_data();
    void curveStaysWithinItsPoints();
    void curvePassesThroughItsPoints();
    void barsArePixelsWideOnZero();
    void zeroSeriesDrawNothing();
    void legendWraps();
    void labelsCountBackFromTheLast();
    void readsAsAChartWithItsValues();
    void answersForALiveChartOnly();
};

namespace chart_cases {

const QColor kInk(0x25, 0x63, 0xEB);
const QColor kOtherInk(0x16, 0xA3, 0x4A);

bool drawsColour(QWidget* widget, const QColor& colour) {
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == colour) return true;
    return false;
}

}  // namespace chart_cases

void ChartsTest::curveStaysWithinItsPoints_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("zigzag") << QList<double>{0, 10, 0, 10, 0};
    QTest::newRow("a rise then flat") << QList<double>{0, 1, 100, 100, 100, 99};
    QTest::newRow("one spike") << QList<double>{5, 5, 5, 80, 5, 5};
    QTest::newRow("steps") << QList<double>{1, 2, 2, 40, 41, 41, 3};
    QTest::newRow("noisy") << QList<double>{12, 3, 47, 46, 0.5, 90, 88, 91, 2};
}

void ChartsTest::curveStaysWithinItsPoints() {
    QFETCH(QList<double>, values);
    QList<QPointF> points;
    for (qsizetype i = 0; i < values.size(); ++i) points << QPointF(i * 37.5, values[i]);
    const QPainterPath path = kit::ui::LineChart::monotoneCurve(points);
    // Between any two neighbours the curve keeps within their two values: no overshoot anywhere.
    for (int step = 0; step <= 2000; ++step) {
        const QPointF at = path.pointAtPercent(step / 2000.0);
        const auto segment = std::min<qsizetype>(values.size() - 2, qsizetype(at.x() / 37.5));
        const double low = std::min(values[segment], values[segment + 1]);
        const double high = std::max(values[segment], values[segment + 1]);
        QVERIFY2(at.y() >= low - 1e-6 && at.y() <= high + 1e-6,
                 qPrintable(QStringLiteral("y %1 at x %2 leaves [%3, %4]").arg(at.y()).arg(at.x()).arg(low).arg(high)));
    }
}

void ChartsTest::curvePassesThroughItsPoints() {
    const QList<QPointF> points{{0, 4}, {10, 8}, {20, 2}, {30, 2}};
    const QPainterPath path = kit::ui::LineChart::monotoneCurve(points);
    QCOMPARE(QPointF(path.elementAt(0)), points[0]);
    // One cubic (three elements) a stretch; each ends on its point.
    QCOMPARE(path.elementCount(), 1 + 3 * 3);
    for (int i = 1; i < 4; ++i) QCOMPARE(QPointF(path.elementAt(3 * i)), points[i]);
    // A flat stretch stays flat: its control points lie on the line.
    QCOMPARE(path.elementAt(7).y, 2.0);
    QCOMPARE(path.elementAt(8).y, 2.0);
    QCOMPARE(kit::ui::LineChart::monotoneCurve({{0, 1}}).elementCount(), 1);
    QVERIFY(kit::ui::LineChart::monotoneCurve({}).isEmpty());
}

void ChartsTest::barsArePixelsWideOnZero() {
    kit::ui::BarChart chart;
    chart.resize(400, 200);
    chart.setLabels({"Mon", "Tue", "Wed"});
    chart.setSeries({{"Sales", {10, 5}, chart_cases::kInk}, {"Profit", {2, 4, 8}, chart_cases::kOtherInk}});
    chart.setBarWidth(8);
    chart.setBarGap(2);
    chart.setMaxValue(10);
    const QRectF plot = chart.plotArea();
    const auto bars = chart.bars(plot);
    QCOMPARE(bars.size(), 6);  // a group a position, a bar a series
    for (const QRectF& bar : bars) {
        QCOMPARE(bar.width(), 8.0);
        QCOMPARE(bar.bottom(), plot.bottom());
    }
    QCOMPARE(bars[1].left() - bars[0].right(), 2.0);  // 2 px between the bars of a group
    QCOMPARE(bars[0].height(), plot.height());         // 10 of 10
    QCOMPARE(bars[2].height(), plot.height() / 2);     // 5 of 10
    QCOMPARE(bars[4].height(), 0.0);                   // the shorter series has nothing at Wed
    // The groups sit at their labels' positions, evenly spread.
    QCOMPARE(chart.positionX(1, plot) - chart.positionX(0, plot), chart.positionX(2, plot) - chart.positionX(1, plot));
    QCOMPARE(bars[2].left() + 9, chart.positionX(1, plot));
}

void ChartsTest::zeroSeriesDrawNothing() {
    kit::ui::BarChart bars;
    bars.resize(300, 180);
    bars.setLabels({"a", "b", "c"});
    bars.setSeries({{"Sales", {0, 0, 0}, chart_cases::kInk}});
    for (const QRectF& bar : bars.bars(bars.plotArea())) QCOMPARE(bar.height(), 0.0);
    QVERIFY(!chart_cases::drawsColour(&bars, chart_cases::kInk));
    QCOMPARE(bars.maxValue(), 1.0);  // an empty axis still has a top

    bars.setSeries({{"Sales", {0, 3, 0}, chart_cases::kInk}});
    QVERIFY(chart_cases::drawsColour(&bars, chart_cases::kInk));
}

void ChartsTest::legendWraps() {
    kit::ui::LineChart chart;
    QVERIFY(chart.legendEntries(300).isEmpty());
    chart.setSeries({{"Revenue", {1, 2}, chart_cases::kInk}});
    QVERIFY(!chart.hasLegend());  // one series needs no legend
    QCOMPARE(chart.heightForWidth(300), 180);

    QList<kit::ui::ChartSeries> series;
    for (const char* name : {"Revenue this period", "Cost of goods", "Expenses", "Refunds and returns", "Net"})
        series << kit::ui::ChartSeries{QString::fromUtf8(name), {1, 2}, chart_cases::kInk};
    chart.setSeries(series);
    QVERIFY(chart.hasLegend());
    const auto wide = chart.legendEntries(2000);
    const auto narrow = chart.legendEntries(220);
    QCOMPARE(wide.size(), 5);
    QCOMPARE(narrow.size(), 5);
    QCOMPARE(wide.first().top(), 180.0 + kit::ui::ChartView::legendGap);
    for (const QRectF& entry : wide) QCOMPARE(entry.top(), wide.first().top());  // one line
    QVERIFY(narrow.last().top() > narrow.first().top());                           // wrapped
    for (const QRectF& entry : narrow) {
        if (entry.left() > 0) QVERIFY(entry.right() <= 220);  // only an entry alone on its line may be wider
    }
    for (qsizetype i = 1; i < wide.size(); ++i)
        QCOMPARE(wide[i].left() - wide[i - 1].right(), qreal(kit::ui::ChartView::legendSpacing));
    QVERIFY(chart.heightForWidth(220) > chart.heightForWidth(2000));
    QCOMPARE(chart.heightForWidth(220), int(std::ceil(narrow.last().bottom())));
}

void ChartsTest::labelsCountBackFromTheLast() {
    kit::ui::BarChart chart;
    chart.setLabels({"January", "Feb", "March", "Apr", "May"});
    chart.setLabelStep(2);
    chart.setMaxLabelLength(3);
    QStringList shown;
    for (int i = 0; i < 5; ++i) shown << chart.shownLabel(i);
    QCOMPARE(shown, (QStringList{"Jan", "", "Mar", "", "May"}));
    QVERIFY(!chart.showsLabel(-1));
    QVERIFY(!chart.showsLabel(5));
    chart.setLabelStep(0);  // at least 1
    QCOMPARE(chart.labelStep(), 1);
}

void ChartsTest::readsAsAChartWithItsValues() {
    kit::ui::LineChart chart;
    chart.setLabels({"Mon", "Tue"});
    chart.setSeries({{"Sales", {1500, 0.25}, chart_cases::kInk}, {"", {3}, chart_cases::kOtherInk}});
    chart.setAccessibleName(QStringLiteral("Sales by day"));
    chart.resize(300, 220);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&chart);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Chart);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Sales by day"));
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Sales: Mon 1,500, Tue 0.25; Series 2: Mon 3."));
    QCOMPARE(kit::ui::BarChart().description(), QStringLiteral("No values."));
}

// A reader holding the chart's interface that asks while the chart is being deleted hears that it
// is gone, never its values or kind (they are no longer there to read).
void ChartsTest::answersForALiveChartOnly() {
    auto* chart = new kit::ui::BarChart;
    chart->setLabels({"Mon", "Tue"});
    chart->setSeries({{"Sales", {1500, 3}, chart_cases::kInk}});
    QAccessibleInterface* iface = nullptr;
    QStringList heard;
    bool gone = false;
    // Connected before the interface is made, so it asks before the interface itself goes.
    QObject::connect(chart, &QObject::destroyed, [&] {
        heard << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
        gone = iface->state().invalid;
    });
    iface = QAccessible::queryAccessibleInterface(chart);
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->text(QAccessible::Name), chart->kindName());
    delete chart;
    QCOMPARE(heard, (QStringList{QString(), QString()}));
    QVERIFY(gone);
}

MOXA_TEST(ChartsTest);
#include "tst_charts.moc"
