/*
 * Reads the dashboard's JSON into plain records. The helpers in the anonymous namespace set how
 * each field treats an absent key, a null, a list or an object that is not one. Each fromJson
 * reads its own object, and reaches nested records through objectOrEmpty, part or records.
 * DashboardData::fromJson is the top of this path: each of its sections is optional, and an absent
 * or null section leaves that member empty. Moments of sales and shifts are converted to local
 * time, while expiry dates keep the zone they were parsed with.
 */
#include "app/models/dashboard.h"

#include "kit/json/read.h"

namespace j = kit::json;
using boost::json::object;
using boost::json::value;

namespace {

// There is no distinction between absent and present here; whatever lenientNumber gives for the
// key is the amount.
double amount(const object& json, std::string_view key) { return j::lenientNumber(json, key); }

// Absent gives nothing; present (null included) is an amount.
std::optional<double> optionalAmount(const object& json, std::string_view key) {
    const value* v = j::find(json, key);
    // Unlike amountOrNone, a present null is not caught here: it goes to lenientNumber and comes
    // back as an amount.
    if (!v) return std::nullopt;
    return j::lenientNumber(v);
}

// Absent or null gives nothing; anything else is an amount.
std::optional<double> amountOrNone(const object& json, std::string_view key) {
    const value* v = j::find(json, key);
    // Both absent and null give nothing here, for example {"owed_to_suppliers": null} gives none.
    if (j::isNullOrAbsent(v)) return std::nullopt;
    return j::lenientNumber(v);
}

// A list or null of amounts; another kind fails.
QList<double> amounts(const object& json, std::string_view key) {
    QList<double> out;
    // optArray yields no list for absent or null, so the result is then an empty QList.
    if (const auto* list = j::optArray(json, key))
        for (const value& item : *list) out.append(j::lenientNumber(&item));
    return out;
}

// A list or null of records, each item read as an object (no object: an empty one).
template <typename F>
auto records(const object& json, std::string_view key, F&& read) {
    // decltype does not call read; it only takes read's return type to set the element type of the
    // list.
    QList<decltype(read(json))> out;
    if (const auto* list = j::optArray(json, key))
        for (const value& item : *list) out.append(read(j::objectOrEmpty(&item)));
    return out;
}

// Text or null parsed as an ISO 8601 moment; a text that does not parse gives nothing.
std::optional<QDateTime> parsedTime(const object& json, std::string_view key) {
    const auto text = j::optString(json, key);
    if (!text) return std::nullopt;
    // Only text goes to the parser; absent or null stop at the check above.
    return j::parseIsoDateTime(*text);
}

std::optional<QDateTime> localTime(const object& json, std::string_view key) {
    auto moment = parsedTime(json, key);
    // The conversion runs only when parsing succeeded; an empty result stays empty.
    if (moment) moment = moment->toLocalTime();
    return moment;
}

// Absent or null gives nothing; any other value is read as a record of its object.
template <typename T>
std::optional<T> part(const object& json, std::string_view key) {
    const value* v = j::find(json, key);
    if (j::isNullOrAbsent(v)) return std::nullopt;
    // Any non-null value reaches T::fromJson; a value that is not an object is read as an empty
    // object, so the record still exists.
    return T::fromJson(j::objectOrEmpty(v));
}

}  // namespace

bool Series::isEmpty() const {
    // Any entry that is not zero makes the series non-empty; a series with no entries counts as
    // empty.
    for (double v : sales)
        if (v != 0) return false;  // NaN != 0 as well
    return true;
}

Series Series::fromJson(const object& json) {
    Series series;
    series.labels = j::strictTextList(json, "labels");
    series.sales = amounts(json, "sales");
    return series;
}

Headline Headline::fromJson(const object& json) {
    Headline h;
    h.netSales = amount(json, "net_sales");
    h.orders = j::strictIntTruncated(json, "orders");
    h.average = amount(json, "average");
    h.discounts = amount(json, "discounts");
    h.returns = amount(json, "returns");
    h.profit = optionalAmount(json, "profit");
    h.expenses = optionalAmount(json, "expenses");
    h.netProfit = optionalAmount(json, "net_profit");
    h.changeSales = j::strictNumberOpt(json, "change_sales");
    h.changeProfit = j::strictNumberOpt(json, "change_profit");
    h.changeOrders = j::strictNumberOpt(json, "change_orders");
    h.previousLabel = j::strictString(json, "previous_label");
    return h;
}

