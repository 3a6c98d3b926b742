// Pictures of the lock screen (wide and compact), the update-required screen, the PIN setup and
// the update's progress dialog, written to the test output folder for a person to look at.
#include "app/app_closing.h"
#include "app/core/app_update.h"
#include "app/features/auth/gate_screens.h"
#include "app/features/auth/pin_setup_screen.h"
#include "app/widgets/pin_pad.h"
#include "app/widgets/update_progress_dialog.h"
#include "await.h"
#include "download_server.h"
#include "gate_fixture.h"
#include "snapshot.h"
#include "test_registry.h"

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// Each slot builds its own GateFixture and writes pictures through expectSnapshot. A case that
// switches to the dark theme switches back to the light one before it ends, so the next case
// starts from light.
class GateSnapshotsTest : public QObject {
    Q_OBJECT
private slots:
    void lockScreen_data();
    void lockScreen();
    void updateRequiredAndProgress();
    void pinSetup_data();
    void pinSetup();
};

namespace {

// Fails the case, with the picture's name as the message, when kit_test::snapshot gives back no
// path or an empty file. QVERIFY returns only from this helper, so the calling slot keeps running
// after a failure, but the case is still marked as failed.
void expectSnapshot(QWidget* widget, QSize size, const QString& name) {
    const QString path = kit_test::snapshot(widget, size, name);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    QVERIFY(QFileInfo(path).size() > 0);
}

}  // namespace

// Each row gives the window size, whether a PIN is set on top of the device lock, and the
// picture's file name.
void GateSnapshotsTest::lockScreen_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("pin");
    QTest::addColumn<QString>("name");
    QTest::newRow("wide, PIN and fingerprint") << QSize(1280, 800) << true << QStringLiteral("lock_screen_wide_pin");
    QTest::newRow("compact, PIN") << QSize(420, 900) << true << QStringLiteral("lock_screen_compact_pin");
    QTest::newRow("wide, device only") << QSize(1280, 800) << false << QStringLiteral("lock_screen_wide_device");
}

void GateSnapshotsTest::lockScreen() {
    QFETCH(QSize, size);
    QFETCH(bool, pin);
    QFETCH(QString, name);
    gate_test::GateFixture f(size);
    // The automatic device check that the lock screen starts is refused, so the screen stays
    // locked for the picture.
    f.device->passes = false;
    f.withDeviceLock();
    if (pin) f.withPin(QStringLiteral("1234"));
    boost::json::object business{{"name", "Corner Shop & Bakery"},
                                 {"address", "4 Marina Road, Lagos Island"},
                                 {"phone", "0803 000 0000"},
                                 {"email", "hello@corner.shop"},
                                 {"lock_screen", {{"headline", "Fresh bread every morning"}, {"message", "Ask for today's specials at the till."}}}};
    f.signedInAs(gate_test::meOf(business));
    f.start();
    auto* screen = new LockScreen(f.container());
    f.host->setGate(kit::Gate::Lock, screen);
    f.show();
    f.pump(200);
    // With a PIN, a wrong "1111" is entered first and the pad is allowed to finish. Then two
    // digits are typed, so the picture shows the pad after a wrong try, part-way through a new
    // entry.
    if (pin) {
        gate_test::typeDigits(screen->pad(), QStringLiteral("1111"));
        f.pump(PinPad::kCompleteDelayMs);
        QVERIFY(kit_test::pumpUntil([&] { return !screen->pad()->isWaiting(); }));
        gate_test::typeDigits(screen->pad(), QStringLiteral("12"));
        f.pump(200);
    }
    // The headline comes from the business's lock_screen object and must be on screen before the
    // picture is taken.
    QVERIFY(kit_test::findByName(&f.window, QStringLiteral("Fresh bread every morning")));
    expectSnapshot(&f.window, size, name);
}

