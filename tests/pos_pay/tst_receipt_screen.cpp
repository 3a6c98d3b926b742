// The after-sale page: what it says for each kind of sale, the automatic print, Print, Share and
// WhatsApp with their outcomes, and the rows of the on-screen receipt.
#include "app/features/pos/printer_screen.h"
#include "app/features/pos/receipt_screen.h"
#include "pos_pay_fixture.h"
#include "refusals.h"
#include "test_registry.h"

#include <QPushButton>
#include <QThreadPool>

using pos_pay_test::JsonObject;
using pos_pay_test::PayTill;

// Qt Test runs these private slots in order, and each slot ending in _data supplies the rows that
// the slot of the same name then reads with QFETCH.
class ReceiptScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void whatThePageSays_data();
    void whatThePageSays();
    void automaticPrint_data();
    void automaticPrint();
    void leavingBeforeTheFirstFramePrintsNothing();
    void printOutcomes_data();
    void printOutcomes();
    void printWithoutPrinterOpensThePrinterPage();
    void printTwiceQuicklyPrintsOnce();
    void printSaysWhenTheSettingsCannotBeRead();
    void share_data();
    void share();
    void leavingWhileThePdfIsMadeSharesNothing();
    void shareTwiceWhileThePdfIsMadeSharesOnce();
    void whatsApp();
    void cardRows_data();
    void cardRows();
    void snapshots_data();
    void snapshots();
};

namespace {

// Upper bound of 30 s for work that may be slow on a busy machine: a print reaching its toast, or
// a share making its PDF.
constexpr int kReceiptPrintWaitMs = 30000;

// A receipt from the sample sales with edits: "noAccount", "noCustomer", "noNumber", "noCashierName".
Receipt editedReceipt(const QString& file, const QStringList& edits) {
    // Each edit named in the list is applied to the sample JSON before parsing, and any name not
    // checked below is silently ignored, so a misspelt edit leaves the receipt unchanged.
    JsonObject json = pos_pay_test::saleJson(file);
    if (edits.contains(u"noAccount"_qs)) json.erase("account");
    if (edits.contains(u"noCustomer"_qs)) json.erase("customer");
    // Both keys go, because the share row "no number at all" expects the file name "receipt-.pdf",
    // with nothing left to name it after.
    if (edits.contains(u"noNumber"_qs)) {
        json.erase("receipt_number");
        json.erase("client_reference");
    }
    // The key is kept but blanked, so the card still shows the label with nothing after it
    // ("Cashier: " in the credit card row).
    if (edits.contains(u"noCashierName"_qs)) json["cashier"] = "";
    return Receipt::fromServer(json);
}

// The page opened full screen over the shell, for a sale of that receipt.
struct ReceiptPage {
    // The till provides the fake printing, sharing, URL and HTTP services that the tests drive;
    // the QPointer becomes null once the page is deleted, which waitPrinted and the leaving tests
    // rely on.
    PayTill till;
    QPointer<ReceiptScreen> page;

