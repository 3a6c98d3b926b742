// The home shell: the tabs of each role, switching and pushing inside it, the banners, the update
// prompt once per build, the PIN offer once between sign-outs, and the branch picker.
#include "app/core/app_update.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/features/auth/pin_setup_screen.h"
#include "app/features/home/branch_picker.h"
#include "app/features/home/home_shell.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/offline_banner.h"
#include "accessible_tree.h"
#include "await.h"
#include "kit/overlay/modal.h"
#include "kit/ui/tap_card.h"
#include "shell_fixture.h"
#include "snapshot.h"
#include "test_registry.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

// Collects the tab labels from the shell's tab model in their order, so comparisons against the
// expected lists also check the order.
QStringList tabLabels(const HomeShell* shell) {
    QStringList labels;
    for (const HomeTab& tab : shell->tabs()) labels << tab.label;
    return labels;
}

// Collects the texts of the tab buttons actually built, so a test can check that the buttons match
// the model that tabLabels reads.
QStringList buttonTexts(const HomeShell* shell) {
    QStringList texts;
    for (const QToolButton* button : shell->tabButtons()) texts << button->text();
    return texts;
}

// Only the build number varies, so two calls with 31 and 32 share a version and differ only by
// build. The notes carry leading spaces and a trailing newline, while the prompt test expects
// plain "Faster sales.", so the prompt is checked to show them trimmed.
LatestApp publishedBuild(qint64 build) {
    LatestApp latest;
    latest.version = QStringLiteral("1.2.0");
    latest.build = build;
    latest.notes = QStringLiteral("  Faster sales.\n");
    latest.windowsVersion = QStringLiteral("1.2.0");
    // An https address for the Windows build, so the build can count as an available update;
    // InsecureUpdateTest shows that an http address makes it count as none.
    latest.windowsUrl = QStringLiteral("https://example.com/setup.exe");
    return latest;
}

// Runs the given task to its end and then sets the shared flag, so a test can spawn the branch
// picker and poll for its finish; the shared_ptr keeps the flag alive for as long as the coroutine
// holds it.
QCoro::Task<> raiseWhenDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// Signed in and at home with the installed version known, so that a published build can count as
// newer.
bool startAtHome(shell_test::ShellApp& s) {
    s.signedIn();
    s.start();
    // The wait runs only once home is reached, because && short-circuits; a false result from
    // either step fails the caller's QVERIFY.
    return s.reachHome() && s.f.waitFor([&] { return s.container().read(app_update::installedAppProvider).hasValue(); });
}

// The question on top of the root navigator, if any.
kit::Dialog* openDialog(const shell_test::ShellApp& s) { return qobject_cast<kit::Dialog*>(s.app->host()->top()); }

}  // namespace