RankedRow RankedRow::fromJson(const object& json, std::string_view countKey) {
    RankedRow row;
    // The field's own default-constructed value is passed as the fallback for "name".
    row.name = j::strictString(json, "name", row.name);
    row.count = amount(json, countKey);
    row.sales = amount(json, "sales");
    return row;
}

Approval Approval::fromJson(const object& json) {
    Approval approval;
    approval.label = j::strictString(json, "label");
    approval.count = j::strictIntTruncated(json, "count");
    approval.icon = j::strictString(json, "icon");
    return approval;
}

Overview Overview::fromJson(const object& json) {
    Overview o;
    o.label = j::strictString(json, "label");
    // A missing "headline" is read from an empty object, so the headline is always filled, with
    // the values an empty object gives.
    o.headline = Headline::fromJson(j::objectOrEmpty(json, "headline"));
    const object& trend = j::objectOrEmpty(json, "trend");
    j::strictTextList(trend, "labels");
    o.trend = amounts(trend, "sales");
    amounts(trend, "profit");
    o.branches = part<Series>(json, "branches");
    // The same row type is read with a different count key: "qty" for top products and "orders"
    // for staff.
    o.topProducts = records(json, "top_products", [](const object& row) { return RankedRow::fromJson(row, "qty"); });
    o.staff = records(json, "staff", [](const object& row) { return RankedRow::fromJson(row, "orders"); });
    const value* stock = j::find(json, "stock");
    // Stock cost and selling are set only when "stock" is present and not null; otherwise they
    // keep their defaults.
    if (!j::isNullOrAbsent(stock)) {
        o.stockCost = amount(j::objectOrEmpty(stock), "cost");
        o.stockSelling = amount(j::objectOrEmpty(stock), "selling");
    }
    // A missing "debts" is read as an empty object, so customersOwe and customers still get
    // values.
    const object& debts = j::objectOrEmpty(json, "debts");
    o.customersOwe = amount(debts, "customers_owe");
    o.customers = j::strictIntTruncated(debts, "customers");
    o.owedToSuppliers = amountOrNone(debts, "owed_to_suppliers");
    o.approvals = records(json, "approvals", &Approval::fromJson);
    j::optInt(json, "branch_id");
    return o;
}

RecentSale RecentSale::fromJson(const object& json) {
    RecentSale sale;
    sale.id = j::requireInt(json, "id");
    sale.receiptNumber = j::strictString(json, "receipt_number");
    sale.total = amount(json, "total");
    sale.customer = j::optString(json, "customer");
    // The sale time is parsed and then converted to local time, so it is shown in the computer's
    // own zone.
    sale.soldAt = localTime(json, "sold_at");
    return sale;
}

MySales MySales::fromJson(const object& json) {
    MySales mine;
    mine.count = j::strictIntTruncated(json, "count");
    mine.total = amount(json, "total");
    mine.recent = records(json, "recent", &RecentSale::fromJson);
    return mine;
}

Shift Shift::fromJson(const object& json) {
    Shift shift;
    j::requireInt(json, "id");
    shift.openedAt = localTime(json, "opened_at");
    shift.openingFloat = amount(json, "opening_float");
    return shift;
}

StockAlert StockAlert::fromJson(const object& json) {
    StockAlert alert;
    alert.name = j::strictString(json, "name");
    alert.quantity = amount(json, "quantity");
    alert.unit = j::optString(json, "unit");
    alert.sku = j::optString(json, "sku");
    alert.batch = j::optString(json, "batch");
    // Unlike soldAt and openedAt, the expiry date is not converted to local time.
    alert.expiryDate = parsedTime(json, "expiry_date");
    return alert;
}

InventoryAlerts InventoryAlerts::fromJson(const object& json) {
    InventoryAlerts alerts;
    alerts.low = records(json, "low", &StockAlert::fromJson);
    alerts.expiring = records(json, "expiring", &StockAlert::fromJson);
    return alerts;
}

DashboardData DashboardData::fromJson(const object& json) {
    DashboardData data;
    data.level = j::optString(json, "level");
    j::optString(json, "period");
    // The periods are taken in the JSON object's own order, with each value turned to text by
    // textForm.
    for (const auto& entry : j::objectOrEmpty(json, "periods"))
        data.periods.append({j::toQString(entry.key()), j::textForm(entry.value())});
    // Each section goes through part, so an absent or null section leaves its optional member
    // empty.
    data.overview = part<Overview>(json, "overview");
    data.mySales = part<MySales>(json, "my_sales");
    data.hourly = part<Series>(json, "hourly");
    data.shift = part<Shift>(json, "shift");
    data.inventory = part<InventoryAlerts>(json, "inventory");
    return data;
}
