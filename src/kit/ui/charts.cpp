/*
 * Draws small charts as painted widgets: ChartView lays out a plot area, a strip of position
 * labels under it and an optional legend that wraps below, and LineChart and BarChart fill in
 * where each position sits, the side inset, the kind's name and the plot itself. paintEvent clips
 * to the plot and calls the subclass's paintPlot, then draws the labels centred on positionX and
 * the legend boxes from legendEntries. heightForWidth uses the same legendEntries, so the height
 * asked for matches what is drawn. Setters that change the height call changed(), which also
 * updates the geometry; setters that change only the look call update(). A factory installed by
 * the first chart gives every ChartView a ChartAccessible that reads out the kind's name and the
 * values.
 */
#include "kit/ui/charts.h"

#include "kit/format/format.h"
#include "kit/ui/live_accessible.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kit::ui {

namespace {

// The plot starts this far below the widget's top, and plotArea takes it off the plot's height as
// well.
constexpr qreal kPlotTopInset = 2;
// Left and right margin of a line chart, so the first and last points, which sit on the plot's
// edges, are not flush with the widget's edges.
constexpr qreal kLineSideInset = 12;

// Charts are read as a Chart with their values as the description. Like the kit's other
// interfaces it answers for a live chart only: a reader may ask after the chart has gone, or
// while it is being deleted (when its values and kind are no longer there to read).
class ChartAccessible final : public LiveAccessible {
public:
    explicit ChartAccessible(ChartView* chart) : LiveAccessible(chart, QAccessible::Chart) {}
    // The kind's name and the value description are used only where no accessible name or
    // description was set on the widget; isValid is checked first so a gone chart is never cast or
    // read.
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        auto* chart = static_cast<ChartView*>(widget());
        if (t == QAccessible::Name && chart->accessibleName().isEmpty()) return chart->kindName();
        if (t == QAccessible::Description && chart->accessibleDescription().isEmpty()) return chart->description();
        return LiveAccessible::text(t);
    }
};

// Answers by the object's type, not by the class name passed in; nullptr leaves any other object
// to Qt's other factories.
QAccessibleInterface* chartAccessibleFactory(const QString&, QObject* object) {
    if (auto* chart = qobject_cast<ChartView*>(object)) return new ChartAccessible(chart);
    return nullptr;
}

// Every ChartView constructor calls this; only the first call installs the factory.
void installChartAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(chartAccessibleFactory);
}

// Each value in the accessible description goes through this pattern.
QString chartValueText(double value) { return kit::format::number(value, u"#,##0.##"); }

}  // namespace

// --- ChartView --------------------------------------------------------------------------------

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    installChartAccessibility();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height depends on width because the legend wraps onto more rows as the chart narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChartView::setLabels(QStringList labels) {
    labels_ = std::move(labels);
    changed();
}

void ChartView::setSeries(QList<ChartSeries> series) {
    series_ = std::move(series);
    changed();
}

// The longest of the label list and every series decides the count: 5 labels and a series of 7
// values give 7 positions.
int ChartView::positionCount() const {
    qsizetype count = labels_.size();
    for (const auto& s : series_) count = std::max(count, s.values.size());
    return int(count);
}

// Starts from 0 and skips NaN and infinities, so an empty chart or one with only negative values
// gives 0.
double ChartView::largestValue() const {
    double largest = 0;
    for (const auto& s : series_)
        for (double v : s.values)
            if (std::isfinite(v)) largest = std::max(largest, v);
    return largest;
}

void ChartView::setMaxValue(double value) {
    maxValue_ = value;
    update();
}

// An explicit maximum counts only when positive; otherwise the largest value is used, but never
// below 1, so valueY never divides by zero (values all at 0.4 give a top of 1).
double ChartView::maxValue() const {
    if (maxValue_ && *maxValue_ > 0) return *maxValue_;
    return std::max(1.0, largestValue());
}

void ChartView::setLabelStep(int step) {
    // A step below 1 would show no label or divide by zero in showsLabel.
    labelStep_ = std::max(1, step);
    update();
}

void ChartView::setMaxLabelLength(int characters) {
    maxLabelLength_ = std::max(0, characters);
    update();
}

// Steps are counted back from the last label, so the newest one is always shown: 7 labels with
// step 3 show positions 6, 3 and 0.
bool ChartView::showsLabel(int position) const {
    const int count = int(labels_.size());
    if (position < 0 || position >= count) return false;
    return (count - 1 - position) % labelStep_ == 0;
}

QString ChartView::shownLabel(int position) const {
    if (!showsLabel(position)) return {};
    const QString& label = labels_.at(position);
    // A length of 0 means no limit.
    return maxLabelLength_ > 0 && label.size() > maxLabelLength_ ? label.left(maxLabelLength_) : label;
}

