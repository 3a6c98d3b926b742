/*
 * Checks how Catalog reads a catalogue answer and what it then offers the till. It covers defaults
 * for an empty answer, lenient number fields, strict keys whose wrong type fails the whole read
 * with kit::RecordError, and shapes that are skipped instead. It also covers special prices by
 * customer and group, the code index over barcodes, SKUs and unit barcodes, search, top
 * categories, customer matching, units and customer prices. Large lists are read from a parsed
 * tree and from text fed in 4096-byte pieces to a streaming parser, with one worker or several. A
 * digest compares the results, so slicing cannot change the products, their order, the indexes or
 * the first failure.
 */
#include "app/pos/catalog.h"
#include "kit/json/read.h"
#include "pos_fixture.h"
#include "test_registry.h"

#include <QTest>
#include <QThreadPool>
#include <variant>

using pos_test::object;

// Qt Test slots for Catalog; a slot ending in _data supplies rows to its twin.
class CatalogTest : public QObject {
    Q_OBJECT
private slots:
    void emptyAnswerGivesDefaults();
    void readsTheSampleAnswer();
    void requireRegister_data();
    void requireRegister();
    void lenientNumbers_data();
    void lenientNumbers();
    void strictKeysFailTheWholeCatalogue_data();
    void strictKeysFailTheWholeCatalogue();
    void toleratedShapes();
    void specialPrices();
    void codeIndex_data();
    void codeIndex();
    void codeIndexAtScale();
    void readingInSlicesGivesTheSameCatalogue_data();
    void readingInSlicesGivesTheSameCatalogue();
    void search_data();
    void search();
    void searchAgreesWithEachField();
    void topCategories();
    void customerMatching_data();
    void customerMatching();
    void unitsOfAProduct();
    void priceForACustomer();
};

// An empty object still yields a usable catalogue: naira sign and NGN code, prices without tax, no
// negative stock, a register required and loyalty off. Every cashier right is off, with a 0
// discount limit, there is no open register, and the lists and price tables are empty.
void CatalogTest::emptyAnswerGivesDefaults() {
    const Catalog c = Catalog::fromJson({});
    QCOMPARE(c.business.name, QString());
    QCOMPARE(c.business.currency, u"₦"_qs);
    QCOMPARE(c.business.currencyCode, u"NGN"_qs);
    QVERIFY(!c.business.pricesIncludeTax);
    QVERIFY(!c.business.allowNegativeStock);
    QVERIFY(c.business.requireRegister);
    QVERIFY(!c.business.loyalty.enabled);
    QCOMPARE(c.branchId, 0);
    QCOMPARE(c.branchName, QString());
    QCOMPARE(c.cashier.maxDiscount, 0.0);
    QVERIFY(!c.cashier.canDiscount && !c.cashier.canCredit && !c.cashier.canChangePrice && !c.cashier.canBackdate);
    QVERIFY(!c.register_);
    QVERIFY(c.categories.empty() && c.products.empty() && c.customers.empty() && c.groups.empty());
    QVERIFY(c.customerPrices.isEmpty() && c.groupPrices.isEmpty() && c.paymentAccounts.empty());
}

// Spot checks of the fixture answer that the cart tests rely on. One point is worth 1, and at
// least 100 are redeemed at a time. Rice has a single carton unit of 6 and a wholesale price of
// 80, water has no stock figure, the phone has serials S1 to S3, and the second customer's store
// credit is −50. accountsFor lists a method's money accounts: two for transfer, none for card or
// points. product returns null for an unknown id.
void CatalogTest::readsTheSampleAnswer() {
    const auto c = pos_test::catalog();
    QCOMPARE(c->business.name, u"Corner Shop"_qs);
    QCOMPARE(c->business.receiptFooter, std::optional(u"Thank you"_qs));
    QVERIFY(!c->business.taxNumber);
    QCOMPARE(c->business.loyalty.pointValue, 1.0);
    QCOMPARE(c->business.loyalty.minRedeem, 100);
    QCOMPARE(c->branchId, 4);
    QCOMPARE(c->branchName, u"Main"_qs);
    QCOMPARE(c->cashier.name, u"Tola"_qs);
    QCOMPARE(c->register_->id, 3);
    QCOMPARE(c->products.size(), size_t(4));
    const auto rice = c->product(101);
    QCOMPARE(rice->unitName, u"Bag"_qs);
    QCOMPARE(rice->prices.wholesale, std::optional(80.0));
    QCOMPARE(rice->units.size(), size_t(1));
    QCOMPARE(rice->units[0].factor, 6.0);
    QCOMPARE(c->product(103)->serials, (QStringList{u"S1"_qs, u"S2"_qs, u"S3"_qs}));
    QVERIFY(!c->product(104)->stock);
    QCOMPARE(c->product(104)->unitCode, u"pcs"_qs);
    QCOMPARE(c->customers[0]->loyaltyPoints, 500);
    QCOMPARE(c->customers[1]->storeCredit, -50.0);
    QCOMPARE(c->accountsFor(u"transfer"_qs).size(), size_t(2));
    QCOMPARE(c->accountsFor(u"transfer"_qs)[1].name, u"Bank B"_qs);
    QVERIFY(c->accountsFor(u"card"_qs).empty());
    QVERIFY(c->accountsFor(u"points"_qs).empty());
    QVERIFY(!c->product(999));
}

