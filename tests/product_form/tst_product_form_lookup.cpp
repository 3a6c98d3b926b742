// The aids of the product form: the barcode lookup (scanned or typed into the name), the name
// suggestions and what picking one fills in, and the photo from a file or an online search.
#include "product_form_fixture.h"
#include "test_registry.h"

#include "kit/ui/elided_label.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

using product_form_test::ProductFormUi;

namespace {

// These are the paths the fake service is told to answer; the request counts below spell the same
// paths out as literals, so a change here must be made there too.
const QString kLookupRoute = QStringLiteral("inventory/products/barcode-lookup");
const QString kSuggestRoute = QStringLiteral("inventory/products/suggestions");
const QString kImageRoute = QStringLiteral("inventory/products/image-search");

// Answers the options route before opening a new form, so the form can load; a test passes its own
// options when it needs other defaults or categories.
ProductFormScreen* openNew(ProductFormUi& ui, boost::json::object options = product_form_test::formOptions()) {
    ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, options));
    return ui.open();
}

// Types key by key, so each letter goes through the form's own text handling, then runs queued
// events so that handling is done before the test checks.
void typeName(ProductFormUi& ui, const QString& text) {
    QTest::keyClicks(ui.form->nameInput(), text);
    QCoreApplication::processEvents();
}

// The barcode field of the first variant row, which is where a looked-up code ends up.
QLineEdit* firstBarcode(ProductFormScreen* form) { return form->variantRows().first()->barcode; }

// Presses the scan button, hands the scanner one code, and lets the lookup run.
void scanToFill(ProductFormUi& ui, const QString& code) {
    ui.form->scanButton()->click();
    // The pause lets the scanner opened by the click appear before it is handed the code, and the
    // next one lets the lookup request go out.
    ui.pass(300);
    product_form_test::scanCode(ui.scanner(), code);
    ui.pass(300);
    kit_test::settle();
}

// Writes a width × 48 PNG named shot.png into the given directory and returns its path; the file
// lasts only as long as the directory, and the 900 width used later is wider than the photo area
// so scaling can be seen.
QString pictureFile(const QTemporaryDir& dir, int width = 64) {
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QImage image(width, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    return path;
}

// Collects the multipart field names in the order sent, duplicates kept, so a test can check which
// keys a file upload did or did not carry.
QStringList fieldNames(const kit_test::Request& request) {
    QStringList names;
    for (const auto& field : request.form) names << field.name;
    return names;
}

}  // namespace

