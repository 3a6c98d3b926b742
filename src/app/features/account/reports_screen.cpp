#include "app/features/account/reports_screen.h"

#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/features/dashboard/dashboard_parts.h"
#include "app/widgets/error_view.h"
#include "app/widgets/fit_label.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/section_card.h"
#include "app/widgets/ui.h"
#include "kit/json/read.h"
#include "kit/nav/navigator.h"
#include "kit/ui/charts.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace reports_screen {

// --- records ----------------------------------------------------------------------------------

struct CatalogueEntry {
    QString key;
    QString title;
    std::optional<QString> description;
};

struct CatalogueGroup {
    QString name;
    QList<CatalogueEntry> reports;
};

struct Preset {
    QString key;
    QString label;
};

struct BranchChoice {
    std::optional<qint64> id;
    QString name;
};

struct FigureCard {
    QString label;
    QString value;
    std::optional<QString> hint;
};

struct Column {
    QString key;
    QString label;
    bool numeric = false;
};

// One line of the table: the text of each column's cell, its style and its indent.
struct Line {
    QHash<QString, QString> cells;
    std::optional<QString> style;
    qint64 indent = 0;
};

struct Report {
    QString title;
    QString subtitle;
    QStringList available;
    std::optional<QString> preset;
    QList<Preset> presets;
    QList<BranchChoice> branches;
    QList<FigureCard> cards;
    std::optional<ChartData> chart;
    QList<Column> columns;
    QList<Line> rows;
    std::optional<Line> totals;
    QStringList notes;
    QString emptyMessage;
};

namespace {

constexpr int kReportPadding = 16;
constexpr int kCardGap = 10;
constexpr int kFirstColumnWidth = 170;
constexpr int kOtherColumnWidth = 120;
constexpr int kLineSidePadding = 12;
constexpr int kIndentStep = 12;

const QList<QColor> kSeriesColors{QColor(0x25, 0x63, 0xEB), QColor(0x16, 0xA3, 0x4A), QColor(0xF5, 0x9E, 0x0B),
                                  QColor(0x8B, 0x5C, 0xF6), QColor(0xEC, 0x48, 0x99)};
const QColor kAreaBlue(0x25, 0x63, 0xEB);

namespace json = kit::json;

// The text form of a value that may be absent (absent reads as null does).
QString textOf(const boost::json::object& object, std::string_view key) { return json::textFormOf(object, key); }

// The text form of a cell: a missing or null value is empty.
QString cellText(const boost::json::value* value) {
    if (json::isNullOrAbsent(value)) return {};
    return json::textForm(*value);
}

Line lineFrom(const boost::json::object& cells, std::optional<QString> style, qint64 indent) {
    Line line;
    for (const auto& entry : cells) {
        line.cells.insert(QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())), cellText(&entry.value()));
    }
    line.style = std::move(style);
    line.indent = indent;
    return line;
}

// A text the service should always send; when it lacks one, the fallback.
QString textOr(const boost::json::object& object, std::string_view key, const QString& fallback) {
    return json::isNullOrAbsent(json::find(object, key)) ? fallback : textOf(object, key);
}

Report reportFromJson(const boost::json::object& answer, const QString& fallbackTitle) {
    Report report;
    report.title = textOr(answer, "title", fallbackTitle);
    report.subtitle = textOr(answer, "subtitle", QString());
    const auto& filters = json::objectOrEmpty(answer, "filters");
    report.available = json::strictTextList(filters, "available");
    report.preset = json::optString(filters, "preset");
    for (const auto* preset : json::strictObjectList(filters, "presets"))
        report.presets << Preset{textOf(*preset, "key"), textOf(*preset, "label")};
    const auto& options = json::objectOrEmpty(filters, "options");
    for (const auto* branch : json::strictObjectList(options, "branches"))
        report.branches << BranchChoice{json::optInt(*branch, "id"), textOf(*branch, "name")};
    for (const auto* card : json::strictObjectList(answer, "cards"))
        report.cards << FigureCard{textOf(*card, "label"), textOf(*card, "value"), json::optString(*card, "hint")};
    if (const auto* chart = json::find(answer, "chart"); chart && chart->is_object())
        report.chart = ChartData::fromJson(chart->get_object());
    for (const auto* column : json::strictObjectList(answer, "columns"))
        report.columns << Column{textOf(*column, "key"), textOf(*column, "label"), json::isTrue(*column, "numeric")};
    for (const auto* row : json::strictObjectList(answer, "rows")) {
        const auto style = json::optString(*row, "style");
        const qint64 indent = json::optInt(*row, "indent").value_or(0);
        report.rows << lineFrom(json::objectOrEmpty(*row, "cells"), style, indent);
    }
    if (const auto* totals = json::find(answer, "totals"); totals && totals->is_object())
        report.totals = lineFrom(totals->get_object(), QStringLiteral("total"), 0);
    report.notes = json::strictTextList(answer, "notes");
    report.emptyMessage = textOr(answer, "empty_message", QStringLiteral("Nothing to show."));
    return report;
}

