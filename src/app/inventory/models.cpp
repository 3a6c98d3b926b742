/*
 * Turns the JSON objects of the inventory answers into plain record structs. Each record's
 * fromJson reads its keys one by one through the kit::json readers and fills a default-built
 * struct, so any key left unset keeps the default from the header. Nested lists go through listOf,
 * which hands each object to the element type's own fromJson. Unit and branch rows have no
 * fromJson of their own and are read by local helpers that only StockDetail::fromJson calls.
 * StockTakeLine reduces its unit barcodes to one entry per barcode, and Lookup reads its optional
 * unit leniently.
 */
#include "app/inventory/models.h"

namespace j = kit::json;
using boost::json::object;

namespace {

// Yields one T per object that j::strictObjectList gives for the key, in that order. Anything
// thrown by T::fromJson leaves this function, so a caller never gets part of a list.
template <typename T>
QList<T> listOf(const object& json, std::string_view key) {
    QList<T> out;
    for (const object* item : j::strictObjectList(json, key)) out.append(T::fromJson(*item));
    return out;
}

// Unlike the factor, the price and barcode are optional: when they are absent or null the row has
// none, rather than a price of 0.
StockUnitRow unitRow(const object& json) {
    StockUnitRow row;
    row.name = j::strictString(json, "name");
    row.factor = j::strictNumber(json, "factor");
    row.price = j::strictNumberOpt(json, "price");
    row.barcode = j::optString(json, "barcode");
    return row;
}

// Branch rows carry their own id and quantity. They are read from the top level of a stock detail,
// not from its "item" object.
StockBranchRow branchRow(const object& json) {
    StockBranchRow row;
    row.id = j::requireInt(json, "id");
    row.name = j::strictString(json, "name");
    row.quantity = j::strictNumber(json, "quantity");
    return row;
}

}  // namespace

IdName IdName::fromJson(const object& json) {
    IdName option;
    option.id = j::requireInt(json, "id");
    option.name = j::strictString(json, "name");
    return option;
}

// Takes a value pointer rather than an object, so a caller can pass a value it has not checked.
// The options lie under that value's "list" key.
QList<IdName> IdName::list(const boost::json::value* value) {
    QList<IdName> out;
    for (const object* item : j::strictObjectList(value, "list")) out.append(fromJson(*item));
    return out;
}

StockItem StockItem::fromJson(const object& json) {
    StockItem item;
    item.id = j::requireInt(json, "id");
    item.productId = j::strictInt(json, "product_id");
    item.name = j::strictString(json, "name");
    item.sku = j::optString(json, "sku");
    item.barcode = j::optString(json, "barcode");
    item.category = j::optString(json, "category");
    item.unit = j::optString(json, "unit");
    item.allowDecimals = j::strictFlag(json, "allow_decimals");
    item.trackSerials = j::strictFlag(json, "track_serials");
    item.trackBatches = j::strictFlag(json, "track_batches");
    item.image = j::optString(json, "image");
    item.quantity = j::strictNumber(json, "quantity");
    item.reorderLevel = j::strictNumber(json, "reorder_level");
    // When "level" is absent or null, the item reads as "in", the same as the field's default.
    item.level = j::strictString(json, "level", QStringLiteral("in"));
    item.sellingPrice = j::strictNumber(json, "selling_price");
    item.costPrice = j::strictNumberOpt(json, "cost_price");
    return item;
}

// The cost is optional and the retail total is not, so a summary without cost data still carries a
// retail value of 0 or more.
StockSummary StockSummary::fromJson(const object& json) {
    StockSummary summary;
    summary.cost = j::strictNumberOpt(json, "cost");
    summary.retail = j::strictNumber(json, "retail");
    summary.low = j::strictInt(json, "low");
    summary.out = j::strictInt(json, "out");
    // The summary keeps no line or expiring counts. These two reads exist only for their kind
    // check, and their results are dropped.
    j::strictInt(json, "lines");
    j::strictInt(json, "expiring");
    return summary;
}

StockBatchRow StockBatchRow::fromJson(const object& json) {
    StockBatchRow row;
    row.number = j::strictString(json, "number");
    row.expiry = j::optString(json, "expiry");
    row.quantity = j::strictNumber(json, "quantity");
    return row;
}

StockMovementLine StockMovementLine::fromJson(const object& json) {
    StockMovementLine line;
    line.type = j::strictString(json, "type");
    line.quantity = j::strictNumber(json, "quantity");
    line.balanceAfter = j::strictNumber(json, "balance_after");
    line.branch = j::optString(json, "branch");
    line.user = j::optString(json, "user");
    line.at = j::localDateTime(json, "at");
    // The note is not kept on a movement line; it is read only so that a wrong kind still fails
    // the line.
    j::optString(json, "note");
    return line;
}

