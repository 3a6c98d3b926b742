/*
 * Checks how DashboardData::fromJson reads each part of a dashboard answer, and how the dashboard
 * query provider changes its query. Table-driven slots build small JSON texts with the overview
 * and headline helpers and check one field's reading rule each: amounts, counts, changes, optional
 * amounts, stock and debts. Other slots check which wrong kinds fail the whole read, which parts
 * come out present, and that periods keep their order. fullAnswer reads one complete answer from
 * the fixture file. queryTransitions drives the query provider through a container and records
 * every query its listener receives.
 */
#include "../inventory/json_fixture.h"
#include "app/models/dashboard.h"
#include "app/models/dashboard_provider.h"
#include "test_registry.h"

#include <QTest>
#include <cmath>

using fixture::bad;
using fixture::good;
using fixture::variant;

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class DashboardTest : public QObject {
    Q_OBJECT
private slots:
    void amountRule_data();
    void amountRule();
    void countRule_data();
    void countRule();
    void changeRule_data();
    void changeRule();
    void optionalAmountRule_data();
    void optionalAmountRule();
    void stockAndDebts_data();
    void stockAndDebts();
    void textAndListKinds_data();
    void textAndListKinds();
    void parts_data();
    void parts();
    void periodsKeepTheirOrder();
    void seriesEmptiness_data();
    void seriesEmptiness();
    void fullAnswer();
    void queryTransitions();
};

// QTest calls this overload to print DashboardQuery values in QCOMPARE failures and frees the
// result with delete[], so the text is copied with qstrdup; {3, "week"} prints as "3, week" and a
// query with no branch prints as "all, week".
char* toString(const DashboardQuery& q) {
    const QString text = (q.branchId ? QString::number(*q.branchId) : u"all"_qs) + QStringLiteral(", ") + q.period;
    return qstrdup(qPrintable(text));
}

namespace {
// A dashboard with an overview holding the given keys.
QByteArray overview(const QByteArray& keys) { return R"({"overview":{)" + keys + "}}"; }
// Nests the keys one level deeper, so headline(R"("orders":12)") gives
// {"overview":{"headline":{"orders":12}}}.
QByteArray headline(const QByteArray& keys) { return overview(R"("headline":{)" + keys + "}"); }
// Dereferences without a check; each caller passes JSON built with overview or headline, so the
// overview part is present.
const Overview& overviewOf(const DashboardData& d) { return *d.overview; }
}  // namespace

void DashboardTest::amountRule_data() {
    fixture::ruleColumns();
    auto alert = [](const QByteArray& quantity) {
        // An empty quantity leaves the key out entirely, giving {"inventory":{"low":[{}]}}, which
        // is how the "missing" row is built.
        return R"({"inventory":{"low":[{)" + (quantity.isEmpty() ? QByteArray() : R"("quantity":)" + quantity) + "}]}}";
    };
    // Amounts take numbers and numeric text, with surrounding blanks trimmed; every other kind
    // reads as 0 rather than failing the read.
    good("number", alert("2"), 2.0);
    good("fraction", alert("2.25"), 2.25);
    good("numeric text", alert(R"("3.5")"), 3.5);
    good("numeric text with blanks", alert(R"(" 4 ")"), 4.0);
    good("text that is no number", alert(R"("abc")"), 0.0);
    good("flag", alert("true"), 0.0);
    good("null", alert("null"), 0.0);
    good("missing", alert(""), 0.0);
    good("list", alert("[1]"), 0.0);
    good("object", alert(R"({"v":1})"), 0.0);
}

void DashboardTest::amountRule() {
    // Reads the quantity of the first low-stock alert, which every row's JSON provides.
    fixture::checkRule([](const auto& o) { return QVariant(DashboardData::fromJson(o).inventory->low[0].quantity); });
}

