/*
 * Tests notification records, link parsing, the unread-count provider and the paged
 * NotificationsScreen against a fake service. Helpers build notification records and pages with an
 * optional unread count, and read the list back through its accessible rows. Several answers
 * registered for one route are served one after another, which lets tests script a failure
 * followed by a success. The unread count comes from the session at sign-in, from each page, and
 * from mark-read answers. Late or failed answers must leave that count alone.
 */
#include "app/core/auth_controller.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/features/inventory/stock_count_screen.h"
#include "app/features/home/notifications_screen.h"
#include "app/screens/paged_list.h"
#include "app/widgets/error_view.h"
#include "kit/json/read.h"
#include "kit/ui/chip.h"
#include "list_rows.h"
#include "more_fixture.h"
#include "test_registry.h"

#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

using more_test::SignedIn;
using notifications_screen::LinkTarget;

// QTest columns and QFETCH need these metatype declarations to hold std::optional values.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<LinkTarget>)

namespace {

// The message is fixed and the creation time is a dated string, so rows differ only by id, title,
// read flag, level and link. The url key is written only when a link is given.
boost::json::object noticeJson(qint64 id, const QString& title, bool read, const std::optional<QString>& url = std::nullopt,
                               const char* level = "info") {
    boost::json::object n{{"id", id},
                          {"title", kit::json::fromQString(title)},
                          {"message", "Tap to see it."},
                          {"level", level},
                          {"read", read},
                          {"created_at", "2026-03-14T09:30:00"}};
    if (url) n["url"] = kit::json::fromQString(*url);
    return n;
}

// The unread key is left out when none is given. filterReloadsFromPageOne shows that the screen
// then counts 0.
boost::json::object pageOf(const QList<boost::json::object>& items, bool hasMore, std::optional<qint64> unread) {
    boost::json::array list;
    for (const auto& item : items) list.emplace_back(item);
    boost::json::object page{{"items", list}, {"has_more", hasMore}};
    if (unread) page["unread"] = *unread;
    return page;
}

// What a reader hears of each row listed, top to bottom; none while the list does not show.
QStringList rowsOf(QWidget* screen) {
    // Returns an empty list when the list widget does not exist, for example on the error view.
    // Waits can then poll it without touching a null list.
    if (!kit_test::listNamed(screen, QStringLiteral("Notifications"))) return {};
    return kit_test::listRows(screen, QStringLiteral("Notifications"));
}

int listedOf(QWidget* screen) { return int(rowsOf(screen).size()); }

QScrollBar* scrollBarOf(QWidget* screen) { return kit_test::listNamed(screen, QStringLiteral("Notifications"))->verticalScrollBar(); }

// Clicks the row at place; false when there is none.
bool pressRow(QWidget* screen, int place) {
    // An out-of-range place turns into a row name that no row has, so the press fails and false
    // comes back.
    return kit_test::pressRow(screen, QStringLiteral("Notifications"), rowsOf(screen).value(place, QStringLiteral("<none>")));
}

// Matches by prefix because the Unread chip's text carries the count, such as "Unread (2)".
kit::ui::Chip* chipTitled(QWidget* screen, const QString& prefix) {
    for (auto* chip : screen->findChildren<kit::ui::Chip*>())
        if (chip->text().startsWith(prefix)) return chip;
    return nullptr;
}

QToolButton* markAllButton(QWidget* screen) {
    for (auto* button : screen->findChildren<QToolButton*>())
        if (button->text() == u"Mark all read") return button;
    return nullptr;
}

// Only a visible empty label counts, so a hidden one left over from an earlier filter gives an
// empty string.
QString emptyTextOf(QWidget* screen) {
    for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("pagedListEmpty")))
        if (label->isVisible()) return label->text();
    return {};
}

