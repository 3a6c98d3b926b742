/*
 * Builds the reports area: a catalogue page that lists report groups as tiles, and a report page
 * that shows one report's subtitle, period and branch pickers, figure cards, chart, table and
 * notes. Each page gives a Loaded view a fetch callback and a build callback, and build fills a
 * single scroll area that the page keeps for its whole life by swapping in new content. Tapping a
 * tile pushes a ReportScreen with the entry's key and title. On the report page, picking a period
 * or branch stores the choice and reloads, and fetch sends the stored preset and branch.
 * Pull-to-refresh reloads through the same Loaded view, and a theme change rebuilds from the last
 * answer.
 */
#include "app/features/account/reports_screen.h"

#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/widgets/dashboard_parts.h"
#include "app/widgets/error_view.h"
#include "app/widgets/fit_label.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/section_card.h"
#include "app/widgets/ui.h"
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

using reports::Column;
using reports::FigureCard;
using reports::Line;

namespace {

// Left and right margin of the content column on both pages, so catalogue cards and report parts
// line up.
constexpr int kReportPadding = 16;
constexpr int kCardGap = 10;
// Table cells have fixed widths and wrap their text instead of widening, so the table's width
// depends only on how many columns it has.
constexpr int kFirstColumnWidth = 170;
constexpr int kOtherColumnWidth = 120;
constexpr int kLineSidePadding = 12;
// Pixels of left indent per indent level, used in the first column only, where the level is
// clamped to 0..10, so the largest indent is 120.
constexpr int kIndentStep = 12;

// Chart series take these in turn by position, through seriesColor.
const QList<QColor> kSeriesColors{QColor(0x25, 0x63, 0xEB), QColor(0x16, 0xA3, 0x4A), QColor(0xF5, 0x9E, 0x0B),
                                  QColor(0x8B, 0x5C, 0xF6), QColor(0xEC, 0x48, 0x99)};
const QColor kAreaBlue(0x25, 0x63, 0xEB);

struct GroupLook {
    ui::Glyph icon;
    QColor color;
};

// Matches exact group names only; any other name, including an empty one, gets the last look.
GroupLook groupLook(const QString& name) {
    if (name == u"Sales") return {kit::ui::Icon::PointOfSale, QColor(0x25, 0x63, 0xEB)};
    if (name == u"Inventory") return {kit::ui::Icon::Inventory2, QColor(0x08, 0x91, 0xB2)};
    if (name == u"Accounting") return {kit::ui::Icon::AccountBalance, QColor(0x7C, 0x3A, 0xED)};  // a bank building
    return {kit::ui::Icon::People, QColor(0xEA, 0x58, 0x0C)};                              // people
}

// Word wrap is on, so long subtitles, hints, notes and empty messages grow taller instead of
// wider.
QLabel* reportText(const QString& text, int size, int weight, const QColor& color) {
    auto* label = kit::ui::plainLabel(text);
    ui::setTextStyle(label, size, weight, color);
    label->setWordWrap(true);
    return label;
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
    // The label is cut off after two lines so that cards in one grid row stay level.
    auto* label = new kit::ui::ElidedLabel(card.label, 2, frame);
    label->setObjectName(QStringLiteral("reportCardLabel"));
    ui::setTextStyle(label, 12, QFont::Normal, ui::secondaryTextColor());
    layout->addWidget(label);
    auto* value = new FitLabel(card.value, frame);
    value->setObjectName(QStringLiteral("reportCardValue"));
    ui::setTextStyle(value, 18, QFont::ExtraBold, ui::currentTheme().scheme.onSurface);
    layout->addWidget(value);
    // The hint row exists only when the card has a hint, so cards without one are shorter.
    if (card.hint) {
        auto* hint = reportText(*card.hint, 11, QFont::Normal, ui::secondaryTextColor());
        hint->setObjectName(QStringLiteral("reportCardHint"));
        layout->addWidget(hint);
    }
    // Keeps label, value and hint at the top when the card is given more height than its contents
    // need.
    layout->addStretch(1);
    return frame;
}

// One line of the table: shaded for the header and the totals, a thin line along its bottom.
class TableLine : public QWidget {
public:
    // Whether the line gets the tinted fill is fixed at construction; the bottom rule is drawn on
    // every line either way.
    explicit TableLine(bool shaded) : shaded_(shaded) { setObjectName(QStringLiteral("reportLine")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& s = ui::currentTheme().scheme;
        // The tint goes under the cell labels, which are children painted after this widget.
        if (shaded_) p.fillRect(rect(), ui::withOpacity(s.surfaceContainerHighest, 0.6));
        p.fillRect(QRect(0, height() - 1, width(), 1), ui::withOpacity(s.outline, 0.4));
    }

private:
    bool shaded_;
};

// The header line reads the column labels; every other line looks up each cell by its column key,
// so a key missing from the cells gives an empty cell.
QWidget* tableLine(const QList<Column>& columns, const Line& line, bool header) {
    const auto& t = ui::currentTheme();
    // Only the header and lines styled "total" are shaded; "heading" and "subtotal" are bold but
    // unshaded, and any other style, empty included, is plain.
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
        // Worked example: indent 2 gives 24 px and indent 15 clamps to 10, giving 120 px; every
        // column after the first gets a flat 8 px left margin.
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
        // The header is built from a default Line, because with header set only the column labels
        // are read.
        layout->addWidget(tableLine(columns, Line{}, true));
        for (const Line& row : rows) layout->addWidget(tableLine(columns, row, false));
        // The totals line goes after all rows and is shaded only if its style is "total".
        if (totals) layout->addWidget(tableLine(columns, *totals, false));
        // Worked example: three columns give 2*12 + 170 + 2*120 = 434 px, one column gives 194 px
        // and no columns give 24 px.
        const int width = 2 * kLineSidePadding + (columns.isEmpty() ? 0 : kFirstColumnWidth) +
                          int(std::max<qsizetype>(0, columns.size() - 1)) * kOtherColumnWidth;
        inner->setFixedWidth(width);
        // Wrapped cells make the height depend on the width, so heightForWidth is asked first; if
        // the layout reports no such height, the size hint is used instead.
        inner->setFixedHeight(layout->heightForWidth(width) > 0 ? layout->heightForWidth(width) : layout->sizeHint().height());
        setWidget(inner);
        inner->setAutoFillBackground(false);  // the card shows through the plain lines
        // The table takes whatever width the card offers, but its height is set by fitHeight
        // rather than stretched.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fitHeight();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fitHeight();
    }

private:
    // The area has no vertical scrolling, so its height is the inner height plus room for the
    // horizontal bar when one is shown, which keeps the bar from covering the last line.
    void fitHeight() {
        // This depends on the area's current width, which is why fitHeight runs again on every
        // resize.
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

}  // namespace reports_screen

// --- ReportChart ------------------------------------------------------------------------------

ReportChart::ReportChart(const reports::ChartData& chart, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no labels or no series, no chart is made and only the plot height is reserved, so the
    // card keeps its size.
    if (chart.labels.isEmpty() || chart.datasets.isEmpty()) {
        setMinimumHeight(kHeight);
        return;
    }
    const int labels = int(chart.labels.size());
    const int seriesCount = int(chart.datasets.size());
    QList<kit::ui::ChartSeries> series;
    for (int i = 0; i < seriesCount; ++i)
        series << kit::ui::ChartSeries{chart.datasets.at(i).label, chart.datasets.at(i).data, seriesColor(i)};
    // A line chart needs at least two labels; a single label falls back to bars even when a line
    // chart was asked for.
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

// Taking the absolute value first keeps the index valid for negative positions: with five colours,
// position 7 gives 2 and -1 gives 1.
QColor ReportChart::seriesColor(int position) {
    return reports_screen::kSeriesColors.at(std::abs(position) % reports_screen::kSeriesColors.size());
}

// Keeps about six labels on the axis: 12 labels give a step of 2, 6 labels give 1, and 0 labels
// still give 1.
int ReportChart::labelStep(int labels) { return std::max(1, (labels + 5) / 6); }

// Starting at 1 gives a positive top even for empty, all-zero or all-negative data, and non-finite
// values are skipped; the result is 10% over the largest, so 50 gives 55 and all zeros give 1.1.
double ReportChart::axisTop(const reports::ChartData& chart) {
    double largest = 1;
    for (const auto& d : chart.datasets)
        for (double v : d.data)
            if (std::isfinite(v)) largest = std::max(largest, v);
    return largest * 1.1;
}

// About 160 px of bars shared among all bars, never under 4: 4 labels with 2 series give 20, and
// 50 bars give 3.2, raised to 4; the floor of 1 bar avoids dividing by zero.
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
    // One list for the page's life: each answer's groups take the place of the last.
    scroll_ = ui::plainScrollArea(nullptr);
    scroll_->setObjectName(QStringLiteral("reportsScroll"));
    refresh_ = new kit::ui::RefreshControl(scroll_);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pullToRefresh()); });
    // Loaded runs the catalogue request and hands each answer to build, which returns the same
    // scroll area every time.
    loaded_ = new Loaded<QList<reports::CatalogueGroup>>(
        container_, [this]() { return ReportsClient(container_).catalogue(); },
        [this](const QList<reports::CatalogueGroup>& groups) { return build(groups); }, this);
    layout->addWidget(loaded_, 1);
    // Rebuilds from the answer already held, without a new request, so the tiles pick up the new
    // theme's colours.
    ui::onThemeChanged(this, [this] { loaded_->rebuild(); });
}

