/*
 * Checks the roles helpers against sessions built from an owner flag and a set of permission
 * strings. roleOf ranks the session, canApprove reports approval rights, tabsFor builds the home
 * tab list, and canUseInventory gates stock work. Tabs are compared by their labels joined with
 * spaces, so each row names the whole expected order in one string.
 */
#include "app/core/roles.h"
#include "app/models/session.h"
#include "test_registry.h"

#include <QTest>

class RolesTest : public QObject {
    Q_OBJECT
private slots:
    void rolesAndTabs_data();
    void rolesAndTabs();
    void tabRecords();
    void noSession();
    void inventoryPermissions_data();
    void inventoryPermissions();
};

namespace {

// Only the owner flag and the permissions are set; every other Session field keeps its default.
// Duplicate permissions collapse in the set.
Session sessionWith(bool owner, const QStringList& permissions) {
    Session session;
    session.user.isOwner = owner;
    session.permissions = QSet<QString>(permissions.begin(), permissions.end());
    return session;
}

QStringList labels(const QList<HomeTab>& tabs) {
    QStringList out;
    for (const auto& tab : tabs) out << tab.label;
    return out;
}

// A broad permission set for the owner-flag row, mixing till, sales, stock, approval and dashboard
// permissions.
const QStringList kAll{
    QStringLiteral("pos.access"),          QStringLiteral("sales.view_own"),       QStringLiteral("sales.view_all"),
    QStringLiteral("stock.view"),          QStringLiteral("stock.adjust.approve"), QStringLiteral("sales.void.approve"),
    QStringLiteral("dashboard.executive"), QStringLiteral("dashboard.branch"),
};

}  // namespace

// These rows tie the role to the flags: the owner flag or dashboard.executive gives owner,
// dashboard.branch without them gives manager, and sessions with neither are sales reps. Only
// sales reps get a Sales tab, and only managers and owners get Approvals.
void RolesTest::rolesAndTabs_data() {
    QTest::addColumn<bool>("owner");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("canApprove");
    QTest::addColumn<QString>("tabs");
    const int salesRep = int(AppRole::salesRep);
    const int manager = int(AppRole::manager);
    const int owner = int(AppRole::owner);

    QTest::newRow("sales rep with the till, own sales and stock")
        << false << QStringList{"pos.access", "sales.view_own", "stock.view"} << salesRep << false
        << "Home Sell Sales Stock More";
    QTest::newRow("sales rep who sees all sales") << false << QStringList{"sales.view_all"} << salesRep << false << "Home Sales More";
    // canApprove is true here, yet the Approvals tab still does not appear for a sales rep.
    QTest::newRow("sales rep may approve voids but has no Approvals tab")
        << false << QStringList{"pos.access", "sales.void.approve"} << salesRep << true << "Home Sell More";
    QTest::newRow("sales rep without permissions") << false << QStringList{} << salesRep << false << "Home More";
    QTest::newRow("manager with no other permission") << false << QStringList{"dashboard.branch"} << manager << false << "Home More";
    // A manager gets Sell before Stock and no Sales tab, even with sales.view_all. This row also
    // expects canApprove.
    QTest::newRow("manager with everything")
        << false << QStringList{"dashboard.branch", "pos.access", "sales.view_all", "stock.take", "stock.transfer"} << manager
        << true << "Home Sell Stock Approvals More";
    QTest::newRow("manager approving returns, no stock")
        << false << QStringList{"dashboard.branch", "sales.return.approve"} << manager << true << "Home Approvals More";
    // The owner order differs from the manager order: Stock and Approvals come before Sell.
    QTest::newRow("owner flag with all permissions") << true << kAll << owner << true << "Home Stock Approvals Sell More";
    // dashboard.executive makes an owner without the flag. Like the manager, this owner gets no
    // Sales tab even with sales.view_own.
    QTest::newRow("executive dashboard makes an owner")
        << false << QStringList{"dashboard.executive", "dashboard.branch", "pos.access", "sales.view_own"} << owner << false
        << "Home Sell More";
    QTest::newRow("owner flag alone") << true << QStringList{} << owner << false << "Home More";
    QTest::newRow("owner approving transfers, products only")
        << true << QStringList{"stock.transfer.approve", "products.update"} << owner << true << "Home Stock Approvals More";
}

void RolesTest::rolesAndTabs() {
    QFETCH(bool, owner);
    QFETCH(QStringList, permissions);
    QFETCH(int, role);
    QFETCH(bool, canApprove);
    QFETCH(QString, tabs);
    const Session session = sessionWith(owner, permissions);
    QCOMPARE(int(roles::roleOf(session)), role);
    QCOMPARE(roles::canApprove(session), canApprove);
    QCOMPARE(labels(roles::tabsFor(&session)).join(QLatin1Char(' ')), tabs);
}

// The manager's tabs are Home, Sell, Stock, Approvals and More. The sales rep's tab at index 1 is
// Sales, and it is inserted at index 2 so that all six records can be checked field by field in
// one list. The label is compared first so a failure names the tab.
void RolesTest::tabRecords() {
    const Session session = sessionWith(false, {"dashboard.branch", "pos.access", "stock.view", "stock.transfer"});
    Session rep = sessionWith(false, {"sales.view_own"});
    auto tabs = roles::tabsFor(&session);
    tabs.insert(2, roles::tabsFor(&rep).at(1));  // the Sales tab
    const QList<HomeTab> expected{
        {"grid_view", "Home", "/", "grid_view"},
        {"point_of_sale", "Sell", "/pos", "point_of_sale"},
        {"receipt_long", "Sales", "/sales", "receipt_long"},
        {"inventory_2", "Stock", "/stock", "inventory_2"},
        {"task_alt", "Approvals", "/approvals", "task_alt"},
        {"menu", "More", "/more", "menu_open"},
    };
    QCOMPARE(tabs.size(), expected.size());
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        QCOMPARE(tabs[i].label, expected[i].label);
        QCOMPARE(tabs[i], expected[i]);
    }
    // The ranking: owner above manager above sales rep.
    QVERIFY(AppRole::salesRep < AppRole::manager && AppRole::manager < AppRole::owner);
}

// With no session, only Home and More are given and inventory is refused.
void RolesTest::noSession() {
    QCOMPARE(labels(roles::tabsFor(nullptr)), (QStringList{"Home", "More"}));
    QVERIFY(!roles::canUseInventory(nullptr));
}

// Each stock permission, and products.create or products.update alone, opens inventory.
// products.view, the till, sales and the executive dashboard do not.
void RolesTest::inventoryPermissions_data() {
    QTest::addColumn<QString>("permission");
    QTest::addColumn<bool>("inventory");
    for (const char* p : {"stock.view", "stock.adjust", "stock.adjust.approve", "stock.transfer", "stock.transfer.approve",
                          "stock.take", "products.create", "products.update"})
        QTest::newRow(p) << QString::fromLatin1(p) << true;
    for (const char* p : {"products.view", "pos.access", "sales.view_all", "dashboard.executive"})
        QTest::newRow(p) << QString::fromLatin1(p) << false;
}

void RolesTest::inventoryPermissions() {
    QFETCH(QString, permission);
    QFETCH(bool, inventory);
    const Session session = sessionWith(false, {permission});
    QCOMPARE(roles::canUseInventory(&session), inventory);
}

MOXA_TEST(RolesTest);
#include "tst_roles.moc"