void DashboardTest::countRule_data() {
    fixture::ruleColumns();
    // Counts are cut toward zero, so 12.9 reads as 12 and -3.7 as -3; unlike amounts, numeric text
    // and flags fail the read.
    good("integer", headline(R"("orders":12)"), qint64(12));
    good("fraction cut", headline(R"("orders":12.9)"), qint64(12));
    good("negative cut toward zero", headline(R"("orders":-3.7)"), qint64(-3));
    good("null", headline(R"("orders":null)"), qint64(0));
    good("missing", headline(""), qint64(0));
    bad("numeric text", headline(R"("orders":"12")"));
    bad("flag", headline(R"("orders":true)"));
}

void DashboardTest::countRule() {
    // QVariant::fromValue keeps the type of orders, so the expected values in the rows are given
    // as qint64 to match it.
    fixture::checkRule([](const auto& o) { return QVariant::fromValue(overviewOf(DashboardData::fromJson(o)).headline.orders); });
}

void DashboardTest::changeRule_data() {
    fixture::ruleColumns();
    good("number", headline(R"("change_sales":5)"), 5.0);
    good("negative fraction", headline(R"("change_sales":-2.5)"), -2.5);
    // A change is optional: null and absent both read as no value, so the rows expect an empty
    // QVariant.
    good("null", headline(R"("change_sales":null)"), QVariant());
    good("missing", headline(""), QVariant());
    bad("numeric text", headline(R"("change_sales":"5")"));
    bad("list", headline(R"("change_sales":[5])"));
}

void DashboardTest::changeRule() {
    fixture::checkRule([](const auto& o) { return variant(overviewOf(DashboardData::fromJson(o)).headline.changeSales); });
}

void DashboardTest::optionalAmountRule_data() {
    fixture::ruleColumns();
    // Unlike a change, an optional amount tells absent apart from null: absent gives no value,
    // while null gives 0.
    good("absent: none", headline(""), QVariant());
    good("null: 0", headline(R"("profit":null)"), 0.0);
    good("number", headline(R"("profit":400000)"), 400000.0);
    good("numeric text", headline(R"("profit":"12.5")"), 12.5);
    good("text that is no number: 0", headline(R"("profit":"n/a")"), 0.0);
}

void DashboardTest::optionalAmountRule() {
    fixture::checkRule([](const auto& o) { return variant(overviewOf(DashboardData::fromJson(o)).headline.profit); });
}

void DashboardTest::stockAndDebts_data() {
    // stock cost|stock selling|owed to suppliers|customers owe
    fixture::ruleColumns();
    // The four fields are joined with '|' and "-" stands for no value; customersOwe is a plain
    // number, so it shows 0 instead of "-".
    good("all missing", overview(""), u"-|-|-|0"_qs);
    good("nulls", overview(R"("stock":null,"debts":{"owed_to_suppliers":null,"customers_owe":null})"), u"-|-|-|0"_qs);
    // Any stock value gives both stock fields a value (0 by default) even when it is no object,
    // while debts stay unset.
    good("empty stock object gives zeros", overview(R"("stock":{})"), u"0|0|-|0"_qs);
    good("stock that is no object gives zeros", overview(R"("stock":5)"), u"0|0|-|0"_qs);
    good("values", overview(R"("stock":{"cost":"10","selling":20},"debts":{"owed_to_suppliers":"7","customers_owe":3})"),
         u"10|20|7|3"_qs);
    good("debts that is no object", overview(R"("debts":[1])"), u"-|-|-|0"_qs);
    // "customers" under debts is read as a count, so text there fails the read, as with the counts
    // above.
    bad("customers as text", overview(R"("debts":{"customers":"9"})"));
}

void DashboardTest::stockAndDebts() {
    fixture::checkRule([](const auto& o) {
        const auto ov = overviewOf(DashboardData::fromJson(o));
        // QString::number prints 10.0 as "10", which keeps the expected strings short.
        auto text = [](std::optional<double> v) { return v ? QString::number(*v) : u"-"_qs; };
        return QVariant(QStringList{text(ov.stockCost), text(ov.stockSelling), text(ov.owedToSuppliers),
                                    QString::number(ov.customersOwe)}
                            .join(u'|'));
    });
}

