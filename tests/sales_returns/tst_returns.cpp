// The returns pages: the list by status, finding a receipt (typed or scanned), the return form
// over its draft and what it sends, and the return detail with its approval.
#include "app/features/business/returns_screen.h"
#include "app/features/business/sales_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/error_view.h"
#include "app/widgets/info_row.h"
#include "kit/json/json.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/toggle_switch.h"
#include "list_rows.h"
#include "sales_returns_fixture.h"
#include "test_registry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using sales_returns_test::SalesReturnsUi;

namespace {

// Registers the answer for GET returns before the screen exists, so its first fetch already gets a
// page (has_more false) of the given items. It then waits until at least one such request was
// counted and the list has stopped loading. Tests that count requests afterwards therefore start
// from exactly one list fetch.
ReturnsScreen* openReturns(SalesReturnsUi& ui, boost::json::array items = {}) {
    ui.app.service.on("GET", QStringLiteral("returns"), kit_test::Answer::json(200, sales_returns_test::pageOf(std::move(items))));
    auto* page = ui.open(new ReturnsScreen(ui.container()));
    ui.waitFor([&] { return ui.count("GET", QStringLiteral("returns")) >= 1 && !page->list()->state().loading; });
    return page;
}

// Builds sale 41 from sales_returns_test: a Rice line with 3 bags returnable at 2,500 and a Phone
// line with 2 returnable at 3,750 and three serials. It lets change edit the raw JSON first and
// only then parses it, so a test can hand SaleDetail::fromJson shapes such as an empty list or a
// null.
SaleDetail returnableSale(const std::function<void(boost::json::object&)>& change = {}) {
    auto json = sales_returns_test::saleDetailJson();
    if (change) change(json);
    return SaleDetail::fromJson(json);
}

// Opens the form straight over the parsed sale without waiting on the service, since nothing here
// registers an answer for it to fetch.
ReturnFormScreen* openForm(SalesReturnsUi& ui, SaleDetail sale) { return ui.open(new ReturnFormScreen(ui.container(), std::move(sale))); }

QString lineQuantity(QWidget* page, int line) {
    const auto labels = page->findChildren<QLabel*>(QStringLiteral("returnLineQuantity"));
    return labels.value(line) ? labels.value(line)->text() : QStringLiteral("<none>");
}

// Collects the texts of the checked serial chips in widget order, not press order, so comparisons
// read in the line's serial order.
QStringList chosenChips(QWidget* page) {
    QStringList chosen;
    for (auto* chip : page->findChildren<kit::ui::Chip*>(QStringLiteral("returnSerialChip")))
        if (chip->isChecked()) chosen << chip->text();
    return chosen;
}

// Presses the index-th button of that object name in findChildren order; returnLinePlus 0 is the
// plus of the Rice line. An index past the buttons found fails the check instead of indexing out
// of range.
void pressNth(QWidget* page, const char* name, int index) {
    auto buttons = page->findChildren<QToolButton*>(QString::fromLatin1(name));
    QVERIFY(index < buttons.size());
    buttons[index]->click();
}

// Clicks every chip whose text matches, so pressing a chosen serial unchooses it and pressing an
// unchosen one asks to choose it.
void pressChip(QWidget* page, const QString& text) {
    for (auto* chip : page->findChildren<kit::ui::Chip*>(QStringLiteral("returnSerialChip")))
        if (chip->text() == text) chip->click();
}

// Reads every "label: value" row of the detail.
QStringList detailRows(QWidget* page) {
    QStringList rows;
    for (auto* row : page->findChildren<InfoRow*>()) {
        // Rows without a value, or hidden from the page, are left out, so a test can check that a
        // fact missing from the return leaves no row at all.
        if (row->hasValue() && row->isVisibleTo(page)) rows << row->labelLabel()->text() + QStringLiteral(": ") + row->valueLabel()->text();
    }
    return rows;
}

// The return is always served as id 7 under the key "return", which every caller relies on when it
// names RET-0007 or returns/7. Waiting on loaded() means the answer has been parsed. The extra
// processEvents handles events still queued at that point before the caller reads widgets.
ReturnDetailScreen* openReturnDetail(SalesReturnsUi& ui, const boost::json::object& doc) {
    ui.app.service.on("GET", QStringLiteral("returns/7"), kit_test::Answer::json(200, {{"return", doc}}));
    auto* page = ui.open(new ReturnDetailScreen(ui.container(), 7));
    ui.waitFor([&] { return page->loaded()->value().has_value(); });
    QCoreApplication::processEvents();
    return page;
}

}  // namespace

