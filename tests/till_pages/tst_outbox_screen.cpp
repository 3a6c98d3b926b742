// The offline sales page: the list as the till's outbox holds it, the upload (button and pull),
// sending a refused sale again, and deleting one after its question.
#include "app/features/pos/outbox_screen.h"
#include "app/features/pos/pos_screen.h"
#include "kit/ui/refresh_control.h"
#include "test_registry.h"
#include "till_pages_fixture.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

using kit_test::Answer;
using till_pages_test::PagesJson;
using till_pages_test::queuedSale;
using till_pages_test::TillPages;

// QtTest runs these slots in the order declared; every test after initTestCase builds its own
// TillPages, so no outbox, folder or service answers carry over from one test to the next.
class OutboxScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listShowsTheOutbox_data();
    void listShowsTheOutbox();
    void salesOfOtherServicesWaitApart();
    void uploadNow_data();
    void uploadNow();
    void tryAgainClearsTheRefusal();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void aDamagedOutboxIsSaid_data();
    void aDamagedOutboxIsSaid();
    void whySalesWaitIsSaid_data();
    void whySalesWaitIsSaid();
};

namespace {

// One card as "title | queued | error | total | icon | menu", of what shows.
QString outboxCardText(QWidget* card) {
    // A part counts only if it exists and would be visible with the card shown, so a label the
    // card hides, or one it lacks, is treated the same way.
    const auto shows = [card](QWidget* part) { return part && part->isVisibleTo(card); };
    // A hidden or missing label reads "-", so a row like "OFF-AB12-0001 | 14 Mar, 9:05 AM | - |
    // ₦4,200.00 | upload | -" records that the card shows no error line.
    const auto text = [&](const char* name) {
        auto* label = card->findChild<QLabel*>(QLatin1StringView(name));
        return shows(label) ? label->text() : QStringLiteral("-");
    };
    // The icon column is derived: "warning" only when refusedIcon shows, otherwise "upload", even
    // when the card has neither label.
    const QString icon = shows(card->findChild<QLabel*>(u"refusedIcon"_qs)) ? u"warning"_qs : u"upload"_qs;
    // The last column is "menu" only when the entry's menu button is visible; the refused-sale
    // actions are reached through it.
    const bool menu = shows(card->findChild<QWidget*>(u"entryMenu"_qs));
    return QStringList{text("entryTitle"), text("entryQueued"), text("entryError"), text("entryTotal"), icon, menu ? u"menu"_qs : u"-"_qs}
        .join(u" | ");
}

// The cards shown, top to bottom, each after the heading of the group it opens ("# heading").
QStringList outboxCards(QWidget* page) {
    // Each visible card or heading is paired with its y in page coordinates; sorting on y gives
    // the order on screen, whatever order findChildren returns.
    std::vector<std::pair<int, QString>> shown;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // isVisible also drops widgets whose ancestors are hidden, so cards of a list that was
        // replaced and hidden are not counted.
        if (!w->isVisible()) continue;
        const int y = w->mapTo(page, QPoint(0, 0)).y();
        // Cards are told apart by the "entry " prefix of their object name, headings by the name
        // "outboxGroup"; a heading's label text is kept with a "# " prefix so groups show in the
        // list.
        if (w->objectName().startsWith(u"entry ")) shown.emplace_back(y, outboxCardText(w));
        else if (w->objectName() == u"outboxGroup") shown.emplace_back(y, u"# "_qs + qobject_cast<QLabel*>(w)->text());
    }
    // stable_sort keeps the findChildren order for widgets at the same height, so ties give the
    // same output from run to run.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (auto& [y, text] : shown) out << text;
    return out;
}

// Opens the refused entry's menu and picks the action.
bool pickFromMenu(TillPages& till, const QString& entry, const QString& action) {
    // The card is found by "entry " plus its title, e.g. "9f86d081" for the sale with uuid
    // "9f86d081-884c-7d65" and no reference, as listShowsTheOutbox expects.
    auto* card = till.find(u"entry "_qs + entry);
    if (!card) return false;
    auto* more = card->findChild<QWidget*>(u"entryMenu"_qs);
    if (!more) return false;
    // A click in the middle of the menu button opens its popup, which is then looked up as a child
    // of that button.
    kit_test::clickAt(more, more->rect().center());
    auto* menu = more->findChild<QMenu*>();
    // Returns false when no menu opened, so the caller's QVERIFY fails at this point and not at a
    // later check.
    if (!menu || !menu->isVisible()) return false;
    for (QAction* a : menu->actions())
        if (a->text() == action) {
            // trigger() runs the action directly, which does not close the popup the way a click
            // inside the menu would, so the menu is closed by hand.
            a->trigger();
            menu->close();
            // Lets the reactions to the action that were queued run before the caller looks at the
            // page.
            QCoreApplication::processEvents();
            return true;
        }
    // No action carried that text.
    return false;
}

