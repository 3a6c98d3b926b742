// Stock adjustments: the list with its filters, the form's lines and what it saves, and the
// approval on the detail page (the draft's checks and body are the client's, in
// tests/business_clients).
#include "adjust_hosp_fixture.h"
#include "app/features/inventory/adjustments_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/info_row.h"
#include "kit/async/spawn.h"
#include "kit/overlay/modal.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/search_field.h"
#include "kit/ui/segmented_choice.h"
#include "kit/ui/tap_card.h"
#include "list_rows.h"
#include "test_registry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

using adjust_hosp_test::AdjustHospUi;

namespace {

using Query = QList<std::pair<QString, QString>>;

// A pending adjustment ADJ-4 at "Depot" with three lines that cover the detail page's cases. The
// first is a removal with SKU, batch and a negative value. The second is an addition carrying
// serials and no value. The third has quantity zero. canApprove goes straight into "can_approve",
// which decides whether the detail page offers Approve and Reject.
boost::json::object adjustmentJson(bool canApprove = true) {
    return {{"id", 4},
            {"reference", "ADJ-4"},
            {"reason", "Damaged"},
            {"status", "pending"},
            {"branch", "Depot"},
            {"requested_by", "Ben"},
            {"notes", "Dropped in the store"},
            {"can_approve", canApprove},
            {"lines", boost::json::array{{{"name", "Cola 50cl"}, {"sku", "COL"}, {"unit", "pcs"}, {"quantity", -2},
                                          {"batch_number", "B-1"}, {"value", -500.0}},
                                         {{"name", "Phone"}, {"quantity", 2}, {"serials", boost::json::array{"S1", "S2"}}},
                                         {{"name", "Count fix"}, {"quantity", 0}}}}};
}

// One list page with has_more false and the two reasons the screens offer. With the default empty
// items the list ends on its empty label, which filterChips reads.
boost::json::object listAnswer(boost::json::array items = {}) {
    return {{"items", std::move(items)},
            {"has_more", false},
            {"reasons", boost::json::array{{{"key", "damaged"}, {"label", "Damaged"}}, {{"key", "found"}, {"label", "Found"}}}}};
}

// A product as the picker hands it to the form: 14 "pcs" available and no tracking unless asked.
// With serials it has SN1 and SN2 in stock. With batches it has B-1 (expiry, 10 left) and B-2 (no
// expiry, 4 left), which savesTheBody expects in that order in the batch box.
LookupResult product(qint64 id, const char* name, bool serials = false, bool batches = false, bool decimals = false) {
    LookupResult p;
    p.id = id;
    p.name = QString::fromUtf8(name);
    p.unit = QStringLiteral("pcs");
    p.available = 14;
    p.trackSerials = serials;
    p.trackBatches = batches;
    p.allowDecimals = decimals;
    if (serials) p.serials = {QStringLiteral("SN1"), QStringLiteral("SN2")};
    if (batches) p.batches = {{QStringLiteral("B-1"), QStringLiteral("2026-09-01"), 10}, {QStringLiteral("B-2"), std::nullopt, 4}};
    return p;
}

// The lookups of the picker: "cola" a plain list, "6001" a box barcode of 12, "phone" a serial product.
kit_test::Answer adjustLookup(const kit_test::Request& request) {
    // Only the "q" parameter picks the answer, so every other search falls through to the plain
    // cola list below.
    const QString q = request.queryValue(QStringLiteral("q"));
    const boost::json::object cola{{"id", 5}, {"name", "Cola 50cl"}, {"available", 14}, {"unit", "pcs"}};
    const boost::json::object phone{{"id", 9}, {"name", "Phone"}, {"track_serials", true}, {"serials", boost::json::array{"P1", "P2"}}};
    // An exact barcode hit on a box unit with factor 12. Picking it for a product already on the
    // form adds 12 to that line, so pickingProducts goes from 1 to 13.
    if (q == u"6001")
        return kit_test::Answer::json(200, boost::json::object{{"exact", true}, {"unit", {{"name", "Box"}, {"factor", 12}}},
                                                               {"results", boost::json::array{cola}}});
    if (q == u"phone") return kit_test::Answer::json(200, boost::json::object{{"results", boost::json::array{phone}}});
    return kit_test::Answer::json(200, boost::json::object{{"results", boost::json::array{cola}}});
}

// Opens the picker from the form, searches for text and picks the first row.
bool pickThrough(AdjustHospUi& ui, const QString& text) {
    // Every step returns false instead of failing, so the caller's QVERIFY reports which pick went
    // wrong. The pass gives the picker time to open.
    if (!ui.press(QStringLiteral("Add product (search or scan)"))) return false;
    ui.pass(300);
    auto* field = qobject_cast<QLineEdit*>(ui.find(QStringLiteral("Name, SKU or barcode")));
    if (!field) return false;
    // The count is taken before typing, so the wait below is for the request this search sends,
    // not for one from an earlier pick.
    const int before = ui.count("GET", QStringLiteral("inventory/lookup"));
    QTest::keyClicks(field, text);
    ui.pass(400);
    if (!ui.waitForCount("GET", QStringLiteral("inventory/lookup"), before + 1)) return false;
    // rowStartingWith with an empty prefix matches any row, so this waits until the results list
    // has a first row to press.
    if (!ui.waitFor([&] { return kit_test::rowStartingWith(ui.window.get(), QStringLiteral("pickerResults"), QString()) == 0; })) return false;
    ui.pass(50);
    if (!kit_test::pressRow(ui.window.get(), QStringLiteral("pickerResults"), QString())) return false;
    ui.pass(300);
    return true;
}

// With the default single reason the form has what it needs and sends no GET. Passing an empty
// list makes it fetch reasons itself, as formLoadsItsReasons checks.
AdjustmentFormScreen* openForm(AdjustHospUi& ui, std::optional<LookupResult> start,
                               QList<AdjustmentReason> reasons = {{QStringLiteral("damaged"), QStringLiteral("Damaged")}}) {
    return ui.open(new AdjustmentFormScreen(ui.container(), std::move(reasons), std::move(start)));
}

// What the pushed form returned: value holds the awaited result, and done turns true only once the
// push has resumed.
struct PushOutcome {
    std::optional<bool> value;
    bool done = false;
};

// Runs as a spawned task so the test can keep driving the form while the push is pending. The
// outcome is shared so it outlives the test's own locals for as long as the coroutine needs it.
QCoro::Task<> pushForm(kit::Navigator* nav, QWidget* page, std::shared_ptr<PushOutcome> outcome) {
    auto pushed = nav->push<bool>(page);
    outcome->value = co_await std::move(pushed);
    outcome->done = true;
}

}  // namespace

