// The till's own area clients over the fake service, without widgets: the register shift and the
// business's receipt logo.
#include "app/core/business_client.h"
#include "app/core/providers.h"
#include "app/pos/register_client.h"
#include "await.h"
#include "fake_service.h"
#include "kit/container/errors.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>
#include <memory>

// Three data-driven tests: reading the register answer, reading an open shift's card, and what
// each shift or logo change sends and returns.
class TillClientsTest : public QObject {
    Q_OBJECT
private slots:
    void theRegisterAnswerIsRead_data();
    void theRegisterAnswerIsRead();
    void theOpenShiftIsReadLeniently_data();
    void theOpenShiftIsReadLeniently();
    void shiftChangesSendTheirAmounts_data();
    void shiftChangesSendTheirAmounts();
};

namespace {

using kit_test::Answer;

// Members are built in declaration order, so api is made from the service's address, and the
// container that overrides the api provider with it comes after both. Each test or case makes its
// own fixture, so nothing carries over.
struct TillClientsFixture {
    kit_test::FakeService service;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    kit::Container container{{providers::apiClientProvider.overrideWithValue(api)}};
};

// Renders the register state as "shift <reference>" or "no shift", then a bar, then the tills as
// "<id> <name>" joined by commas. For example, tills 3 Front and 4 Back without a shift give "no
// shift|3 Front,4 Back".
QCoro::Task<QString> readRegister(TillClientsFixture* f) {
    auto request = RegisterClient(f->container).current();
    const RegisterState state = co_await std::move(request);
    QStringList tills;
    for (const CashTill& till : state.tills) tills << QString::number(till.id) + u' ' + till.name;
    co_return (state.shift ? QStringLiteral("shift ") + state.shift->reference : QStringLiteral("no shift")) + u'|' + tills.join(u',');
}

// An open shift as read, one "key=value" per field.
QString shiftRead(const OpenShift& shift) {
    // The 'g' format with 12 significant digits prints 5000 as "5000" and 2500.5 as "2500.5", so
    // whole and half amounts compare without trailing zeros.
    const auto number = [](double value) { return QString::number(value, 'g', 12); };
    QStringList methods;
    // The methods are listed in the order the shift holds them, which is how the test sees that
    // the order sent is kept.
    for (const ShiftMethodTotal& total : shift.byMethod) methods << total.method + u':' + number(total.amount);
    // salesCount is appended as it stands, with no number formatting, which is why a text count
    // such as "many" can show up in the line.
    return QStringList{QStringLiteral("id=") + QString::number(shift.id), QStringLiteral("reference=") + shift.reference,
                       QStringLiteral("opened=") + (shift.openedAt ? shift.openedAt->toString(Qt::ISODate) : QStringLiteral("none")),
                       QStringLiteral("till=") + shift.till.value_or(QStringLiteral("none")),
                       QStringLiteral("hidden=") + (shift.totalsHidden ? QStringLiteral("yes") : QStringLiteral("no")), QStringLiteral("float=") + number(shift.openingFloat),
                       QStringLiteral("cash=") + number(shift.cashSales) + u'-' + number(shift.cashRefunds),
                       QStringLiteral("expected=") + number(shift.expected), QStringLiteral("sales=") + shift.salesCount + u'/' + number(shift.salesTotal),
                       QStringLiteral("methods=") + methods.join(u',')}
        .join(u' ');
}

// One change of the shift or of the business: what it gave back.
QCoro::Task<QString> runChange(TillClientsFixture* f, QString change) {
    if (change == u"open") {
        // Opens with a float of 5000 on till 3; the expected body is opening_float 5000.0 and
        // money_account_id 3.
        auto request = RegisterClient(f->container).open(5000, 3);
        co_await std::move(request);
        co_return QStringLiteral("opened");
    }
    if (change == u"open without a till") {
        // With no till, money_account_id must still be sent, as null, beside a float of 0.
        auto request = RegisterClient(f->container).open(0, std::nullopt);
        co_await std::move(request);
        co_return QStringLiteral("opened");
    }
    if (change == u"close") {
        // Closes shift 8 with 12500.5 counted, which goes to "register/8/close" with only
        // counted_cash in the body.
        auto request = RegisterClient(f->container).close(8, 12500.5);
        const ClosedShift closed = co_await std::move(request);
        // A full answer gives "closed -500 of 13000.5 counted 12500.5", where the expected cash
        // arrived as the text "13000.5". An answer without a usable shift gives zeros.
        co_return QStringLiteral("closed %1 of %2 counted %3").arg(closed.difference).arg(closed.expectedCash).arg(closed.countedCash);
    }
    // Any other change name falls through to setting the receipt logo, so "logo" in the data only
    // has to match no earlier name.
    auto request = BusinessClient(f->container).setReceiptLogo(QStringLiteral("classic"));
    co_await std::move(request);
    co_return QStringLiteral("logo set");
}

}  // namespace