// Only a JSON false turns the register requirement off; absent, null, the text "false" and the
// number 0 all leave it on.
void CatalogTest::requireRegister_data() {
    QTest::addColumn<QByteArray>("business");
    QTest::addColumn<bool>("required");
    QTest::newRow("absent") << QByteArray("{}") << true;
    QTest::newRow("null") << QByteArray(R"({"require_register":null})") << true;
    QTest::newRow("true") << QByteArray(R"({"require_register":true})") << true;
    QTest::newRow("text false") << QByteArray(R"({"require_register":"false"})") << true;
    QTest::newRow("zero") << QByteArray(R"({"require_register":0})") << true;
    QTest::newRow("false") << QByteArray(R"({"require_register":false})") << false;
}

void CatalogTest::requireRegister() {
    QFETCH(QByteArray, business);
    QFETCH(bool, required);
    boost::json::object json;
    // The row's text becomes the whole business object.
    json["business"] = kit::json::parse(business);
    QCOMPARE(Catalog::fromJson(json).business.requireRegister, required);
}

// The price field takes a number, or text holding one, with surrounding blanks trimmed. Anything
// else reads as 0 rather than failing: text with a thousands separator, words, null, a boolean, a
// list or the text "inf".
void CatalogTest::lenientNumbers_data() {
    QTest::addColumn<QByteArray>("price");
    QTest::addColumn<double>("retail");
    QTest::newRow("number") << QByteArray("1500") << 1500.0;
    QTest::newRow("fraction") << QByteArray("12.5") << 12.5;
    QTest::newRow("text") << QByteArray(R"("1500")") << 1500.0;
    QTest::newRow("text with blanks") << QByteArray(R"(" 12.5 ")") << 12.5;
    QTest::newRow("thousands separator does not parse") << QByteArray(R"("1,500")") << 0.0;
    QTest::newRow("words") << QByteArray(R"("free")") << 0.0;
    QTest::newRow("null") << QByteArray("null") << 0.0;
    QTest::newRow("flag") << QByteArray("true") << 0.0;
    QTest::newRow("list") << QByteArray("[5]") << 0.0;
    QTest::newRow("infinity text") << QByteArray(R"("inf")") << 0.0;
}

void CatalogTest::lenientNumbers() {
    QFETCH(QByteArray, price);
    QFETCH(double, retail);
    // A product needs only its id to be read; each row adds its own price value.
    auto json = object(R"({"products":[{"id":1}]})");
    json["products"].as_array()[0].as_object()["price"] = kit::json::parse(price);
    QCOMPARE(Catalog::fromJson(json).products[0]->prices.retail, retail);
}

namespace {

// Read as the till reads an answer on its way: the products taken by batch while the text is parsed.
Catalog readAsItArrives(const QByteArray& text) {
    // The parser is given the full size up front and, through lift, a product reader that can take
    // the products while the text is still being written in.
    auto products = std::make_shared<Catalog::ProductReader>();
    kit::json::DocumentParser parser(size_t(text.size()));
    parser.lift(products);
    // Writes the text in 4096-byte pieces, so a product or a string can be split between writes.
    for (qsizetype at = 0; at < text.size(); at += 4096) {
        const QByteArray piece = text.mid(at, 4096);
        parser.write(std::string_view(piece.constData(), size_t(piece.size())));
    }
    const auto document = parser.finish();
    // finish gives nothing when the text did not form a complete document.
    if (!document) throw std::runtime_error("no JSON");
    const auto& root = document->root().as_object();
    // If the reader took the products, the catalogue is built from the rest of the tree plus that
    // reader; otherwise it comes from the tree alone. Both paths must give the same catalogue.
    return document->lifted() ? Catalog::fromJson(root, *products) : Catalog::fromJson(root);
}

}  // namespace