// Checks which tabs each role gets, the accessible tab actions, the switch between rail and bottom
// bar at a width of 720, and how tab switches and pushes stay within one shell.
class ShellTabsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the permissions, the owner flag and the tabs expected in order. The rows
    // expect an owner to get Stock and Approvals ahead of Sell, and "sales.void.approve" alone to
    // add no Approvals tab.
    void tabsFollowTheRole_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("sales rep") << QStringList{"pos.access", "sales.view_own", "stock.view"} << false
                                   << QStringList{"Home", "Sell", "Sales", "Stock", "More"};
        QTest::newRow("sales rep who approves voids") << QStringList{"pos.access", "sales.void.approve"} << false
                                                      << QStringList{"Home", "Sell", "More"};
        QTest::newRow("owner") << QStringList{"pos.access", "sales.view_all", "stock.view", "stock.transfer"} << true
                               << QStringList{"Home", "Stock", "Approvals", "Sell", "More"};
        QTest::newRow("manager") << QStringList{"dashboard.branch", "pos.access", "stock.take", "sales.return.approve"}
                                 << false << QStringList{"Home", "Sell", "Stock", "Approvals", "More"};
        QTest::newRow("manager with nothing else") << QStringList{"dashboard.branch"} << false << QStringList{"Home", "More"};
    }
    void tabsFollowTheRole() {
        QFETCH(QStringList, permissions);
        QFETCH(bool, owner);
        QFETCH(QStringList, tabs);
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        // The second argument, 2, is the branch id, as BranchPickerTest shows when it reads the
        // session's branch.
        s.signedIn(shell_test::meWith(permissions, 2, owner));
        s.start();
        QVERIFY(s.reachHome());
        HomeShell* shell = s.shell();
        QVERIFY(shell);
        // The tabs can be set again by the start-up refresh, so this waits for the expected labels
        // instead of reading them once.
        QVERIFY(s.f.waitFor([&] { return tabLabels(shell) == tabs; }));
        QCOMPARE(buttonTexts(shell), tabs);
        QCOMPARE(shell->activeIndex(), 0);
        QVERIFY(shell->tabButtons().front()->isChecked());
    }

    // The tabs are page tabs in a tab list; a screen reader's default action on one opens its page
    // as a click does, and the opened tab reads as selected.
    void tabsByTheAccessibleAction() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        s.signedIn(shell_test::meWith({"pos.access", "sales.view_own", "stock.view"}));
        s.start();
        QVERIFY(s.reachHome());
        QVERIFY(s.f.waitForAnswers());  // the start-up refresh has set the tabs
        // The tab list is found by its accessible role and its name, "Home tabs"; only its direct
        // children are read here.
        QAccessibleInterface* list = kit_test::findAccessible(s.app.get(), QAccessible::PageTabList, QStringLiteral("Home tabs"));
        QVERIFY(list);
        QStringList tabs;
        // Invisible children are skipped because tabs from an earlier build stay in the tree,
        // hidden, until they are deleted.
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* child = list->child(i);
            if (child->role() == QAccessible::PageTab && !child->state().invisible) tabs << child->text(QAccessible::Name);
        }
        QCOMPARE(tabs, (QStringList{"Home", "Sell", "Sales", "Stock", "More"}));
        // The tabs are built anew when the start-up refresh changes them; the old ones stay in the
        // tree, hidden, until they are deleted, so only shown tabs count.
        const auto shownTab = [&](const QString& name) -> QAccessibleInterface* {
            for (QAccessibleInterface* iface : kit_test::accessibleTree(s.app.get()))
                if (iface->role() == QAccessible::PageTab && !iface->state().invisible && iface->text(QAccessible::Name) == name)
                    return iface;
            return nullptr;
        };
        QAccessibleInterface* stock = shownTab(QStringLiteral("Stock"));
        QVERIFY(stock);
        QVERIFY(shownTab(QStringLiteral("Home"))->state().selected);
        QVERIFY(!stock->state().selected);
        // In the list Home, Sell, Sales, Stock, More, Stock is index 3, which the active index
        // checks below.
        QVERIFY(kit_test::activate(stock));
        QVERIFY(s.reach(QStringLiteral("/stock")));
        QCOMPARE(s.pageName(), QStringLiteral("InventoryScreen"));
        QCOMPARE(s.shell()->activeIndex(), 3);
        // The tab is looked up again instead of reusing the interface from before, and selection
        // must now be on Stock and off Home.
        QVERIFY(shownTab(QStringLiteral("Stock"))->state().selected);
        QVERIFY(!shownTab(QStringLiteral("Home"))->state().selected);
    }

    // The rule does not look at the tabs: "/pos" opens for a user without the Sell tab, and the
    // first tab stays highlighted.
    void otherLocationsHighlightTheFirstTab() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        // With only "dashboard.branch" the tabs are Home and More, as the last data row expects,
        // so "/more" is index 1.
        s.signedIn(shell_test::meWith({QStringLiteral("dashboard.branch")}));
        s.start();
        QVERIFY(s.reachHome());
        s.app->router()->go(QStringLiteral("/more"));
        QCOMPARE(s.shell()->activeIndex(), 1);
        // "/pos" has no tab for this user, so it still opens but the active index falls back to 0.
        s.app->router()->go(QStringLiteral("/pos"));
        QCOMPARE(s.location(), QStringLiteral("/pos"));
        QCOMPARE(s.pageName(), QStringLiteral("PosScreen"));
        QCOMPARE(s.shell()->activeIndex(), 0);
        QVERIFY(s.shell()->tabButtons().front()->isChecked());
    }

    // The rows sit on each side of the boundary: a width of 720 shows the rail and 719 shows the
    // bottom bar.
    void railFromSevenHundredTwenty_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::newRow("720") << 720 << true;
        QTest::newRow("719") << 719 << false;
    }
    void railFromSevenHundredTwenty() {
        QFETCH(int, width);
        QFETCH(bool, rail);
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        s.signedIn();
        // The window starts at the row's width and a height of 700.
        s.start({width, 700});
        QVERIFY(s.reachHome());
        QCOMPARE(s.shell()->width(), width);
        QCOMPARE(s.shell()->showsRail(), rail);
        // The same child, "bottomNav", serves both layouts; a rail is checked by its width and a
        // bar by its height.
        QWidget* nav = s.shell()->findChild<QWidget*>(QStringLiteral("bottomNav"));
        QVERIFY(nav);
        if (rail) {
            QCOMPARE(nav->width(), HomeShell::kRailWidth);
        } else {
            QCOMPARE(nav->height(), HomeShell::kBarHeight);
        }
        // The other way round after a resize.
        s.app->resize(rail ? 719 : 720, 700);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(s.shell()->showsRail(), !rail);
    }

    // A tab goes to its path within the same shell; a page pushed from a shell page stays inside
    // the shell (the tabs around it) until a tab is chosen again.
    void switchingAndPushingStayInside() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        // These two permissions give four tabs, Home, Sell, Sales and More, which the wait below
        // expects; Sales is then index 2.
        s.signedIn(shell_test::meWith({QStringLiteral("pos.access"), QStringLiteral("sales.view_own")}));
        s.start();
        QVERIFY(s.reachHome());
        QVERIFY(s.f.waitFor([&] { return s.shell() && s.shell()->tabs().size() == 4; }));
        // A QPointer reads as null if the shell is deleted, so later checks can tell whether the
        // same shell instance is still shown.
        QPointer<HomeShell> shell = s.shell();

        QVERIFY(kit_test::press(s.app.get(), QStringLiteral("Sales")));
        QCOMPARE(s.location(), QStringLiteral("/sales"));
        QCOMPARE(s.pageName(), QStringLiteral("SalesScreen"));
        QCOMPARE(s.shell(), shell.data());
        QCOMPARE(shell->activeIndex(), 2);

        // The widget has no parent; pushing it through the navigator of the current page puts it
        // on the shell's own stack, so the shell's depth becomes 2 while the root host keeps depth
        // 1.
        auto* detail = new QWidget;
        detail->setObjectName(QStringLiteral("detail"));
        kit::spawn(kit::Navigator::of(s.page())->push(detail));
        QCOMPARE(shell->navigator()->depth(), 2);
        QCOMPARE(s.app->host()->depth(), 1);
        QCOMPARE(s.pageName(), QStringLiteral("detail"));
        // The tab buttons are still visible, so the pushed page is shown inside the shell.
        QVERIFY(shell->tabButtons().front()->isVisible());
        // A shell page pushed through the router goes on the shell's stack too.
        kit::spawn(s.app->router()->push(QStringLiteral("/pos")));
        QCOMPARE(shell->navigator()->depth(), 3);
        QCOMPARE(s.location(), QStringLiteral("/pos"));
        QCOMPARE(shell->activeIndex(), 1);

        // Choosing a tab again pops the shell's stack back to one page and shows the dashboard in
        // the same shell.
        QVERIFY(kit_test::press(s.app.get(), QStringLiteral("Home")));
        QCOMPARE(s.location(), QStringLiteral("/"));
        QCOMPARE(shell->navigator()->depth(), 1);
        QCOMPARE(s.pageName(), QStringLiteral("DashboardScreen"));
        QCOMPARE(s.shell(), shell.data());
    }
};

