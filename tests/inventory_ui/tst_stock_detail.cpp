// The stock detail page: its sections for a loaded line, its failures, and the pages it opens.
#include "app/features/inventory/adjustments_screen.h"
#include "app/features/inventory/product_form_screen.h"
#include "app/features/inventory/stock_detail_screen.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/error_view.h"
#include "app/widgets/section_card.h"
#include "inventory_ui_fixture.h"
#include "kit/json/json.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/refresh_control.h"
#include "test_registry.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>

using inventory_ui_test::InventoryUi;

namespace {

// Builds a line that fills every section: two branches, batches with and without expiry, serials
// of mixed JSON types (a string and a number), movements with negative, zero and positive
// quantities, and both "can" permissions. The tests compare screen text against these values.
boost::json::object fullDetail() {
    // The item's product_id 70 differs from the line id 7, so the edit test can tell which id the
    // product form receives.
    boost::json::object item{
        {"id", 7},           {"product_id", 70},      {"name", "Cola 50cl"},   {"sku", "COL-50"},      {"barcode", "6001"},
        {"unit", "pcs"},     {"level", "low"},        {"quantity", 14},        {"reorder_level", 20},  {"selling_price", 250.0},
        {"cost_price", 180}, {"wholesale_price", 220}, {"tax", "VAT 7.5%"},     {"category", "Drinks"}, {"track_batches", true},
        {"track_serials", true},
        {"units", boost::json::array{{{"name", "Box"}, {"factor", 12}, {"price", 1200.0}}, {{"name", "Crate"}, {"factor", 24}}}},
    };
    return {
        {"item", item},
        {"branches", boost::json::array{{{"id", 1}, {"name", "Main"}, {"quantity", 14}}, {{"id", 2}, {"name", "Depot"}, {"quantity", 30.5}}}},
        {"batches", boost::json::array{{{"number", "B-1"}, {"expiry", "2026-09-01"}, {"quantity", 10}}, {{"number", "B-2"}, {"quantity", 4}}}},
        {"serials", boost::json::array{"SN1", 102}},
        {"movements", boost::json::array{{{"type", "Sale"}, {"quantity", -2}, {"balance_after", 14}, {"branch", "Main"}, {"user", "Ada"},
                                          {"at", "2026-03-10T14:05:00Z"}},
                                         {{"type", "Count"}, {"quantity", 0}, {"balance_after", 16}, {"user", "Ben"}},
                                         {{"type", "Receipt"}, {"quantity", 5}, {"balance_after", 16}}}},
        {"can", {{"adjust", true}, {"edit", true}}},
    };
}

// Holds only what a line needs: a single branch and a fractional quantity. It has no unit, sku,
// barcode, prices, level, batches, serials, movements or permissions, so the optional sections and
// buttons should stay out.
boost::json::object plainDetail() {
    return {{"item", {{"id", 8}, {"product_id", 80}, {"name", "Loose rice"}, {"quantity", 3.25}}},
            {"branches", boost::json::array{{{"id", 1}, {"name", "Main"}, {"quantity", 3.25}}}}};
}

// A page below the detail, so the detail can close.
StockDetailScreen* openDetail(InventoryUi& ui, qint64 id) {
    // A plain page is shown first and the detail is pushed on top of it, so closing the detail
    // leaves the host at depth 1.
    ui.show(new QWidget);
    auto* detail = new StockDetailScreen(ui.container(), id);
    ui.host->push(detail);
    // Lets 300 ms go by on the fixture after the push, before the caller starts waiting on the
    // load.
    ui.pass(300);
    return detail;
}


QString labelText(QWidget* page, const char* name) {
    auto* label = page->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

}  // namespace

// Drives StockDetailScreen against the fixture's fake service: each slot queues answers for the
// GET on inventory/stock/<id>, opens the detail over a placeholder page, and waits until loaded()
// holds a value or an error view.
class StockDetailTest : public QObject {
    Q_OBJECT
private slots:
    // Checks every part of a fully loaded line: the header labels, each section's rows in order,
    // the serial chips, one activity tile per movement, and the edit and adjust buttons that the
    // "can" flags allow.
    void showsEverySection() {
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/stock/7"), kit_test::Answer::json(200, fullDetail()));
        auto* detail = openDetail(ui, 7);
        QVERIFY(ui.waitFor([&] { return detail->loaded()->value().has_value(); }));
        QCoreApplication::processEvents();
        // The first load sends no query parameters, so the path alone names the line.
        QCOMPARE(ui.app.service.last().query.size(), 0);

        QVERIFY(ui.find(QStringLiteral("Product")));
        QVERIFY(detail->editButton()->isVisible());
        QCOMPARE(detail->editButton()->toolTip(), QStringLiteral("Edit product"));
        QCOMPARE(labelText(detail, "productName"), QStringLiteral("Cola 50cl"));
        // Sku and barcode are joined with " · ".
        QCOMPARE(labelText(detail, "productCodes"), QStringLiteral("COL-50 · 6001"));
        // The "level" value "low" is shown capitalised in the status chip.
        QCOMPARE(labelText(detail, "statusChip"), QStringLiteral("Low"));
        QCOMPARE(labelText(detail, "quantityHere"), QStringLiteral("14"));
        QCOMPARE(labelText(detail, "unitHere"), QStringLiteral("pcs here"));

        // The serial section's title carries the count of serials, here 2. The expected list fixes
        // both which sections appear and their order.
        QCOMPARE(kit_test::sectionTitles(detail), (QStringList{"Prices", "At each branch", "Batches here", "Serial numbers here (2)",
                                                     "Recent movements"}));
        // Money shows two decimals and thousands separators, so 1200.0 becomes 1,200.00 after the
        // currency sign. The reorder level is followed by the unit, and a unit without a price,
        // Crate, shows only its factor.
        QCOMPARE(kit_test::sectionRows(detail, QStringLiteral("Prices")),
                 (QStringList{"Selling: ₦250.00", "Wholesale: ₦220.00", "Cost: ₦180.00", "Tax: VAT 7.5%", "Reorder at: 20 pcs",
                              "Category: Drinks", "Box: 12 pcs · ₦1,200.00", "Crate: 24 pcs"}));
        // Quantities keep only the decimals they have: 14 shows as "14" and 30.5 as "30.5".
        QCOMPARE(kit_test::sectionRows(detail, QStringLiteral("At each branch")), (QStringList{"Main: 14 pcs", "Depot: 30.5 pcs"}));
        // A batch without an expiry drops the " · expires" part.
        QCOMPARE(kit_test::sectionRows(detail, QStringLiteral("Batches here")), (QStringList{"B-1: 10 pcs · expires 2026-09-01", "B-2: 4 pcs"}));
        QStringList serials;
        // The number 102 in the serials array is shown as the text "102", after the string serial
        // and in the given order.
        for (auto* chip : detail->findChildren<QLabel*>(QStringLiteral("serialChip"))) serials << chip->text();
        QCOMPARE(serials, (QStringList{"SN1", "102"}));

        // One tile per movement, in the order the answer lists them.
        const auto tiles = detail->findChildren<ActivityTile*>();
        QCOMPARE(tiles.size(), 3);
        // The expected time goes through the same shortDate helper, so the test does not depend on
        // its format.
        const QString at = inventory_common::shortDate(QDateTime(QDate(2026, 3, 10), QTime(14, 5), Qt::UTC));
        QCOMPARE(tiles[0]->titleText()->text(), QStringLiteral("Sale"));
        // The subtitle joins branch, user and time with " · ".
        QCOMPARE(tiles[0]->subtitleText()->text(), QStringLiteral("Main · Ada · ") + at);
        // A negative quantity keeps its minus sign and takes the negative accent.
        QCOMPARE(tiles[0]->amountText()->text(), QStringLiteral("-2"));
        QCOMPARE(tiles[0]->noteText()->text(), QStringLiteral("Bal. 14"));
        QCOMPARE(tiles[0]->accentColor(), ActivityTile::kNegativeColor);
        // A movement of 0 comes in: green, no sign; only the user is known.
        QCOMPARE(tiles[1]->subtitleText()->text(), QStringLiteral("Ben"));
        QCOMPARE(tiles[1]->amountText()->text(), QStringLiteral("0"));
        QCOMPARE(tiles[1]->accentColor(), ActivityTile::kPositiveColor);
        // The third movement has no branch, user or time, so its subtitle is either absent or
        // hidden.
        QVERIFY(!tiles[2]->subtitleText() || !tiles[2]->subtitleText()->isVisibleTo(detail));
        // A positive quantity gains an explicit "+".
        QCOMPARE(tiles[2]->amountText()->text(), QStringLiteral("+5"));

        // The adjust button exists here because "can.adjust" is true; plainLineLeavesSectionsOut
        // shows it missing when the flag is absent.
        QVERIFY(detail->adjustButton() && detail->adjustButton()->isVisible());
    }