// The page is built on the till's container and pushed over the shell's first page; it is returned
// so the caller can search its children.
OutboxScreen* openOutbox(TillPages& till) {
    auto* page = new OutboxScreen(*till.container);
    till.show(page);
    return page;
}

}  // namespace

// Loads the app's icon font and the light theme once, for all tests of this class.
void OutboxScreenTest::initTestCase() {
    QVERIFY(kit_test::loadAppIconFont());
    till_pages_test::pagesTheme(false);
}

// Each row gives the outbox written before the till starts and the cards expected, top to bottom.
void OutboxScreenTest::listShowsTheOutbox_data() {
    QTest::addColumn<QList<PagesJson>>("outbox");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty") << QList<PagesJson>() << QStringList();
    // From this row: one refusal and a missing reference still show the upload icon and no menu,
    // three attempts show the warning icon and the menu, and a sale without a reference is titled
    // by the start of its uuid.
    QTest::newRow("waiting, refused once, refused three times, no reference")
        << QList<PagesJson>{queuedSale("1b7e0c2a-aaaa", "OFF-AB12-0001", 4200), queuedSale("2c8f-bbbb", "OFF-AB12-0002", 1500.5, 1, "Out of stock."),
                            queuedSale("3d9a-cccc", "OFF-AB12-0003", 99, 3, "Customer unknown."), queuedSale("9f86d081-884c-7d65", nullptr, 10, 2, "Bad")}
        << QStringList{u"OFF-AB12-0001 | 14 Mar, 9:05 AM | - | ₦4,200.00 | upload | -"_qs,
                       u"OFF-AB12-0002 | 14 Mar, 9:05 AM | Refused: Out of stock. | ₦1,500.50 | upload | -"_qs,
                       u"OFF-AB12-0003 | 14 Mar, 9:05 AM | Refused: Customer unknown. | ₦99.00 | warning | menu"_qs,
                       u"9f86d081 | 14 Mar, 9:05 AM | Refused: Bad | ₦10.00 | upload | -"_qs};
}

void OutboxScreenTest::listShowsTheOutbox() {
    QFETCH(QList<PagesJson>, outbox);
    QFETCH(QStringList, shown);
    // The outbox file is written before open(), because the till reads it while it loads.
    TillPages till;
    till.queue(outbox);
    // The till's own pass after its load finds the service refusing for now.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(503, PagesJson{}));
    // open() binds the spooler and loads the till; its own upload pass then meets the 503 set
    // above, so every entry stays queued.
    QVERIFY(till.open());
    // Waits for that pass to end, so the list is not read while an upload is under way.
    QVERIFY(till.waitFor([&] { return !till.state().syncing; }));
    OutboxScreen* page = openOutbox(till);
    // The empty row expects the all-uploaded sentence; any entry brings the sentence about saved
    // sales and pulling down.
    QCOMPARE(till.textOf(u"outboxSentence"_qs),
             outbox.isEmpty() ? u"Every sale has been uploaded."_qs
                              : u"These sales are saved on this computer. They upload by themselves when there is internet; pull down to try now."_qs);
    QCOMPARE(outboxCards(page), shown);
    // The "Upload now" button is expected only when there is at least one queued sale.
    QCOMPARE(till.find(u"Upload now"_qs) != nullptr, !outbox.isEmpty());
    // No spinner while nothing is uploading.
    QVERIFY(!till.find(u"uploadSpinner"_qs));
}

