// The transfers list and one transfer's steps: approve, reject, dispatch and receive, with the
// exact bodies, the scanner's rules and the failures.
#include "app/features/inventory/transfers_screen.h"
#include "kit/ui/chip.h"
#include "list_rows.h"
#include "stock_ops_fixture.h"
#include "test_registry.h"

#include <QPushButton>
#include <QToolButton>

using stock_ops_test::StockOpsUi;

namespace {

// Builds one transfer with id 9 from Main to Depot and two lines: a counted item with 5 requested
// and a serial-tracked phone with 2 requested and serials SN-A, SN-B and SN-C. The three flags
// fill the "can" object, which says which step the page should offer.
boost::json::object transferJson(const char* status, bool approve, bool dispatch, bool receive) {
    boost::json::array lines{
        {{"id", 21}, {"name", "Cola 50cl"}, {"barcode", "6001"}, {"sku", "COL"}, {"unit", "pcs"}, {"requested", 5}},
        {{"id", 22}, {"name", "Phone X"}, {"track_serials", true}, {"requested", 2},
         {"serials", boost::json::array{"SN-A", "SN-B", "SN-C"}}},
    };
    // With receive set, sent quantities are added, so a receive form can start from them. Cola was
    // sent 4 of 5, and the phone was sent 2 with only SN-A and SN-B, so SN-C is no longer on the
    // transfer.
    if (receive) {
        lines[0].as_object()["sent"] = 4;
        lines[1].as_object()["sent"] = 2;
        lines[1].as_object()["serials"] = boost::json::array{"SN-A", "SN-B"};
    }
    return {{"id", 9},           {"reference", "TR-0009"}, {"status", status},     {"from", "Main"},
            {"to", "Depot"},     {"requested_by", "Ada"},  {"items_count", 2},     {"notes", ""},
            {"can", {{"approve", approve}, {"dispatch", dispatch}, {"receive", receive}}},
            {"lines", lines}};
}

const QString kTransferRoute = QStringLiteral("inventory/transfers/9");

// Registers the GET answer before the screen opens, so the first load gets this transfer. Returns
// null if the load never finishes, which callers check with QVERIFY(page).
TransferDetailScreen* openTransfer(StockOpsUi& ui, boost::json::object transfer) {
    ui.app.service.on("GET", kTransferRoute, kit_test::Answer::json(200, boost::json::object{{"transfer", std::move(transfer)}}));
    auto* page = ui.open(new TransferDetailScreen(ui.container(), 9));
    if (!ui.waitFor([&] { return page->loaded()->value().has_value(); })) return nullptr;
    // Lets pending events run after the load, so the edit lines built from the loaded transfer
    // exist before callers look for them.
    QCoreApplication::processEvents();
    return page;
}

// Only lines visible within the window are counted. A page with no step to fill in must give an
// empty list, even if hidden line widgets remain as children.
QList<EditLine*> editLines(QWidget* page) {
    QCoreApplication::processEvents();
    QList<EditLine*> shown;
    for (auto* line : page->findChildren<EditLine*>()) {
        if (line->isVisibleTo(page->window())) shown << line;
    }
    return shown;
}

// Collects the texts of ticked serial chips in chip order, which the tests compare against the
// expected picks.
QStringList checkedSerials(EditLine* line) {
    QStringList checked;
    for (auto* chip : line->serialChips()) {
        if (chip->isChecked()) checked << chip->text();
    }
    return checked;
}

// The step button of that text the page shows, or null.
QPushButton* stepButton(QWidget* page, const QString& text) {
    for (auto* button : page->findChildren<QPushButton*>())
        if (button->text() == text && button->isVisibleTo(page)) return button;
    return nullptr;
}

// Presses the question dialog's button by its text. QVERIFY here only returns from this helper on
// failure; the failure is still recorded for the test.
void confirmQuestion(StockOpsUi& ui, const QString& button) {
    QVERIFY(ui.press(button));
}

}  // namespace