qint64 unreadOf(SignedIn& s) { return s.container().read(notifications_screen::unreadProvider); }

}  // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(more_test::useBundleData());
        more_test::applyTheme(false);
    }

    // The id is compared as text, so a number id reads back as written ("5", "1.5") and an absent
    // id reads "null". A missing or null level reads "info", a null link reads as none and a null
    // read flag reads false.
    void readsRecords_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("level");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("timed");
        QTest::newRow("all keys") << kit::json::write(boost::json::object{{"id", 5}, {"title", "T"}, {"level", "warning"}, {"url", "/sales/1"}, {"read", true}, {"created_at", "2026-03-14T09:30:00Z"}})
                                  << "5" << "warning" << std::optional<QString>("/sales/1") << true << true;
        QTest::newRow("nothing but keys the record ignores") << kit::json::write(boost::json::object{{"extra", boost::json::array{1}}}) << "null" << "info"
                                                             << std::optional<QString>() << false << false;
        QTest::newRow("text id and nulls") << kit::json::write(boost::json::object{{"id", "n-7"}, {"level", nullptr}, {"url", nullptr}, {"read", nullptr}})
                                           << "n-7" << "info" << std::optional<QString>() << false << false;
        // Only a string that parses as a date gives a creation time. A number or a word such as
        // "yesterday" leaves createdAt empty instead of failing the record.
        QTest::newRow("a number as the time") << kit::json::write(boost::json::object{{"id", 1.5}, {"created_at", 1710408600}}) << "1.5" << "info"
                                              << std::optional<QString>() << false << false;
        QTest::newRow("a time that is no date") << kit::json::write(boost::json::object{{"id", 2}, {"created_at", "yesterday"}}) << "2" << "info"
                                                << std::optional<QString>() << false << false;
    }

    void readsRecords() {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QFETCH(QString, level);
        QFETCH(std::optional<QString>, url);
        QFETCH(bool, read);
        QFETCH(bool, timed);
        const AppNotification n = AppNotification::fromJson(kit::json::parse(json).as_object());
        QCOMPARE(n.id, id);
        QCOMPARE(n.level, level);
        QCOMPARE(n.url, url);
        QCOMPARE(n.read, read);
        QCOMPARE(n.createdAt.has_value(), timed);
    }

    // A value of the wrong type throws kit::RecordError, while the same key absent or null falls
    // back to a default in readsRecords.
    void wrongTypesFail_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("number title") << kit::json::write(boost::json::object{{"title", 5}});
        QTest::newRow("text read flag") << kit::json::write(boost::json::object{{"read", "yes"}});
        QTest::newRow("number url") << kit::json::write(boost::json::object{{"url", 12}});
    }

    void wrongTypesFail() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, AppNotification::fromJson(kit::json::parse(json).as_object()));
    }

    // A link maps to a page only as "/kind/number", whether bare or inside a full URL. Anything
    // else gives no target.
    void linksToPages_data() {
        QTest::addColumn<std::optional<QString>>("link");
        QTest::addColumn<std::optional<LinkTarget>>("target");
        const auto to = [](const char* kind, qint64 id) { return std::optional<LinkTarget>(LinkTarget{kind, id}); };
        const std::optional<LinkTarget> none;
        const auto link = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        QTest::newRow("a bare path") << link("/sales/12") << to("sales", 12);
        // The query and the fragment are ignored, so this full URL maps to the same target as the
        // bare path.
        QTest::newRow("a web address") << link("https://web.example.com/sales/12?tab=items#top") << to("sales", 12);
        QTest::newRow("each kind: adjustments") << link("/stock-adjustments/3") << to("stock-adjustments", 3);
        QTest::newRow("each kind: transfers") << link("/transfers/4") << to("transfers", 4);
        QTest::newRow("each kind: returns") << link("/returns/5") << to("returns", 5);
        QTest::newRow("each kind: expenses") << link("/expenses/6") << to("expenses", 6);
        QTest::newRow("each kind: customers") << link("/customers/7") << to("customers", 7);
        QTest::newRow("each kind: stock takes") << link("/stock-takes/8") << to("stock-takes", 8);
        // The shape must be exact: a trailing slash, a non-number, a capital letter in the kind or
        // another page all give no target.
        QTest::newRow("trailing slash") << link("/sales/12/") << none;
        QTest::newRow("not a number") << link("/sales/abc") << none;
        QTest::newRow("capital letter") << link("/Sales/12") << none;
        // These are non-ASCII digit characters, and only ASCII digits are accepted for the id.
        QTest::newRow("other digits") << link("/sales/\u0661\u0662") << none;
        QTest::newRow("another page") << link("/dashboard") << none;
        // Twenty digits exceed the largest 64-bit signed value of 9223372036854775807, which has
        // nineteen digits, so the id cannot be read.
        QTest::newRow("too large for 64 bits") << link("/sales/99999999999999999999") << none;
        QTest::newRow("not a URI") << link("http://[::1") << none;
        QTest::newRow("no link") << std::optional<QString>() << none;
    }

    void linksToPages() {
        QFETCH(std::optional<QString>, link);
        QFETCH(std::optional<LinkTarget>, target);
        QCOMPARE(notifications_screen::linkTarget(link), target);
    }

    // The count starts from unread_notifications in the session's "me" answer, and setting the
    // provider overrides it.
    void countFollowsTheSession() {
        auto me = kit_test::meAnswer();
        me["unread_notifications"] = 4;
        SignedIn s(me);
        QVERIFY(s.start());
        QCOMPARE(unreadOf(s), 4);
        s.container().notifier(notifications_screen::unreadProvider).set(1);
        QCOMPARE(unreadOf(s), 1);
        // A session that changes (here, a refresh with a new count) starts the count again.
        me["unread_notifications"] = 7;
        s.app.service.clear("GET", QStringLiteral("me"));
        s.app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
        kit_test::await(s.app.auth().refresh());
        s.settle();
        QCOMPARE(unreadOf(s), 7);
        // Signed out: 0.
        kit_test::await(s.app.auth().logout());
        s.settle();
        QCOMPARE(unreadOf(s), 0);
    }

    // Two unread and two read rows, with an unread count of 2 sent in the page. That count drives
    // the provider, the Unread chip and the "Mark all read" button.
    void showsTheFirstPage() {
        SignedIn s;
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(1, "Transfer waiting", false, std::nullopt, "warning"),
                                                             noticeJson(2, "Adjustment refused", false, std::nullopt, "danger"),
                                                             noticeJson(3, "Stock take approved", true, std::nullopt, "success"),
                                                             noticeJson(4, "Welcome", true)},
                                                            false, 2)));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 4; }));
        const auto request = s.app.service.requests("GET", QStringLiteral("notifications")).last();
        // The first load asks for page 1, and the "All" filter sends no show parameter at all.
        QCOMPARE(request.queryValue(QStringLiteral("page")), QStringLiteral("1"));
        QVERIFY(request.queryValue(QStringLiteral("show")).isNull());
        QCOMPARE(unreadOf(s), 2);
        QCOMPARE(chipTitled(screen, QStringLiteral("Unread"))->text(), QStringLiteral("Unread (2)"));
        QVERIFY(chipTitled(screen, QStringLiteral("All"))->isChecked());
        QVERIFY(markAllButton(screen)->isVisible());
        // The creation time is shown as day, short month and a 12-hour clock time.
        QCOMPARE(screen->list()->lookOf(0).texts.last().text, QStringLiteral("14 Mar, 9:30 AM"));
        // Unread: bold, tinted and marked; read: none of it.
        const auto unreadMarks = [screen](int row) {
            const paged_list::RowLook look = screen->list()->lookOf(row);
            return std::tuple(look.texts.first().weight, look.tint.isValid(), look.dot);
        };
        QCOMPARE(unreadMarks(0), std::tuple(int(QFont::Bold), true, true));
        QCOMPARE(unreadMarks(2), std::tuple(int(QFont::Medium), false, false));
        s.snapshot(QStringLiteral("notifications_list"), 700);
    }

    // A record whose time is a number still lists, with its title first and no clock time among
    // its texts.
    void aNumberTimeShowsNoTime() {
        SignedIn s;
        QVERIFY(s.start());
        auto item = noticeJson(1, "No time", false);
        item["created_at"] = 1710408600;
        s.app.service.on("GET", QStringLiteral("notifications"), kit_test::Answer::json(200, pageOf({item}, false, 1)));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 1; }));
        QStringList texts;
        for (const paged_list::RowText& text : screen->list()->lookOf(0).texts) texts << text.text;
        QCOMPARE(texts.first(), QStringLiteral("No time"));
        QVERIFY(!texts.join(u' ').contains(u"AM") && !texts.join(u' ').contains(u"PM"));
    }

    // The handler answers by the show parameter: an empty unread page for the Unread filter, one
    // read row otherwise. This second page has no unread key.
    void filterReloadsFromPageOne() {
        SignedIn s;
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"), [](const kit_test::Request& r) {
            if (r.queryValue(QStringLiteral("show")) == u"unread")
                return kit_test::Answer::json(200, pageOf({}, false, 0));
            return kit_test::Answer::json(200, pageOf({noticeJson(1, "Old news", true)}, false, std::nullopt));
        });
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 1; }));
        // An answer without "unread" counts 0: no "Mark all read", and the chip says so.
        QCOMPARE(unreadOf(s), 0);
        QVERIFY(!markAllButton(screen)->isVisible());
        QCOMPARE(chipTitled(screen, QStringLiteral("Unread"))->text(), QStringLiteral("Unread (0)"));

        // Choosing Unread reloads from page 1 with show=unread. Its empty text differs from the
        // one for the "All" filter.
        kit_test::clickAt(chipTitled(screen, QStringLiteral("Unread")), QPoint(10, 10));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).isEmpty() && !emptyTextOf(screen).isEmpty(); }));
        auto request = s.app.service.requests("GET", QStringLiteral("notifications")).last();
        QCOMPARE(request.queryValue(QStringLiteral("show")), QStringLiteral("unread"));
        QCOMPARE(request.queryValue(QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(emptyTextOf(screen), QStringLiteral("You have read everything."));
        QVERIFY(screen->unreadOnly());

        // Choosing the chosen chip loads again.
        const int before = s.app.service.count("GET", QStringLiteral("notifications"));
        kit_test::clickAt(chipTitled(screen, QStringLiteral("Unread")), QPoint(10, 10));
        QVERIFY(s.app.waitFor([&] { return s.app.service.count("GET", QStringLiteral("notifications")) == before + 1; }));

        // Back on "All", the show parameter is gone again and the single row returns.
        kit_test::clickAt(chipTitled(screen, QStringLiteral("All")), QPoint(10, 10));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 1; }));
        QVERIFY(s.app.service.requests("GET", QStringLiteral("notifications")).last().queryValue(QStringLiteral("show")).isNull());
        QVERIFY(!screen->unreadOnly());
    }

    void emptyListSaysSo() {
        SignedIn s;
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"), kit_test::Answer::json(200, pageOf({}, false, 0)));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return !emptyTextOf(screen).isEmpty(); }));
        // The empty text for the "All" filter is distinct from the "You have read everything."
        // text shown under Unread.
        QCOMPARE(emptyTextOf(screen), QStringLiteral("No notifications yet."));
        s.snapshot(QStringLiteral("notifications_empty"), 500);
    }

    // Page 1 returns 30 rows with has_more true, and any later page returns 3 rows with has_more
    // false. Ids are the page number times 100 plus the index, so page 2 holds ids 200 to 202.
    void pagesFollowTheScroll() {
        SignedIn s;
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"), [](const kit_test::Request& r) {
            const int page = r.queryValue(QStringLiteral("page")).toInt();
            QList<boost::json::object> items;
            const int count = page == 1 ? 30 : 3;
            for (int i = 0; i < count; ++i) items << noticeJson(page * 100 + i, QStringLiteral("Notice %1").arg(page * 100 + i), true);
            return kit_test::Answer::json(200, pageOf(items, page == 1, 0));
        });
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return listedOf(screen) == 30; }));
        QCOMPARE(s.app.service.count("GET", QStringLiteral("notifications")), 1);

        QScrollBar* bar = scrollBarOf(screen);
        // The wait makes sure the first page is taller than the view, so moving the scroll bar to
        // its maximum really reaches the end and asks for page 2.
        QVERIFY(s.app.waitFor([&] { return bar->maximum() > 400; }));  // the first page fills more than the view
        bar->setValue(bar->maximum());
        QVERIFY(s.app.waitFor([&] { return listedOf(screen) == 33; }));
        QCOMPARE(s.app.service.requests("GET", QStringLiteral("notifications")).last().queryValue(QStringLiteral("page")), QStringLiteral("2"));
        // The last page said no more follow.
        bar->setValue(0);
        bar->setValue(bar->maximum());
        s.settle();
        QCOMPARE(s.app.service.count("GET", QStringLiteral("notifications")), 2);
    }

    // Row 0 is unread with a bare path, and row 1 is read with a full web address. The read answer
    // for row 0 sends an unread count of 2.
    void openingMarksReadAndOpensItsPage() {
        SignedIn s;
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(5, "Sale flagged", false, QStringLiteral("/sales/12")),
                                                             noticeJson(6, "Stock take done", true,
                                                                        QStringLiteral("https://web.example.com/stock-takes/9"))},
                                                            false, 3)));
        s.app.service.on("POST", QStringLiteral("notifications/5/read"), kit_test::Answer::json(200, {{"unread", 2}}));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 2; }));
        // Pressing an unread row sends one read request, takes the count from its answer, and
        // opens the sale's page.
        QVERIFY(pressRow(screen, 0));
        QVERIFY(s.app.waitFor([&] { return dynamic_cast<SaleDetailScreen*>(s.host->top()); }));
        QCOMPARE(s.app.service.count("POST", QStringLiteral("notifications/5/read")), 1);
        QCOMPARE(unreadOf(s), 2);
        s.host->pop();
        s.settle();
        QCOMPARE(chipTitled(screen, QStringLiteral("Unread"))->text(), QStringLiteral("Unread (2)"));

        // Read now: opening it again sends nothing and opens the page again; the list is not reloaded.
        QVERIFY(pressRow(screen, 0));
        QVERIFY(s.app.waitFor([&] { return dynamic_cast<SaleDetailScreen*>(s.host->top()); }));
        QCOMPARE(s.app.service.count("POST", QStringLiteral("notifications/5/read")), 1);
        QCOMPARE(s.app.service.count("GET", QStringLiteral("notifications")), 1);
        s.host->pop();
        s.settle();

        // A full address of the web app opens the client's page too.
        QVERIFY(pressRow(screen, 1));
        QVERIFY(s.app.waitFor([&] { return dynamic_cast<StockCountScreen*>(s.host->top()); }));
        QCOMPARE(s.app.service.count("POST", QStringLiteral("notifications/6/read")), 0);
    }

    // The read request fails with 500, and the page still opens. The count stays at the 5 sent
    // with the list.
    void failedMarkingKeepsTheCount() {
        SignedIn s;
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(8, "Offline marking", false, QStringLiteral("/sales/3"))},
                                                            false, 5)));
        s.app.service.on("POST", QStringLiteral("notifications/8/read"), kit_test::Answer::json(500, {{"message", "Down."}}));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 1; }));
        QVERIFY(pressRow(screen, 0));
        QVERIFY(s.app.waitFor([&] { return dynamic_cast<SaleDetailScreen*>(s.host->top()); }));
        QCOMPARE(unreadOf(s), 5);
        s.host->pop();
        s.settle();
        // The row stays read: a second tap sends nothing.
        QVERIFY(pressRow(screen, 0));
        QVERIFY(s.app.waitFor([&] { return dynamic_cast<SaleDetailScreen*>(s.host->top()); }));
        QCOMPARE(s.app.service.count("POST", QStringLiteral("notifications/8/read")), 1);
    }

    // Links that map to no page: a full web address is handed to the system, even one with a
    // trailing slash. A bare path, a client path whose number is too large, and a script link are
    // not handed over.
    void otherLinksGoOutside_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("a page of the web app") << "https://web.example.com/reports/daily" << true;
        QTest::newRow("a path with a trailing slash") << "https://web.example.com/sales/12/" << true;
        QTest::newRow("a bare path the system cannot open") << "/dashboard" << false;
        QTest::newRow("a client path whose number does not fit") << "https://web.example.com/sales/99999999999999999999" << false;
        QTest::newRow("a script") << "javascript:alert(1)" << false;
    }

    void otherLinksGoOutside() {
        QFETCH(QString, link);
        QFETCH(bool, handedOver);
        SignedIn s;
        QVERIFY(s.start());
        more_test::UrlCatcher links;
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(9, "Elsewhere", true, link)}, false, 0)));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 1; }));
        QVERIFY(pressRow(screen, 0));
        s.settle();
        // In every row, nothing is pushed on the host, whether or not a link was handed over.
        QCOMPARE(s.host->depth(), 1);
        QCOMPARE(links.opened, handedOver ? QList<QUrl>{QUrl(link)} : QList<QUrl>{});
    }

    // Two list answers and two mark-all answers are served in order. The first mark-all is refused
    // with 500, and the second succeeds with 204.
    void markAllRead() {
        SignedIn s;
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(1, "One", false)}, false, 1)));
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(1, "One", true)}, false, 0)));
        s.app.service.on("POST", QStringLiteral("notifications/read"), kit_test::Answer::json(500, {{"message", "Busy."}}));
        s.app.service.on("POST", QStringLiteral("notifications/read"), kit_test::Answer::empty(204));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 1; }));

        // Refused: nothing changes and nothing is said.
        QVERIFY(kit_test::press(s.host, QStringLiteral("Mark all read")));
        // The button is disabled while the request is in flight and enabled again once the refusal
        // arrives.
        QVERIFY(!markAllButton(screen)->isEnabled());  // until the service has answered
        QVERIFY(s.app.waitFor([&] { return markAllButton(screen)->isEnabled(); }));
        QCOMPARE(s.app.service.count("POST", QStringLiteral("notifications/read")), 1);
        s.settle();
        // After the refusal, the count, the list and the message area are all unchanged, with no
        // reload and no message.
        QCOMPARE(unreadOf(s), 1);
        QCOMPARE(s.app.service.count("GET", QStringLiteral("notifications")), 1);
        QCOMPARE(s.host->messages()->current(), nullptr);

        QVERIFY(kit_test::press(s.host, QStringLiteral("Mark all read")));
        // A successful mark-all reloads the list from page 1, and the count drops to 0.
        QVERIFY(s.app.waitFor([&] { return s.app.service.count("GET", QStringLiteral("notifications")) == 2; }));
        QCOMPARE(unreadOf(s), 0);
        QCOMPARE(s.app.service.requests("GET", QStringLiteral("notifications")).last().queryValue(QStringLiteral("page")), QStringLiteral("1"));
        s.settle();
        QVERIFY(!markAllButton(screen)->isVisible());
    }

    // A page asked before "Mark all read" and answered after it keeps the count at 0.
    void aLatePageKeepsTheMarkedCount() {
        SignedIn s;
        QVERIFY(s.start());
        auto late = kit_test::Hold::make();
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(1, "One", false)}, false, 1)));
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(1, "One", false)}, false, 5)).heldBy(late));
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(1, "One", true)}, false, 0)));
        s.app.service.on("POST", QStringLiteral("notifications/read"), kit_test::Answer::empty(204));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 1; }));
        // Clicking the chosen "All" chip reloads, and its answer is held until release.
        chipTitled(screen, QStringLiteral("All"))->click();  // reloads, and its answer is held
        QVERIFY(late->waitForRequest());

        QVERIFY(kit_test::press(s.host, QStringLiteral("Mark all read")));
        // Three requests in all: the first load, the held reload, and the reload after marking.
        QVERIFY(s.app.waitFor([&] { return s.app.service.count("GET", QStringLiteral("notifications")) == 3 && unreadOf(s) == 0; }));
        // The held page arrives last, and its count of 5 must not replace the 0 set by marking all
        // read.
        late->release();
        QVERIFY(s.app.waitForAnswers());
        QCOMPARE(unreadOf(s), 0);
        QCOMPARE(chipTitled(screen, QStringLiteral("Unread"))->text(), QStringLiteral("Unread (0)"));
        QVERIFY(!markAllButton(screen)->isVisible());
    }

    // The session seeds a count of 6. The first list request fails and the second, sent by "Try
    // again", succeeds.
    void failedFirstLoadShowsTheError() {
        auto me = kit_test::meAnswer();
        me["unread_notifications"] = 6;
        SignedIn s(me);
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"), kit_test::Answer::json(500, {{"message", "Server down."}}));
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(1, "Back", false)}, false, 1)));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return screen->findChild<ErrorView*>() && screen->findChild<ErrorView*>()->isVisible(); }));
        auto* error = screen->findChild<ErrorView*>();
        QCOMPARE(error->title(), QStringLiteral("Something went wrong"));
        // The error view shows the service's own message, and the chips are hidden along with the
        // list.
        QCOMPARE(error->message(), QStringLiteral("Server down."));
        QVERIFY(!chipTitled(screen, QStringLiteral("All"))->isVisible());  // the header goes with the list
        // A failed load keeps the session's count, and only the successful retry sets it to 1.
        QCOMPARE(unreadOf(s), 6);
        s.snapshot(QStringLiteral("notifications_error"), 600);

        QVERIFY(kit_test::press(s.host, QStringLiteral("Try again")));
        QVERIFY(s.app.waitFor([&] { return rowsOf(screen).size() == 1; }));
        QCOMPARE(unreadOf(s), 1);
    }

    // Answers in order: 30 rows with more to follow, then a 503 for page 2, then one row for the
    // retry.
    void laterFailureIsTheLastRow() {
        SignedIn s;
        QVERIFY(s.start());
        QList<boost::json::object> first;
        for (int i = 0; i < 30; ++i) first << noticeJson(i + 1, QStringLiteral("Notice %1").arg(i + 1), true);
        s.app.service.on("GET", QStringLiteral("notifications"), kit_test::Answer::json(200, pageOf(first, true, 0)));
        s.app.service.on("GET", QStringLiteral("notifications"), kit_test::Answer::json(503, {{"message", "Try later."}}));
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, pageOf({noticeJson(99, "Last", true)}, false, 0)));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return listedOf(screen) == 30; }));
        QScrollBar* bar = scrollBarOf(screen);
        QVERIFY(s.app.waitFor([&] { return bar->maximum() > 400; }));
        bar->setValue(bar->maximum());
        auto* retry = screen->findChild<QPushButton*>(QStringLiteral("pagedListRetry"));
        QVERIFY(retry);
        QVERIFY(s.app.waitFor([&] { return retry->isVisible(); }));
        // The retry row's text joins the service's message and the retry hint with an em dash. The
        // 30 rows already listed stay.
        QCOMPARE(retry->text(), QStringLiteral("Try later. \u2014 tap to try again"));
        QCOMPARE(listedOf(screen), 30);
        retry->click();
        QVERIFY(s.app.waitFor([&] { return listedOf(screen) == 31; }));
        // The retry asks for page 2 again rather than starting over.
        QCOMPARE(s.app.service.requests("GET", QStringLiteral("notifications")).last().queryValue(QStringLiteral("page")), QStringLiteral("2"));
    }

    // One record with a number title throws while reading, as in wrongTypesFail, so the whole page
    // fails and the error view shows.
    void malformedPageFailsTheLoad() {
        SignedIn s;
        QVERIFY(s.start());
        s.app.service.on("GET", QStringLiteral("notifications"),
                         kit_test::Answer::json(200, {{"items", boost::json::array{boost::json::object{{"id", 1}, {"title", 5}}}}, {"unread", 4}}));
        auto* screen = s.show(new NotificationsScreen(s.container()));
        QVERIFY(s.app.waitFor([&] { return screen->findChild<ErrorView*>(); }));
        QCOMPARE(screen->findChild<ErrorView*>()->title(), QStringLiteral("Something went wrong"));
        // The unread count of 4 sent in that page is not applied, and the count stays 0.
        QCOMPARE(unreadOf(s), 0);  // a page that cannot be read changes no count
    }
};

// The generated .moc must be included after the Q_OBJECT class defined in this file.
MOXA_TEST(NotificationsTest);
#include "tst_notifications.moc"
