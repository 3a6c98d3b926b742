/*
 * Checks how the inventory records read their JSON, first rule by rule and then against whole
 * fixture files. Each rule test fills a table through fixture::good and fixture::bad, and its slot
 * passes fixture::checkRule a lambda that turns one field into a QVariant. Good rows compare that
 * value, and bad rows expect kit::RecordError. The tables show that absent and null keys give
 * defaults, that wrong JSON kinds throw even for numeric text, and that lists of records skip
 * elements that are not objects. The fixture tests load named files from the test data folder and
 * compare the fields each record exposes.
 */
#include "app/inventory/models.h"
#include "json_fixture.h"
#include "test_registry.h"

#include <QTest>

using fixture::bad;
using fixture::good;
using fixture::variant;

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class InventoryRecordsTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs each _data slot first to build a table, then calls the slot of the same name once
    // per row; slots without _data run once.
    void numberRule_data();
    void numberRule();
    void optionalNumberRule_data();
    void optionalNumberRule();
    void integerRule_data();
    void integerRule();
    void countRule_data();
    void countRule();
    void textRules_data();
    void textRules();
    void flagRule_data();
    void flagRule();
    void listRule_data();
    void listRule();
    void stringsRule_data();
    void stringsRule();
    void dateRule_data();
    void dateRule();
    void droppedKeysAreChecked_data();
    void droppedKeysAreChecked();
    void permissions_data();
    void permissions();
    void lookupUnit_data();
    void lookupUnit();
    void pages();
    void idNames();
    void stockItemDefaults();
    void stockDetailFixture();
    void stockTakeFixture();
    void transferFixture();
    void adjustmentFixture();
    void lookupFixture();
};

// quantity accepts any JSON number and reads it as a double; null and absent give 0.0; text, flag,
// list and object throw.
void InventoryRecordsTest::numberRule_data() {
    fixture::ruleColumns();
    // Every row carries "id":1 because StockItem::fromJson throws without an integer id (see
    // integerRule_data); only quantity varies.
    good("integer gives a double", R"({"id":1,"quantity":12})", 12.0);
    good("fraction", R"({"id":1,"quantity":2.5})", 2.5);
    good("negative", R"({"id":1,"quantity":-3})", -3.0);
    good("null is 0", R"({"id":1,"quantity":null})", 0.0);
    good("absent is 0", R"({"id":1})", 0.0);
    bad("numeric text fails", R"({"id":1,"quantity":"12"})");
    bad("flag fails", R"({"id":1,"quantity":true})");
    bad("list fails", R"({"id":1,"quantity":[12]})");
    bad("object fails", R"({"id":1,"quantity":{}})");
}

// The double is wrapped in a QVariant so it compares with the row's QVariant; on bad rows
// checkRule only expects the throw.
void InventoryRecordsTest::numberRule() {
    fixture::checkRule([](const auto& o) { return QVariant(StockItem::fromJson(o).quantity); });
}

// cost_price is optional: a number, even 0, is a value, while null and absent give none, which is
// an invalid QVariant here.
void InventoryRecordsTest::optionalNumberRule_data() {
    fixture::ruleColumns();
    good("number", R"({"id":1,"cost_price":210.75})", 210.75);
    good("integer", R"({"id":1,"cost_price":0})", 0.0);
    good("null is none", R"({"id":1,"cost_price":null})", QVariant());
    good("absent is none", R"({"id":1})", QVariant());
    bad("numeric text fails", R"({"id":1,"cost_price":"210"})");
    bad("flag fails", R"({"id":1,"cost_price":false})");
}

// fixture::variant maps none to an invalid QVariant and a value to a QVariant of it, matching the
// rows.
void InventoryRecordsTest::optionalNumberRule() {
    fixture::checkRule([](const auto& o) { return variant(StockItem::fromJson(o).costPrice); });
}

// id must be a JSON integer that fits in qint64: 7.0 and 7e0 throw though whole, and null, absent
// or text throw too.
void InventoryRecordsTest::integerRule_data() {
    fixture::ruleColumns();
    good("integer", R"({"id":7})", qint64(7));
    good("negative zero is written without a fraction", R"({"id":-0})", qint64(0));
    // 9007199254740993 is 2^53+1, which a double cannot hold exactly; reading it as qint64 keeps
    // the final 3.
    good("large", R"({"id":9007199254740993})", qint64(9007199254740993));
    bad("whole number with a fraction", R"({"id":7.0})");
    bad("exponent", R"({"id":7e0})");
    bad("fraction", R"({"id":7.5})");
    // 9223372036854775808 is 2^63, one past the largest qint64, so it throws instead of wrapping.
    bad("beyond 64 bits", R"({"id":9223372036854775808})");
    bad("numeric text", R"({"id":"7"})");
    bad("null", R"({"id":null})");
    bad("absent", R"({"name":"x"})");
}