// Each row breaks one key whose type the reader insists on. Ids must be whole numbers, and names,
// SKUs, barcodes and other texts must be strings. Lists and objects must keep their shape, a
// register must be an object with an id, and special-price keys must be numeric ids. A register of
// true fails, while false is read as no open shift (see toleratedShapes). One bad key fails the
// whole catalogue, not just its record.
void CatalogTest::strictKeysFailTheWholeCatalogue_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("product without id") << QByteArray(R"({"products":[{"name":"x"}]})");
    QTest::newRow("product id as text") << QByteArray(R"({"products":[{"id":"1"}]})");
    QTest::newRow("product id with a fraction") << QByteArray(R"({"products":[{"id":1.5}]})");
    QTest::newRow("product name as number") << QByteArray(R"({"products":[{"id":1,"name":5}]})");
    QTest::newRow("barcode as number") << QByteArray(R"({"products":[{"id":1,"barcode":6001}]})");
    QTest::newRow("category id as text") << QByteArray(R"({"products":[{"id":1,"category_id":"2"}]})");
    QTest::newRow("serials as object") << QByteArray(R"({"products":[{"id":1,"serials":{}}]})");
    QTest::newRow("units as text") << QByteArray(R"({"products":[{"id":1,"units":"ctn"}]})");
    QTest::newRow("tax type as number") << QByteArray(R"({"products":[{"id":1,"tax_type":0}]})");
    QTest::newRow("unit name as number") << QByteArray(R"({"products":[{"id":1,"units":[{"key":"c","name":2}]}]})");
    QTest::newRow("products as object") << QByteArray(R"({"products":{}})");
    QTest::newRow("customer without id") << QByteArray(R"({"customers":[{"name":"Ada"}]})");
    QTest::newRow("points as text") << QByteArray(R"({"customers":[{"id":1,"loyalty_points":"5"}]})");
    QTest::newRow("category without id") << QByteArray(R"({"categories":[{"name":"Food"}]})");
    QTest::newRow("group id as text") << QByteArray(R"({"groups":[{"id":"1"}]})");
    QTest::newRow("business name as number") << QByteArray(R"({"business":{"name":1}})");
    QTest::newRow("currency as number") << QByteArray(R"({"business":{"currency":1}})");
    QTest::newRow("min redeem as text") << QByteArray(R"({"business":{"loyalty":{"min_redeem":"5"}}})");
    QTest::newRow("cashier name as flag") << QByteArray(R"({"cashier":{"name":true}})");
    QTest::newRow("branch as text") << QByteArray(R"({"branch":"Main"})");
    QTest::newRow("branch id as text") << QByteArray(R"({"branch":{"id":"4"}})");
    QTest::newRow("register true") << QByteArray(R"({"register":true})");
    QTest::newRow("register as number") << QByteArray(R"({"register":3})");
    QTest::newRow("register without id") << QByteArray(R"({"register":{}})");
    QTest::newRow("special price customer key") << QByteArray(R"({"special_prices":{"customers":{"abc":{}}}})");
    QTest::newRow("special price variant key") << QByteArray(R"({"special_prices":{"groups":{"1":{"x1":5}}}})");
    QTest::newRow("payment accounts as text") << QByteArray(R"({"payment_accounts":{"cash":"Till"}})");
    QTest::newRow("payment account without id") << QByteArray(R"({"payment_accounts":{"cash":[{"name":"Till"}]}})");
}

void CatalogTest::strictKeysFailTheWholeCatalogue() {
    QFETCH(QByteArray, answer);
    const auto json = kit::json::parse(answer).as_object();
    // The tree reader and the streaming reader must both throw for the same answer.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, Catalog::fromJson(json));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, readAsItArrives(answer));
}

// Shapes the reader skips instead of failing: a business that is not an object keeps the defaults,
// and a null cashier, branch or customer list is ignored. So are products and groups that are not
// objects, a special-price entry that is not an object, and account entries of the wrong shape.
// Serials given as numbers become text as written, so 3.0 stays "3.0", and stock given as the text
// "7" reads as 7.
void CatalogTest::toleratedShapes() {
    const auto c = Catalog::fromJson(object(R"({
        "business": [1], "cashier": null, "register": false, "branch": null,
        "products": [1, "x", null, {"id": 5, "serials": [12, 3.0, "A"], "units": null, "stock": "7"}],
        "customers": null, "groups": [[]],
        "special_prices": {"customers": {"3": 9}, "groups": []},
        "payment_accounts": {"cash": null, "card": [5, {"id": 2}]},
        "generated_at": 5
    })"));
    QVERIFY(!c.register_);  // "register": false is no open shift
    QCOMPARE(c.business.currency, u"₦"_qs);
    QCOMPARE(c.products.size(), size_t(1));
    QCOMPARE(c.products[0]->serials, (QStringList{u"12"_qs, u"3.0"_qs, u"A"_qs}));
    QCOMPARE(c.products[0]->stock, std::optional(7.0));
    QVERIFY(c.customers.empty() && c.groups.empty());
    QVERIFY(c.customerPrices.value(3).isEmpty());
    QVERIFY(c.accountsFor(u"cash"_qs).empty());
    QCOMPARE(c.accountsFor(u"card"_qs).size(), size_t(1));
}