ReportsScreen::~ReportsScreen() {
    // The list is the view on show only while a catalogue is; else it is this page's to free.
    if (scroll_ && !scroll_->parent()) delete scroll_;
}

// One section card per group, holding one tile per report, and every tile in a group gets that
// group's icon and colour.
QWidget* ReportsScreen::build(const QList<reports::CatalogueGroup>& groups) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(reports_screen::kReportPadding, 8, reports_screen::kReportPadding, 24);
    column->setSpacing(0);
    for (const auto& group : groups) {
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
    // The new content replaces the old inside the one scroll area, which is then returned as the
    // view.
    dashboard_parts::swapContent(scroll_, content);
    return scroll_;
}

QCoro::Task<> ReportsScreen::pullToRefresh() {
    // The guard is checked after the await, so the refresh control is not touched once the guard
    // reports the page gone.
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    co_await loaded_->reload();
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
    // The title label is kept so render can put the report's own title in place of the one the
    // tile passed in.
    titleLabel_ = dashboard_parts::topBarTitle(bar);
    layout->addWidget(bar);
    busyBar_ = reports_screen::busyBar();
    // Hidden until a load runs over an already built report; the first load shows the Loaded
    // view's own state instead.
    busyBar_->hide();
    layout->addWidget(busyBar_);
    scroll_ = ui::plainScrollArea(nullptr);
    scroll_->setObjectName(QStringLiteral("reportScroll"));
    refresh_ = new kit::ui::RefreshControl(scroll_);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pullToRefresh()); });
    loaded_ = new Loaded<Shown>(
        container_, [this]() { return fetch(); }, [this](const Shown& report) { return build(report); }, this);
    layout->addWidget(loaded_, 1);
    // Over a report, the thin bar shows while a load runs.
    connect(loaded_, &LoadedView::loadingChanged, this, [this](bool loading) { busyBar_->setVisible(loading && built_); });
    ui::onThemeChanged(this, [this] {
        // The busy bar is stored as a plain QWidget, so it is cast back to set the new theme's
        // colour.
        static_cast<dashboard_parts::BusyBar*>(busyBar_)->setColor(ui::currentTheme().scheme.primary);
        loaded_->rebuild();
    });
}