// fromValue keeps the id as qint64, the type the rows store.
void InventoryRecordsTest::integerRule() {
    fixture::checkRule([](const auto& o) { return QVariant::fromValue(StockItem::fromJson(o).id); });
}

// items_count is an integer like id, but null and absent give 0; unlike quantity, 3.0 throws.
void InventoryRecordsTest::countRule_data() {
    fixture::ruleColumns();
    good("integer", R"({"id":1,"items_count":3})", qint64(3));
    good("null is 0", R"({"id":1,"items_count":null})", qint64(0));
    good("absent is 0", R"({"id":1})", qint64(0));
    bad("fraction fails", R"({"id":1,"items_count":3.0})");
    bad("text fails", R"({"id":1,"items_count":"3"})");
}

void InventoryRecordsTest::countRule() {
    fixture::checkRule([](const auto& o) { return QVariant::fromValue(StockTake::fromJson(o).itemsCount); });
}

void InventoryRecordsTest::textRules_data() {
    // name (default ""), sku (or none) and level (default "in"), joined as name|sku|level.
    fixture::ruleColumns();
    good("texts", R"({"id":1,"name":"Cola","sku":"C-1","level":"out"})", u"Cola|C-1|out"_qs);
    good("empty texts are kept", R"({"id":1,"name":"","sku":"","level":""})", u"||"_qs);
    // Only null or absent take the defaults: name "", sku none, level "in".
    good("null takes the defaults", R"({"id":1,"name":null,"sku":null,"level":null})", u"|<none>|in"_qs);
    good("absent takes the defaults", R"({"id":1})", u"|<none>|in"_qs);
    bad("number as name", R"({"id":1,"name":12})");
    bad("number as sku", R"({"id":1,"sku":12})");
    bad("flag as level", R"({"id":1,"level":false})");
}

// Joining with | lets one QString check all three fields; value_or marks a missing sku so it
// differs from an empty one.
void InventoryRecordsTest::textRules() {
    fixture::checkRule([](const auto& o) {
        const auto item = StockItem::fromJson(o);
        return QVariant(item.name + u'|' + item.sku.value_or(u"<none>"_qs) + u'|' + item.level);
    });
}

// Only JSON true and false are flags: the text "true" and the number 1 throw, and null or absent
// give false.
void InventoryRecordsTest::flagRule_data() {
    fixture::ruleColumns();
    good("true", R"({"id":1,"allow_decimals":true})", true);
    good("false", R"({"id":1,"allow_decimals":false})", false);
    good("null is false", R"({"id":1,"allow_decimals":null})", false);
    good("absent is false", R"({"id":1})", false);
    bad("text fails", R"({"id":1,"allow_decimals":"true"})");
    bad("number fails", R"({"id":1,"allow_decimals":1})");
}

void InventoryRecordsTest::flagRule() {
    fixture::checkRule([](const auto& o) { return QVariant(StockItem::fromJson(o).allowDecimals); });
}

void InventoryRecordsTest::listRule_data() {
    // The ids of the lines read, in order.
    fixture::ruleColumns();
    // null, 3, "x" and [] are dropped and objects keep their order, so the ids read are 5 then 4.
    good("objects in order, others skipped", R"({"id":1,"lines":[{"id":5},null,3,"x",[],{"id":4}]})",
         QVariantList{qint64(5), qint64(4)});
    good("null is empty", R"({"id":1,"lines":null})", QVariantList{});
    good("absent is empty", R"({"id":1})", QVariantList{});
    // lines must be a list: an object throws even when it is shaped like a line.
    bad("object fails", R"({"id":1,"lines":{"id":5}})");
    bad("text fails", R"({"id":1,"lines":"[]"})");
    // The text id of the second line throws from its reader, failing the whole StockTake read
    // rather than skipping that element.
    bad("a bad element fails the whole read", R"({"id":1,"lines":[{"id":5},{"id":"6"}]})");
}

