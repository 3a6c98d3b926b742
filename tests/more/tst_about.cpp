/*
 * Tests the About page: how release notes become shown lines, how the installed version and build
 * are worded, which system the "Installed from" row names, the update box shown while a newer
 * build is offered, and the links its tiles hand to the system. Each screen test signs in through
 * SignedIn, shows a fresh AboutScreen in the overlay host, and reads the page back through its
 * named labels, accessible names or accessibility tree. The snapshots are pictures for a person to
 * look at and assert nothing.
 */
#include "app/core/app_update.h"
#include "app/features/account/about_screen.h"
#include "accessible_tree.h"
#include "more_fixture.h"
#include "platform/desktop_words.h"
#include "test_registry.h"

#include <QPushButton>
#include <QScopeGuard>

using more_test::SignedIn;

namespace {

// Returns the named label's text, or an empty string when the label is missing or hidden, so a
// hidden label reads the same as no label.
QString labelText(QWidget* page, const char* name) {
    auto* label = page->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisible() ? label->text() : QString();
}

// The visible note lines, in the order findChildren gives them.
QStringList noteLinesShown(QWidget* page) {
    QStringList lines;
    for (auto* label : page->findChildren<QLabel*>(QStringLiteral("noteLine")))
        if (label->isVisible()) lines << label->text();
    return lines;
}

// An offer of version 1.1.0 build 31, which the update title shows as "1.1.0 (31)".
LatestApp newerBuild(std::optional<QString> notes) {
    LatestApp latest;
    latest.version = QStringLiteral("1.1.0");
    latest.build = 31;
    latest.notes = std::move(notes);
    latest.windowsVersion = QStringLiteral("1.1.0");
    latest.windowsUrl = QStringLiteral("https://downloads.example.com/setup.exe");
    return latest;
}

}  // namespace

class AboutTest : public QObject {
    Q_OBJECT
private slots:
    // Points assets at the bundle data and loads the icon font once, for the page tests that
    // follow.
    void initTestCase() {
        QVERIFY(more_test::useBundleData());
        more_test::applyTheme(false);
    }

