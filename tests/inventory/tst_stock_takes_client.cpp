#include "app/inventory/stock_takes_client.h"
#include "await.h"
#include "fake_service.h"
#include "test_registry.h"

#include <QTest>

using kit_test::Answer;
using kit_test::Compression;

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class StockTakesClientTest : public QObject {
    Q_OBJECT
private slots:
    void everythingIsReadWhole_data();
    void everythingIsReadWhole();
    void failures_data();
    void failures();
};

namespace {

// A stock take of everything: a line for each of `lines` products.
QByteArray everything(int lines) {
    QByteArray text = R"({"stock_take":{"id":7,"reference":"ST-0007","status":"counting","category":null,"lines":[)";
    for (int n = 1; n <= lines; ++n) {
        if (n > 1) text += ',';
        text += R"({"id":)" + QByteArray::number(n) + R"(,"name":"Product )" + QByteArray::number(n) +
                R"(","sku":"SKU-)" + QByteArray::number(n) + R"(","unit":"pcs","expected":)" +
                QByteArray::number(n % 40) + R"(,"unit_barcodes":[{"barcode":"C)" + QByteArray::number(n) +
                R"(","factor":12}],"expected_serials":[]})";
    }
    return text + "]}}";
}

}  // namespace

void StockTakesClientTest::everythingIsReadWhole_data() {
    QTest::addColumn<QByteArray>("coding");
    QTest::newRow("plain") << QByteArray();
    QTest::newRow("gzip") << QByteArray("gzip");
    QTest::newRow("deflate without the zlib header") << QByteArray("raw deflate");
}

// Packed or not, the whole stock take comes back as its record.
void StockTakesClientTest::everythingIsReadWhole() {
    QFETCH(QByteArray, coding);
    const QByteArray body = everything(20000);
    Answer answer = Answer::raw(200, body, "application/json");
    if (coding == "gzip") answer.compressed(Compression::Gzip);
    if (coding == "raw deflate") answer.compressed(Compression::RawDeflate);
    kit_test::FakeService service;
    service.on("GET", u"inventory/stock-takes/7"_qs, answer);
    auto api = std::make_shared<ApiClient>(service.url());

    const StockTake take = kit_test::await(stock_takes_client::fetchTake(api, 7));
    QCOMPARE(take.reference, u"ST-0007"_qs);
    QVERIFY(take.counting());
    QCOMPARE(take.lines.size(), 20000);
    QCOMPARE(take.lines.last().name, u"Product 20000"_qs);
    const QList<std::pair<QString, double>> units{{u"C20000"_qs, 12.0}};
    QVERIFY(take.lines.last().unitBarcodes == units);
    QCOMPARE(service.count("GET", u"inventory/stock-takes/7"_qs), 1);
    QCOMPARE(service.last().header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

void StockTakesClientTest::failures_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("record");  // a record error, else a service failure
    QTest::addColumn<QString>("message");
    QTest::newRow("not found") << QByteArray(R"({"message":""})") << 404 << false << u"That could not be found."_qs;
    QTest::newRow("no stock take in the answer") << QByteArray(R"({"data":[]})") << 200 << true << QString();
    QTest::newRow("a line of the wrong kind") << QByteArray(R"({"stock_take":{"id":7,"lines":[{"id":1,"expected":"x"}]}})")
                                              << 200 << true << QString();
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
    api->setAnswerLimit(1 << 20);
    const std::exception_ptr error = kit_test::awaitError(stock_takes_client::fetchTake(api, 7));
    QVERIFY(error);
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        QVERIFY(!record);
        QCOMPARE(e.message(), message);
        QCOMPARE(e.status(), std::optional<int>(status));
    } catch (const kit::RecordError&) {
        QVERIFY(record);
    }
}

MOXA_TEST(StockTakesClientTest);
#include "tst_stock_takes_client.moc"
