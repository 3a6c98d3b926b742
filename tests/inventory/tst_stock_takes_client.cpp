/*
 * Runs the stock-take client against a fake HTTP service. Each case registers a canned answer for
 * one method and path, then drives a client call to its end with kit_test::await. It then checks
 * what the call returned or threw, and what request reached the service. The reads cover a large
 * take read whole under each compression, which failure type each bad answer raises, and a page
 * read together with its categories. The writes cover the body sent, the result, and the changes
 * announced on RecordChanges, which ClientFixture records as text in the order they come.
 */
#include "app/inventory/stock_takes_client.h"
#include "await.h"
#include "fake_service.h"
#include "kit/async/outcome.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>

using kit_test::Answer;
using kit_test::Compression;

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class StockTakesClientTest : public QObject {
    Q_OBJECT
private slots:
    // Each slot has a _data partner; QTest runs the slot once per row added there, and the slot
    // reads the row back with QFETCH.
    void everythingIsReadWhole_data();
    void everythingIsReadWhole();
    void failures_data();
    void failures();
    void pagesAndTheirCategories_data();
    void pagesAndTheirCategories();
    void writesTellWhatChanged_data();
    void writesTellWhatChanged();
};

namespace {

// A stock take of everything: a line for each of `lines` products.
QByteArray everything(int lines) {
    // The fixed head gives status "counting" and a null category, which everythingIsReadWhole
    // relies on when it checks take.counting().
    QByteArray text = R"({"stock_take":{"id":7,"reference":"ST-0007","status":"counting","category":null,"lines":[)";
    // For n = 3 this appends {"id":3,"name":"Product
    // 3","sku":"SKU-3","unit":"pcs","expected":3,"unit_barcodes":[{"barcode":"C3","factor":12}],"expected_serials":[]}.
    for (int n = 1; n <= lines; ++n) {
        // A comma goes before every line but the first, so the array stays valid JSON for any
        // count, including 0.
        if (n > 1) text += ',';
        text += R"({"id":)" + QByteArray::number(n) + R"(,"name":"Product )" + QByteArray::number(n) +
                R"(","sku":"SKU-)" + QByteArray::number(n) + R"(","unit":"pcs","expected":)" +
                QByteArray::number(n % 40) + R"(,"unit_barcodes":[{"barcode":"C)" + QByteArray::number(n) +
                R"(","factor":12}],"expected_serials":[]})";
    }
    // Closes, in order, the lines array, the stock_take object and the outer object.
    return text + "]}}";
}

// A bare take with id 5 and reference "ST-0005" and no lines. The write rows expect "ST-0005" as
// the result and "stock_take:5" as the change.
boost::json::object takeJson(const char* status) {
    return {{"id", 5}, {"reference", "ST-0005"}, {"status", status}, {"lines", boost::json::array{}}};
}

// The business client on a fake service and the notice of changed records; every change told is
// noted as "kind:id" ("kind:-" for a new record), ":shown" added when the view shows it already.
struct ClientFixture {
    kit_test::FakeService service;
    // Built on the fake service's URL, so every request the client makes lands on the routes a
    // case registered.
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    std::shared_ptr<RecordChanges> changes = std::make_shared<RecordChanges>();
    // Members initialise in declaration order, so api and changes already exist when the client is
    // built from them.
    StockTakesClient client{api, changes};
    // Stands for the screen that shows a change. It is also the connection's context object, so
    // the lambda is dropped with the fixture.
    QObject view;
    QStringList told;

    ClientFixture() {
        QObject::connect(changes.get(), &RecordChanges::changed, &view, [this](const RecordChange& change) {
            // For example, kind "stock_take" with id 5 gives "stock_take:5", and a change with no
            // id gives "stock_take:-".
            QString line = change.kind + u':' + (change.id ? QString::number(*change.id) : QStringLiteral("-"));
            // ":shown" is added only when shownBy points at this fixture's view, and ":other" when
            // it points at anything else. With no shownBy, nothing is added.
            if (change.shownBy) line += change.shownBy == &view ? QStringLiteral(":shown") : QStringLiteral(":other");
            told << line;
        });
    }
};

