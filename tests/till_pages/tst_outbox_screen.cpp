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

using kit_test::Answer;
using till_pages_test::PagesJson;
using till_pages_test::queuedSale;
using till_pages_test::TillPages;

class OutboxScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listShowsTheOutbox_data();
    void listShowsTheOutbox();
    void uploadNow_data();
    void uploadNow();
    void tryAgainClearsTheRefusal();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void aDamagedOutboxIsSaid_data();
    void aDamagedOutboxIsSaid();
};

namespace {

// One card as "title | queued | error | total | icon | menu".
QString outboxCardText(QWidget* card) {
    const auto text = [card](const char* name) {
        auto* label = card->findChild<QLabel*>(QLatin1StringView(name));
        return label ? label->text() : QStringLiteral("-");
    };
    const QString icon = card->findChild<QLabel*>(u"refusedIcon"_qs) ? u"warning"_qs : u"upload"_qs;
    const bool menu = card->findChild<QWidget*>(u"entryMenu"_qs) != nullptr;
    return QStringList{text("entryTitle"), text("entryQueued"), text("entryError"), text("entryTotal"), icon, menu ? u"menu"_qs : u"-"_qs}
        .join(u" | ");
}

QStringList outboxCards(QWidget* page) {
    QStringList out;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->objectName().startsWith(u"entry ") && w->isVisible()) out << outboxCardText(w);
    return out;
}

// Opens the refused entry's menu and picks the action.
bool pickFromMenu(TillPages& till, const QString& entry, const QString& action) {
    auto* card = till.find(u"entry "_qs + entry);
    if (!card) return false;
    auto* more = card->findChild<QWidget*>(u"entryMenu"_qs);
    if (!more) return false;
    kit_test::clickAt(more, more->rect().center());
    auto* menu = more->findChild<QMenu*>();
    if (!menu || !menu->isVisible()) return false;
    for (QAction* a : menu->actions())
        if (a->text() == action) {
            a->trigger();
            menu->close();
            QCoreApplication::processEvents();
            return true;
        }
    return false;
}

OutboxScreen* openOutbox(TillPages& till) {
    auto* page = new OutboxScreen(*till.container);
    till.show(page);
    return page;
}

}  // namespace

void OutboxScreenTest::initTestCase() {
    QVERIFY(kit_test::loadAppIconFont());
    till_pages_test::pagesTheme(false);
}

void OutboxScreenTest::listShowsTheOutbox_data() {
    QTest::addColumn<QList<PagesJson>>("outbox");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty") << QList<PagesJson>() << QStringList();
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
    TillPages till;
    till.queue(outbox);
    // The till's own pass after its load finds the service refusing for now.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(503, PagesJson{}));
    QVERIFY(till.open());
    QVERIFY(till.waitFor([&] { return !till.state().syncing; }));
    OutboxScreen* page = openOutbox(till);
    QCOMPARE(till.textOf(u"outboxSentence"_qs),
             outbox.isEmpty() ? u"Every sale has been uploaded."_qs
                              : u"These sales are saved on this phone. They upload by themselves when there is internet; pull down to try now."_qs);
    QCOMPARE(outboxCards(page), shown);
    QCOMPARE(till.find(u"Upload now"_qs) != nullptr, !outbox.isEmpty());
    QVERIFY(!till.find(u"uploadSpinner"_qs));
}

void OutboxScreenTest::uploadNow_data() {
    QTest::addColumn<bool>("pull");
    QTest::newRow("the button") << false;
    QTest::newRow("pulling the list down") << true;
}