    void plainLineLeavesSectionsOut() {
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/stock/8"), kit_test::Answer::json(200, plainDetail()));
        auto* detail = openDetail(ui, 8);
        QVERIFY(ui.waitFor([&] { return detail->loaded()->value().has_value(); }));
        QCoreApplication::processEvents();

        // One branch: no "At each branch"; no unit: " here" and a reorder level with a blank.
        QCOMPARE(kit_test::sectionTitles(detail), QStringList{"Prices"});
        // With no unit, an empty string comes before " here".
        QCOMPARE(labelText(detail, "unitHere"), QStringLiteral(" here"));
        // With neither sku nor barcode, the codes label is not created at all.
        QCOMPARE(labelText(detail, "productCodes"), QStringLiteral("<none>"));
        // With no "level", the chip reads "In stock".
        QCOMPARE(labelText(detail, "statusChip"), QStringLiteral("In stock"));
        // A missing selling price shows as 0.00. A missing reorder level shows as 0 followed by
        // the empty unit, which is why the row ends with a space.
        QCOMPARE(kit_test::sectionRows(detail, QStringLiteral("Prices")), (QStringList{"Selling: ₦0.00", "Reorder at: 0 "}));
        // Without "can" flags the edit button exists but is hidden, while the adjust button is not
        // created at all.
        QVERIFY(!detail->editButton()->isVisible());
        QVERIFY(!detail->adjustButton());
    }

