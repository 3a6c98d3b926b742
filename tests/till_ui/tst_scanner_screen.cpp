// The scanner page: codes handed to the caller one at a time, results, dropped codes, closing.
#include "app/pos/cart.h"
#include "app/screens/scanner_screen.h"
#include "kit/async/clock.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QPointer>

using till_ui_test::TillUi;

class ScannerScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void codesInSequence();
    void blankEnterDoesNothing();
    void failuresAndRecovery();
    void callbackThatClosesThePage();
    void doneClosesThePage();
};

namespace {

// What the callbacks of these tests saw.
struct ScanLog {
    QStringList codes;
};

// Answers after a second of the fake clock, as a call to the service would.
QCoro::Task<QString> answerLater(QString code) {
    co_await kit::sleep(1000);
    co_return QStringLiteral("Added ") + code + QStringLiteral(".");
}

QCoro::Task<QString> refuseNow(QString code) {
    if (code == u"TEXT") throw QStringLiteral("Not a product of this shop.");
    throw CartProblem(QStringLiteral("No product with code ") + code + QStringLiteral("."));
    co_return QString();
}

void scan(QLineEdit* field, const QString& code) {
    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

void ScannerScreenTest::initTestCase() {
    QVERIFY(till_ui_test::loadIconFont());
    till_ui_test::applyTheme(false);
}

// Traces two scans through one callback that answers after 1000 ms of the fake clock, checking
// trimming, clearing, the busy state, the result and the feedback between them.
void ScannerScreenTest::codesInSequence() {
    TillUi till;
    till.start();
    ScanLog log;
    auto* scanner = new ScannerScreen(*till.container, [&log](QString code) {
        log.codes << code;
        return answerLater(std::move(code));
    });
    till.show(scanner);
    auto* field = till.findAs<QLineEdit>(u"barcode"_qs);
    QVERIFY(field && field->hasFocus());
    QCOMPARE(field->accessibleName(), u"Barcode"_qs);
    QVERIFY(!till.find(u"scanResult"_qs));

    // The spaces around the code are trimmed before it reaches the callback, so the log holds
    // "6001".
    scan(field, u"  6001 "_qs);
    QCOMPARE(log.codes, QStringList{u"6001"_qs});
    QCOMPARE(field->text(), QString());
    // Still handling, because answerLater is waiting on the fake clock and nothing has advanced it
    // yet.
    QVERIFY(scanner->isHandling());
    // A second code while the first is handled is dropped, not queued.
    scan(field, u"6002"_qs);
    QCOMPARE(field->text(), QString());
    // Advancing the fake clock by 1000 ms lets the first answer arrive. Only "6001" is logged, so
    // "6002", typed while busy, never reached the callback.
    till.settle(1000);
    QVERIFY(!scanner->isHandling());
    QCOMPARE(log.codes, QStringList{u"6001"_qs});
    QCOMPARE(scanner->resultText(), u"Added 6001."_qs);
    QVERIFY(!scanner->resultIsError());
    QVERIFY(till.find(u"scanResult"_qs));
    QVERIFY(field->hasFocus());
    // A successful answer produces exactly two feedback events in this order: "haptic medium",
    // then "click".
    QCOMPARE(till.feedback->events, (QStringList{u"haptic medium"_qs, u"click"_qs}));

    scan(field, u"CTN-6001"_qs);
    till.settle(1000);
    QCOMPARE(log.codes, (QStringList{u"6001"_qs, u"CTN-6001"_qs}));
    QCOMPARE(scanner->resultText(), u"Added CTN-6001."_qs);
}

// Enter on an empty or blank field must not reach the callback, show a result, clear focus or give
// feedback.
void ScannerScreenTest::blankEnterDoesNothing() {
    TillUi till;
    till.start();
    ScanLog log;
    auto* scanner = new ScannerScreen(*till.container, [&log](QString code) {
        log.codes << code;
        return ScannerScreen::answered(code);
    });
    till.show(scanner);
    auto* field = till.findAs<QLineEdit>(u"barcode"_qs);
    // Two cases: no text at all, and only spaces, which trimming reduces to nothing.
    scan(field, QString());
    scan(field, u"   "_qs);
    QCOMPARE(field->text(), QString());
    QVERIFY(field->hasFocus());
    QVERIFY(log.codes.isEmpty());
    QVERIFY(!till.find(u"scanResult"_qs));
    QVERIFY(till.feedback->events.isEmpty());
}

// The callback reads refuse by reference, so switching it to false later changes the answer for
// every later scan.
void ScannerScreenTest::failuresAndRecovery() {
    TillUi till;
    till.start();
    bool refuse = true;
    auto* scanner = new ScannerScreen(*till.container, [&refuse](QString code) {
        return refuse ? refuseNow(std::move(code)) : ScannerScreen::answered(u"Rice 5kg added."_qs);
    });
    till.show(scanner);
    auto* field = till.findAs<QLineEdit>(u"barcode"_qs);

    scan(field, u"999"_qs);
    // waitFor is needed even though refuseNow throws at once, because the screen only sees the
    // failure when it awaits the task.
    QVERIFY(till.waitFor([&] { return !scanner->resultText().isEmpty(); }));
    QCOMPARE(scanner->resultText(), u"No product with code 999."_qs);
    QVERIFY(scanner->resultIsError());
    // A failure produces a single "haptic heavy" event, with no click.
    QCOMPARE(till.feedback->events, QStringList{u"haptic heavy"_qs});

    // refuseNow throws a plain QString for "TEXT" and a CartProblem for any other code; both must
    // show their own message as the result.
    scan(field, u"TEXT"_qs);  // a plain text raised shows as itself
    QVERIFY(till.waitFor([&] { return scanner->resultText() == u"Not a product of this shop."; }));
    QVERIFY(scanner->resultIsError());

    refuse = false;
    scan(field, u"6001"_qs);
    QVERIFY(till.waitFor([&] { return !scanner->resultIsError(); }));
    QCOMPARE(scanner->resultText(), u"Rice 5kg added."_qs);
    QVERIFY(field->hasFocus());
    QVERIFY(!scanner->isHandling());
}

// The page variable is set only after construction because the callback captures it by reference
// and first runs on a scan. QPointer becomes null once the page is deleted.
void ScannerScreenTest::callbackThatClosesThePage() {
    TillUi till;
    till.start();
    till.show();
    QPointer<ScannerScreen> scanner;
    QStringList wanted;
    auto* page = new ScannerScreen(*till.container, [&](QString code) {
        wanted << code;
        kit::Navigator::of(scanner)->closePage(scanner);  // a caller that wants one code only
        return answerLater(std::move(code));
    });
    scanner = page;
    // push returns something to await that completes when the page closes.
    auto closed = till.host->push(page);
    till.settle();
    scan(till.findAs<QLineEdit>(u"barcode"_qs), u"6001"_qs);
    kit_test::await(std::move(closed));
    QCOMPARE(wanted, QStringList{u"6001"_qs});
    till.settle(1000);  // the answer comes after the page has gone and is dropped
    // Deleting the closed page is deferred, so posted DeferredDelete events are flushed before
    // checking that the QPointer is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!scanner);
    // No feedback at all: the late answer to "6001" was dropped with the page.
    QVERIFY(till.feedback->events.isEmpty());
}

// Pressing "done" must close the page with an empty optional<bool>, not with true or false.
void ScannerScreenTest::doneClosesThePage() {
    TillUi till;
    till.start();
    till.show();
    auto* page = new ScannerScreen(*till.container, [](QString code) { return ScannerScreen::answered(code); });
    auto closed = till.host->push<bool>(page);
    till.settle();
    QCOMPARE(till.textOf(u"topBarTitle"_qs), u"Scan barcodes"_qs);
    QVERIFY(till.findAs<QLineEdit>(u"barcode"_qs)->hasFocus());
    QVERIFY(till.press(u"done"_qs));
    QCOMPARE(kit_test::await(std::move(closed)), std::optional<bool>());
}

MOXA_TEST(ScannerScreenTest);
#include "tst_scanner_screen.moc"
