/*
 * Checks when the app must update and when a newer build is on offer. The first cases test the
 * plain comparison version::isOlderVersion. The later cases read providers from a kit::Container
 * that compare the installed version, taken from the platform's VersionInfo, with a minimum and a
 * latest-app answer. Each case that needs an installed version registers VersionInfo in the
 * platform registry first. The no-op listen subscriptions keep the providers live while
 * kit_test::settle lets them recompute.
 */
#include "app/core/app_update.h"
#include "app/core/version.h"
#include "await.h"
#include "fake_clock.h"
#include "kit/json/json.h"
#include "platform/platform_services.h"
#include "platform/version_info.h"
#include "test_registry.h"
#include "update_addresses.h"

#include <QTest>

class VersionGateTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so a case that registers no VersionInfo has none to read, as
    // unreadableInstalledVersionBlocksNothing needs.
    void cleanup() { platform::registry().reset<platform::VersionInfo>(); }
    void olderVersion_data();
    void olderVersion();
    void gates_data();
    void gates();
    void unreadableInstalledVersionBlocksNothing();
    // The rows come from the shared kit_test::updateAddressRows and give the "address" and
    // "secure" columns that updateAddresses fetches.
    void updateAddresses_data() { kit_test::updateAddressRows(); }
    void updateAddresses();
};

void VersionGateTest::olderVersion_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("older");
    QTest::newRow("equal") << "1.0.6" << "1.0.6" << false;
    QTest::newRow("one patch lower") << "1.0.6" << "1.0.7" << true;
    QTest::newRow("two parts equal three") << "1.2" << "1.2.0" << false;
    QTest::newRow("higher minor with two parts") << "1.0.6" << "1.1" << true;
    QTest::newRow("fourth part never counts") << "1.2.3.9" << "1.2.3" << false;
    QTest::newRow("numbers, not text") << "1.9.9" << "1.10.0" << true;
    QTest::newRow("pre-release text dropped") << "2.0.0-beta" << "2.0.0" << false;
    QTest::newRow("leading letter ignored") << "v2.0.0" << "1.9.0" << false;
    QTest::newRow("rc digits join") << "1.2.3rc4" << "1.2.30" << false;
    QTest::newRow("build after plus ignored") << "1.0.6+99" << "1.0.6+1" << false;
    QTest::newRow("empty part is 0") << "1..5" << "1.0.5" << false;
    QTest::newRow("oversized part is 0") << "1.99999999999999999999.0" << "1.1.0" << true;
    QTest::newRow("newer is not older") << "1.1.0" << "1.0.9" << false;
}

// One row a run: the comparison alone, with no container or installed version involved.
void VersionGateTest::olderVersion() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, older);
    QCOMPARE(version::isOlderVersion(a, b), older);
}

