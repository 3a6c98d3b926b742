// The product form: loading a new or an existing product, the checks before saving, the exact
// bodies it sends, the service's refusals, deleting, and the variant and pack-unit rows.
#include "accessible_tree.h"
#include "product_form_fixture.h"
#include "test_registry.h"

#include <QToolButton>

using product_form_test::ProductFormUi;

namespace {

// A product answer: two variants (the first with stock 12), one carton of 12.
boost::json::object editedProduct(bool stockEditable, bool canDelete = true) {
    // The description keeps its surrounding spaces so an edit can check that the save trims them.
    // The second variant has no sku, barcode, cost or stock and is inactive, so it loads with
    // those fields empty. "stock_editable" and "can_delete" come from the arguments.
    boost::json::object product{
        {"name", "Cola 50cl"},
        {"description", "  Cold drink  "},
        {"category_id", 10},
        {"brand_id", nullptr},
        {"unit_id", 1},
        {"tax_type", "fixed"},
        {"tax_rate", 50},
        {"reorder_level", 6},
        {"has_variants", true},
        {"online_store", true},
        {"show_in_store", false},
        {"stock_editable", stockEditable},
        {"can_delete", canDelete},
        // Pictures on loopback where nothing listens: no name lookup leaves the machine or is in
        // flight when the test ends, and the picture fails at once.
        {"image", "http://127.0.0.1:9/cola.png"},
        {"variants", boost::json::array{
                         {{"id", 71}, {"name", "Red"}, {"sku", "COL-R"}, {"barcode", "6001"}, {"cost_price", 180},
                          {"selling_price", 250.5}, {"stock", 12}},
                         {{"id", 72}, {"name", "Blue"}, {"selling_price", 260}, {"is_active", false}},
                     }},
        {"units", boost::json::array{{{"unit_id", 2}, {"factor", 12}, {"selling_price", 2800}, {"barcode", "96001"}}}},
    };
    // The form reads the product under a "product" key; the load-failure row whose answer is "{}"
    // shows that an answer without it does not load.
    return {{"product", product}};
}

// Expected and sent bodies are compared as written bytes, so key order and number form both count:
// a double is written as 12.0 and an integer as 12.
QByteArray bodyText(const boost::json::object& body) { return kit::json::write(body); }

// QList::value returns a null pointer for an index past the end instead of asserting, so a missing
// row fails the later check rather than crashing here.
ProductVariantRow* variantRow(ProductFormScreen* form, int i) { return form->variantRows().value(i); }

// Collects the text of each "fieldError" label inside one row that is visible relative to the form
// and not empty. Visibility is judged against the form, not the screen, so hidden error labels
// left from earlier checks are skipped.
QStringList rowErrors(QWidget* form, QWidget* row) {
    QStringList texts;
    for (auto* label : row->findChildren<QLabel*>(QStringLiteral("fieldError"))) {
        if (label->isVisibleTo(form) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

}  // namespace

// Each slot builds its own ProductFormUi and registers canned service answers before opening the
// form, because opening loads the options, and the product when an id is given, straight away.
class ProductFormTest : public QObject {
    Q_OBJECT
private slots:
    void newProductStartsFromTheDefaults() {
        ProductFormUi ui;
        // Nothing else means anything unless the fixture signed in and the window is on screen,
        // since visibility checks and snapshots depend on it.
        QVERIFY(ui.signedIn && ui.exposed);
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        auto* form = ui.open();
        QVERIFY(form->isLoaded());
        // With no product id the form takes its starting values from the options answer: unit, tax
        // type and rate, and no category.
        QCOMPARE(ui.child<QComboBox>("soldBy")->currentText(), QStringLiteral("Piece"));
        QCOMPARE(ui.child<QComboBox>("taxType")->currentText(), QStringLiteral("Percentage"));
        QCOMPARE(ui.child<QLineEdit>("taxRate")->text(), QStringLiteral("7.5"));
        QCOMPARE(ui.child<QComboBox>("category")->currentText(), QStringLiteral("None"));
        // A new product starts with exactly one variant row, which stands for the product itself
        // while variants are off.
        QCOMPARE(form->variantRows().size(), 1);
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Add product"));
        // Delete is only offered for a product that already exists; the scan button is only
        // offered for a new one, as the edit test checks the reverse.
        QVERIFY(!form->deleteButton()->isVisible());
        QVERIFY(form->scanButton()->isVisible());
        // The opening-stock note stays hidden in the defaults; the variants create case shows it
        // once both tracking switches are on.
        QVERIFY(!ui.child<QWidget>("openingNote")->isVisible());
        kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_new_light"));
        ProductFormUi::theme(true);
        // Events are processed after the theme switch so the window repaints before the dark
        // snapshot is taken.
        QCoreApplication::processEvents();
        kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_new_dark"));
        // The light theme is restored so the tests that follow start from the same look.
        ProductFormUi::theme(false);
    }

    // Each combo box is named by its label, as a screen reader announces it, and tells the current
    // entry as its value.
    void comboBoxesAreNamedByTheirLabels() {
        ProductFormUi ui;
        QVERIFY(ui.signedIn && ui.exposed);
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        QVERIFY(ui.open()->isLoaded());
        const QList<std::pair<QString, QString>> boxes{{QStringLiteral("Category"), QStringLiteral("None")},
                                                       {QStringLiteral("Brand"), QStringLiteral("None")},
                                                       {QStringLiteral("Sold by"), QStringLiteral("Piece")},
                                                       {QStringLiteral("Tax"), QStringLiteral("Percentage")}};
        // Each combo box must be found by its label text, and its accessible value must be the
        // entry it shows.
        for (const auto& [label, value] : boxes) {
            QAccessibleInterface* box = kit_test::findAccessible(ui.window.get(), QAccessible::ComboBox, label);
            QVERIFY2(box, qPrintable(label));
            QCOMPARE(box->text(QAccessible::Value), value);
        }
        // No combo box may be named after its current text, which would happen if the name came
        // from the selected entry instead of the label.
        QVERIFY(!kit_test::findAccessible(ui.window.get(), QAccessible::ComboBox, QStringLiteral("Piece")));
        ui.choose("taxType", QStringLiteral("Fixed amount"));
        // The accessible value follows a change of selection rather than keeping the value from
        // load time.
        QCOMPARE(kit_test::findAccessible(ui.window.get(), QAccessible::ComboBox, QStringLiteral("Tax"))->text(QAccessible::Value),
                 QStringLiteral("Fixed amount"));
        // Every control in the window must carry an accessible name; the empty list means none was
        // found without one.
        QCOMPARE(kit_test::unnamedControls(ui.window.get()), QStringList());
    }

    void loadFailureShowsItsText_data() {
        // The options status, the raw product answer (empty when none is registered) and the exact
        // error text expected; an empty text means any non-empty error will do.
        QTest::addColumn<int>("optionsStatus");
        QTest::addColumn<QString>("productJson");
        QTest::addColumn<QString>("text");
        // The options are refused before the product is asked for, so this row registers no
        // product answer and expects no product request.
        QTest::newRow("refused options") << 403 << QString() << QStringLiteral("You don't have permission to do that.");
        // These rows answer with JSON that parses but has the wrong shapes: a number for the name,
        // text for a price, a variant that is no object, or no product at all. Each must stop the
        // load.
        QTest::newRow("name as a number") << 200 << QStringLiteral("{\"product\":{\"name\":5}}") << QString();
        QTest::newRow("price as text") << 200 << QStringLiteral("{\"product\":{\"variants\":[{\"selling_price\":\"12\"}]}}")
                                       << QString();
        QTest::newRow("a variant that is no object") << 200 << QStringLiteral("{\"product\":{\"variants\":[3]}}") << QString();
        QTest::newRow("no product") << 200 << QStringLiteral("{}") << QString();
    }
    void loadFailureShowsItsText() {
        QFETCH(int, optionsStatus);
        QFETCH(QString, productJson);
        QFETCH(QString, text);
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"),
                          kit_test::Answer::json(optionsStatus, optionsStatus == 200 ? boost::json::value(product_form_test::formOptions())
                                                                                     : boost::json::value(boost::json::object{})));
        // A product answer is registered only when the row has one; the request count below checks
        // that the form asked for it exactly then.
        if (!productJson.isEmpty())
            ui.app.service.on("GET", QStringLiteral("inventory/products/5"), kit_test::Answer::raw(200, productJson.toUtf8(), "application/json"));
        // Opening with an id loads the existing product 5, which makes the form ask for both the
        // options and the product.
        auto* form = ui.open(5);
        QVERIFY(!form->isLoaded());
        QVERIFY(!form->loadErrorText().isEmpty());
        if (!text.isEmpty()) QCOMPARE(form->loadErrorText(), text);
        auto* message = ui.child<QLabel>("errorMessage");
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->text(), form->loadErrorText());
        // Until a load succeeds the form has no save button at all, so nothing can be saved from a
        // failed load.
        QVERIFY(!form->saveButton());
        QCOMPARE(ui.count("GET", "inventory/products/5"), productJson.isEmpty() ? 0 : 1);

        // "Try again" loads the form once the answers can be read.
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        ui.app.service.on("GET", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, {{"product", {{"name", "Tea"}}}}));
        // The retry button is looked up beside the error label in the same parent widget.
        auto* retry = message->parentWidget()->findChild<QPushButton*>();
        QVERIFY(retry && retry->text() == u"Try again");
        retry->click();
        // The retry loads asynchronously, so the test waits for the loaded state instead of
        // checking it at once.
        QVERIFY(ui.waitFor([&] { return form->isLoaded(); }));
        QVERIFY(form->loadErrorText().isEmpty());
        QCOMPARE(form->nameInput()->text(), QStringLiteral("Tea"));
        QVERIFY(form->saveButton());
    }