QList<CatalogueGroup> catalogueFromJson(const boost::json::object& answer) {
    QList<CatalogueGroup> groups;
    for (const auto* group : json::strictObjectList(answer, "groups")) {
        CatalogueGroup g{textOf(*group, "name"), {}};
        for (const auto* entry : json::strictObjectList(*group, "reports"))
            g.reports << CatalogueEntry{textOf(*entry, "key"), textOf(*entry, "title"), json::optString(*entry, "description")};
        groups << g;
    }
    return groups;
}

struct GroupLook {
    ui::Glyph icon;
    QColor color;
};

GroupLook groupLook(const QString& name) {
    if (name == u"Sales") return {kit::ui::Icon::PointOfSale, QColor(0x25, 0x63, 0xEB)};
    if (name == u"Inventory") return {kit::ui::Icon::Inventory2, QColor(0x08, 0x91, 0xB2)};
    if (name == u"Accounting") return {kit::ui::Icon::AccountBalance, QColor(0x7C, 0x3A, 0xED)};  // a bank building
    return {kit::ui::Icon::People, QColor(0xEA, 0x58, 0x0C)};                              // people
}

QLabel* reportText(const QString& text, int size, int weight, const QColor& color) {
    auto* label = kit::ui::plainLabel(text);
    ui::setTextStyle(label, size, weight, color);
    label->setWordWrap(true);
    return label;
}

QWidget* spinnerBox(int height) {
    auto* box = new QWidget;
    box->setMinimumHeight(height);
    auto* layout = new QVBoxLayout(box);
    auto* ring = new kit::ui::ProgressRing(box);
    ring->setObjectName(QStringLiteral("reportSpinner"));
    ring->setAccessibleName(QStringLiteral("Loading"));
    ring->setColor(ui::currentTheme().scheme.primary);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return box;
}

// A figure card: the label (two lines at most), the value shrunk to fit, and the hint.
QWidget* figureCard(const FigureCard& card) {
    auto* frame = new ui::CardFrame;
    frame->setObjectName(QStringLiteral("reportCard"));
    frame->setRadius(16);
    frame->setBackground(ui::cardColor());
    frame->setBorder(ui::thinBorderColor());
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);
    auto* label = new kit::ui::ElidedLabel(card.label, 2, frame);
    label->setObjectName(QStringLiteral("reportCardLabel"));
    ui::setTextStyle(label, 12, QFont::Normal, ui::secondaryTextColor());
    layout->addWidget(label);
    auto* value = new FitLabel(card.value, frame);
    value->setObjectName(QStringLiteral("reportCardValue"));
    ui::setTextStyle(value, 18, QFont::ExtraBold, ui::currentTheme().scheme.onSurface);
    layout->addWidget(value);
    if (card.hint) {
        auto* hint = reportText(*card.hint, 11, QFont::Normal, ui::secondaryTextColor());
        hint->setObjectName(QStringLiteral("reportCardHint"));
        layout->addWidget(hint);
    }
    layout->addStretch(1);
    return frame;
}