// A sale waits for the service and business it was sold for: those of others are listed apart,
// under the service they wait for, after the sales that go up from here.
void OutboxScreenTest::salesOfOtherServicesWaitApart() {
    // Five sales, sold for two services and for more than one business, test how the page groups
    // them.
    TillPages till;
    // Stamps an entry with the service address and business it was sold for; entries not stamped,
    // like h-1, carry neither key.
    const auto soldFor = [](PagesJson entry, const QString& server, qint64 business) {
        entry["server"] = kit::json::fromQString(server);
        entry["business_id"] = business;
        return entry;
    };
    const QString elsewhere = u"https://elsewhere.example:8443"_qs;
    // Expected: h-1 and h-2 in the untitled group at the top, a-1 and a-2 under the other service,
    // and b-1 (business 9 on this service) last.
    till.queue({soldFor(queuedSale("a-1", "OFF-AB12-0001", 4200), elsewhere, 3), queuedSale("h-1", "OFF-AB12-0002", 100),
                soldFor(queuedSale("b-1", "OFF-AB12-0003", 10), till.service.url(), 9),
                soldFor(queuedSale("a-2", "OFF-AB12-0004", 50, 3, "Unknown branch."), elsewhere, 3),
                soldFor(queuedSale("h-2", "OFF-AB12-0005", 20), till.service.url(), 3)});
    // Every upload is refused for now, so all five entries stay and are listed.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(503, PagesJson{}));
    QVERIFY(till.open());
    QVERIFY(till.waitFor([&] { return !till.state().syncing; }));
    OutboxScreen* page = openOutbox(till);
    // The local service written as host and port, the same form as "elsewhere.example:8443" in the
    // other heading.
    const QString here = QUrl(till.service.url()).host() + u':' + QString::number(QUrl(till.service.url()).port());
    QCOMPARE(outboxCards(page), (QStringList{u"OFF-AB12-0002 | 14 Mar, 9:05 AM | - | ₦100.00 | upload | -"_qs,
                                             u"OFF-AB12-0005 | 14 Mar, 9:05 AM | - | ₦20.00 | upload | -"_qs,
                                             u"# Waiting for elsewhere.example:8443"_qs,
                                             u"OFF-AB12-0001 | 14 Mar, 9:05 AM | - | ₦4,200.00 | upload | -"_qs,
                                             u"OFF-AB12-0004 | 14 Mar, 9:05 AM | Refused: Unknown branch. | ₦50.00 | warning | menu"_qs,
                                             u"# Waiting for another business on "_qs + here,
                                             u"OFF-AB12-0003 | 14 Mar, 9:05 AM | - | ₦10.00 | upload | -"_qs}));
    // Only the sales of this service and business were offered to it.
    QStringList sent;
    // Collects the uuid of every body posted to pos/sales; removeDuplicates makes repeated posts
    // of one sale count once.
    for (const auto& body : till.bodies("POST", u"pos/sales"_qs)) sent << kit::json::toQString(body.at("uuid").as_string());
    sent.removeDuplicates();
    // Only h-1 reached the service during this run.
    QCOMPARE(sent, QStringList{u"h-1"_qs});
    // The till's waiting() count for these five entries is expected to be 2.
    QCOMPARE(till.state().waiting(), 2);
}

// The same upload, started by the button or by the pull-to-refresh action of the list.
void OutboxScreenTest::uploadNow_data() {
    QTest::addColumn<bool>("pull");
    QTest::newRow("the button") << false;
    QTest::newRow("pulling the list down") << true;
}