// specialPrice looks in the customer's own table first, then in the table for the customer's group
// id. An own entry that is null or unreadable text does not count, so 11 and 12 come from the
// group. A boolean own entry (15) with no group entry gives nothing, while 0 and the text "75.5"
// are real prices. The own 250 beats the group's 1 for variant 10. The group table is found by id
// alone, so customer 3 gets 30 from group 6 though groupOf finds no group record for it.
void CatalogTest::specialPrices() {
    const auto c = Catalog::fromJson(object(R"({
        "customers": [{"id": 1, "customer_group_id": 5}, {"id": 2}, {"id": 3, "customer_group_id": 6}],
        "groups": [{"id": 5, "name": "Trade"}],
        "special_prices": {
            "customers": {"1": {"10": 250, "11": null, "12": "abc", "13": 0, "14": "75.5", "15": true}},
            "groups": {"5": {"10": 1, "11": 90, "12": 91, "16": 92}, "6": {"20": 30}}
        }
    })"));
    const PosCustomer* grouped = c.customers[0].get();
    QCOMPARE(c.specialPrice(grouped, 10), std::optional(250.0));
    // A null or unreadable own price is no price: the group's table serves.
    QCOMPARE(c.specialPrice(grouped, 11), std::optional(90.0));
    QCOMPARE(c.specialPrice(grouped, 12), std::optional(91.0));
    QCOMPARE(c.specialPrice(grouped, 15), std::nullopt);
    QCOMPARE(c.specialPrice(grouped, 13), std::optional(0.0));  // a real 0 stays a price
    QCOMPARE(c.specialPrice(grouped, 14), std::optional(75.5));
    QCOMPARE(c.specialPrice(grouped, 16), std::optional(92.0));
    QCOMPARE(c.specialPrice(grouped, 17), std::nullopt);
    QCOMPARE(c.specialPrice(c.customers[1].get(), 10), std::nullopt);
    QCOMPARE(c.specialPrice(nullptr, 10), std::nullopt);
    // The group table serves even without a group record.
    QCOMPARE(c.specialPrice(c.customers[2].get(), 20), std::optional(30.0));
    QVERIFY(!c.groupOf(c.customers[2].get()));
    QCOMPARE(c.groupOf(grouped)->name, u"Trade"_qs);
    QVERIFY(!c.groupOf(nullptr));
}

// byCode trims the code and ignores case. The index is built in product order, each product
// entering its barcode, then its SKU, then its unit barcodes, and a later entry replaces an
// earlier one with the same code. So 6001 goes to the later id 1 rather than id 9, DUP and X1 go
// to id 2, and SAME goes to id 2's box unit rather than its own SKU. Blank barcodes and SKUs are
// not indexed, so an empty code finds nothing.
void CatalogTest::codeIndex_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("product");  // 0: not found
    QTest::addColumn<QString>("unit");
    QTest::newRow("barcode") << u"6001"_qs << qint64(1) << u"base"_qs;
    QTest::newRow("lower case with blanks") << u"  abc-9 \t"_qs << qint64(1) << u"base"_qs;
    QTest::newRow("sku") << u"rice5"_qs << qint64(1) << u"base"_qs;
    QTest::newRow("carton barcode gives the carton") << u"CTN-6001"_qs << qint64(1) << u"ctn"_qs;
    QTest::newRow("later product wins") << u"DUP"_qs << qint64(2) << u"base"_qs;
    QTest::newRow("later product's sku beats earlier barcode") << u"X1"_qs << qint64(2) << u"base"_qs;
    QTest::newRow("unit barcode is the last step") << u"SAME"_qs << qint64(2) << u"box"_qs;
    QTest::newRow("code sent with blanks is trimmed") << u"555"_qs << qint64(2) << u"base"_qs;
    QTest::newRow("unit code sent with blanks") << u"BOX-7"_qs << qint64(2) << u"box"_qs;
    QTest::newRow("blank barcode is not indexed") << u""_qs << qint64(0) << QString();
    QTest::newRow("unknown") << u"nope"_qs << qint64(0) << QString();
}

void CatalogTest::codeIndex() {
    QFETCH(QString, code);
    QFETCH(qint64, product);
    QFETCH(QString, unit);
    const auto c = Catalog::fromJson(object(R"({"products": [
        {"id": 1, "sku": "RICE5", "barcode": "ABC-9", "units": [{"key": "ctn", "factor": 6, "barcode": "ctn-6001"}]},
        {"id": 9, "sku": "", "barcode": "6001 "},
        {"id": 1, "sku": "", "barcode": "6001"},
        {"id": 3, "sku": "dup", "barcode": "X1"},
        {"id": 2, "sku": "X1", "barcode": "dup",
         "units": [{"key": "box", "factor": 2, "barcode": " box-7 "}, {"key": "box", "barcode": "same"}]},
        {"id": 4, "sku": "   ", "barcode": "  "},
        {"id": 2, "sku": "same", "barcode": " 555\n", "units": [{"key": "box", "factor": 2, "barcode": "box-7"},
                                                               {"key": "box", "barcode": "SAME"}]}
    ]})"));
    const auto match = c.byCode(code);
    if (product == 0) {
        QVERIFY(!match);
        return;
    }
    QVERIFY(match);
    QCOMPARE(match->product->id, product);
    QCOMPARE(match->unitKey, unit);
}