// Keys are split over two levels. The item, wholesale price, tax, units and description come from
// the nested "item" object. Branches, batches, serials, movements and "can" come from the top
// level of the answer.
StockDetail StockDetail::fromJson(const object& json) {
    StockDetail detail;
    const object& item = j::requireObject(json, "item");
    detail.item = StockItem::fromJson(item);
    detail.wholesalePrice = j::strictNumberOpt(item, "wholesale_price");
    detail.tax = j::optString(item, "tax");
    for (const object* row : j::strictObjectList(item, "units")) detail.units.append(unitRow(*row));
    // The description is read for its check and then dropped; the detail has no field for it.
    j::optString(item, "description");
    for (const object* row : j::strictObjectList(json, "branches")) detail.branches.append(branchRow(*row));
    detail.batches = listOf<StockBatchRow>(json, "batches");
    detail.serials = j::strictTextList(json, "serials");
    detail.movements = listOf<StockMovementLine>(json, "movements");
    // Without a "can" object, canAdjust and canEdit both keep their false defaults.
    if (const object* can = j::optObject(json, "can")) {
        detail.canAdjust = j::strictFlag(*can, "adjust");
        detail.canEdit = j::strictFlag(*can, "edit");
    }
    return detail;
}

StockTakeLine StockTakeLine::fromJson(const object& json) {
    StockTakeLine line;
    line.id = j::requireInt(json, "id");
    line.name = j::strictString(json, "name");
    line.sku = j::optString(json, "sku");
    line.barcode = j::optString(json, "barcode");
    line.unit = j::optString(json, "unit");
    line.allowDecimals = j::strictFlag(json, "allow_decimals");
    line.trackSerials = j::strictFlag(json, "track_serials");
    // Each unit barcode keeps one entry per distinct barcode text. A repeat replaces the factor of
    // the first entry but keeps its place. For example, "A"×6, "B"×1, "A"×12 gives ("A", 12),
    // ("B", 1).
    for (const object* entry : j::strictObjectList(json, "unit_barcodes")) {
        // The factor is read before the barcode is checked, so an entry skipped for its missing
        // barcode still fails the line when its factor has the wrong kind.
        const double factor = j::strictNumber(*entry, "factor");
        // A unit barcode without a barcode can never be scanned: it is left out.
        const auto* code = j::find(*entry, "barcode");
        if (j::isNullOrAbsent(code)) continue;
        const QString barcode = j::textForm(*code);
        // This is a linear search over the entries kept so far. It is enough for the few units a
        // product has.
        auto same = std::find_if(line.unitBarcodes.begin(), line.unitBarcodes.end(),
                                 [&](const auto& known) { return known.first == barcode; });
        if (same != line.unitBarcodes.end())
            same->second = factor;
        else
            line.unitBarcodes.append({barcode, factor});
    }
    line.expected = j::strictNumber(json, "expected");
    // When "counted" is absent or null, counted stays empty, which the record keeps apart from a
    // count of 0.
    line.counted = j::strictNumberOpt(json, "counted");
    line.countedSerials = j::strictTextList(json, "counted_serials");
    line.expectedSerials = j::strictTextList(json, "expected_serials");
    // The variant id is checked but not kept; lines are keyed by their own "id".
    j::strictInt(json, "product_variant_id");
    return line;
}

StockTake StockTake::fromJson(const object& json) {
    StockTake take;
    take.id = j::requireInt(json, "id");
    take.reference = j::strictString(json, "reference");
    take.status = j::strictString(json, "status");
    take.branch = j::optString(json, "branch");
    take.category = j::optString(json, "category");
    take.itemsCount = j::strictInt(json, "items_count");
    take.countedCount = j::strictInt(json, "counted_count");
    // Surplus and shortage stay empty when absent or null, rather than becoming 0.
    take.surplusValue = j::strictNumberOpt(json, "surplus_value");
    take.shortageValue = j::strictNumberOpt(json, "shortage_value");
    take.createdAt = j::localDateTime(json, "created_at");
    take.lines = listOf<StockTakeLine>(json, "lines");
    // The keys from here to the end are read only for their kind checks; the stock take keeps none
    // of them.
    j::strictInt(json, "branch_id");
    j::optString(json, "started_by");
    j::strictInt(json, "with_variance");
    j::optString(json, "notes");
    return take;
}