    void firstFailureShowsErrorViewLaterOnesKeepTheData() {
        InventoryUi ui;
        // drop() fails the request with no answer. The first failure replaces the content with an
        // error view titled as offline.
        ui.app.service.on("GET", QStringLiteral("inventory/stock/8"), kit_test::Answer::drop());
        auto* detail = openDetail(ui, 8);
        QVERIFY(ui.waitFor([&] { return detail->loaded()->errorView() != nullptr; }));
        QCOMPARE(detail->loaded()->errorView()->title(), QStringLiteral("You're offline"));

        // After the clear, two answers are queued. The test relies on the 200 serving "Try again"
        // and the 500 serving the later refresh.
        ui.app.service.clear("GET", QStringLiteral("inventory/stock/8"));
        ui.app.service.on("GET", QStringLiteral("inventory/stock/8"), kit_test::Answer::json(200, plainDetail()));
        ui.app.service.on("GET", QStringLiteral("inventory/stock/8"), kit_test::Answer::json(500, boost::json::object{}));
        QVERIFY(ui.press(QStringLiteral("Try again")));
        QVERIFY(ui.waitFor([&] { return detail->loaded()->value().has_value(); }));

        // Pull-to-refresh (F5) that fails keeps the line on screen, silently.
        auto* refresh = detail->loaded()->content()->findChild<kit::ui::RefreshControl*>();
        QVERIFY(refresh);
        refresh->refreshAction()->trigger();
        // The failed refresh sets error() but shows no error view, and the earlier line stays on
        // screen.
        QVERIFY(ui.waitFor([&] { return detail->loaded()->error() != nullptr; }));
        QVERIFY(!detail->loaded()->errorView());
        QCOMPARE(labelText(detail, "productName"), QStringLiteral("Loose rice"));
    }

    void strictReadingFailureIsALoadFailure() {
        InventoryUi ui;
        auto broken = plainDetail();
        // The quantity becomes the string "3" instead of a number. Strict reading rejects it, and
        // the screen shows it as the generic failure rather than as offline.
        broken["item"].as_object()["quantity"] = "3";
        ui.app.service.on("GET", QStringLiteral("inventory/stock/8"), kit_test::Answer::json(200, broken));
        auto* detail = openDetail(ui, 8);
        QVERIFY(ui.waitFor([&] { return detail->loaded()->errorView() != nullptr; }));
        QCOMPARE(detail->loaded()->errorView()->title(), QStringLiteral("Something went wrong"));
    }