// Checks which banner shows when offline, the update prompt offered once per build, and that no
// prompt opens once the shell is gone.
class ShellBannersTest : public QObject {
    Q_OBJECT
private slots:
    // The cached session shows the offline banner alone; once the service answers the update
    // banner takes its place.
    void offlineBannerWinsOverTheUpdate() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        // A stored session with a failing "me" answer (500) leaves the session loaded from cache,
        // which is the offline case.
        s.f.signedInBefore(true);
        s.f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(500, boost::json::object{}));
        // A stored seen build of 99 is above build 31, so the build counts as already offered and
        // only the banner can show.
        s.f.prefs->values[QStringLiteral("update_prompt_seen")] = qint64(99);
        s.start();
        // The latest build is set straight on the provider's notifier instead of coming from the
        // service's config.
        s.container().notifier(app_update::latestAppProvider).set(publishedBuild(31));
        QVERIFY(s.f.waitFor([&] { return s.f.session() && s.f.session()->fromCache; }));
        QVERIFY(s.f.waitFor([&] { return s.container().read(app_update::updateAvailableProvider); }));
        QVERIFY(s.reach(QStringLiteral("/")));
        HomeShell* shell = s.shell();
        QVERIFY(shell->offlineBanner()->isVisible());
        QCOMPARE(shell->offlineBanner()->message(), QStringLiteral("You're offline. Showing the last saved information."));
        QVERIFY(!shell->updateBanner()->isVisible());

        s.f.service.clear("GET", QStringLiteral("me"));
        s.f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
        // Advancing the fake clock by the reconnect interval makes the session ask "me" again,
        // which now answers 200 and makes a fresh session.
        s.f.clock.advance(AuthController::kReconnectMs);
        QVERIFY(s.freshSession());
        QVERIFY(!shell->offlineBanner()->isVisible());
        QVERIFY(shell->updateBanner()->isVisible());
        // The banner's content text joins its message and its button label with ", ".
        QCOMPARE(shell->updateBanner()->contentText(), QStringLiteral("Version 1.2.0 (31) is available., UPDATE"));
        QVERIFY(!openDialog(s));  // the build was offered before
    }

    // Availability turning true offers the dialog once per build number: the number is stored at
    // once, "Later" closes it, the same build does not offer again, a later build does.
    void updatePromptOncePerBuild() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        QVERIFY(startAtHome(s));
        auto& latest = s.container().notifier(app_update::latestAppProvider);

        // The seen build is stored at once, so the wait on storage is checked before the dialog is
        // waited for.
        latest.set(publishedBuild(31));
        auto storage = s.container().read(providers::storageProvider);
        QVERIFY(s.f.waitFor([&] { return storage->updatePromptSeen() == 31; }));
        QVERIFY(s.f.waitFor([&] { return openDialog(s) != nullptr; }));
        kit::Dialog* dialog = openDialog(s);
        QCOMPARE(dialog->content()->windowTitle(), QStringLiteral("Update to 1.2.0 (31)"));
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("updatePromptText"));
        QCOMPARE(text->text(), QStringLiteral("A new version of Moxalune is available.\n\nWhat's new:\nFaster sales."));
        s.f.clock.advance(200);
        // The snapshot is taken at 1100 by 720 after the clock is advanced, with the dialog still
        // open.
        kit_test::snapshot(s.app.get(), {1100, 720}, QStringLiteral("shell_update_prompt"));
        QVERIFY(kit_test::press(s.app.get(), QStringLiteral("Later")));
        QVERIFY(!openDialog(s));
        s.f.clock.advance(200);

        // Clearing the build and setting the same one makes availability go false and then true
        // again; with 31 stored as seen no dialog opens, but the banner shows.
        latest.set(std::nullopt);
        latest.set(publishedBuild(31));
        kit_test::settle();
        QVERIFY(!openDialog(s));
        QVERIFY(s.shell()->updateBanner()->isVisible());

        // Build 32 is above the stored 31, so the prompt opens again and its title shows the new
        // build.
        latest.set(publishedBuild(32));
        QVERIFY(s.f.waitFor([&] { return openDialog(s) != nullptr; }));
        QCOMPARE(openDialog(s)->content()->windowTitle(), QStringLiteral("Update to 1.2.0 (32)"));
    }

    // The build turns up in the same turn as the shell is reset away (here by going to a page
    // outside it): the build counts as offered, and no prompt opens over the page that follows.
    void noPromptOnceTheShellHasGone() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        QVERIFY(startAtHome(s));
        QPointer<HomeShell> shell = s.shell();
        // This listener sends the router to a page outside the shell in the same turn that
        // availability turns true; the returned handle is kept in "leave" for the rest of the
        // test.
        auto leave = s.container().listen(app_update::updateAvailableProvider, [&](const bool& available) {
            if (available) s.app->router()->go(QStringLiteral("/notifications"));
        });
        s.container().notifier(app_update::latestAppProvider).set(publishedBuild(31));
        auto storage = s.container().read(providers::storageProvider);
        // The build is stored as seen even though no prompt will open.
        QVERIFY(s.f.waitFor([&] { return storage->updatePromptSeen() == 31; }));
        QVERIFY(s.reach(QStringLiteral("/notifications")));
        kit_test::settle();
        // Settling on both sides of a 300 ms advance gives any delayed prompt a chance to open
        // before the check.
        s.f.clock.advance(300);
        kit_test::settle();
        QVERIFY(!openDialog(s));
        QCOMPARE(s.app->host()->depth(), 1);
        // Either the shell has been deleted or it is no longer open in a navigator.
        QVERIFY(shell.isNull() || !kit::Navigator::isOpen(shell));
    }
};