void DashboardTest::textAndListKinds_data() {
    // Whether the whole dashboard reads; a wrong kind where a list, a text, a count, a change or an
    // id is expected fails it.
    QTest::addColumn<QByteArray>("json");
    // True means the read must throw kit::RecordError; false means it must finish.
    QTest::addColumn<bool>("fails");
    auto row = [](const char* name, const QByteArray& json, bool fails) { QTest::newRow(name) << json << fails; };
    row("label as number", overview(R"("label":5)"), true);
    row("label null", overview(R"("label":null)"), false);
    row("top products as object", overview(R"("top_products":{"name":"Cola"})"), true);
    row("top products null", overview(R"("top_products":null)"), false);
    row("staff as text", overview(R"("staff":"Ben")"), true);
    row("trend labels as text", overview(R"("trend":{"labels":"1 Mar"})"), true);
    // Rows marked "though dropped" show a key whose kind is still checked, and fails the read,
    // even though the value is not kept.
    row("trend profit as object, though dropped", overview(R"("trend":{"profit":{}})"), true);
    // A trend that is no object is passed over without failing, while a wrong kind inside a trend
    // object fails.
    row("trend as text is no object", overview(R"("trend":"up")"), false);
    row("branch_id with a fraction, though dropped", overview(R"("branch_id":2.0)"), true);
    row("branch sales as text", overview(R"("branches":{"sales":"9"})"), true);
    row("approval count as text", overview(R"("approvals":[{"count":"2"}])"), true);
    row("approval icon as number", overview(R"("approvals":[{"icon":1}])"), true);
    row("level as number", R"({"level":1})", true);
    row("period as number, though dropped", R"({"period":7})", true);
    // A recent sale or a shift must carry an integral id; leaving it out, or giving 5.0, fails the
    // read.
    row("recent sale without id", R"({"my_sales":{"recent":[{"total":5}]}})", true);
    row("recent sale id with a fraction", R"({"my_sales":{"recent":[{"id":5.0}]}})", true);
    row("recent sale that is no object", R"({"my_sales":{"recent":[5]}})", true);
    row("recent sale sold_at as number", R"({"my_sales":{"recent":[{"id":5,"sold_at":5}]}})", true);
    row("shift without id", R"({"shift":{"opening_float":5}})", true);
    row("shift that is no object", R"({"shift":5})", true);
    row("shift with id", R"({"shift":{"id":1}})", false);
    row("low alerts as number", R"({"inventory":{"low":5}})", true);
    row("alert unit as number", R"({"inventory":{"low":[{"unit":1}]}})", true);
    row("hourly labels as object", R"({"hourly":{"labels":{}}})", true);
    row("unknown keys are ignored", R"({"extra":{"x":"y"},"overview":{"more":[1]}})", false);
}

void DashboardTest::textAndListKinds() {
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    const auto o = fixture::object(json);
    if (fails)
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, DashboardData::fromJson(o));
    else
        DashboardData::fromJson(o);
}

void DashboardTest::parts_data() {
    // Which parts are present: overview, my sales, hourly, shift, inventory.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("present");
    // One character per part in the order overview, my sales, hourly, shift, inventory, with "-"
    // for an absent part.
    QTest::newRow("none") << QByteArray("{}") << u"-----"_qs;
    QTest::newRow("nulls") << QByteArray(R"({"overview":null,"my_sales":null,"hourly":null,"shift":null,"inventory":null})")
                           << u"-----"_qs;
    QTest::newRow("values that are no objects read as empty objects")
        << QByteArray(R"({"overview":5,"my_sales":"x","hourly":[],"inventory":true})") << u"OMH-I"_qs;
    // The shift needs an id to be read, so it is given one.
    QTest::newRow("objects") << QByteArray(R"({"overview":{},"my_sales":{},"hourly":{},"shift":{"id":1},"inventory":{}})")
                             << u"OMHSI"_qs;
}