    void editOpensTheProductForm_data() {
        // -1 closes the form through the closePage overload that takes no result.
        QTest::addColumn<int>("result");  // -1: closed without a result
        QTest::addColumn<bool>("detailCloses");
        // Only a deleted product closes the detail. Saved or left without a result, the detail
        // stays and reloads.
        QTest::newRow("deleted") << int(ProductFormResult::Deleted) << true;
        QTest::newRow("saved") << int(ProductFormResult::Saved) << false;
        QTest::newRow("left") << -1 << false;
    }
    void editOpensTheProductForm() {
        QFETCH(int, result);
        QFETCH(bool, detailCloses);
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/stock/7"), kit_test::Answer::json(200, fullDetail()));
        auto* detail = openDetail(ui, 7);
        // The QPointer becomes null once the detail is deleted, which lets the deleted row check
        // that the detail is gone.
        QPointer<StockDetailScreen> guard(detail);
        QVERIFY(ui.waitFor([&] { return detail->loaded()->value().has_value(); }));

        QVERIFY(ui.press(QStringLiteral("Edit product")));
        ui.pass(300);
        auto* form = qobject_cast<ProductFormScreen*>(ui.top());
        QVERIFY(form);
        // The form gets the product id (70), not the stock line id (7).
        QCOMPARE(form->productId(), std::optional<qint64>(70));
        if (result < 0) {
            ui.host->closePage(form);
        } else {
            ui.host->closePage(form, ProductFormResult(result));
        }
        ui.pass(300);
        if (detailCloses) {
            // The extra pass and flushDeletes let the detail's deferred deletion run before the
            // guard is checked.
            ui.pass(300);
            ui.flushDeletes();
            QVERIFY(!guard);
            QCOMPARE(ui.host->depth(), 1);
            // The detail closed without reloading, so only the first request was made.
            QCOMPARE(ui.count("inventory/stock/7"), 1);
        } else {
            // When the detail stays, it loads again, making a second request.
            QVERIFY(ui.waitForRequests("inventory/stock/7", 2));
            QCOMPARE(ui.top(), detail);
        }
    }

    void adjustOpensTheFormWithThisLine() {
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/stock/7"), kit_test::Answer::json(200, fullDetail()));
        auto* detail = openDetail(ui, 7);
        QVERIFY(ui.waitFor([&] { return detail->loaded()->value().has_value(); }));

        QVERIFY(ui.press(QStringLiteral("Adjust stock")));
        ui.pass(300);
        auto* form = qobject_cast<AdjustmentFormScreen*>(ui.top());
        QVERIFY(form);
        QVERIFY(form->reasons().isEmpty());
        QVERIFY(form->product());
        const LookupResult& product = *form->product();
        // The lookup passed to the adjustment form uses the line id 7, unlike the edit form, which
        // gets product id 70.
        QCOMPARE(product.id, 7);
        QCOMPARE(product.name, QStringLiteral("Cola 50cl"));
        QCOMPARE(product.sku, std::optional<QString>(QStringLiteral("COL-50")));
        QCOMPARE(product.barcode, std::nullopt);
        QCOMPARE(product.unit, std::optional<QString>(QStringLiteral("pcs")));
        QVERIFY(product.trackSerials && product.trackBatches && !product.allowDecimals);
        // The available amount is the line's quantity at this branch, 14.
        QCOMPARE(product.available, 14.0);
        QCOMPARE(product.serials, (QStringList{"SN1", "102"}));
        QCOMPARE(product.batches.size(), 2);
        QCOMPARE(product.batches[0].expiry, std::optional<QString>(QStringLiteral("2026-09-01")));

        // Closing the adjustment form makes the detail reload.
        ui.host->closePage(form);
        QVERIFY(ui.waitForRequests("inventory/stock/7", 2));
    }

    // Takes a 420×900 snapshot in each theme. The theme is set back to light after each pass so
    // later tests start in light.
    void pictures() {
        for (const bool dark : {false, true}) {
            InventoryUi ui;
            inventory_ui_test::applyTheme(dark);
            ui.app.service.on("GET", QStringLiteral("inventory/stock/7"), kit_test::Answer::json(200, fullDetail()));
            auto* detail = openDetail(ui, 7);
            QVERIFY(ui.waitFor([&] { return detail->loaded()->value().has_value(); }));
            ui.pass(100);
            QVERIFY(ui.find(QStringLiteral("Cola 50cl")));
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 900}, dark ? "stock_detail_dark" : "stock_detail_light").isEmpty());
            inventory_ui_test::applyTheme(false);
        }
    }
};

MOXA_TEST(StockDetailTest);
#include "tst_stock_detail.moc"