// One line of the table: shaded for the header and the totals, a thin line along its bottom.
class TableLine : public QWidget {
public:
    explicit TableLine(bool shaded) : shaded_(shaded) { setObjectName(QStringLiteral("reportLine")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& s = ui::currentTheme().scheme;
        if (shaded_) p.fillRect(rect(), ui::withOpacity(s.surfaceContainerHighest, 0.6));
        p.fillRect(QRect(0, height() - 1, width(), 1), ui::withOpacity(s.outline, 0.4));
    }

private:
    bool shaded_;
};

QWidget* tableLine(const QList<Column>& columns, const Line& line, bool header) {
    const auto& t = ui::currentTheme();
    const bool shaded = header || line.style == u"total";
    const bool bold = header || line.style == u"heading" || line.style == u"subtotal" || line.style == u"total";
    auto* widget = new TableLine(shaded);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(kLineSidePadding, 10, kLineSidePadding, 10);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column& column = columns.at(i);
        const bool first = i == 0;
        auto* cell = kit::ui::plainLabel(header ? column.label : line.cells.value(column.key));
        cell->setObjectName(QStringLiteral("reportCell"));
        cell->setWordWrap(true);
        cell->setFixedWidth(first ? kFirstColumnWidth : kOtherColumnWidth);
        const int indent = first ? int(std::max<qint64>(0, std::min<qint64>(line.indent, 10))) * kIndentStep : 8;
        cell->setContentsMargins(indent, 0, 0, 0);
        // A numeric first column still reads from the left.
        cell->setAlignment((column.numeric && !first ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        ui::setTextStyle(cell, header ? 12 : 13, bold ? QFont::Bold : QFont::Normal,
                         header ? ui::secondaryTextColor() : t.scheme.onSurface);
        layout->addWidget(cell, 0, Qt::AlignTop);
    }
    return widget;
}

// The table scrolls sideways as a whole and is as tall as its lines.
class TableView : public QScrollArea {
public:
    TableView(const QList<Column>& columns, const QList<Line>& rows, const std::optional<Line>& totals) {
        setObjectName(QStringLiteral("reportTable"));
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        auto* inner = new QWidget;
        auto* layout = new QVBoxLayout(inner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(tableLine(columns, Line{}, true));
        for (const Line& row : rows) layout->addWidget(tableLine(columns, row, false));
        if (totals) layout->addWidget(tableLine(columns, *totals, false));
        const int width = 2 * kLineSidePadding + (columns.isEmpty() ? 0 : kFirstColumnWidth) +
                          int(std::max<qsizetype>(0, columns.size() - 1)) * kOtherColumnWidth;
        inner->setFixedWidth(width);
        inner->setFixedHeight(layout->heightForWidth(width) > 0 ? layout->heightForWidth(width) : layout->sizeHint().height());
        setWidget(inner);
        inner->setAutoFillBackground(false);  // the card shows through the plain lines
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fitHeight();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fitHeight();
    }

private:
    void fitHeight() {
        const bool scrolls = widget()->width() > width();
        setFixedHeight(widget()->height() + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0));
    }
};

QWidget* busyBar() {
    auto* bar = new dashboard_parts::BusyBar;
    bar->setObjectName(QStringLiteral("reportBusy"));
    bar->setColor(ui::currentTheme().scheme.primary);
    return bar;
}

}  // namespace

ChartData ChartData::fromJson(const boost::json::object& chart) {
    ChartData out;
    const auto* type = json::find(chart, "type");
    out.line = type && type->is_string() && type->get_string() == "line";
    out.labels = json::strictTextList(chart, "labels");
    for (const auto* dataset : json::strictObjectList(chart, "datasets")) {
        Dataset d{textOf(*dataset, "label"), {}};
        if (const auto* data = json::optArray(*dataset, "data")) {
            for (const auto& item : *data) {
                if (item.is_null()) {
                    d.data << 0;
                } else if (item.is_number()) {
                    d.data << item.to_number<double>();
                } else {
                    throw kit::RecordError("data", "number", json::kindName(item));
                }
            }
        }
        out.datasets << d;
    }
    return out;
}

}  // namespace reports_screen

// --- ReportChart ------------------------------------------------------------------------------

