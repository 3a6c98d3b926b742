/*
 * Tests the More menu by showing a MoreScreen on a signed-in fixture built from a fake service's
 * "me" answer, then checking which tiles appear, what they say and where a press leads.
 * more_test::tilesOf reports tiles as "Section/Title" strings in screen order, so each list
 * comparison checks both the section and the order. Data-driven tests pair a _data function, which
 * declares columns and rows, with a test that fetches them. Several tests change providers in the
 * fixture's container after the menu shows (unread count, latest app, app lock) to check that the
 * menu redraws from them.
 */
#include "app/core/app_update.h"
#include "app/core/providers.h"
#include "app/features/account/about_screen.h"
#include "app/features/home/more_screen.h"
#include "app/features/home/notifications_screen.h"
#include "app/features/account/profile_screen.h"
#include "app/features/account/reports_screen.h"
#include "app/features/business/customers_screen.h"
#include "app/features/business/sales_screen.h"
#include "app/router.h"
#include "kit/nav/router.h"
#include "app/features/hotel/front_desk_screen.h"
#include "app/features/inventory/product_form_screen.h"
#include "app/features/pos/register_screen.h"
#include "app/features/support/support_chat_screen.h"
#include "accessible_tree.h"
#include "more_fixture.h"
#include "test_registry.h"

#include <QPushButton>
#include <typeinfo>

using more_test::SignedIn;

namespace {

// Keeps only the permission-driven sections by dropping every "Account/" and "App/" tile, which
// accountAndAppAlwaysShow checks on its own. The order from tilesOf is kept, so a row's expected
// list must follow the menu's layout.
QStringList menuSections(QWidget* menu) {
    QStringList out;
    for (const QString& tile : more_test::tilesOf(menu))
        if (!tile.startsWith(u"Account/") && !tile.startsWith(u"App/")) out << tile;
    return out;
}

// Returns a reference, so writes through it edit the "me" answer in place before the fixture is
// built. boost::json's operator[] inserts a null for a missing key, and as_object throws if the
// value is not an object.
boost::json::object& objectAt(boost::json::object& json, const char* key) { return json[key].as_object(); }

}  // namespace

class MoreMenuTest : public QObject {
    Q_OBJECT
private slots:
    // A failed QVERIFY here stops the whole class, because every test needs the bundled data. The
    // light theme is the default that menuInTheDark restores.
    void initTestCase() {
        QVERIFY(more_test::useBundleData());
        more_test::applyTheme(false);
    }

    // Each row sets the permissions, the owner flag and the business type on the "me" answer, and
    // gives the tiles expected in the Sell, Stock, Business and On the web sections, in order.
    void tilesFollowRoleAndPermissions_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("businessType");
        QTest::addColumn<QStringList>("expected");  // the Sell, Stock, Business and On the web tiles
        // Holds both hotel.front_desk and restaurant.kitchen, but the owner row runs as a store
        // and expects neither Front desk nor Kitchen orders. The business type gates those tiles
        // as well as the permissions.
        const QStringList all{"pos.access", "registers.use", "sales.view_own", "sales.view_all", "sales.return",
                              "stock.view", "stock.adjust", "stock.transfer", "stock.take", "products.create",
                              "customers.view", "expenses.view", "reports.sales", "purchases.view", "hotel.front_desk",
                              "restaurant.kitchen", "settings.manage"};