// Checks that a build whose Windows address is plain http is treated as no update at all.
class InsecureUpdateTest : public QObject {
    Q_OBJECT
private slots:
    // A Windows build announced at a plain-http address can never be installed: no banner, no
    // prompt, and no badge on the More menu's "Update app".
    void httpAddressIsNoUpdate() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        // The service's config announces build 31 with its Windows file at an http address.
        const boost::json::object config{
            {"latest_app",
             {{"version", "1.2.0"}, {"build", 31}, {"windows", {{"version", "1.2.0"}, {"url", "http://example.com/setup.exe"}}}}}};
        s.f.service.clear("GET", QStringLiteral("config"));
        s.f.service.on("GET", QStringLiteral("config"), kit_test::Answer::json(200, config));
        s.signedIn();
        s.start();
        QVERIFY(s.reachHome());
        // The latest build and the installed version are both known, so availability being false
        // below comes from the address alone.
        QVERIFY(s.f.waitFor([&] { return s.container().read(app_update::latestAppProvider).has_value(); }));
        QVERIFY(s.f.waitFor([&] { return s.container().read(app_update::installedAppProvider).hasValue(); }));
        s.f.clock.advance(200);
        QVERIFY(!s.container().read(app_update::updateAvailableProvider));
        QVERIFY(!s.shell()->updateBanner()->isVisible());
        QVERIFY(!openDialog(s));
        // The seen build stays 0, so nothing was counted as offered.
        QCOMPARE(s.container().read(providers::storageProvider)->updatePromptSeen(), qint64(0));