// The installed version in gates is 1.0.6. "-" leaves the minimum unset, and "null" parses to a
// non-object, so LatestApp is built from nullptr.
void VersionGateTest::gates_data() {
    QTest::addColumn<QString>("minimum");  // "-": none
    QTest::addColumn<QByteArray>("latest");  // "null": none
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("available");
    QTest::newRow("nothing known") << "-" << QByteArray("null") << false << false;
    QTest::newRow("minimum equal to installed") << "1.0.6" << QByteArray("null") << false << false;
    QTest::newRow("minimum one patch higher") << "1.0.7" << QByteArray("null") << true << false;
    QTest::newRow("minimum of a higher minor, two parts") << "1.1" << QByteArray("null") << true << false;
    // Available needs all of a Windows version above 1.0.6 and an https url, so each of the rows
    // below drops one of them and expects false.
    QTest::newRow("newer windows build") << "-" << QByteArray(R"({"version":"9","windows":{"version":"1.0.7","url":"https://x/s.exe"}})")
                                         << false << true;
    QTest::newRow("windows without url") << "-" << QByteArray(R"({"version":"9","windows":{"version":"1.0.7"}})") << false << false;
    // The updater downloads over https only: anything else could never be installed.
    QTest::newRow("windows url over http") << "-" << QByteArray(R"({"version":"9","windows":{"version":"1.0.7","url":"http://x/s.exe"}})")
                                           << false << false;
    QTest::newRow("windows url without a scheme") << "-" << QByteArray(R"({"version":"9","windows":{"version":"1.0.7","url":"x/s.exe"}})")
                                                  << false << false;
    // Only the "windows" block counts: a top-level version of 9.0.0 offers nothing.
    QTest::newRow("only the general version is newer") << "-" << QByteArray(R"({"version":"9.0.0","build":99})") << false << false;
    QTest::newRow("same windows version") << "-" << QByteArray(R"({"version":"1","windows":{"version":"1.0.6","url":"https://x"}})")
                                          << false << false;
}

void VersionGateTest::gates() {
    QFETCH(QString, minimum);
    QFETCH(QByteArray, latest);
    QFETCH(bool, required);
    QFETCH(bool, available);
    // "1.0.6+17" is split at the plus: the installed version reads 1.0.6 and the build number 17,
    // as the two compares below check.
    platform::registry().set<platform::VersionInfo>(std::make_shared<platform::VersionInfo>(
        platform::VersionInfo{QStringLiteral("Quenbarrow"), QStringLiteral("Moxalune"), QStringLiteral("1.0.6+17")}));
    kit::Container c;
    // The handles hold the subscriptions until the end of the function, and without them the
    // providers would have no listener while the test settles.
    auto required_ = c.listen(version::updateRequiredProvider, [](bool) {});
    auto available_ = c.listen(app_update::updateAvailableProvider, [](bool) {});
    // Awaiting both installed values first means the minimum and latest answers below are compared
    // against a known version.
    QCOMPARE(kit_test::await(c.future(app_update::installedAppProvider)).buildNumber, QStringLiteral("17"));
    QCOMPARE(kit_test::await(c.future(version::installedVersionProvider)), QStringLiteral("1.0.6"));
    if (minimum != u"-") c.notifier(version::minAppVersionProvider).set(minimum);
    const auto json = kit::json::parse(latest);
    // A JSON answer that is not an object gives LatestApp::fromJson a null pointer instead of a
    // dereferenced value.
    c.notifier(app_update::latestAppProvider).set(LatestApp::fromJson(json.is_object() ? &json.get_object() : nullptr));
    kit_test::settle();
    QCOMPARE(c.read(version::updateRequiredProvider), required);
    QCOMPARE(c.read(app_update::updateAvailableProvider), available);
    // The minimum taken away again: the gate opens.
    c.notifier(version::minAppVersionProvider).set(std::nullopt);
    kit_test::settle();
    QVERIFY(!c.read(version::updateRequiredProvider));
}

void VersionGateTest::unreadableInstalledVersionBlocksNothing() {
    kit_test::FakeClock clock;
    kit::Container c;
    auto sub = c.listen(version::updateRequiredProvider, [](bool) {});
    c.notifier(version::minAppVersionProvider).set(QStringLiteral("99.0.0"));
    kit_test::settle();
    QVERIFY(!c.read(version::updateRequiredProvider));
    QVERIFY(c.read(version::installedVersionProvider).hasError());
}

// A newer Windows build counts as available only where the updater would download it.
void VersionGateTest::updateAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, secure);
    platform::registry().set<platform::VersionInfo>(std::make_shared<platform::VersionInfo>(
        platform::VersionInfo{QStringLiteral("Quenbarrow"), QStringLiteral("Moxalune"), QStringLiteral("1.0.6+17")}));
    kit::Container c;
    auto available = c.listen(app_update::updateAvailableProvider, [](bool) {});
    kit_test::await(c.future(app_update::installedAppProvider));
    // Built directly with version and windowsVersion one patch above the installed 1.0.6, so only
    // the row's address decides the result.
    LatestApp latest;
    latest.version = QStringLiteral("1.0.7");
    latest.windowsVersion = QStringLiteral("1.0.7");
    latest.windowsUrl = kit_test::updateAddress(address, QStringLiteral("dl.example.com"));
    c.notifier(app_update::latestAppProvider).set(latest);
    kit_test::settle();
    QCOMPARE(c.read(app_update::updateAvailableProvider), secure);
    // The provider's verdict and isSecureDownload must agree for every row.
    QCOMPARE(app_update::isSecureDownload(*latest.windowsUrl), secure);
}

MOXA_TEST(VersionGateTest);
#include "tst_version_gate.moc"
