/*
 * Turns the service's report answers into plain structs and fetches them. reportFromJson walks one
 * answer section by section (title, filters with their presets and branches, cards, chart,
 * columns, rows, totals, notes), leaving a section at its default when the service leaves it out;
 * ChartData::fromJson reads the chart and catalogueFromJson the grouped list of reports.
 * ReportsClient's methods only hand their arguments to free coroutines that do the GET and the
 * reading.
 */
#include "app/business/reports.h"

#include "kit/json/read.h"

namespace reports {

namespace {

namespace json = kit::json;

// The text form of a value that may be absent (absent reads as null does).
QString textOf(const boost::json::object& object, std::string_view key) { return json::textFormOf(object, key); }

// The text form of a cell: a missing or null value is empty.
QString cellText(const boost::json::value* value) {
    // Null and absent give an empty cell; any other kind, numbers included, shows as its text
    // form.
    if (json::isNullOrAbsent(value)) return {};
    return json::textForm(*value);
}

// Every key of the cells object becomes a cell whether or not a column names it, each key
// converted from UTF-8 with its explicit size.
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
    // Example: a "title" of null, or no "title", gives fallbackTitle, but "title": "" gives an
    // empty title, since only null and absent count as missing.
    return json::isNullOrAbsent(json::find(object, key)) ? fallback : textOf(object, key);
}

}  // namespace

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
    // A chart of another kind is ignored rather than failing the report, and the optional stays
    // empty; the totals below follow the same rule.
    if (const auto* chart = json::find(answer, "chart"); chart && chart->is_object())
        report.chart = ChartData::fromJson(chart->get_object());
    for (const auto* column : json::strictObjectList(answer, "columns"))
        report.columns << Column{textOf(*column, "key"), textOf(*column, "label"), json::isTrue(*column, "numeric")};
    for (const auto* row : json::strictObjectList(answer, "rows")) {
        const auto style = json::optString(*row, "style");
        // Rows without "indent" sit at 0.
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

ChartData ChartData::fromJson(const boost::json::object& chart) {
    ChartData out;
    const auto* type = json::find(chart, "type");
    // Only the string "line" sets the flag; an absent type, another word or a value of another
    // kind leaves it false.
    out.line = type && type->is_string() && type->get_string() == "line";
    out.labels = json::strictTextList(chart, "labels");
    for (const auto* dataset : json::strictObjectList(chart, "datasets")) {
        Dataset d{textOf(*dataset, "label"), {}};
        // A dataset without a "data" array keeps no points. Example: [3, null, 2.5] reads 3, 0,
        // 2.5, while the string "3" throws kit::RecordError naming "data".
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

}  // namespace reports

namespace {

// Takes the ApiClient's shared_ptr by value, so the coroutine frame holds its own reference for
// the whole request instead of reaching the client through the ReportsClient.
QCoro::Task<QList<reports::CatalogueGroup>> fetchCatalogue(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("reports"));
    co_return reports::catalogueFromJson(answer);
}

QCoro::Task<reports::Report> fetchReport(std::shared_ptr<ApiClient> api, QString key, std::optional<QString> preset,
                                         std::optional<qint64> branch, QString fallbackTitle) {
    ApiClient::Query query;
    // "preset" and "branch" join the query only when set, in that order; an unset one is left out
    // rather than sent empty.
    if (preset) query.append({QStringLiteral("preset"), *preset});
    if (branch) query.append({QStringLiteral("branch"), *branch});
    const boost::json::object answer = co_await api->get(QStringLiteral("reports/") + api_client::pathSegment(key), query);
    co_return reports::reportFromJson(answer, fallbackTitle);
}

}  // namespace

QCoro::Task<QList<reports::CatalogueGroup>> ReportsClient::catalogue() const { return fetchCatalogue(api_); }

QCoro::Task<reports::Report> ReportsClient::report(QString key, std::optional<QString> preset, std::optional<qint64> branch,
                                                   QString fallbackTitle) const {
    return fetchReport(api_, std::move(key), std::move(preset), branch, std::move(fallbackTitle));
}
