// The server address dialog: what it accepts, where the address goes (the shared client in place,
// the preferences with the build's marker), and that it waits for the platform settings of the new
// address.
#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/features/auth/server_dialog.h"
#include "await.h"
#include "kit/overlay/messages.h"
#include "signin_harness.h"
#include "test_registry.h"

#include <QLabel>
#include <QNetworkProxy>

using signin_test::SignInHarness;

namespace {

QString storedText(const kit_test::FakePreferences& prefs, const char* key) {
    const auto it = prefs.values.find(QString::fromLatin1(key));
    if (it == prefs.values.end()) return QString();
    const auto* text = std::get_if<QString>(&*it);
    return text ? *text : QStringLiteral("<not text>");
}

// The application's proxy for the length of a test.
class ProxyScope {
public:
    explicit ProxyScope(quint16 port) : before_(QNetworkProxy::applicationProxy()) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    }
    ~ProxyScope() { QNetworkProxy::setApplicationProxy(before_); }

private:
    QNetworkProxy before_;
};

}  // namespace

class ServerDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        signin_test::loadSignInAssets();
        signin_test::applySignInTheme(false);
    }

    // Saved: the shared client goes there at once (trailing slashes dropped), the preference keeps
    // the answer as typed with this build's default beside it, and the dialog's task ends only
    // once the new address's settings are in.
    void savesTheAddressInPlace() {
        SignInHarness h;
        kit_test::FakeService other;
        other.on("GET", QStringLiteral("config"),
                 kit_test::Answer::json(200, {{"min_app_version", nullptr},
                                              {"platform", {{"name", "Othershop"}, {"brand_color", "#B91C1C"}}}}));
        h.open();
        auto client = h.f.container->read(providers::apiClientProvider);

        auto task = server_dialog::showServerDialog(h.page, *h.f.container);
        h.animate();
        auto* field = qobject_cast<QLineEdit*>(h.shown(QStringLiteral("serverAddressField")));
        QVERIFY(field);
        QCOMPARE(field->text(), h.f.service.url());
        QVERIFY(h.shown(QStringLiteral("Default: ") + api_client::defaultServerUrl()));
        field->setText(QStringLiteral("  ") + other.url() + QStringLiteral("// "));
        QVERIFY(h.press(QStringLiteral("Save")));
        kit_test::await(std::move(task));

        QCOMPARE(h.f.container->read(providers::apiClientProvider).get(), client.get());
        QCOMPARE(client->serverUrl(), other.url());
        QCOMPARE(client->apiRoot(), other.url() + QStringLiteral("/api/v1/"));
        QCOMPARE(storedText(*h.f.prefs, "server_url"), other.url() + QStringLiteral("//"));
        QCOMPARE(storedText(*h.f.prefs, "server_url_build"), AppStorage::buildDefaultServerUrl());
        QCOMPARE(h.f.storage->serverUrlFor(AppStorage::buildDefaultServerUrl()), std::optional(other.url() + QStringLiteral("//")));
        QCOMPARE(other.count("GET", QStringLiteral("config")), 1);
        QCOMPARE(h.f.container->read(providers::platformProvider).name, QStringLiteral("Othershop"));
        QCOMPARE(h.f.storage->cachedPlatform()->at("name").as_string(), "Othershop");
        QVERIFY(h.shown(QStringLiteral("Enter your login details to access your OTHERSHOP account and manage your business.")));
    }

    // Text that is no http or https address with a host is refused with its sentence: the dialog
    // stays open with the text as typed, and nothing changes; Esc then leaves everything as it was.
    void refusesWhatIsNoServiceAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("bare host") << QStringLiteral("shop.example.com");
        QTest::newRow("host and path") << QStringLiteral("shop.example.com/pos");
        QTest::newRow("no URI") << QStringLiteral("http://shop example.com");
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("no host") << QStringLiteral("http://");
        QTest::newRow("other scheme") << QStringLiteral("ftp://shop.example.com");
        QTest::newRow("mail") << QStringLiteral("mailto:owner@shop.example.com");
    }
    void refusesWhatIsNoServiceAddress() {
        QFETCH(QString, typed);
        SignInHarness h;
        h.open();
        const int configAsked = h.f.service.count("GET", QStringLiteral("config"));
        auto task = server_dialog::showServerDialog(h.page, *h.f.container);
        h.animate();
        auto* field = qobject_cast<QLineEdit*>(h.shown(QStringLiteral("serverAddressField")));
        QVERIFY(field);
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
        h.animate();

        QVERIFY(h.shown(QStringLiteral("serverAddressField")));
        auto* error = qobject_cast<QLabel*>(h.shown(QStringLiteral("serverAddressError")));
        QVERIFY(error);
        QCOMPARE(error->text(), server_dialog::kNoSchemeSentence);
        QCOMPARE(field->text(), typed);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(h.f.api->serverUrl(), h.f.service.url());

        QTest::keyClick(field, Qt::Key_Escape);
        kit_test::await(std::move(task));
        QCOMPARE(h.f.api->serverUrl(), h.f.service.url());
        QVERIFY(!h.f.prefs->values.contains(QStringLiteral("server_url")));
        QVERIFY(!h.f.prefs->values.contains(QStringLiteral("server_url_build")));
        QCOMPARE(h.f.service.count("GET", QStringLiteral("config")), configAsked);
    }

    // "Use default" and Save with an empty field both return to the build's address and forget the
    // stored one; the settings are then asked of the default address (here caught by a local proxy,
    // so the test never leaves the machine).
    void returnsToTheDefault_data() {
        QTest::addColumn<bool>("emptySave");
        QTest::newRow("use default") << false;
        QTest::newRow("empty save") << true;
    }
    void returnsToTheDefault() {
        QFETCH(bool, emptySave);
        SignInHarness h;
        h.f.prefs->values[QStringLiteral("server_url")] = h.f.service.url();
        h.f.prefs->values[QStringLiteral("server_url_build")] = AppStorage::buildDefaultServerUrl();
        h.open();
        kit_test::FakeService proxy;
        ProxyScope scope(proxy.port());

        auto task = server_dialog::showServerDialog(h.page, *h.f.container);
        h.animate();
        if (emptySave) {
            qobject_cast<QLineEdit*>(h.shown(QStringLiteral("serverAddressField")))->setText(QStringLiteral("   "));
            QVERIFY(h.press(QStringLiteral("Save")));
        } else {
            QVERIFY(h.press(QStringLiteral("Use default")));
        }
        kit_test::await(std::move(task));

        QCOMPARE(h.f.api->serverUrl(), api_client::defaultServerUrl());
        QVERIFY(!h.f.prefs->values.contains(QStringLiteral("server_url")));
        QVERIFY(!h.f.prefs->values.contains(QStringLiteral("server_url_build")));
        const QUrl fallback(api_client::defaultServerUrl());
        const QString tunnel = fallback.host() + u':' + QString::number(fallback.port(fallback.scheme() == u"https" ? 443 : 80));
        const auto asked = proxy.requests();
        QVERIFY(std::any_of(asked.begin(), asked.end(), [&](const kit_test::Request& r) {
            return r.path == tunnel || r.path.startsWith(api_client::defaultServerUrl());
        }));
    }

    // Keeping the address fails: it is in force for this run all the same, and the failure is said.
    void storeFailureStillChangesTheClient() {
        SignInHarness h;
        kit_test::FakeService other;
        h.open();
        h.f.prefs->failWrites = true;
        auto task = server_dialog::showServerDialog(h.page, *h.f.container);
        h.animate();
        qobject_cast<QLineEdit*>(h.shown(QStringLiteral("serverAddressField")))->setText(other.url());
        QVERIFY(h.press(QStringLiteral("Save")));
        kit_test::await(std::move(task));
        QCOMPARE(h.f.api->serverUrl(), other.url());
        QCOMPARE(other.count("GET", QStringLiteral("config")), 1);
        QVERIFY(h.host->messages()->current());
        QVERIFY(!h.host->messages()->current()->text().isEmpty());
    }
};

MOXA_TEST(ServerDialogTest);
#include "tst_server_dialog.moc"