void OutboxScreenTest::uploadNow() {
    QFETCH(bool, pull);
    TillPages till;
    till.queue({queuedSale("u-1", "OFF-AB12-0001", 4200), queuedSale("u-2", "OFF-AB12-0002", 300, 3, "Refused.")});
    till.service.on("POST", u"pos/sales"_qs, Answer::json(503, PagesJson{}));
    QVERIFY(till.open());
    QVERIFY(till.waitFor([&] { return !till.state().syncing; }));
    OutboxScreen* page = openOutbox(till);
    till.service.clear("POST", u"pos/sales"_qs);
    auto hold = kit_test::Hold::make();
    till.service.on("POST", u"pos/sales"_qs, Answer::json(201, PagesJson{{"sale", {{"id", 1}}}}).heldBy(hold));
    till.service.clearRequests();
    const auto catalogBefore = till.state().catalog;

    if (pull) page->findChild<kit::ui::RefreshControl*>()->refreshAction()->trigger();
    else QVERIFY(till.press(u"Upload now"_qs));
    QVERIFY(till.waitFor([&] { return till.state().syncing; }));
    QVERIFY(hold->waitForRequest());
    QCoreApplication::processEvents();
    QCOMPARE(till.textOf(u"Upload now"_qs), u"Uploading…"_qs);
    QVERIFY(!till.findAs<QPushButton>(u"Upload now"_qs)->isEnabled());
    QVERIFY(till.find(u"uploadSpinner"_qs));
    if (pull) QVERIFY(page->findChild<kit::ui::RefreshControl*>()->isRefreshing());
    hold->release();

    // The waiting sale goes up unchanged; the refused one is skipped and stays.
    auto* refresh = page->findChild<kit::ui::RefreshControl*>();
    QVERIFY(till.waitFor([&] { return !till.state().syncing && till.state().outbox->size() == 1 && !refresh->isRefreshing(); }));
    const auto sent = till.bodies("POST", u"pos/sales"_qs);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().at("uuid"), boost::json::value("u-1"));
    QVERIFY(till.waitFor([&] { return outboxCards(page).size() == 1; }));
    QVERIFY(outboxCards(page).first().startsWith(u"OFF-AB12-0002"));
    QCOMPARE(till.textOf(u"Upload now"_qs), u"Upload now"_qs);
    QVERIFY(!till.find(u"uploadSpinner"_qs));
    // The upload reloads the catalogue; let it end inside the test.
    QVERIFY(till.waitFor([&] { return till.state().catalog != catalogBefore; }));
}

void OutboxScreenTest::tryAgainClearsTheRefusal() {
    TillPages till;
    till.queue({queuedSale("u-3", "OFF-AB12-0003", 99, 3, "Customer unknown.")});
    QVERIFY(till.open());
    OutboxScreen* page = openOutbox(till);
    auto hold = kit_test::Hold::make();
    till.service.on("POST", u"pos/sales"_qs, Answer::json(201, PagesJson{{"sale", {{"id", 3}}}}).heldBy(hold));
    const auto catalogBefore = till.state().catalog;

    QVERIFY(pickFromMenu(till, u"OFF-AB12-0003"_qs, u"Try again"_qs));
    // At once: no error, no attempts, the waiting icon, while the sale still waits for its answer.
    QVERIFY(till.waitFor([&] { return outboxCards(page) == QStringList{u"OFF-AB12-0003 | 14 Mar, 9:05 AM | - | ₦99.00 | upload | -"_qs}; }));
    QCOMPARE(till.state().outbox->size(), size_t(1));
    QVERIFY(hold->waitForRequest());
    QCOMPARE(till.state().outbox->size(), size_t(1));
    hold->release();
    // A redrawn list shows its widgets one turn later: wait for the sentence, not for the cards to go.
    QVERIFY(till.waitFor([&] {
        return !till.state().syncing && till.textOf(u"outboxSentence"_qs) == u"Every sale has been uploaded."_qs;
    }));
    QCOMPARE(outboxCards(page), QStringList());
    QVERIFY(!till.find(u"Upload now"_qs));
    QVERIFY(till.waitFor([&] { return till.state().catalog != catalogBefore; }));
}

void OutboxScreenTest::deleteAsksFirst_data() {
    QTest::addColumn<QString>("answer");  // the button, or "outside"
    QTest::addColumn<bool>("deleted");
    QTest::newRow("keep it") << u"Keep it"_qs << false;
    QTest::newRow("a tap outside") << u"outside"_qs << false;
    QTest::newRow("delete") << u"Delete"_qs << true;
}