// Each line's id goes into the list as qint64, so the QVariantList compares element by element
// with the row.
void InventoryRecordsTest::listRule() {
    fixture::checkRule([](const auto& o) {
        QVariantList ids;
        for (const auto& line : StockTake::fromJson(o).lines) ids << QVariant::fromValue(line.id);
        return QVariant(ids);
    });
}

// serials keeps text and turns numbers into their text, e.g. 101 to "101" and 2.5 to "2.5"; text
// or an object instead of a list throws.
void InventoryRecordsTest::stringsRule_data() {
    fixture::ruleColumns();
    good("texts and numbers in order", R"({"id":1,"serials":[101,"SN-2",2.5]})",
         QStringList{u"101"_qs, u"SN-2"_qs, u"2.5"_qs});
    good("null is empty", R"({"id":1,"serials":null})", QStringList());
    good("absent is empty", R"({"id":1})", QStringList());
    bad("text fails", R"({"id":1,"serials":"SN-1"})");
    bad("object fails", R"({"id":1,"serials":{"a":"SN-1"}})");
}

void InventoryRecordsTest::stringsRule() {
    fixture::checkRule([](const auto& o) { return QVariant(LookupResult::fromJson(o).serials); });
}

// created_at never throws: readable text gives a local date-time, and anything else, including
// numbers, objects and null, gives none.
void InventoryRecordsTest::dateRule_data() {
    fixture::ruleColumns();
    good("Z is taken in UTC and shown in local time", R"({"id":1,"created_at":"2024-03-05T14:07:00Z"})",
         QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC).toLocalTime());
    // 14:07 at -05:00 is 19:07 UTC, so the expected value is 19:07 UTC turned to local time.
    good("offset", R"({"id":1,"created_at":"2024-03-05T14:07:00-05:00"})",
         QDateTime(QDate(2024, 3, 5), QTime(19, 7), Qt::UTC).toLocalTime());
    // Text with no zone, date alone or with a blank before the time, is taken as local time, so
    // these rows build Qt::LocalTime values directly.
    good("date alone is local midnight", R"({"id":1,"created_at":"2024-03-05"})",
         QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime));
    good("blank separator, no zone: local", R"({"id":1,"created_at":"2024-03-05 09:30:00"})",
         QDateTime(QDate(2024, 3, 5), QTime(9, 30), Qt::LocalTime));
    good("no date", R"({"id":1,"created_at":"last week"})", QVariant());
    // A number such as 1709647620 is not read as a time stamp; the field stays none.
    good("number", R"({"id":1,"created_at":1709647620})", QVariant());
    good("object", R"({"id":1,"created_at":{}})", QVariant());
    good("null", R"({"id":1,"created_at":null})", QVariant());
}

void InventoryRecordsTest::dateRule() {
    fixture::checkRule([](const auto& o) {
        const auto at = StockTake::fromJson(o).createdAt;
        // QDateTime equality compares instants only, so a right instant held in UTC would pass;
        // this marker text fails any value whose spec is not local.
        if (at && at->timeSpec() != Qt::LocalTime) return QVariant(u"not in local time"_qs);
        return variant(at);
    });
}

// Each row names a reader by a short tag and gives JSON in which one key has the right kind or a
// wrong one; fails says whether that reader must throw.
void InventoryRecordsTest::droppedKeysAreChecked_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    // record is the tag that droppedKeysAreChecked's lambda matches to pick a reader.
    auto row = [](const char* name, const char* record, const char* json, bool fails) {
        QTest::newRow(name) << QString::fromLatin1(record) << QByteArray(json) << fails;
    };
    // with_variance 0 passes while 1.0 throws below, so it takes integers only; started_by and
    // notes are text.
    row("take: right kinds", "take", R"({"id":1,"branch_id":2,"started_by":"Ada","with_variance":0,"notes":"x"})", false);
    row("take: nulls", "take", R"({"id":1,"branch_id":null,"started_by":null,"with_variance":null,"notes":null})", false);
    row("take: branch_id text", "take", R"({"id":1,"branch_id":"2"})", true);
    row("take: started_by number", "take", R"({"id":1,"started_by":5})", true);
    row("take: with_variance fraction", "take", R"({"id":1,"with_variance":1.0})", true);
    row("take: notes list", "take", R"({"id":1,"notes":[]})", true);
    // The summary rows have no id and still pass, so StockSummary::fromJson does not need one.
    row("summary: right kinds", "summary", R"({"lines":3,"expiring":null})", false);
    row("summary: lines fraction", "summary", R"({"lines":3.5})", true);
    row("summary: expiring text", "summary", R"({"expiring":"2"})", true);
    row("take line: variant id text", "takeLine", R"({"id":1,"product_variant_id":"501"})", true);
    row("transfer line: variant id fraction", "transferLine", R"({"id":1,"product_variant_id":501.0})", true);
    // note takes text only: the number 1 throws and "ok" passes.
    row("movement: note number", "movement", R"({"note":1})", true);
    row("movement: note text", "movement", R"({"note":"ok"})", false);
    row("detail: item description flag", "detail", R"({"item":{"id":1,"description":true}})", true);
    // page takes integers only: 1.0 throws as any fraction does, while 2 passes.
    row("page: page fraction", "page", R"({"items":[],"page":1.0})", true);
    row("page: page integer", "page", R"({"items":[],"page":2})", false);
}