// GET "register": the open shift or none, and the tills read leniently (what is no till is skipped).
void TillClientsTest::theRegisterAnswerIsRead_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("read");
    // The "x" entry is not an object and is skipped, and the id "4" sent as text still reads as 4.
    QTest::newRow("no shift, two tills") << R"({"register":null,"tills":[{"id":3,"name":"Front"},"x",{"id":"4","name":"Back"}]})"
                                         << "no shift|3 Front,4 Back";
    QTest::newRow("an open shift") << R"({"register":{"id":8,"reference":"SH-8"},"tills":[]})" << "shift SH-8|";
    // A register value that is not an object still yields a shift, with an empty reference, hence
    // "shift |".
    QTest::newRow("a shift that is no object still counts as open") << R"({"register":"open"})" << "shift |";
    QTest::newRow("tills that are no list") << R"({"tills":{"id":3}})" << "no shift|";
    // An empty till object still counts, as id 0 with an empty name, which leaves the trailing
    // space in "0 ".
    QTest::newRow("a till without its keys") << R"({"tills":[{}]})" << "no shift|0 ";
}

void TillClientsTest::theRegisterAnswerIsRead() {
    QFETCH(QString, answer);
    QFETCH(QString, read);
    TillClientsFixture f;
    // The answer text is parsed and served unchanged, so a malformed shape reaches the client
    // exactly as written in the row.
    f.service.on("GET", QStringLiteral("register"), Answer::json(200, kit::json::parse(answer.toUtf8())));
    QCOMPARE(kit_test::await(readRegister(&f)), read);
}

// The open shift's card reads: numbers or number texts, texts or numbers in their text form, the
// opening time only when it parses, the methods in the order sent.
void TillClientsTest::theOpenShiftIsReadLeniently_data() {
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QString>("read");
    // Shows the lenient readings: the float given as text reads as 5000, the method "transfer"
    // with the value "x" reads as 0, and card, cash, transfer stay in the order sent.
    QTest::newRow("everything sent")
        << R"({"id":8,"reference":"SH-8","opened_at":"2026-03-14T07:00:00","till":"Front","summary":{"float":"5000","cash_sales":2500.5,)"
           R"("cash_refunds":100,"expected":7400.5,"sales_count":4,"sales_total":30500,"by_method":{"card":2000,"cash":"2500.5","transfer":"x"}}})"
        << "id=8 reference=SH-8 opened=2026-03-14T07:00:00 till=Front hidden=no float=5000 cash=2500.5-100 expected=7400.5 sales=4/30500 "
           "methods=card:2000,cash:2500.5,transfer:0";
    // An empty object reads as all defaults: id 0, no opening time, no till, not hidden and every
    // amount 0.
    QTest::newRow("nothing sent") << R"({})"
                                  << "id=0 reference= opened=none till=none hidden=no float=0 cash=0-0 expected=0 sales=0/0 methods=";
    // The id "9" as text reads as 9 and the reference 12 as "12". The unparsable opening time and
    // a null till both read as none. A totals_hidden of text "true" does not hide, and by_method
    // as an array gives no methods.
    QTest::newRow("odd kinds") << R"({"id":"9","reference":12,"opened_at":"yesterday","till":null,"totals_hidden":"true",)"
                                  R"("summary":{"sales_count":null,"by_method":[1]}})"
                               << "id=9 reference=12 opened=none till=none hidden=no float=0 cash=0-0 expected=0 sales=0/0 methods=";
    // The id 8.9 reads as 8, the till 3 as the text "3", and a summary that is a string leaves
    // every amount and the count at zero.
    QTest::newRow("totals hidden, a till that is a number, a count that is text")
        << R"({"totals_hidden":true,"till":3,"summary":"none","id":8.9})"
        << "id=8 reference= opened=none till=3 hidden=yes float=0 cash=0-0 expected=0 sales=0/0 methods=";
    QTest::newRow("a count as text") << R"({"summary":{"sales_count":"many"}})"
                                     << "id=0 reference= opened=none till=none hidden=no float=0 cash=0-0 expected=0 sales=many/0 methods=";
}