ReportScreen::~ReportScreen() {
    if (scroll_ && !scroll_->parent()) delete scroll_;
}

// The request is built from the current preset and branch before the await; the answer is wrapped
// in a new shared pointer, so each fetch yields a distinct pointer that build can tell apart from
// a rebuild.
QCoro::Task<ReportScreen::Shown> ReportScreen::fetch() {
    auto request = ReportsClient(container_).report(reportKey_, preset_, branch_, title_);
    reports::Report report = co_await std::move(request);
    co_return std::make_shared<const reports::Report>(std::move(report));
}

// Stores the choice first because fetch reads preset_ and branch_ when the reload starts.
void ReportScreen::choose(std::optional<QString> preset, std::optional<qint64> branch) {
    preset_ = std::move(preset);
    branch_ = branch;
    kit::spawn(loaded_->reload());
}

QCoro::Task<> ReportScreen::pullToRefresh() {
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    co_await loaded_->reload();
    if (!shown) co_return;
    refresh_->setRefreshing(false);
}

QWidget* ReportScreen::build(const Shown& report) {
    // A new answer names the chosen preset; the same one built again (a theme change) keeps the
    // choice made since.
    if (report != built_) {
        built_ = report;
        preset_ = report->preset;
    }
    render();
    // Matches the busy bar to the loading state at build time, because the loadingChanged signal
    // may already have fired before built_ was set.
    busyBar_->setVisible(loaded_->loading());
    return scroll_;
}

