// The reports: the catalogue the service offers (GET "reports") and one report's page
// (GET "reports/" + key) with its choices, figure cards, chart, table and notes. What a report
// holds is the service's choice; these pages show whatever it sends.
#pragma once

#include "kit/container/container.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <boost/json.hpp>
#include <exception>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
namespace kit::ui {
class ChartView;
class RefreshControl;
}

namespace reports_screen {

// A report's chart as the service sends it: "type", "labels" and "datasets", each dataset's
// "data" items a number or null (null reads 0). A value of another kind fails with kit::RecordError.
struct ChartData {
    struct Dataset {
        QString label;
        QList<double> data;
    };
    bool line = false;  // "type" is "line"
    QStringList labels;
    QList<Dataset> datasets;

    static ChartData fromJson(const boost::json::object& chart);
};

struct Report;
struct CatalogueGroup;

}  // namespace reports_screen

// The chart of a report: a line chart for "line" with two or more labels, bars otherwise; empty
// (but as tall) with no labels or no datasets.
class ReportChart : public QWidget {
    Q_OBJECT
public:
    explicit ReportChart(const reports_screen::ChartData& chart, QWidget* parent = nullptr);

    // The drawn chart, or null when the chart is empty.
    kit::ui::ChartView* chart() const { return chart_; }

    static constexpr int kHeight = 180;
    static constexpr int kMaxLabelLength = 6;
    // The series colours, by position modulo 5.
    static QColor seriesColor(int position);
    // Every step-th label shows, counted back from the last: the labels ÷ 6 rounded up, at least 1.
    static int labelStep(int labels);
    // The top of the value axis: the largest of 1 and the largest value, times 1.1.
    static double axisTop(const reports_screen::ChartData& chart);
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

private:
    void render();
    QCoro::Task<> load();
    void onRefreshRequested();
    QCoro::Task<> pullToRefresh();
    void retry();

    kit::Container& container_;
    QScrollArea* scroll_;
    kit::ui::RefreshControl* refresh_;
    std::shared_ptr<const QList<reports_screen::CatalogueGroup>> groups_;
    std::exception_ptr error_;
};

// One report. Every choice of a preset or a branch, and every pull, loads it again with the
// current choices; the preset follows each answer, the branch stays as chosen.
class ReportScreen : public QWidget {
    Q_OBJECT
public:
    ReportScreen(kit::Container& container, QString reportKey, QString title, QWidget* parent = nullptr);
    ~ReportScreen() override;

    const QString& reportKey() const { return reportKey_; }
    const QString& title() const { return title_; }
    bool busy() const { return running_ > 0; }
    const std::optional<QString>& chosenPreset() const { return preset_; }
    const std::optional<qint64>& chosenBranch() const { return branch_; }
    kit::ui::RefreshControl* refreshControl() const { return refresh_; }

private:
    void render();
    void startLoad();
    QCoro::Task<> load();
    void onRefreshRequested();
    QCoro::Task<> pullToRefresh();
    void choosePreset(QString key);
    void chooseBranch(std::optional<qint64> id);

    kit::Container& container_;
    QString reportKey_;
    QString title_;
    QLabel* titleLabel_;
    QScrollArea* scroll_;
    kit::ui::RefreshControl* refresh_;
    std::shared_ptr<const reports_screen::Report> report_;
    std::exception_ptr failure_;
    int running_ = 0;  // loads under way: they are not serialised, the last answer to arrive wins
    std::optional<QString> preset_;
    std::optional<qint64> branch_;
};