// What a write answered: "reference|message" of the stock take, or the service's sentence, or
// "unreadable" for an answer whose stock take does not read.
QCoro::Task<QString> runWrite(ClientFixture* f, int write) {
    // A record error is checked before a service refusal. Otherwise the result is the reference
    // and the message, with "none" when the answer carried no message, e.g. "ST-0005|none" for a
    // cancel.
    const auto said = [](kit::Outcome<StepAnswer<StockTake>>& outcome) {
        if (outcome.failedWith<kit::RecordError>()) return QStringLiteral("unreadable");
        if (const auto refusal = outcome.failure<ApiException>()) return refusal->message();
        return outcome->record.reference + u'|' + outcome->message.value_or(QStringLiteral("none"));
    };
    if (write == 0) {
        // start answers a StockTake, not a StepAnswer, so this path has no message. Branch 2 with
        // no category is what the rows expect as the body {"branch_id":2,"category_id":null}.
        kit::Outcome<StockTake> started = co_await kit::outcomeOf(f->client.start(2, std::nullopt));
        if (started.failedWith<kit::RecordError>()) co_return QStringLiteral("unreadable");
        if (const auto refusal = started.failure<ApiException>()) co_return refusal->message();
        co_return started->reference;
    }
    if (write == 3) {
        // Counts keyed by line id as a string. The row expects this body to be sent exactly as
        // {"counts":{"11":{"counted":7.0}}}.
        boost::json::object body{{"counts", {{"11", {{"counted", 7.0}}}}}};
        // putCounts is called on the api, not through the client, and its row expects no change to
        // be told.
        kit::Outcome<void> saved = co_await kit::outcomeOf(stock_takes_client::putCounts(f->api, 5, body));
        if (const auto refusal = saved.failure<ApiException>()) co_return refusal->message();
        co_return QStringLiteral("saved");
    }
    // The view is passed as the one that shows the change, which is why completed and cancelled
    // rows expect ":shown".
    const QPointer<const QObject> shownBy(&f->view);
    // A named task: g++ 12 destroys a temporary of a conditional inside co_await twice.
    auto request = write == 1 ? f->client.complete(5, shownBy) : f->client.cancel(5, shownBy);
    // outcomeOf turns a thrown failure into an Outcome, so the said lambda can test its type
    // rather than catch it.
    kit::Outcome<StepAnswer<StockTake>> finished = co_await kit::outcomeOf(std::move(request));
    co_return said(finished);
}

}  // namespace

void StockTakesClientTest::everythingIsReadWhole_data() {
    QTest::addColumn<QByteArray>("coding");
    // An empty coding means the answer is sent unpacked.
    QTest::newRow("plain") << QByteArray();
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate without the zlib header") << QByteArray("raw deflate");
}