class TransfersTest : public QObject {
    Q_OBJECT
private slots:
    // Each row names a filter chip and the status query value it should send.
    void listFilterAndRows_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("status");  // empty: not sent
        QTest::newRow("all") << "All" << "";
        QTest::newRow("to dispatch") << "To dispatch" << "approved";
        QTest::newRow("on the way") << "On the way" << "dispatched";
    }
    // The list stub returns the same two transfers whatever the filter. These tests check the sent
    // query and the row looks, not server-side filtering.
    void listFilterAndRows() {
        QFETCH(QString, chip);
        QFETCH(QString, status);
        StockOpsUi ui;
        auto single = transferJson("dispatched", false, false, false);
        single["id"] = 10;
        single["reference"] = "TR-0010";
        single["items_count"] = 1;
        // With "to" removed, the route falls back to a dash, as the second row's expected text
        // "Main → — · 1 item" shows; items_count 1 gives the singular "item".
        single.erase("to");
        const boost::json::object page{{"items", boost::json::array{transferJson("requested", true, false, false), single}}};
        ui.app.service.on("GET", QStringLiteral("inventory/transfers"), kit_test::Answer::json(200, page));
        auto* list = ui.open(new TransfersScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return list->list()->state().items.size() == 2; }));
        // The "All" row keeps the first request; any other chip must cause a second GET.
        if (chip != u"All") {
            QVERIFY(ui.press(chip));
            QVERIFY(ui.waitForCount("GET", QStringLiteral("inventory/transfers"), 2));
            // The count is still 2 because the stub answers the filtered GET with the same page.
            QVERIFY(ui.waitFor([&] { return list->list()->state().items.size() == 2; }));
        }
        const kit_test::Request sent = ui.app.service.last();
        QCOMPARE(sent.queryValue(QStringLiteral("page")), QStringLiteral("1"));
        // For "All" the status parameter must be absent, and queryValue then gives a null QString.
        QCOMPARE(sent.queryValue(QStringLiteral("status")), status.isEmpty() ? QString() : status);
        QCOMPARE(list->status(), status);
        QCoreApplication::processEvents();
        // A reader calls each transfer by its reference; its route, size and status show beside it.
        QCOMPARE(kit_test::listRows(list, QStringLiteral("Transfers")), (QStringList{"TR-0009", "TR-0010"}));
        const auto shown = [list](int row) {
            const paged_list::RowLook look = list->list()->lookOf(row);
            return QStringList{look.texts.value(0).text, look.texts.value(1).text, look.status};
        };
        QCOMPARE(shown(0), (QStringList{"TR-0009", "Main → Depot · 2 items", "requested"}));
        QCOMPARE(shown(1), (QStringList{"TR-0010", "Main → — · 1 item", "dispatched"}));
        // The one that waits for this user is marked in the primary colour; the other shows its delivery.
        const auto mark = [list](int row) {
            const paged_list::RowLead lead = list->list()->lookOf(row).lead;
            return std::pair(lead.icon, lead.color);
        };
        // The first transfer is "requested" and its "can" allows approve, so it gets the marked
        // icon in the theme's primary colour.
        QCOMPARE(mark(0), std::pair(char32_t(0xe004), ui::currentTheme().scheme.primary));
        QCOMPARE(mark(1), std::pair(char32_t(kit::ui::Icon::LocalShipping), ui::secondaryTextColor()));
        // The light snapshot is taken once, on the unfiltered row.
        if (status.isEmpty()) ui.snapshot(QStringLiteral("transfers_list"));
    }

    // The receive form is filled from the sent values: 4 for Cola, and SN-A and SN-B ticked, so
    // the picked count reads 2.
    void receivingStartsFromWhatWasSent() {
        StockOpsUi ui;
        auto* page = openTransfer(ui, transferJson("dispatched", false, false, true));
        QVERIFY(page);
        QVERIFY(page->scanButton()->isVisible());
        QVERIFY(ui.find(QStringLiteral("Check what arrived. Lower a quantity if something is short; untick serials that did not arrive.")));
        const auto lines = editLines(page);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]->field()->text(), QStringLiteral("4"));
        // The field's name ends in 0 here. scanRaisesTheQuantityField expects it to end in 1 after
        // a scan has changed the value.
        QCOMPARE(lines[0]->field()->objectName(), QStringLiteral("t-21-0"));
        QCOMPARE(checkedSerials(lines[1]), (QStringList{"SN-A", "SN-B"}));
        QCOMPARE(lines[1]->pickedCount()->text(), QStringLiteral("2"));
        ui.snapshot(QStringLiteral("transfer_receive_light"));

        // Unticking SN-A leaves only SN-B, so the phone's count drops to 1 and the body sends
        // quantity 1 with ["SN-B"].
        QVERIFY(ui.press(QStringLiteral("SN-A")));
        QCOMPARE(lines[1]->pickedCount()->text(), QStringLiteral("1"));
        auto received = transferJson("received", false, false, false);
        ui.app.service.on("POST", kTransferRoute + QStringLiteral("/receive"),
                          kit_test::Answer::json(200, boost::json::object{{"transfer", received}, {"message", "Goods received."}}));
        QVERIFY(ui.press(QStringLiteral("Receive goods")));
        QCOMPARE(stock_ops_test::textsNamed(ui.window.get(), QStringLiteral("questionTitle")), QStringList{"Receive these goods?"});
        confirmQuestion(ui, QStringLiteral("Receive"));
        QVERIFY(ui.waitForCount("POST", kTransferRoute + QStringLiteral("/receive"), 1));
        // The typed quantity goes out as a double (4.0), while the serial line's quantity is the
        // integer count of picked chips.
        QCOMPARE(ui.app.service.last().body,
                 QByteArray("{\"items\":{\"21\":{\"quantity\":4.0},\"22\":{\"quantity\":1,\"serials\":[\"SN-B\"]}}}"));
        QCOMPARE(ui.toast(), QStringLiteral("Goods received."));
        // After the received answer, the page shows the new status with no step left. So no edit
        // lines remain and the scanner button is hidden.
        QVERIFY(ui.waitFor([&] { return page->loaded()->value()->status == u"received"; }));
        QVERIFY(editLines(page).isEmpty());
        QVERIFY(!page->scanButton()->isVisible());
    }

    // Dispatch starts at the requested amounts and with no serials picked, since nothing has been
    // chosen to go out yet.
    void dispatchingCapsTypedQuantities() {
        StockOpsUi ui;
        auto* page = openTransfer(ui, transferJson("approved", false, true, false));
        QVERIFY(page);
        QVERIFY(ui.find(QStringLiteral("Enter what you are sending. Pick the serial numbers going out.")));
        auto lines = editLines(page);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]->field()->text(), QStringLiteral("5"));
        QVERIFY(checkedSerials(lines[1]).isEmpty());
        QCOMPARE(lines[1]->pickedCount()->text(), QStringLiteral("0"));

        lines[0]->field()->selectAll();
        // Typing 7 over a requested 5 shows "Max 5", while the stored quantity stays capped at 5
        // and not 7.
        QTest::keyClicks(lines[0]->field(), QStringLiteral("7"));
        QVERIFY(lines[0]->fieldError()->isVisibleTo(page));
        QCOMPARE(lines[0]->fieldError()->text(), QStringLiteral("Max 5"));
        QCOMPARE(page->quantities().value(21), 5.0);
        QVERIFY(ui.press(QStringLiteral("SN-C")));

        // A 422 refusal, answered so that the test can check that what the user entered survives a
        // failed step.
        ui.app.service.on("POST", kTransferRoute + QStringLiteral("/dispatch"),
                          kit_test::Answer::json(422, boost::json::object{{"message", "Stock moved meanwhile."}}));
        QVERIFY(ui.press(QStringLiteral("Dispatch goods")));
        QCOMPARE(stock_ops_test::textsNamed(ui.window.get(), QStringLiteral("questionMessage")),
                 QStringList{"The quantities entered leave stock at Main."});
        confirmQuestion(ui, QStringLiteral("Dispatch"));
        QVERIFY(ui.waitForCount("POST", kTransferRoute + QStringLiteral("/dispatch"), 1));
        // The body carries the capped 5.0, not the typed 7, plus the single serial SN-C that was
        // picked.
        QCOMPARE(ui.app.service.last().body,
                 QByteArray("{\"items\":{\"21\":{\"quantity\":5.0},\"22\":{\"quantity\":1,\"serials\":[\"SN-C\"]}}}"));
        // A refusal keeps every entry.
        QCOMPARE(ui.toast(), QStringLiteral("Stock moved meanwhile."));
        // Once the refusal is handled, the quantities and picks are unchanged and the dispatch
        // button is enabled again, so the user can retry.
        QVERIFY(ui.waitFor([&] { return !page->busy(); }));
        QCOMPARE(page->quantities().value(21), 5.0);
        QCOMPARE(page->picked().value(22).values(), QStringList{"SN-C"});
        auto* send = qobject_cast<QPushButton*>(page->findChild<QPushButton*>(QStringLiteral("sendGoods")));
        QVERIFY(send && send->isEnabled());
        QCOMPARE(send->text(), QStringLiteral("Dispatch goods"));
    }

    // Scans run against the receive form. Codes are matched ignoring case ("col" finds SKU COL,
    // "sn-b" finds SN-B), and each result message is checked in turn.
    void scanningFollowsTheLines() {
        StockOpsUi ui;
        auto* page = openTransfer(ui, transferJson("dispatched", false, false, true));
        QVERIFY(page);
        QVERIFY(ui.press(QStringLiteral("Scan items")));
        auto* scanner = dynamic_cast<ScannerScreen*>(ui.top());
        QVERIFY(scanner);
        // Receiving starts at what was sent (4 of 4): one more is refused.
        const QList<std::pair<QString, QString>> scans{
            {QStringLiteral("col"), QStringLiteral("Only 4 of Cola 50cl on this transfer.")},
            {QStringLiteral("sn-b"), QStringLiteral("Phone X: SN-B")},
            {QStringLiteral("SN-C"), QStringLiteral("SN-C is not on this transfer.")},
        };
        // Each scan must finish handling before its result text is read, or the next scan would
        // overlap it.
        for (const auto& [code, text] : scans) {
            stock_ops_test::typeScan(scanner, code);
            QVERIFY(ui.waitFor([&] { return !scanner->isHandling(); }));
            QCOMPARE(scanner->resultText(), text);
        }
        // None of the three scans changed the entries: Cola was already at its sent 4, and SN-B
        // was already ticked. The revision stays 0 to match.
        QCOMPARE(page->quantities().value(21), 4.0);
        QCOMPARE(page->picked().value(22).values(), (QStringList{"SN-A", "SN-B"}));
        QCOMPARE(page->revision(), 0);
    }

    void scanRaisesTheQuantityField() {
        StockOpsUi ui;
        // Requested is raised to 6 and the user types 5, so one scan has room to raise the field.
        auto transfer = transferJson("approved", false, true, false);
        transfer["lines"].as_array()[0].as_object()["requested"] = 6;
        auto* page = openTransfer(ui, transfer);
        QVERIFY(page);
        auto lines = editLines(page);
        lines[0]->field()->selectAll();
        QTest::keyClicks(lines[0]->field(), QStringLiteral("5"));
        QVERIFY(ui.press(QStringLiteral("Scan items")));
        auto* scanner = dynamic_cast<ScannerScreen*>(ui.top());
        QVERIFY(scanner);
        // Spaces around the code are ignored, so " 6001 " matches the Cola barcode and takes the
        // quantity from 5 to 6.
        stock_ops_test::typeScan(scanner, QStringLiteral(" 6001 "));
        QVERIFY(ui.waitFor([&] { return !scanner->isHandling(); }));
        QCOMPARE(scanner->resultText(), QStringLiteral("Cola 50cl: 6"));
        // A second scan at the cap of 6 is refused with the line's limit, not raised past it.
        stock_ops_test::typeScan(scanner, QStringLiteral("6001"));
        QVERIFY(ui.waitFor([&] { return !scanner->isHandling(); }));
        QCOMPARE(scanner->resultText(), QStringLiteral("Only 6 of Cola 50cl on this transfer."));
        QVERIFY(ui.press(QStringLiteral("Done")));
        lines = editLines(page);
        // After the scanner is closed, the field shows the scanned 6 and its name ends in 1
        // instead of 0.
        QCOMPARE(lines[0]->field()->objectName(), QStringLiteral("t-21-1"));
        QCOMPARE(lines[0]->field()->text(), QStringLiteral("6"));
    }

    // A requested transfer shows no edit lines and no scanner. Approval sends an empty body and,
    // with no message in the answer, the toast falls back to "Done."
    void approvalShowsTheNextStep() {
        StockOpsUi ui;
        auto* page = openTransfer(ui, transferJson("requested", true, false, false));
        QVERIFY(page);
        QVERIFY(editLines(page).isEmpty());
        QVERIFY(!page->scanButton()->isVisible());
        ui.app.service.on("POST", kTransferRoute + QStringLiteral("/approve"),
                          kit_test::Answer::json(200, boost::json::object{{"transfer", transferJson("approved", false, true, false)}}));
        QVERIFY(ui.press(QStringLiteral("Approve")));
        QVERIFY(ui.waitForCount("POST", kTransferRoute + QStringLiteral("/approve"), 1));
        QVERIFY(ui.app.service.last().body.isEmpty());
        QVERIFY(ui.waitFor([&] { return page->loaded()->value()->status == u"approved" && !page->busy(); }));
        QCOMPARE(ui.toast(), QStringLiteral("Done."));
        // The approved answer allows dispatch, so the dispatch form appears with the requested
        // amounts and the scanner button shows.
        const auto lines = editLines(page);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]->field()->text(), QStringLiteral("5"));
        QVERIFY(page->scanButton()->isVisible());
    }

    // One press, one step: held, a second press sends nothing; and a step whose answer cannot be
    // read shows the transfer as stored after it, so the same step is not offered again.
    void aStepIsSentOnce_data() {
        QTest::addColumn<bool>("readable");
        QTest::newRow("answer read") << true;
        QTest::newRow("answer that cannot be read") << false;
    }
    // A later GET answer is registered that already shows the approved transfer, so the test can
    // count whether the page reloads.
    void aStepIsSentOnce() {
        QFETCH(bool, readable);
        StockOpsUi ui;
        auto* page = openTransfer(ui, transferJson("requested", true, false, false));
        QVERIFY(page);
        ui.app.service.on("GET", kTransferRoute,
                          kit_test::Answer::json(200, boost::json::object{{"transfer", transferJson("approved", false, true, false)}}));
        // The hold keeps the approve request open, so extra presses land while the step is still
        // in flight.
        auto hold = kit_test::Hold::make();
        // In the unreadable case the "transfer" field is a bare string instead of an object, so
        // the page cannot take the new state from the answer.
        const boost::json::value changed = readable ? boost::json::value(transferJson("approved", false, true, false))
                                                    : boost::json::value("approved");
        ui.app.service.on("POST", kTransferRoute + QStringLiteral("/approve"),
                          kit_test::Answer::json(200, boost::json::object{{"transfer", changed}}).heldBy(hold));
        // QPointer because the Approve button may be destroyed once the transfer is approved; the
        // click at 288 only happens if it still exists.
        QPointer<QPushButton> approve = stepButton(page, QStringLiteral("Approve"));
        QVERIFY(approve);
        // Two clicks before the request is seen must still send a single POST; the button is
        // disabled while it waits.
        approve->click();
        approve->click();
        QVERIFY(hold->waitForRequest());
        QVERIFY(!approve->isEnabled());
        QTest::keyClick(approve, Qt::Key_Space);
        hold->release();
        QVERIFY(ui.waitFor([&] { return page->loaded()->value()->status == u"approved" && !page->busy(); }));
        QVERIFY(ui.app.waitForAnswers());
        if (approve) approve->click();
        ui.pass(300);
        QCOMPARE(ui.count("POST", kTransferRoute + QStringLiteral("/approve")), 1);
        QVERIFY(!stepButton(page, QStringLiteral("Approve")));
        // A readable answer is applied directly, so only the first GET is made. An unreadable one
        // makes the page reload the transfer, giving 2 GETs.
        QCOMPARE(ui.count("GET", kTransferRoute), readable ? 1 : 2);
    }

    void rejectNeedsAReason_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("body");  // empty: nothing is sent
        QTest::newRow("a reason") << "  Not needed now " << QByteArray("{\"reason\":\"Not needed now\"}");
        QTest::newRow("blank") << "   " << QByteArray();
    }
    // The reason is trimmed before sending ("  Not needed now " goes out as "Not needed now"). A
    // reason of only spaces sends nothing.
    void rejectNeedsAReason() {
        QFETCH(QString, reason);
        QFETCH(QByteArray, body);
        StockOpsUi ui;
        auto* page = openTransfer(ui, transferJson("requested", true, false, false));
        QVERIFY(page);
        ui.app.service.on("POST", kTransferRoute + QStringLiteral("/reject"),
                          kit_test::Answer::json(200, boost::json::object{{"transfer", transferJson("rejected", false, false, false)}}));
        QVERIFY(ui.press(QStringLiteral("Reject")));
        QCOMPARE(stock_ops_test::textsNamed(ui.window.get(), QStringLiteral("questionTitle")), QStringList{"Reject TR-0009?"});
        // Typing goes to the widget that has focus once the reject question opens.
        QTest::keyClicks(QApplication::focusWidget(), reason);
        // This second "Reject" press is the question's confirm button, not the page's step button.
        QVERIFY(ui.press(QStringLiteral("Reject")));
        // Waits a fixed time so any request the confirm might send has a chance to arrive before
        // the count is checked.
        ui.pass(300);
        if (body.isEmpty()) {
            QCOMPARE(ui.count("POST", kTransferRoute + QStringLiteral("/reject")), 0);
            return;
        }
        QVERIFY(ui.waitForCount("POST", kTransferRoute + QStringLiteral("/reject"), 1));
        QCOMPARE(ui.app.service.last().body, body);
        QVERIFY(ui.waitFor([&] { return page->loaded()->value()->status == u"rejected"; }));
    }

    void snapshotDark() {
        // Built with the stock.transfer permission and a true flag, for the dark dispatch
        // snapshot.
        StockOpsUi ui(stock_ops_test::meHolding({"stock.transfer"}), true);
        auto* page = openTransfer(ui, transferJson("approved", false, true, false));
        QVERIFY(page);
        QVERIFY(ui.find(QStringLiteral("Enter what you are sending. Pick the serial numbers going out.")));
        ui.snapshot(QStringLiteral("transfer_dispatch_dark"));
    }
};

MOXA_TEST(TransfersTest);
#include "tst_transfers.moc"
