// Line and bar charts painted with QPainter: labelled positions along the bottom, one or more
// series of values, and a legend that wraps onto new lines. The bars have a width in pixels and
// the lines are monotone curves (they never swing beyond their points). Assistive technology
// reads the chart as a Chart whose description lists the values.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kit::ui {

struct ChartSeries {
    QString label;
    QList<double> values;  // by position: values[0] belongs to the first label
    QColor color;
};

// What both kinds share: the labels, the series, the value axis, the label strip and the legend.
class ChartView : public QWidget {
    Q_OBJECT

public:
    void setLabels(QStringList labels);
    const QStringList& labels() const { return labels_; }
    void setSeries(QList<ChartSeries> series);
    const QList<ChartSeries>& series() const { return series_; }

    // The number of positions along the bottom: the labels, or the longest series when it is longer.
    int positionCount() const;
    // The largest value of all series (0 when they hold none, or only values below 0).
    double largestValue() const;

    // The top of the value axis (its bottom is 0). Unset, it is the largest value, at least 1.
    void setMaxValue(double value);
    double maxValue() const;

    // Every step-th label is shown, counted back from the last one (which always shows).
    void setLabelStep(int step);
    int labelStep() const { return labelStep_; }
    // Labels longer than this many characters show their beginning only (0: whole labels).
    void setMaxLabelLength(int characters);
    // Whether the label at a position is drawn, and what it reads there (empty when it is not).
    bool showsLabel(int position) const;
    QString shownLabel(int position) const;
    void setLabelColor(const QColor& color);
    void setLabelPixelSize(int pixels);

    // The height of the drawing together with its label strip (default 180) and of the strip (22).
    void setPlotHeight(int pixels);
    int plotHeight() const { return plotHeight_; }
    void setAxisHeight(int pixels);

    // The legend shows from this many series on (default 2), `legendGap` below the drawing.
    void setLegendMinimum(int series);
    bool hasLegend() const;
    void setLegendTextColor(const QColor& color);
    // Where each legend entry (its dot and label) goes at a width, in widget coordinates.
    QList<QRectF> legendEntries(int width) const;

    // The values in words ("Sales: Mon 5, Tue 0"); also the accessible description.
    QString description() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int legendGap = 8;
    static constexpr int legendDot = 10;
    static constexpr int legendDotGap = 6;
    static constexpr int legendSpacing = 12;
    static constexpr int legendRowGap = 6;
    static constexpr int legendTextSize = 12;

    // The area the values are drawn in (above the label strip) for the widget's current width.
    QRectF plotArea() const;
    // The horizontal middle of a position inside a plot area.
    virtual qreal positionX(int position, const QRectF& plot) const = 0;

    // "Line chart", "Bar chart": the accessible name when the owner gives none.
    virtual QString kindName() const = 0;

protected:
    explicit ChartView(QWidget* parent = nullptr);
    virtual void paintPlot(QPainter& painter, const QRectF& plot) = 0;
    // Room kept free beside the drawing (the line chart keeps its end points off the edges).
    virtual qreal sideInset() const { return 0; }
    // The vertical position of a value inside a plot area.
    qreal valueY(double value, const QRectF& plot) const;

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void changed();
    QFont labelFont() const;
    QFont legendFont() const;

    QStringList labels_;
    QList<ChartSeries> series_;
    std::optional<double> maxValue_;
    int labelStep_ = 1;
    int maxLabelLength_ = 0;
    QColor labelColor_;
    QColor legendTextColor_;
    int labelPixelSize_ = 10;
    int plotHeight_ = 180;
    int axisHeight_ = 22;
    int legendMinimum_ = 2;
};

// Each series a smooth curve through its points (position, value), without point marks; the area
// below the first series may be filled.
class LineChart : public ChartView {
    Q_OBJECT

public:
    explicit LineChart(QWidget* parent = nullptr);

    void setLineWidth(qreal width);
    qreal lineWidth() const { return lineWidth_; }
    // The fill below the first series (its alpha included); an invalid colour fills nothing.
    void setAreaFill(const QColor& color);
    QColor areaFill() const { return areaFill_; }

    // The curve of one series inside a plot area.
    QPainterPath curve(int series, const QRectF& plot) const;
    qreal positionX(int position, const QRectF& plot) const override;

    // A curve through points in order of x that is monotone between neighbours (the Fritsch and
    // Butland tangents): it stays within the range of each pair of neighbouring points, so it
    // never goes above the highest point or below the lowest.
    static QPainterPath monotoneCurve(const QList<QPointF>& points);

    QString kindName() const override;

protected:
    void paintPlot(QPainter& painter, const QRectF& plot) override;
    qreal sideInset() const override;

private:
    qreal lineWidth_ = 2.5;
    QColor areaFill_;
};

// One group of bars a position, one bar a series in series order, standing on the value 0.
class BarChart : public ChartView {
    Q_OBJECT

public:
    explicit BarChart(QWidget* parent = nullptr);

    // Bar width in pixels (default 8), the space between the bars of one group (2) and the
    // corner radius (3).
    void setBarWidth(qreal width);
    qreal barWidth() const { return barWidth_; }
    void setBarGap(qreal gap);
    void setBarRadius(qreal radius);

    // The bars inside a plot area, group by group; a value of 0 or less gives a bar of no height.
    QList<QRectF> bars(const QRectF& plot) const;
    qreal positionX(int position, const QRectF& plot) const override;

    QString kindName() const override;

protected:
    void paintPlot(QPainter& painter, const QRectF& plot) override;

private:
    qreal groupWidth() const;

    qreal barWidth_ = 8;
    qreal barGap_ = 2;
    qreal barRadius_ = 3;
};

}  // namespace kit::ui