TransferLine TransferLine::fromJson(const object& json) {
    TransferLine line;
    line.id = j::requireInt(json, "id");
    line.name = j::strictString(json, "name");
    line.sku = j::optString(json, "sku");
    line.barcode = j::optString(json, "barcode");
    line.unit = j::optString(json, "unit");
    line.allowDecimals = j::strictFlag(json, "allow_decimals");
    line.trackSerials = j::strictFlag(json, "track_serials");
    line.requested = j::strictNumber(json, "requested");
    // Sent and received stay empty when absent or null. This is distinct from a quantity of 0,
    // while requested always has a number.
    line.sent = j::strictNumberOpt(json, "sent");
    line.received = j::strictNumberOpt(json, "received");
    line.serials = j::strictTextList(json, "serials");
    j::strictInt(json, "product_variant_id");
    return line;
}

Transfer Transfer::fromJson(const object& json) {
    Transfer transfer;
    transfer.id = j::requireInt(json, "id");
    transfer.reference = j::strictString(json, "reference");
    transfer.status = j::strictString(json, "status");
    transfer.from = j::optString(json, "from");
    transfer.to = j::optString(json, "to");
    transfer.requestedBy = j::optString(json, "requested_by");
    transfer.itemsCount = j::strictInt(json, "items_count");
    transfer.notes = j::optString(json, "notes");
    transfer.createdAt = j::localDateTime(json, "created_at");
    // Transfer permissions come from a nested "can" object. Without one, all three stay false.
    if (const object* can = j::optObject(json, "can")) {
        transfer.canApprove = j::strictFlag(*can, "approve");
        transfer.canDispatch = j::strictFlag(*can, "dispatch");
        transfer.canReceive = j::strictFlag(*can, "receive");
    }
    transfer.lines = listOf<TransferLine>(json, "lines");
    return transfer;
}

AdjustmentLine AdjustmentLine::fromJson(const object& json) {
    AdjustmentLine line;
    line.name = j::strictString(json, "name");
    line.sku = j::optString(json, "sku");
    line.unit = j::optString(json, "unit");
    line.quantity = j::strictNumber(json, "quantity");
    line.batchNumber = j::optString(json, "batch_number");
    line.serials = j::strictTextList(json, "serials");
    line.value = j::strictNumberOpt(json, "value");
    return line;
}

Adjustment Adjustment::fromJson(const object& json) {
    Adjustment adjustment;
    adjustment.id = j::requireInt(json, "id");
    adjustment.reference = j::strictString(json, "reference");
    adjustment.reason = j::strictString(json, "reason");
    adjustment.status = j::strictString(json, "status");
    adjustment.branch = j::optString(json, "branch");
    adjustment.requestedBy = j::optString(json, "requested_by");
    adjustment.itemsCount = j::strictInt(json, "items_count");
    adjustment.notes = j::optString(json, "notes");
    adjustment.createdAt = j::localDateTime(json, "created_at");
    adjustment.approvedBy = j::optString(json, "approved_by");
    adjustment.rejectionReason = j::optString(json, "rejection_reason");
    // An adjustment's permission is a top-level flag, not part of a "can" object as on transfers
    // and stock details.
    adjustment.canApprove = j::strictFlag(json, "can_approve");
    adjustment.lines = listOf<AdjustmentLine>(json, "lines");
    return adjustment;
}

LookupResult LookupResult::fromJson(const object& json) {
    LookupResult result;
    result.id = j::requireInt(json, "id");
    result.name = j::strictString(json, "name");
    result.sku = j::optString(json, "sku");
    result.barcode = j::optString(json, "barcode");
    result.unit = j::optString(json, "unit");
    result.allowDecimals = j::strictFlag(json, "allow_decimals");
    result.trackSerials = j::strictFlag(json, "track_serials");
    result.trackBatches = j::strictFlag(json, "track_batches");
    result.available = j::strictNumber(json, "available");
    result.serials = j::strictTextList(json, "serials");
    result.batches = listOf<StockBatchRow>(json, "batches");
    return result;
}

Lookup Lookup::fromJson(const object& json) {
    Lookup lookup;
    lookup.results = listOf<LookupResult>(json, "results");
    // The exact flag is read whatever the results hold, including when there are none.
    lookup.exact = j::strictFlag(json, "exact");
    // A "unit" that is no object is ignored rather than failing the lookup.
    const auto* unit = j::find(json, "unit");
    // Once "unit" is an object, its "factor" is read strictly. A wrong kind there fails the whole
    // lookup, even though a "unit" that is not an object would be ignored.
    if (unit && unit->is_object()) {
        lookup.unitName = j::optString(unit->get_object(), "name");
        lookup.unitFactor = j::strictNumber(unit->get_object(), "factor");
    }
    return lookup;
}
