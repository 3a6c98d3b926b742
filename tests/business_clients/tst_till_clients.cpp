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

class TillClientsTest : public QObject {
    Q_OBJECT
private slots:
    void theRegisterAnswerIsRead_data();
    void theRegisterAnswerIsRead();
    void shiftChangesSendTheirAmounts_data();
    void shiftChangesSendTheirAmounts();
};

namespace {

using kit_test::Answer;

struct TillClientsFixture {
    kit_test::FakeService service;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    kit::Container container{{providers::apiClientProvider.overrideWithValue(api)}};
};

QCoro::Task<QString> readRegister(TillClientsFixture* f) {
    auto request = RegisterClient(f->container).current();
    const RegisterState state = co_await std::move(request);
    QStringList tills;
    for (const CashTill& till : state.tills) tills << QString::number(till.id) + u' ' + till.name;
    const QString shift = state.shift ? QStringLiteral("shift ") + kit::json::textFormOf(*state.shift, "reference") : QStringLiteral("no shift");
    co_return shift + u'|' + tills.join(u',');
}

// One change of the shift or of the business: what it gave back.
QCoro::Task<QString> runChange(TillClientsFixture* f, QString change) {
    if (change == u"open") {
        auto request = RegisterClient(f->container).open(5000, 3);
        co_await std::move(request);
        co_return QStringLiteral("opened");
    }
    if (change == u"open without a till") {
        auto request = RegisterClient(f->container).open(0, std::nullopt);
        co_await std::move(request);
        co_return QStringLiteral("opened");
    }
    if (change == u"close") {
        auto request = RegisterClient(f->container).close(8, 12500.5);
        const boost::json::object closed = co_await std::move(request);
        co_return QStringLiteral("closed ") + kit::json::textFormOf(closed, "difference");
    }
    auto request = BusinessClient(f->container).setReceiptLogo(QStringLiteral("classic"));
    co_await std::move(request);
    co_return QStringLiteral("logo set");
}

}  // namespace

// GET "register": the open shift or none, and the tills read leniently (what is no till is skipped).
void TillClientsTest::theRegisterAnswerIsRead_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("read");
    QTest::newRow("no shift, two tills") << R"({"register":null,"tills":[{"id":3,"name":"Front"},"x",{"id":"4","name":"Back"}]})"
                                         << "no shift|3 Front,4 Back";
    QTest::newRow("an open shift") << R"({"register":{"id":8,"reference":"SH-8"},"tills":[]})" << "shift SH-8|";
    QTest::newRow("a shift that is no object still counts as open") << R"({"register":"open"})" << "shift null|";
    QTest::newRow("tills that are no list") << R"({"tills":{"id":3}})" << "no shift|";
    QTest::newRow("a till without its keys") << R"({"tills":[{}]})" << "no shift|0 ";
}

void TillClientsTest::theRegisterAnswerIsRead() {
    QFETCH(QString, answer);
    QFETCH(QString, read);
    TillClientsFixture f;
    f.service.on("GET", QStringLiteral("register"), Answer::json(200, kit::json::parse(answer.toUtf8())));
    QCOMPARE(kit_test::await(readRegister(&f)), read);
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
    QTest::newRow("a shift closed") << "close" << QByteArray("POST") << "register/8/close" << R"({"register":{"difference":-500}})"
                                    << written({{"counted_cash", 12500.5}}) << "closed -500";
    QTest::newRow("a closing answer without the shift") << "close" << QByteArray("POST") << "register/8/close" << R"({"message":"Done."})"
                                                        << written({{"counted_cash", 12500.5}}) << "closed null";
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
    f.service.on(method, path, Answer::json(200, kit::json::parse(answer.toUtf8())));
    QCOMPARE(kit_test::await(runChange(&f, change)), result);
    QCOMPARE(f.service.count(method, path), 1);
    QCOMPARE(QString::fromUtf8(f.service.last().body), body);

    TillClientsFixture refused;
    refused.service.on(method, path, Answer::json(422, {{"message", "A shift is open already."}}));
    QCOMPARE(kit::errorText(kit_test::awaitError(runChange(&refused, change))), QStringLiteral("A shift is open already."));
}

MOXA_TEST(TillClientsTest);
#include "tst_till_clients.moc"