    // beforeShow runs after the till opens but before the page exists, so printer settings saved
    // there are already in place when the page decides whether to print by itself. The result is
    // true only if the new page ended up on top of the host.
    bool open(SaleResult result, std::function<void()> beforeShow = {}) {
        if (!till.open()) return false;
        if (beforeShow) beforeShow();
        till.show();
        page = new ReceiptScreen(*till.container, std::move(result));
        till.openFullScreen(page);
        return till.host->top() == page;
    }
    // The page for a receipt whose logo the service holds until hold is released.
    bool openWithAHeldLogo(const std::shared_ptr<kit_test::Hold>& hold) {
        // The PNG answer is held until hold is released, so any PDF that needs this logo stays
        // unfinished; the tests use that window to press buttons again or to leave.
        till.service.on("GET", u"/receipt-logo-held.png"_qs, kit_test::Answer::png().heldBy(hold));
        Receipt receipt = editedReceipt(u"sale.json"_qs, {});
        receipt.logo = till.service.url() + u"/receipt-logo-held.png"_qs;
        return open(SaleResult{receipt, false, false});
    }
    bool waitPrinted() {
        // Done only once a toast appears, so this suits outcomes that announce themselves; when
        // nothing is said, the tests wait on printing() instead.
        return till.waitFor([&] { return page && !page->printing() && !till.toast().isEmpty(); }, kReceiptPrintWaitMs);
    }
};

// The texts of the card's labels, top to bottom.
QStringList cardTexts(const ReceiptCard& card) {
    QStringList texts;
    // findChildren searches recursively, so labels nested inside inner widgets are included as
    // well.
    for (const QLabel* label : card.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

}  // namespace

// Runs once before every test; the light theme is the default, and snapshots puts it back after
// switching.
void ReceiptScreenTest::initTestCase() {
    QVERIFY(kit_test::loadAppIconFont());
    pos_pay_test::applyPayTheme(false);
}

void ReceiptScreenTest::whatThePageSays_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("review");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("balance");  // empty: no balance sentence

    const QString sale = u"sale.json"_qs;
    const QString credit = u"credit_sale.json"_qs;
    // A plain cash sale: the headline gives the change and there is no balance sentence, so the
    // balance widget must be absent.
    QTest::newRow("change to give") << sale << QStringList() << false << false << u"savedBadge"_qs << u"Give change: ₦500.00"_qs
                                    << u"Receipt R-000123 saved."_qs << QString();
    QTest::newRow("flagged for review") << sale << QStringList() << false << true << u"savedBadge"_qs << u"Give change: ₦500.00"_qs
                                        << u"Receipt R-000123 saved. It has been flagged for a manager to review."_qs << QString();
    // With an account, the sentence gives the account's total owed (₦700.00), not this sale's own
    // ₦1,200.00 left unpaid; without the account (next row) it falls back to that sale amount.
    QTest::newRow("credit with an account") << credit << QStringList() << false << false << u"savedBadge"_qs << u"₦4,200.00"_qs
                                            << u"Receipt R-000124 saved."_qs
                                            << u"Chika Eze now owes ₦700.00 in total (this sale due 31 Mar 2026)."_qs;
    QTest::newRow("credit without an account") << credit << QStringList{u"noAccount"_qs} << false << false << u"savedBadge"_qs
                                               << u"₦4,200.00"_qs << u"Receipt R-000124 saved."_qs
                                               << u"Chika Eze owes ₦1,200.00 (due 31 Mar 2026)."_qs;
    // With the customer removed as well, the sentence says "The customer" in place of a name.
    QTest::newRow("credit without a customer name")
        << credit << QStringList{u"noAccount"_qs, u"noCustomer"_qs} << false << false << u"savedBadge"_qs << u"₦4,200.00"_qs
        << u"Receipt R-000124 saved."_qs << u"The customer owes ₦1,200.00 (due 31 Mar 2026)."_qs;
    // Offline swaps the badge and the status sentence, and the receipt number is still quoted in
    // it; the balance sentence is the same as online.
    QTest::newRow("queued offline") << credit << QStringList{u"noAccount"_qs} << true << false << u"offlineBadge"_qs
                                    << u"₦4,200.00"_qs
                                    << u"No connection: saved on this computer as R-000124. It uploads by itself when the internet is back."_qs
                                    << u"Chika Eze owes ₦1,200.00 (due 31 Mar 2026)."_qs;
}

void ReceiptScreenTest::whatThePageSays() {
    QFETCH(QString, file);
    QFETCH(QStringList, edits);
    QFETCH(bool, offline);
    QFETCH(bool, review);
    QFETCH(QString, badge);
    QFETCH(QString, headline);
    QFETCH(QString, status);
    QFETCH(QString, balance);
    ReceiptPage p;
    // The three SaleResult fields come straight from the row: the receipt, then the offline and
    // review flags.
    QVERIFY(p.open(SaleResult{editedReceipt(file, edits), offline, review}));
    PayTill& till = p.till;
    QCOMPARE(till.textOf(u"topBarTitle"_qs), u"Sale complete"_qs);
    // The page offers no Back; leaving goes through New sale, as the share tests show.
    QVERIFY(!till.find(u"Back"_qs));
    QVERIFY(till.shows(badge));
    QCOMPARE(till.textOf(u"headline"_qs), headline);
    QCOMPARE(till.textOf(u"status"_qs), status);
    QCOMPARE(till.shows(u"balance"_qs), !balance.isEmpty());
    if (!balance.isEmpty()) QCOMPARE(till.textOf(u"balance"_qs), balance);
    // No printer was chosen in any row, so the page must not queue a print on its own.
    QVERIFY(till.printing->jobs.isEmpty());  // no printer chosen: nothing prints by itself
}

void ReceiptScreenTest::automaticPrint_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("autoPrint");
    QTest::addColumn<QStringList>("jobs");
    // A job is recorded as "printer address|title"; only a chosen printer together with automatic
    // printing yields one.
    QTest::newRow("automatic with a printer") << true << true << QStringList{u"counter-1|Receipt R-000123"_qs};
    QTest::newRow("a printer, not automatic") << true << false << QStringList();
    QTest::newRow("automatic without a printer") << false << true << QStringList();
}

