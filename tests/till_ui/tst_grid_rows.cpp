// The till's product grid as assistive technology meets it: a list of every product listed, each
// tile an item at its place among them, whose "Press" sells it exactly as Return on it does (a
// switch or a voice control has no other way to sell).
#include "accessible_tree.h"
#include "app/features/pos/pos_screen.h"
#include "kit/ui/keyed_list_view.h"
#include "list_rows.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QTest>

class GridRowsTest : public QObject {
    Q_OBJECT
private slots:
    void everyTileIsAnItemOfTheList();
    void aTilesPressSellsItAsReturnDoes_data();
    void aTilesPressSellsItAsReturnDoes();
};

namespace {

struct GridTill : till_ui_test::SalesTill {
    QAccessibleInterface* products() { return kit_test::findAccessible(window.get(), QAccessible::List, u"Products"_qs); }
};

}  // namespace

void GridRowsTest::everyTileIsAnItemOfTheList() {
    GridTill till;
    QVERIFY(till.openSales());
    QAccessibleInterface* list = till.products();
    QVERIFY(list);
    const QStringList rows = kit_test::listRows(till.window.get(), u"productGrid"_qs);
    QVERIFY(rows.size() >= 3);
    // "N of M": as many items as tiles, each at its place, named as the tile.
    QCOMPARE(list->childCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QAccessibleInterface* item = list->child(i);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), rows[i]);
        QCOMPARE(list->indexOfChild(item), i);
        QCOMPARE(kit_test::actionsOf(item), QStringList{QAccessibleActionInterface::pressAction()});
    }
}

void GridRowsTest::aTilesPressSellsItAsReturnDoes_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Return on the tile") << "return";
    QTest::newRow("a reader's press") << "press";
}

void GridRowsTest::aTilesPressSellsItAsReturnDoes() {
    QFETCH(QString, how);
    GridTill till;
    QVERIFY(till.openSales());
    const int place = kit_test::rowStartingWith(till.window.get(), u"productGrid"_qs, u"Sugar, "_qs);
    QVERIFY(place >= 0);
    auto* grid = static_cast<kit::ui::KeyedListView*>(kit_test::listNamed(till.window.get(), u"productGrid"_qs));
    grid->setFocus();
    QCOMPARE(till.quantityOf(102), 0.0);
    if (how == u"return") {
        grid->setCurrentRow(place);
        QTest::keyClick(grid, Qt::Key_Return);
    } else {
        QVERIFY(kit_test::activate(till.products()->child(place)));
    }
    QVERIFY(kit_test::pumpUntil([&] { return till.quantityOf(102) == 1.0; }));
    // The keyboard stands on the tile sold, and the tile says what the cart holds.
    QCOMPARE(grid->currentRow(), place);
    QVERIFY(kit_test::pumpUntil([&] { return till.products()->child(place)->text(QAccessible::Name).contains(u"1 in the cart"_qs); }));
}

MOXA_TEST(GridRowsTest);
#include "tst_grid_rows.moc"