    void offlineLoad() {
        ProductFormUi ui;
        // The server address is set to one that refuses connections, so both loads fail without
        // any canned answers.
        ui.app.api->setServerUrl(kit_test::refusedUrl());
        auto* form = ui.open(5);
        // The connection failure arrives asynchronously, so the test waits for the error text to
        // appear.
        QVERIFY(ui.waitFor([&] { return !form->loadErrorText().isEmpty(); }));
        QCOMPARE(form->loadErrorText(), QStringLiteral("No connection to the server. Check your internet connection and try again."));
        kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_load_failed"));
    }

    void checksStopTheSave_data() {
        // "setup" picks the steps run in checksStopTheSave; "errors" lists the visible field
        // errors expected, in form order.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("empty name and price") << QStringLiteral("blank") << QStringList{"Enter the product name.", "Enter a price."};
        // Only this row passes false as the first argument of formOptions, and the only check that
        // fails is the missing unit.
        QTest::newRow("no unit without defaults") << QStringLiteral("no unit") << QStringList{"Choose a unit."};
        QTest::newRow("unnamed variant") << QStringLiteral("variants") << QStringList{"Name this variant."};
        // A pack factor of 0 and an empty factor both fail the same check, even though the pack
        // row has no unit chosen.
        QTest::newRow("pack of 0") << QStringLiteral("factor 0") << QStringList{"Enter a number."};
        QTest::newRow("pack without a unit still checked") << QStringLiteral("factor empty") << QStringList{"Enter a number."};
        // Typing "1.2.x-3" after the "100" already in the field leaves "1001.2.3": the letter and
        // minus are kept out, the points are not. A text with two points reads as no price.
        QTest::newRow("two points read as no price") << QStringLiteral("two points") << QStringList{"Enter a price."};
    }
    void checksStopTheSave() {
        QFETCH(QString, setup);
        QFETCH(QStringList, errors);
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"),
                          kit_test::Answer::json(200, product_form_test::formOptions(setup != u"no unit")));
        auto* form = ui.open();
        // Every setup but "blank" fills the name and the first price, so only the check that row
        // targets can fail.
        if (setup != u"blank") {
            form->nameInput()->setText(QStringLiteral("Cola"));
            variantRow(form, 0)->selling->setText(QStringLiteral("100"));
        }
        // With variants on, the first row's name becomes required, so it is filled here to leave
        // the unnamed second row as the only fault.
        if (setup == u"variants") {
            ui.toggle(QStringLiteral("Has variants"));
            variantRow(form, 0)->name->setText(QStringLiteral("Red"));
        }
        if (setup.startsWith(u"factor")) {
            // Adding a pack row and putting 0 or nothing in its factor makes the factor check the
            // one that fails.
            ui.click("addUnit");
            form->unitRows().first()->factor->setText(setup == u"factor 0" ? QStringLiteral("0") : QString());
        }
        if (setup == u"two points") {
            QTest::keyClicks(variantRow(form, 0)->selling, QStringLiteral("1.2.x-3"));
            QCOMPARE(variantRow(form, 0)->selling->text(), QStringLiteral("1001.2.3"));
        }
        if (setup == u"variants") {
            ui.click("addVariant");
            QCOMPARE(form->variantRows().size(), 2);
            // The second variant gets a price but no name, so only "Name this variant." is
            // expected.
            variantRow(form, 1)->selling->setText(QStringLiteral("5"));
        }
        // A save that fails its checks sends no POST and does not leave the form busy.
        ui.save();
        QCOMPARE(ui.errors(), errors);
        QCOMPARE(ui.count("POST", "inventory/products"), 0);
        QVERIFY(!form->isBusy());
    }

    void createSendsTheBody_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("expected");
        // A new simple product: the name and SKU are sent trimmed, an empty description and
        // barcode as null, "No tax" as rate 0 whatever was typed, a reorder level of "." as 0, and
        // the opening quantity as 24.0.
        boost::json::object simple{
            {"name", "Cola"}, {"category_id", 11}, {"brand_id", nullptr}, {"unit_id", 1}, {"description", nullptr},
            {"tax_type", "none"}, {"tax_rate", 0}, {"reorder_level", 0}, {"has_variants", false}, {"track_serials", false},
            {"track_batches", false}, {"is_active", true}, {"show_in_store", true},
            {"variants", boost::json::array{{{"name", nullptr}, {"sku", "COL-1"}, {"barcode", nullptr}, {"selling_price", 0.0},
                                             {"wholesale_price", nullptr}, {"is_active", true}, {"opening_quantity", 24.0}}}},
            {"units", boost::json::array{}},
        };
        QTest::newRow("no tax sends 0 whatever was typed") << QStringLiteral("simple") << bodyText(simple);

        // The brand and tax are chosen, the tax rate is cleared so it goes as null, the reorder
        // level is 2.5, and serial tracking is on with the product inactive. The variants carry no
        // opening quantity, and only the pack row that has a unit is sent.
        boost::json::object variants{
            {"name", "Shirt"}, {"category_id", nullptr}, {"brand_id", 20}, {"unit_id", 1}, {"description", nullptr},
            {"tax_type", "percent"}, {"tax_rate", nullptr}, {"reorder_level", 2.5}, {"has_variants", true},
            {"track_serials", true}, {"track_batches", false}, {"is_active", false}, {"show_in_store", true},
            {"variants", boost::json::array{{{"name", "Small"}, {"sku", nullptr}, {"barcode", "111"}, {"cost_price", 4.0},
                                             {"selling_price", 10.0}, {"wholesale_price", 8.0}, {"is_active", true}},
                                            {{"name", "Large"}, {"sku", nullptr}, {"barcode", nullptr}, {"cost_price", nullptr},
                                             {"selling_price", 12.0}, {"wholesale_price", nullptr}, {"is_active", true}}}},
            {"units", boost::json::array{{{"unit_id", 3}, {"factor", 0.5}, {"selling_price", nullptr}, {"barcode", nullptr}}}},
        };
        QTest::newRow("variants, tracking and a pack") << QStringLiteral("variants") << bodyText(variants);

        // Three rows were added, then variants were switched off again. Only the first row is
        // sent, with its name as null, and batch tracking is on.
        boost::json::object firstOnly{
            {"name", "Soap"}, {"category_id", nullptr}, {"brand_id", nullptr}, {"unit_id", 1}, {"description", nullptr},
            {"tax_type", "percent"}, {"tax_rate", 7.5}, {"reorder_level", 0}, {"has_variants", false},
            {"track_serials", false}, {"track_batches", true}, {"is_active", true}, {"show_in_store", true},
            {"variants", boost::json::array{{{"name", nullptr}, {"sku", nullptr}, {"barcode", nullptr},
                                             {"selling_price", 3.0}, {"wholesale_price", nullptr}, {"is_active", true}}}},
            {"units", boost::json::array{}},
        };
        QTest::newRow("variants off again sends the first row") << QStringLiteral("first only") << bodyText(firstOnly);
    }
    void createSendsTheBody() {
        QFETCH(QString, setup);
        QFETCH(QByteArray, expected);
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"),
                          kit_test::Answer::json(200, product_form_test::formOptions(true, setup == u"variants")));
        ui.app.service.on("POST", QStringLiteral("inventory/products"), kit_test::Answer::json(201, {{"message", "Product added."}}));
        auto* form = ui.open();
        if (setup == u"simple") {
            // Typed with spaces around it; the body expects the trimmed "Cola".
            QTest::keyClicks(form->nameInput(), QStringLiteral("  Cola "));
            ui.choose("category", QStringLiteral("Snacks"));
            ui.child<QLineEdit>("taxRate")->setText(QStringLiteral("12"));
            // The rate is typed before the tax type is set to "No tax", which hides the rate
            // field; the body still sends 0, not 12.
            ui.choose("taxType", QStringLiteral("No tax"));
            QVERIFY(!ui.child<QWidget>("taxRate")->isVisible());
            // A lone point is no number, so the reorder level goes as 0.
            ui.child<QLineEdit>("reorderLevel")->setText(QStringLiteral("."));
            variantRow(form, 0)->sku->setText(QStringLiteral(" COL-1 "));
            variantRow(form, 0)->selling->setText(QStringLiteral("0"));
            variantRow(form, 0)->opening->setText(QStringLiteral("24"));
        } else if (setup == u"variants") {
            form->nameInput()->setText(QStringLiteral("Shirt"));
            ui.choose("brand", QStringLiteral("Acme"));
            // Clearing the rate under a percentage tax sends null rather than 0.
            ui.child<QLineEdit>("taxRate")->clear();
            ui.child<QLineEdit>("reorderLevel")->setText(QStringLiteral("2.5"));
            ui.toggle(QStringLiteral("Has variants"));
            // With variants on, one extra row makes two, filled below as Small and Large.
            ui.click("addVariant");
            variantRow(form, 0)->name->setText(QStringLiteral(" Small "));
            variantRow(form, 0)->barcode->setText(QStringLiteral("111"));
            variantRow(form, 0)->cost->setText(QStringLiteral("4"));
            variantRow(form, 0)->selling->setText(QStringLiteral("10"));
            variantRow(form, 0)->wholesale->setText(QStringLiteral("8"));
            variantRow(form, 1)->name->setText(QStringLiteral("Large"));
            variantRow(form, 1)->selling->setText(QStringLiteral("12"));
            ui.toggle(QStringLiteral("Track batches and expiry"));
            ui.toggle(QStringLiteral("Track serial numbers"));
            QVERIFY(ui.child<QWidget>("openingNote")->isVisible());
            // Once tracking is on, the opening quantity field is hidden in favour of the note,
            // which is why this body has no "opening_quantity".
            QVERIFY(variantRow(form, 0)->opening->isHidden() || !variantRow(form, 0)->opening->isVisibleTo(form));
            // Toggling "Active" off from its default of on gives "is_active": false.
            ui.toggle(QStringLiteral("Active"));
            ui.click("addUnit");
            ui.click("addUnit");
            // The sold-by unit is never offered for a pack.
            auto* box = form->unitRows().first()->unit;
            // Two pack units are offered, with Carton first; the sold-by unit Piece is left out of
            // the list.
            QCOMPARE(box->count(), 2);
            QCOMPARE(box->itemText(0), QStringLiteral("Carton"));
            // Index 1 picks Dozen, which goes out as "unit_id": 3 with factor 0.5.
            box->setCurrentIndex(1);  // Dozen
            form->unitRows().first()->factor->setText(QStringLiteral("0.5"));
            form->unitRows().at(1)->factor->setText(QStringLiteral("3"));  // no unit: not sent
        } else {
            form->nameInput()->setText(QStringLiteral("Soap"));
            ui.toggle(QStringLiteral("Has variants"));
            ui.click("addVariant");
            ui.click("addVariant");
            // Two more rows make three; a new row shows a remove button.
            QCOMPARE(form->variantRows().size(), 3);
            QVERIFY(variantRow(form, 1)->remove->isVisible());
            variantRow(form, 0)->selling->setText(QStringLiteral("3"));
            // Switching variants off hides the extra rows and the first row's name, but the price
            // typed in row 0 stays and is sent.
            ui.toggle(QStringLiteral("Has variants"));
            QVERIFY(!variantRow(form, 1)->isVisible());
            QVERIFY(!variantRow(form, 0)->name->isVisibleTo(form));
            ui.toggle(QStringLiteral("Track batches and expiry"));
        }
        // A tall size is used so the whole variants form fits in one snapshot.
        if (setup == u"variants") kit_test::snapshot(ui.window.get(), QSize(480, 1700), QStringLiteral("product_form_variants"));
        ui.save();
        QVERIFY(ui.waitForRequests("POST", "inventory/products", 1));
        // The last request's body must match the expected bytes exactly, so key order and number
        // forms count.
        QCOMPARE(kit::json::write(*ui.app.service.last().json), expected);
        QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
        // A successful create closes the form with the Saved result and shows the answer's
        // "message" as a toast.
        QCOMPARE(ui.outcome->result, std::optional(ProductFormResult::Saved));
        QCOMPARE(ui.toast(), QStringLiteral("Product added."));
    }

    void editSendsTheBody_data() {
        QTest::addColumn<bool>("stockEditable");
        QTest::newRow("stock editable") << true;
        QTest::newRow("stock read-only") << false;
    }
    void editSendsTheBody() {
        QFETCH(bool, stockEditable);
        ProductFormUi ui;
        // Edit loads options with the first argument false and the second true, then the product
        // from editedProduct.
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions(false, true)));
        ui.app.service.on("GET", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, editedProduct(stockEditable)));
        ui.app.service.on("PUT", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, boost::json::object{}));
        auto* form = ui.open(5);
        QVERIFY(form->isLoaded());
        // The button reads "Save changes", delete is offered, and there is no scan button for an
        // existing product.
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Save changes"));
        QVERIFY(form->deleteButton()->isVisible());
        QVERIFY(!form->scanButton());
        QCOMPARE(form->nameInput()->text(), QStringLiteral("Cola 50cl"));
        // The loaded "category_id" 10 shows as "Drinks" and "fixed" shows as "Fixed amount", so
        // ids and codes are mapped back to option labels.
        QCOMPARE(ui.child<QComboBox>("category")->currentText(), QStringLiteral("Drinks"));
        QCOMPARE(ui.child<QComboBox>("taxType")->currentText(), QStringLiteral("Fixed amount"));
        QCOMPARE(ui.child<QLineEdit>("taxRate")->text(), QStringLiteral("50"));
        // Loaded prices show as typed numbers: 250.5 and 180.
        QCOMPARE(variantRow(form, 0)->selling->text(), QStringLiteral("250.5"));
        QCOMPARE(variantRow(form, 0)->cost->text(), QStringLiteral("180"));
        QCOMPARE(form->unitRows().first()->unit->currentText(), QStringLiteral("Carton"));
        // Saved variants have no delete icon; a variant without a loaded stock shows no quantity.
        QVERIFY(!variantRow(form, 0)->remove->isVisibleTo(form));
        // The quantity field shows only when stock is editable and the variant came with a stock;
        // variant 72 has none, so it never shows one.
        QCOMPARE(variantRow(form, 0)->quantity->isVisibleTo(form), stockEditable);
        QVERIFY(!variantRow(form, 1)->quantity->isVisibleTo(form));
        // When stock is not editable, the first row shows a read-only stock widget instead of the
        // field; the row without stock shows neither.
        auto* readOnly = variantRow(form, 0)->findChild<QWidget*>(QStringLiteral("stockReadOnly"));
        QCOMPARE(readOnly->isVisibleTo(form), !stockEditable);
        QVERIFY(!variantRow(form, 1)->findChild<QWidget*>(QStringLiteral("stockReadOnly"))->isVisibleTo(form));
        QVERIFY(ui.child<QWidget>("reorderLevel")->isVisible());
        kit_test::snapshot(ui.window.get(), QSize(480, 2000), stockEditable ? QStringLiteral("product_form_edit_light")
                                                                           : QStringLiteral("product_form_edit_readonly"));
        if (stockEditable) {
            ProductFormUi::theme(true);
            QCoreApplication::processEvents();
            kit_test::snapshot(ui.window.get(), QSize(480, 2000), QStringLiteral("product_form_edit_dark"));
            ProductFormUi::theme(false);
        }

        // Only the second variant's name changes; everything else is saved as loaded.
        variantRow(form, 1)->name->setText(QStringLiteral("Navy"));
        ui.save();
        QVERIFY(ui.waitForRequests("PUT", "inventory/products/5", 1));
        boost::json::object first{{"id", 71}, {"name", "Red"}, {"sku", "COL-R"}, {"barcode", "6001"}, {"cost_price", 180.0},
                                  {"selling_price", 250.5}, {"wholesale_price", nullptr}, {"is_active", true}};
        // An editable stock is sent as both "stock_quantity" and "stock_was", here 12.0 each, so
        // an untouched stock records no change. A read-only stock sends neither key.
        if (stockEditable) {
            first["stock_quantity"] = 12.0;
            first["stock_was"] = 12.0;
        }
        // The description goes back trimmed to "Cold drink". Loaded integers go back as doubles
        // (50 becomes 50.0). Variant ids are kept so existing rows are updated, and the inactive
        // second variant stays inactive.
        const boost::json::object expected{
            {"name", "Cola 50cl"}, {"category_id", 10}, {"brand_id", nullptr}, {"unit_id", 1}, {"description", "Cold drink"},
            {"tax_type", "fixed"}, {"tax_rate", 50.0}, {"reorder_level", 6.0}, {"has_variants", true}, {"track_serials", false},
            {"track_batches", false}, {"is_active", true}, {"show_in_store", false},
            {"variants", boost::json::array{first, {{"id", 72}, {"name", "Navy"}, {"sku", nullptr}, {"barcode", nullptr},
                                                    {"cost_price", nullptr}, {"selling_price", 260.0}, {"wholesale_price", nullptr},
                                                    {"is_active", false}}}},
            {"units", boost::json::array{{{"unit_id", 2}, {"factor", 12.0}, {"selling_price", 2800.0}, {"barcode", "96001"}}}},
        };
        QCOMPARE(kit::json::write(*ui.app.service.last().json), kit::json::write(expected));
        QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
        QCOMPARE(ui.outcome->result, std::optional(ProductFormResult::Saved));
        // The PUT answer has no "message", so the toast falls back to "Saved.".
        QCOMPARE(ui.toast(), QStringLiteral("Saved."));
    }

    void readOnlyStockOpensTheStockLine() {
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        ui.app.service.on("GET", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, editedProduct(false)));
        ui.app.service.on("GET", QStringLiteral("inventory/stock/71"), kit_test::Answer::json(404, boost::json::object{}));
        auto* form = ui.open(5);
        // With stock not editable, the read-only stock widget is a button that opens the stock
        // page for variant id 71.
        auto* readOnly = qobject_cast<QAbstractButton*>(variantRow(form, 0)->findChild<QWidget*>(QStringLiteral("stockReadOnly")));
        readOnly->click();
        // Time is let pass so the page transition starts before the stock request is checked.
        ui.pass(300);
        QVERIFY(ui.waitForRequests("GET", "inventory/stock/71", 1));
        // Even with a 404 for the stock, a page other than the form is on top.
        QVERIFY(ui.host->top() != form);
    }

    void refusalShowsFieldErrors() {
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        // Dotted keys point at a row by its index. "name" has two messages but shows only the
        // first. "wholesale_price" matches no field in the form, so it shows under none.
        const boost::json::object refusal{
            {"message", "Check the form."},
            {"errors", {{"variants.1.selling_price", {"Too low."}}, {"name", {"Taken.", "Second."}}, {"wholesale_price", {"Hidden."}},
                        {"units.0.factor", {"Bad pack."}}}}};
        ui.app.service.on("POST", QStringLiteral("inventory/products"), kit_test::Answer::json(422, refusal));
        auto* form = ui.open();
        form->nameInput()->setText(QStringLiteral("Cola"));
        ui.toggle(QStringLiteral("Has variants"));
        ui.click("addVariant");
        ui.click("addVariant");
        ui.click("addUnit");
        // A valid factor and valid rows, so every error shown comes from the refusal, not from the
        // form's own checks.
        form->unitRows().first()->factor->setText(QStringLiteral("6"));
        for (int i = 0; i < 3; ++i) {
            variantRow(form, i)->name->setText(QStringLiteral("V") + QString::number(i));
            variantRow(form, i)->selling->setText(QStringLiteral("5"));
        }
        ui.save();
        // The test waits for the 422 to be handled: the form no longer busy and exactly one POST
        // made.
        QVERIFY(ui.waitFor([&] { return !form->isBusy() && ui.count("POST", "inventory/products") == 1; }));
        // Events are processed so the error labels are shown before they are read.
        QCoreApplication::processEvents();
        // Errors are read in form order (name, variant rows, pack rows), not in the order the
        // refusal lists them.
        QCOMPARE(ui.errors(), (QStringList{"Taken.", "Too low.", "Bad pack."}));
        QCOMPARE(ui.toast(), QStringLiteral("Too low."));  // the first sentence of the errors
        // A refusal keeps the form open with save enabled, so the user can correct the form and
        // try again.
        QVERIFY(!ui.outcome->closed);
        QVERIFY(form->saveButton()->isEnabled());
        kit_test::snapshot(ui.window.get(), QSize(480, 1900), QStringLiteral("product_form_refused"));

        // Removing the first new row moves the error to the row that now holds that position.
        variantRow(form, 0)->remove->click();
        // Deferred deletes are flushed so the removed row is gone from variantRows before the rows
        // are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(form->variantRows().size(), 2);
        QCOMPARE(rowErrors(form, variantRow(form, 0)), QStringList());
        // The error for variant index 1 stays at index 1, so it now sits under what was the third
        // row.
        QCOMPARE(rowErrors(form, variantRow(form, 1)), QStringList{"Too low."});
        // The next save begins by clearing them.
        ui.app.service.clear("POST", QStringLiteral("inventory/products"));
        // The new POST answer never arrives, which keeps the second save in flight for the checks
        // below.
        ui.app.service.on("POST", QStringLiteral("inventory/products"), kit_test::Answer::hang());
        ui.save();
        QVERIFY(ui.waitForRequests("POST", "inventory/products", 2));
        // While the save is in flight, the old errors are cleared, the form is busy and the button
        // shows "Saving…" disabled.
        QVERIFY(ui.errors().isEmpty());
        QVERIFY(form->isBusy());
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Saving…"));
        QVERIFY(!form->saveButton()->isEnabled());
    }

    void closingWhileSavingDropsTheAnswer() {
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        // The hold keeps the POST answer back until it is released, so the page can be closed
        // while the save is in flight.
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("inventory/products"),
                          kit_test::Answer::json(201, {{"message", "Product added."}}).heldBy(hold));
        auto* form = ui.open();
        form->nameInput()->setText(QStringLiteral("Cola"));
        variantRow(form, 0)->selling->setText(QStringLiteral("1"));
        ui.save();
        // QPointer becomes null once the page is deleted, which is how the test sees that it is
        // gone.
        QPointer<ProductFormScreen> page(form);
        ui.host->closePage(form);
        // Time is let pass so the closing page can play its exit before the outcome is checked.
        ui.pass(300);
        QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
        // The request did reach the service, so an answer is really still coming when the page is
        // destroyed.
        QVERIFY(hold->waitForRequest());
        ui.flushDeletes();
        QVERIFY(!page);  // the answer comes for a page that is gone
        hold->release();
        QVERIFY(ui.app.waitForAnswers());
        // The answer that arrives after the page is deleted sets no result and shows no toast.
        QCOMPARE(ui.outcome->result, std::nullopt);
        QCOMPARE(ui.toast(), QString());
    }

    // An answer that lands while the closed form still plays its exit (the clock stands still)
    // changes nothing: no toast and no question over the page below.
    void answersDuringTheExitAreDropped_data() {
        // "saving" chooses between a held create and a held barcode lookup; "answer" is the raw
        // body the held request will return.
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("saved") << true << kit::json::write(boost::json::object{{"message", "Product added."}});
        // One lookup answer names an existing product and the other is empty; neither may open a
        // question once the form is closing.
        QTest::newRow("barcode of another product")
            << false << kit::json::write(boost::json::object{{"existing", {{"id", 9}, {"name", "Cola"}}}});
        QTest::newRow("barcode nobody knows") << false << QByteArray("{}");
    }
    void answersDuringTheExitAreDropped() {
        QFETCH(bool, saving);
        QFETCH(QByteArray, answer);
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        auto hold = kit_test::Hold::make();
        if (saving)
            ui.app.service.on("POST", QStringLiteral("inventory/products"),
                              kit_test::Answer::raw(201, answer, "application/json").heldBy(hold));
        else
            ui.app.service.on("GET", QStringLiteral("inventory/products/barcode-lookup"),
                              kit_test::Answer::raw(200, answer, "application/json").heldBy(hold));
        // The page below the form, which must be back on top with nothing pushed over it.
        QWidget* below = ui.host->top();
        QPointer<ProductFormScreen> form = ui.open();
        if (saving) {
            form->nameInput()->setText(QStringLiteral("Cola"));
            variantRow(form, 0)->selling->setText(QStringLiteral("1"));
            ui.save();
        } else {
            // Typing the digits into the name field and pressing Return sends the barcode lookup
            // that this row holds.
            QTest::keyClicks(form->nameInput(), QStringLiteral("4006381333931"));
            QTest::keyClick(form->nameInput(), Qt::Key_Return);
        }
        QVERIFY(hold->waitForRequest());
        // closePage must accept the close while the request is still held.
        QVERIFY(ui.host->closePage(form));  // the back action
        QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
        hold->release();
        QVERIFY(ui.settleAnswers());
        // The form still exists, so the answer reached a live page that is on its way out and not
        // a deleted one.
        QVERIFY(form);  // still on its way out
        // The base fixture's toast is checked, and must be empty.
        QCOMPARE(ui.PageFixture::toast(), QString());
        QCOMPARE(ui.host->top(), below);
        // Depth 1 and the earlier page on top mean no question dialog was pushed over it.
        QCOMPARE(ui.host->depth(), 1);
        QCOMPARE(ui.outcome->result, std::nullopt);
    }

    void deleteAsksFirst_data() {
        // The name typed before deleting, the dialog button pressed, the DELETE status, and how
        // the question names the product.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("named");
        // The name is trimmed and quoted in the question; a name that is all spaces is named "this
        // product".
        QTest::newRow("named and deleted") << QStringLiteral(" Cola ") << QStringLiteral("Delete") << 200 << QStringLiteral("\"Cola\"");
        QTest::newRow("unnamed and deleted") << QStringLiteral("  ") << QStringLiteral("Delete") << 200 << QStringLiteral("this product");
        QTest::newRow("cancelled") << QStringLiteral("Cola") << QStringLiteral("Cancel") << 200 << QStringLiteral("\"Cola\"");
        QTest::newRow("refused") << QStringLiteral("Cola") << QStringLiteral("Delete") << 422 << QStringLiteral("\"Cola\"");
    }
    void deleteAsksFirst() {
        QFETCH(QString, name);
        QFETCH(QString, button);
        QFETCH(int, status);
        QFETCH(QString, named);
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        ui.app.service.on("GET", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, editedProduct(true)));
        ui.app.service.on("DELETE", QStringLiteral("inventory/products/5"),
                          status == 200 ? kit_test::Answer::json(200, {{"message", "Product deleted."}})
                                        : kit_test::Answer::json(422, {{"message", "It still has stock."}}));
        auto* form = ui.open(5);
        // The question uses the name as it stands in the field, not the name that was loaded.
        form->nameInput()->setText(name);
        form->deleteButton()->click();
        // Time is let pass so the question dialog appears before it is looked for.
        ui.pass(300);
        QVERIFY(ui.topModal());
        QCOMPARE(ui.topModal()->findChild<QLabel*>(QStringLiteral("questionTitle"))->text(), QStringLiteral("Delete product?"));
        QCOMPARE(ui.topModal()->findChild<QLabel*>(QStringLiteral("questionMessage"))->text(),
                 QStringLiteral("Delete ") + named +
                     QStringLiteral("? This cannot be undone. A product that still has stock cannot be deleted: set its quantity "
                                    "to 0 first, or mark it inactive."));
        if (name == u" Cola ") kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_delete_question"));
        QVERIFY(ui.answer(button));
        if (button == u"Cancel") {
            // After Cancel no DELETE is sent and the form stays open.
            kit_test::settle();
            QCOMPARE(ui.count("DELETE", "inventory/products/5"), 0);
            QVERIFY(!ui.outcome->closed);
            return;
        }
        QVERIFY(ui.waitForRequests("DELETE", "inventory/products/5", 1));
        if (status == 200) {
            QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
            // A delete that succeeds closes the form with the Deleted result and the answer's
            // message as a toast.
            QCOMPARE(ui.outcome->result, std::optional(ProductFormResult::Deleted));
            QCOMPARE(ui.toast(), QStringLiteral("Product deleted."));
        } else {
            // A refused delete shows the service's message as a toast, keeps the form open and
            // enables delete again.
            QVERIFY(ui.waitFor([&] { return !form->isBusy(); }));
            QCOMPARE(ui.toast(), QStringLiteral("It still has stock."));
            QVERIFY(!ui.outcome->closed);
            QVERIFY(form->deleteButton()->isEnabled());
        }
    }

    // A pack row whose unit became the one the product is sold by keeps it: the save is refused
    // under the row while "Sold by" holds it, and the row shows and sends it again once "Sold by"
    // gives it back. Dropped, the pack would be deleted on the service.
    void packRowKeepsItsUnitWhileSoldByHasIt() {
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        ui.app.service.on("GET", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, editedProduct(false)));
        ui.app.service.on("PUT", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, boost::json::object{}));
        auto* form = ui.open(5);
        // The carton pack row from the loaded product, kept so the same row can be followed
        // through both unit changes.
        ProductUnitRow* carton = form->unitRows().first();
        QCOMPARE(carton->unit->currentText(), QStringLiteral("Carton"));

        // Choosing Carton as the sold-by unit removes it from the pack list, so the row shows no
        // selection, yet the row still remembers it.
        ui.choose("soldBy", QStringLiteral("Carton"));
        QCOMPARE(carton->unit->currentIndex(), -1);  // the list leaves the sold-by unit out
        // The save is refused under the pack row and no PUT is sent.
        ui.save();
        QCOMPARE(rowErrors(form, carton),
                 QStringList{"The product is sold by Carton now: choose another unit for this pack, or remove it."});
        QCOMPARE(ui.count("PUT", "inventory/products/5"), 0);

        // With Piece as the sold-by unit again, Carton is back in the pack list and the row
        // selects it once more.
        ui.choose("soldBy", QStringLiteral("Piece"));
        QCOMPARE(carton->unit->currentText(), QStringLiteral("Carton"));
        ui.save();
        QVERIFY(ui.waitForRequests("PUT", "inventory/products/5", 1));
        const boost::json::object sent = ui.app.service.last().json->as_object();
        // The pack goes out unchanged, with "unit_id" 2, so the service keeps it.
        QCOMPARE(kit::json::write(sent.at("units")),
                 QByteArray(R"([{"unit_id":2,"factor":12.0,"selling_price":2800.0,"barcode":"96001"}])"));
        QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
    }

    // A product saved untouched goes back as it came: a field shows at most three decimals, but
    // sends the loaded number until the user changes its text (a stock sent as 3.142 against
    // "stock_was" 3.14159 records an adjustment nobody made).
    void untouchedFieldsSendWhatWasLoaded() {
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions(false, true)));
        boost::json::object answer = editedProduct(true);
        boost::json::object& product = answer["product"].as_object();
        product["tax_type"] = "percent";
        product["tax_rate"] = 7.123456;
        product["reorder_level"] = 2.55555;
        // Values with more decimals than a field shows, so the shown text and the sent number
        // differ.
        product["variants"] = boost::json::array{{{"id", 71}, {"name", "Red"}, {"cost_price", 153.846153}, {"selling_price", 199.99999},
                                                  {"wholesale_price", 0.0001}, {"stock", 3.14159}}};
        product["units"] = boost::json::array{{{"unit_id", 2}, {"factor", 0.0004}, {"selling_price", 1234.56789}, {"barcode", nullptr}}};
        ui.app.service.on("GET", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, answer));
        ui.app.service.on("PUT", QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, boost::json::object{}));
        auto* form = ui.open(5);
        ProductVariantRow* row = variantRow(form, 0);
        // 3.14159 shows as "3.142" and 153.846153 as "153.846": rounded to three decimals. A
        // factor of 0.0004 rounds to "0".
        QCOMPARE(row->quantity->text(), QStringLiteral("3.142"));
        QCOMPARE(row->cost->text(), QStringLiteral("153.846"));
        QCOMPARE(form->unitRows().first()->factor->text(), QStringLiteral("0"));

        // A changed field sends what it shows; given back the text it was loaded with, it sends the
        // loaded number again.
        QCOMPARE(row->selling->text(), QStringLiteral("200"));
        row->selling->setText(QStringLiteral("210"));
        // After an edit the body holds the number the field shows, 210.0.
        QCOMPARE(form->draft().body(true).at("variants").at(0).at("selling_price"), boost::json::value(210.0));
        row->selling->setText(QStringLiteral("200"));
        // Given back its loaded text "200", the field sends the loaded 199.99999 again, not 200.0.
        QCOMPARE(form->draft().body(true).at("variants").at(0).at("selling_price"), boost::json::value(199.99999));

        ui.save();
        QVERIFY(ui.waitForRequests("PUT", "inventory/products/5", 1));
        const boost::json::object sent = ui.app.service.last().json->as_object();
        // The rate and reorder level go back exactly as loaded, not as their rounded text.
        QCOMPARE(sent.at("tax_rate"), boost::json::value(7.123456));
        QCOMPARE(sent.at("reorder_level"), boost::json::value(2.55555));
        const boost::json::array variants{{{"id", 71}, {"name", "Red"}, {"sku", nullptr}, {"barcode", nullptr},
                                           {"cost_price", 153.846153}, {"selling_price", 199.99999}, {"wholesale_price", 0.0001},
                                           {"is_active", true}, {"stock_quantity", 3.14159}, {"stock_was", 3.14159}}};
        QCOMPARE(kit::json::write(sent.at("variants")), kit::json::write(variants));
        // The pack factor goes back as 0.0004 even though it shows "0".
        const boost::json::array units{{{"unit_id", 2}, {"factor", 0.0004}, {"selling_price", 1234.56789}, {"barcode", nullptr}}};
        QCOMPARE(kit::json::write(sent.at("units")), kit::json::write(units));
    }

    // A create that went through is never offered again: held, a second press sends nothing; and
    // an answer whose "message" cannot be read still closes the form, so no press creates the
    // product twice.
    void aCreateIsSentOnce_data() {
        // The raw create answer and the toast it must give.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("toast");
        QTest::newRow("message") << QByteArray(R"({"message":"Product added."})") << QStringLiteral("Product added.");
        // A "message" that is an object, not text, still counts as a saved create; the toast falls
        // back to "Saved.".
        QTest::newRow("message that cannot be read") << QByteArray(R"({"message":{"text":"Product added."}})") << QStringLiteral("Saved.");
    }
    void aCreateIsSentOnce() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("inventory/products"), kit_test::Answer::raw(201, answer, "application/json").heldBy(hold));
        QPointer<ProductFormScreen> form = ui.open();
        form->nameInput()->setText(QStringLiteral("Cola"));
        variantRow(form, 0)->selling->setText(QStringLiteral("1"));
        // QPointer because the button goes away with the page once the create succeeds.
        QPointer<QPushButton> save = form->saveButton();
        save->click();
        // Two clicks before any answer still send only one POST.
        save->click();
        QVERIFY(hold->waitForRequest());
        // While the create is held the button is disabled, and pressing Space on it sends nothing
        // either.
        QVERIFY(!save->isEnabled());
        QTest::keyClick(save, Qt::Key_Space);
        kit_test::settle();
        hold->release();
        QVERIFY(ui.app.waitForAnswers());
        // After the answer, a further click either finds the page gone or must send nothing.
        if (save) save->click();  // the page on its way out, or still open
        kit_test::settle();
        QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
        QCOMPARE(ui.outcome->result, std::optional(ProductFormResult::Saved));
        // Exactly one create reached the service, however many presses came before and after it.
        QCOMPARE(ui.count("POST", "inventory/products"), 1);
        QCOMPARE(ui.toast(), toast);
    }

    void scanFillsOneBarcodeField() {
        ProductFormUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        auto* form = ui.open();
        ui.click("addUnit");
        auto* unitRow = form->unitRows().first();
        // The pack row's scan button is found by its accessible name among the row's tool buttons.
        for (auto* button : unitRow->findChildren<QToolButton*>()) {
            if (button->accessibleName() == u"Scan into barcode") button->click();
        }
        ui.pass(300);
        // Pressing scan opens a scanner page, which the fixture finds.
        auto* scanner = ui.scanner();
        QVERIFY(scanner);
        // The scanned code arrives with spaces around it; the pack barcode gets it trimmed.
        product_form_test::scanCode(scanner, QStringLiteral(" 4006381333931 "));
        ui.pass(400);
        QCOMPARE(unitRow->barcode->text(), QStringLiteral("4006381333931"));
        // Only the field whose scan button was pressed is filled; the variant's barcode stays
        // empty.
        QVERIFY(variantRow(form, 0)->barcode->text().isEmpty());
        // After the scan the scanner closes, the form is on top again, and no barcode lookup is
        // sent for a scan into a field.
        QCOMPARE(ui.host->top(), form);
        QCOMPARE(ui.count("GET", "inventory/products/barcode-lookup"), 0);
    }
};

// Hands the test class to the macro from test_registry.h; the moc include below supplies the
// Q_OBJECT code that a class defined in a .cpp file needs.
MOXA_TEST(ProductFormTest);
#include "tst_product_form.moc"