void DashboardTest::parts() {
    QFETCH(QByteArray, json);
    QFETCH(QString, present);
    const auto d = DashboardData::fromJson(fixture::object(json));
    QString seen;
    seen += QChar(d.overview ? u'O' : u'-');
    seen += QChar(d.mySales ? u'M' : u'-');
    seen += QChar(d.hourly ? u'H' : u'-');
    seen += QChar(d.shift ? u'S' : u'-');
    seen += QChar(d.inventory ? u'I' : u'-');
    QCOMPARE(seen, present);
    // Each row's overview comes from an empty object or from a value that is no object, so only
    // defaults can appear.
    if (d.overview) {
        // Built from an empty object: nothing but defaults.
        const Overview& o = *d.overview;
        QCOMPARE(o.label, QString());
        QCOMPARE(o.headline.netSales, 0.0);
        QCOMPARE(o.headline.orders, 0);
        QCOMPARE(o.headline.profit, std::nullopt);
        QCOMPARE(o.headline.changeSales, std::nullopt);
        QVERIFY(o.trend.isEmpty() && o.topProducts.isEmpty() && o.staff.isEmpty() && o.approvals.isEmpty());
        QVERIFY(!o.branches && !o.stockCost && !o.stockSelling && !o.owedToSuppliers);
        QCOMPARE(o.customersOwe, 0.0);
        QCOMPARE(o.customers, 0);
    }
    // An inventory or hourly part built from an empty or non-object value must report itself
    // empty.
    if (d.inventory) QVERIFY(d.inventory->isEmpty());
    if (d.hourly) QVERIFY(d.hourly->isEmpty());
}

void DashboardTest::periodsKeepTheirOrder() {
    // The expected list follows the order of the JSON text rather than alphabetical key order; a
    // number becomes its text "7" and null becomes the text "null".
    const auto d = DashboardData::fromJson(fixture::object(R"({"periods":{"week":"This week","today":7,"year":null}})"));
    const QList<std::pair<QString, QString>> expected{{u"week"_qs, u"This week"_qs}, {u"today"_qs, u"7"_qs}, {u"year"_qs, u"null"_qs}};
    QCOMPARE(d.periods, expected);
    // Periods given as a list read as no periods instead of failing.
    QVERIFY(DashboardData::fromJson(fixture::object(R"({"periods":["today"]})")).periods.isEmpty());
    // Without a "level" key the level stays unset.
    QCOMPARE(DashboardData::fromJson(fixture::object(R"({})")).level, std::nullopt);
}

void DashboardTest::seriesEmptiness_data() {
    QTest::addColumn<QList<double>>("sales");
    QTest::addColumn<bool>("empty");
    QTest::newRow("no sales") << QList<double>{} << true;
    // -0.0 compares equal to 0, so a series of zeros and negative zero still counts as empty.
    QTest::newRow("all zero") << QList<double>{0, 0, -0.0} << true;
    QTest::newRow("one sale") << QList<double>{0, 0.01} << false;
    QTest::newRow("negative") << QList<double>{-5} << false;
    // NaN compares unequal to 0, so a NaN entry makes the series non-empty.
    QTest::newRow("NaN is not zero") << QList<double>{0, std::nan("")} << false;
}

void DashboardTest::seriesEmptiness() {
    QFETCH(QList<double>, sales);
    QFETCH(bool, empty);
    Series series;
    // Only sales is set, so these rows show that emptiness depends on the sales values.
    series.sales = sales;
    QCOMPARE(series.isEmpty(), empty);
}