void GateSnapshotsTest::updateRequiredAndProgress() {
    // TMPDIR points into temp for the inner block only. The block closes before the old value is
    // restored, so the fixture and the server are destroyed while it still points there.
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    {
        gate_test::GateFixture f({1100, 760});
        gate_test::DownloadServer server;
        // 62,000 of 100,000 bytes are sent before the hold, which is 62%. That is the status the
        // wait below looks for, and the dialog stays at that value until release().
        server.body = QByteArray(100'000, 'x');
        server.holdAfter = 62'000;
        f.start();
        auto* screen = new UpdateRequiredScreen(f.container());
        f.host->setGate(kit::Gate::Update, screen);
        f.show();
        f.pump(200);
        QVERIFY(kit_test::findByName(&f.window, QStringLiteral("Update now")));
        expectSnapshot(&f.window, {1100, 760}, QStringLiteral("update_required"));
        // The page follows a change of theme while it shows.
        ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, theme::Brightness::Dark));
        f.pump();
        expectSnapshot(&f.window, {1100, 760}, QStringLiteral("update_required_dark"));
        gate_test::applyLightTheme();

        LatestApp latest;
        latest.version = QStringLiteral("2.1.0");
        latest.windowsVersion = QStringLiteral("2.1.0");
        latest.windowsUrl = server.url();
        // The latest version points its Windows download at the local server, so pressing "Update
        // now" fetches from it.
        f.container().notifier(app_update::latestAppProvider).set(latest);
        QVERIFY(kit_test::press(&f.window, QStringLiteral("Update now")));
        QVERIFY(kit_test::pumpUntil([&] {
            auto* d = screen->findChild<UpdateProgressDialog*>();
            return d && d->status()->text() == u"62%";
        }));
        f.pump(200);
        expectSnapshot(&f.window, {1100, 760}, QStringLiteral("update_progress_dialog"));
        // release() sends the remaining 38,000 bytes and closes the connection. The case then
        // waits until the fake process start records a launch.
        server.release();
        QVERIFY(kit_test::pumpUntil([&] { return !f.processes->started.isEmpty(); }));
        app_closing::reset();  // the update ended the program's closing: later cases open windows again
    }
    qputenv("TMPDIR", oldTemp);
}

void GateSnapshotsTest::pinSetup_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void GateSnapshotsTest::pinSetup() {
    QFETCH(bool, dark);
    const QString suffix = dark ? QStringLiteral("_dark") : QString();
    gate_test::GateFixture f({1000, 820});
    if (dark) ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, theme::Brightness::Dark));
    f.device->supported = false;
    f.start();
    auto* screen = new PinSetupScreen(f.container(), true);
    // The answer resolves when the screen leaves. After "Not now" it is false, as awaited below.
    auto answer = f.host->push<bool>(screen, kit::Transition::None);
    f.show();
    f.pump(200);
    // "1234" is the new PIN and "5678" the confirmation. Because they differ, the mismatch message
    // appears.
    for (const QString& pin : {QStringLiteral("1234"), QStringLiteral("5678")}) {
        gate_test::typeDigits(screen->pad(), pin);
        f.pump(PinPad::kCompleteDelayMs);
        QVERIFY(kit_test::pumpUntil([&] { return !screen->pad()->isWaiting(); }));
    }
    // One digit is typed after the mismatch, so the picture shows the restarted pad with an entry
    // in progress.
    gate_test::typeDigits(screen->pad(), QStringLiteral("9"));
    f.pump(200);
    QVERIFY(kit_test::findByName(&f.window, QStringLiteral("The PINs didn't match. Start again.")));
    expectSnapshot(&f.window, {1000, 820}, QStringLiteral("pin_setup_mismatch") + suffix);
    // "876" completes "9876" as a fresh first PIN, which moves the screen to its confirmation
    // step. That step is pictured at a narrower width of 420.
    gate_test::typeDigits(screen->pad(), QStringLiteral("876"));
    f.pump(PinPad::kCompleteDelayMs);
    QVERIFY(kit_test::pumpUntil([&] { return !screen->pad()->isWaiting(); }));
    f.pump(200);
    QVERIFY(kit_test::findByName(&f.window, QStringLiteral("Enter the PIN again")));
    expectSnapshot(&f.window, {420, 820}, QStringLiteral("pin_setup_confirm_narrow") + suffix);
    QVERIFY(kit_test::press(&f.window, QStringLiteral("Not now")));
    QCOMPARE(kit_test::await(std::move(answer)), std::optional<bool>(false));
    gate_test::applyLightTheme();
}

MOXA_TEST(GateSnapshotsTest);
#include "tst_gate_snapshots.moc"
