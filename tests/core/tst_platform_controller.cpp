/*
 * Tests the root providers of the app's container against a fake service and fake preferences.
 * AppFixture supplies the container, storage, preferences and a FakeService that answers GET
 * "config", and Hold parks an answer until released so state can be checked mid-request. The cases
 * fix the start-up path. The platform cached in platform_json serves at once, and config is only
 * asked once startUp is released. A good answer replaces the platform, caches it, and sets the
 * minimum app version and the latest app. An answer from an address no longer in use changes
 * nothing. The last cases check how LatestApp reads its JSON.
 */
#include "app/core/app_update.h"
#include "app/core/providers.h"
#include "app/core/version.h"
#include "app_fixture.h"
#include "await.h"
#include "kit/async/start_up.h"
#include "kit/json/json.h"
#include "kit/json/read.h"
#include "test_registry.h"

#include <QTest>

using kit_test::Answer;

// Each slot is one test. A slot ending in _data supplies the rows for the slot of the same name
// without the suffix.
class RootProvidersTest : public QObject {
    Q_OBJECT
private slots:
    void storageMustBeBound();
    void clientAddress_data();
    void clientAddress();
    void cachedPlatformAtOnceThenConfig();
    void configWaitsForTheFirstFrame();
    void configOutcomes_data();
    void configOutcomes();
    void oldAddressAnswerIsDropped_data();
    void oldAddressAnswerIsDropped();
    void latestAppReading_data();
    void latestAppReading();
};

namespace {

// A full config body: the minimum app version, the latest app with build 31 and a Windows
// download, and the platform branding. Several tests compare the stored platform JSON with this
// body's platform member, so editing it moves those expectations too.
boost::json::object configAnswer() {
    return {{"min_app_version", "1.0.7"},
            {"latest_app", {{"version", "1.1.0"}, {"build", 31}, {"windows", {{"version", "1.1.0"}, {"url", "https://dl.example.com/s.exe"}}}}},
            {"platform", {{"name", "Shopwise"}, {"tagline", "Sell more"}, {"brand_color", "#0A7A3B"}}}};
}

}  // namespace

// A plain container has no storage binding. Reading storageProvider must throw ProviderException
// with this exact message, and its inner error must count as a programming error.
void RootProvidersTest::storageMustBeBound() {
    kit::Container c;
    try {
        c.read(providers::storageProvider);
        QFAIL("read without a binding");
    } catch (const kit::ProviderException& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("storageProvider must be overridden"));
        QVERIFY(kit::isProgrammingError(e.inner()));  // never retried
    }
}

// A saved address is used only when server_url_build, the default of the build that saved it,
// equals this build's default. Otherwise the default is used. The first row expects the default
// when nothing is stored at all.
void RootProvidersTest::clientAddress_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("savedBuild");  // empty: none stored
    QTest::addColumn<QString>("expected");
    const QString fallback = api_client::defaultServerUrl();
    QTest::newRow("nothing saved") << QString() << QString() << fallback;
    // The saved build value equals the current default, so the saved address is used, with its
    // trailing slash removed.
    QTest::newRow("saved by this build") << QStringLiteral("https://shop.example.com/") << fallback
                                         << QStringLiteral("https://shop.example.com");
    // The saved build had another default, so the old saved address is ignored in favour of this
    // build's default.
    QTest::newRow("saved by another build") << QStringLiteral("https://old.example.com") << QStringLiteral("https://other.default")
                                            << fallback;
}

void RootProvidersTest::clientAddress() {
    QFETCH(QString, saved);
    QFETCH(QString, savedBuild);
    QFETCH(QString, expected);
    auto prefs = std::make_shared<kit_test::FakePreferences>();
    auto storage = std::make_shared<AppStorage>(prefs, std::make_shared<kit_test::FakeSecureStore>());
    // Preferences are filled before apiClientProvider is first read, so the client is built from
    // them.
    if (!saved.isEmpty()) prefs->values[QStringLiteral("server_url")] = saved;
    if (!savedBuild.isEmpty()) prefs->values[QStringLiteral("server_url_build")] = savedBuild;
    kit::Container c({providers::storageProvider.overrideWithValue(storage)});
    QCOMPARE(c.read(providers::apiClientProvider)->serverUrl(), expected);
    QCOMPARE(c.read(providers::apiClientProvider), c.read(providers::apiClientProvider));  // one client
}