ReportChart::ReportChart(const reports_screen::ChartData& chart, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (chart.labels.isEmpty() || chart.datasets.isEmpty()) {
        setMinimumHeight(kHeight);
        return;
    }
    const int labels = int(chart.labels.size());
    const int seriesCount = int(chart.datasets.size());
    QList<kit::ui::ChartSeries> series;
    for (int i = 0; i < seriesCount; ++i)
        series << kit::ui::ChartSeries{chart.datasets.at(i).label, chart.datasets.at(i).data, seriesColor(i)};
    if (chart.line && labels >= 2) {
        auto* line = new kit::ui::LineChart(this);
        line->setLineWidth(2.5);
        line->setAreaFill(ui::withOpacity(reports_screen::kAreaBlue, 0.12));
        chart_ = line;
    } else {
        auto* bars = new kit::ui::BarChart(this);
        bars->setBarWidth(barWidth(labels, seriesCount));
        bars->setBarGap(2);
        bars->setBarRadius(3);
        chart_ = bars;
    }
    chart_->setObjectName(QStringLiteral("reportChart"));
    chart_->setLabels(chart.labels);
    chart_->setSeries(series);
    chart_->setMaxValue(axisTop(chart));
    chart_->setLabelStep(labelStep(labels));
    chart_->setMaxLabelLength(kMaxLabelLength);
    chart_->setLabelPixelSize(10);
    chart_->setLabelColor(ui::secondaryTextColor());
    chart_->setLegendTextColor(ui::currentTheme().scheme.onSurface);
    chart_->setPlotHeight(kHeight);
    chart_->setAxisHeight(22);
    chart_->setLegendMinimum(2);
    layout->addWidget(chart_);
}

QColor ReportChart::seriesColor(int position) {
    return reports_screen::kSeriesColors.at(std::abs(position) % reports_screen::kSeriesColors.size());
}

int ReportChart::labelStep(int labels) { return std::max(1, (labels + 5) / 6); }

double ReportChart::axisTop(const reports_screen::ChartData& chart) {
    double largest = 1;
    for (const auto& d : chart.datasets)
        for (double v : d.data)
            if (std::isfinite(v)) largest = std::max(largest, v);
    return largest * 1.1;
}

double ReportChart::barWidth(int labels, int series) {
    const int bars = std::max(1, labels * series);
    return std::max(4.0, 160.0 / bars);
}

// --- ReportsScreen ----------------------------------------------------------------------------

ReportsScreen::ReportsScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dashboard_parts::topBar(this, QStringLiteral("Reports")));
    scroll_ = ui::plainScrollArea(this);
    scroll_->setObjectName(QStringLiteral("reportsScroll"));
    layout->addWidget(scroll_, 1);
    refresh_ = new kit::ui::RefreshControl(scroll_);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, &ReportsScreen::onRefreshRequested);
    ui::onThemeChanged(this, [this] { render(); });
    render();
    kit::spawn(load());
}

ReportsScreen::~ReportsScreen() = default;

void ReportsScreen::render() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(reports_screen::kReportPadding, 8, reports_screen::kReportPadding, 24);
    column->setSpacing(0);
    if (!groups_) {
        if (error_) {
            auto* failure = new ErrorView(error_, [this] { retry(); });
            failure->setObjectName(QStringLiteral("reportsError"));
            column->addWidget(failure, 1);
        } else {
            column->addWidget(reports_screen::spinnerBox(240), 1);
        }
    } else {
        for (const auto& group : *groups_) {
            const auto look = reports_screen::groupLook(group.name);
            auto* tiles = new QWidget;
            auto* list = new QVBoxLayout(tiles);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(4);
            for (const auto& entry : group.reports) {
                auto* tile = new MenuTile(look.icon, look.color, entry.title, entry.description, std::nullopt, false,
                                          [this, key = entry.key, title = entry.title] {
                                              if (auto* nav = kit::Navigator::of(this))
                                                  kit::spawn(nav->push(this, new ReportScreen(container_, key, title)));
                                          });
                tile->setObjectName(QStringLiteral("reportTile"));
                list->addWidget(tile);
            }
            auto* card = new SectionCard(group.name, std::nullopt, {}, tiles, QMargins(12, 16, 12, 12));
            card->setObjectName(QStringLiteral("reportGroup"));
            column->addWidget(card);
        }
        column->addStretch(1);
    }
    dashboard_parts::swapContent(scroll_, content);
}