// 3000 products whose barcodes are i % 2000 padded to eight digits, so products i and i + 2000
// share one for every i below 1000, and the later wins: 00000005 finds product 2005. Each SKU and
// carton barcode is unique and must be found whatever its case.
void CatalogTest::codeIndexAtScale() {
    boost::json::array products;
    for (int i = 0; i < 3000; ++i) {
        boost::json::object p;
        p["id"] = i;
        p["sku"] = QStringLiteral("sku-%1").arg(i).toStdString();
        p["barcode"] = QStringLiteral("%1").arg(i % 2000, 8, 10, QLatin1Char('0')).toStdString();  // 1000 repeats
        p["units"] = boost::json::array{boost::json::object{{"key", "ctn"}, {"barcode", "C" + std::to_string(i)}}};
        products.push_back(std::move(p));
    }
    const auto c = Catalog::fromJson(boost::json::object{{"products", std::move(products)}});
    for (int i = 0; i < 3000; ++i) {
        QCOMPARE(c.byCode(QStringLiteral("SKU-%1").arg(i))->product->id, i);
        QCOMPARE(c.byCode(QStringLiteral("c%1").arg(i))->unitKey, u"ctn"_qs);
        const int owner = i % 2000 < 1000 ? i % 2000 + 2000 : i;  // of two products, the later wins
        QCOMPARE(c.byCode(QStringLiteral("%1").arg(i % 2000, 8, 10, QLatin1Char('0')))->product->id, owner);
    }
    // SKU-3000 was never added; ids run from 0 to 2999.
    QVERIFY(!c.byCode(u"SKU-3000"_qs));
}

namespace {

// Everything a catalogue's products give, in order, with what their codes find: each code finds
// the last product (and unit) that has it, each id the last product of that id.
QString digest(const Catalog& c) {
    QString out;
    // Replays the index rules in plain maps: walking the products in order and overwriting, each
    // upper-cased code ends with the last product and unit that has it, and each id with its last
    // product.
    QHash<QString, std::pair<PosProduct*, QString>> lastOfCode;
    QHash<qint64, PosProduct*> lastOfId;
    for (const auto& p : c.products) {
        // One entry per product, covering its fields and units, so two catalogues read differently
        // give different digests; a missing stock is written as −1.
        out += QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8;").arg(p->id).arg(p->name, p->sku, p->barcode.value_or(u"-"_qs))
                   .arg(p->stock.value_or(-1)).arg(p->taxType, p->unitCode, p->unitName);
        for (const SaleUnit& u : p->units) out += u.key + u'/' + u.name + u'/' + u.barcode.value_or(u"-"_qs) + u';';
        if (p->barcode) lastOfCode[p->barcode->toUpper()] = {p.get(), u"base"_qs};
        lastOfCode[p->sku.toUpper()] = {p.get(), u"base"_qs};
        for (const SaleUnit& u : p->units)
            if (u.barcode) lastOfCode[u.barcode->toUpper()] = {p.get(), u.key};
        lastOfId[p->id] = p.get();
    }
    // A product whose id lookup is not the last of that id marks the digest with "id index!".
    for (const auto& p : c.products)
        if (c.product(p->id).get() != lastOfId.value(p->id)) out += u"id index!"_qs;
    for (auto at = lastOfCode.cbegin(); at != lastOfCode.cend(); ++at) {
        // Each code is looked up lower-cased, so the case-insensitive lookup is checked too.
        const auto match = c.byCode(at.key().toLower());
        if (!match || match->product.get() != at.value().first || match->unitKey != at.value().second)
            out += u"code index! "_qs + at.key();
    }
    // The ids found for the query 5 add search order to the digest.
    for (const auto& p : c.search(u"5"_qs)) out += QString::number(p->id) + u',';
    return out;
}

// The catalogue read with a pool of that many workers, or its failure's sentence; as the till
// reads an answer on its way, or from a parsed tree.
std::variant<QString, std::string> readWith(int workers, const boost::json::object& json, bool asItArrives = false) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int before = pool.maxThreadCount();
    // The global pool's thread limit sets how many workers read. It is restored afterwards, also
    // when reading fails, since the catch sits inside.
    pool.setMaxThreadCount(workers);
    std::variant<QString, std::string> out;
    try {
        out = digest(asItArrives ? readAsItArrives(kit::json::write(json)) : Catalog::fromJson(json));
    } catch (const kit::RecordError& e) {
        // A failure gives its what() text, so failures can be compared across readings and
        // searched for the key they name.
        out = std::string(e.what());
    }
    pool.setMaxThreadCount(before);
    return out;
}

}  // namespace

// badName and badSku give one product a name or SKU of the wrong type. When both are set, the
// expected key is the one on the earlier product, as a reading in order would meet it: 2600's sku
// before 7000's name, and 3000's name before 3001's sku.
void CatalogTest::readingInSlicesGivesTheSameCatalogue_data() {
    QTest::addColumn<int>("badName");  // the product whose name is a number; -1: none
    QTest::addColumn<int>("badSku");   // the product whose SKU is a number; -1: none
    QTest::addColumn<QString>("key");  // the key the failure names
    QTest::newRow("all good") << -1 << -1 << QString();
    QTest::newRow("fault in the first slice") << 10 << -1 << u"name"_qs;
    QTest::newRow("fault in the last product") << 9999 << -1 << u"name"_qs;
    QTest::newRow("the earlier of two slices' faults") << 7000 << 2600 << u"sku"_qs;
    QTest::newRow("two faults in one slice") << 3000 << 3001 << u"name"_qs;
}