void ChartView::setLabelColor(const QColor& color) {
    labelColor_ = color;
    update();
}

void ChartView::setLabelPixelSize(int pixels) {
    labelPixelSize_ = std::max(1, pixels);
    update();
}

// The whole height above the legend, axis strip included; plotArea subtracts the strip and the top
// inset.
void ChartView::setPlotHeight(int pixels) {
    plotHeight_ = std::max(1, pixels);
    changed();
}

void ChartView::setAxisHeight(int pixels) {
    axisHeight_ = std::max(0, pixels);
    changed();
}

void ChartView::setLegendMinimum(int series) {
    legendMinimum_ = std::max(1, series);
    changed();
}

// The legend appears only once there are at least legendMinimum_ series.
bool ChartView::hasLegend() const { return series_.size() >= legendMinimum_; }

void ChartView::setLegendTextColor(const QColor& color) {
    legendTextColor_ = color;
    update();
}

QFont ChartView::labelFont() const {
    QFont f = font();
    f.setPixelSize(labelPixelSize_);
    return f;
}

QFont ChartView::legendFont() const {
    QFont f = font();
    f.setPixelSize(legendTextSize);
    return f;
}

// Boxes are laid out left to right from just under the plot, each as wide as dot, gap and label
// text; one that would cross width starts a new row, but the first box of a row is always placed
// even if it is wider. Width 100 with boxes of 60 and 50 puts the second on a new row.
QList<QRectF> ChartView::legendEntries(int width) const {
    QList<QRectF> entries;
    if (!hasLegend()) return entries;
    const QFontMetricsF metrics(legendFont());
    const qreal rowHeight = std::max<qreal>(legendDot, metrics.height());
    qreal x = 0;
    qreal y = plotHeight_ + legendGap;
    for (const auto& s : series_) {
        const qreal w = legendDot + legendDotGap + metrics.horizontalAdvance(s.label);
        if (x > 0 && x + w > width) {
            x = 0;
            y += rowHeight + legendRowGap;
        }
        entries << QRectF(x, y, w, rowHeight);
        x += w + legendSpacing;
    }
    return entries;
}

int ChartView::heightForWidth(int width) const {
    const auto entries = legendEntries(width);
    // Without a legend the chart is just its plot height; otherwise the bottom of the last legend
    // row, rounded up.
    if (entries.isEmpty()) return plotHeight_;
    return int(std::ceil(entries.last().bottom()));
}

QSize ChartView::sizeHint() const { return {320, heightForWidth(320)}; }

QSize ChartView::minimumSizeHint() const { return {80, plotHeight_}; }

// Both sizes are kept at least 1 px so a tiny widget still yields a usable rectangle.
QRectF ChartView::plotArea() const {
    const qreal inset = sideInset();
    return QRectF(inset, kPlotTopInset, std::max<qreal>(1, width() - 2 * inset),
                  std::max<qreal>(1, plotHeight_ - axisHeight_ - kPlotTopInset));
}

// A value is placed by its share of maxValue up from the plot's bottom: with a top of 200, a 50 in
// a plot of height 80 ending at y=100 lands at 100 - 0.25*80 = 80. Non-finite values sit on the
// bottom; the share is not clamped here.
qreal ChartView::valueY(double value, const QRectF& plot) const {
    const double top = maxValue();
    const double share = std::isfinite(value) ? value / top : 0;
    return plot.bottom() - share * plot.height();
}

QString ChartView::description() const {
    QStringList parts;
    for (qsizetype i = 0; i < series_.size(); ++i) {
        const auto& s = series_.at(i);
        QStringList values;
        for (qsizetype p = 0; p < s.values.size(); ++p) {
            // A value gets its label only where a label exists for its position.
            const QString at = p < labels_.size() ? labels_.at(p) + u' ' : QString();
            values << at + chartValueText(s.values.at(p));
        }
        const QString name = s.label.isEmpty() ? QStringLiteral("Series %1").arg(i + 1) : s.label;
        parts << name + QStringLiteral(": ") + (values.isEmpty() ? QStringLiteral("no values") : values.join(QStringLiteral(", ")));
    }
    // With no series at all the description is the single sentence "No values."
    if (parts.isEmpty()) return QStringLiteral("No values.");
    return parts.join(QStringLiteral("; ")) + u'.';
}

void ChartView::changed() {
    updateGeometry();
    update();
}