void ReceiptScreenTest::automaticPrint() {
    QFETCH(bool, chosen);
    QFETCH(bool, autoPrint);
    QFETCH(QStringList, jobs);
    ReceiptPage p;
    QVERIFY(p.open(SaleResult{editedReceipt(u"sale.json"_qs, {}), false, false}, [&] {
        if (chosen) p.till.choosePrinter(autoPrint);
        else kit_test::await(p.till.container->notifier(printer::printerProvider).save(PrinterSettings{}.copyWith({.autoPrint = autoPrint})));
    }));
    PayTill& till = p.till;
    if (!jobs.isEmpty()) {
        QVERIFY(p.waitPrinted());
        QCOMPARE(till.toast(), u"Receipt printed."_qs);
    } else {
        // For the negative rows the wait must time out (300 ms) with no job, and no printer page
        // may have been pushed over the receipt.
        till.settle();
        QVERIFY(!till.waitFor([&] { return !till.printing->jobs.isEmpty(); }, 300));
        QCOMPARE(till.host->top(), p.page.data());  // no printer page by itself
    }
    QCOMPARE(till.printing->jobs, jobs);
}

void ReceiptScreenTest::leavingBeforeTheFirstFramePrintsNothing() {
    PayTill till;
    QVERIFY(till.open());
    till.choosePrinter(true);
    till.show();
    // A printer with automatic printing is chosen first, so any print here would come from the
    // page starting up.
    QPointer<ReceiptScreen> page = new ReceiptScreen(*till.container, SaleResult{editedReceipt(u"sale.json"_qs, {}), false, false});
    // The push is spawned, not awaited, and a single event pass runs before closing, so the page
    // is closed before it has finished appearing.
    kit::spawn(till.host->push(page));
    QCoreApplication::processEvents();
    QVERIFY(till.host->closePage(page));
    till.settle();
    // Deferred deletes are flushed so deleteLater really runs; the QPointer must then be null,
    // proving the page was destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!page);
    QVERIFY(!till.waitFor([&] { return !till.printing->jobs.isEmpty(); }, 300));
}

void ReceiptScreenTest::printOutcomes_data() {
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("toast");
    QTest::newRow("printed") << true << false << u"Receipt printed."_qs;
    // A refusal names the printer in the toast; a thrown error (next row, even with accepts set)
    // gives the general advice instead.
    QTest::newRow("the printer refused") << false << false << u"Counter 1 did not print the receipt."_qs;
    QTest::newRow("anything else") << true << true << u"The receipt could not be printed. Check the printer."_qs;
}

void ReceiptScreenTest::printOutcomes() {
    QFETCH(bool, accepts);
    QFETCH(bool, throws);
    QFETCH(QString, toast);
    ReceiptPage p;
    QVERIFY(p.open(SaleResult{editedReceipt(u"sale.json"_qs, {}), false, false}, [&] { p.till.choosePrinter(false); }));
    PayTill& till = p.till;
    till.printing->accepts = accepts;
    till.printing->throws = throws;
    QVERIFY(till.press(u"print"_qs));
    QVERIFY(p.waitPrinted());
    QCOMPARE(till.toast(), toast);
    // Whatever the outcome, the Print button must be usable again afterwards.
    QVERIFY(till.findAs<QPushButton>(u"print"_qs)->isEnabled());
}