        s.app->router()->go(QStringLiteral("/more"));
        QVERIFY(s.reach(QStringLiteral("/more")));
        MenuTile* update = nullptr;
        // The More page builds its tiles after navigating, so this polls for them; the loop keeps
        // the last tile titled "Update app".
        QVERIFY(s.f.waitFor([&] {
            for (auto* tile : s.shell()->findChildren<MenuTile*>())
                if (tile->titleText()->text() == QStringLiteral("Update app")) update = tile;
            return update != nullptr;
        }));
        QCOMPARE(update->badgePill(), nullptr);
        QCOMPARE(update->descriptionText()->text(), QStringLiteral("You have the latest version"));
    }
};

// Sends the router elsewhere as the shell first shows, ahead of what its show queues.
class LeaveOnFirstShow : public QObject {
public:
    // Keeps a reference, so the ShellApp must outlive this filter.
    explicit LeaveOnFirstShow(shell_test::ShellApp& app) : app_(app) {}
    // Set on the first show of a shell, so only that show sends the router away.
    bool left = false;

protected:
    // Installed on the whole application, so it sees the Show event of any HomeShell; returning
    // false lets every event go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!left && event->type() == QEvent::Show && qobject_cast<HomeShell*>(watched)) {
            left = true;
            // Queued delivery runs the navigation after the show event has returned, from the
            // event queue.
            QMetaObject::invokeMethod(
                this, [this] { app_.app->router()->go(QStringLiteral("/notifications")); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    shell_test::ShellApp& app_;
};

// Checks when the PIN setup is offered. The first two tests create no TestRunMarker, because the
// "a test run" row of notOffered shows that a marked run offers nothing.
class PinOfferTest : public QObject {
    Q_OBJECT
private slots:
    // Offered once after the shell is first shown, also when declined; a sign-out and a new
    // sign-in offer it again.
    void offeredOnceBetweenSignOuts() {
        shell_test::ShellApp s;
        // With "pin_asked" removed the offer is due.
        s.f.prefs->values.remove(QStringLiteral("pin_asked"));
        s.signedIn();
        const boost::json::object token{{"token", "tok-2"}};
        // The login answer is for the second sign-in after the sign-out below.
        s.f.service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(200, token));
        s.start();
        s.passSplash();
        QVERIFY(s.reachHome());
        auto offered = [&] { return qobject_cast<PinSetupScreen*>(s.app->host()->top()) != nullptr; };
        QVERIFY(s.f.waitFor(offered));
        // The offer stores "pin_asked" as true as soon as it opens, before any answer.
        QCOMPARE(s.f.prefs->values.value(QStringLiteral("pin_asked")), platform::PreferenceValue(true));
        s.f.clock.advance(300);
        QVERIFY(kit_test::press(s.app.get(), QStringLiteral("Not now")));
        QVERIFY(s.f.waitFor([&] { return qobject_cast<HomeShell*>(s.app->host()->top()) != nullptr; }));

        // Another visit to the shell within the same sign-in offers nothing.
        s.app->router()->go(QStringLiteral("/notifications"));
        s.app->router()->go(QStringLiteral("/"));
        kit_test::settle();
        QVERIFY(!offered());

        kit_test::await(s.f.auth().logout());
        QVERIFY(s.reach(QStringLiteral("/login")));
        // Signing out sets "pin_asked" back to false, which makes the offer due again.
        QCOMPARE(s.f.prefs->values.value(QStringLiteral("pin_asked")), platform::PreferenceValue(false));
        kit_test::await(s.f.auth().login(QStringLiteral("ada"), QStringLiteral("secret")));
        QVERIFY(s.reachHome());
        QVERIFY(s.f.waitFor(offered));
    }

    // A shell that leaves in the turn it first showed offers nothing and keeps the offer due.
    void notAskedOnceTheShellHasGone() {
        shell_test::ShellApp s;
        s.f.prefs->values.remove(QStringLiteral("pin_asked"));
        s.signedIn();
        LeaveOnFirstShow leave(s);
        // Installed on the application object so that the filter sees the shell's first Show
        // event.
        qApp->installEventFilter(&leave);
        s.start();
        s.passSplash();
        QVERIFY(s.f.waitFor([&] { return leave.left; }));
        QVERIFY(s.reach(QStringLiteral("/notifications")));
        kit_test::settle();
        s.f.clock.advance(300);
        kit_test::settle();
        // The filter is removed before the checks, while "leave" still exists on the stack.
        qApp->removeEventFilter(&leave);
        QVERIFY(!s.app->findChild<PinSetupScreen*>());
        // "pin_asked" was never written, so the offer stays due for a later shell.
        QVERIFY(!s.f.prefs->values.contains(QStringLiteral("pin_asked")));
    }

    // Each row gives one reason for no offer: a PIN already set, or a run with the test marker.
    void notOffered_data() {
        QTest::addColumn<bool>("pinLock");
        QTest::addColumn<bool>("testRun");
        QTest::newRow("a PIN is set") << true << false;
        QTest::newRow("a test run") << false << true;
    }
    void notOffered() {
        QFETCH(bool, pinLock);
        QFETCH(bool, testRun);
        // The marker is optional so that only the "a test run" row creates it.
        std::optional<shell_test::TestRunMarker> marker;
        if (testRun) marker.emplace();
        shell_test::ShellApp s;
        s.f.prefs->values.remove(QStringLiteral("pin_asked"));
        if (pinLock) s.f.prefs->values[QStringLiteral("pin_lock")] = true;
        s.signedIn();
        s.start();
        s.passSplash();
        QVERIFY(s.reachHome());
        kit_test::settle();
        QVERIFY(s.app->host()->top()->objectName() != QStringLiteral("pinSetupScreen"));
        QVERIFY(!s.app->findChild<PinSetupScreen*>());
        // With "pin_lock" set the lock gate can be up over the shell, so either the shell or the
        // lock gate may be on top.
        QVERIFY(qobject_cast<HomeShell*>(s.app->host()->top()) || s.app->host()->gate(kit::Gate::Lock));
        QVERIFY(!s.f.prefs->values.contains(QStringLiteral("pin_asked")));
    }
};

// Checks the branch picker sheet: its rows and check mark, switching to another branch, and the
// cases that keep the current branch.
class BranchPickerTest : public QObject {
    Q_OBJECT
private slots:
    // The sheet lists every branch with the active one checked; another branch goes to the service
    // as the active branch and the session follows its answer.
    void switchesTheBranch() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        s.f.signedInBefore(true);
        // The "me" answer echoes the request's X-Branch-Id header as the branch, so the session's
        // branch follows whatever branch was asked for; an absent header parses as 0.
        s.f.service.on("GET", QStringLiteral("me"), [](const kit_test::Request& r) {
            const qint64 branch = r.header("X-Branch-Id").toLongLong();
            return kit_test::Answer::json(200, shell_test::meWith({QStringLiteral("pos.access")}, branch));
        });
        s.start();
        QVERIFY(s.reachHome());
        QCOMPARE(s.f.session()->branchId, std::optional<qint64>(2));