// The cached platform serves the first read and stays while config is held. Once the held answer
// is released, the platform name, the minimum version, the latest app label and the cached
// platform all come from the answer.
void RootProvidersTest::cachedPlatformAtOnceThenConfig() {
    kit_test::AppFixture f;
    f.prefs->values[QStringLiteral("platform_json")] = QStringLiteral(R"({"name":"Cached","brand_color":"#112233"})");
    f.service.clear("GET", QStringLiteral("config"));
    auto hold = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("config"), Answer::json(200, configAnswer()).heldBy(hold));
    f.start();
    QCOMPARE(f.container->read(providers::platformProvider).name, QStringLiteral("Cached"));
    // Waiting for the request guarantees that the second read happens while config is in flight,
    // not before it was sent.
    QVERIFY(hold->waitForRequest());
    QCOMPARE(f.container->read(providers::platformProvider).name, QStringLiteral("Cached"));
    hold->release();
    QVERIFY(f.waitFor([&] { return f.container->read(providers::platformProvider).name == QStringLiteral("Shopwise"); }));
    QCOMPARE(f.container->read(version::minAppVersionProvider), std::optional<QString>(QStringLiteral("1.0.7")));
    QCOMPARE(f.container->read(app_update::latestAppProvider)->label(), QStringLiteral("1.1.0 (31)"));
    // The cached platform and the answer's platform are both written by the same JSON writer, so
    // the cache must hold that object as the answer gave it.
    QCOMPARE(kit::json::write(*f.storage->cachedPlatform()), kit::json::write(configAnswer().at("platform")));
}

// While the window's first frame is not drawn, the cached platform serves and nothing is asked;
// GET "config" goes out once the start is released.
void RootProvidersTest::configWaitsForTheFirstFrame() {
    // Releases the start when the test exits by any path, including a failed QCOMPARE that returns
    // early, so a held start does not leak into later tests.
    struct Released {
        ~Released() { kit::startUp::release(); }
    } releasedAtTheEnd;
    // The start is held before the fixture is built, so the first read happens while the first
    // frame counts as not drawn.
    kit::startUp::hold();
    kit_test::AppFixture f;
    f.prefs->values[QStringLiteral("platform_json")] = QStringLiteral(R"({"name":"Cached"})");
    f.service.clear("GET", QStringLiteral("config"));
    f.service.on("GET", QStringLiteral("config"), Answer::json(200, configAnswer()));
    f.start();
    QCOMPARE(f.container->read(providers::platformProvider).name, QStringLiteral("Cached"));
    // Pending work is let run first, so a count of zero means config was held back, not merely not
    // yet sent.
    kit_test::settle();
    QCOMPARE(f.service.count("GET", QStringLiteral("config")), 0);
    kit::startUp::release();
    QVERIFY(f.waitFor([&] { return f.container->read(providers::platformProvider).name == QStringLiteral("Shopwise"); }));
    QCOMPARE(f.service.count("GET", QStringLiteral("config")), 1);
}