// Checks the list of returns: the status each chip sends, how one row reads, refetching after a
// screen above it closes, the receipt finder with typing and scanning, and snapshots in both
// themes.
class ReturnsListTest : public QObject {
    Q_OBJECT
private slots:
    // Each row names a chip to press, the status the next fetch must carry and the empty text then
    // shown. All expects no status value. Waiting is pressed after the page has already opened on
    // pending, to show that choosing it again still fetches.
    void statusChipsShapeTheQuery_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("empty");
        QTest::newRow("Refunded") << "Refunded" << "approved" << "No returns yet.";
        QTest::newRow("Rejected") << "Rejected" << "rejected" << "No returns yet.";
        QTest::newRow("All") << "All" << QString() << "No returns yet.";
        QTest::newRow("Waiting again") << "Waiting" << "pending" << "No returns are waiting.";
    }
    void statusChipsShapeTheQuery() {
        QFETCH(QString, chip);
        QFETCH(QString, status);
        QFETCH(QString, empty);
        SalesReturnsUi ui;
        auto* page = openReturns(ui);
        // The page opens filtered to pending, with the page number first and the status second in
        // the query.
        QCOMPARE(ui.app.service.last().query, (QList<std::pair<QString, QString>>{{"page", "1"}, {"status", "pending"}}));
        QCOMPARE(page->list()->emptyLabel()->text(), QStringLiteral("No returns are waiting."));
        QVERIFY(ui.press(chip));
        // Exactly two fetches: pressing a chip causes one new request, even for the chip that
        // matches the opening filter.
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("returns")) == 2 && !page->list()->state().loading; }));
        QCOMPARE(ui.app.service.last().queryValue("status"), status);
        QCOMPARE(page->list()->emptyLabel()->text(), empty);
        // The fake service answered with an empty page, so the empty label must be on screen, not
        // merely set.
        QVERIFY(page->list()->emptyLabel()->isVisible());
    }

    void rowsShowWhatTheReturnHas_data() {
        QTest::addColumn<boost::json::value>("changes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QColor>("accent");
        // The neutral accent is read from the current theme so the row is checked against
        // whichever scheme is active. at is made with the same shortDate helper from the
        // created_at value that returnJson carries, so the expected subtitle matches.
        const QColor neutral = ui::currentTheme().scheme.primary;
        const QString at = inventory_common::shortDate(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
        QTest::newRow("everything") << boost::json::value(boost::json::object{}) << "RET-0007 · INV-000041" << "Torn bag · Bola · " + at
                                    << "Pending" << neutral;
        // With receipt, reason, requester and time all null, the title keeps its separator with
        // nothing after it and the subtitle vanishes. An approved return then reads Approved and
        // takes the negative accent colour.
        QTest::newRow("refunded, bare") << boost::json::value{{"status", "approved"}, {"receipt_number", nullptr}, {"reason", nullptr},
                                                               {"requested_by", nullptr}, {"created_at", nullptr}}
                                         << "RET-0007 · " << "" << "Approved" << ActivityTile::kNegativeColor;
    }
    // Each key in changes overwrites the same key of the return from returnJson. The single row's
    // main and end texts are then compared, in order, with the title, the subtitle only when it is
    // not empty, the amount and the note.
    void rowsShowWhatTheReturnHas() {
        QFETCH(boost::json::value, changes);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, note);
        QFETCH(QColor, accent);
        SalesReturnsUi ui;
        auto doc = sales_returns_test::returnJson();
        for (const auto& [key, value] : changes.as_object()) doc[key] = value;
        auto* page = openReturns(ui, {doc});
        QCOMPARE(kit_test::listRows(page, QStringLiteral("Returns")).size(), 1);
        const paged_list::RowLook look = page->list()->lookOf(0);
        QStringList shown;
        for (const paged_list::RowText& text : look.texts + look.end) shown << text.text;
        // A return without facts shows no line of them.
        QStringList expected{title};
        if (!subtitle.isEmpty()) expected << subtitle;
        // The amount comes from total 2500, shown with the naira sign, thousands separator and two
        // decimals.
        expected << QStringLiteral("₦2,500.00") << note;
        QCOMPARE(shown, expected);
        QCOMPARE(look.lead.color, accent);
    }

    // The detail's answer is registered before the row is pressed, so the pushed
    // ReturnDetailScreen can load id 7. After pop the list must fetch again: one request on
    // opening plus one on coming back gives two.
    void aClosedReturnRestartsTheList() {
        SalesReturnsUi ui;
        ui.app.service.on("GET", QStringLiteral("returns/7"), kit_test::Answer::json(200, {{"return", sales_returns_test::returnJson()}}));
        auto* page = openReturns(ui, {sales_returns_test::returnJson()});
        QVERIFY(kit_test::pressRow(page, QStringLiteral("Returns"), QStringLiteral("RET-0007 · INV-000041")));
        ui.pass(300);
        auto* detail = qobject_cast<ReturnDetailScreen*>(ui.top());
        QVERIFY(detail);
        QCOMPARE(detail->id(), 7);
        kit::Navigator::of(detail)->pop();
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("returns")) == 2; }));
    }

    void findReceiptNeedsThePermission_data() {
        QTest::addColumn<bool>("permitted");
        QTest::newRow("may take returns") << true;
        QTest::newRow("may not") << false;
    }
    // Holding sales.return shows the finder both as the page's findButton and as a widget labelled
    // Find receipt. Holding only sales.view_own shows neither.
    void findReceiptNeedsThePermission() {
        QFETCH(bool, permitted);
        SalesReturnsUi ui(permitted ? sales_returns_test::permitted({"sales.return"}) : sales_returns_test::permitted({"sales.view_own"}));
        auto* page = openReturns(ui);
        QCOMPARE(page->findButton() != nullptr, permitted);
        QCOMPARE(ui.find(QStringLiteral("Find receipt")) != nullptr, permitted);
    }

    // Each row gives the typed text, how the dialog is left (a button text or <enter>) and the
    // receipt expected in the query. " inv-000041 " is sent trimmed and in capitals. A text of
    // only spaces counts as blank, so Find then sends nothing, just like Cancel.
    void findReceiptDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("sent");  // the receipt asked for, or empty for none
        QTest::newRow("found, typed in capitals") << " inv-000041 " << "Find" << "INV-000041";
        QTest::newRow("Enter finds") << "inv-9" << "<enter>" << "INV-9";
        QTest::newRow("cancelled") << "INV-1" << "Cancel" << "";
        QTest::newRow("blank") << "   " << "Find" << "";
    }
    // returns/find answers with sale 41 and sales/41 with its detail, so a found receipt ends on
    // the SaleDetailScreen of that sale.
    void findReceiptDialog() {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QString, sent);
        SalesReturnsUi ui(sales_returns_test::permitted({"sales.return"}));
        ui.app.service.on("GET", QStringLiteral("returns/find"), kit_test::Answer::json(200, {{"sale_id", 41}}));
        ui.app.service.on("GET", QStringLiteral("sales/41"), kit_test::Answer::json(200, {{"sale", sales_returns_test::saleDetailJson()}}));
        auto* page = openReturns(ui);
        QVERIFY(ui.press(QStringLiteral("Find receipt")));
        ui.pass(300);
        QVERIFY(ui.find(QStringLiteral("Find a receipt")));
        // The dialog puts the focus in its receipt field, so the test reaches the field through
        // the focus widget.
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(field);
        QCOMPARE(field->accessibleName(), QStringLiteral("Receipt number"));
        QCOMPARE(field->placeholderText(), QStringLiteral("INV-000123"));
        QTest::keyClicks(field, typed);
        // The field shows capitals as they are typed but keeps the spaces; trimming happens only
        // when the receipt is sent.
        QCOMPARE(field->text(), typed.toUpper());
        if (leave == u"<enter>")
            QTest::keyClick(field, Qt::Key_Return);
        else
            QVERIFY(ui.press(leave));
        ui.pass(300);
        // Nothing sent means no find request and no new screen: the list stays on top.
        if (sent.isEmpty()) {
            QCOMPARE(ui.count("GET", QStringLiteral("returns/find")), 0);
            QCOMPARE(ui.top(), page);
            return;
        }
        QVERIFY(ui.waitFor([&] { return qobject_cast<SaleDetailScreen*>(ui.top()) != nullptr; }));
        QCOMPARE(ui.app.service.requests("GET", QStringLiteral("returns/find")).front().queryValue("receipt"), sent);
        // The list starts again once the sale has closed.
        QCOMPARE(ui.count("GET", QStringLiteral("returns")), 1);
        kit::Navigator::of(ui.top())->pop();
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("returns")) == 2; }));
    }

    // typed goes into the receipt field before Scan. scanned is entered in the scanner and
    // confirmed with Return, or the scanner is closed with Done. asked is the receipt the finder
    // then looks up.
    void scanFillsTheReceiptField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("scanned");  // empty: the scanner is left without a code
        QTest::addColumn<QString>("asked");     // the receipt asked for, or empty
        QTest::newRow("a scan finds") << "" << "INV-000041" << "INV-000041";
        QTest::newRow("left without a scan, nothing typed") << "" << "" << "";
        QTest::newRow("left without a scan, text typed") << "inv-5" << "" << "INV-5";
    }
    // returns/find answers 404, so any lookup ends in the not-found toast rather than on a sale
    // screen.
    void scanFillsTheReceiptField() {
        QFETCH(QString, typed);
        QFETCH(QString, scanned);
        QFETCH(QString, asked);
        SalesReturnsUi ui(sales_returns_test::permitted({"sales.return"}));
        ui.app.service.on("GET", QStringLiteral("returns/find"), kit_test::Answer::json(404, boost::json::object{}));
        auto* page = openReturns(ui);
        QVERIFY(ui.press(QStringLiteral("Find receipt")));
        ui.pass(300);
        // Types into the focused receipt field; an empty typed text types nothing.
        SalesReturnsUi::type(typed);
        QVERIFY(ui.press(QStringLiteral("Scan")));
        ui.pass(300);
        auto* scanner = qobject_cast<ScannerScreen*>(ui.top());
        QVERIFY(scanner);
        // A code entered in the scanner's field and confirmed with Return counts as the scan; Done
        // leaves without one.
        if (!scanned.isEmpty()) {
            auto* field = scanner->findChild<QLineEdit*>();
            QTest::keyClicks(field, scanned);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QVERIFY(ui.press(QStringLiteral("Done")));
        }
        ui.pass(300);
        ui.pass(300);
        // With no scan and nothing typed, the dialog stays open and nothing is looked up.
        if (asked.isEmpty()) {
            QVERIFY(ui.find(QStringLiteral("Find a receipt")));
            QCOMPARE(ui.count("GET", QStringLiteral("returns/find")), 0);
            return;
        }
        // A scan, or leaving the scanner with text already typed, runs the lookup straight away:
        // the typed "inv-5" goes out as INV-5.
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("returns/find")) == 1; }));
        QCOMPARE(ui.app.service.requests("GET", QStringLiteral("returns/find")).front().queryValue("receipt"), asked);
        QVERIFY(ui.waitFor([&] { return !ui.toast().isEmpty(); }));
        // The 404 becomes a toast naming the receipt, and the list is back on top with no sale
        // pushed.
        QCOMPARE(ui.toast(), QStringLiteral("No sale found with receipt number ") + asked + QLatin1Char('.'));
        QCOMPARE(ui.top(), page);
    }

    void snapshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Two returns, pending RET-0007 and approved RET-0008, fill the list in the order given. The
    // window is then saved as a snapshot named after the theme. setDark is static and outlives the
    // test's SalesReturnsUi, so the theme is put back to light at the end.
    void snapshots() {
        QFETCH(bool, dark);
        SalesReturnsUi ui;
        SalesReturnsUi::theme(dark);
        auto refunded = sales_returns_test::returnJson(8, "approved");
        refunded["reference"] = "RET-0008";
        openReturns(ui, {sales_returns_test::returnJson(), refunded});
        ui.pass(300);
        const QStringList titles = kit_test::listRows(ui.window.get(), QStringLiteral("Returns"));
        QCOMPARE(titles.size(), 2);
        QVERIFY(titles[0].startsWith(QStringLiteral("RET-0007")) && titles[1].startsWith(QStringLiteral("RET-0008")));
        QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 800}, dark ? QStringLiteral("returns_dark") : QStringLiteral("returns_light")).isEmpty());
        SalesReturnsUi::theme(false);
    }
};