void DashboardTest::fullAnswer() {
    // Unlike the rows above, this reads a full answer from the fixture file and checks every part
    // field by field.
    const auto d = DashboardData::fromJson(fixture::load(u"dashboard.json"_qs));
    QCOMPARE(d.level, u"executive"_qs);
    const QList<std::pair<QString, QString>> periods{
        {u"today"_qs, u"Today"_qs}, {u"week"_qs, u"This week"_qs}, {u"month"_qs, u"This month"_qs}, {u"year"_qs, u"2024"_qs}};
    QCOMPARE(d.periods, periods);

    QVERIFY(d.overview);
    const Overview& o = *d.overview;
    QCOMPARE(o.label, u"This month"_qs);
    const Headline& h = o.headline;
    QCOMPARE(h.netSales, 1250000.5);
    QCOMPARE(h.orders, 312);
    QCOMPARE(h.average, 4006.41);
    QCOMPARE(h.discounts, 12000.0);
    QCOMPARE(h.returns, 3500.0);
    QCOMPARE(h.profit, 400000.0);
    QCOMPARE(h.expenses, 0.0);  // present with null
    // Unlike expenses just above, netProfit has no value, so an optional amount is absent in the
    // fixture while expenses is null.
    QCOMPARE(h.netProfit, std::nullopt);
    QCOMPARE(h.changeSales, 12.5);
    QCOMPARE(h.changeProfit, -3.0);
    QCOMPARE(h.changeOrders, std::nullopt);
    QCOMPARE(h.previousLabel, u"Last month"_qs);
    QCOMPARE(o.trend, (QList<double>{1000, 2500.5, 0}));
    QVERIFY(o.branches);
    QCOMPARE(o.branches->labels, (QStringList{u"Main"_qs, u"Airport"_qs}));
    QCOMPARE(o.branches->sales, (QList<double>{900000, 350000.5}));
    QCOMPARE(o.topProducts.size(), 3);
    QCOMPARE(o.topProducts[0].name, u"Cola 50cl"_qs);
    QCOMPARE(o.topProducts[0].count, 420.0);
    QCOMPARE(o.topProducts[0].sales, 147000.0);
    QCOMPARE(o.topProducts[1].name, u"\u2014"_qs);  // no name: an em dash
    QCOMPARE(o.topProducts[1].count, 3.0);
    QCOMPARE(o.topProducts[2].name, u"\u2014"_qs);  // no object: all defaults
    QCOMPARE(o.topProducts[2].count, 0.0);
    QCOMPARE(o.staff.size(), 1);
    QCOMPARE(o.staff[0].name, u"Ben"_qs);
    // A staff entry takes its count from its "orders" key.
    QCOMPARE(o.staff[0].count, 120.0);  // counted by "orders"
    QCOMPARE(o.staff[0].sales, 560000.0);
    QCOMPARE(o.stockCost, 2500000.0);
    QCOMPARE(o.stockSelling, 3100000.0);
    QCOMPARE(o.customersOwe, 125000.0);
    QCOMPARE(o.customers, 9);
    QCOMPARE(o.owedToSuppliers, 40000.0);
    QCOMPARE(o.approvals.size(), 2);
    QCOMPARE(o.approvals[0].label, u"Void requests"_qs);
    QCOMPARE(o.approvals[0].count, 2);
    QCOMPARE(o.approvals[0].icon, u"x-circle"_qs);
    QCOMPARE(o.approvals[1].count, 1);

    QVERIFY(d.mySales);
    QCOMPARE(d.mySales->count, 14);
    QCOMPARE(d.mySales->total, 56000.0);
    QCOMPARE(d.mySales->recent.size(), 2);
    const RecentSale& sale = d.mySales->recent[0];
    QCOMPARE(sale.id, 901);
    QCOMPARE(sale.receiptNumber, u"INV-000901"_qs);
    QCOMPARE(sale.total, 4000.0);
    QCOMPARE(sale.customer, u"Ada"_qs);
    // Sale times are turned to local time, so the expected value is built in UTC and converted,
    // and the spec is checked on the next line.
    QCOMPARE(sale.soldAt, QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC).toLocalTime());
    QCOMPARE(sale.soldAt->timeSpec(), Qt::LocalTime);
    // A sale without a receipt number reads as an empty string, while a missing customer or time
    // stays unset.
    QCOMPARE(d.mySales->recent[1].receiptNumber, QString());
    QCOMPARE(d.mySales->recent[1].total, 1500.0);
    QCOMPARE(d.mySales->recent[1].customer, std::nullopt);
    QCOMPARE(d.mySales->recent[1].soldAt, std::nullopt);

    QVERIFY(d.hourly);
    QCOMPARE(d.hourly->labels, (QStringList{u"8"_qs, u"9"_qs, u"10"_qs}));
    QCOMPARE(d.hourly->sales, (QList<double>{0, 1200, 3400.5}));
    QVERIFY(!d.hourly->isEmpty());

    QVERIFY(d.shift);
    // The shift's opening time is converted to local time, like sale times.
    QCOMPARE(d.shift->openedAt, QDateTime(QDate(2024, 3, 5), QTime(7, 0), Qt::UTC).toLocalTime());
    QCOMPARE(d.shift->openingFloat, 5000.0);

    QVERIFY(d.inventory);
    QVERIFY(!d.inventory->isEmpty());
    QCOMPARE(d.inventory->low.size(), 1);
    const StockAlert& low = d.inventory->low[0];
    QCOMPARE(low.name, u"Cola 50cl"_qs);
    QCOMPARE(low.quantity, 3.5);
    QCOMPARE(low.unit, u"bottle"_qs);
    QCOMPARE(low.sku, u"COL-50"_qs);
    // A low-stock alert without batch or expiry leaves both unset.
    QCOMPARE(low.batch, std::nullopt);
    QCOMPARE(low.expiryDate, std::nullopt);
    QCOMPARE(d.inventory->expiring.size(), 2);
    const StockAlert& yoghurt = d.inventory->expiring[0];
    QCOMPARE(yoghurt.batch, u"B-9"_qs);
    QCOMPARE(yoghurt.quantity, 12.0);
    // Expiry dates are kept as parsed, not turned to local time.
    QCOMPARE(yoghurt.expiryDate->timeSpec(), Qt::LocalTime);
    QCOMPARE(yoghurt.expiryDate->date(), QDate(2024, 3, 20));
    QCOMPARE(yoghurt.expiryDate->time(), QTime(0, 0));
    const StockAlert& milk = d.inventory->expiring[1];
    // This expiry keeps the UTC spec it was parsed with, while the first one is local, so no
    // conversion is applied to expiry dates.
    QCOMPARE(milk.expiryDate->timeSpec(), Qt::UTC);
    QCOMPARE(milk.expiryDate->date(), QDate(2024, 3, 21));
    // The second expiring entry reads its quantity as 0, in line with the amount rule.
    QCOMPARE(milk.quantity, 0.0);
}