        // pos.access alone brings Offline sales and Receipt printer but not Cash register. In the
        // hotel row, Cash register comes from registers.use.
        QTest::newRow("sales rep: till, own sales, stock") << QStringList{"pos.access", "sales.view_own", "stock.view"} << false
                                                           << "store"
                                                           << QStringList{"Sell/Offline sales", "Sell/Receipt printer",
                                                                          "Stock/Stock levels"};
        // With every permission, the tiles come out in a fixed order across all four sections.
        // This row is also the only one that takes a snapshot.
        QTest::newRow("owner with everything in a store")
            << all << true << "store"
            << QStringList{"Sell/Cash register",      "Sell/Offline sales",   "Sell/Receipt printer", "Stock/Stock levels",
                           "Stock/Adjustments",       "Stock/Transfers",      "Stock/Stock take",     "Stock/New product",
                           "Business/Sales history",  "Business/Returns",     "Business/Customers",   "Business/Expenses",
                           "Business/Reports",        "On the web/Purchases"};
        // dashboard.branch adds no tile of its own. Only customers.view shows here.
        QTest::newRow("manager without the till") << QStringList{"dashboard.branch", "customers.view"} << false << "store"
                                                  << QStringList{"Business/Customers"};
        // sales.view_all shows "Sales history", while sales.view_own in the next row shows "My
        // sales" instead.
        QTest::newRow("manager with all sales") << QStringList{"dashboard.branch", "pos.access", "sales.view_all"} << false
                                                << "store"
                                                << QStringList{"Sell/Offline sales", "Sell/Receipt printer",
                                                               "Business/Sales history"};
        QTest::newRow("manager with own sales") << QStringList{"dashboard.branch", "sales.view_own"} << false << "store"
                                                << QStringList{"Business/My sales"};
        // A hotel without hotel.manage gets no Front desk tile. Cash register still follows
        // registers.use.
        QTest::newRow("hotel without front desk rights") << QStringList{"registers.use"} << false << "hotel"
                                                         << QStringList{"Sell/Cash register"};
        QTest::newRow("hotel front desk") << QStringList{"hotel.manage"} << false << "hotel"
                                          << QStringList{"Sell/Front desk"};
        // Kitchen rights show nothing in a store: Kitchen orders needs a restaurant business and
        // restaurant.manage, as the next row shows.
        QTest::newRow("kitchen rights in a store") << QStringList{"restaurant.kitchen"} << false << "store" << QStringList{};
        QTest::newRow("restaurant kitchen") << QStringList{"restaurant.manage"} << false << "restaurant"
                                            << QStringList{"Sell/Kitchen orders"};
        // An approve permission alone is enough to show the matching Stock or Business tile.
        QTest::newRow("approving adjustments only") << QStringList{"stock.adjust.approve"} << false << "store"
                                                    << QStringList{"Stock/Adjustments"};
        QTest::newRow("approving transfers and returns")
            << QStringList{"stock.transfer.approve", "sales.return.approve"} << false << "store"
            << QStringList{"Stock/Transfers", "Business/Returns"};
        // products.update does not bring "New product", and no Stock header is left without tiles,
        // so the expected list is empty.
        QTest::newRow("products.update alone: no empty section") << QStringList{"products.update"} << false << "store"
                                                                 << QStringList{};
        QTest::newRow("financial reports") << QStringList{"reports.financial"} << false << "store"
                                           << QStringList{"Business/Reports"};
        QTest::newRow("nothing at all") << QStringList{} << false << "store" << QStringList{};
    }

    // Fetches the row, patches the owner flag and business type into the "me" answer, then signs
    // in and compares only the permission-driven sections.
    void tilesFollowRoleAndPermissions() {
        QFETCH(QStringList, permissions);
        QFETCH(bool, owner);
        QFETCH(QString, businessType);
        QFETCH(QStringList, expected);
        auto me = more_test::meWith(permissions);
        objectAt(me, "user")["is_owner"] = owner;
        objectAt(me, "business")["type"] = kit::json::fromQString(businessType);
        SignedIn s(me);
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        QCOMPARE(menuSections(menu), expected);
        // The snapshot is keyed to the data tag by its exact text, so renaming that row silently
        // drops the snapshot.
        if (QByteArray(QTest::currentDataTag()) == "owner with everything in a store")
            s.snapshot(QStringLiteral("more_menu_owner"), 1900);
    }

    // Runs with the fixture's default "me" answer. The Account and App sections must show whatever
    // the permissions are.
    void accountAndAppAlwaysShow() {
        SignedIn s;
        // The installed "1.0.6+17" is shown below as "Version 1.0.6 (17)": the part after "+"
        // becomes the build number in parentheses.
        s.installVersion(QStringLiteral("1.0.6+17"));
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        // The version is read asynchronously, and until it arrives the description is just
        // "Version " (see versionIsEmptyWhileRead). The wait keeps the checks below from racing
        // that read.
        QVERIFY(s.app.waitFor([&] { return more_test::tileTitled(menu, QStringLiteral("About"))->descriptionText()->text() != u"Version "; }));

        const QStringList tiles = more_test::tilesOf(menu);
        // QStringList::filter keeps entries that contain the text, in screen order. With the
        // default answer, no help tile sits among them.
        QCOMPARE(tiles.filter(QStringLiteral("Account/")),
                 (QStringList{"Account/Corner Shop", "Account/Notifications", "Account/Open the web app", "Account/Sign out"}));
        QCOMPARE(tiles.filter(QStringLiteral("App/")), (QStringList{"App/About", "App/Update app"}));
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("Corner Shop"))->descriptionText()->text(), QStringLiteral("Main"));
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("About"))->descriptionText()->text(), QStringLiteral("Version 1.0.6 (17)"));
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("Update app"))->descriptionText()->text(),
                 QStringLiteral("You have the latest version"));
        // With no newer build known, the Update tile carries no badge at all, rather than a badge
        // showing 0.
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("Update app"))->badgePill(), nullptr);
        // The footer reuses the same version text as the About tile.
        QCOMPARE(menu->findChild<QLabel*>(QStringLiteral("versionFooter"))->text(), QStringLiteral("Shopwise 1.0.6 (17)"));
        // Neither an e-mail nor a role from the service: the role follows the permissions.
        QCOMPARE(menu->findChild<QLabel*>(QStringLiteral("rolePill"))->text(), QStringLiteral("Sales Rep"));
        // A tile that opens a link outside the app shows the open-in-new icon. A tile that pushes
        // a page shows a chevron.
        QVERIFY(more_test::tileTitled(menu, QStringLiteral("Open the web app"))->arrow() == kit::ui::Icon::OpenInNew);
        QVERIFY(more_test::tileTitled(menu, QStringLiteral("Notifications"))->arrow() == kit::ui::Icon::ChevronRight);
        s.snapshot(QStringLiteral("more_menu_sales_rep"), 1300);
    }

    // No installVersion call here, so the version lookup never finishes. The About tile and the
    // footer then keep their fixed text with an empty version after it.
    void versionIsEmptyWhileRead() {
        SignedIn s;  // no version block: the lookup keeps trying
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("About"))->descriptionText()->text(), QStringLiteral("Version "));
        QCOMPARE(menu->findChild<QLabel*>(QStringLiteral("versionFooter"))->text(), QStringLiteral("Shopwise "));
    }

    // The role sent by the service wins even over dashboard.executive. Without one, the owner flag
    // or the executive dashboard gives "CEO / Owner", and the branch dashboard gives "Manager".
    void roleText_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the service's own word") << "Cashier" << QStringList{"dashboard.executive"} << false << "Cashier";
        QTest::newRow("owner flag") << "" << QStringList{} << true << "CEO / Owner";
        QTest::newRow("executive dashboard") << "" << QStringList{"dashboard.executive"} << false << "CEO / Owner";
        QTest::newRow("branch dashboard") << "" << QStringList{"dashboard.branch"} << false << "Manager";
    }

    void roleText() {
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(bool, owner);
        QFETCH(QString, expected);
        auto me = more_test::meWith(permissions);
        objectAt(me, "user")["role"] = kit::json::fromQString(role);
        objectAt(me, "user")["is_owner"] = owner;
        // An e-mail is set on every row, so the card must show it, unlike the default answer in
        // accountAndAppAlwaysShow.
        objectAt(me, "user")["email"] = "ada@example.com";
        SignedIn s(me);
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        QCOMPARE(menu->findChild<QLabel*>(QStringLiteral("rolePill"))->text(), expected);
        QVERIFY(kit_test::findByName(menu, QStringLiteral("ada@example.com")));
    }

    // A click at the centre of the user card pushes the profile. A depth of 2 means the menu with
    // the profile on top.
    void cardOpensTheProfile() {
        SignedIn s;
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        auto* card = menu->findChild<QWidget*>(QStringLiteral("userCard"));
        kit_test::clickAt(card, card->rect().center());
        s.settle();
        QCOMPARE(s.host->depth(), 2);
        QVERIFY(dynamic_cast<ProfileScreen*>(s.host->top()));
    }

    // The expected page is stored as typeid(...).name(). The test compares that to the pushed
    // widget's dynamic type, so a subclass of the expected screen would fail the row.
    void tilesOpenTheirPages_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("front desk") << "Front desk" << QByteArray(typeid(FrontDeskScreen).name());
        QTest::newRow("cash register") << "Cash register" << QByteArray(typeid(RegisterScreen).name());
        QTest::newRow("new product") << "New product" << QByteArray(typeid(ProductFormScreen).name());
        QTest::newRow("sales history") << "Sales history" << QByteArray(typeid(SalesScreen).name());
        QTest::newRow("customers") << "Customers" << QByteArray(typeid(CustomersScreen).name());
        QTest::newRow("reports") << "Reports" << QByteArray(typeid(ReportsScreen).name());
        QTest::newRow("notifications") << "Notifications" << QByteArray(typeid(NotificationsScreen).name());
        QTest::newRow("about") << "About" << QByteArray(typeid(AboutScreen).name());
    }

    // Pushed on the menu's own stack: going back returns to the menu.
    void tilesOpenTheirPages() {
        QFETCH(QString, title);
        QFETCH(QByteArray, page);
        // One permission set and a hotel business together make every tile in the data rows
        // visible in the same menu. Notifications and About show regardless.
        auto me = more_test::meWith({"dashboard.branch", "hotel.front_desk", "registers.use", "products.create", "sales.view_all",
                                     "customers.view", "reports.inventory"});
        objectAt(me, "business")["type"] = "hotel";
        SignedIn s(me);
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        QVERIFY(more_test::pressTile(menu, title));
        s.settle();
        QCOMPARE(s.host->depth(), 2);
        // typeid on the dereferenced QWidget gives the dynamic type, because QWidget is
        // polymorphic.
        QCOMPARE(QByteArray(typeid(*s.host->top()).name()), page);
        // After the pop, the top is the same menu pointer: the page was pushed on the host's stack
        // and the menu was not rebuilt.
        s.host->pop();
        s.settle();
        QCOMPARE(s.host->top(), menu);
    }

    // Routes "/", "/stock" and "/pos" each build a plain QWidget. The test then checks the
    // router's location, not the page it built.
    void homeRoutesAreGoneTo() {
        // A router of its own, without the sign-in redirects, shows where the tile goes.
        kit::RouterConfig config;
        for (const char* path : {"/", "/stock", "/pos"})
            config.routes.push_back(kit::Route{QString::fromLatin1(path), [](const kit::RouteMatch&) { return new QWidget; }});
        auto ownRouter = std::make_shared<kit::Router>(std::move(config));
        SignedIn s(more_test::meWith({"stock.view"}));
        // The provider override puts the test's router in place of the app's. Without the sign-in
        // redirects, the location after the press stays exactly where the tile sent it.
        QVERIFY(s.start({900, 1500}, {router::routerProvider.overrideWithValue(ownRouter)}));
        auto* menu = s.show(new MoreScreen(s.container()));
        QVERIFY(more_test::pressTile(menu, QStringLiteral("Stock levels")));
        QCOMPARE(ownRouter->location().path, QStringLiteral("/stock"));
        // Going to a home route changes the router's location and pushes nothing on the menu's
        // host.
        QCOMPARE(s.host->depth(), 1);
    }

    // Chat outranks both links, the chat link outranks the phone, and a phone alone is described
    // by its own number and opens as a tel: URL. With nothing offered, there is no tile.
    void helpTile_data() {
        QTest::addColumn<bool>("chat");
        QTest::addColumn<QString>("whatsapp");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("description");  // empty: no help tile
        QTest::addColumn<QString>("opens");        // the link handed to the system, empty for none
        QTest::newRow("chat wins over the links") << true << "https://wa.me/2348000000" << "+234 800" << "Ask the assistant or talk to the Shopwise team" << "";
        QTest::newRow("WhatsApp") << false << "https://wa.me/2348000000" << "+234 800" << "Chat with Shopwise on WhatsApp"
                                  << "https://wa.me/2348000000";
        QTest::newRow("phone only") << false << "" << "+2348000" << "+2348000" << "tel:+2348000";
        QTest::newRow("nothing to offer") << false << "" << "" << "" << "";
    }

    void helpTile() {
        QFETCH(bool, chat);
        QFETCH(QString, whatsapp);
        QFETCH(QString, phone);
        QFETCH(QString, description);
        QFETCH(QString, opens);
        auto me = kit_test::meAnswer();
        auto& platform = objectAt(me, "platform");
        platform["support_chat"] = chat;
        // Keys are added only when the row gives a value, so the empty rows test a missing key
        // rather than an empty string.
        if (!whatsapp.isEmpty()) platform["whatsapp_url"] = kit::json::fromQString(whatsapp);
        if (!phone.isEmpty()) platform["support_phone"] = kit::json::fromQString(phone);
        SignedIn s(me);
        QVERIFY(s.start());
        // The catcher is created before the menu shows and any tile is pressed, so it records
        // every URL handed to the system during the test.
        more_test::UrlCatcher links;
        auto* menu = s.show(new MoreScreen(s.container()));

        MenuTile* help = more_test::tileTitled(menu, QStringLiteral("Help & support"));
        if (description.isEmpty()) {
            QCOMPARE(help, nullptr);
            return;
        }
        QVERIFY(help);
        // Exactly one help tile, and it sits in the Account section.
        QCOMPARE(more_test::tilesOf(menu).count(QStringLiteral("Account/Help & support")), 1);
        QCOMPARE(help->descriptionText()->text(), description);
        QVERIFY(more_test::pressTile(menu, QStringLiteral("Help & support")));
        s.settle();
        // Chat pushes the support chat screen and opens no link. Otherwise exactly one URL is
        // handed over and nothing is pushed.
        if (chat) {
            QVERIFY(dynamic_cast<SupportChatScreen*>(s.host->top()));
            QVERIFY(links.opened.isEmpty());
        } else {
            QCOMPARE(links.opened, QList<QUrl>{QUrl(opens)});
            QCOMPARE(s.host->depth(), 1);
        }
    }

    // Both tiles open the service's own URL plus a path, in the order pressed, and neither pushes
    // a page.
    void webPagesOpenOutside() {
        auto me = more_test::meWith({"purchases.view"});
        SignedIn s(me);
        QVERIFY(s.start());
        more_test::UrlCatcher links;
        auto* menu = s.show(new MoreScreen(s.container()));
        QVERIFY(more_test::pressTile(menu, QStringLiteral("Purchases")));
        QVERIFY(more_test::pressTile(menu, QStringLiteral("Open the web app")));
        QCOMPARE(links.opened, (QList<QUrl>{QUrl(s.app.service.url() + QStringLiteral("/purchases")),
                                             QUrl(s.app.service.url() + QStringLiteral("/dashboard"))}));
    }

    // Without a PIN, the menu offers no Lock screen tile. Pressing the tile once it shows sets
    // appLockProvider to true.
    void lockNowLocks() {
        SignedIn s;
        QVERIFY(s.start());
        auto& lock = s.container().notifier(app_lock::appLockProvider);
        QCOMPARE(s.container().read(app_lock::appLockProvider), false);
        auto* menu = s.show(new MoreScreen(s.container()));
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("Lock screen")), nullptr);

        // A PIN set elsewhere shows the tile the next time the menu is drawn.
        s.app.prefs->values[QStringLiteral("pin_lock")] = true;
        QVERIFY(lock.enabled());
        menu = s.show(new MoreScreen(s.container()));
        MenuTile* tile = more_test::tileTitled(menu, QStringLiteral("Lock screen"));
        QVERIFY(tile);
        QCOMPARE(tile->descriptionText()->text(), QStringLiteral("Stepping away? Lock the app until your PIN or fingerprint"));
        QVERIFY(more_test::pressTile(menu, QStringLiteral("Lock screen")));
        QCOMPARE(s.container().read(app_lock::appLockProvider), true);
    }

    // The lock settings are read each time the menu shows: a PIN set on a page pushed from the menu
    // (the profile) offers "Lock screen" as soon as the menu is back, and a screen reader's press
    // of it locks; turned off elsewhere, the tile has gone when the menu shows again.
    void lockTileFollowsOnReturn() {
        // The check goes through the accessibility tree, so it covers what a screen reader finds,
        // not only the widget tree.
        SignedIn s;
        QVERIFY(s.start());
        auto& lock = s.container().notifier(app_lock::appLockProvider);
        auto* menu = s.show(new MoreScreen(s.container()));
        QVERIFY(!kit_test::findAccessible(s.window.get(), QStringLiteral("Lock screen")));

        // A plain widget is pushed over the menu, so the PIN changes while the menu is hidden.
        s.host->push(new QWidget);
        s.settle();
        kit_test::await(lock.setPin(QStringLiteral("2580")));
        QVERIFY(lock.enabled());
        s.host->pop();
        s.settle();
        QCOMPARE(s.host->top(), menu);
        // The accessible button's name joins the title and the description with ", ". The search
        // matches that whole name.
        QAccessibleInterface* tile = kit_test::findAccessible(s.window.get(), QAccessible::Button,
                                                              QStringLiteral("Lock screen, Stepping away? Lock the app until your PIN or fingerprint"));
        QVERIFY(tile);
        // Activation through the accessibility interface must lock, the same as a click.
        QVERIFY(kit_test::activate(tile));
        QCOMPARE(s.container().read(app_lock::appLockProvider), true);
        QVERIFY(!kit_test::await(lock.unlockWithPin(QStringLiteral("2580"))));

        s.host->push(new QWidget);
        s.settle();
        // std::nullopt turns the PIN off. When the menu shows again after the pop, the tile is
        // gone.
        kit_test::await(lock.setPin(std::nullopt));
        QVERIFY(!lock.enabled());
        s.host->pop();
        s.settle();
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("Lock screen")), nullptr);
    }

    // Covers three ways out of the sign-out question: Cancel, a tap outside the card, and
    // confirming. Only the last one may send auth/logout.
    void signOutAsksFirst() {
        SignedIn s;
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));

        QVERIFY(more_test::pressTile(menu, QStringLiteral("Sign out")));
        s.settle();
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("Sign out?")));
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("You will need your password to sign in again on this device.")));
        s.snapshot(QStringLiteral("more_sign_out_question"), 1500);
        QVERIFY(kit_test::press(s.host, QStringLiteral("Cancel")));
        s.settle();
        QCOMPARE(s.app.service.count("POST", QStringLiteral("auth/logout")), 0);
        // After Cancel, the session is still there and no logout request was sent.
        QVERIFY(s.app.session());

        // Dismissed by a tap beside the card: nothing either.
        QVERIFY(more_test::pressTile(menu, QStringLiteral("Sign out")));
        s.settle();
        // A click near the corner, away from the card, dismisses the question with nothing sent.
        kit_test::clickAt(s.host, QPoint(5, 5));
        s.settle();
        QCOMPARE(s.app.service.count("POST", QStringLiteral("auth/logout")), 0);

        QVERIFY(more_test::pressTile(menu, QStringLiteral("Sign out")));
        s.settle();
        QVERIFY(kit_test::press(s.host, QStringLiteral("Sign out")));
        // Both waits are needed: the session goes first and the logout request follows, as
        // signOutDoesNotWaitForTheService shows.
        QVERIFY(s.app.waitFor([&] { return !s.app.session(); }));
        QVERIFY(s.app.waitFor([&] { return s.app.service.count("POST", QStringLiteral("auth/logout")) == 1; }));
        // The stored token is removed from the secure store as well as the session.
        QVERIFY(!s.app.secure->values.contains(QStringLiteral("auth_token")));
        s.settle();
        // With nobody signed in, the menu empties every section, Account and App included.
        QVERIFY(more_test::tilesOf(menu).isEmpty());  // nobody signed in: nothing to offer
    }

    // The client forgets the session as soon as the user confirms; the service hears of it after,
    // and its answer is not waited for.
    void signOutDoesNotWaitForTheService() {
        // clear removes the fixture's default logout answer before on installs a 204 that is held.
        // The request can then be seen in flight while its answer waits.
        SignedIn s;
        auto hold = kit_test::Hold::make();
        s.app.service.clear("POST", QStringLiteral("auth/logout"));
        s.app.service.on("POST", QStringLiteral("auth/logout"), kit_test::Answer::empty(204).heldBy(hold));
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        QVERIFY(more_test::pressTile(menu, QStringLiteral("Sign out")));
        s.settle();
        QVERIFY(kit_test::press(s.host, QStringLiteral("Sign out")));
        // Waits only until the request has been sent, not answered. Every check below runs while
        // the service has not replied.
        QVERIFY(hold->waitForRequest());

        // The session, the secure token, the saved session JSON and the API client's token are all
        // cleared before any answer.
        QVERIFY(!s.app.session());
        QVERIFY(!s.app.secure->values.contains(QStringLiteral("auth_token")));
        QVERIFY(!s.app.prefs->values.contains(QStringLiteral("session_json")));
        QVERIFY(!s.app.api->token());
        s.settle();
        QVERIFY(more_test::tilesOf(menu).isEmpty());
        // The logout request still carried the token that was just forgotten, so the header was
        // set before the client cleared it.
        QCOMPARE(s.app.service.requests("POST", QStringLiteral("auth/logout")).first().header("Authorization"),
                 QByteArray("Bearer tok-1"));
        // Releasing the answer lets the held request finish before the fixture goes out of scope.
        hold->release();
    }

    // Each row sets two things: whether the default two branches are kept, and whether
    // settings.manage is granted.
    void businessSheet_data() {
        QTest::addColumn<bool>("twoBranches");
        QTest::addColumn<bool>("mayEdit");
        QTest::newRow("two branches, may edit") << true << true;
        QTest::newRow("one branch, may not edit") << false << false;
    }

    void businessSheet() {
        QFETCH(bool, twoBranches);
        QFETCH(bool, mayEdit);
        // settings.manage is the only permission that controls the "Edit business details" action
        // in this test.
        auto me = more_test::meWith(mayEdit ? QStringList{"settings.manage"} : QStringList{});
        auto& business = objectAt(me, "business");
        business["phone"] = "+234 1 555 0100";
        // The address key is present with an empty value, and the sheet shows no row for it. Phone
        // and tax number do show.
        business["address"] = "";  // present but empty: no row
        business["tax_number"] = "TIN-778";
        // Replaces the branch list with a single branch. "Switch branch" then disappears, because
        // it needs more than one branch.
        if (!twoBranches) me["branches"] = boost::json::array{{{"id", 1}, {"name", "Main"}}};
        SignedIn s(me);
        QVERIFY(s.start());
        more_test::UrlCatcher links;
        auto* menu = s.show(new MoreScreen(s.container()));

        QVERIFY(more_test::pressTile(menu, QStringLiteral("Corner Shop")));
        s.settle();
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("businessName")));
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("Main")));
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("+234 1 555 0100")));
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("Tax number TIN-778")));
        QCOMPARE(kit_test::findByName(s.host, QStringLiteral("Switch branch")) != nullptr, twoBranches);
        QCOMPARE(kit_test::findByName(s.host, QStringLiteral("Edit business details")) != nullptr, mayEdit);
        // Rows without edit rights stop here, so the snapshot and the edit and switch steps run
        // only for the full row.
        if (!mayEdit) return;
        s.snapshot(QStringLiteral("more_business_sheet"), 1500);

        QVERIFY(kit_test::press(s.host, QStringLiteral("Edit business details")));
        s.settle();
        // Depth 1 means the sheet closed before the settings page was handed to the system as an
        // outside link.
        QCOMPARE(s.host->depth(), 1);  // the sheet closed first
        QCOMPARE(links.opened, QList<QUrl>{QUrl(s.app.service.url() + QStringLiteral("/settings/profile"))});

        QVERIFY(more_test::pressTile(menu, QStringLiteral("Corner Shop")));
        s.settle();
        // Switching branch replaces the sheet with a branch picker rather than stacking on it, so
        // the depth stays 2.
        QVERIFY(kit_test::press(s.host, QStringLiteral("Switch branch")));
        s.settle();
        // The business sheet gave way to the branch picker.
        QCOMPARE(s.host->depth(), 2);
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("Depot")));
    }

    // The unread count in the "me" answer seeds the Notifications badge. Setting the provider to 0
    // then removes the badge rather than showing 0.
    void badgesFollowCounts() {
        auto me = kit_test::meAnswer();
        me["unread_notifications"] = 3;
        SignedIn s(me);
        s.installVersion(QStringLiteral("1.0.6+17"));
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("Notifications"))->badgePill()->text(), QStringLiteral("3"));

        s.container().notifier(notifications_screen::unreadProvider).set(0);
        s.settle();
        QCOMPARE(more_test::tileTitled(menu, QStringLiteral("Notifications"))->badgePill(), nullptr);

        // A newer Windows build: "Update app" offers it with a badge of 1.
        LatestApp latest;
        latest.version = QStringLiteral("1.1.0");
        latest.build = 31;
        latest.windowsVersion = QStringLiteral("1.1.0");
        latest.windowsUrl = QStringLiteral("https://downloads.example.com/setup.exe");
        s.container().notifier(app_update::latestAppProvider).set(latest);
        // updateAvailableProvider is derived from the latest app asynchronously, so the test waits
        // for it before reading the tile.
        QVERIFY(s.app.waitFor([&] { return s.container().read(app_update::updateAvailableProvider); }));
        s.settle();
        MenuTile* update = more_test::tileTitled(menu, QStringLiteral("Update app"));
        QCOMPARE(update->descriptionText()->text(), QStringLiteral("Version 1.1.0 (31) is available"));
        QCOMPARE(update->badgePill()->text(), QStringLiteral("1"));
    }

    // With no newer build offered, the Update tile pushes the About page instead of starting an
    // update.
    void updateWithoutOfferOpensAbout() {
        SignedIn s;
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        QVERIFY(more_test::pressTile(menu, QStringLiteral("Update app")));
        s.settle();
        QVERIFY(dynamic_cast<AboutScreen*>(s.host->top()));
    }

    // The theme is process-wide, so it is switched to dark before the fixture starts and back to
    // light at the end for the tests that follow.
    void menuInTheDark() {
        more_test::applyTheme(true);
        SignedIn s(more_test::meWith({"pos.access", "stock.view", "customers.view", "purchases.view"}));
        s.installVersion(QStringLiteral("1.0.6+17"));
        QVERIFY(s.start());
        auto* menu = s.show(new MoreScreen(s.container()));
        QVERIFY(ui::currentTheme().isDark());
        // Four permissions make sure the dark snapshot has at least one permission-driven section.
        QVERIFY(!menuSections(menu).isEmpty());
        s.snapshot(QStringLiteral("more_menu_dark"), 1500);
        more_test::applyTheme(false);
    }
};

// Q_OBJECT in a .cpp file needs the generated .moc included in the same file, after the class.
MOXA_TEST(MoreMenuTest);
#include "tst_more_menu.moc"