void ChartView::changeEvent(QEvent* event) {
    // Label and legend colours fall back to the palette and the fonts derive from the widget font,
    // so both changes need a repaint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotArea();
    p.save();
    // The plot's drawing is cut one pixel below the plot's bottom, so curves and fills never spill
    // into the label strip.
    p.setClipRect(QRectF(0, 0, width(), plot.bottom() + 1));
    paintPlot(p, plot);
    p.restore();

    // The label strip along the bottom of the drawing.
    const QColor muted = labelColor_.isValid() ? labelColor_ : palette().color(QPalette::PlaceholderText);
    p.setPen(muted);
    p.setFont(labelFont());
    const QFontMetricsF labelMetrics(p.font());
    const QRectF strip(0, plotHeight_ - axisHeight_, width(), axisHeight_);
    for (int position = 0; position < int(labels_.size()); ++position) {
        const QString text = shownLabel(position);
        if (text.isEmpty()) continue;
        // Each label is centred on its position but kept inside the widget: with width 300, a 40
        // px label at x=290 would start at 270 and is moved back to 260.
        const qreal w = labelMetrics.horizontalAdvance(text) + 2;
        qreal left = positionX(position, plot) - w / 2;
        left = std::clamp<qreal>(left, 0, std::max<qreal>(0, width() - w));
        p.drawText(QRectF(left, strip.top(), w, strip.height()), Qt::AlignCenter | Qt::TextSingleLine, text);
    }

    // The legend: a dot in the series' colour and its label, wrapping onto new lines.
    const auto entries = legendEntries(width());
    p.setFont(legendFont());
    const QColor ink = legendTextColor_.isValid() ? legendTextColor_ : palette().color(QPalette::WindowText);
    // legendEntries makes one box per series in order, so box i belongs to series i.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QRectF box = entries.at(i);
        const QRectF dot(box.left(), box.center().y() - legendDot / 2.0, legendDot, legendDot);
        p.setPen(Qt::NoPen);
        p.setBrush(series_.at(i).color);
        p.drawEllipse(dot);
        p.setPen(ink);
        p.drawText(QRectF(dot.right() + legendDotGap, box.top(), box.right() - dot.right() - legendDotGap + 1, box.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, series_.at(i).label);
    }
}

// --- LineChart --------------------------------------------------------------------------------

LineChart::LineChart(QWidget* parent) : ChartView(parent) {}

void LineChart::setLineWidth(qreal width) {
    // Widths below half a pixel are raised to 0.5.
    lineWidth_ = std::max<qreal>(0.5, width);
    update();
}

void LineChart::setAreaFill(const QColor& color) {
    areaFill_ = color;
    update();
}

QString LineChart::kindName() const { return QStringLiteral("Line chart"); }

qreal LineChart::sideInset() const { return kLineSideInset; }

// Positions spread evenly from the plot's left edge to its right edge; a single position sits in
// the middle. With 5 positions in a 200 px plot starting at 12, position 2 is at 112.
qreal LineChart::positionX(int position, const QRectF& plot) const {
    const int count = positionCount();
    if (count <= 1) return plot.center().x();
    return plot.left() + plot.width() * position / (count - 1);
}

// Builds a smooth path through the points that does not overshoot between neighbouring values:
// each span is a cubic whose control points follow a tangent at each end. Zero points give an
// empty path, one a bare move, two a straight line.
QPainterPath LineChart::monotoneCurve(const QList<QPointF>& points) {
    QPainterPath path;
    const qsizetype n = points.size();
    if (n == 0) return path;
    path.moveTo(points.first());
    if (n == 1) return path;
    if (n == 2) {
        path.lineTo(points.last());
        return path;
    }
    std::vector<qreal> h(n - 1), slope(n - 1), tangent(n);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        h[i] = points[i + 1].x() - points[i].x();
        slope[i] = h[i] > 0 ? (points[i + 1].y() - points[i].y()) / h[i] : 0;
    }
    // The end points take the slope of their only neighbouring span.
    tangent[0] = slope[0];
    tangent[n - 1] = slope[n - 2];
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const qreal a = slope[i - 1];
        const qreal b = slope[i];
        // With even spacing and slopes 1 and 2 either side, the mean gives 3*2/(3/1 + 3/2) = 1.33,
        // between the two slopes.
        if (a * b <= 0 || h[i - 1] <= 0 || h[i] <= 0) {
            tangent[i] = 0;  // a turn or a flat stretch: the curve is level at the point
        } else {
            // A weighted harmonic mean: never more than three times the smaller slope.
            tangent[i] = 3 * (h[i - 1] + h[i]) / ((2 * h[i] + h[i - 1]) / a + (h[i] + 2 * h[i - 1]) / b);
        }
    }
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF& from = points[i];
        const QPointF& to = points[i + 1];
        // Control points a third of the span along each tangent make the cubic leave and reach its
        // points at exactly those tangents.
        const qreal third = h[i] / 3;
        path.cubicTo(QPointF(from.x() + third, from.y() + tangent[i] * third),
                     QPointF(to.x() - third, to.y() - tangent[i + 1] * third), to);
    }
    return path;
}