// Checks the return form: steps and serial chips against each line's returnable amount, the choice
// of refund method and account, the note about approval, what blocks a save and the exact body a
// save sends.
class ReturnFormTest : public QObject {
    Q_OBJECT
private slots:
    // The Phone line has no unit, which leaves two spaces in its limit text. Minus at zero stays
    // at zero, and four pluses stop at the Rice limit of 3.
    void stepsAndSerialsFollowTheDraft() {
        SalesReturnsUi ui;
        auto* form = openForm(ui, returnableSale());
        QVERIFY(ui.find(QStringLiteral("Return from INV-000041")));
        const auto limits = form->findChildren<QLabel*>(QStringLiteral("returnLineLimit"));
        QCOMPARE(limits[0]->text(), QStringLiteral("Up to 3 bag · ₦2,500.00 each"));
        QCOMPARE(limits[1]->text(), QStringLiteral("Up to 2  · ₦3,750.00 each"));
        QCOMPARE(lineQuantity(form, 0), QStringLiteral("0"));
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Refund about ₦0.00"));

        pressNth(form, "returnLineMinus", 0);
        QCOMPARE(lineQuantity(form, 0), QStringLiteral("0"));
        for (int i = 0; i < 4; ++i) pressNth(form, "returnLinePlus", 0);
        QCOMPARE(lineQuantity(form, 0), QStringLiteral("3"));

        // Two serials at most: a third is not taken, unchoosing always works.
        pressChip(form, QStringLiteral("SN-3"));
        pressChip(form, QStringLiteral("SN-1"));
        pressChip(form, QStringLiteral("SN-2"));
        // After SN-3 and SN-1 the Phone line is at its limit of 2, so SN-2 is refused. The chips
        // read in the line's order, and the Phone quantity equals the number of chosen serials.
        QCOMPARE(chosenChips(form), (QStringList{"SN-1", "SN-3"}));
        QCOMPARE(lineQuantity(form, 1), QStringLiteral("2"));
        pressChip(form, QStringLiteral("SN-3"));
        QCOMPARE(chosenChips(form), (QStringList{"SN-1"}));
        // Once SN-3 is unchosen the refund is 3 × 2,500 plus 1 × 3,750, which gives 11,250.
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Refund about ₦11,250.00"));

        // "All" takes the first serials in the line's order.
        QVERIFY(ui.press(QStringLiteral("All")));
        // All picks SN-1 and SN-2, the first serials up to the limit. The refund becomes 7,500 + 2
        // × 3,750 = 15,000.
        QCOMPARE(chosenChips(form), (QStringList{"SN-1", "SN-2"}));
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Refund about ₦15,000.00"));
    }