void InventoryRecordsTest::droppedKeysAreChecked() {
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    const auto o = fixture::object(json);
    // Runs the reader whose tag matches and discards its result, since only whether it throws is
    // checked.
    auto read = [&] {
        if (record == u"take") StockTake::fromJson(o);
        if (record == u"summary") StockSummary::fromJson(o);
        if (record == u"takeLine") StockTakeLine::fromJson(o);
        if (record == u"transferLine") TransferLine::fromJson(o);
        if (record == u"movement") StockMovementLine::fromJson(o);
        if (record == u"detail") StockDetail::fromJson(o);
        // PageOf needs an item reader even though items is empty in these rows.
        if (record == u"page") PageOf<IdName>::fromJson(o, &IdName::fromJson);
    };
    if (fails)
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, read());
    else
        read();
}

void InventoryRecordsTest::permissions_data() {
    // The "can" flags of a stock detail (adjust, edit) and a transfer (approve, dispatch, receive).
    QTest::addColumn<QByteArray>("can");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("transfer");
    // can is a JSON fragment with its trailing comma, spliced into both objects; detail and
    // transfer have one letter per flag, with - for off.
    auto row = [](const char* name, const char* can, bool fails, const char* detail, const char* transfer) {
        QTest::newRow(name) << QByteArray(can) << fails << QString::fromLatin1(detail) << QString::fromLatin1(transfer);
    };
    // An absent, null or empty can leaves every flag off.
    row("absent", "", false, "--", "---");
    row("null", R"("can":null,)", false, "--", "---");
    row("empty object", R"("can":{},)", false, "--", "---");
    // Only an explicit true sets a flag: edit null and absent dispatch stay off, giving "A-" and
    // "A-R".
    row("set flags", R"("can":{"adjust":true,"edit":null,"approve":true,"receive":true},)", false, "A-", "A-R");
    // A can that is not an object, or flags given as text, make both readers throw, so those rows
    // leave the expected strings empty.
    row("list fails", R"("can":[],)", true, "", "");
    row("text fails", R"("can":"all",)", true, "", "");
    row("flag as text fails", R"("can":{"adjust":"yes","approve":"yes"},)", true, "", "");
}

void InventoryRecordsTest::permissions() {
    QFETCH(QByteArray, can);
    QFETCH(bool, fails);
    QFETCH(QString, detail);
    QFETCH(QString, transfer);
    // The detail needs an item with an id, so the fragment goes before "item":{"id":1}; with no
    // fragment the text is {"item":{"id":1}}.
    const auto detailJson = fixture::object("{" + can + R"("item":{"id":1}})");
    const auto transferJson = fixture::object("{" + can + R"("id":1})");
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, StockDetail::fromJson(detailJson));
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, Transfer::fromJson(transferJson));
        return;
    }
    const auto d = StockDetail::fromJson(detailJson);
    const auto t = Transfer::fromJson(transferJson);
    // One character per flag lets one QCOMPARE check all flags of a record, e.g. canAdjust true
    // and canEdit false give "A-".
    auto mark = [](bool on, char16_t letter) { return on ? QChar(letter) : QChar(u'-'); };
    QCOMPARE(QString() + mark(d.canAdjust, u'A') + mark(d.canEdit, u'E'), detail);
    QCOMPARE(QString() + mark(t.canApprove, u'A') + mark(t.canDispatch, u'D') + mark(t.canReceive, u'R'), transfer);
}