// Each slot builds its own AdjustHospUi, so the fake service's answers, the counted requests and
// the page stack start fresh in every case.
class AdjustmentsTest : public QObject {
    Q_OBJECT
private slots:
    // ---- the list

    void filterChips_data() {
        // One row per filter chip: the status the next request carries and the empty text the list
        // then shows.
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("status");  // "-" when no status is sent
        QTest::addColumn<QString>("empty");
        QTest::newRow("waiting") << "Waiting" << "pending" << "Nothing is waiting for approval.";
        QTest::newRow("applied") << "Applied" << "approved" << "No adjustments yet.";
        QTest::newRow("rejected") << "Rejected" << "rejected" << "No adjustments yet.";
        QTest::newRow("all sends no status") << "All" << "-" << "No adjustments yet.";
    }
    void filterChips() {
        QFETCH(QString, chip);
        QFETCH(QString, status);
        QFETCH(QString, empty);
        AdjustHospUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments"), kit_test::Answer::json(200, listAnswer()));
        auto* list = ui.open(new AdjustmentsScreen(ui.container()));
        QVERIFY(ui.waitForCount("GET", QStringLiteral("inventory/adjustments"), 1));
        // The list opens on the waiting filter, so the first request already asks for status
        // "pending".
        QCOMPARE(ui.app.service.last().query, (Query{{"page", "1"}, {"status", "pending"}}));

        QVERIFY(ui.press(chip));
        QVERIFY(ui.waitForCount("GET", QStringLiteral("inventory/adjustments"), 2));
        // "All" drops the status parameter altogether instead of sending an empty one.
        const Query expected = status == u"-" ? Query{{"page", "1"}} : Query{{"page", "1"}, {"status", status}};
        QCOMPARE(ui.app.service.last().query, expected);
        QVERIFY(ui.waitFor([&] { return !list->list()->state().loading; }));
        // Only the waiting filter has its own empty text; every other filter falls back to "No
        // adjustments yet.".
        QCOMPARE(list->list()->emptyLabel()->text(), empty);
        QVERIFY(list->list()->emptyLabel()->isVisible());
        // The reasons come from the list answer, so the screen holds them for the form it opens
        // later.
        QCOMPARE(list->reasons(), (QList<AdjustmentReason>{{"damaged", "Damaged"}, {"found", "Found"}}));
    }