// Packed or not, the whole stock take comes back as its record.
void StockTakesClientTest::everythingIsReadWhole() {
    QFETCH(QByteArray, coding);
    // 20000 lines is the same body the failures row refuses under a 1 << 20 byte limit. No limit
    // is set on this api, and the test expects it read whole.
    const QByteArray body = everything(20000);
    Answer answer = Answer::raw(200, body, "application/json");
    // The fake service packs the answer itself; the client has to unpack it to read the take.
    if (coding == "gzip") answer.compressed(Compression::Gzip);
    if (coding == "raw deflate") answer.compressed(Compression::RawDeflate);
    kit_test::FakeService service;
    service.on("GET", u"inventory/stock-takes/7"_qs, answer);
    auto api = std::make_shared<ApiClient>(service.url());

    const StockTake take = kit_test::await(stock_takes_client::fetchTake(api, 7));
    QCOMPARE(take.reference, u"ST-0007"_qs);
    QVERIFY(take.counting());
    // Checking both the count and the last line's name shows that the whole array was read, not a
    // prefix of it.
    QCOMPARE(take.lines.size(), 20000);
    QCOMPARE(take.lines.last().name, u"Product 20000"_qs);
    const QList<std::pair<QString, double>> units{{u"C20000"_qs, 12.0}};
    QVERIFY(take.lines.last().unitBarcodes == units);
    // Exactly one GET: the read did not ask twice.
    QCOMPARE(service.count("GET", u"inventory/stock-takes/7"_qs), 1);
    // The client offers both encodings on every row, the plain one included.
    QCOMPARE(service.last().header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

void StockTakesClientTest::failures_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // true: a kit::RecordError is expected. false: an ApiException carrying the message and status
    // of the same row.
    QTest::addColumn<bool>("record");  // a record error, else a service failure
    QTest::addColumn<QString>("message");
    // The service's message is empty, yet the row expects the client's own sentence for a 404.
    QTest::newRow("not found") << QByteArray(R"({"message":""})") << 404 << false << u"That could not be found."_qs;
    // A 200 with no stock_take object must still fail, as a record error rather than a service
    // failure.
    QTest::newRow("no stock take in the answer") << QByteArray(R"({"data":[]})") << 200 << true << QString();
    // "expected" is a string where a number is read, so the whole take fails to read.
    QTest::newRow("a line of the wrong kind") << QByteArray(R"({"stock_take":{"id":7,"lines":[{"id":1,"expected":"x"}]}})")
                                              << 200 << true << QString();
    // The body unpacks to more than the 1 << 20 bytes set in failures(), and the row expects an
    // ApiException with status 200.
    QTest::newRow("past the client's limit") << everything(20000) << 200 << false
                                             << u"The server's answer is too large to read: it unpacks to more than 1 MB."_qs;
}

void StockTakesClientTest::failures() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, record);
    QFETCH(QString, message);
    kit_test::FakeService service;
    service.on("GET", u"inventory/stock-takes/7"_qs, Answer::raw(status, body, "application/json"));
    auto api = std::make_shared<ApiClient>(service.url());
    // 1 << 20 is 1,048,576 bytes, the "1 MB" named in the too-large message.
    api->setAnswerLimit(1 << 20);
    const std::exception_ptr error = kit_test::awaitError(stock_takes_client::fetchTake(api, 7));
    QVERIFY(error);
    try {
        // Rethrowing lets the catch clauses pick the failure type, and each clause checks that the
        // row expected that type.
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        QVERIFY(!record);
        QCOMPARE(e.message(), message);
        // The status comes from the answer even when the refusal is the client's own, as in the
        // too-large row, where it is 200.
        QCOMPARE(e.status(), std::optional<int>(status));
    } catch (const kit::RecordError&) {
        QVERIFY(record);
    }
}

void StockTakesClientTest::pagesAndTheirCategories_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("read");  // "references|has more|categories", or "unreadable"
    // No lines key: the page rows read takes without their lines.
    const QByteArray take(R"({"id":5,"reference":"ST-0005","status":"counting"})");
    QTest::newRow("a page with its categories")
        << QByteArray(R"({"items":[)" + take + R"(],"has_more":true,"categories":[{"id":4,"name":"Drinks"}]})") << "ST-0005|more|4 Drinks";
    // With no categories key, the categories part is empty, so the expected text ends in '|'.
    QTest::newRow("no categories: none to offer") << QByteArray(R"({"items":[)" + take + R"(],"has_more":false})") << "ST-0005|last|";
    // A take with a string id fails the whole page, and its categories are not answered either.
    QTest::newRow("a stock take that does not read: neither is answered")
        << QByteArray(R"({"items":[{"id":"x"}],"categories":[{"id":4,"name":"Drinks"}]})") << "unreadable";
}

// GET "inventory/stock-takes" with the page asked; the page and the categories are read together.
void StockTakesClientTest::pagesAndTheirCategories() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, read);
    ClientFixture f;
    f.service.on("GET", u"inventory/stock-takes"_qs, Answer::raw(200, answer, "application/json"));
    kit::Outcome<StockTakesPage> page = kit_test::await(kit::outcomeOf(f.client.page(3)));
    // The page asked goes to the service as the "page" query value.
    QCOMPARE(f.service.last().queryValue(u"page"_qs), u"3"_qs);
    if (read == u"unreadable") {
        QVERIFY(page.failedWith<kit::RecordError>());
        return;
    }
    QVERIFY(page.ok());
    QStringList references, categories;
    for (const StockTake& take : page->takes.items) references << take.reference;
    for (const IdName& category : page->categories) categories << QString::number(category.id) + u' ' + category.name;
    // Rebuilds the same "references|more-or-last|categories" text the row holds, so one comparison
    // covers the takes, hasMore and the categories.
    QCOMPARE(references.join(u',') + u'|' + (page->takes.hasMore ? u"more"_qs : u"last"_qs) + u'|' + categories.join(u','), read);
    // Reading a page tells no change.
    QVERIFY(f.told.isEmpty());
}

