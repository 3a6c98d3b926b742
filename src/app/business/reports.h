// The reports the service offers and computes: the catalogue (GET "reports") and one report
// (GET "reports/" + key) with its choices, figure cards, chart, table and notes, read as the
// service sends them, and the area client that asks for them.
#pragma once

#include "app/core/area_client.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace reports {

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

// The answer of GET "reports/" + key; fallbackTitle when it has no "title". Lists of the wrong
// kind fail with kit::RecordError.
Report reportFromJson(const boost::json::object& answer, const QString& fallbackTitle);
// The answer of GET "reports": its "groups" with their "reports".
QList<CatalogueGroup> catalogueFromJson(const boost::json::object& answer);

}  // namespace reports

class ReportsClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "reports".
    QCoro::Task<QList<reports::CatalogueGroup>> catalogue() const;
    // GET "reports/<key>" with "preset" and "branch" (each only when chosen).
    QCoro::Task<reports::Report> report(QString key, std::optional<QString> preset, std::optional<qint64> branch, QString fallbackTitle) const;
};