        auto done = std::make_shared<bool>(false);
        // The picker opens from the current page; raiseWhenDone sets "done" when the picker's task
        // ends.
        kit::spawn(raiseWhenDone(branch_picker::showBranchPicker(s.page(), s.container()), done));
        s.f.clock.advance(300);
        // The sheet goes on the shell's navigator, not the root host.
        auto* sheet = qobject_cast<kit::Sheet*>(s.shell()->navigator()->top());
        QVERIFY(sheet);
        QCOMPARE(sheet->content()->windowTitle(), QStringLiteral("Work in branch"));
        // The default branches are Main and Depot; Depot is checked because the active branch is
        // 2, and choosing Main sends branch 1, as the checks below show.
        const auto rows = sheet->findChildren<kit::ui::TapCard*>(QStringLiteral("branchRow"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->contentText(), QStringLiteral("Main"));
        QCOMPARE(rows[1]->contentText(), QStringLiteral("Depot"));
        QVERIFY(!rows[0]->findChild<QLabel*>(QStringLiteral("activeBranchCheck")));
        QVERIFY(rows[1]->findChild<QLabel*>(QStringLiteral("activeBranchCheck")));
        kit_test::snapshot(s.app.get(), {480, 800}, QStringLiteral("shell_branch_sheet"));

        // The count of "me" requests is taken first, so that exactly one new request can be
        // checked after the choice.
        const int before = s.f.service.count("GET", QStringLiteral("me"));
        QVERIFY(kit_test::press(s.app.get(), QStringLiteral("Main")));
        QVERIFY(s.f.waitFor([&] { return *done; }));
        QCOMPARE(s.f.service.count("GET", QStringLiteral("me")), before + 1);
        QCOMPARE(s.f.service.last().header("X-Branch-Id"), QByteArray("1"));
        QCOMPARE(s.f.session()->branchId, std::optional<qint64>(1));
        // The chosen branch is also stored in the preferences as "branch_id".
        QCOMPARE(s.f.prefs->values.value(QStringLiteral("branch_id")), platform::PreferenceValue(qint64(1)));
    }