// Each row gives a config body, or a 500 when the body is empty, and the platform name and minimum
// version expected afterwards. A platform that is not an object, or one that does not read, keeps
// the cached platform, while min_app_version is still taken. A body without min_app_version clears
// it, and an empty platform object reads as the platform named Moxalune.
void RootProvidersTest::configOutcomes_data() {
    QTest::addColumn<QByteArray>("answer");  // empty: the service fails
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("minimum");    // "-": none
    QTest::newRow("service failure keeps everything") << QByteArray() << QStringLiteral("Cached") << QStringLiteral("-");
    QTest::newRow("no platform object keeps the platform")
        << QByteArray(R"({"min_app_version":"2.0.0","platform":"x"})") << QStringLiteral("Cached") << QStringLiteral("2.0.0");
    QTest::newRow("a platform that does not read is not cached")
        << QByteArray(R"({"min_app_version":"2.0.0","platform":{"name":5}})") << QStringLiteral("Cached") << QStringLiteral("2.0.0");
    QTest::newRow("minimum and latest taken away") << QByteArray(R"({"platform":{}})") << QStringLiteral("Moxalune") << QStringLiteral("-");
}

void RootProvidersTest::configOutcomes() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, name);
    QFETCH(QString, minimum);
    kit_test::AppFixture f;
    const QString cached = QStringLiteral(R"({"name":"Cached"})");
    f.prefs->values[QStringLiteral("platform_json")] = cached;
    f.service.clear("GET", QStringLiteral("config"));
    if (answer.isEmpty()) f.service.on("GET", QStringLiteral("config"), Answer::json(500, boost::json::object{}));
    else f.service.on("GET", QStringLiteral("config"), Answer::raw(200, answer, "application/json"));
    f.start();
    // The first read starts the config request.
    f.container->read(providers::platformProvider);
    QVERIFY(f.waitFor([&] { return f.service.count("GET", QStringLiteral("config")) == 1; }));
    // A refresh is awaited so every row ends in a settled state. Both handlers do nothing, so a
    // rejected refresh, as the failing service may give, does not fail the test.
    kit_test::await(f.container->notifier(providers::platformProvider).refresh().then([] {}, [](const std::exception&) {}));
    QCOMPARE(f.container->read(providers::platformProvider).name, name);
    QCOMPARE(f.container->read(version::minAppVersionProvider).value_or(QStringLiteral("-")), minimum);
    // When the cached platform stays, its stored text must be the original string, not rewritten
    // from the answer.
    if (name == QStringLiteral("Cached")) QCOMPARE(f.prefs->values.value(QStringLiteral("platform_json")), platform::PreferenceValue(cached));
}

void RootProvidersTest::oldAddressAnswerIsDropped_data() {
    QTest::addColumn<bool>("newAnswers");  // the new address answers GET "config", else it fails
    QTest::newRow("the new address answers") << true;
    QTest::newRow("the new address fails") << false;
}

// GET "config" to the old address is held while the address changes; its answer then comes from a
// service the client no longer talks to: no branding, no cached copy, no version gate from it.
void RootProvidersTest::oldAddressAnswerIsDropped() {
    QFETCH(bool, newAnswers);
    kit_test::AppFixture f;
    kit_test::FakeService next;
    const QString cached = QStringLiteral(R"({"name":"Cached"})");
    f.prefs->values[QStringLiteral("platform_json")] = cached;
    f.service.clear("GET", QStringLiteral("config"));
    auto hold = kit_test::Hold::make();
    // The old answer differs from configAnswer in platform name and minimum version, so any field
    // taken from it would show in the final checks.
    boost::json::object old = configAnswer();
    old["min_app_version"] = "9.0.0";
    old["platform"] = boost::json::object{{"name", "Old"}};
    f.service.on("GET", QStringLiteral("config"), Answer::json(200, old).heldBy(hold));
    if (newAnswers) next.on("GET", QStringLiteral("config"), Answer::json(200, configAnswer()));
    else next.on("GET", QStringLiteral("config"), Answer::json(500, boost::json::object{}));
    f.start();
    f.container->read(providers::platformProvider);
    // The old request must be in flight before the address changes, or the late-answer case never
    // arises.
    QVERIFY(hold->waitForRequest());

    f.api->setServerUrl(next.url());  // as the server address dialog does, then it refreshes
    // The refresh after the change must go to the new service exactly once while the old request
    // is still held.
    kit_test::await(f.container->notifier(providers::platformProvider).refresh());
    QCOMPARE(next.count("GET", QStringLiteral("config")), 1);
    // Releasing the old answer only now makes it arrive after the newer request, which is the case
    // under test.
    hold->release();
    QVERIFY(f.waitForAnswers());

    // With a failing new address everything stays as before the change: the cached platform, no
    // minimum, no latest app and the stored JSON untouched. With a working one, only the new
    // answer's values appear.
    QCOMPARE(f.container->read(providers::platformProvider).name, newAnswers ? QStringLiteral("Shopwise") : QStringLiteral("Cached"));
    QCOMPARE(f.container->read(version::minAppVersionProvider), newAnswers ? std::optional(QStringLiteral("1.0.7")) : std::nullopt);
    QCOMPARE(f.container->read(app_update::latestAppProvider).has_value(), newAnswers);
    const QString stored = f.prefs->string(QStringLiteral("platform_json")).value_or(QString());
    QCOMPARE(stored, newAnswers ? QString::fromUtf8(kit::json::write(configAnswer().at("platform"))) : cached);
}