// A printer key of the wrong kind leaves the printer settings unreadable: Print says so (and the
// page does not print by itself).
void ReceiptScreenTest::printSaysWhenTheSettingsCannotBeRead() {
    ReceiptPage p;
    QVERIFY(p.open(SaleResult{editedReceipt(u"sale.json"_qs, {}), false, false}, [&] {
        // Written before the page opens, with printer_paper as a number where text is expected, so
        // reading the settings fails although auto_print is true.
        QFile file(p.till.dir.filePath(u"settings.json"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"printer_address":"counter-1","auto_print":true,"printer_paper":58})");
    }));
    PayTill& till = p.till;
    till.settle();
    // The failed read must stay silent on its own: the message only comes after Print is pressed.
    QVERIFY(till.toast().isEmpty());
    QVERIFY(till.press(u"print"_qs));
    QVERIFY(p.waitPrinted());
    // The message quotes the offending key and both the expected and the found kind, then says
    // where to fix it.
    QCOMPARE(till.toast(), u"Nothing was printed. The receipt printer settings on this computer cannot be read: "
                           "\"printer_paper\" should be text, not an integer. Choose the settings again on the Receipt printer page."_qs);
    QVERIFY(till.printing->jobs.isEmpty());
    QVERIFY(till.findAs<QPushButton>(u"print"_qs)->isEnabled());
}

void ReceiptScreenTest::printWithoutPrinterOpensThePrinterPage() {
    ReceiptPage p;
    QVERIFY(p.open(SaleResult{editedReceipt(u"sale.json"_qs, {}), false, false}));
    PayTill& till = p.till;

    // Closed without a choice: nothing at all.
    QVERIFY(till.press(u"print"_qs));
    QVERIFY(till.waitFor([&] { return dynamic_cast<PrinterScreen*>(till.host->top()) != nullptr; }));
    QVERIFY(till.host->pop());
    till.settle();
    // Closing that page without a choice ends printing() with no toast, so the wait is on
    // printing() instead of waitPrinted.
    QVERIFY(till.waitFor([&] { return !p.page->printing(); }));
    QVERIFY(till.toast().isEmpty());
    QVERIFY(till.printing->jobs.isEmpty());

    // A printer chosen on that page: the print goes on.
    QVERIFY(till.press(u"print"_qs));
    QVERIFY(till.waitFor([&] { return dynamic_cast<PrinterScreen*>(till.host->top()) != nullptr; }));
    // The printer is chosen while the PrinterScreen is on top; popping it lets the pending print
    // continue with the new setting.
    till.choosePrinter(false);
    QVERIFY(till.host->pop());
    QVERIFY(p.waitPrinted());
    QCOMPARE(till.toast(), u"Receipt printed."_qs);
    QCOMPARE(till.printing->jobs, QStringList{u"counter-1|Receipt R-000123"_qs});
}

void ReceiptScreenTest::printTwiceQuicklyPrintsOnce() {
    ReceiptPage p;
    QVERIFY(p.open(SaleResult{editedReceipt(u"sale.json"_qs, {}), false, false}, [&] { p.till.choosePrinter(false); }));
    PayTill& till = p.till;
    auto* print = till.findAs<QPushButton>(u"print"_qs);
    // Print disables only itself while it runs; Share and WhatsApp stay available.
    QVERIFY(till.press(u"print"_qs));
    QVERIFY(!print->isEnabled());
    QVERIFY(till.findAs<QPushButton>(u"share"_qs)->isEnabled());
    QVERIFY(till.findAs<QPushButton>(u"whatsapp"_qs)->isEnabled());
    // The result is not checked because the button is disabled; what matters is that still only
    // one job is recorded.
    till.press(u"print"_qs);
    QVERIFY(p.waitPrinted());
    QCOMPARE(till.printing->jobs.size(), 1);
}

void ReceiptScreenTest::share_data() {
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("name");
    // The file name is "receipt-" plus the receipt number plus ".pdf"; with the number removed it
    // becomes "receipt-.pdf".
    QTest::newRow("named after the number") << QStringList() << false << u"receipt-R-000123.pdf"_qs;
    QTest::newRow("no number at all") << QStringList{u"noNumber"_qs} << false << u"receipt-.pdf"_qs;
    // A failing share still records the name it was given, but no toast follows.
    QTest::newRow("a failed share says nothing") << QStringList() << true << u"receipt-R-000123.pdf"_qs;
}

void ReceiptScreenTest::share() {
    QFETCH(QStringList, edits);
    QFETCH(bool, fails);
    QFETCH(QString, name);
    ReceiptPage p;
    QVERIFY(p.open(SaleResult{editedReceipt(u"sale.json"_qs, edits), false, false}));
    PayTill& till = p.till;
    till.sharing->fails = fails;
    QVERIFY(till.press(u"share"_qs));
    QVERIFY(till.waitFor([&] { return !till.sharing->names.isEmpty(); }, kReceiptPrintWaitMs));
    QCOMPARE(till.sharing->names, QStringList{name});
    // The bytes handed over must begin with the PDF signature "%PDF".
    QVERIFY(till.sharing->last.startsWith("%PDF"));
    till.settle();
    QVERIFY(till.toast().isEmpty());
}