QCoro::Task<> ReportsScreen::load() {
    auto shown = kit::pageGuard(this);
    auto api = container_.read(providers::apiClientProvider);
    std::optional<QList<reports_screen::CatalogueGroup>> groups;
    std::exception_ptr failure;
    try {
        const auto answer = co_await api->get(QStringLiteral("reports"));
        groups = reports_screen::catalogueFromJson(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown) co_return;
    if (groups) {
        groups_ = std::make_shared<const QList<reports_screen::CatalogueGroup>>(std::move(*groups));
        error_ = nullptr;
    } else {
        error_ = failure;  // shown only while nothing has loaded
    }
    render();
}

void ReportsScreen::retry() {
    error_ = nullptr;
    render();
    kit::spawn(load());
}

void ReportsScreen::onRefreshRequested() { kit::spawn(pullToRefresh()); }

QCoro::Task<> ReportsScreen::pullToRefresh() {
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    co_await load();
    if (!shown) co_return;
    refresh_->setRefreshing(false);
}

// --- ReportScreen -----------------------------------------------------------------------------

ReportScreen::ReportScreen(kit::Container& container, QString reportKey, QString title, QWidget* parent)
    : QWidget(parent), container_(container), reportKey_(std::move(reportKey)), title_(std::move(title)) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* bar = dashboard_parts::topBar(this, title_);
    titleLabel_ = dashboard_parts::topBarTitle(bar);
    layout->addWidget(bar);
    scroll_ = ui::plainScrollArea(this);
    scroll_->setObjectName(QStringLiteral("reportScroll"));
    layout->addWidget(scroll_, 1);
    refresh_ = new kit::ui::RefreshControl(scroll_);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, &ReportScreen::onRefreshRequested);
    ui::onThemeChanged(this, [this] { render(); });
    startLoad();
}

ReportScreen::~ReportScreen() = default;

void ReportScreen::startLoad() { kit::spawn(load()); }

void ReportScreen::choosePreset(QString key) {
    preset_ = std::move(key);
    startLoad();
}

void ReportScreen::chooseBranch(std::optional<qint64> id) {
    branch_ = id;
    startLoad();
}