// A unit that is not an object (text, list, null or absent) is ignored and gives no name with
// factor 1.0, but an empty object gives factor 0.0, so 1.0 comes only without a unit object.
void InventoryRecordsTest::lookupUnit_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QVariant>("unitName");
    QTest::addColumn<double>("unitFactor");
    QTest::newRow("absent") << QByteArray(R"({})") << false << QVariant() << 1.0;
    QTest::newRow("null") << QByteArray(R"({"unit":null})") << false << QVariant() << 1.0;
    QTest::newRow("empty object") << QByteArray(R"({"unit":{}})") << false << QVariant() << 0.0;
    QTest::newRow("text is ignored") << QByteArray(R"({"unit":"Crate"})") << false << QVariant() << 1.0;
    QTest::newRow("list is ignored") << QByteArray(R"({"unit":[1]})") << false << QVariant() << 1.0;
    QTest::newRow("named unit") << QByteArray(R"({"unit":{"name":"Crate","factor":12}})") << false
                                << QVariant(u"Crate"_qs) << 12.0;
    // Inside a unit object kinds are checked: a text factor or a numeric name throws.
    QTest::newRow("factor as text fails") << QByteArray(R"({"unit":{"factor":"12"}})") << true << QVariant() << 0.0;
    QTest::newRow("name as number fails") << QByteArray(R"({"unit":{"name":12}})") << true << QVariant() << 0.0;
}

void InventoryRecordsTest::lookupUnit() {
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    QFETCH(QVariant, unitName);
    QFETCH(double, unitFactor);
    const auto o = fixture::object(json);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, Lookup::fromJson(o));
        return;
    }
    const auto lookup = Lookup::fromJson(o);
    // variant turns the optional name into an invalid QVariant when none, to match the table.
    QCOMPARE(variant(lookup.unitName), unitName);
    QCOMPARE(lookup.unitFactor, unitFactor);
}

// Within items, null, 7 and "x" are skipped, leaving two IdNames; the one without a name gets an
// empty QString.
void InventoryRecordsTest::pages() {
    const auto page = PageOf<IdName>::fromJson(
        fixture::object(R"({"items":[{"id":3,"name":"Drinks"},null,7,"x",{"id":4}],"has_more":true,"page":1})"),
        &IdName::fromJson);
    QCOMPARE(page.items.size(), 2);
    QCOMPARE(page.items[0].id, 3);
    QCOMPARE(page.items[0].name, u"Drinks"_qs);
    QCOMPARE(page.items[1].id, 4);
    QCOMPARE(page.items[1].name, QString());
    QVERIFY(page.hasMore);

    // An empty items list gives an empty page.
    const auto last = PageOf<IdName>::fromJson(fixture::object(R"({"items":[]})"), &IdName::fromJson);
    QVERIFY(last.items.isEmpty());
    QVERIFY(!last.hasMore);  // no "has_more": no further page

    // The item reader can be any callable.
    const auto names = PageOf<QString>::fromJson(fixture::object(R"({"items":[{"id":1,"name":"a"}]})"),
                                                 [](const auto& o) { return IdName::fromJson(o).name; });
    // Each item object goes through the callable, so this page holds only the names.
    QCOMPARE(names.items, QList<QString>{u"a"_qs});

    // items as an object, has_more as text, and an item with a text id each throw.
    for (const char* json : {R"({"items":{}})", R"({"has_more":"yes"})", R"({"items":[{"id":"1"}]})"})
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, PageOf<IdName>::fromJson(fixture::object(json), &IdName::fromJson));
}

void InventoryRecordsTest::idNames() {
    // One object holds a good list, a non-list under "bad" and an entry without an id under
    // "noid", so each case is a key lookup.
    const auto o = fixture::object(R"({"categories":[{"id":1,"name":"Drinks"},5,{"id":2,"name":null}],"bad":{},"noid":[{"name":"x"}]})");
    // IdName::list reads the value kit::json::find returns; the number 5 among the categories is
    // skipped.
    const auto list = IdName::list(kit::json::find(o, "categories"));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].name, u"Drinks"_qs);
    QCOMPARE(list[1].id, 2);
    QCOMPARE(list[1].name, QString());
    // A key that is not there gives an empty list rather than a throw.
    QVERIFY(IdName::list(kit::json::find(o, "absent")).isEmpty());
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, IdName::list(kit::json::find(o, "bad")));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, IdName::list(kit::json::find(o, "noid")));
}