    void noteLines_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("lines");
        // At most four lines are kept. Blank and whitespace-only lines are skipped before
        // counting, so Five and Six drop off.
        QTest::newRow("first four of six, blank lines skipped")
            << "One\n\nTwo\n   \nThree\nFour\nFive\nSix" << QStringList{"One", "Two", "Three", "Four"};
        // One leading -, • or * is taken off along with the blanks after it.
        QTest::newRow("one leading mark taken off") << "- Faster sync\n\u2022 New icons\n*Fixes"
                                                     << QStringList{"Faster sync", "New icons", "Fixes"};
        // Only one mark is removed, so "-- Beta" keeps its second dash.
        QTest::newRow("a second dash stays") << "-- Beta" << QStringList{"- Beta"};
        // A line that is only a mark is empty once the mark is off, and it is dropped like a blank
        // line.
        QTest::newRow("a mark alone is dropped") << "-\n\u2022\nReal line" << QStringList{"Real line"};
        // Surrounding blanks and the \r of Windows line ends are trimmed.
        QTest::newRow("Windows line ends") << "  A  \r\nB\r\n" << QStringList{"A", "B"};
        QTest::newRow("nothing") << "" << QStringList{};
    }

    void noteLines() {
        QFETCH(QString, notes);
        QFETCH(QStringList, lines);
        QCOMPARE(about_screen::noteLines(notes), lines);
    }

    void showsTheInstalledVersion() {
        auto me = kit_test::meAnswer();
        me["platform"].as_object()["tagline"] = "Sell more, count less";
        SignedIn s(me);
        s.installVersion(QStringLiteral("1.0.6+17"));
        QVERIFY(s.start());
        auto* page = s.show(new AboutScreen(s.container()));
        // The version fills in after the page is shown, so the label is polled. "1.0.6+17" is
        // shown with its build number in brackets.
        QVERIFY(s.app.waitFor([&] { return labelText(page, "versionValue") == u"1.0.6 (17)"; }));
        QCOMPARE(labelText(page, "tagline"), QStringLiteral("Sell more, count less"));
        QCOMPARE(labelText(page, "aboutHeading"), QStringLiteral("About Shopwise"));
        QVERIFY(kit_test::findByName(page, QStringLiteral("You have the latest version")));
        // Where it came from, in the words of the system it runs on (the test runs on Linux).
        QVERIFY(kit_test::findByName(page, QStringLiteral("Linux")));
        QVERIFY(!kit_test::findByName(page, QStringLiteral("Windows")));
        // No update box appears while no newer build is offered.
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("updateBox")), nullptr);
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("aboutParagraph"))->accessibleName().startsWith(
            u"Shopwise is an all-in-one app for running a business"));
        QCOMPARE(labelText(page, "aboutFooter"), QStringLiteral("\u00A9 2026 Shopwise"));
        s.snapshot(QStringLiteral("about"), 1100);
    }

    // "Installed from" names the system the program runs on, as the platform layer words it.
    void installedFromNamesTheSystem_data() {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("system");
        QTest::newRow("this machine (Linux)") << false << QStringLiteral("Linux");
        QTest::newRow("windows words") << true << QStringLiteral("Windows");
    }
    void installedFromNamesTheSystem() {
        QFETCH(bool, windows);
        QFETCH(QString, system);
        // Only the Windows row replaces the platform's words. The guard resets them on every way
        // out of the test, failed checks included.
        if (windows) platform::registry().set<platform::DesktopWords>(std::make_shared<platform::DesktopWords>(platform::windowsWords()));
        const auto forget = qScopeGuard([] { platform::registry().reset<platform::DesktopWords>(); });
        SignedIn s;
        QVERIFY(s.start());
        auto* page = s.show(new AboutScreen(s.container()));
        QAccessibleInterface* row = kit_test::findAccessible(page->window(), QStringLiteral("Installed from"));
        QVERIFY(row);
        QAccessibleInterface* value = kit_test::findAccessible(page->window(), QAccessible::StaticText, system);
        QVERIFY(value);
        // The value must share a parent with the "Installed from" row, which ties it to that row
        // rather than to another label with the same text.
        QCOMPARE(value->object()->parent(), row->object()->parent());
    }

    void versionWhileRead() {
        SignedIn s;  // no tagline, and the version lookup keeps trying
        QVERIFY(s.start());
        auto* page = s.show(new AboutScreen(s.container()));
        // Until the version is known, the label shows an ellipsis.
        QCOMPARE(labelText(page, "versionValue"), QStringLiteral("\u2026"));
        // With no tagline, the label is not made at all, rather than merely hidden.
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("tagline")), nullptr);
    }

    void offersTheNewerBuild() {
        SignedIn s;
        s.installVersion(QStringLiteral("1.0.6+17"));
        QVERIFY(s.start());
        // The offer is set on the provider before the page exists, and the test then waits for the
        // box to appear.
        s.container().notifier(app_update::latestAppProvider)
            .set(newerBuild(QStringLiteral("- Faster sync\n\n- Offline receipts\n* Dark mode\n--Beta flag\n- Fifth\n- Sixth")));
        auto* page = s.show(new AboutScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return page->findChild<QWidget*>(QStringLiteral("updateBox")); }));
        s.settle();
        QCOMPARE(labelText(page, "updateTitle"), QStringLiteral("Update available: 1.1.0 (31)"));
        // Six note lines give four: the marks are taken off, one dash of "--Beta flag" stays, and
        // "- Fifth" and "- Sixth" fall past the four-line limit.
        QCOMPARE(noteLinesShown(page), (QStringList{"Faster sync", "Offline receipts", "Dark mode", "-Beta flag"}));
        QVERIFY(kit_test::findByName(page, QStringLiteral("Update now")));
        QCOMPARE(kit_test::findByName(page, QStringLiteral("You have the latest version")), nullptr);
        s.snapshot(QStringLiteral("about_update"), 1200);

        // Published notes go away with the offer.
        s.container().notifier(app_update::latestAppProvider).set(std::nullopt);
        s.settle();
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("updateBox")), nullptr);
    }

    void linksOpenOutside() {
        SignedIn s;
        QVERIFY(s.start());
        // Made after start(); it records the web, tel and WhatsApp links the page opens instead of
        // letting them leave the test.
        more_test::UrlCatcher links;
        auto* page = s.show(new AboutScreen(s.container()));
        // The Website tile shows the fake service's host as its description.
        QCOMPARE(more_test::tileTitled(page, QStringLiteral("Website"))->descriptionText()->text(), QStringLiteral("127.0.0.1"));
        for (const char* title : {"Website", "Terms of service", "Privacy policy"})
            QVERIFY(more_test::pressTile(page, QString::fromLatin1(title)));
        const QString root = s.app.service.url();
        // Links are recorded in the order the tiles were pressed, each built on the fake service's
        // root URL.
        QCOMPARE(links.opened, (QList<QUrl>{QUrl(root + u'/'), QUrl(root + QStringLiteral("/terms")),
                                             QUrl(root + QStringLiteral("/privacy"))}));
    }

    void inTheDark() {
        more_test::applyTheme(true);
        SignedIn s;
        s.installVersion(QStringLiteral("1.0.6+17"));
        QVERIFY(s.start());
        s.container().notifier(app_update::latestAppProvider).set(newerBuild(QStringLiteral("Faster sync")));
        auto* page = s.show(new AboutScreen(s.container()));
        s.settle();
        QVERIFY(ui::currentTheme().isDark());
        QCOMPARE(labelText(page, "updateTitle"), QStringLiteral("Update available: 1.1.0 (31)"));
        s.snapshot(QStringLiteral("about_dark"), 1200);
        // Puts the light theme back so the tests that follow start from it.
        more_test::applyTheme(false);
    }
};

MOXA_TEST(AboutTest);
#include "tst_about.moc"
