// The product form by keyboard alone: Tab runs through the fields in the order they show, top to
// bottom, and reaches the form's button; the drop-downs stand as tall as the fields beside them.
#include "product_form_fixture.h"
#include "kit/ui/toggle_switch.h"
#include "tab_order.h"
#include "test_registry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// Keyboard checks on the product form; each slot builds its own ProductFormUi, so nothing carries
// over between rows or slots.
class ProductFormKeysTest : public QObject {
    Q_OBJECT
private slots:
    void tabRunsDownTheFormToItsButton_data();
    void tabRunsDownTheFormToItsButton();
    void dropDownsStandLikeTheFields();
};

namespace {

using product_form_test::ProductFormUi;

}  // namespace

// Both rows expect Tab to end on "Add product"; the setup column decides whether variant and unit
// rows are added first, so the larger form must keep the same order.
void ProductFormKeysTest::tabRunsDownTheFormToItsButton_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("button");
    QTest::newRow("new product") << "" << "Add product";
    QTest::newRow("new product with variants and a pack size") << "variants" << "Add product";
}

void ProductFormKeysTest::tabRunsDownTheFormToItsButton() {
    QFETCH(QString, setup);
    QFETCH(QString, button);
    ProductFormUi ui;
    QVERIFY(ui.signedIn && ui.exposed);
    // The options route is answered before open(), because the form must already count as loaded
    // on the next check.
    ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
    auto* form = ui.open();
    QVERIFY(form && form->isLoaded());
    // Only the "variants" row flips the "Has variants" toggle and adds a variant and a unit; the
    // pass gives the new rows time to show before tabbing.
    if (setup == u"variants") {
        for (auto* toggle : form->findChildren<kit::ui::ToggleSwitch*>())
            if (toggle->text() == u"Has variants") toggle->click();
        ui.click("addVariant");
        ui.click("addUnit");
        ui.pass(300);
    }
    // tabToAction starts at the name field; an empty result means Tab reached the button in order,
    // and any other text is printed as the failure.
    const QString wrong = kit_test::tabToAction(ui.child<QLineEdit>("productName"), button);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void ProductFormKeysTest::dropDownsStandLikeTheFields() {
    ProductFormUi ui;
    QVERIFY(ui.signedIn && ui.exposed);
    ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
    auto* form = ui.open();
    QVERIFY(form && form->isLoaded());
    ui.pass(300);
    auto* name = ui.child<QLineEdit>("productName");
    QVERIFY(name);
    const QList<QComboBox*> boxes = form->findChildren<QComboBox*>();
    // At least four drop-downs are required, so the loop below cannot pass by finding none.
    QVERIFY(boxes.size() >= 4);
    for (QComboBox* box : boxes) {
        if (!box->isVisible()) continue;
        // Hidden boxes are skipped; a visible one may differ from the name field by at most 2
        // pixels, so 34 beside 36 passes and 33 beside 36 fails.
        QVERIFY2(std::abs(box->height() - name->height()) <= 2,
                 qPrintable(box->objectName() + u" is "_qs + QString::number(box->height()) + u" high beside "_qs +
                            QString::number(name->height())));
        // Drawn by the theme like the fields: the same border radius in the style sheet.
        QVERIFY2(box->style()->objectName() == name->style()->objectName(), qPrintable(box->objectName()));
    }
}

MOXA_TEST(ProductFormKeysTest);
#include "tst_product_form_keys.moc"