// With only an id, every optional is none, every flag false, every number 0, name empty and level
// "in".
void InventoryRecordsTest::stockItemDefaults() {
    const auto item = StockItem::fromJson(fixture::object(R"({"id":9})"));
    QCOMPARE(item.id, 9);
    QCOMPARE(item.productId, 0);
    QCOMPARE(item.name, QString());
    QVERIFY(!item.sku && !item.barcode && !item.category && !item.unit && !item.image && !item.costPrice);
    QVERIFY(!item.allowDecimals && !item.trackSerials && !item.trackBatches);
    QCOMPARE(item.level, u"in"_qs);
    QCOMPARE(item.quantity, 0.0);
    QCOMPARE(item.reorderLevel, 0.0);
    QCOMPARE(item.sellingPrice, 0.0);

    // Keys the record does not name are ignored, whatever they hold.
    QCOMPARE(StockItem::fromJson(fixture::object(R"({"id":9,"extra":{"x":[1]},"price":"n/a"})")).id, 9);
}

// Loads stock_detail.json from the test data folder through fixture::load, which stops the run if
// the file is missing.
void InventoryRecordsTest::stockDetailFixture() {
    const auto d = StockDetail::fromJson(fixture::load(u"stock_detail.json"_qs));
    QCOMPARE(d.item.id, 501);
    QCOMPARE(d.item.productId, 77);
    QCOMPARE(d.item.name, u"Cola 50cl"_qs);
    QCOMPARE(d.item.sku, u"COL-50"_qs);
    QCOMPARE(d.item.barcode, u"5000112637922"_qs);
    QCOMPARE(d.item.category, u"Drinks"_qs);
    QCOMPARE(d.item.unit, u"bottle"_qs);
    QVERIFY(!d.item.allowDecimals && !d.item.trackSerials && d.item.trackBatches);
    QCOMPARE(d.item.image, u"https://cdn.example.test/p/77.jpg"_qs);
    QCOMPARE(d.item.quantity, 120.0);
    QCOMPARE(d.item.reorderLevel, 24.5);
    QCOMPARE(d.item.level, u"low"_qs);
    QCOMPARE(d.item.sellingPrice, 350.0);
    QCOMPARE(d.item.costPrice, 210.75);
    QCOMPARE(d.wholesalePrice, 300.0);
    QCOMPARE(d.tax, u"VAT 7.5%"_qs);

    QCOMPARE(d.units.size(), 2);  // the text among the units is skipped
    QCOMPARE(d.units[0].name, u"Crate"_qs);
    QCOMPARE(d.units[0].factor, 12.0);
    QCOMPARE(d.units[0].price, 4000.0);
    QCOMPARE(d.units[0].barcode, u"5000112637939"_qs);
    QCOMPARE(d.units[1].name, u"Pack"_qs);
    // A unit without price or barcode gets none for each.
    QCOMPARE(d.units[1].price, std::nullopt);
    QCOMPARE(d.units[1].barcode, std::nullopt);

    QCOMPARE(d.branches.size(), 2);
    QCOMPARE(d.branches[0].id, 1);
    QCOMPARE(d.branches[0].name, u"Main"_qs);
    // A branch without a name gets an empty QString, and its quantity may be negative.
    QCOMPARE(d.branches[1].name, QString());
    QCOMPARE(d.branches[1].quantity, -3.5);

    QCOMPARE(d.batches.size(), 2);
    QCOMPARE(d.batches[0].number, u"B-7"_qs);
    QCOMPARE(d.batches[0].expiry, u"2025-01-31"_qs);
    QCOMPARE(d.batches[0].quantity, 48.0);
    QCOMPARE(d.batches[1].number, QString());
    // A batch without expiry gets none, and without a number an empty QString.
    QCOMPARE(d.batches[1].expiry, std::nullopt);

    QVERIFY(d.serials.isEmpty());
    QCOMPARE(d.movements.size(), 2);
    QCOMPARE(d.movements[0].type, u"Sale"_qs);
    QCOMPARE(d.movements[0].quantity, -2.0);
    QCOMPARE(d.movements[0].balanceAfter, 120.0);
    QCOMPARE(d.movements[0].branch, u"Main"_qs);
    QCOMPARE(d.movements[0].user, u"Ada"_qs);
    // The first movement's time is expected as 14:07 UTC turned to local time; the second has no
    // time, branch or line time.
    QCOMPARE(d.movements[0].at, QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC).toLocalTime());
    QCOMPARE(d.movements[1].quantity, 10.25);
    QCOMPARE(d.movements[1].branch, std::nullopt);
    QCOMPARE(d.movements[1].at, std::nullopt);
    QVERIFY(d.canAdjust);
    QVERIFY(!d.canEdit);

    // StockDetail needs an item object: branches alone or a null item throw, as does a branch
    // without an id.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, StockDetail::fromJson(fixture::object(R"({"branches":[]})")));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, StockDetail::fromJson(fixture::object(R"({"item":null})")));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError,
                             StockDetail::fromJson(fixture::object(R"({"item":{"id":1},"branches":[{"name":"x"}]})")));
}

