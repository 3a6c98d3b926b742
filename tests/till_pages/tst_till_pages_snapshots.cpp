// Pictures of the register, offline sales and receipt printer pages in their main states, light
// and dark, written to the test output folder for a person to look at.
#include "app/features/pos/outbox_screen.h"
#include "app/features/pos/printer_screen.h"
#include "app/features/pos/register_screen.h"
#include "test_registry.h"
#include "till_pages_fixture.h"

using kit_test::Answer;
using till_pages_test::PagesJson;
using till_pages_test::queuedSale;
using till_pages_test::TillPages;

// Renders three till pages to picture files, once in the light theme and once in the dark, and
// checks that each picture was written.
class TillPagesSnapshotsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pictures_data();
    void pictures();
};

void TillPagesSnapshotsTest::initTestCase() {
    // Stops the run before any picture is taken if the app's icon font does not load.
    QVERIFY(kit_test::loadAppIconFont());
}

// Puts the light theme back after the last row, so whatever runs after this class does not start
// in the dark theme.
void TillPagesSnapshotsTest::cleanupTestCase() { till_pages_test::pagesTheme(false); }

// Each row sets one theme, so every picture in pictures() is taken twice and the two copies differ
// only by theme.
void TillPagesSnapshotsTest::pictures_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Each scene builds its own TillPages inside a block, so no answers, queued sales or settings
// carry from one scene to the next.
void TillPagesSnapshotsTest::pictures() {
    QFETCH(bool, dark);
    till_pages_test::pagesTheme(dark);
    // The suffix keeps the two themes apart on disk, e.g. "till_pages_outbox" plus "_dark" gives
    // "till_pages_outbox_dark".
    const QString suffix = dark ? u"_dark"_qs : u"_light"_qs;
    // Settles pending work before each picture so that the picture shows the finished layout. An
    // empty result from the snapshot fails the row. The size is 900 by 900 unless another is
    // given.
    const auto shoot = [&](TillPages& till, const QString& name, QSize size = {900, 900}) {
        till.settle();
        QVERIFY(!kit_test::snapshot(till.window.get(), size, u"till_pages_"_qs + name + suffix).isEmpty());
    };

    {
        TillPages till;
        // The summary is self-consistent: expected 16500 = float 5000 + cash sales 12000 − cash
        // refunds 500, and sales_total 30500 = cash 12000 + card 18500.
        const PagesJson open{{"id", 3}, {"reference", "REG-3"}, {"opened_at", "2026-03-14T07:00:00"}, {"till", "Front till"},
                             {"summary", {{"float", 5000}, {"cash_sales", 12000}, {"cash_refunds", 500}, {"expected", 16500},
                                          {"sales_count", 4}, {"sales_total", 30500}, {"by_method", {{"cash", 12000}, {"card", 18500}}}}}};
        // The first GET finds no open register and offers two tills, which leads the page to its
        // open form.
        till.service.on("GET", u"register"_qs,
                        Answer::json(200, PagesJson{{"register", nullptr},
                                                    {"tills", boost::json::array{{{"id", 5}, {"name", "Front"}}, {{"id", 6}, {"name", "Back"}}}}}));
        till.service.on("GET", u"register"_qs, Answer::json(200, PagesJson{{"register", open}}));
        // The first open attempt is refused with a 422 and a message, so the open-form picture
        // shows the refusal. The second POST succeeds with a 201.
        till.service.on("POST", u"register"_qs, Answer::json(422, PagesJson{{"message", "A shift is already open on this till."}}));
        till.service.on("POST", u"register"_qs, Answer::json(201, PagesJson{}));
        // Closing reports the counted cash typed below against the expected 16500, giving a
        // difference of 16497.5 − 16500 = −2.5.
        till.service.on("POST", u"register/3/close"_qs,
                        Answer::json(200, PagesJson{{"register", {{"difference", -2.5}, {"expected_cash", 16500}, {"counted_cash", 16497.5}}}}));
        QVERIFY(till.open());
        auto* page = new RegisterScreen(*till.container);
        till.show(page);
        // The page reaches OpenForm only after the first GET has been answered with no register.
        QVERIFY(till.waitFor([&] { return page->view() == RegisterScreen::View::OpenForm; }));
        QTest::keyClicks(till.findAs<QLineEdit>(u"openingFloat"_qs), u"5000"_qs);
        // This press meets the refused POST. Waiting until the page is no longer busy lets the
        // message appear before the picture is taken.
        QVERIFY(till.press(u"Open shift"_qs));
        QVERIFY(till.waitFor([&] { return !page->isBusy(); }));
        shoot(till, u"register_open_form"_qs);
        // The second press meets the 201. The page then has to reach OpenShift and finish loading,
        // which uses the GET answer that carries the open register.
        QVERIFY(till.press(u"Open shift"_qs));
        QVERIFY(till.waitFor([&] { return page->view() == RegisterScreen::View::OpenShift && !page->isBusy(); }));
        shoot(till, u"register_open_shift"_qs);
        // The typed amount matches counted_cash in the close answer, so the closed picture shows
        // the −2.5 difference.
        QTest::keyClicks(till.findAs<QLineEdit>(u"cashCounted"_qs), u"16497.5"_qs);
        QVERIFY(till.press(u"Close shift"_qs));
        QVERIFY(till.waitFor([&] { return page->view() == RegisterScreen::View::Closed && !page->isBusy(); }));
        shoot(till, u"register_closed"_qs);
    }
    {
        TillPages till;
        // Three sales wait in the queue before the till opens: one with no message and two
        // carrying server messages, so the page has rows in more than one state.
        till.queue({queuedSale("1b7e0c2a-aaaa", "OFF-AB12-0001", 4200), queuedSale("2c8f-bbbb", "OFF-AB12-0002", 1500.5, 1, "Out of stock."),
                    queuedSale("3d9a-cccc", "OFF-AB12-0003", 99, 3, "Customer unknown.")});
        // Every sale upload is answered 503, so syncing ends with the sales still queued. The wait
        // below lets that attempt finish before the page is shown.
        till.service.on("POST", u"pos/sales"_qs, Answer::json(503, PagesJson{}));
        QVERIFY(till.open());
        QVERIFY(till.waitFor([&] { return !till.state().syncing; }));
        till.show(new OutboxScreen(*till.container));
        shoot(till, u"outbox"_qs);
    }
    {
        // The catalogue edit gives the business a receipt logo, so the printer page has a logo to
        // show.
        TillPages till([](PagesJson& me) { me["business"].as_object()["receipt_logo"] = "cart-3"; });
        till.printing->list = {{u"EPSON TM-T20"_qs, true, true}, {u"Office laser"_qs, false, true}};
        // The settings file is written into the till's folder before opening, so the page starts
        // with a printer chosen and auto print on.
        QFile file(till.dir.filePath(u"settings.json"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"printer_address":"EPSON TM-T20","printer_name":"EPSON TM-T20","auto_print":true})");
        file.close();
        QVERIFY(till.open(false));
        // The printer page needs a taller window. The same 900 by 1500 size is passed to shoot so
        // that the picture covers the whole page.
        till.show(new PrinterScreen(*till.container), {900, 1500});
        // The printer rows can appear after the page is shown. Waiting for the saved printer's row
        // keeps the picture from catching an empty list.
        QVERIFY(till.waitFor([&] { return till.find(u"printer EPSON TM-T20"_qs) != nullptr; }));
        shoot(till, u"printer"_qs, {900, 1500});
    }
}

MOXA_TEST(TillPagesSnapshotsTest);
#include "tst_till_pages_snapshots.moc"
