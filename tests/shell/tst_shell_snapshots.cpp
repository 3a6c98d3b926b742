// Pictures of the splash and of the shell with its tabs (rail and bar, light and dark) for a person
// to look at.
#include "app/core/app_update.h"
#include "shell_fixture.h"
#include "snapshot.h"
#include "test_registry.h"

#include <QTest>

class ShellSnapshotsTest : public QObject {
    Q_OBJECT
private slots:
    // Without a session or a marker, the splash page shows and can be pictured.
    void splash() {
        shell_test::ShellApp s;
        s.start({800, 600});
        QCOMPARE(s.pageName(), QStringLiteral("SplashScreen"));
        QVERIFY(!kit_test::snapshot(s.app.get(), {800, 600}, QStringLiteral("shell_splash")).isEmpty());
        s.passSplash();  // the splash timer ends with the test
        // No session was stored, so leaving the splash ends on the sign-in page.
        QVERIFY(s.reach(QStringLiteral("/login")));
    }

    void shell_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("offline");
        // Width 1100 gives the rail layout and 420 the bar; each data tag also becomes the
        // snapshot's name.
        QTest::newRow("rail light, update") << false << 1100 << false;
        QTest::newRow("rail dark") << true << 1100 << false;
        QTest::newRow("bar light") << false << 420 << false;
        QTest::newRow("bar dark, offline") << true << 420 << true;
    }
    void shell() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(bool, offline);
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        s.systemTheme->setDark(dark);
        s.f.prefs->values[QStringLiteral("update_prompt_seen")] = qint64(99);
        s.f.signedInBefore(true);
        const auto me = shell_test::meWith({"pos.access", "sales.view_all", "stock.view", "stock.transfer"}, 2, true);
        // Offline rows answer 503, so with an earlier sign-in the app falls back to the cached
        // session.
        s.f.service.on("GET", QStringLiteral("me"), offline ? kit_test::Answer::json(503, boost::json::object{})
                                                            : kit_test::Answer::json(200, me));
        // Wide windows are 720 high and narrow ones 800, e.g. 1100 gives 1100×720 and 420 gives
        // 420×800.
        const QSize size(width, width > 700 ? 720 : 800);
        s.start(size);
        QVERIFY(s.reach(QStringLiteral("/")));
        // Offline rows wait for the session to come from the cache; the others wait for a fresh
        // one.
        QVERIFY(offline ? s.f.waitFor([&] { return s.f.session() && s.f.session()->fromCache; }) : s.freshSession());
        // A newer app is published only for online rows, and the shell's update banner must be
        // visible before the picture is taken.
        if (!offline) {
            LatestApp latest;
            latest.version = QStringLiteral("1.2.0");
            latest.build = 31;
            latest.windowsVersion = QStringLiteral("1.2.0");
            latest.windowsUrl = QStringLiteral("https://example.com/setup.exe");
            s.container().notifier(app_update::latestAppProvider).set(latest);
            QVERIFY(s.f.waitFor([&] { return s.shell()->updateBanner()->isVisible(); }));
        }
        // Advancing by the fade time lets the theme transition finish before the picture.
        s.f.clock.advance(MoxaluneApp::kThemeFadeMs);
        // For example, the tag "rail dark" becomes the name "shell_rail dark".
        const QString name = QStringLiteral("shell_") + QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!kit_test::snapshot(s.app.get(), size, name).isEmpty());
    }
};

MOXA_TEST(ShellSnapshotsTest);
#include "tst_shell_snapshots.moc"