void InventoryRecordsTest::stockTakeFixture() {
    const auto t = StockTake::fromJson(fixture::load(u"stock_take.json"_qs));
    QCOMPARE(t.id, 31);
    QCOMPARE(t.reference, u"ST-0031"_qs);
    QCOMPARE(t.status, u"counting"_qs);
    // counting() holds for status "counting", and the "completed" take below gives false.
    QVERIFY(t.counting());
    QCOMPARE(t.branch, u"Main"_qs);
    QCOMPARE(t.category, std::nullopt);
    QCOMPARE(t.itemsCount, 2);
    QCOMPARE(t.countedCount, 1);
    QCOMPARE(t.surplusValue, 1500.0);
    QCOMPARE(t.shortageValue, std::nullopt);
    QCOMPARE(t.createdAt, QDateTime(QDate(2024, 3, 5), QTime(9, 30), Qt::LocalTime));
    QCOMPARE(t.lines.size(), 2);  // the number among the lines is skipped

    const auto& cola = t.lines[0];
    QCOMPARE(cola.id, 9001);
    QCOMPARE(cola.name, u"Cola 50cl"_qs);
    QCOMPARE(cola.sku, u"COL-50"_qs);
    QCOMPARE(cola.barcode, u"5000112637922"_qs);
    QCOMPARE(cola.unit, u"bottle"_qs);
    QVERIFY(!cola.allowDecimals && !cola.trackSerials);
    // A repeated barcode keeps its first place with the later factor; a numeric barcode gives its
    // digits; an entry without "factor" gives 0; one without "barcode" is left out.
    const QList<std::pair<QString, double>> unitBarcodes{
        {u"5000112637939"_qs, 24.0}, {u"4006381333931"_qs, 6.0}, {u"crate-b"_qs, 0.0}};
    QCOMPARE(cola.unitBarcodes, unitBarcodes);
    QCOMPARE(cola.expected, 120.0);
    QCOMPARE(cola.counted, 118.0);
    QVERIFY(cola.countedSerials.isEmpty());
    QVERIFY(cola.expectedSerials.isEmpty());

    const auto& phone = t.lines[1];
    QVERIFY(phone.trackSerials);
    QCOMPARE(phone.counted, std::nullopt);
    QCOMPARE(phone.countedSerials, QStringList{u"SN-1"_qs});
    // A line's expected serials keep their order in the list.
    QCOMPARE(phone.expectedSerials, (QStringList{u"SN-1"_qs, u"1002"_qs}));
    QVERIFY(phone.unitBarcodes.isEmpty());

    QVERIFY(!StockTake::fromJson(fixture::object(R"({"id":1,"status":"completed"})")).counting());
    // A unit barcode with a text factor throws, and unit_barcodes must be a list, not an object.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError,
                             StockTakeLine::fromJson(fixture::object(R"({"id":1,"unit_barcodes":[{"barcode":"A","factor":"12"}]})")));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, StockTakeLine::fromJson(fixture::object(R"({"id":1,"unit_barcodes":{}})")));
}