void DashboardTest::queryTransitions() {
    kit::Container container;
    const auto& provider = dashboard_provider::dashboardQueryProvider;
    // A fresh container starts the query with no branch and the "today" period.
    QCOMPARE(container.read(provider), (DashboardQuery{std::nullopt, u"today"_qs}));

    QList<DashboardQuery> seen;
    // The subscription is kept in a local so the listener stays attached until it is cancelled
    // below.
    auto subscription = container.listen(provider, [&](const DashboardQuery& q) { seen << q; });
    auto& controller = container.notifier(provider);
    // Each setter returns the new query and keeps the other field unchanged.
    QCOMPARE(controller.setBranch(3), (DashboardQuery{3, u"today"_qs}));
    QCOMPARE(controller.setPeriod(u"week"_qs), (DashboardQuery{3, u"week"_qs}));
    QCOMPARE(controller.setBranch(std::nullopt), (DashboardQuery{std::nullopt, u"week"_qs}));
    // The listener saw only the three changes and not the first read, in the order they were made.
    QCOMPARE(seen, (QList<DashboardQuery>{{3, u"today"_qs}, {3, u"week"_qs}, {std::nullopt, u"week"_qs}}));

    // Nothing watching it any more: the query stays for the rest of the run.
    subscription.cancel();
    QCOMPARE(container.read(provider), (DashboardQuery{std::nullopt, u"week"_qs}));
    // An unset branch must not equal branch 0, so the branch has to stay a std::optional and not
    // be folded into 0.
    QVERIFY(DashboardQuery{} != (DashboardQuery{0, QString()}));  // no branch differs from branch 0
}

MOXA_TEST(DashboardTest);
#include "tst_dashboard.moc"
