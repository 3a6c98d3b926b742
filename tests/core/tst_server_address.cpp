// Changing the service address without the dialog: the client in place, the stored address with
// the build's default beside it, and the platform settings of the new address, in that order.
#include "app/core/providers.h"
#include "app/core/server_address.h"
#include "app_fixture.h"
#include "await.h"
#include "test_registry.h"

#include <QTest>

using kit_test::Answer;

class ServerAddressTest : public QObject {
    Q_OBJECT
private slots:
    void anAnswerIsPutInForce_data();
    void anAnswerIsPutInForce();
};

namespace {

QString storedAddress(const kit_test::FakePreferences& prefs) {
    const auto it = prefs.values.find(QStringLiteral("server_url"));
    if (it == prefs.values.end()) return QStringLiteral("none");
    const auto* text = std::get_if<QString>(&*it);
    return text ? *text : QStringLiteral("<not text>");
}

}  // namespace

void ServerAddressTest::anAnswerIsPutInForce_data() {
    QTest::addColumn<QString>("answer");  // "{other}" stands for the other service's address
    QTest::addColumn<QString>("inUse");   // "{other}" or "{first}", the address the test began on
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("configAsked");  // of the other service
    QTest::newRow("an address, trailing slashes dropped in use") << "{other}//" << "{other}" << "{other}//" << 1;
    QTest::newRow("no scheme changes nothing") << "shop.example.com" << "{first}" << "{first}" << 0;
    QTest::newRow("no host changes nothing") << "https://" << "{first}" << "{first}" << 0;
}

void ServerAddressTest::anAnswerIsPutInForce() {
    QFETCH(QString, answer);
    QFETCH(QString, inUse);
    QFETCH(QString, stored);
    QFETCH(int, configAsked);
    kit_test::AppFixture f;
    kit_test::FakeService other;
    other.on("GET", QStringLiteral("config"), Answer::json(200, {{"platform", {{"name", "Othershop"}}}}));
    f.start();
    (void)f.container->read(providers::platformProvider);  // the settings the page shows, as at the sign-in
    QVERIFY(f.waitForAnswers());
    const QString first = f.service.url();
    kit_test::await(f.storage->setServerUrl(first));
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("{other}"), other.url())
            .replace(QStringLiteral("{first}"), first);
    };
    const std::optional<QString> notKept = kit_test::await(server_address::use(*f.container, expand(answer)));
    QVERIFY(!notKept);
    QCOMPARE(server_address::current(*f.container), expand(inUse));
    QCOMPARE(f.api->serverUrl(), expand(inUse));
    QCOMPARE(storedAddress(*f.prefs), expand(stored));
    QCOMPARE(other.count("GET", QStringLiteral("config")), configAsked);
    if (configAsked) QCOMPARE(f.container->read(providers::platformProvider).name, QStringLiteral("Othershop"));

    // A store that cannot keep it: the address is in force all the same, and the sentence says so.
    if (!configAsked) return;
    kit_test::AppFixture failing;
    failing.start();
    other.clear("GET", QStringLiteral("config"));
    failing.prefs->failWrites = true;
    const std::optional<QString> said = kit_test::await(server_address::use(*failing.container, expand(answer)));
    QVERIFY(said && !said->isEmpty());
    QCOMPARE(failing.api->serverUrl(), expand(inUse));
}

MOXA_TEST(ServerAddressTest);
#include "tst_server_address.moc"