    // Cash has two accounts, Till 1 with id 5 and Safe with id 6. Transfer has one account, id 8.
    void refundByAndPaidFrom() {
        SalesReturnsUi ui;
        auto* form = openForm(ui, returnableSale());
        // Two cash accounts: the drop-down shows with the first chosen.
        QCOMPARE(form->methodBox()->currentText(), QStringLiteral("Cash"));
        QVERIFY(form->accountBox());
        QCOMPARE(form->accountBox()->currentText(), QStringLiteral("Till 1"));
        // setCurrentIndex alone does not emit QComboBox::activated, which Qt sends only for a
        // user's choice. The signal is emitted by hand so the form reacts. Index 1 is Safe, id 6.
        form->accountBox()->setCurrentIndex(1);
        emit form->accountBox()->activated(1);
        QCOMPARE(form->draft().moneyAccountId, std::optional<qint64>(6));

        // One transfer account: chosen without a drop-down.
        form->methodBox()->setCurrentIndex(1);
        emit form->methodBox()->activated(1);
        QCOMPARE(form->draft().refundMethod(), QStringLiteral("transfer"));
        // With only one account the form picks it itself and shows no drop-down, so accountBox()
        // is null.
        QVERIFY(!form->accountBox());
        QCOMPARE(form->draft().moneyAccountId, std::optional<qint64>(8));

        // Back to cash: the first account again.
        form->methodBox()->setCurrentIndex(0);
        emit form->methodBox()->activated(0);
        QVERIFY(form->accountBox());
        // Switching back to cash picks the first cash account, id 5, not the Safe chosen earlier.
        QCOMPARE(form->draft().moneyAccountId, std::optional<qint64>(5));
    }