void StockTakesClientTest::writesTellWhatChanged_data() {
    QTest::addColumn<int>("write");  // 0 start, 1 complete, 2 cancel, 3 the counts
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");  // sent; empty for none
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("told");
    // This answer carries a message, so the row's result is "ST-0005|Stock updated.".
    const QByteArray completed = R"({"stock_take":)" + kit::json::write(takeJson("completed")) + R"(,"message":"Stock updated."})";
    // No message here, so the result falls back to "none".
    const QByteArray cancelled = R"({"stock_take":)" + kit::json::write(takeJson("cancelled")) + "}";
    const QByteArray refusal(R"({"message":"A count is already running here."})");
    // A created take has no id in the change told, hence "stock_take:-", even though the answer
    // names id 5.
    QTest::newRow("a new stock take") << 0 << QByteArray("POST") << "inventory/stock-takes" << QByteArray(R"({"branch_id":2,"category_id":null})")
                                      << 201 << QByteArray(R"({"stock_take":)" + kit::json::write(takeJson("counting")) + "}") << "ST-0005"
                                      << QStringList{"stock_take:-"};
    // The answer "{}" has no stock take, so the result is "unreadable", but the row still expects
    // the new record to be told.
    QTest::newRow("a new stock take the answer does not name") << 0 << QByteArray("POST") << "inventory/stock-takes"
                                                               << QByteArray(R"({"branch_id":2,"category_id":null})") << 201 << QByteArray("{}")
                                                               << "unreadable" << QStringList{"stock_take:-"};
    // A 422 answers with the service's sentence, and nothing is told.
    QTest::newRow("a start refused") << 0 << QByteArray("POST") << "inventory/stock-takes" << QByteArray(R"({"branch_id":2,"category_id":null})")
                                     << 422 << refusal << "A count is already running here." << QStringList{};
    QTest::newRow("completed") << 1 << QByteArray("POST") << "inventory/stock-takes/5/complete" << QByteArray() << 200 << completed
                               << "ST-0005|Stock updated." << QStringList{"stock_take:5:shown"};
    QTest::newRow("cancelled, without a sentence") << 2 << QByteArray("POST") << "inventory/stock-takes/5/cancel" << QByteArray() << 200
                                                   << cancelled << "ST-0005|none" << QStringList{"stock_take:5:shown"};
    // The answer has no stock take, yet "stock_take:5" is expected. There is no ":shown" suffix,
    // unlike the completed row, whose answer reads.
    QTest::newRow("completed, an answer that does not read: told all the same")
        << 1 << QByteArray("POST") << "inventory/stock-takes/5/complete" << QByteArray() << 200 << QByteArray(R"({"message":"Done."})")
        << "unreadable" << QStringList{"stock_take:5"};
    QTest::newRow("a completion refused") << 1 << QByteArray("POST") << "inventory/stock-takes/5/complete" << QByteArray() << 422 << refusal
                                          << "A count is already running here." << QStringList{};
    // Saving counts tells no change.
    QTest::newRow("the counts") << 3 << QByteArray("PUT") << "inventory/stock-takes/5/counts"
                                << QByteArray(R"({"counts":{"11":{"counted":7.0}}})") << 200 << QByteArray("{}") << "saved" << QStringList{};
}

// Each write: what it sends, what it answers and which change it tells (none when refused).
void StockTakesClientTest::writesTellWhatChanged() {
    QFETCH(int, write);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    QFETCH(QStringList, told);
    ClientFixture f;
    // One route per row; a request to any other method or path is not answered by it.
    f.service.on(method, path, Answer::raw(status, answer, "application/json"));
    QCOMPARE(kit_test::await(runWrite(&f, write)), result);
    QCOMPARE(f.service.count(method, path), 1);
    // Complete and cancel rows expect an empty body: those POSTs send none.
    QCOMPARE(f.service.last().body, body);
    // Compares in order, so a change told twice or out of order fails the row.
    QCOMPARE(f.told, told);
}

MOXA_TEST(StockTakesClientTest);
#include "tst_stock_takes_client.moc"