    // Each row keeps branch 2: choosing the active branch, dismissing the sheet, or choosing the
    // only branch.
    void keepsTheBranch_data() {
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<int>("branches");
        QTest::newRow("the active branch chosen") << false << 2;
        QTest::newRow("dismissed") << true << 2;
        QTest::newRow("the only branch chosen") << false << 1;
    }
    void keepsTheBranch() {
        QFETCH(bool, dismiss);
        QFETCH(int, branches);
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        auto me = shell_test::meWith({QStringLiteral("pos.access")}, 2);
        if (branches == 1) {
            // Replaces the branches with Depot alone, id 2, marked as main, so its row reads
            // "Depot, Main branch" when pressed below.
            me["branches"] = boost::json::array{{{"id", 2}, {"name", "Depot"}, {"type", "warehouse"}, {"is_main", true}}};
        }
        s.signedIn(me);
        s.start({480, 800});
        QVERIFY(s.reachHome());
        const int before = s.f.service.count("GET", QStringLiteral("me"));

        auto done = std::make_shared<bool>(false);
        kit::spawn(raiseWhenDone(branch_picker::showBranchPicker(s.page(), s.container()), done));
        s.f.clock.advance(300);
        if (branches == 1) kit_test::snapshot(s.app.get(), {480, 800}, QStringLiteral("shell_branch_sheet_one"));
        if (dismiss) {
            // Escape on the focused widget dismisses the sheet without a choice.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QVERIFY(kit_test::press(s.app.get(), branches == 1 ? QStringLiteral("Depot, Main branch") : QStringLiteral("Depot")));
        }
        QVERIFY(s.f.waitFor([&] { return *done; }));
        kit_test::settle();
        // No new "me" request was sent, and the session keeps branch 2.
        QCOMPARE(s.f.service.count("GET", QStringLiteral("me")), before);
        QCOMPARE(s.f.session()->branchId, std::optional<qint64>(2));
    }
};

MOXA_TEST(ShellTabsTest);
MOXA_TEST(ShellBannersTest);
MOXA_TEST(InsecureUpdateTest);
MOXA_TEST(PinOfferTest);
MOXA_TEST(BranchPickerTest);
#include "tst_home_shell.moc"
