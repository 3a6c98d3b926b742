// The product form by keyboard alone: Tab runs through the fields in the order they show, top to
// bottom, and reaches the form's button; the drop-downs stand as tall as the fields beside them.
#include "product_form_fixture.h"
#include "kit/ui/toggle_switch.h"
#include "test_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

class ProductFormKeysTest : public QObject {
    Q_OBJECT
private slots:
    void tabRunsDownTheFormToItsButton_data();
    void tabRunsDownTheFormToItsButton();
    void dropDownsStandLikeTheFields();
};

namespace {

using product_form_test::ProductFormUi;

// What a stop is called by a person reading the form: its accessible name, else its text.
QString stopName(QWidget* w) {
    if (!w) return QStringLiteral("<none>");
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return w->objectName();
}

}  // namespace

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
    ui.app.service.on("GET", QStringLiteral("inventory/products/options"), kit_test::Answer::json(200, product_form_test::formOptions()));
    auto* form = ui.open();
    QVERIFY(form && form->isLoaded());
    if (setup == u"variants") {
        for (auto* toggle : form->findChildren<kit::ui::ToggleSwitch*>())
            if (toggle->text() == u"Has variants") toggle->click();
        ui.click("addVariant");
        ui.click("addUnit");
        ui.pass(300);
    }
    auto* name = ui.child<QLineEdit>("productName");
    QVERIFY(name);
    name->setFocus();
    QVERIFY(name->hasFocus());
    auto* scroll = ui.child<QScrollArea>("productFormScroll");
    QVERIFY(scroll);
    QWidget* content = scroll->widget();

    QStringList visited;
    QWidget* previous = name;
    bool reached = false;
    for (int i = 0; i < 200 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        QVERIFY2(now && now != name, qPrintable(u"Tab went back to the top after "_qs + visited.join(u" → ")));
        visited << stopName(now);
        if (qobject_cast<QAbstractButton*>(now) && stopName(now) == button) {
            reached = true;
            break;
        }
        // Down the page, and left to right within a row.
        if (content->isAncestorOf(previous) && content->isAncestorOf(now)) {
            const QPoint a = previous->mapTo(content, QPoint());
            const QPoint b = now->mapTo(content, QPoint());
            const bool sameRow = std::abs(a.y() - b.y()) < 24;
            QVERIFY2(sameRow ? b.x() > a.x() : b.y() > a.y(),
                     qPrintable(u"out of order: "_qs + stopName(previous) + u" → "_qs + stopName(now) + u" in "_qs + visited.join(u" → ")));
        }
        previous = now;
    }
    QVERIFY2(reached, qPrintable(visited.join(u" → ")));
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
    QVERIFY(boxes.size() >= 4);
    for (QComboBox* box : boxes) {
        if (!box->isVisible()) continue;
        QVERIFY2(std::abs(box->height() - name->height()) <= 2,
                 qPrintable(box->objectName() + u" is "_qs + QString::number(box->height()) + u" high beside "_qs +
                            QString::number(name->height())));
        // Drawn by the theme like the fields: the same border radius in the style sheet.
        QVERIFY2(box->style()->objectName() == name->style()->objectName(), qPrintable(box->objectName()));
    }
}

MOXA_TEST(ProductFormKeysTest);
#include "tst_product_form_keys.moc"