// Starts with one waiting sale (u-1) and one refused three times (u-2), while the first upload
// pass is answered with 503.
void OutboxScreenTest::uploadNow() {
    QFETCH(bool, pull);
    TillPages till;
    till.queue({queuedSale("u-1", "OFF-AB12-0001", 4200), queuedSale("u-2", "OFF-AB12-0002", 300, 3, "Refused.")});
    till.service.on("POST", u"pos/sales"_qs, Answer::json(503, PagesJson{}));
    QVERIFY(till.open());
    QVERIFY(till.waitFor([&] { return !till.state().syncing; }));
    OutboxScreen* page = openOutbox(till);
    // The 503 answer is replaced with a held 201, and the recorded requests are cleared, so
    // bodies() below sees only the upload this test starts.
    till.service.clear("POST", u"pos/sales"_qs);
    auto hold = kit_test::Hold::make();
    till.service.on("POST", u"pos/sales"_qs, Answer::json(201, PagesJson{{"sale", {{"id", 1}}}}).heldBy(hold));
    till.service.clearRequests();
    // Kept so the end of the test can wait for the reload that follows the upload.
    const auto catalogBefore = till.state().catalog;

    // The refresh action is triggered directly, as a finished pull-down gesture would trigger it.
    if (pull) page->findChild<kit::ui::RefreshControl*>()->refreshAction()->trigger();
    else QVERIFY(till.press(u"Upload now"_qs));
    // While the answer is held, the page must show the busy state: the button disabled and reading
    // "Uploading…", the spinner, and for a pull the refresh control spinning.
    QVERIFY(till.waitFor([&] { return till.state().syncing; }));
    QVERIFY(hold->waitForRequest());
    QCoreApplication::processEvents();
    QCOMPARE(till.textOf(u"Upload now"_qs), u"Uploading…"_qs);
    QVERIFY(!till.findAs<QPushButton>(u"Upload now"_qs)->isEnabled());
    QVERIFY(till.find(u"uploadSpinner"_qs));
    if (pull) QVERIFY(page->findChild<kit::ui::RefreshControl*>()->isRefreshing());
    // Releasing the held 201 lets the upload finish.
    hold->release();

    // The waiting sale goes up unchanged; the refused one is skipped and stays.
    auto* refresh = page->findChild<kit::ui::RefreshControl*>();
    // The wait covers the sync, the outbox shrinking to one entry and the refresh control
    // stopping, since these may end in any order.
    QVERIFY(till.waitFor([&] { return !till.state().syncing && till.state().outbox->size() == 1 && !refresh->isRefreshing(); }));
    const auto sent = till.bodies("POST", u"pos/sales"_qs);
    QCOMPARE(sent.size(), 1);
    // Only u-1 was posted; u-2, refused three times, is left out of the upload.
    QCOMPARE(sent.first().at("uuid"), boost::json::value("u-1"));
    // The list is redrawn after the state changes, so the test waits for the cards rather than
    // checking them at once.
    QVERIFY(till.waitFor([&] { return outboxCards(page).size() == 1; }));
    QVERIFY(outboxCards(page).first().startsWith(u"OFF-AB12-0002"));
    QCOMPARE(till.textOf(u"Upload now"_qs), u"Upload now"_qs);
    QVERIFY(!till.find(u"uploadSpinner"_qs));
    // The upload reloads the catalogue; let it end inside the test.
    QVERIFY(till.waitFor([&] { return till.state().catalog != catalogBefore; }));
}

// One sale refused three times, then sent again through its menu.
void OutboxScreenTest::tryAgainClearsTheRefusal() {
    TillPages till;
    till.queue({queuedSale("u-3", "OFF-AB12-0003", 99, 3, "Customer unknown.")});
    // open() loads the till with the refused sale already queued.
    QVERIFY(till.open());
    OutboxScreen* page = openOutbox(till);
    auto hold = kit_test::Hold::make();
    // The answer to the new send is held, so the test can see the state before the service
    // replies.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(201, PagesJson{{"sale", {{"id", 3}}}}).heldBy(hold));
    const auto catalogBefore = till.state().catalog;

    // "Try again" is only on the menu of a card that shows one, like this sale after three
    // refusals.
    QVERIFY(pickFromMenu(till, u"OFF-AB12-0003"_qs, u"Try again"_qs));
    // At once: no error, no attempts, the waiting icon, while the sale still waits for its answer.
    QVERIFY(till.waitFor([&] { return outboxCards(page) == QStringList{u"OFF-AB12-0003 | 14 Mar, 9:05 AM | - | ₦99.00 | upload | -"_qs}; }));
    // The sale is still queued right after the choice and still queued once its request has
    // reached the service; it leaves the outbox only when the answer comes back.
    QCOMPARE(till.state().outbox->size(), size_t(1));
    QVERIFY(hold->waitForRequest());
    QCOMPARE(till.state().outbox->size(), size_t(1));
    hold->release();
    // A redrawn list shows its widgets one turn later: wait for the sentence, not for the cards to go.
    QVERIFY(till.waitFor([&] {
        return !till.state().syncing && till.textOf(u"outboxSentence"_qs) == u"Every sale has been uploaded."_qs;
    }));
    // Once the sentence says all sales are uploaded, no card and no "Upload now" button remain.
    QCOMPARE(outboxCards(page), QStringList());
    QVERIFY(!till.find(u"Upload now"_qs));
    // The successful upload also reloads the catalogue; waiting for it keeps that work inside this
    // test.
    QVERIFY(till.waitFor([&] { return till.state().catalog != catalogBefore; }));
}