// LatestApp::fromJson takes a pointer to an object, or null. No object or no version gives no
// value. A missing build counts as 0 and the label is the version alone; otherwise the label is
// "version (build)", with 31.9 cut to 31. windowsUrl is set only when windows has url. Wrong types
// throw RecordError.
void RootProvidersTest::latestAppReading_data() {
    QTest::addColumn<QByteArray>("json");  // "null": no object
    QTest::addColumn<QString>("label");    // "-": none; "!": a type error
    QTest::addColumn<bool>("hasWindowsUrl");
    QTest::newRow("no object") << QByteArray("null") << QStringLiteral("-") << false;
    QTest::newRow("no version") << QByteArray(R"({"build":3})") << QStringLiteral("-") << false;
    QTest::newRow("build 0 is the version alone") << QByteArray(R"({"version":"1.2.0"})") << QStringLiteral("1.2.0") << false;
    QTest::newRow("build 31") << QByteArray(R"({"version":"1.2.0","build":31})") << QStringLiteral("1.2.0 (31)") << false;
    QTest::newRow("a fractional build is cut") << QByteArray(R"({"version":"1.2.0","build":31.9})") << QStringLiteral("1.2.0 (31)") << false;
    QTest::newRow("windows without url") << QByteArray(R"({"version":"1","windows":{"version":"1"}})") << QStringLiteral("1") << false;
    QTest::newRow("windows with url") << QByteArray(R"({"version":"1","windows":{"url":"https://x"}})") << QStringLiteral("1") << true;
    QTest::newRow("version not text") << QByteArray(R"({"version":1})") << QStringLiteral("!") << false;
    QTest::newRow("build text") << QByteArray(R"({"version":"1","build":"3"})") << QStringLiteral("!") << false;
    QTest::newRow("windows not an object") << QByteArray(R"({"version":"1","windows":"x"})") << QStringLiteral("!") << false;
}

void RootProvidersTest::latestAppReading() {
    QFETCH(QByteArray, json);
    QFETCH(QString, label);
    QFETCH(bool, hasWindowsUrl);
    const auto value = kit::json::parse(json);
    // Anything that is not an object, such as null, is passed as nullptr.
    const auto* object = value.is_object() ? &value.get_object() : nullptr;
    // A "!" row must throw RecordError. Any other exception leaves the slot and fails the test.
    if (label == QStringLiteral("!")) {
        bool failed = false;
        try {
            (void)LatestApp::fromJson(object);
        } catch (const kit::RecordError&) {
            failed = true;
        }
        QVERIFY(failed);
        return;
    }
    const auto latest = LatestApp::fromJson(object);
    QCOMPARE(latest ? latest->label() : QStringLiteral("-"), label);
    QCOMPARE(latest && latest->windowsUrl.has_value(), hasWindowsUrl);
}

MOXA_TEST(RootProvidersTest);
#include "tst_platform_controller.moc"
