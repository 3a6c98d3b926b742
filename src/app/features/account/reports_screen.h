// The reports: the catalogue the service offers (GET "reports") and one report's page
// (GET "reports/" + key) with its choices, figure cards, chart, table and notes. What a report
// holds is the service's choice; these pages show whatever it sends.
#pragma once

#include "app/business/reports.h"
#include "app/screens/loaded.h"
#include "kit/container/container.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <boost/json.hpp>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
namespace kit::ui {
class ChartView;
class RefreshControl;
}

// The chart of a report: a line chart for "line" with two or more labels, bars otherwise; empty
// (but as tall) with no labels or no datasets.
class ReportChart : public QWidget {
    Q_OBJECT
public:
    explicit ReportChart(const reports::ChartData& chart, QWidget* parent = nullptr);

    // The drawn chart, or null when the chart is empty.
    kit::ui::ChartView* chart() const { return chart_; }

    static constexpr int kHeight = 180;
    static constexpr int kMaxLabelLength = 6;
    // The series colours, by position modulo 5.
    static QColor seriesColor(int position);
    // Every step-th label shows, counted back from the last: the labels ÷ 6 rounded up, at least 1.
    static int labelStep(int labels);
    // The top of the value axis: the largest of 1 and the largest value, times 1.1.
    static double axisTop(const reports::ChartData& chart);
    // The larger of 4 px and 160 ÷ (labels × series) px.
    static double barWidth(int labels, int series);

private:
    kit::ui::ChartView* chart_ = nullptr;
};

// The catalogue: one card a group, one tile a report; a tap opens the report.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(kit::Container& container, QWidget* parent = nullptr);
    ~ReportsScreen() override;

    kit::ui::RefreshControl* refreshControl() const { return refresh_; }
    Loaded<QList<reports::CatalogueGroup>>* loaded() const { return loaded_; }

private:
    QWidget* build(const QList<reports::CatalogueGroup>& groups);
    QCoro::Task<> pullToRefresh();

    kit::Container& container_;
    QScrollArea* scroll_;
    kit::ui::RefreshControl* refresh_;
    Loaded<QList<reports::CatalogueGroup>>* loaded_;
};

// One report. Every choice of a preset or a branch, and every pull, loads it again with the
// current choices; the answer of the last one asked is shown (an earlier one that comes later is
// dropped). The preset follows each answer shown, the branch stays as chosen.
class ReportScreen : public QWidget {
    Q_OBJECT
public:
    ReportScreen(kit::Container& container, QString reportKey, QString title, QWidget* parent = nullptr);
    ~ReportScreen() override;

    const QString& reportKey() const { return reportKey_; }
    const QString& title() const { return title_; }
    // A load is on its way.
    bool busy() const { return loaded_->loading(); }
    const std::optional<QString>& chosenPreset() const { return preset_; }
    const std::optional<qint64>& chosenBranch() const { return branch_; }
    kit::ui::RefreshControl* refreshControl() const { return refresh_; }

private:
    using Shown = std::shared_ptr<const reports::Report>;

    QWidget* build(const Shown& report);
    void render();
    QCoro::Task<Shown> fetch();
    QCoro::Task<> pullToRefresh();
    void choose(std::optional<QString> preset, std::optional<qint64> branch);

    kit::Container& container_;
    QString reportKey_;
    QString title_;
    QLabel* titleLabel_;
    QWidget* busyBar_;
    QScrollArea* scroll_;
    kit::ui::RefreshControl* refresh_;
    Loaded<Shown>* loaded_;
    Shown built_;  // the answer the page was last built from
    std::optional<QString> preset_;
    std::optional<qint64> branch_;
};
