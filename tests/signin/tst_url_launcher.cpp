// The URL launcher's allow-list: web pages, telephone links and WhatsApp's links leave the
// application; nothing else reaches the system.
#include "fake_url_launcher.h"
#include "platform/platform_services.h"
#include "test_registry.h"

#include <QTest>

// Each row is checked twice: once through the pure check platform::isLaunchable, and once through
// platform::openUrl with a fake launcher registered. This shows both the decision and that a
// refused address never reaches the launcher.
class UrlLauncherTest : public QObject {
    Q_OBJECT
private slots:
    // Rows pair an address with whether it may open. They cover an upper-case scheme, a web
    // address with an empty host, a telephone link with no number, a second form of the chat
    // scheme besides "send", a bare host with no scheme, and a null QString.
    void allowList_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https page") << QStringLiteral("https://shop.example.com/register") << true;
        QTest::newRow("http page") << QStringLiteral("http://192.168.1.20:8000/forgot-password") << true;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://shop.example.com") << true;
        QTest::newRow("click to chat") << QStringLiteral("https://wa.me/2348012345678?text=Receipt%20INV-1") << true;
        QTest::newRow("whatsapp send") << QStringLiteral("whatsapp://send?phone=2348012345678") << true;
        QTest::newRow("telephone") << QStringLiteral("tel:+2348012345678") << true;
        QTest::newRow("web without host") << QStringLiteral("https:///etc/passwd") << false;
        QTest::newRow("empty telephone") << QStringLiteral("tel:") << false;
        QTest::newRow("file") << QStringLiteral("file:///home/user/.ssh/id_rsa") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("mail") << QStringLiteral("mailto:help@example.com") << false;
        QTest::newRow("share") << QStringLiteral("smb://server/share") << false;
        QTest::newRow("other whatsapp form") << QStringLiteral("whatsapp://call?phone=1") << false;
        QTest::newRow("program scheme") << QStringLiteral("ms-settings:privacy") << false;
        QTest::newRow("no scheme") << QStringLiteral("shop.example.com") << false;
        QTest::newRow("nothing") << QString() << false;
    }
    void allowList() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        const QUrl url(address);
        QCOMPARE(platform::isLaunchable(url), opens);
        // A fresh fake for each row, so its opened list holds only this row's calls.
        auto launcher = std::make_shared<kit_test::FakeUrlLauncher>();
        platform::registry().set<platform::UrlLauncher>(launcher);
        QCOMPARE(platform::openUrl(url), opens);
        // An allowed address reaches the launcher exactly once and unchanged; a refused one is
        // never passed on.
        QCOMPARE(launcher->opened, opens ? QList<QUrl>{url} : QList<QUrl>{});
        // Leaves the registry empty again. Slots run in declaration order, so the first check of
        // nothingToOpenWith sees no launcher.
        platform::registry().reset<platform::UrlLauncher>();
    }

    // Nothing registered, or nothing on the system that takes it: false, and no failure.
    void nothingToOpenWith() {
        // With no launcher registered, openUrl gives false instead of failing.
        QVERIFY(!platform::openUrl(QUrl(QStringLiteral("https://shop.example.com"))));
        auto launcher = std::make_shared<kit_test::FakeUrlLauncher>();
        // This launcher reports that nothing took the address. openUrl passes that false on, yet
        // the call still reaches the launcher, so opened holds one entry.
        launcher->opens = false;
        platform::registry().set<platform::UrlLauncher>(launcher);
        QVERIFY(!platform::openUrl(QUrl(QStringLiteral("https://shop.example.com"))));
        QCOMPARE(launcher->opened.size(), 1);
        platform::registry().reset<platform::UrlLauncher>();
    }
};

MOXA_TEST(UrlLauncherTest);
#include "tst_url_launcher.moc"
