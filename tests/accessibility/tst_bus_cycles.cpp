// The till with a screen reader asking for its tree over the accessibility bus: sale after sale,
// the sales page → "Charge" → the payment page → back, while a reader (atspi_walker.py) follows
// every event and walks the whole tree. The client must answer every question and never crash.
//
// It needs a real window system and the accessibility bus, so it runs through atspi_cycles.sh
// (a virtual X server, a session bus of its own, the bridge switched on); on its own it is skipped.
#include "app/features/pos/pay_screen.h"
#include "app/features/pos/pos_screen.h"
#include "kit/overlay/overlay_host.h"
#include "pos_pay/pos_pay_fixture.h"
#include "test_registry.h"

#include <QAccessible>
#include <QProcess>
#include <QTest>
#include <QToolButton>

class BusCyclesTest : public QObject {
    Q_OBJECT
private slots:
    void chargeAndBackWithAReaderListening();
};

void BusCyclesTest::chargeAndBackWithAReaderListening() {
    const QString walkerScript = qEnvironmentVariable("MOXA_ATSPI_WALKER");
    if (walkerScript.isEmpty()) QSKIP("needs the accessibility bus: run through atspi_cycles.sh");
    const int cycles = qEnvironmentVariableIntValue("MOXA_ATSPI_CYCLES") > 0 ? qEnvironmentVariableIntValue("MOXA_ATSPI_CYCLES") : 60;

    pos_pay_test::PayTill till;
    QVERIFY(till.open());
    auto* sales = new PosScreen(*till.container);
    QVERIFY(till.showShell(sales, QSize(1200, 760), true, true));
    // The bridge asks the session bus for the accessibility bus and comes up once it answers.
    QVERIFY(till.waitFor([] { return QAccessible::isActive(); }));

    QProcess walker;
    walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    walker.start(QStringLiteral("/usr/bin/python3"),
                 {walkerScript, QString::number(QCoreApplication::applicationPid()), QStringLiteral("600")});
    QVERIFY(walker.waitForStarted());
    // The reader finds the client: the event loop runs meanwhile, so its questions are answered.
    QVERIFY(till.waitFor([&] { return walker.canReadLine() || walker.state() != QProcess::Running; }));
    QCOMPARE(walker.readLine().trimmed(), QByteArray("ready"));

    // Frame by frame; in the first frames of a slide and at its end the reader asks again before
    // the next frame, so its questions come while pages slide in and out, as a reader's do.
    const auto readerAsked = [&] {
        walker.readAll();
        return till.waitFor([&] { return walker.bytesAvailable() > 0 || walker.state() != QProcess::Running; });
    };
    const auto frames = [&](int ms) {
        for (int t = 0; t < ms; t += 16) {
            till.clock.advance(16);
            QCoreApplication::processEvents();
            if ((t < 48 || t + 16 >= ms) && !readerAsked()) return false;
        }
        return true;
    };

    for (int i = 0; i < cycles; ++i) {
        till.pos().newSale();
        till.add(101, 1);
        QVERIFY(!QTest::currentTestFailed());
        till.settle(50);
        auto* charge = till.findAs<QAbstractButton>(QStringLiteral("charge"));
        QVERIFY(charge && charge->isEnabled());
        charge->click();
        QVERIFY(till.waitFor([&] { return qobject_cast<PayScreen*>(till.host->top()) != nullptr; }));
        QVERIFY(frames(320));
        auto* pay = qobject_cast<PayScreen*>(till.host->top());
        QVERIFY(pay);
        QToolButton* back = nullptr;
        for (auto* button : pay->findChildren<QToolButton*>())
            if (button->accessibleName() == u"Back" && button->isVisible()) back = button;
        QVERIFY(back);
        back->click();
        QVERIFY(till.waitFor([&] { return qobject_cast<PayScreen*>(till.host->top()) == nullptr; }));
        QVERIFY(frames(320));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY2(walker.state() == QProcess::Running, "the reader stopped");
    }
    // Its input closed, the reader stops and tells how much it read.
    walker.closeWriteChannel();
    if (!till.waitFor([&] { return walker.state() == QProcess::NotRunning; })) walker.kill();
    QCOMPARE(walker.state(), QProcess::NotRunning);
    QByteArray told = walker.readAll().trimmed();
    told = told.mid(told.lastIndexOf('\n') + 1);
    qInfo("reader: %s", told.constData());
    QVERIFY2(told.startsWith("walked ") && !told.startsWith("walked 0 "), told.constData());
}

MOXA_TEST(BusCyclesTest);
#include "tst_bus_cycles.moc"