QCoro::Task<> ReportScreen::load() {
    auto shown = kit::pageGuard(this);
    ++running_;
    render();
    const QString path = QStringLiteral("reports/") + api_client::pathSegment(reportKey_);
    ApiClient::Query query;
    if (preset_) query.append({QStringLiteral("preset"), *preset_});
    if (branch_) query.append({QStringLiteral("branch"), *branch_});
    auto api = container_.read(providers::apiClientProvider);
    const QString fallbackTitle = title_;
    std::optional<reports_screen::Report> report;
    std::exception_ptr failure;
    std::exception_ptr unexpected;
    try {
        const auto answer = co_await api->get(path, query);
        report = reports_screen::reportFromJson(answer, fallbackTitle);
    } catch (const ApiException&) {
        failure = std::current_exception();
    } catch (const kit::RecordError&) {
        // An answer of the wrong shape is shown like a failed load, not passed on.
        failure = std::current_exception();
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    --running_;
    if (report) {
        preset_ = report->preset;
        report_ = std::make_shared<const reports_screen::Report>(std::move(*report));
        failure_ = nullptr;
    } else if (failure) {
        failure_ = failure;  // a later failure keeps the report and shows nothing
    }
    render();
    if (unexpected) std::rethrow_exception(unexpected);
}

void ReportScreen::onRefreshRequested() { kit::spawn(pullToRefresh()); }

QCoro::Task<> ReportScreen::pullToRefresh() {
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    std::exception_ptr unexpected;
    try {
        co_await load();
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    refresh_->setRefreshing(false);
    if (unexpected) std::rethrow_exception(unexpected);
}

void ReportScreen::render() {
    kit::ui::setPlainText(titleLabel_, report_ ? report_->title : title_);
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!report_) {
        if (failure_ && !busy()) {
            auto* failure = new ErrorView(failure_, [this] { startLoad(); });
            failure->setObjectName(QStringLiteral("reportError"));
            outer->addWidget(failure, 1);
        } else {
            outer->addWidget(reports_screen::spinnerBox(240), 1);
        }
        dashboard_parts::swapContent(scroll_, content);
        return;
    }
    const reports_screen::Report& report = *report_;
    if (busy()) outer->addWidget(reports_screen::busyBar());
    auto* column = new QVBoxLayout;
    column->setContentsMargins(reports_screen::kReportPadding, 8, reports_screen::kReportPadding, 24);
    column->setSpacing(0);
    outer->addLayout(column);
    outer->addStretch(1);

    if (!report.subtitle.isEmpty()) {
        auto* subtitle = reports_screen::reportText(report.subtitle, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
        subtitle->setObjectName(QStringLiteral("reportSubtitle"));
        column->addWidget(subtitle);
        column->addSpacing(12);
    }
    if (report.available.contains(QStringLiteral("period"))) {
        auto* pills = new dashboard_parts::PillRow;
        pills->setObjectName(QStringLiteral("presetPills"));
        pills->setAccessibleName(QStringLiteral("Period"));
        for (const auto& preset : report.presets)
            pills->addPill(preset.label, preset.key == preset_, [this, key = preset.key] { choosePreset(key); });
        column->addWidget(pills);
        column->addSpacing(12);
    }
    if (report.branches.size() >= 2) {
        auto* chips = new dashboard_parts::PillRow;
        chips->setObjectName(QStringLiteral("branchChips"));
        chips->setAccessibleName(QStringLiteral("Branch"));
        auto* group = new QButtonGroup(chips);
        group->setExclusive(true);
        auto addChip = [&](const QString& label, std::optional<qint64> id) {
            auto* chip = new kit::ui::Chip(label);
            chip->setCheckable(true);
            chip->setChecked(id == branch_);
            group->addButton(chip);
            connect(chip, &kit::ui::Chip::clicked, this, [this, id] { chooseBranch(id); });
            chips->addButton(chip);
        };
        addChip(QStringLiteral("All branches"), std::nullopt);
        for (const auto& branch : report.branches) addChip(branch.name, branch.id);
        column->addWidget(chips);
        column->addSpacing(12);
    }
    if (!report.cards.isEmpty()) {
        auto* grid = new QWidget;
        grid->setObjectName(QStringLiteral("reportCards"));
        auto* cells = new dashboard_parts::ColumnGrid(grid, [](int width) { return width >= 600 ? 3 : 2; },
                                                      reports_screen::kCardGap);
        for (const auto& card : report.cards) cells->addWidget(reports_screen::figureCard(card));
        column->addWidget(grid);
        column->addSpacing(SectionCard::kGapBelow);
    }
    if (report.chart) {
        auto* card = new SectionCard(new ReportChart(*report.chart));
        card->setObjectName(QStringLiteral("reportChartCard"));
        column->addWidget(card);
    }
    if (!report.rows.isEmpty()) {
        auto* card = new SectionCard(new reports_screen::TableView(report.columns, report.rows, report.totals),
                                     QMargins(0, 8, 0, 8));
        card->setObjectName(QStringLiteral("reportTableCard"));
        column->addWidget(card);
    } else {
        auto* empty = reports_screen::reportText(report.emptyMessage, ui::kBodyTextSize, QFont::Normal,
                                                 ui::secondaryTextColor());
        empty->setObjectName(QStringLiteral("reportEmpty"));
        auto* card = new SectionCard(empty);
        card->setObjectName(QStringLiteral("reportEmptyCard"));
        column->addWidget(card);
    }
    for (const QString& note : report.notes) {
        auto* line = reports_screen::reportText(note, 12, QFont::Normal, ui::secondaryTextColor());
        line->setObjectName(QStringLiteral("reportNote"));
        column->addWidget(line);
        column->addSpacing(4);
    }
    dashboard_parts::swapContent(scroll_, content);
}