QPainterPath LineChart::curve(int index, const QRectF& plot) const {
    QList<QPointF> points;
    // An index without a series gives an empty path.
    if (index < 0 || index >= series().size()) return {};
    const auto& values = series().at(index).values;
    for (qsizetype i = 0; i < values.size(); ++i) points << QPointF(positionX(int(i), plot), valueY(values.at(i), plot));
    return monotoneCurve(points);
}

void LineChart::paintPlot(QPainter& painter, const QRectF& plot) {
    if (series().isEmpty()) return;
    // Only the first series gets the fill, and only with at least two values to enclose an area.
    if (areaFill_.isValid() && series().first().values.size() >= 2) {
        QPainterPath area = curve(0, plot);
        // The fill is closed down to the zero line, from the curve's last point back to the first
        // position.
        const qreal baseline = valueY(0, plot);
        const QPointF last = area.currentPosition();
        area.lineTo(last.x(), baseline);
        area.lineTo(positionX(0, plot), baseline);
        area.closeSubpath();
        painter.fillPath(area, areaFill_);
    }
    // Lines are drawn after the fill so they stay on top of it.
    for (int i = 0; i < series().size(); ++i) {
        QPen pen(series().at(i).color, lineWidth_);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve(i, plot));
    }
}

// --- BarChart ---------------------------------------------------------------------------------

BarChart::BarChart(QWidget* parent) : ChartView(parent) {}

void BarChart::setBarWidth(qreal width) {
    barWidth_ = std::max<qreal>(1, width);
    update();
}

void BarChart::setBarGap(qreal gap) {
    barGap_ = std::max<qreal>(0, gap);
    update();
}

void BarChart::setBarRadius(qreal radius) {
    barRadius_ = std::max<qreal>(0, radius);
    update();
}

QString BarChart::kindName() const { return QStringLiteral("Bar chart"); }

// One group holds a bar per series with gaps between: 3 series of width 8 and gap 2 make 28. With
// no series it counts as one bar wide.
qreal BarChart::groupWidth() const {
    const auto count = std::max<qsizetype>(1, series().size());
    return count * barWidth_ + (count - 1) * barGap_;
}

qreal BarChart::positionX(int position, const QRectF& plot) const {
    const int count = std::max(1, positionCount());
    const qreal group = groupWidth();
    // Equal space between the groups and at both ends; when they do not fit, evenly spread centres.
    const qreal space = (plot.width() - count * group) / (count + 1);
    if (space < 0) return plot.left() + plot.width() * (position + 0.5) / count;
    return plot.left() + space + position * (group + space) + group / 2;
}

// Rectangles come position by position, one per series within each, so rectangle i belongs to
// series i modulo the series count; paintPlot relies on this order.
QList<QRectF> BarChart::bars(const QRectF& plot) const {
    QList<QRectF> out;
    const int count = positionCount();
    const double top = maxValue();
    for (int position = 0; position < count; ++position) {
        const qreal left = positionX(position, plot) - groupWidth() / 2;
        for (qsizetype s = 0; s < series().size(); ++s) {
            const auto& values = series().at(s).values;
            // A missing or non-finite value is drawn as zero; the clamp keeps negative values at
            // no height and values above the maximum at the plot's top.
            const double v = position < values.size() && std::isfinite(values.at(position)) ? values.at(position) : 0;
            const double share = std::clamp(v / top, 0.0, 1.0);
            const qreal height = share * plot.height();
            out << QRectF(left + s * (barWidth_ + barGap_), plot.bottom() - height, barWidth_, height);
        }
    }
    return out;
}

void BarChart::paintPlot(QPainter& painter, const QRectF& plot) {
    const auto rects = bars(plot);
    const auto seriesCount = series().size();
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF& bar = rects.at(i);
        // Empty bars are skipped so no zero-height shape is filled.
        if (bar.height() <= 0) continue;
        // The radius is held to half the bar's width and height: a radius of 4 on an 8 by 3 bar
        // becomes 1.5.
        const qreal r = std::min({barRadius_, bar.width() / 2, bar.height() / 2});
        QPainterPath shape;
        shape.addRoundedRect(bar, r, r);
        // seriesCount is never zero here, since bars adds rectangles only when there are series.
        painter.fillPath(shape, series().at(i % seriesCount).color);
    }
}

}  // namespace kit::ui