void TillClientsTest::theOpenShiftIsReadLeniently() {
    QFETCH(QString, shift);
    QFETCH(QString, read);
    // The same JSON is checked twice: once through OpenShift::fromJson directly and once inside a
    // register answer, and both must render the same line.
    QCOMPARE(shiftRead(OpenShift::fromJson(kit::json::parse(shift.toUtf8()).as_object())), read);
    // The register answer carries it as read.
    TillClientsFixture f;
    // The shift object is wrapped under "register", the key that current() reads the shift from.
    f.service.on("GET", QStringLiteral("register"), Answer::json(200, {{"register", kit::json::parse(shift.toUtf8())}}));
    auto request = RegisterClient(f.container).current();
    const RegisterState state = kit_test::await(std::move(request));
    QVERIFY(state.shift);
    QCOMPARE(shiftRead(*state.shift), read);
}

// Opening, closing and the receipt logo: where each goes, what it sends, what it gives back; a
// refusal goes on as the service said it.
void TillClientsTest::shiftChangesSendTheirAmounts_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");
    const auto written = [](const boost::json::object& body) { return QString::fromUtf8(kit::json::write(body)); };
    QTest::newRow("a shift opened on a till")
        << "open" << QByteArray("POST") << "register" << R"({"register":{"id":8}})"
        << written({{"opening_float", 5000.0}, {"money_account_id", 3}}) << "opened";
    QTest::newRow("a shift opened without a till") << "open without a till" << QByteArray("POST") << "register" << R"({})"
                                                   << written({{"opening_float", 0.0}, {"money_account_id", nullptr}}) << "opened";
    QTest::newRow("a shift closed") << "close" << QByteArray("POST") << "register/8/close"
                                    << R"({"register":{"difference":-500,"expected_cash":"13000.5","counted_cash":12500.5}})"
                                    << written({{"counted_cash", 12500.5}}) << "closed -500 of 13000.5 counted 12500.5";
    QTest::newRow("a closing answer without the shift") << "close" << QByteArray("POST") << "register/8/close" << R"({"message":"Done."})"
                                                        << written({{"counted_cash", 12500.5}}) << "closed 0 of 0 counted 0";
    QTest::newRow("a closed shift that is no object") << "close" << QByteArray("POST") << "register/8/close" << R"({"register":[1]})"
                                                      << written({{"counted_cash", 12500.5}}) << "closed 0 of 0 counted 0";
    QTest::newRow("the receipt logo") << "logo" << QByteArray("PUT") << "business/receipt-logo" << R"({})"
                                      << written({{"receipt_logo", "classic"}}) << "logo set";
}

void TillClientsTest::shiftChangesSendTheirAmounts() {
    QFETCH(QString, change);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(QString, body);
    QFETCH(QString, result);
    TillClientsFixture f;
    // The change first runs against a 200 answer built from the row's JSON text.
    f.service.on(method, path, Answer::json(200, kit::json::parse(answer.toUtf8())));
    QCOMPARE(kit_test::await(runChange(&f, change)), result);
    // Exactly one request must reach the method and path; a count of 0 or 2 fails.
    QCOMPARE(f.service.count(method, path), 1);
    // The body is compared as written text against the row's expected object, so 5000.0 and
    // 12500.5 must be written just as the client writes them.
    QCOMPARE(QString::fromUtf8(f.service.last().body), body);

    // A fresh fixture answers the same route with 422 for every change, the logo included. The
    // service's message must come out unchanged as the error text.
    TillClientsFixture refused;
    refused.service.on(method, path, Answer::json(422, {{"message", "A shift is open already."}}));
    QCOMPARE(kit::errorText(kit_test::awaitError(runChange(&refused, change))), QStringLiteral("A shift is open already."));
}

MOXA_TEST(TillClientsTest);
#include "tst_till_clients.moc"