// "New sale" while the receipt's logo is still loading: the PDF is made, but no save dialog opens
// over the till that comes back.
void ReceiptScreenTest::leavingWhileThePdfIsMadeSharesNothing() {
    // Records refused actions, so the test can tell a refused share apart from one that was never
    // tried.
    kit_test::Refusals refusals;
    ReceiptPage p;
    PayTill& till = p.till;
    auto hold = kit_test::Hold::make();
    QVERIFY(p.openWithAHeldLogo(hold));

    QVERIFY(till.press(u"share"_qs));
    // Waiting for the logo request guarantees the PDF is mid-build, stuck on the held logo, when
    // New sale is pressed.
    QVERIFY(hold->waitForRequest());
    QVERIFY(till.press(u"newSale"_qs));
    QVERIFY(till.host->top() != p.page);
    hold->release();
    // Until the share is refused, or made.
    QVERIFY(till.waitFor([&] { return refusals.count(u"share"_qs) > 0 || !till.sharing->names.isEmpty(); }));
    QCOMPARE(till.sharing->names, QStringList());
}

// A second press of Share while the first one's PDF waits for the receipt's logo does nothing:
// one PDF, one save dialog.
void ReceiptScreenTest::shareTwiceWhileThePdfIsMadeSharesOnce() {
    ReceiptPage p;
    PayTill& till = p.till;
    auto hold = kit_test::Hold::make();
    QVERIFY(p.openWithAHeldLogo(hold));

    auto* share = till.findAs<QPushButton>(u"share"_qs);
    QVERIFY(till.press(u"share"_qs));
    QVERIFY(hold->waitForRequest());
    // While the first PDF waits on the logo, Share is disabled; both the helper press and the
    // direct click below hit the disabled button.
    QVERIFY(!share->isEnabled());
    till.press(u"share"_qs);
    share->click();
    hold->release();
    // Done when the one share has happened and the button is enabled again, within the long print
    // wait.
    QVERIFY(till.waitFor([&] { return !till.sharing->names.isEmpty() && share->isEnabled(); }, kReceiptPrintWaitMs));
    // Pending HTTP answers, pool threads and queued events are drained so that a late second share
    // would have landed before the count is checked.
    QVERIFY(till.waitForAnswers());
    QThreadPool::globalInstance()->waitForDone();
    till.settle();
    QCOMPARE(till.sharing->names, QStringList{u"receipt-R-000123.pdf"_qs});
}

void ReceiptScreenTest::whatsApp() {
    const Receipt receipt = editedReceipt(u"sale.json"_qs, {});
    ReceiptPage p;
    QVERIFY(p.open(SaleResult{receipt, false, false}));
    PayTill& till = p.till;
    till.urls->opens = false;  // nothing took it: nothing is said
    QVERIFY(till.press(u"whatsapp"_qs));
    // The exact URI built by the receipt is handed out once, even though nothing accepts it.
    QCOMPARE(till.urls->opened, QList<QUrl>{receipt.whatsappUri()});
    till.settle();
    QVERIFY(till.toast().isEmpty());
}