// Only the "Delete" button removes the sale; "Keep it" and a tap outside the question both keep
// it.
void OutboxScreenTest::deleteAsksFirst_data() {
    QTest::addColumn<QString>("answer");  // the button, or "outside"
    QTest::addColumn<bool>("deleted");
    QTest::newRow("keep it") << u"Keep it"_qs << false;
    QTest::newRow("a tap outside") << u"outside"_qs << false;
    QTest::newRow("delete") << u"Delete"_qs << true;
}

// A refused sale carrying two units of variant 101 shows how deleting it gives stock back.
void OutboxScreenTest::deleteAsksFirst() {
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    TillPages till;
    // A refused sale of two bags of rice: its stock is taken off while it waits.
    PagesJson refused = queuedSale("9f86d081-884c-7d65", nullptr, 200, 3, "Refused.");
    // The items are set on the payload that was copied into the entry, so the queued sale holds
    // them.
    refused["payload"].as_object()["items"] = boost::json::array{{{"product_variant_id", 101}, {"quantity", 2}}};
    till.queue({refused});
    QVERIFY(till.open());
    // 3 is the stock shown while the two units of the queued sale are taken off; 447 expects 5
    // once it is deleted, that is 3 + 2.
    QCOMPARE(till.state().catalog->product(101)->stock, std::optional<double>(3));
    OutboxScreen* page = openOutbox(till);
    // The number of catalogue loads so far, so the test can tell that a deletion causes exactly
    // one more.
    const int loads = till.service.count("GET", u"pos/catalog"_qs);

    QVERIFY(pickFromMenu(till, u"9f86d081"_qs, u"Delete"_qs));
    till.settle();
    QVERIFY(till.topModal());
    // The question names the sale by its card title.
    QCOMPARE(till.textOf(u"questionTitle"_qs), u"Delete 9f86d081?"_qs);
    QCOMPARE(till.textOf(u"questionMessage"_qs), u"This offline sale will not be recorded. Only do this if the goods were not sold."_qs);
    // A click at (5, 5) of the window falls outside the question, which counts as a tap outside.
    if (answer == u"outside") kit_test::clickAt(till.window.get(), {5, 5});
    else QVERIFY(till.press(answer));
    till.settle();
    // In all three cases the question has closed.
    QVERIFY(!till.topModal());

    if (deleted) {
        // A deletion empties the outbox and reloads the catalogue once, which brings the stock
        // back to 5.
        QVERIFY(till.waitFor([&] { return till.state().outbox->empty() && till.service.count("GET", u"pos/catalog"_qs) == loads + 1; }));
        QVERIFY(till.waitFor([&] { return till.state().catalog->product(101)->stock == std::optional<double>(5); }));
        QCOMPARE(outboxCards(page), QStringList());
    } else {
        // When kept, nothing changes: one entry, no new catalogue load, stock still 3 and the card
        // still shown.
        till.settle();
        QCOMPARE(till.state().outbox->size(), size_t(1));
        QCOMPARE(till.service.count("GET", u"pos/catalog"_qs), loads);
        QCOMPARE(till.state().catalog->product(101)->stock, std::optional<double>(3));
        QCOMPARE(outboxCards(page).size(), 1);
    }
    // The outbox file on disk must agree with the page: an empty array after a deletion, one entry
    // otherwise.
    QFile file(till.dir.filePath(u"outbox.json"_qs));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(kit::json::parse(file.readAll()).as_array().size(), size_t(deleted ? 0 : 1));
}


// Queued sales that could not be read are said on the sales page and on this one, with the file
// that keeps them; the entries that read are listed as ever.
void OutboxScreenTest::aDamagedOutboxIsSaid_data() {
    // Either a whole entry followed by a cut one, or only the cut one.
    QTest::addColumn<bool>("oneReads");
    QTest::newRow("one entry reads, the next is cut") << true;
    QTest::newRow("nothing reads") << false;
}