    // An empty method list and null accounts leave the box empty and disabled. The draft and its
    // payload then fall back to cash.
    void noRefundMethodsMeansCash() {
        SalesReturnsUi ui;
        auto* form = openForm(ui, returnableSale([](boost::json::object& sale) {
            sale["refund_methods"] = boost::json::array{};
            sale["refund_accounts"] = nullptr;
        }));
        QCOMPARE(form->methodBox()->count(), 0);
        QVERIFY(!form->methodBox()->isEnabled());
        QCOMPARE(form->draft().refundMethod(), QStringLiteral("cash"));
        QCOMPARE(form->draft().payload().at("refund_method"), "cash");
    }

    void noteFollowsTheApprovalRight_data() {
        QTest::addColumn<bool>("approves");
        QTest::addColumn<QString>("note");
        QTest::newRow("approver") << true << "The refund is made as soon as you save.";
        QTest::newRow("cashier") << false << "A manager approves the refund before any money goes out.";
    }
    // The note depends only on whether the signed-in user holds sales.return.approve as well as
    // sales.return.
    void noteFollowsTheApprovalRight() {
        QFETCH(bool, approves);
        QFETCH(QString, note);
        SalesReturnsUi ui(approves ? sales_returns_test::permitted({"sales.return", "sales.return.approve"})
                                   : sales_returns_test::permitted({"sales.return"}));
        auto* form = openForm(ui, returnableSale());
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("refundNote"))->text(), note);
    }

    // The first row gives a reason but chooses no line. The second chooses one bag, but its reason
    // is only spaces, which counts as none.
    void problemsStopTheSave_data() {
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("toast");
        QTest::newRow("nothing chosen") << false << "Damaged" << "Choose what is coming back.";
        QTest::newRow("no reason") << true << "   " << "Say why the goods are coming back.";
    }
    // A blocked save shows its toast within 50 ms, sends no POST and leaves the form on top.
    void problemsStopTheSave() {
        QFETCH(bool, choose);
        QFETCH(QString, reason);
        QFETCH(QString, toast);
        SalesReturnsUi ui;
        auto* form = openForm(ui, returnableSale());
        if (choose) pressNth(form, "returnLinePlus", 0);
        QTest::keyClicks(form->reasonField(), reason);
        form->saveButton()->click();
        ui.pass(50);
        QCOMPARE(ui.toast(), toast);
        QCOMPARE(ui.count("POST", QStringLiteral("sales/41/return")), 0);
        QCOMPARE(ui.top(), form);
    }

    // A 2xx answer closes the form and toasts its message, or "Return saved." when there is none.
    // A 422 toasts its message and keeps the form open.
    void savingSendsTheDraft_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<boost::json::value>("answer");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("closes");
        QTest::newRow("saved with a message") << 201 << boost::json::value{{"message", "Refund waits for approval."}}
                                              << "Refund waits for approval." << true;
        QTest::newRow("saved") << 200 << boost::json::value(boost::json::object{}) << "Return saved." << true;
        QTest::newRow("refused") << 422 << boost::json::value{{"message", "Too late to return."}} << "Too late to return." << false;
    }
    void savingSendsTheDraft() {
        QFETCH(int, status);
        QFETCH(boost::json::value, answer);
        QFETCH(QString, toast);
        QFETCH(bool, closes);
        SalesReturnsUi ui;
        // The hold keeps the answer back until release, so the test can act while the save is on
        // its way.
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("sales/41/return"), kit_test::Answer::json(status, answer).heldBy(hold));
        // A blank page sits under the form, so once the form closes the test can see that the
        // navigator went back to it.
        auto* page = ui.open(new QWidget);
        auto* form = new ReturnFormScreen(ui.container(), returnableSale());
        // The form is pushed from a coroutine so its result can be read. The outer optional is set
        // only when push<bool> finishes; the inner one is what the form gave back. The shared_ptr
        // keeps this slot alive for whichever of the test and the coroutine ends last.
        auto result = std::make_shared<std::optional<std::optional<bool>>>();
        kit::spawn([](kit::Navigator* nav, QWidget* f, std::shared_ptr<std::optional<std::optional<bool>>> out) -> QCoro::Task<> {
            *out = co_await nav->push<bool>(f);
        }(ui.host, form, result));
        ui.pass(300);

        // The test chooses one Rice bag and serial SN-2 of the Phone line, types a reason padded
        // with spaces, switches restock once (the body then carries false) and picks refund by
        // transfer, which chooses account 8 by itself.
        pressNth(form, "returnLinePlus", 0);
        pressChip(form, QStringLiteral("SN-2"));
        QTest::keyClicks(form->reasonField(), QStringLiteral("  Torn bag "));
        form->restockSwitch()->click();
        form->methodBox()->setCurrentIndex(1);
        emit form->methodBox()->activated(1);
        form->saveButton()->click();
        // While the save is waiting the button reads Saving… and is disabled. The second click
        // after the request arrives must not add a POST, which the count of one checks further
        // down.
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Saving…"));
        QVERIFY(!form->saveButton()->isEnabled());
        QVERIFY(hold->waitForRequest());
        form->saveButton()->click();
        hold->release();

        QVERIFY(ui.waitFor([&] { return !ui.toast().isEmpty(); }));
        QVERIFY(ui.app.waitForAnswers());
        QCOMPARE(ui.count("POST", QStringLiteral("sales/41/return")), 1);
        // The body must match exactly: the reason trimmed, quantities as the doubles 1.0, and
        // serials only on the line that has them.
        QCOMPARE(QString::fromUtf8(ui.app.service.last().body),
                 QStringLiteral("{\"reason\":\"Torn bag\",\"restock\":false,\"refund_method\":\"transfer\",\"money_account_id\":8,"
                                "\"lines\":[{\"sale_item_id\":101,\"quantity\":1.0},{\"sale_item_id\":102,\"quantity\":1.0,\"serials\":[\"SN-2\"]}]}"));
        QCOMPARE(ui.toast(), toast);
        ui.pass(300);
        if (closes) {
            // A closing save ends the push with true and leaves the blank page on top.
            QVERIFY(ui.waitFor([&] { return result->has_value(); }));
            QCOMPARE(**result, std::optional<bool>(true));
            QCOMPARE(ui.top(), page);
        } else {
            // A refused save enables the button again with the estimate 2,500 + 3,750 = 6,250. The
            // reason stays as typed, spaces included.
            QCOMPARE(ui.top(), form);
            QVERIFY(form->saveButton()->isEnabled());
            QCOMPARE(form->saveButton()->text(), QStringLiteral("Refund about ₦6,250.00"));
            QCOMPARE(form->reasonField()->text(), QStringLiteral("  Torn bag "));
        }
    }

    void snapshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // One Rice bag and serial SN-1 are chosen so the snapshot shows filled lines; the theme goes
    // back to light at the end.
    void snapshots() {
        QFETCH(bool, dark);
        SalesReturnsUi ui;
        SalesReturnsUi::theme(dark);
        auto* form = openForm(ui, returnableSale());
        pressNth(form, "returnLinePlus", 0);
        pressChip(form, QStringLiteral("SN-1"));
        ui.pass(300);
        QVERIFY(ui.find(QStringLiteral("Return from INV-000041")));
        QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 800}, dark ? QStringLiteral("return_form_dark") : QStringLiteral("return_form_light"))
                     .isEmpty());
        SalesReturnsUi::theme(false);
    }
};