// A large list is read in slices on several workers: the same products in the same order, and the
// failure a reading in order meets first.
void CatalogTest::readingInSlicesGivesTheSameCatalogue() {
    QFETCH(int, badName);
    QFETCH(int, badSku);
    QFETCH(QString, key);
    boost::json::array products;
    const std::string longName(40, 'L');  // too long to be shared
    for (int i = 0; i < 10000; ++i) {
        if (i % 997 == 0) products.emplace_back(nullptr);  // not a product: skipped wherever it falls
        // Ids and codes come again in other slices, where the later one wins.
        boost::json::object p{{"id", i % 9000 + 1}, {"name", "Item " + std::to_string(i)}, {"sku", "S" + std::to_string(i)}};
        // Two products in three get a barcode from 4000 values, so barcodes repeat across distant
        // products and the later must win.
        if (i % 3) p["barcode"] = std::to_string(600000 + i % 4000);
        // Odd indexes get a stock figure; even ones have none.
        if (i % 2) p["stock"] = i % 50;
        // Texts that repeat, beyond as many as are shared, and one too long to be.
        p["tax_type"] = i % 4 ? "none" : "vat";
        if (i % 7) p["unit"] = "u" + std::to_string(i % 400);
        p["unit_name"] = i % 11 ? "Piece" : longName + std::to_string(i % 3);
        // Every fifth product gets a carton unit. When the index is also a multiple of 10, its key
        // is the number 12, which is read as the text "12".
        if (i % 5 == 0)
            p["units"] = boost::json::array{boost::json::object{
                {"key", i % 10 ? boost::json::value("ctn") : boost::json::value(12)}, {"name", "Carton " + std::to_string(i % 300)},
                {"factor", 12}, {"barcode", "C" + std::to_string(i % 3000)}}};
        if (i == badName) p["name"] = 5;
        if (i == badSku) p["sku"] = 5;
        products.push_back(std::move(p));
    }
    const boost::json::object json{{"products", std::move(products)}};
    // The single-worker reading is the reference. Four workers and the streaming path must give
    // the same digest or the same failure text.
    const auto serial = readWith(1, json);
    const auto sliced = readWith(4, json);
    QCOMPARE(sliced, serial);
    QCOMPARE(readWith(4, json, true), serial);
    if (key.isEmpty()) {
        QVERIFY(std::holds_alternative<QString>(serial));
        QVERIFY2(!std::get<QString>(serial).contains(u"index!"_qs), qPrintable(std::get<QString>(serial).right(300)));
        // The shared texts read as the answer has them.
        const Catalog c = Catalog::fromJson(json);
        // Nulls in the list make no products, so products[990] is item 990. Its tax type is none,
        // since 990 % 4 is 2, and its unit is u190, since 990 % 400 is 190. Because 990 % 11 is 0,
        // it gets the long unit name with suffix 990 % 3 = 0.
        const PosProduct& p = *c.products[990];
        QCOMPARE(p.name, u"Item 990"_qs);
        QCOMPARE(p.taxType, u"none"_qs);
        QCOMPARE(p.unitCode, u"u190"_qs);
        QCOMPARE(p.unitName, QString::fromStdString(longName) + u'0');
        // Item 9980 is a multiple of 4, so vat, and of 10, so its carton key is the number 12; its
        // carton name is Carton 9980 % 300 = 80.
        const PosProduct& q = *c.products[9980];
        QCOMPARE(q.name, u"Item 9980"_qs);
        QCOMPARE(q.taxType, u"vat"_qs);
        QCOMPARE(q.units.front().key, u"12"_qs);
        QCOMPARE(q.units.front().name, u"Carton 80"_qs);
    } else {
        QVERIFY(std::holds_alternative<std::string>(serial));
        // The failure text names the offending key in double quotes.
        QVERIFY2(QString::fromStdString(std::get<std::string>(serial)).contains(u'"' + key + u'"'),
                 std::get<std::string>(serial).c_str());
    }
}