void InventoryRecordsTest::transferFixture() {
    const auto t = Transfer::fromJson(fixture::load(u"transfer.json"_qs));
    QCOMPARE(t.id, 12);
    QCOMPARE(t.reference, u"TR-0012"_qs);
    QCOMPARE(t.status, u"dispatched"_qs);
    QCOMPARE(t.from, u"Main"_qs);
    QCOMPARE(t.to, u"Airport"_qs);
    QCOMPARE(t.requestedBy, u"Ada"_qs);
    QCOMPARE(t.itemsCount, 2);
    QCOMPARE(t.notes, std::nullopt);
    // createdAt is expected as 13:07 UTC turned to local time.
    QCOMPARE(t.createdAt, QDateTime(QDate(2024, 3, 5), QTime(13, 7), Qt::UTC).toLocalTime());
    // Only canReceive is set among the three transfer flags.
    QVERIFY(!t.canApprove && !t.canDispatch && t.canReceive);
    QCOMPARE(t.lines.size(), 2);
    QCOMPARE(t.lines[0].id, 1);
    QCOMPARE(t.lines[0].name, u"Cola 50cl"_qs);
    QCOMPARE(t.lines[0].sku, u"COL-50"_qs);
    QCOMPARE(t.lines[0].barcode, u"5000112637922"_qs);
    QCOMPARE(t.lines[0].unit, u"bottle"_qs);
    QCOMPARE(t.lines[0].requested, 24.0);
    QCOMPARE(t.lines[0].sent, 24.0);
    QCOMPARE(t.lines[0].received, std::nullopt);
    QVERIFY(t.lines[1].trackSerials);
    QCOMPARE(t.lines[1].sent, 1.0);
    QCOMPARE(t.lines[1].serials, QStringList{u"SN-1"_qs});
}

void InventoryRecordsTest::adjustmentFixture() {
    const auto a = Adjustment::fromJson(fixture::load(u"adjustment.json"_qs));
    QCOMPARE(a.id, 8);
    QCOMPARE(a.reference, u"ADJ-0008"_qs);
    QCOMPARE(a.reason, u"damaged"_qs);
    QCOMPARE(a.status, u"rejected"_qs);
    QCOMPARE(a.branch, u"Main"_qs);
    QCOMPARE(a.requestedBy, u"Ben"_qs);
    QCOMPARE(a.itemsCount, 1);
    QCOMPARE(a.notes, u"Dropped crate"_qs);
    // Expected local midnight, the reading dateRule_data gives for a date without a time.
    QCOMPARE(a.createdAt, QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime));
    QCOMPARE(a.approvedBy, u"Ada"_qs);
    QCOMPARE(a.rejectionReason, u"No photo"_qs);
    QVERIFY(a.canApprove);
    QCOMPARE(a.lines.size(), 2);
    QCOMPARE(a.lines[0].name, u"Cola 50cl"_qs);
    QCOMPARE(a.lines[0].sku, u"COL-50"_qs);
    QCOMPARE(a.lines[0].unit, u"bottle"_qs);
    QCOMPARE(a.lines[0].quantity, -12.0);
    QCOMPARE(a.lines[0].batchNumber, u"B-7"_qs);
    // A line's value may be negative, like its quantity.
    QCOMPARE(a.lines[0].value, -2529.0);
    QCOMPARE(a.lines[1].batchNumber, std::nullopt);
    QCOMPARE(a.lines[1].value, std::nullopt);
    QCOMPARE(a.lines[1].serials, (QStringList{u"SN-1"_qs, u"77"_qs}));
    // can_approve given as text throws.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, Adjustment::fromJson(fixture::object(R"({"id":1,"can_approve":"yes"})")));
}

void InventoryRecordsTest::lookupFixture() {
    const auto l = Lookup::fromJson(fixture::load(u"lookup.json"_qs));
    // exact and the unit name and factor are read at the top level, beside the list of results.
    QVERIFY(l.exact);
    QCOMPARE(l.unitName, u"Crate"_qs);
    QCOMPARE(l.unitFactor, 12.0);
    QCOMPARE(l.results.size(), 2);
    const auto& cola = l.results[0];
    QCOMPARE(cola.id, 501);
    QCOMPARE(cola.name, u"Cola 50cl"_qs);
    QCOMPARE(cola.sku, u"COL-50"_qs);
    QCOMPARE(cola.barcode, u"5000112637922"_qs);
    QCOMPARE(cola.unit, u"bottle"_qs);
    QVERIFY(!cola.allowDecimals && !cola.trackSerials && cola.trackBatches);
    QCOMPARE(cola.available, 120.0);
    QCOMPARE(cola.batches.size(), 1);
    QCOMPARE(cola.batches[0].number, u"B-7"_qs);
    QCOMPARE(cola.batches[0].expiry, u"2025-01-31"_qs);
    QCOMPARE(cola.batches[0].quantity, 48.0);
    QCOMPARE(l.results[1].serials, (QStringList{u"SN-1"_qs, u"SN-2"_qs}));
    // The second result has serials and an empty batch list.
    QVERIFY(l.results[1].batches.isEmpty());
}

MOXA_TEST(InventoryRecordsTest);
#include "tst_inventory_models.moc"