void ReceiptScreenTest::cardRows_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("texts");   // exactly the card's texts, in order
    // Worked totals: 2 × ₦87,500 = ₦175,000; the mouse ₦12,500 less ₦500 is ₦12,000; subtotal
    // ₦175,000 + ₦12,500 = ₦187,500; total ₦187,000. Cash ₦100,000 + transfer ₦87,500 = ₦187,500,
    // so change is ₦500. The included tax is shown but not added.
    const QStringList sale{u"Café Soleil"_qs,
                           u"12 Marina Road, Lagos"_qs,
                           u"Tel: +234 801 234 5678"_qs,
                           u"TIN: TIN-998877"_qs,
                           u"Receipt"_qs,
                           u"R-000123"_qs,
                           u"3 Mar 2026, 4:05 PM"_qs,
                           u"Cashier: Ada Obi"_qs,
                           u"Customer: Tunde Bello"_qs,
                           u"Network Cable Cat 6, 305 Meters"_qs,
                           u"  2 box × ₦87,500.00"_qs,
                           u"₦175,000.00"_qs,
                           u"Wireless Mouse"_qs,
                           u"  1  × ₦12,500.00"_qs,
                           u"₦12,000.00"_qs,
                           u"  Discount -₦500.00"_qs,
                           u"  S/N: SN-1, SN-2"_qs,
                           u"Subtotal"_qs,
                           u"₦187,500.00"_qs,
                           u"Discount"_qs,
                           u"-₦500.00"_qs,
                           u"Tax (included)"_qs,
                           u"₦1,250.50"_qs,
                           u"TOTAL"_qs,
                           u"₦187,000.00"_qs,
                           u"Cash"_qs,
                           u"₦100,000.00"_qs,
                           u"Bank transfer"_qs,
                           u"₦87,500.00"_qs,
                           u"Change"_qs,
                           u"₦500.00"_qs,
                           u"Points earned: 18 (balance 240)"_qs,
                           u"Thanks for shopping with us!"_qs};
    QTest::newRow("a full sale") << u"sale.json"_qs << QStringList() << sale;
    // Paid ₦3,000 in cash of ₦4,200, so ₦1,200 is owed; the account box and footer that follow are
    // checked in cardRows rather than listed here.
    const QStringList credit{u"Mama Put Stores"_qs,
                             u"Receipt"_qs,
                             u"R-000124"_qs,
                             u"4 Mar 2026, 9:30 AM"_qs,
                             u"Cashier: "_qs,
                             u"Customer: Chika Eze"_qs,
                             u"Rice 50kg"_qs,
                             u"  1  × ₦4,200.00"_qs,
                             u"₦4,200.00"_qs,
                             u"Subtotal"_qs,
                             u"₦4,200.00"_qs,
                             u"TOTAL"_qs,
                             u"₦4,200.00"_qs,
                             u"Cash"_qs,
                             u"₦3,000.00"_qs,
                             u"Balance owed"_qs,
                             u"₦1,200.00"_qs};
    QTest::newRow("credit with an account, empty cashier and footer")
        << u"credit_sale.json"_qs << QStringList{u"noCashierName"_qs} << credit;
}

void ReceiptScreenTest::cardRows() {
    QFETCH(QString, file);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, texts);
    const Receipt receipt = editedReceipt(file, edits);
    ReceiptCard card(receipt);
    QStringList shown = cardTexts(card);
    // When there is an account, the expected texts are only a prefix: the account box must come
    // straight after them, each row's label followed by its amount formatted with the receipt's
    // money formatter.
    if (receipt.account) {
        // The account box follows, then the footer.
        QStringList box{u"CUSTOMER ACCOUNT"_qs};
        for (const auto& row : receipt.account->rows()) box << row.label << receipt.money()(row.amount);
        QCOMPARE(shown.mid(texts.size(), box.size()), box);
        // The last label must be this footer; the shown list is then cut back to the prefix for
        // the full comparison.
        QCOMPARE(shown.last(), u"Thank you for your patronage!"_qs);
        shown = shown.mid(0, texts.size());
    }
    QCOMPARE(shown, texts);
    // The card never grows wider than 380 pixels.
    QVERIFY(card.maximumWidth() <= 380);
}

void ReceiptScreenTest::snapshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void ReceiptScreenTest::snapshots() {
    QFETCH(bool, dark);
    pos_pay_test::applyPayTheme(dark);
    const QString suffix = dark ? u"_dark"_qs : u"_light"_qs;
    {
        ReceiptPage p;
        QVERIFY(p.open(SaleResult{editedReceipt(u"sale.json"_qs, {}), false, false}));
        QVERIFY(!kit_test::snapshot(p.till.window.get(), {1000, 1400}, u"receipt_change"_qs + suffix).isEmpty());
    }
    {
        ReceiptPage p;
        // The credit sale is marked offline here, so its picture has the offline badge and status.
        QVERIFY(p.open(SaleResult{editedReceipt(u"credit_sale.json"_qs, {}), true, false}));
        QVERIFY(!kit_test::snapshot(p.till.window.get(), {1000, 1300}, u"receipt_offline_credit"_qs + suffix).isEmpty());
    }
    // The light theme is restored so that whatever runs next does not inherit the dark one.
    pos_pay_test::applyPayTheme(false);
}

MOXA_TEST(ReceiptScreenTest);
#include "tst_receipt_screen.moc"