void ReportScreen::render() {
    // The top bar shows the title from the report itself.
    kit::ui::setPlainText(titleLabel_, built_->title);
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    const reports::Report& report = *built_;
    // The column sits inside an outer layout with a trailing stretch, so short reports stay at the
    // top of the page.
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
    // Period pills appear only when the report lists "period" among its options; a pill is marked
    // selected when its key equals the stored preset.
    if (report.available.contains(QStringLiteral("period"))) {
        auto* pills = new dashboard_parts::PillRow;
        pills->setObjectName(QStringLiteral("presetPills"));
        pills->setAccessibleName(QStringLiteral("Period"));
        for (const auto& preset : report.presets)
            pills->addPill(preset.label, preset.key == preset_, [this, key = preset.key] { choose(key, branch_); });
        column->addWidget(pills);
        column->addSpacing(12);
    }
    // Branch chips appear only with two or more branches, and "All branches" comes first with no
    // id. The group is exclusive, and the chip whose id equals the stored branch starts checked,
    // so with no stored branch that is "All branches".
    if (report.branches.size() >= 2) {
        auto* chips = new dashboard_parts::PillRow;
        chips->setObjectName(QStringLiteral("branchChips"));
        chips->setAccessibleName(QStringLiteral("Branch"));
        auto* group = new QButtonGroup(chips);
        group->setExclusive(true);
        // Captures by reference because it is called only right here, while group, chips and this
        // are alive.
        auto addChip = [&](const QString& label, std::optional<qint64> id) {
            auto* chip = new kit::ui::Chip(label);
            chip->setCheckable(true);
            chip->setChecked(id == branch_);
            group->addButton(chip);
            // Picking a branch keeps the current preset.
            connect(chip, &kit::ui::Chip::clicked, this, [this, id] { choose(preset_, id); });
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
        // Three cards per row at 600 px or wider, otherwise two.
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
    // The table appears only when there are rows; totals alone do not show it, and the report's
    // empty message shows in a card instead.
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
    // Notes come last, after the table or empty card, each followed by a 4 px gap.
    for (const QString& note : report.notes) {
        auto* line = reports_screen::reportText(note, 12, QFont::Normal, ui::secondaryTextColor());
        line->setObjectName(QStringLiteral("reportNote"));
        column->addWidget(line);
        column->addSpacing(4);
    }
    dashboard_parts::swapContent(scroll_, content);
}