// A category filter takes products in that category and its direct children only, so product 5 in
// grandchild category 3 is left out. The query is trimmed and lower-cased, also for letters beyond
// ASCII. It matches inside the name or the SKU, or the whole barcode. A match may not run from one
// field into the next or from one product into the next, as ilp, kpen and 0123 show. An empty
// query with no category returns every product in catalogue order.
void CatalogTest::search_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("category");  // 0: any
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("12 in a category and its direct children") << u"12"_qs << qint64(1) << QList<qint64>{1, 2, 3};
    QTest::newRow("12 anywhere") << u"12"_qs << qint64(0) << QList<qint64>{1, 2, 3, 5, 6};
    QTest::newRow("category alone") << u" "_qs << qint64(1) << QList<qint64>{1, 2, 3, 4, 7};
    QTest::newRow("child category") << QString() << qint64(2) << QList<qint64>{2, 5};
    QTest::newRow("case and blanks ignored") << u"  MILK "_qs << qint64(0) << QList<qint64>{3, 6};
    QTest::newRow("whole barcode") << u"123"_qs << qint64(0) << QList<qint64>{4};
    QTest::newRow("part of a barcode") << u"900"_qs << qint64(0) << QList<qint64>{};
    QTest::newRow("empty query, no category") << QString() << qint64(0) << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("unknown category") << QString() << qint64(99) << QList<qint64>{};
    QTest::newRow("letters beyond ASCII") << u"CAFÉ"_qs << qint64(0) << QList<qint64>{8};
    QTest::newRow("upper-case accented name") << u"éclair"_qs << qint64(0) << QList<qint64>{8};
    QTest::newRow("not across the name and the SKU") << u"ilp"_qs << qint64(0) << QList<qint64>{};
    QTest::newRow("not across two products") << u"kpen"_qs << qint64(0) << QList<qint64>{};
    QTest::newRow("not across the SKU and the barcode") << u"0123"_qs << qint64(0) << QList<qint64>{};
    QTest::newRow("after a place across fields, one inside") << u"ab"_qs << qint64(0) << QList<qint64>{10};
}

void CatalogTest::search() {
    QFETCH(QString, query);
    QFETCH(qint64, category);
    QFETCH(QList<qint64>, ids);
    const auto c = Catalog::fromJson(object(R"({
        "categories": [{"id": 1}, {"id": 2, "parent_id": 1}, {"id": 3, "parent_id": 2}, {"id": 4}],
        "products": [
            {"id": 1, "name": "Pen 12 pack", "category_id": 1},
            {"id": 2, "name": "Pencil", "sku": "P-120", "category_id": 2},
            {"id": 3, "name": "Milk", "barcode": "12", "category_id": 1},
            {"id": 4, "name": "Juice", "barcode": "123", "category_id": 1},
            {"id": 5, "name": "Deep 12", "category_id": 3},
            {"id": 6, "name": "Soy MILK 120ml", "category_id": 4},
            {"id": 7, "name": "Tea", "barcode": "9001", "category_id": 1},
            {"id": 8, "name": "ÉCLAIR Café"},
            {"id": 9, "name": "Ink", "sku": "K-0", "barcode": "1230"},
            {"id": 10, "name": "Xa", "sku": "Bab"}
        ]})"));
    QList<qint64> found;
    // A category of 0 in the row means no filter.
    for (const auto& p : c.search(query, category ? std::optional(category) : std::nullopt)) found << p->id;
    QCOMPARE(found, ids);
}

// Many products in several slices, their fields made of few letters so that a query often runs
// over the end of one field into the next: the search finds exactly the products whose name or SKU
// holds the query, or whose barcode is the query.
void CatalogTest::searchAgreesWithEachField() {
    const QString letters = u"abAB -é1"_qs;
    quint32 seed = 7;
    // A fixed-seed linear congruential generator, so the products and queries are the same on
    // every run; the low bits of such a generator repeat quickly, so the high bits are used.
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    // A word of 0 up to most characters drawn from a few letters, so fields often share letters
    // where one ends and the next begins.
    const auto word = [&](int most) {
        QString w;
        for (int i = next(most + 1); i > 0; --i) w += letters.at(next(int(letters.size())));
        return w;
    };
    boost::json::array products;
    for (int id = 1; id <= 6000; ++id) {
        boost::json::object p{{"id", id}, {"name", kit::json::fromQString(word(9))}, {"sku", kit::json::fromQString(word(4))}};
        // About two products in three get a barcode.
        if (next(3)) p["barcode"] = kit::json::fromQString(word(3));
        products.push_back(std::move(p));
    }
    const Catalog c = Catalog::fromJson(boost::json::object{{"products", std::move(products)}});
    QStringList queries{u"a"_qs, u"é"_qs, u"1"_qs, u"ab"_qs, u"BA"_qs, u" a"_qs, u"a-"_qs, u"é1"_qs, u"aba"_qs, u"b-a1"_qs, u"abab"_qs};
    // Forty random queries of up to five characters join the chosen ones. A random query may be
    // empty or blank, and then every product is expected.
    for (int i = 0; i < 40; ++i) queries << word(5);
    for (const QString& query : std::as_const(queries)) {
        // The expected list is built from each field on its own, a rule search must keep however
        // it stores the text.
        const QString q = query.trimmed().toLower();
        QList<qint64> expected;
        for (const auto& p : c.products) {
            if (q.isEmpty() || p->name.toLower().contains(q) || p->sku.toLower().contains(q) || p->barcode.value_or(QString()).toLower() == q)
                expected << p->id;
        }
        QList<qint64> found;
        for (const auto& p : c.search(query)) found << p->id;
        QVERIFY2(found == expected, qPrintable(u"query \""_qs + query + u"\": "_qs + QString::number(found.size()) + u" found, "_qs +
                                               QString::number(expected.size()) + u" expected"_qs));
    }
}