// Checks the return detail: its rows and lines, what hides when facts or the approval right are
// missing, opening the sale, the approve and reject requests with their answers, and snapshots.
class ReturnDetailTest : public QObject {
    Q_OBJECT
private slots:
    // Both rows show the same facts, except that a rejected return names who rejected it instead
    // of who approved it and adds the rejection reason. Refund joins the method and the account,
    // and restock false reads as not restocked.
    void showsTheReturn_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("pending") << "pending"
                                 << QStringList{"Receipt: INV-000041", "Customer: Chidi Okafor", "Reason: Torn bag", "Refund: cash · Till 1",
                                                "Stock: Not restocked (damaged)", "Asked by: Bola", "Approved by: Ada"};
        QTest::newRow("rejected") << "rejected"
                                  << QStringList{"Receipt: INV-000041", "Customer: Chidi Okafor", "Reason: Torn bag", "Refund: cash · Till 1",
                                                 "Stock: Not restocked (damaged)", "Asked by: Bola", "Rejected by: Ada",
                                                 "Why rejected: Opened box"};
    }
    void showsTheReturn() {
        QFETCH(QString, status);
        QFETCH(QStringList, rows);
        SalesReturnsUi ui;
        // The QByteArray from toUtf8 lives until the end of the full expression, and building the
        // JSON string copies the characters, so the pointer is only used while it is valid.
        auto doc = sales_returns_test::returnJson(7, status.toUtf8().constData());
        if (status == u"rejected") doc["rejection_reason"] = "Opened box";
        auto* page = openReturnDetail(ui, doc);
        QVERIFY(ui.find(QStringLiteral("RET-0007")));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("returnTotal"))->text(), QStringLiteral("₦2,500.00"));
        QCOMPARE(detailRows(page), rows);
        const auto lines = page->findChildren<ActivityTile*>(QStringLiteral("returnLineTile"));
        QCOMPARE(lines.size(), 2);
        // The Rice line shows 1 bag. The Phone line has no unit, which leaves two spaces before
        // its serials, and its amount is the line total of 7,500.
        QCOMPARE(lines[0]->subtitleText()->text(), QStringLiteral("1 bag"));
        QCOMPARE(lines[1]->titleText()->text(), QStringLiteral("Phone X1"));
        QCOMPARE(lines[1]->subtitleText()->text(), QStringLiteral("2  · SN-1, SN-2"));
        QCOMPARE(lines[1]->amountText()->text(), QStringLiteral("₦7,500.00"));
    }

    // With no approval right there is no bottom bar. A missing sale id hides Open the sale, a
    // missing method and account hide the Refund row, and a null restock reads as back on the
    // shelf.
    void barsFollowTheReturn() {
        SalesReturnsUi ui;
        auto doc = sales_returns_test::returnJson();
        doc["can_approve"] = false;
        doc["sale_id"] = nullptr;
        doc["refund_method"] = nullptr;
        doc["money_account"] = nullptr;
        doc["restock"] = nullptr;
        auto* page = openReturnDetail(ui, doc);
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("returnBottomBar")));
        QVERIFY(!page->findChild<QPushButton*>(QStringLiteral("openSaleButton")));
        QVERIFY(!detailRows(page).join(u'|').contains(QStringLiteral("Refund:")));
        QVERIFY(detailRows(page).contains(QStringLiteral("Stock: Back on the shelf")));
    }

    // Opening the sale pushes its screen for sale 41. Closing it returns to the detail without
    // fetching the return again, so returns/7 is asked for once.
    void openTheSale() {
        SalesReturnsUi ui;
        ui.app.service.on("GET", QStringLiteral("sales/41"), kit_test::Answer::json(200, {{"sale", sales_returns_test::saleDetailJson()}}));
        auto* page = openReturnDetail(ui, sales_returns_test::returnJson());
        QVERIFY(ui.press(QStringLiteral("Open the sale")));
        ui.pass(300);
        auto* sale = qobject_cast<SaleDetailScreen*>(ui.top());
        QVERIFY(sale);
        QCOMPARE(sale->saleId(), 41);
        kit::Navigator::of(sale)->pop();
        ui.pass(300);
        QCOMPARE(ui.top(), page);
        QCOMPARE(ui.count("GET", QStringLiteral("returns/7")), 1);
    }

    // Approve sends an empty body, and its answer's message becomes the toast. Reject asks for a
    // reason and sends it trimmed; with no message in the answer the toast is Done.
    void decisionsSendTheirBodies_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<boost::json::value>("message");
        QTest::addColumn<QString>("toast");
        QTest::newRow("approve at once") << "Approve refund" << "" << "/api/v1/returns/7/approve" << "" << boost::json::value("Refunded.")
                                         << "Refunded.";
        QTest::newRow("reject with a reason") << "Reject" << " Opened box " << "/api/v1/returns/7/reject"
                                              << "{\"reason\":\"Opened box\"}" << boost::json::value() << "Done.";
    }
    // The answer is the same return with can_approve false, and it carries a message only when the
    // row gives one. The route is registered without the /api/v1/ prefix, while the recorded
    // request keeps the full path.
    void decisionsSendTheirBodies() {
        QFETCH(QString, button);
        QFETCH(QString, reason);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(boost::json::value, message);
        QFETCH(QString, toast);
        SalesReturnsUi ui;
        auto* page = openReturnDetail(ui, sales_returns_test::returnJson());
        auto decided = sales_returns_test::returnJson(7, button == u"Reject" ? "rejected" : "approved");
        decided["can_approve"] = false;
        boost::json::object answer{{"return", decided}};
        if (!message.is_null()) answer["message"] = message;
        const QString route = path.mid(QStringLiteral("/api/v1/").size());
        ui.app.service.on("POST", route, kit_test::Answer::json(200, answer));

        QVERIFY(ui.press(button));
        // Only Reject opens a confirmation. The reason is typed into its focused field, and then
        // the confirmation's own Reject is pressed.
        if (!reason.isEmpty()) {
            ui.pass(300);
            QVERIFY(ui.find(QStringLiteral("Reject RET-0007?")));
            SalesReturnsUi::type(reason);
            QVERIFY(ui.press(QStringLiteral("Reject")));
        }
        QVERIFY(ui.waitFor([&] { return ui.count("POST", route) == 1; }));
        QCOMPARE(ui.app.service.last().path, path);
        QCOMPARE(QString::fromUtf8(ui.app.service.last().body), body);
        // The page takes the decided return from the answer without a new GET. canApprove turns
        // false, the bottom bar goes away or hides, and returns/7 has still been fetched only
        // once.
        QVERIFY(ui.waitFor([&] { return !page->loaded()->value()->canApprove; }));
        QCOMPARE(ui.toast(), toast);
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("returnBottomBar")) ||
                !page->findChild<QWidget*>(QStringLiteral("returnBottomBar"))->isVisibleTo(page));
        QCOMPARE(ui.count("GET", QStringLiteral("returns/7")), 1);
    }

    // One press, one action: while "Approve refund" is on its way neither button takes a press
    // (a second refund, or a reason asked for a rejection).
    void aDecisionOnItsWayTakesNoOtherPress() {
        // The approve answer is held so the page is still waiting when both buttons are pressed
        // again. Those presses are not checked, because the buttons need not take them.
        SalesReturnsUi ui;
        auto* page = openReturnDetail(ui, sales_returns_test::returnJson());
        auto decided = sales_returns_test::returnJson(7, "approved");
        decided["can_approve"] = false;
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("returns/7/approve"),
                          kit_test::Answer::json(200, {{"return", decided}, {"message", "Refunded."}}).heldBy(hold));
        QVERIFY(ui.press(QStringLiteral("Approve refund")));
        QVERIFY(hold->waitForRequest());
        ui.press(QStringLiteral("Approve refund"));
        ui.press(QStringLiteral("Reject"));
        ui.pass(300);
        // No reject confirmation may open while the approval is on its way.
        QVERIFY(!ui.find(QStringLiteral("Reject RET-0007?")));
        hold->release();
        QVERIFY(ui.waitFor([&] { return !page->loaded()->value()->canApprove; }));
        // Once all answers have settled there must be one approve request and no reject request.
        QVERIFY(ui.settleAnswers());
        QCOMPARE(ui.count("POST", QStringLiteral("returns/7/approve")), 1);
        QCOMPARE(ui.count("POST", QStringLiteral("returns/7/reject")), 0);
    }

    // A 422 shows its message as a toast, and the loaded return keeps canApprove true, so the
    // decision can still be made.
    void aRefusedDecisionKeepsTheReturn() {
        SalesReturnsUi ui;
        auto* page = openReturnDetail(ui, sales_returns_test::returnJson());
        ui.app.service.on("POST", QStringLiteral("returns/7/approve"),
                          kit_test::Answer::json(422, {{"message", "Not enough cash in Till 1."}}));
        QVERIFY(ui.press(QStringLiteral("Approve refund")));
        QVERIFY(ui.waitFor([&] { return !ui.toast().isEmpty(); }));
        QCOMPARE(ui.toast(), QStringLiteral("Not enough cash in Till 1."));
        QVERIFY(page->loaded()->value()->canApprove);
    }

    void snapshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // The pending return is shown in the chosen theme and saved as a snapshot; the theme is then
    // put back to light.
    void snapshots() {
        QFETCH(bool, dark);
        SalesReturnsUi ui;
        SalesReturnsUi::theme(dark);
        openReturnDetail(ui, sales_returns_test::returnJson());
        ui.pass(300);
        QVERIFY(ui.find(QStringLiteral("RET-0007")));
        QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 800}, dark ? QStringLiteral("return_detail_dark") : QStringLiteral("return_detail_light"))
                     .isEmpty());
        SalesReturnsUi::theme(false);
    }
};

// Each test class is registered here. The .moc include that follows supplies the Q_OBJECT code for
// the classes declared in this .cpp file.
MOXA_TEST(ReturnsListTest);
MOXA_TEST(ReturnFormTest);
MOXA_TEST(ReturnDetailTest);
#include "tst_returns.moc"