// The file is damaged on purpose: the cut entry cannot be parsed, and the sales that did read are
// still listed.
void OutboxScreenTest::aDamagedOutboxIsSaid() {
    QFETCH(bool, oneReads);
    TillPages till;
    // Cut inside a number, so this text is never valid JSON; with oneReads it becomes the second
    // element of an array after a whole entry.
    QByteArray content = R"({"uuid":"lost-1","payload":{"uuid":"lost-1","payments":[{"amount":5)";
    if (oneReads) content = "[" + kit::json::write(queuedSale("u-1", "OFF-AB12-0001", 4200)) + "," + content;
    QFile file(till.dir.filePath(u"outbox.json"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    till.service.on("POST", u"pos/sales"_qs, Answer::json(503, PagesJson{}));
    QVERIFY(till.open());
    QVERIFY(till.waitFor([&] { return !till.state().syncing; }));
    // In both rows the till records one unread file, whose path the messages below give.
    QCOMPARE(till.state().unreadSales.size(), qsizetype(1));
    // The message is built from that path with the platform's separators, as the page is expected
    // to show it.
    const QString said = u"Some queued sales could not be read. They are kept in "_qs +
                         QDir::toNativeSeparators(till.state().unreadSales.front()) + u'.';

    // The sales page is pushed as the page under test; its banner leads to the offline-sales page.
    till.show(new PosScreen(*till.container));
    QWidget* banner = till.find(u"unreadBanner"_qs);
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(till.textOf(u"unreadBannerText"_qs), said);
    // The banner's button opens the offline-sales page, which is found below as the top of the
    // navigator that holds the notice.
    QVERIFY(till.press(u"unreadBannerButton"_qs));  // "View": the offline-sales page
    QVERIFY(till.waitFor([&] { return till.find(u"outboxNotice"_qs) != nullptr; }));
    auto* page = qobject_cast<OutboxScreen*>(kit::Navigator::of(till.find(u"outboxNotice"_qs))->top());
    QVERIFY(page);
    QCOMPARE(till.textOf(u"outboxNotice"_qs), said);
    // With nothing readable the sentence turns to "Every sale that could be read has been
    // uploaded.", not the sentence for an empty outbox.
    QCOMPARE(till.textOf(u"outboxSentence"_qs),
             oneReads ? u"These sales are saved on this computer. They upload by themselves when there is internet; pull down to try now."_qs
                      : u"Every sale that could be read has been uploaded."_qs);
    QCOMPARE(outboxCards(page).size(), qsizetype(oneReads ? 1 : 0));
}

// Sales a run that ended was sending, and uploads the service answers with a refusal that is not
// the sales' own, are said on the sales page and on this one.
void OutboxScreenTest::whySalesWaitIsSaid_data() {
    // Each row gives why the sale waits, the status the service answers uploads with, and the
    // sentence expected on both pages.
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    // The sale carries a sender id whose lock no program holds; the 503 keeps it queued.
    QTest::newRow("sent by a run that ended") << u"in doubt"_qs << 503 << u"1 sale from before the restart is being uploaded."_qs;
    // A 403 whose message is not about the sale itself is shown after "The service did not take
    // the sales: ".
    QTest::newRow("a user without the till's right")
        << u"refused"_qs << 403 << u"The service did not take the sales: This user may not use the till."_qs;
}

// One waiting sale, and the banner on the sales page and the notice on the offline-sales page must
// say why it waits.
void OutboxScreenTest::whySalesWaitIsSaid() {
    QFETCH(QString, why);
    QFETCH(int, status);
    QFETCH(QString, said);
    TillPages till;
    PagesJson sale = queuedSale("u-1", "OFF-AB12-0001", 4200);
    if (why == u"in doubt"_qs) sale["sender"] = "0123456789abcdef";  // no program holds its lock
    till.queue({sale});
    // Both rows get the same body; only a refusal shows its message.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(status, PagesJson{{"message", "This user may not use the till."}}));
    QVERIFY(till.open());
    // Waits until at least one upload was tried and the sync has ended, so the reason is known
    // before the pages are shown.
    QVERIFY(till.waitFor([&] { return till.service.count("POST", u"pos/sales"_qs) >= 1 && !till.state().syncing; }));

    till.show(new PosScreen(*till.container));
    QWidget* banner = till.find(u"unreadBanner"_qs);
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(till.textOf(u"unreadBannerText"_qs), said);
    QVERIFY(till.press(u"unreadBannerButton"_qs));
    QVERIFY(till.waitFor([&] { return till.find(u"outboxNotice"_qs) != nullptr; }));
    QCOMPARE(till.textOf(u"outboxNotice"_qs), said);
    // The sale is still listed below the notice.
    QCOMPARE(outboxCards(qobject_cast<OutboxScreen*>(kit::Navigator::of(till.find(u"outboxNotice"_qs))->top())).size(), 1);
}

MOXA_TEST(OutboxScreenTest);
#include "tst_outbox_screen.moc"