// topCategories lists, in answer order, the top-level categories that hold a product themselves or
// through a direct child. One with products only two levels down, or with none at all, is left
// out, as is any product with no category.
void CatalogTest::topCategories() {
    const auto c = Catalog::fromJson(object(R"({
        "categories": [
            {"id": 1, "name": "Direct"}, {"id": 2, "name": "Through a child"}, {"id": 3, "name": "Empty"},
            {"id": 4, "name": "Only a grandchild"}, {"id": 20, "parent_id": 2}, {"id": 40, "parent_id": 4},
            {"id": 400, "parent_id": 40}, {"id": 5, "name": "Last"}
        ],
        "products": [{"id": 1, "category_id": 5}, {"id": 2, "category_id": 20}, {"id": 3, "category_id": 1},
                     {"id": 4, "category_id": 400}, {"id": 5}]})"));
    QStringList names;
    for (const auto& cat : c.topCategories()) names << cat.name;
    QCOMPARE(names, (QStringList{u"Direct"_qs, u"Through a child"_qs, u"Last"_qs}));
}

// A blank query matches anyone, and otherwise the name matches ignoring case. For the phone, the
// query loses its spaces and one leading zero, must keep at least 3 digits, and must then appear
// inside the phone as written. So 0803 1 becomes 8031 and is found in 08031234567, but not in +234
// 803 1234, where a space splits it. 08 becomes 8, too short, so it can match names only.
void CatalogTest::customerMatching_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");  // empty: none
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty query") << u"Ada"_qs << QString() << u"  "_qs << true;
    QTest::newRow("name, any case") << u"Adaeze Obi"_qs << QString() << u" OBI"_qs << true;
    QTest::newRow("space and leading zero dropped") << u"Ada"_qs << u"08031234567"_qs << u"0803 1"_qs << true;
    QTest::newRow("digits must stand together in the phone") << u"Ada"_qs << u"+234 803 1234"_qs << u"0803 1"_qs
                                                             << false;
    QTest::newRow("digits of a phone with a plus") << u"Ada"_qs << u"+2348031234"_qs << u"803123"_qs << true;
    QTest::newRow("fewer than 3 digits match names only") << u"Ada"_qs << u"08031234567"_qs << u"08"_qs << false;
    QTest::newRow("08 in a name") << u"Shop 08"_qs << QString() << u"08"_qs << true;
    QTest::newRow("no phone") << u"Ada"_qs << QString() << u"8031"_qs << false;
    QTest::newRow("only one zero dropped") << u"Ada"_qs << u"0031234"_qs << u"00312"_qs << true;
}

void CatalogTest::customerMatching() {
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    PosCustomer c;
    c.name = name;
    if (!phone.isEmpty()) c.phone = phone;
    QCOMPARE(c.matches(query), matches);
}

// unit with an unknown key gives the base unit, named after the product's unit name, with factor 1
// and no price or barcode. allUnits lists the base unit first, then the product's own units.
void CatalogTest::unitsOfAProduct() {
    const auto rice = pos_test::catalog()->product(101);
    QCOMPARE(rice->unit(u"ctn"_qs).name, u"Carton"_qs);
    const SaleUnit fallback = rice->unit(u"pallet"_qs);
    QVERIFY(fallback.isBase());
    QCOMPARE(fallback.name, u"Bag"_qs);
    QCOMPARE(fallback.factor, 1.0);
    QVERIFY(!fallback.price && !fallback.barcode);
    QCOMPARE(rice->unit(u"base"_qs), rice->baseUnit());
    const auto all = rice->allUnits();
    QCOMPARE(all.size(), size_t(2));
    QVERIFY(all[0].isBase());
    QCOMPARE(all[1].key, u"ctn"_qs);
}

// Adds a group with the wholesale level and 10% off, and the first customer is in it. For that
// customer, rice costs wholesale 80 less 10%, 72. A carton costs 80 × 6 = 480 less 10%, 432,
// instead of the carton's retail 550. A special price, 40 on water, is taken as it is, without the
// group discount.
void CatalogTest::priceForACustomer() {
    auto c = pos_test::catalog([](boost::json::object& json) {
        json["groups"] = kit::json::parse(R"([{"id": 1, "price_level": "wholesale", "discount_percent": 10}])");
    });
    const auto rice = c->product(101);
    const PosCustomer* ada = c->customers[0].get();
    QCOMPARE(c->priceFor(*rice, u"base"_qs, nullptr, false), 100.0);
    QCOMPARE(c->priceFor(*rice, u"ctn"_qs, nullptr, false), 550.0);
    QCOMPARE(c->priceFor(*rice, u"base"_qs, ada, false), 72.0);  // wholesale 80 less 10%
    QCOMPARE(c->priceFor(*rice, u"ctn"_qs, ada, false), 432.0);  // 80 x 6 less 10%
    QCOMPARE(c->priceFor(*c->product(104), u"base"_qs, ada, false), 40.0);  // her special price
}

MOXA_TEST(CatalogTest);
#include "tst_catalog.moc"