class ProductFormLookupTest : public QObject {
    Q_OBJECT
private slots:
    // Typed text counts as a barcode at 8 or 13 digits after trimming the blanks around it; 7 or
    // 15 digits, a letter among the digits, or a product being edited must send no lookup.
    void typedCodesStartALookup_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("lookup");
        QTest::newRow("13 digits") << QStringLiteral(" 4006381333931 ") << false << true;
        QTest::newRow("8 digits") << QStringLiteral("12345678") << false << true;
        QTest::newRow("7 digits") << QStringLiteral("1234567") << false << false;
        QTest::newRow("15 digits") << QStringLiteral("123456789012345") << false << false;
        QTest::newRow("digits with a letter") << QStringLiteral("1234567890a") << false << false;
        QTest::newRow("edited product") << QStringLiteral("4006381333931") << true << false;
    }
    void typedCodesStartALookup() {
        QFETCH(QString, typed);
        QFETCH(bool, editing);
        QFETCH(bool, lookup);
        ProductFormUi ui;
        // The lookup answers that nothing is known, and product 5 is answered so the editing row
        // can load.
        ui.app.service.on("GET", kLookupRoute, kit_test::Answer::json(200, {{"existing", nullptr}, {"suggestion", nullptr}}));
        ui.app.service.on("GET", QStringLiteral("inventory/products/5"),
                          kit_test::Answer::json(200, {{"product", {{"name", ""}, {"unit_id", 1}}}}));
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        // The editing row opens product 5; every other row opens a new product.
        auto* form = ui.open(editing ? std::optional<qint64>(5) : std::nullopt);
        typeName(ui, typed);
        QTest::keyClick(form->nameInput(), Qt::Key_Return);
        kit_test::settle();
        // With no lookup expected, the 500 pass waits out any delayed request, and the text must
        // stay in the name field exactly as typed, blanks included.
        if (!lookup) {
            ui.pass(500);
            QCOMPARE(ui.count("GET", "inventory/products/barcode-lookup"), 0);
            QCOMPARE(form->nameInput()->text(), typed);
            return;
        }
        // The lookup sends the trimmed code as the code query and clears the name field; once it
        // ends, the code sits in the first barcode and the toast says it is unknown.
        QVERIFY(ui.waitForRequests("GET", "inventory/products/barcode-lookup", 1));
        QCOMPARE(ui.app.service.last().queryValue(QStringLiteral("code")), typed.trimmed());
        QVERIFY(form->nameInput()->text().isEmpty());
        QVERIFY(ui.waitFor([&] { return !form->isLookingUp(); }));
        QCOMPARE(firstBarcode(form)->text(), typed.trimmed());
        QCOMPARE(ui.toast(), QStringLiteral("No product database knows ") + typed.trimmed() +
                                 QStringLiteral(" yet. Type its name and take a photo; the barcode is filled in."));
    }

    // The filled column reads name, first barcode, category, brand and sold-by. Only a suggestion
    // changes them: " soft DRINKS " lands on Drinks, "acme" on Acme and "Pieces" on Piece.
    // "Nothing known" swaps in the scanned code, while the existing, failed and malformed rows
    // keep "Typed" and 999.
    void lookupActsOnTheAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("filled");  // name, first barcode, category, brand, sold by
        const QByteArray suggestion = kit::json::write(boost::json::object{
            {"suggestion", {{"name", "Cola Zero"}, {"barcode", "111"}, {"category", " soft DRINKS "}, {"brand", "acme"},
                            {"unit", "Pieces"}, {"description", "Sugar free"}, {"key", "s-1"}, {"found_in", "catalogue"},
                            {"image_url", "http://localhost:1/p.png"}, {"credit", "Shared by a shop"}}}});
        // This row's suggestion barcode 111 is not what ends up in the first barcode field; the
        // scanned code is.
        QTest::newRow("a suggestion fills the form")
            << 200 << suggestion << QString() << QStringLiteral("Found Cola Zero (catalogue). Add your prices.")
            << QStringList{"Cola Zero", "4006381333931", "Drinks", "Acme", "Piece"};
        // Without found_in the toast leaves out the parenthesised source, and with no unit the
        // sold-by stays at the default from the options.
        QTest::newRow("without found_in") << 200 << kit::json::write(boost::json::object{{"suggestion", {{"name", "Tea"}}}})
                                          << QString() << QStringLiteral("Found Tea. Add your prices.")
                                          << QStringList{"Tea", "4006381333931", "None", "None", "Carton"};
        QTest::newRow("nothing known") << 200 << QByteArray("{}") << QString()
                                       << QStringLiteral("No product database knows 4006381333931 yet. Type its name and take a "
                                                         "photo; the barcode is filled in.")
                                       << QStringList{"Typed", "4006381333931", "None", "None", "Carton"};
        // An existing product asks a question; "Close" dismisses it and leaves the form exactly as
        // it was typed, with no toast.
        QTest::newRow("existing, closed") << 200 << kit::json::write(boost::json::object{{"existing", {{"id", 9}, {"name", "Cola"}}}})
                                          << QStringLiteral("Close") << QString()
                                          << QStringList{"Typed", "999", "None", "None", "Carton"};
        QTest::newRow("failed") << 500 << QByteArray("{\"message\":\"Lookup is down.\"}") << QString()
                                << QStringLiteral("The lookup did not work: Lookup is down.")
                                << QStringList{"Typed", "999", "None", "None", "Carton"};
        // An existing entry that is an array instead of an object is treated as a failed lookup;
        // the check further down only looks at the toast's opening words.
        QTest::newRow("malformed") << 200 << QByteArray("{\"existing\":[1]}") << QString() << QString()
                                   << QStringList{"Typed", "999", "None", "None", "Carton"};
    }
    void lookupActsOnTheAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, press);
        QFETCH(QString, toast);
        QFETCH(QStringList, filled);
        ProductFormUi ui;
        auto options = product_form_test::formOptions();
        // A default unit_id of 2 is set so the rows can show that sold-by keeps the default (shown
        // as Carton) unless a suggestion names a unit.
        options["defaults"] = {{"unit_id", 2}};
        auto* form = openNew(ui, options);
        // Name and barcode are filled before the scan, so each row shows whether the lookup
        // overwrote them or left them alone.
        form->nameInput()->setText(QStringLiteral("Typed"));
        firstBarcode(form)->setText(QStringLiteral("999"));
        ui.app.service.on("GET", kLookupRoute, kit_test::Answer::raw(status, answer, "application/json"));
        scanToFill(ui, QStringLiteral("4006381333931"));
        // Only the existing-product row sets press: a question modal shows while the lookup still
        // counts as running, and answering it is what ends the lookup.
        if (!press.isEmpty()) {
            QVERIFY(ui.waitFor([&] { return ui.topModal() != nullptr; }));
            ui.pass(300);
            QCOMPARE(ui.topModal()->findChild<QLabel*>(QStringLiteral("questionTitle"))->text(), QStringLiteral("Already in your products"));
            QCOMPARE(ui.topModal()->findChild<QLabel*>(QStringLiteral("questionMessage"))->text(),
                     QStringLiteral("Cola already has the barcode 4006381333931."));
            QVERIFY(form->isLookingUp());
            QVERIFY(ui.answer(press));
        }
        // Every row must end with the lookup over and the scan button back on its resting label.
        QVERIFY(ui.waitFor([&] { return !form->isLookingUp(); }));
        QCOMPARE(form->scanButton()->text(), QStringLiteral("Scan barcode to fill in the product"));
        const QStringList shown{form->nameInput()->text(), firstBarcode(form)->text(), ui.child<QComboBox>("category")->currentText(),
                                ui.child<QComboBox>("brand")->currentText(), ui.child<QComboBox>("soldBy")->currentText()};
        QCOMPARE(shown, filled);
        if (status == 200 && answer.startsWith("{\"existing\":[")) QVERIFY(ui.toast().startsWith(u"The lookup did not work: "));
        else QCOMPARE(ui.toast(), toast);
        // Only the suggestion row checks the extras: a visible credit line, the camera still
        // shown, and the draft body carrying the suggestion key s-1 and its description.
        if (filled.first() == u"Cola Zero") {
            QCOMPARE(ui.child<QLabel>("suggestionCredit")->text(), QStringLiteral("Shared by a shop"));
            QVERIFY(ui.child<QLabel>("suggestionCredit")->isVisible());
            QCOMPARE(ui.child<QWidget>("photoCamera")->isVisible(), true);
            auto body = form->draft().body(false);
            QCOMPARE(kit::json::textForm(body.at("suggestion")), QStringLiteral("s-1"));
            QCOMPARE(kit::json::textForm(body.at("description")), QStringLiteral("Sugar free"));
            kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_from_lookup"));
        }
    }

    // The hanging answer never arrives, so the form stays busy: the button reads "Looking up…", is
    // disabled and shows its ring.
    void lookingUpHoldsTheButton() {
        ProductFormUi ui;
        auto* form = openNew(ui);
        ui.app.service.on("GET", kLookupRoute, kit_test::Answer::hang());
        scanToFill(ui, QStringLiteral("12345678"));
        QVERIFY(ui.waitForRequests("GET", "inventory/products/barcode-lookup", 1));
        QVERIFY(form->isLookingUp());
        QCOMPARE(form->scanButton()->text(), QStringLiteral("Looking up…"));
        QVERIFY(!form->scanButton()->isEnabled());
        QVERIFY(form->scanButton()->findChild<QWidget*>(QStringLiteral("lookupRing"))->isVisible());
        kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_looking_up"));
    }

    // Answering "Open it" closes this form with no result and pushes a new form for id 9, which
    // then loads the product by that id.
    void existingProductReplacesTheForm() {
        ProductFormUi ui;
        auto* form = openNew(ui);
        ui.app.service.on("GET", kLookupRoute, kit_test::Answer::json(200, {{"existing", {{"id", 9}, {"name", "Cola"}}}}));
        ui.app.service.on("GET", QStringLiteral("inventory/products/9"), kit_test::Answer::json(200, {{"product", {{"name", "Cola"}}}}));
        scanToFill(ui, QStringLiteral("12345678"));
        QVERIFY(ui.waitFor([&] { return ui.topModal() != nullptr; }));
        ui.pass(300);
        QVERIFY(ui.answer(QStringLiteral("Open it")));
        ui.pass(300);
        QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
        QCOMPARE(ui.outcome->result, std::nullopt);
        auto* replacement = qobject_cast<ProductFormScreen*>(ui.host->top());
        QVERIFY(replacement && replacement != form);
        QCOMPARE(replacement->productId(), std::optional<qint64>(9));
        QVERIFY(ui.waitFor([&] { return replacement->isLoaded(); }));
        QCOMPARE(replacement->nameInput()->text(), QStringLiteral("Cola"));
    }

    // The lookup answers while the form has a photo sheet open: "Open it" replaces the form (the
    // sheet goes with it, answering nothing), so the stack holds exactly the opener and the opened
    // product's form, and the opener hears that the form closed.
    void openItReplacesTheFormNotWhatItOpened_data() {
        QTest::addColumn<QString>("opens");
        QTest::newRow("photo source sheet") << QStringLiteral("photoArea");
        QTest::newRow("online photo search") << QStringLiteral("findPhotos");
    }
    // The hold keeps the lookup answer back until a photo sheet is open, so the question dialog
    // comes up over that sheet.
    void openItReplacesTheFormNotWhatItOpened() {
        QFETCH(QString, opens);
        ProductFormUi ui;
        QWidget* opener = ui.host->top();
        auto* form = openNew(ui);
        auto hold = kit_test::Hold::make();
        ui.app.service.on("GET", kLookupRoute, kit_test::Answer::json(200, {{"existing", {{"id", 9}, {"name", "Cola"}}}}).heldBy(hold));
        ui.app.service.on("GET", QStringLiteral("inventory/products/9"), kit_test::Answer::json(200, {{"product", {{"name", "Cola"}}}}));
        // An empty image search lets the online photo sheet open without tiles.
        ui.app.service.on("GET", kImageRoute, kit_test::Answer::json(200, {{"images", boost::json::array{}}}));
        // A name of two or more letters is typed so findPhotos opens its sheet instead of only
        // showing a toast.
        typeName(ui, QStringLiteral("Cola"));
        scanToFill(ui, QStringLiteral("12345678"));
        QVERIFY(hold->waitForRequest());

        // Opens the sheet named by the data row by clicking the widget with that object name.
        ui.click(opens.toLatin1().constData());
        ui.pass(300);
        // A QPointer is kept so the sheet's deletion can be seen after the form is replaced.
        QPointer<kit::Modal> sheet = ui.topModal();
        QVERIFY(qobject_cast<kit::Sheet*>(sheet.data()));
        hold->release();
        QVERIFY(ui.waitFor([&] { return qobject_cast<kit::Dialog*>(ui.topModal()) != nullptr; }));
        ui.pass(300);
        QVERIFY(ui.answer(QStringLiteral("Open it")));
        ui.pass(300);

        QVERIFY(ui.waitFor([&] { return ui.outcome->closed; }));
        QCOMPARE(ui.outcome->result, std::nullopt);
        // Only the opener and the new form stay on the host: neither the sheet nor the old form is
        // left between them.
        const QList<QWidget*> pages = ui.host->pages();
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.first(), opener);
        auto* replacement = qobject_cast<ProductFormScreen*>(pages.last());
        QVERIFY(replacement && replacement != form);
        QCOMPARE(replacement->productId(), std::optional<qint64>(9));
        // Pending deletions are run first, so the QPointers are checked after the widgets are
        // really gone.
        ui.flushDeletes();
        QVERIFY(sheet.isNull());
        QVERIFY(ui.form.isNull());
    }

    // One letter never asks. From two letters a request goes out 400 after the last key: "l" typed
    // 200 after "o" restarts the wait, so at 399 nothing is sent and at 400 one request asks for
    // "Col". The bare 7 in the answer is not an entry, leaving two names.
    void suggestionsFollowTyping() {
        ProductFormUi ui;
        auto* form = openNew(ui);
        ui.app.service.on("GET", kSuggestRoute, kit_test::Answer::json(200, {{"suggestions", boost::json::array{
            {{"name", "Cola 50cl"}, {"category", "Drinks"}, {"barcode", "6001"}, {"source", "catalog"}}, 7,
            {{"name", "Cola Light"}, {"source", "off"}}}}}));
        typeName(ui, QStringLiteral("C"));
        ui.pass(500);
        QCOMPARE(ui.count("GET", "inventory/products/suggestions"), 0);
        typeName(ui, QStringLiteral("o"));
        ui.pass(200);
        typeName(ui, QStringLiteral("l"));
        ui.pass(399);
        QCOMPARE(ui.count("GET", "inventory/products/suggestions"), 0);
        ui.pass(1);
        QVERIFY(ui.waitFor([&] { return form->suggestionNames().size() == 2; }));
        QCOMPARE(ui.count("GET", "inventory/products/suggestions"), 1);
        QCOMPARE(ui.app.service.last().queryValue(QStringLiteral("q")), QStringLiteral("Col"));
        QCOMPARE(form->suggestionNames(), (QStringList{"Cola 50cl", "Cola Light"}));
        QStringList facts;
        for (auto* label : form->findChildren<kit::ui::ElidedLabel*>(QStringLiteral("suggestionFacts"))) facts << label->text();
        // Each line of facts joins category and barcode with " · " and ends with a label for the
        // source key; the entry with no category or barcode shows only its source.
        QCOMPARE(facts, (QStringList{"Drinks · 6001 · Moxalune catalogue", "Open Food Facts"}));
        kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_suggestions"));

        // Clearing the name empties the list at once, without a request.
        form->nameInput()->selectAll();
        // Select-all then Backspace empties the field in one edit.
        QTest::keyClick(form->nameInput(), Qt::Key_Backspace);
        QVERIFY(form->suggestionNames().isEmpty());
        ui.pass(500);
        QCOMPARE(ui.count("GET", "inventory/products/suggestions"), 1);
    }

    // The "Ap" answer is held while the "App" one arrives; when the older answer finally comes,
    // the list must still hold only Apple.
    void laterSuggestionsWin() {
        ProductFormUi ui;
        auto* form = openNew(ui);
        auto first = kit_test::Hold::make();
        ui.app.service.on("GET", kSuggestRoute, [&](const kit_test::Request& request) {
            if (request.queryValue(QStringLiteral("q")) == u"Ap")
                return kit_test::Answer::json(200, {{"suggestions", boost::json::array{{{"name", "Apricot"}}}}}).heldBy(first);
            return kit_test::Answer::json(200, {{"suggestions", boost::json::array{{{"name", "Apple"}}}}});
        });
        typeName(ui, QStringLiteral("Ap"));
        ui.pass(400);
        QVERIFY(ui.waitForRequests("GET", "inventory/products/suggestions", 1));
        typeName(ui, QStringLiteral("p"));
        ui.pass(400);
        QVERIFY(ui.waitForRequests("GET", "inventory/products/suggestions", 2));
        QVERIFY(ui.waitFor([&] { return form->suggestionNames() == QStringList{"Apple"}; }));
        first->release();  // the older answer comes last
        QVERIFY(ui.app.waitForAnswers());
        QCOMPARE(form->suggestionNames(), QStringList{"Apple"});
    }

    // A list emptied while suggestions were on their way stays empty when they come: they were
    // asked for a name that is no longer there.
    void anEmptiedListStaysEmpty_data() {
        QTest::addColumn<QString>("emptiedBy");
        QTest::newRow("a name cut to one letter") << QStringLiteral("one letter");
        QTest::newRow("a suggestion picked") << QStringLiteral("pick");
        QTest::newRow("a barcode typed into the name") << QStringLiteral("barcode");
    }
    // Only the "App" request is held; each row then empties the list before that answer is
    // released, and the list must stay empty afterwards.
    void anEmptiedListStaysEmpty() {
        QFETCH(QString, emptiedBy);
        ProductFormUi ui;
        auto* form = openNew(ui);
        auto late = kit_test::Hold::make();
        ui.app.service.on("GET", kLookupRoute, kit_test::Answer::json(200, boost::json::object{}));
        ui.app.service.on("GET", kSuggestRoute, [&](const kit_test::Request& request) {
            auto answer = kit_test::Answer::json(200, {{"suggestions", boost::json::array{{{"name", "Apple"}}}}});
            return request.queryValue(QStringLiteral("q")) == u"App" ? answer.heldBy(late) : answer;
        });
        typeName(ui, QStringLiteral("Ap"));
        ui.pass(400);
        QVERIFY(ui.waitFor([&] { return form->suggestionNames() == QStringList{"Apple"}; }));
        typeName(ui, QStringLiteral("p"));
        ui.pass(400);
        QVERIFY(late->waitForRequest());

        // "pick" clicks the shown suggestion; the other rows select the name and type over it,
        // either one letter or an 8-digit code followed by Return, which starts a lookup instead.
        if (emptiedBy == u"pick") {
            auto* entry = qobject_cast<QAbstractButton*>(ui.child<QWidget>("suggestion"));
            QVERIFY(entry);
            entry->click();
        } else {
            form->nameInput()->selectAll();
            typeName(ui, emptiedBy == u"barcode" ? QStringLiteral("12345678") : QStringLiteral("A"));
            if (emptiedBy == u"barcode") QTest::keyClick(form->nameInput(), Qt::Key_Return);
        }
        kit_test::settle();
        QVERIFY(form->suggestionNames().isEmpty());
        late->release();
        QVERIFY(ui.app.waitForAnswers());
        QVERIFY(form->suggestionNames().isEmpty());
        // Exactly two requests were made, for "Ap" and "App": neither one letter, nor a code, nor
        // a picked name asks again.
        QCOMPARE(ui.count("GET", "inventory/products/suggestions"), 2);
    }

    // Two codes looked up one after the other: the form keeps what the later one found, also when
    // the earlier one answers last.
    void theLaterLookupFillsTheForm() {
        ProductFormUi ui;
        auto* form = openNew(ui);
        auto first = kit_test::Hold::make();
        ui.app.service.on("GET", kLookupRoute, [&](const kit_test::Request& request) {
            const bool earlier = request.queryValue(QStringLiteral("code")) == u"11111111";
            auto answer = kit_test::Answer::json(200, {{"suggestion", {{"name", earlier ? "Old tea" : "New tea"}}}});
            return earlier ? answer.heldBy(first) : answer;
        });
        typeName(ui, QStringLiteral("11111111"));
        QTest::keyClick(form->nameInput(), Qt::Key_Return);
        QVERIFY(first->waitForRequest());
        typeName(ui, QStringLiteral("22222222"));
        QTest::keyClick(form->nameInput(), Qt::Key_Return);
        QVERIFY(ui.waitFor([&] { return form->nameInput()->text() == u"New tea" && !form->isLookingUp(); }));
        QCOMPARE(firstBarcode(form)->text(), QStringLiteral("22222222"));

        first->release();
        QVERIFY(ui.app.waitForAnswers());
        QCOMPARE(form->nameInput()->text(), QStringLiteral("New tea"));
        QCOMPARE(firstBarcode(form)->text(), QStringLiteral("22222222"));
        QCOMPARE(form->scanButton()->text(), QStringLiteral("Scan barcode to fill in the product"));
        QCOMPARE(ui.toast(), QStringLiteral("Found New tea. Add your prices."));
    }

    // Matching goes both ways, ignoring case and outer blanks: an option inside the label (Drinks
    // in "Soft drinks") or the label inside an option. A missing, blank or unmatched label keeps
    // the Snacks chosen earlier, and an empty option name, which every label would contain, must
    // not be taken.
    void pickingMatchesOptions_data() {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("option inside the label") << QStringList{"Drinks", "Snacks"} << QStringLiteral("Soft drinks") << QStringLiteral("Drinks");
        QTest::newRow("label inside the option") << QStringList{"Soft drinks", "Drinks"} << QStringLiteral("drinks")
                                                 << QStringLiteral("Soft drinks");
        QTest::newRow("letter case and blanks") << QStringList{"Drinks", "Snacks"} << QStringLiteral("  SNACKS ") << QStringLiteral("Snacks");
        QTest::newRow("no match keeps the choice") << QStringList{"Drinks", "Snacks"} << QStringLiteral("Tools") << QStringLiteral("Snacks");
        QTest::newRow("blank label keeps the choice") << QStringList{"Drinks", "Snacks"} << QStringLiteral(" ") << QStringLiteral("Snacks");
        QTest::newRow("no label keeps the choice") << QStringList{"Drinks", "Snacks"} << QString() << QStringLiteral("Snacks");
        QTest::newRow("a nameless option matches nothing") << QStringList{"", "Snacks"} << QStringLiteral("Tools") << QStringLiteral("Snacks");
    }
    void pickingMatchesOptions() {
        QFETCH(QStringList, categories);
        QFETCH(QString, label);
        QFETCH(QString, chosen);
        ProductFormUi ui;
        auto options = product_form_test::formOptions();
        boost::json::array list;
        // Category ids start at 30 and follow the list order.
        for (int i = 0; i < categories.size(); ++i) list.push_back({{"id", 30 + i}, {"name", kit::json::fromQString(categories[i])}});
        options["categories"] = std::move(list);
        auto* form = openNew(ui, options);
        // Snacks is chosen first so the rows that keep the choice can be told apart from the first
        // option.
        ui.choose("category", QStringLiteral("Snacks"));
        boost::json::object suggestion{{"name", "Cola"}};
        // A null label leaves the category key out of the suggestion, whereas a blank label sends
        // it as " ".
        if (!label.isNull()) suggestion["category"] = kit::json::fromQString(label);
        ui.app.service.on("GET", kSuggestRoute, kit_test::Answer::json(200, {{"suggestions", boost::json::array{suggestion}}}));
        typeName(ui, QStringLiteral("Co"));
        ui.pass(400);
        QVERIFY(ui.waitFor([&] { return form->suggestionNames().size() == 1; }));
        auto* entry = qobject_cast<QAbstractButton*>(ui.child<QWidget>("suggestion"));
        QVERIFY(entry);
        entry->click();
        QCoreApplication::processEvents();
        QCOMPARE(ui.child<QComboBox>("category")->currentText(), chosen);
        QCOMPARE(form->nameInput()->text(), QStringLiteral("Cola"));
        QVERIFY(form->suggestionNames().isEmpty());
        // After a pick, focus leaves the name field and the list is closed.
        QVERIFY(!form->nameInput()->hasFocus());
        // Typing the picked name again asks for nothing.
        ui.pass(500);
        QCOMPARE(ui.count("GET", "inventory/products/suggestions"), 1);
    }

    // Steps run in order and the last photo choice wins: file then online sends photo_url, online
    // then file sends a file; the online row picks a suggestion first and still sends photo_url,
    // not the suggestion.
    void photoKeysOfTheBody_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("sent");  // "file", "photo_url" or "suggestion"
        QTest::newRow("file, new") << QStringList{"file"} << false << QStringLiteral("file");
        QTest::newRow("file, edited") << QStringList{"file"} << true << QStringLiteral("file");
        QTest::newRow("online photo") << QStringList{"suggestion", "online"} << false << QStringLiteral("photo_url");
        QTest::newRow("file after online photo") << QStringList{"online", "file"} << false << QStringLiteral("file");
        QTest::newRow("online photo after file") << QStringList{"file", "online"} << false << QStringLiteral("photo_url");
        QTest::newRow("suggestion only") << QStringList{"suggestion"} << false << QStringLiteral("suggestion");
    }
    void photoKeysOfTheBody() {
        QFETCH(QStringList, steps);
        QFETCH(bool, editing);
        QFETCH(QString, sent);
        ProductFormUi ui;
        QTemporaryDir dir;
        // The fake picker returns this file when asked.
        ui.picker->path = pictureFile(dir);
        ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
        ui.app.service.on("GET", QStringLiteral("inventory/products/5"),
                          kit_test::Answer::json(200, {{"product", {{"name", "Cola"}, {"unit_id", 1}, {"variants", boost::json::array{
                                                                        {{"id", 51}, {"selling_price", 5}}}}}}}));
        // Thumbnails on loopback where nothing listens: no name lookup, and they fail at once.
        ui.app.service.on("GET", kImageRoute, kit_test::Answer::json(200, {{"images", boost::json::array{
            {{"url", "http://127.0.0.1:9/big.jpg"}, {"thumb", "http://127.0.0.1:9/small.jpg"}, {"source", "Wiki"}, {"credit", "By Ann"}},
            {{"url", "http://127.0.0.1:9/b2.jpg"}, {"thumb", "http://127.0.0.1:9/s2.jpg"}, {"source", "Flickr"}}}}}));
        ui.app.service.on("GET", kSuggestRoute, kit_test::Answer::json(200, {{"suggestions", boost::json::array{
            {{"name", "Cola"}, {"key", "s-9"}, {"credit", "Shop photo"}}}}}));
        // POST and PUT are answered on both routes, since a file is sent with POST even for an
        // edited product.
        for (const char* method : {"POST", "PUT"}) {
            ui.app.service.on(method, QStringLiteral("inventory/products"), kit_test::Answer::json(201, boost::json::object{}));
            ui.app.service.on(method, QStringLiteral("inventory/products/5"), kit_test::Answer::json(200, boost::json::object{}));
        }
        auto* form = ui.open(editing ? std::optional<qint64>(5) : std::nullopt);
        // A new form gets "Co" as its name, which also brings the one suggestion, and a selling
        // price of 5 so the save can go through and its price field can be checked.
        if (!editing) {
            typeName(ui, QStringLiteral("Co"));
            form->variantRows().first()->selling->setText(QStringLiteral("5"));
        }
        for (const QString& step : steps) {
            if (step == u"file") {
                ui.click("photoArea");
                ui.pass(300);
                QVERIFY(ui.answer(QStringLiteral("Choose a photo file")));
                // The share note appears once a picked file is in the form.
                QVERIFY(ui.waitFor([&] { return ui.child<QLabel>("shareNote")->isVisible(); }));
            } else if (step == u"online") {
                ui.click("findPhotos");
                ui.pass(300);
                QVERIFY(ui.topModal());
                QVERIFY(ui.waitFor([&] { return ui.topModal()->findChild<QWidget*>(QStringLiteral("photoTile")) != nullptr; }));
                QCOMPARE(ui.topModal()->findChild<QLabel*>(QStringLiteral("photoSearchTitle"))->text(),
                         QStringLiteral("Photos for \"") + form->nameInput()->text() + QStringLiteral("\" – tap one to use it"));
                // Only the "online photo" row takes this snapshot.
                if (steps.size() == 2 && steps.first() == u"suggestion")
                    kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_photo_search"));
                // The first tile is the Wiki image credited "By Ann", so the credit line reads as
                // below and big.jpg, not the thumbnail, is what gets sent.
                qobject_cast<QAbstractButton*>(ui.topModal()->findChild<QWidget*>(QStringLiteral("photoTile")))->click();
                ui.pass(300);
                QVERIFY(!ui.child<QLabel>("shareNote")->isVisible());
                QCOMPARE(ui.child<QLabel>("onlineCredit")->text(), QStringLiteral("Photo found online. By Ann"));
                QVERIFY(ui.child<QLabel>("onlineCredit")->isVisible());
            } else {
                // The 400 pass covers the suggestion delay started by typing "Co".
                ui.pass(400);
                QVERIFY(ui.waitFor([&] { return form->suggestionNames().size() == 1; }));
                qobject_cast<QAbstractButton*>(ui.child<QWidget>("suggestion"))->click();
                QCoreApplication::processEvents();
                QCOMPARE(ui.child<QLabel>("suggestionCredit")->isVisible(), true);
            }
        }
        // The suggestion credit may still show only when the suggestion is what gets sent; a later
        // photo hides it.
        QVERIFY(!ui.child<QLabel>("suggestionCredit")->isVisible() || sent == u"suggestion");
        if (sent == u"file") kit_test::snapshot(ui.window.get(), ui.window->size(), QStringLiteral("product_form_photo_file"));
        ui.save();
        // A file goes out as POST, with a _method field set to PUT when editing; without a file an
        // edit uses PUT and a new product POST.
        const char* method = sent == u"file" ? "POST" : editing ? "PUT" : "POST";
        const char* route = editing ? "inventory/products/5" : "inventory/products";
        QVERIFY(ui.waitForRequests(method, route, 1));
        const kit_test::Request request = ui.app.service.last();
        // The multipart upload asks to share to the catalogue, sends the price as 5.0 and
        // has_variants as 0, leaves out photo_url, suggestion and the empty category, and puts the
        // image last.
        if (sent == u"file") {
            const QStringList names = fieldNames(request);
            QVERIFY(names.contains(QStringLiteral("share_to_catalog")));
            QCOMPARE(request.formField(QStringLiteral("share_to_catalog"))->text(), QStringLiteral("1"));
            QCOMPARE(request.formField(QStringLiteral("variants[0][selling_price]"))->text(), QStringLiteral("5.0"));
            QCOMPARE(request.formField(QStringLiteral("has_variants"))->text(), QStringLiteral("0"));
            QVERIFY(!names.contains(QStringLiteral("photo_url")));
            QVERIFY(!names.contains(QStringLiteral("suggestion")));
            QVERIFY(!names.contains(QStringLiteral("category_id")));  // none is left out
            QCOMPARE(names.contains(QStringLiteral("_method")), editing);
            if (editing) QCOMPARE(request.formField(QStringLiteral("_method"))->text(), QStringLiteral("PUT"));
            QCOMPARE(request.form.last().name, QStringLiteral("image"));
            QCOMPARE(request.form.last().fileName, QStringLiteral("shot.png"));
        } else {
            // A JSON body carries photo_url or suggestion as the row says, and never
            // share_to_catalog, since sharing comes only with a file.
            const boost::json::object body = request.jsonObject();
            QCOMPARE(body.contains("photo_url"), sent == u"photo_url");
            QCOMPARE(body.contains("suggestion"), sent == u"suggestion");
            QVERIFY(!body.contains("share_to_catalog"));
            if (sent == u"photo_url") QCOMPARE(kit::json::textForm(body.at("photo_url")), QStringLiteral("http://127.0.0.1:9/big.jpg"));
            if (sent == u"suggestion") QCOMPARE(kit::json::textForm(body.at("suggestion")), QStringLiteral("s-9"));
        }
    }

    // The picked file is read once, at the size of its box: later refreshes show what was read,
    // even after the file has gone.
    void pickedPhotoIsReadOnce() {
        ProductFormUi ui;
        QTemporaryDir dir;
        const QString picked = pictureFile(dir, 900);
        ui.picker->path = picked;
        openNew(ui);
        ui.click("photoArea");
        ui.pass(300);
        QVERIFY(ui.answer(QStringLiteral("Choose a photo file")));
        auto* view = ui.child<QLabel>("photoFile");
        QVERIFY(ui.waitFor([&] { return !view->pixmap().isNull(); }));
        // The 900-wide picture must be shown no wider than the photo area.
        const QSize shown = view->pixmap().deviceIndependentSize().toSize();
        QVERIFY(shown.width() <= ui.child<QWidget>("photoArea")->width());
        // With the file deleted, toggling "Has variants" twice makes the form refresh without
        // changing anything, and the picture must keep the size it had when it was read.
        QVERIFY(QFile::remove(picked));
        ui.toggle(QStringLiteral("Has variants"));
        ui.toggle(QStringLiteral("Has variants"));
        QCOMPARE(view->pixmap().deviceIndependentSize().toSize(), shown);
    }

    // Below two letters nothing is asked and a toast explains; an empty result and a failed search
    // each show their sentence inside the sheet, the failure quoting the server's message.
    void photoSearchSentences_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("name too short") << QStringLiteral("C") << 200 << QStringLiteral("Type the product name first.");
        QTest::newRow("nothing found") << QStringLiteral("Cola") << 200
                                       << QStringLiteral("No photos found for this name. Try a shorter name, or take a photo.");
        QTest::newRow("failed") << QStringLiteral("Cola") << 503 << QStringLiteral("The search did not work: Search is down.");
    }
    void photoSearchSentences() {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, text);
        ProductFormUi ui;
        auto* form = openNew(ui);
        ui.app.service.on("GET", kImageRoute,
                          status == 200 ? kit_test::Answer::json(200, {{"images", boost::json::array{}}})
                                        : kit_test::Answer::json(status, {{"message", "Search is down."}}));
        form->nameInput()->setText(name);
        ui.click("findPhotos");
        ui.pass(300);
        // A name shorter than two letters opens no sheet and sends no request.
        if (name.size() < 2) {
            QVERIFY(!ui.topModal());
            QCOMPARE(ui.toast(), text);
            QCOMPARE(ui.count("GET", "inventory/products/image-search"), 0);
            return;
        }
        QVERIFY(ui.waitFor([&] { return ui.topModal() && ui.topModal()->findChild<QLabel*>(QStringLiteral("photoSearchMessage")); }));
        QCOMPARE(ui.topModal()->findChild<QLabel*>(QStringLiteral("photoSearchMessage"))->text(), text);
        QCOMPARE(ui.app.service.last().queryValue(QStringLiteral("q")), name);
    }

    // The picker gets no file here; it must be asked exactly once with width 1200 and quality 80,
    // and afterwards nothing about sharing may show or go into the draft body.
    void cancelledPickerChangesNothing() {
        ProductFormUi ui;
        auto* form = openNew(ui);
        ui.click("photoArea");
        ui.pass(300);
        QVERIFY(ui.answer(QStringLiteral("Choose a photo file")));
        kit_test::settle();
        QCOMPARE(ui.picker->asked, 1);
        QCOMPARE(ui.picker->maxWidth, 1200);
        QCOMPARE(ui.picker->quality, 80);
        QVERIFY(!ui.child<QLabel>("shareNote")->isVisible());
        QVERIFY(!form->draft().body(false).contains("share_to_catalog"));
    }
};

MOXA_TEST(ProductFormLookupTest);
#include "tst_product_form_lookup.moc"