    void newButtonNeedsStockAdjust_data() {
        QTest::addColumn<bool>("adjust");
        QTest::newRow("stock.adjust") << true;
        QTest::newRow("only stock.adjust.approve") << false;
    }
    // A user with only the approve permission sees the list but gets no button to start a new
    // adjustment.
    void newButtonNeedsStockAdjust() {
        QFETCH(bool, adjust);
        AdjustHospUi ui(adjust_hosp_test::meWith({adjust ? "stock.adjust" : "stock.adjust.approve"}));
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments"), kit_test::Answer::json(200, listAnswer()));
        auto* list = ui.open(new AdjustmentsScreen(ui.container()));
        QCOMPARE(list->newButton()->isVisible(), adjust);
    }

    void rowsOpenAndReload() {
        AdjustHospUi ui;
        auto row = adjustmentJson();
        row["created_at"] = "2026-03-10T14:05:00Z";
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments"), kit_test::Answer::json(200, listAnswer({row})));
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments/4"),
                          kit_test::Answer::json(200, boost::json::object{{"adjustment", adjustmentJson()}}));
        auto* list = ui.open(new AdjustmentsScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return list->list()->state().items.size() == 1; }));
        // The expected time goes through the same shortDate helper as the row, so the check holds
        // in any local time zone.
        const QString at = inventory_common::shortDate(QDateTime(QDate(2026, 3, 10), QTime(14, 5), Qt::UTC));
        QCOMPARE(kit_test::listRows(list, QStringLiteral("Adjustments")), QStringList{"ADJ-4 · Damaged, Depot · Ben · " + at + ", Pending"});
        QCOMPARE(list->list()->lookOf(0).status, QStringLiteral("pending"));
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("adjustments_list_light"));

        QVERIFY(kit_test::pressRow(list, QStringLiteral("Adjustments"), QStringLiteral("ADJ-4")));
        ui.pass(300);
        auto* detail = qobject_cast<AdjustmentDetailScreen*>(ui.top());
        QVERIFY(detail);
        QCOMPARE(detail->id(), 4);
        ui.host->closePage(detail);
        // Closing the detail page reloads the list, which makes this the second GET.
        QVERIFY(ui.waitForCount("GET", QStringLiteral("inventory/adjustments"), 2));

        // The form gets the reasons of the last page.
        QVERIFY(ui.press(QStringLiteral("newAdjustment")));
        ui.pass(300);
        auto* form = qobject_cast<AdjustmentFormScreen*>(ui.top());
        QVERIFY(form);
        // The form is handed the two reasons from the list. No reason is preselected (index -1),
        // so saving still needs a choice.
        QCOMPARE(form->reasons().size(), 2);
        QCOMPARE(form->reasonBox()->count(), 2);
        QCOMPARE(form->reasonBox()->currentIndex(), -1);
        ui.host->closePage(form);
        // Closing the form reloads the list once more, giving three GETs in all.
        QVERIFY(ui.waitForCount("GET", QStringLiteral("inventory/adjustments"), 3));
    }

    // ---- the form

    void formLoadsItsReasons_data() {
        // One case where the reasons load and one where the service fails. On failure the form
        // shows the server's message and offers no reason.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("offered");
        QTest::addColumn<QString>("toast");
        QTest::newRow("answer") << 200 << 2 << "";
        QTest::newRow("failure") << 500 << 0 << "Reasons are down.";
    }
    void formLoadsItsReasons() {
        QFETCH(int, status);
        QFETCH(int, offered);
        QFETCH(QString, toast);
        AdjustHospUi ui;
        const boost::json::object failure{{"message", "Reasons are down."}};
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments"), kit_test::Answer::json(status, status == 200 ? listAnswer() : failure));
        // An empty reason list makes the form load reasons from the list route itself.
        auto* form = openForm(ui, std::nullopt, {});
        QVERIFY(ui.waitForCount("GET", QStringLiteral("inventory/adjustments"), 1));
        // This request carries only the status filter, without the page parameter that the list
        // screen sends.
        QCOMPARE(ui.app.service.last().query, (Query{{"status", "pending"}}));
        if (!toast.isEmpty()) QVERIFY(ui.waitForToast(toast));
        QVERIFY(ui.waitFor([&] { return form->reasonBox()->count() == offered; }));
        form->saveButton()->click();
        // With no reason chosen, saving stops on a toast and nothing is posted, whether or not
        // reasons loaded.
        QVERIFY(ui.waitForToast(QStringLiteral("Choose a reason.")));
        QCOMPARE(ui.count("POST", QStringLiteral("inventory/adjustments")), 0);
    }

    void startsFromTheStockLine() {
        AdjustHospUi ui;
        auto* form = openForm(ui, product(7, "Cola 50cl"));
        // Reasons were handed in, so the form sends no request of its own.
        QCOMPARE(ui.count("GET", QStringLiteral("inventory/adjustments")), 0);
        QCOMPARE(form->lines().size(), 1);
        QCOMPARE(form->lines()[0].quantity, 1.0);
        // A product the form starts from becomes one line: quantity 1, direction "remove".
        QCOMPARE(form->lines()[0].direction, QStringLiteral("remove"));
        QCOMPARE(adjust_hosp_test::textsNamed(form, "lineStock"), QStringList{"14 pcs in stock here"});
        QVERIFY(ui.find(QStringLiteral("approvalNote")));
        auto* quantity = form->findChild<QLineEdit*>(QStringLiteral("lineQuantity"));
        QCOMPARE(quantity->text(), QStringLiteral("1"));

        // No point for a product without decimals; an emptied field is no quantity.
        quantity->selectAll();
        QTest::keyClicks(quantity, QStringLiteral("2.5"));
        // The point is refused for a product without decimals, so "2.5" ends up as "25" and the
        // line follows the field.
        QCOMPARE(quantity->text(), QStringLiteral("25"));
        QCOMPARE(form->lines()[0].quantity, 25.0);
        quantity->selectAll();
        QTest::keyClick(quantity, Qt::Key_Backspace);
        // An emptied field reads as quantity zero, and saving then names the product whose
        // quantity is missing.
        QCOMPARE(form->lines()[0].quantity, 0.0);
        form->reasonBox()->setCurrentIndex(0);
        form->saveButton()->click();
        QVERIFY(ui.waitForToast(QStringLiteral("Enter a quantity for Cola 50cl.")));
        QCOMPARE(ui.count("POST", QStringLiteral("inventory/adjustments")), 0);
    }

    void pickingProducts() {
        AdjustHospUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/lookup"), adjustLookup);
        auto* form = openForm(ui, std::nullopt);
        // The approval note is shown only while the form has lines, which is why it is missing
        // here and present in startsFromTheStockLine.
        QVERIFY(!ui.find(QStringLiteral("approvalNote")));

        QVERIFY(pickThrough(ui, QStringLiteral("cola")));
        QCOMPARE(form->lines().size(), 1);
        QCOMPARE(form->lines()[0].quantity, 1.0);
        // The same product by its box barcode adds the box's factor to the line.
        QVERIFY(pickThrough(ui, QStringLiteral("6001")));
        QCOMPARE(form->lines().size(), 1);
        // The line already held 1 from the first pick; the box barcode adds its factor of 12.
        QCOMPARE(form->lines()[0].quantity, 13.0);
        QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("lineQuantity"))->text(), QStringLiteral("13"));

        // A serial product starts with no serials, and picking it again changes nothing.
        QVERIFY(pickThrough(ui, QStringLiteral("phone")));
        // A serial product picked twice stays one line, so the form holds two lines, not three.
        QVERIFY(pickThrough(ui, QStringLiteral("phone")));
        QCOMPARE(form->lines().size(), 2);
        // A serial line starts at quantity zero, since its quantity comes from the serials chosen.
        QCOMPARE(form->lines()[1].quantity, 0.0);
        QVERIFY(form->lines()[1].serials.isEmpty());
        QCOMPARE(adjust_hosp_test::textsNamed(form, "serialCount"), QStringList{"0 selected"});
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("adjustment_form_light"));
        // The dark snapshot is taken on the same form, then the light theme is put back before the
        // form is used further.
        AdjustHospUi::setDark(true);
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("adjustment_form_dark"));
        AdjustHospUi::setDark(false);

        // Each line has a remove button named after its product. Removing the last line hides the
        // approval note again.
        QVERIFY(ui.press(QStringLiteral("Remove Cola 50cl")));
        QCOMPARE(form->lines().size(), 1);
        QCOMPARE(form->lines()[0].product.name, QStringLiteral("Phone"));
        QVERIFY(ui.press(QStringLiteral("Remove Phone")));
        QVERIFY(form->lines().isEmpty());
        QVERIFY(!ui.find(QStringLiteral("approvalNote")));
    }

    void serialLines() {
        AdjustHospUi ui;
        auto* form = openForm(ui, product(9, "Phone", true));
        // A serial line has no quantity field; its serials stand in for the quantity.
        QVERIFY(!form->findChild<QLineEdit*>(QStringLiteral("lineQuantity")));
        // Remove: one chip per serial in stock.
        QVERIFY(ui.press(QStringLiteral("SN2")));
        QVERIFY(ui.press(QStringLiteral("SN1")));
        // Chosen serials keep the order they were pressed in, not their stock order.
        QCOMPARE(form->lines()[0].serials, (QStringList{"SN2", "SN1"}));
        QCOMPARE(adjust_hosp_test::textsNamed(form, "serialCount"), QStringList{"2 selected"});

        // Add: typed serials, and the switch empties the chosen ones.
        auto* direction = form->findChild<kit::ui::SegmentedChoice*>(QStringLiteral("lineDirection"));
        // Index 1 is "add". Switching direction clears the serials chosen for removal, because
        // those came from stock.
        direction->setCurrentIndex(1);
        QCOMPARE(form->lines()[0].direction, QStringLiteral("add"));
        QVERIFY(form->lines()[0].serials.isEmpty());
        ui.pass(10);
        auto* text = form->findChild<kit::ui::GrowingTextInput*>(QStringLiteral("lineSerials"));
        QVERIFY(text);
        text->editor()->setFocus();
        // Typed serials are split on commas and line breaks, trimmed and upper-cased. A repeat in
        // another case counts once. Return starts a new line without taking focus from the editor.
        QTest::keyClicks(text->editor(), QStringLiteral(" ab1 ,AB1,"));
        QTest::keyClick(text->editor(), Qt::Key_Return);
        QTest::keyClicks(text->editor(), QStringLiteral(",, cd2 "));
        QCOMPARE(form->lines()[0].serials, (QStringList{"AB1", "CD2"}));
        QCOMPARE(adjust_hosp_test::textsNamed(form, "serialCount"), QStringList{"2 selected"});
        QVERIFY(text->editor()->hasFocus());

        // Switching back to "remove" clears the typed serials as well.
        direction->setCurrentIndex(0);
        QVERIFY(form->lines()[0].serials.isEmpty());
    }

    void serialsOfText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("serials");
        // Windows line endings split like plain newlines, and pieces left empty after trimming are
        // dropped.
        QTest::newRow("repeats in other case, blanks, empty pieces") << " ab1 ,AB1,\n,, cd2 \r\n" << QStringList{"AB1", "CD2"};
        QTest::newRow("blank") << "  ,\n" << QStringList{};
    }
    void serialsOfText() {
        QFETCH(QString, text);
        QFETCH(QStringList, serials);
        QCOMPARE(adjustments_screen::serialsOfText(text), serials);
    }

    // A batch line: the expiry typed for "add" survives the switch to "remove", which empties the batch.
    void savesTheBody_data() {
        // A 201 toasts the server's message and a 200 with an empty answer falls back to "Saved.".
        // A 422 toasts the refusal and keeps the form open.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved with message") << 201 << "Adjustment applied.";
        QTest::newRow("saved without message") << 200 << "Saved.";
        QTest::newRow("refused") << 422 << "Not enough stock.";
    }
    void savesTheBody() {
        QFETCH(int, status);
        QFETCH(QString, toast);
        AdjustHospUi ui;
        boost::json::object answer{{"message", "Adjustment applied."}};
        // The 200 row answers with an empty object, so the form has no message to show.
        if (status == 200) answer = boost::json::object{};
        if (status == 422) answer = boost::json::object{{"message", "Not enough stock."}};
        // The hold keeps the POST unanswered until release, so the form's busy state can be
        // checked while the request is out.
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("inventory/adjustments"), kit_test::Answer::json(status, answer).heldBy(hold));
        // A plain page goes under the form so that the form is pushed on top of it and its result
        // can be awaited.
        ui.host->resetTo(new QWidget);
        auto* form = new AdjustmentFormScreen(ui.container(), {{QStringLiteral("damaged"), QStringLiteral("Damaged")}},
                                              product(7, "Milk", false, true));
        auto outcome = std::make_shared<PushOutcome>();
        kit::spawn(pushForm(ui.host, form, outcome));
        ui.pass(300);

        form->reasonBox()->setCurrentIndex(0);
        auto* notes = form->findChild<kit::ui::GrowingTextInput*>(QStringLiteral("notesField"));
        notes->setText(QStringLiteral("  Fell off the shelf "));
        auto* direction = form->findChild<kit::ui::SegmentedChoice*>(QStringLiteral("lineDirection"));
        // The "add" direction shows fields for a new batch number and its expiry. The typed number
        // is trimmed, so " B-9 " becomes "B-9".
        direction->setCurrentIndex(1);
        ui.pass(10);
        QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("lineBatchNumber")), QStringLiteral(" B-9 "));
        QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("lineExpiry")), QStringLiteral("2027-01-31"));
        QCOMPARE(form->lines()[0].batchNumber, std::optional<QString>(QStringLiteral("B-9")));
        direction->setCurrentIndex(0);
        ui.pass(10);
        QCOMPARE(form->lines()[0].batchNumber, std::nullopt);
        QCOMPARE(form->lines()[0].expiryDate, std::optional<QString>(QStringLiteral("2027-01-31")));
        form->saveButton()->click();
        // A removal from a batch-tracked product must name an existing batch, so saving stops
        // until one is chosen in the box.
        QVERIFY(ui.waitForToast(QStringLiteral("Choose the batch of Milk.")));
        auto* batch = form->findChild<QComboBox*>(QStringLiteral("lineBatch"));
        // Each batch reads as number, quantity left and expiry. The expiry is left out when the
        // batch has none, as for B-2.
        QCOMPARE(batch->itemText(0), QStringLiteral("B-1 · 10 · 2026-09-01"));
        QCOMPARE(batch->itemText(1), QStringLiteral("B-2 · 4"));
        batch->setCurrentIndex(1);

        form->saveButton()->click();
        // From the press until the answer, the form is busy and its button reads "Saving…" and
        // stays disabled.
        QVERIFY(form->busy());
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Saving…"));
        QVERIFY(!form->saveButton()->isEnabled());
        QVERIFY(hold->waitForRequest());
        QVERIFY(form->busy());
        hold->release();
        QVERIFY(ui.waitForToast(toast));
        // Every row sends the same body. The branch is the active one from "me" (2), and the notes
        // are trimmed. The quantity goes out as a double, and the expiry typed while adding is
        // still there.
        QCOMPARE(ui.lastBody("POST", QStringLiteral("inventory/adjustments")),
                 QStringLiteral("{\"branch_id\":2,\"reason\":\"damaged\",\"notes\":\"Fell off the shelf\",\"items\":["
                                "{\"product_variant_id\":7,\"direction\":\"remove\",\"quantity\":1.0,\"batch_number\":\"B-2\","
                                "\"expiry_date\":\"2027-01-31\"}]}"));
        // On a refusal the form stays on top with its lines and its button restored, and the push
        // never completes. Otherwise the push completes with true.
        if (status == 422) {
            QCOMPARE(ui.top(), form);
            QVERIFY(!form->busy());
            QCOMPARE(form->saveButton()->text(), QStringLiteral("Save adjustment"));
            QCOMPARE(form->lines().size(), 1);
            QVERIFY(!outcome->done);
        } else {
            QVERIFY(ui.waitFor([&] { return outcome->done; }));
            QCOMPARE(outcome->value, std::optional<bool>(true));
        }
    }

    // A save held by the service: the picker does not open meanwhile (it would add to a body
    // already sent), and once saved the form closes itself, whatever lies above it (here a sheet
    // it opened), so nothing is left to post a second time.
    void savedFormClosesItselfOnce() {
        // The save is held on purpose, so the checks below run while the POST is still unanswered.
        AdjustHospUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/lookup"), adjustLookup);
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("inventory/adjustments"),
                          kit_test::Answer::json(201, boost::json::object{{"message", "Adjustment applied."}}).heldBy(hold));
        ui.host->resetTo(new QWidget);
        // The page under the form, which must be on top again once the form has closed.
        QWidget* below = ui.host->top();
        auto* form = new AdjustmentFormScreen(ui.container(), {{QStringLiteral("damaged"), QStringLiteral("Damaged")}}, product(7, "Milk"));
        auto outcome = std::make_shared<PushOutcome>();
        kit::spawn(pushForm(ui.host, form, outcome));
        ui.pass(300);
        form->reasonBox()->setCurrentIndex(0);
        form->saveButton()->click();
        QVERIFY(hold->waitForRequest());

        // The press is not checked: while saving it must not open the picker, which is what the
        // next check confirms.
        ui.press(QStringLiteral("Add product (search or scan)"));
        ui.pass(300);
        QVERIFY(!ui.find(QStringLiteral("Name, SKU or barcode")));
        QCOMPARE(ui.top(), form);
        // A sheet opened over the form, so the form has something above it when the save succeeds.
        auto layer = kit::showSheet<int>(form->saveButton(), new QLabel(QStringLiteral("Over the form")));
        ui.pass(300);
        QVERIFY(qobject_cast<kit::Sheet*>(ui.top()));

        hold->release();
        QVERIFY(ui.waitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->value, std::optional<bool>(true));
        // Closing the form also closes the sheet, whose layer then resolves with no value.
        QVERIFY(!kit_test::await(std::move(layer)).has_value());
        QVERIFY(ui.waitForToast(QStringLiteral("Adjustment applied.")));
        ui.pass(300);
        // Only the page below is left, and exactly one POST went out.
        QCOMPARE(ui.top(), below);
        QCOMPARE(ui.host->depth(), 1);
        QCOMPARE(ui.count("POST", QStringLiteral("inventory/adjustments")), 1);
    }

    // ---- one adjustment

    void detailShowsTheAdjustment() {
        AdjustHospUi ui;
        // A rejected adjustment the user may not decide on shows who rejected it and why, with no
        // decision buttons.
        auto json = adjustmentJson(false);
        json["status"] = "rejected";
        json["approved_by"] = "Chi";
        json["rejection_reason"] = "Count again";
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments/4"), kit_test::Answer::json(200, boost::json::object{{"adjustment", json}}));
        auto* detail = ui.open(new AdjustmentDetailScreen(ui.container(), 4));
        QVERIFY(ui.waitFor([&] { return detail->loaded()->value().has_value(); }));
        ui.pass(10);
        QVERIFY(ui.find(QStringLiteral("ADJ-4")));
        QCOMPARE(adjust_hosp_test::textsNamed(detail, "adjustmentReason"), QStringList{"Damaged"});
        QStringList rows;
        // Only rows that hold a value are collected. The expected list fixes both which rows
        // appear and their order.
        for (auto* row : detail->findChildren<InfoRow*>()) {
            if (row->hasValue()) rows << row->labelLabel()->text() + u'=' + row->valueLabel()->text();
        }
        QCOMPARE(rows, (QStringList{"Branch=Depot", "Requested by=Ben", "Rejected by=Chi", "Why rejected=Count again",
                                    "Notes=Dropped in the store"}));
        const auto tiles = detail->findChildren<ActivityTile*>();
        QCOMPARE(tiles.size(), 3);
        // The subtitle joins the SKU and the batch. The amount carries the sign and unit, and the
        // value note uses the currency with a sign. A negative quantity gets the negative accent.
        QCOMPARE(tiles[0]->subtitleText()->text(), QStringLiteral("COL · Batch B-1"));
        QCOMPARE(tiles[0]->amountText()->text(), QStringLiteral("-2 pcs"));
        QCOMPARE(tiles[0]->noteText()->text(), QStringLiteral("-₦500.00"));
        QCOMPARE(tiles[0]->accentColor(), ActivityTile::kNegativeColor);
        QCOMPARE(tiles[1]->subtitleText()->text(), QStringLiteral("S1, S2"));
        // The serial line lists its serials in place of a SKU. Its amount has a plus sign and no
        // unit, and it has no value note because the line carries no value.
        QCOMPARE(tiles[1]->amountText()->text().trimmed(), QStringLiteral("+2"));
        QVERIFY(!tiles[1]->noteText());
        QCOMPARE(tiles[2]->amountText()->text().trimmed(), QStringLiteral("0"));
        // A zero quantity gets the positive accent.
        QCOMPARE(tiles[2]->accentColor(), ActivityTile::kPositiveColor);
        // can_approve is false here, so there is no Approve button.
        QVERIFY(!ui.find(QStringLiteral("Approve")));
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("adjustment_detail_light"));
    }

    // Approve posts at once. Reject first asks for a reason, and a blank reason sends nothing.
    void approveAndReject_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("reason");  // typed into the question; "-" for none asked
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");  // "-" when nothing is sent
        QTest::addColumn<QString>("toast");
        QTest::newRow("approve") << "Approve" << "-" << 200 << "" << "Approved.";
        QTest::newRow("approve without message") << "Approve" << "-" << 201 << "" << "Done.";
        QTest::newRow("approve refused") << "Approve" << "-" << 403 << "" << "You don't have permission to do that.";
        QTest::newRow("reject") << "Reject" << "  Wrong count " << 200 << "{\"reason\":\"Wrong count\"}" << "Approved.";
        // A reason of spaces alone counts as no reason, so nothing is posted and no toast is
        // awaited.
        QTest::newRow("reject with no reason") << "Reject" << "   " << 200 << "-" << "";
    }
    void approveAndReject() {
        QFETCH(QString, press);
        QFETCH(QString, reason);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, toast);
        AdjustHospUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments/4"),
                          kit_test::Answer::json(200, boost::json::object{{"adjustment", adjustmentJson()}}));
        auto done = adjustmentJson(false);
        done["status"] = press == u"Approve" ? "approved" : "rejected";
        boost::json::object answer{{"adjustment", done}};
        // Only the 200 answer carries a message. A 201 falls back to "Done.", and the 403 answers
        // with an empty object, so the permission text comes from the status alone.
        if (status == 200) answer["message"] = "Approved.";
        if (status == 403) answer = boost::json::object{};
        // The route follows the button, so the action goes to either ".../approve" or
        // ".../reject".
        const QString route = QStringLiteral("inventory/adjustments/4/") + press.toLower();
        ui.app.service.on("POST", route, kit_test::Answer::json(status, answer));
        auto* detail = ui.open(new AdjustmentDetailScreen(ui.container(), 4));
        QVERIFY(ui.waitFor([&] { return ui.find(press) != nullptr; }));
        ui.pass(10);
        AdjustHospUi::setDark(true);
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("adjustment_detail_dark"));
        AdjustHospUi::setDark(false);

        QVERIFY(ui.press(press));
        // Reject opens a question titled with the reference. The reason typed there is trimmed
        // before it is sent.
        if (reason != u"-") {
            ui.pass(300);
            QVERIFY(ui.find(QStringLiteral("Reject ADJ-4?")));
            auto* field = ui.window->findChild<kit::ui::GrowingTextInput*>(QStringLiteral("questionField"));
            QVERIFY(field);
            field->setText(reason);
            QVERIFY(ui.press(QStringLiteral("Reject")));
            ui.pass(300);
        }
        // When nothing is sent, no POST is counted and the shown adjustment stays pending.
        if (body == u"-") {
            ui.pass(300);
            QCOMPARE(ui.count("POST", route), 0);
            QCOMPARE(detail->loaded()->value()->status, QStringLiteral("pending"));
            return;
        }
        QVERIFY(ui.waitForToast(toast));
        QCOMPARE(ui.count("POST", route), 1);
        QCOMPARE(ui.lastBody("POST", route), body);
        // Only the refused case leaves the adjustment pending. An applied decision takes the
        // status from the answer and hides the buttons.
        const bool applied = status != 403;
        QCOMPARE(detail->loaded()->value()->status, applied ? QString::fromUtf8(done["status"].as_string().c_str()) : QStringLiteral("pending"));
        ui.pass(10);
        QCOMPARE(ui.find(QStringLiteral("Approve")) != nullptr, !applied);
    }

    // One press, one action: while "Approve" is on its way neither button takes a press (a second
    // POST, or a reason asked for a rejection nobody can send any more).
    void aDecisionOnItsWayTakesNoOtherPress() {
        // This user may approve as well as adjust, so both decision buttons are offered.
        AdjustHospUi ui(adjust_hosp_test::meWith({"stock.view", "stock.adjust", "stock.adjust.approve"}));
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments/4"),
                          kit_test::Answer::json(200, boost::json::object{{"adjustment", adjustmentJson()}}));
        auto done = adjustmentJson(false);
        done["status"] = "approved";
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("inventory/adjustments/4/approve"),
                          kit_test::Answer::json(200, boost::json::object{{"adjustment", done}, {"message", "Approved."}}).heldBy(hold));
        auto* detail = ui.open(new AdjustmentDetailScreen(ui.container(), 4));
        QVERIFY(ui.waitFor([&] { return ui.find(QStringLiteral("Approve")) != nullptr; }));
        ui.pass(10);

        QVERIFY(ui.press(QStringLiteral("Approve")));
        QVERIFY(hold->waitForRequest());
        // These presses are not checked, since the buttons may not take them while the approval is
        // on its way. What matters is what they send.
        ui.press(QStringLiteral("Approve"));
        ui.press(QStringLiteral("Reject"));
        ui.pass(300);
        QVERIFY(!ui.find(QStringLiteral("Reject ADJ-4?")));
        hold->release();
        QVERIFY(ui.waitForToast(QStringLiteral("Approved.")));
        // Waiting for every answer to settle means a late second POST would still be counted
        // below.
        QVERIFY(ui.settleAnswers());
        QCOMPARE(ui.count("POST", QStringLiteral("inventory/adjustments/4/approve")), 1);
        QCOMPARE(ui.count("POST", QStringLiteral("inventory/adjustments/4/reject")), 0);
        QCOMPARE(detail->loaded()->value()->status, QStringLiteral("approved"));
    }
};

MOXA_TEST(AdjustmentsTest);
#include "tst_adjustments.moc"
