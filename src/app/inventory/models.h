// Records of the inventory resources.
//
// Reading is strict: a wrong JSON kind fails the whole read with kit::RecordError (keys that are
// read and dropped are still checked); absent and null take the defaults. An integer is a JSON
// number written without a fraction or exponent: 5.0 and 5e0 are no integers.
#pragma once

#include "app/core/page_of.h"
#include "kit/json/read.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// An option with an id and a name (categories).
struct IdName {
    qint64 id = 0;
    QString name;

    friend bool operator==(const IdName&, const IdName&) = default;
    static IdName fromJson(const boost::json::object& json);
    // The options of a list of id-and-name objects (absent or null: none).
    static QList<IdName> list(const boost::json::value* value);
};

// One product variant with its stock at the active branch.
struct StockItem {
    qint64 id = 0;  // the variant's id
    qint64 productId = 0;
    QString name;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> category;
    std::optional<QString> unit;  // the base unit's name
    bool allowDecimals = false;
    bool trackSerials = false;
    bool trackBatches = false;
    std::optional<QString> image;
    double quantity = 0;
    double reorderLevel = 0;
    QString level = QStringLiteral("in");  // "in", "low" or "out"
    double sellingPrice = 0;
    std::optional<double> costPrice;

    qint64 key() const { return id; }
    friend bool operator==(const StockItem&, const StockItem&) = default;
    static StockItem fromJson(const boost::json::object& json);
};

// The stock totals that come with the first page of the stock list.
struct StockSummary {
    std::optional<double> cost;
    double retail = 0;
    qint64 low = 0;
    qint64 out = 0;

    static StockSummary fromJson(const boost::json::object& json);
};

// One unit of a product: one `name` holds `factor` base units.
struct StockUnitRow {
    QString name;
    double factor = 0;
    std::optional<double> price;
    std::optional<QString> barcode;
};

struct StockBranchRow {
    qint64 id = 0;
    QString name;
    double quantity = 0;
};

struct StockBatchRow {
    QString number;
    std::optional<QString> expiry;  // as sent
    double quantity = 0;

    static StockBatchRow fromJson(const boost::json::object& json);
};

// One movement of a stock line.
struct StockMovementLine {
    QString type;
    double quantity = 0;  // signed: positive adds stock
    double balanceAfter = 0;
    std::optional<QString> branch;
    std::optional<QString> user;
    std::optional<QDateTime> at;

    static StockMovementLine fromJson(const boost::json::object& json);
};

// The answer for one stock line: the item's own keys lie under "item".
struct StockDetail {
    StockItem item;
    std::optional<double> wholesalePrice;
    std::optional<QString> tax;
    QList<StockUnitRow> units;
    QList<StockBranchRow> branches;
    QList<StockBatchRow> batches;
    QStringList serials;
    QList<StockMovementLine> movements;
    bool canAdjust = false;
    bool canEdit = false;

    static StockDetail fromJson(const boost::json::object& json);
};

// One line of a stock take.
struct StockTakeLine {
    qint64 id = 0;  // the line's id
    QString name;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> unit;
    bool allowDecimals = false;
    bool trackSerials = false;
    // Barcode to the base units one scan of it stands for, in the order first seen.
    QList<std::pair<QString, double>> unitBarcodes;
    double expected = 0;
    std::optional<double> counted;  // nothing: not counted yet
    QStringList countedSerials;
    QStringList expectedSerials;

    friend bool operator==(const StockTakeLine&, const StockTakeLine&) = default;
    static StockTakeLine fromJson(const boost::json::object& json);
};

// A counting of one branch's shelves.
struct StockTake {
    qint64 id = 0;
    QString reference;
    QString status;
    std::optional<QString> branch;
    std::optional<QString> category;
    qint64 itemsCount = 0;
    qint64 countedCount = 0;
    std::optional<double> surplusValue;
    std::optional<double> shortageValue;
    std::optional<QDateTime> createdAt;
    QList<StockTakeLine> lines;

    bool counting() const { return status == u"counting"; }
    qint64 key() const { return id; }
    friend bool operator==(const StockTake&, const StockTake&) = default;

    static StockTake fromJson(const boost::json::object& json);
};

// One line of a transfer.
struct TransferLine {
    qint64 id = 0;  // the line's id
    QString name;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> unit;
    bool allowDecimals = false;
    bool trackSerials = false;
    double requested = 0;
    std::optional<double> sent;
    std::optional<double> received;
    QStringList serials;

    friend bool operator==(const TransferLine&, const TransferLine&) = default;
    static TransferLine fromJson(const boost::json::object& json);
};

// A transfer of stock between two branches.
struct Transfer {
    qint64 id = 0;
    QString reference;
    QString status;
    std::optional<QString> from;  // the sending branch's name
    std::optional<QString> to;    // the receiving branch's name
    std::optional<QString> requestedBy;
    qint64 itemsCount = 0;
    std::optional<QString> notes;
    std::optional<QDateTime> createdAt;
    bool canApprove = false;
    bool canDispatch = false;
    bool canReceive = false;
    QList<TransferLine> lines;

    qint64 key() const { return id; }
    friend bool operator==(const Transfer&, const Transfer&) = default;
    static Transfer fromJson(const boost::json::object& json);
};

// One line of an adjustment (it has no id).
struct AdjustmentLine {
    QString name;
    std::optional<QString> sku;
    std::optional<QString> unit;
    double quantity = 0;
    std::optional<QString> batchNumber;
    QStringList serials;
    std::optional<double> value;

    friend bool operator==(const AdjustmentLine&, const AdjustmentLine&) = default;
    static AdjustmentLine fromJson(const boost::json::object& json);
};

// A request to change stock by hand.
struct Adjustment {
    qint64 id = 0;
    QString reference;
    QString reason;
    QString status;
    std::optional<QString> branch;
    std::optional<QString> requestedBy;
    qint64 itemsCount = 0;
    std::optional<QString> notes;
    std::optional<QDateTime> createdAt;
    std::optional<QString> approvedBy;
    std::optional<QString> rejectionReason;
    bool canApprove = false;
    QList<AdjustmentLine> lines;

    qint64 key() const { return id; }
    friend bool operator==(const Adjustment&, const Adjustment&) = default;
    static Adjustment fromJson(const boost::json::object& json);
};

// One product variant found by a lookup; also made directly from its fields.
struct LookupResult {
    qint64 id = 0;  // the variant's id
    QString name;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> unit;
    bool allowDecimals = false;
    bool trackSerials = false;
    bool trackBatches = false;
    double available = 0;
    QStringList serials;
    QList<StockBatchRow> batches;

    static LookupResult fromJson(const boost::json::object& json);
};

// The answer of a product lookup by text or code.
struct Lookup {
    QList<LookupResult> results;
    bool exact = false;
    std::optional<QString> unitName;
    double unitFactor = 1;  // 1 unless the answer names a unit

    static Lookup fromJson(const boost::json::object& json);
};