void OutboxScreenTest::deleteAsksFirst() {
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    TillPages till;
    // A refused sale of two bags of rice: its stock is taken off while it waits.
    PagesJson refused = queuedSale("9f86d081-884c-7d65", nullptr, 200, 3, "Refused.");
    refused["payload"].as_object()["items"] = boost::json::array{{{"product_variant_id", 101}, {"quantity", 2}}};
    till.queue({refused});
    QVERIFY(till.open());
    QCOMPARE(till.state().catalog->product(101)->stock, std::optional<double>(3));
    OutboxScreen* page = openOutbox(till);
    const int loads = till.service.count("GET", u"pos/catalog"_qs);

    QVERIFY(pickFromMenu(till, u"9f86d081"_qs, u"Delete"_qs));
    till.settle();
    QVERIFY(till.topModal());
    QCOMPARE(till.textOf(u"questionTitle"_qs), u"Delete 9f86d081?"_qs);
    QCOMPARE(till.textOf(u"questionMessage"_qs), u"This offline sale will not be recorded. Only do this if the goods were not sold."_qs);
    if (answer == u"outside") kit_test::clickAt(till.window.get(), {5, 5});
    else QVERIFY(till.press(answer));
    till.settle();
    QVERIFY(!till.topModal());

    if (deleted) {
        QVERIFY(till.waitFor([&] { return till.state().outbox->empty() && till.service.count("GET", u"pos/catalog"_qs) == loads + 1; }));
        QVERIFY(till.waitFor([&] { return till.state().catalog->product(101)->stock == std::optional<double>(5); }));
        QCOMPARE(outboxCards(page), QStringList());
    } else {
        till.settle();
        QCOMPARE(till.state().outbox->size(), size_t(1));
        QCOMPARE(till.service.count("GET", u"pos/catalog"_qs), loads);
        QCOMPARE(till.state().catalog->product(101)->stock, std::optional<double>(3));
        QCOMPARE(outboxCards(page).size(), 1);
    }
    QFile file(till.dir.filePath(u"outbox.json"_qs));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(kit::json::parse(file.readAll()).as_array().size(), size_t(deleted ? 0 : 1));
}


// Queued sales that could not be read are said on the sales page and on this one, with the file
// that keeps them; the entries that read are listed as ever.
void OutboxScreenTest::aDamagedOutboxIsSaid_data() {
    QTest::addColumn<bool>("oneReads");
    QTest::newRow("one entry reads, the next is cut") << true;
    QTest::newRow("nothing reads") << false;
}

void OutboxScreenTest::aDamagedOutboxIsSaid() {
    QFETCH(bool, oneReads);
    TillPages till;
    QByteArray content = R"({"uuid":"lost-1","payload":{"uuid":"lost-1","payments":[{"amount":5)";
    if (oneReads) content = "[" + kit::json::write(queuedSale("u-1", "OFF-AB12-0001", 4200)) + "," + content;
    QFile file(till.dir.filePath(u"outbox.json"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    till.service.on("POST", u"pos/sales"_qs, Answer::json(503, PagesJson{}));
    QVERIFY(till.open());
    QVERIFY(till.waitFor([&] { return !till.state().syncing; }));
    QCOMPARE(till.state().unreadSales.size(), qsizetype(1));
    const QString said = u"Some queued sales could not be read. They are kept in "_qs +
                         QDir::toNativeSeparators(till.state().unreadSales.front()) + u'.';

    till.show(new PosScreen(*till.container));
    QWidget* banner = till.find(u"unreadBanner"_qs);
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(till.textOf(u"unreadBannerText"_qs), said);
    QVERIFY(till.press(u"unreadBannerButton"_qs));  // "View": the offline-sales page
    QVERIFY(till.waitFor([&] { return till.find(u"outboxNotice"_qs) != nullptr; }));
    auto* page = qobject_cast<OutboxScreen*>(kit::Navigator::of(till.find(u"outboxNotice"_qs))->top());
    QVERIFY(page);
    QCOMPARE(till.textOf(u"outboxNotice"_qs), said);
    QCOMPARE(till.textOf(u"outboxSentence"_qs),
             oneReads ? u"These sales are saved on this phone. They upload by themselves when there is internet; pull down to try now."_qs
                      : u"Every sale that could be read has been uploaded."_qs);
    QCOMPARE(outboxCards(page).size(), qsizetype(oneReads ? 1 : 0));
}

MOXA_TEST(OutboxScreenTest);
#include "tst_outbox_screen.moc"
