// The sale detail: what it shows of a sale, which buttons its flags give, the void workflow's
// requests and answers, and the pages it opens (return form, payment form, return detail).
#include "app/features/business/payment_form_screen.h"
#include "app/features/business/returns_screen.h"
#include "app/features/business/sales_screen.h"
#include "app/features/pos/receipt_screen.h"
#include "app/pos/printer.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/error_view.h"
#include "app/widgets/info_row.h"
#include "app/widgets/section_card.h"
#include "app/widgets/status_chip.h"
#include "fake_pdf_share.h"
#include "fake_url_launcher.h"
#include "kit/json/json.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/refresh_control.h"
#include "platform/platform_services.h"
#include "platform/printing.h"
#include "platform/version_info.h"
#include "refusals.h"
#include "sales_returns_fixture.h"
#include "test_registry.h"

#include <QCoroSignal>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolButton>

using sales_returns_test::SalesReturnsUi;

namespace {

// Route key without the "/api/v1/" prefix, while recorded requests carry the full path, as the
// check on the first request shows. Counting GETs on this key tells how many times the page loaded
// the sale.
const QString kSale41 = QStringLiteral("sales/41");

// The printing service's part a receipt printer in driver mode uses: each job is counted when it
// reaches the service and taken once the test opens the gate.
class GatedPrinting final : public QObject, public platform::Printing {
    Q_OBJECT
public:
    // Reports no system printers; only printPdf records anything.
    QCoro::Task<QList<platform::SystemPrinter>> printers() override { co_return QList<platform::SystemPrinter>{}; }
    // The job name is added before the wait, so the test sees a job arrive (jobs has one entry)
    // while that job's task is still held. Once open is true, later jobs finish at once, so a
    // second print would show as a second name.
    QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, QString jobName) override {
        (void)printer;
        (void)pdf;
        jobs << jobName;
        if (!open) co_await qCoro(this, &GatedPrinting::opened);
        co_return true;
    }
    // Hands rasterising to the platform's own function, so only sending the job is gated.
    QCoro::Task<QList<platform::RasterImage>> rasterise(QByteArray pdf, double dpi) override {
        co_return platform::rasterisePdf(pdf, dpi);
    }
    // open is set before the signal, so a job that arrives afterwards does not wait; every job
    // already waiting on opened resumes.
    void letGo() {
        open = true;
        emit opened();
    }

    // Job names in arrival order; the print test compares it with a one-entry list.
    QStringList jobs;
    bool open = false;

signals:
    void opened();
};

// Registers the GET answer, wrapped under "sale", before the page exists, so the page's first load
// finds it. It then waits until the page holds a value and runs pending events, so later checks
// see the built widgets.
SaleDetailScreen* openSaleDetail(SalesReturnsUi& ui, const boost::json::object& sale) {
    ui.app.service.on("GET", kSale41, kit_test::Answer::json(200, {{"sale", sale}}));
    auto* page = ui.open(new SaleDetailScreen(ui.container(), 41));
    ui.waitFor([&] { return page->loaded()->value().has_value(); });
    QCoreApplication::processEvents();
    return page;
}

// "label: value" of the shown label-and-value rows.
QStringList infoRows(QWidget* page) {
    // Lists only rows that have a value and are visible within the page, in findChildren order;
    // for example, a "Customer" row valued "Walk-in" gives "Customer: Walk-in".
    QStringList rows;
    for (auto* row : page->findChildren<InfoRow*>()) {
        if (row->hasValue() && row->isVisibleTo(page)) rows << row->labelLabel()->text() + QStringLiteral(": ") + row->valueLabel()->text();
    }
    return rows;
}

// Keeps the buttons' order, so comparisons check order as well as labels.
QStringList buttonTexts(const QList<QPushButton*>& buttons) {
    QStringList texts;
    for (auto* b : buttons) texts << b->text();
    return texts;
}

// Uses the first StatusChip found and gives an empty string when there is none, so a comparison
// fails instead of dereferencing null.
QString chipText(QWidget* page) {
    auto* chip = page->findChild<StatusChip*>();
    return chip ? chip->text() : QString();
}

}  // namespace

// Each test slot builds its own SalesReturnsUi and registers its own answers, so no slot depends
// on another's requests or counts.
class SaleDetailTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheSale() {
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        sale["balance_due"] = 2000;
        sale["void_status"] = "pending";
        sale["void_requested_by"] = "Bola";
        sale["review_reasons"] = boost::json::array{"Big discount", "Late refund"};
        // A bare string comes before the return object; exactly one tile is expected, so entries
        // that are not objects make no tile.
        sale["returns"] = boost::json::array{"skipped", {{"id", 7}, {"reference", "RET-0007"}, {"status", "approved"}, {"total", 2500}}};
        auto* page = openSaleDetail(ui, sale);
        QVERIFY(page->loaded()->value());
        // The recorded path carries the "/api/v1/" prefix that the registered route leaves out.
        QCOMPARE(ui.app.service.last().path, QStringLiteral("/api/v1/sales/41"));

        QVERIFY(ui.find(QStringLiteral("INV-000041")));
        // Money shows with the naira sign, a thousands separator and two decimals: 12500 becomes
        // "₦12,500.00".
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("saleTotal"))->text(), QStringLiteral("₦12,500.00"));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("saleSoldAt"))->text(), QStringLiteral("14 Mar 2026, 8:05 AM"));
        // The chip still reads "Paid" with a balance owed and a void pending; those show as the
        // "Still owed" and "Void asked by" rows instead.
        QCOMPARE(chipText(page), QStringLiteral("Paid"));
        // The void reason is missing: its side stays empty.
        QCOMPARE(infoRows(page), (QStringList{"Customer: Chidi Okafor", "Cashier: Bola", "Branch: Depot", "Still owed: ₦2,000.00",
                                              "Void asked by: Bola: ", "Flagged: Big discount; Late refund"}));
        // QVERIFY2 gets the name as its message, so a failure says which sharing button is
        // missing.
        for (const char* name : {"Print", "Share", "WhatsApp"}) QVERIFY2(ui.find(QString::fromLatin1(name)), name);

        // Only tiles named "saleReturnTile" count, so other activity tiles on the page do not
        // affect the size check.
        const auto returns = page->findChildren<ActivityTile*>(QStringLiteral("saleReturnTile"));
        QCOMPARE(returns.size(), 1);
        QCOMPARE(returns[0]->titleText()->text(), QStringLiteral("RET-0007"));
        QCOMPARE(returns[0]->subtitleText()->text(), QStringLiteral("Approved"));
        // A return total of 2500 shows negated, as "-₦2,500.00".
        QCOMPARE(returns[0]->amountText()->text(), QStringLiteral("-₦2,500.00"));
        QCOMPARE(returns[0]->accentColor(), ActivityTile::kNegativeColor);

        // findChild gives a QWidget; the dynamic_cast is null if "saleReceipt" is not a
        // ReceiptCard, which the next line catches.
        auto* receipt = dynamic_cast<ReceiptCard*>(page->findChild<QWidget*>(QStringLiteral("saleReceipt")));
        QVERIFY(receipt);
        QCOMPARE(receipt->receipt().receiptNumber, std::optional<QString>(QStringLiteral("INV-000041")));
        // The receipt stands in the middle of the page, also where the page is wider than it.
        ui.window->resize(900, ui.window->height());
        // Lets the resize lay the page out again before the receipt's position is read.
        ui.pass(50);
        // Integer halving allows one pixel of slack: with a parent 851 wide, the middle is 425 and
        // a centre of 425 or 426 passes.
        const int middle = receipt->parentWidget()->width() / 2;
        QVERIFY2(std::abs(receipt->geometry().center().x() - middle) <= 1,
                 qPrintable(QString::number(receipt->geometry().center().x()) + u" beside "_qs + QString::number(middle)));
        // Here the fixture's flags show the menu; in aWalkInSaleSaysSo, where can is "none", it is
        // hidden.
        QVERIFY(page->menuButton()->isVisible());
    }

    // The receipt shows whole, as on the after-sale page, whatever the window: the card takes the
    // page's width up to its paper width, and no line of it is cut or squeezed.
    void theReceiptShowsWholeAtEverySize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("899 by 800") << QSize(899, 800);
        QTest::newRow("840 by 768") << QSize(840, 768);
        QTest::newRow("900 by 768") << QSize(900, 768);
        QTest::newRow("1024 by 768") << QSize(1024, 768);
        QTest::newRow("1366 by 768") << QSize(1366, 768);
        // Each QSize is the logical size at that scale: 1920/1.5 = 1280 and 1080/1.5 = 720.
        QTest::newRow("1920 by 1080 at 150 %") << QSize(1280, 720);
        // At 200 %, 1920/2 = 960 and 1080/2 = 540.
        QTest::newRow("1920 by 1080 at 200 %") << QSize(960, 540);
        // 1366/1.5 rounds to 911 and 768/1.5 = 512.
        QTest::newRow("1366 by 768 at 150 %") << QSize(911, 512);
        // Narrow enough that the card must take less than its paper width.
        QTest::newRow("a phone") << QSize(360, 740);
    }
    void theReceiptShowsWholeAtEverySize() {
        QFETCH(QSize, size);
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        // as_object throws if the fixture's receipt is not an object; the reference lets the edits
        // below change the sale in place.
        boost::json::object& receipt = sale["receipt"].as_object();
        // A long name and address force wrapped lines, which the height check below measures.
        receipt["business"] = boost::json::object{{"name", "Ada Stores and Provisions"}, {"address", "14 Marina Road, Lagos Island, Lagos"},
                                                  {"phone", "+234 803 555 0100"}, {"currency", "₦"}};
        receipt["cashier"] = "Bola";
        // Line totals agree with the prices: 12 × 1012.5 = 12150, plus 350 gives the 12500
        // subtotal and cash payment.
        receipt["items"] = boost::json::array{{{"name", "Coca-Cola 50cl"}, {"quantity", 1}, {"unit", "Bottle"}, {"unit_price", 350}, {"total", 350}},
                                              {{"name", "Golden Penny Semovita 1kg"}, {"quantity", 12}, {"unit", "Pack"}, {"unit_price", 1012.5},
                                               {"total", 12150}}};
        receipt["subtotal"] = 12500;
        receipt["payments"] = boost::json::array{{{"method", "cash"}, {"amount", 12500}}};
        auto* page = openSaleDetail(ui, sale);
        ui.window->resize(size);
        ui.pass(100);
        auto* card = page->findChild<QWidget*>(QStringLiteral("saleReceipt"));
        QVERIFY(card && card->isVisible());
        // The 32 pixels are the column's margins, so the card takes the smaller of its paper width
        // and what is left of the column.
        const int room = card->parentWidget()->contentsRect().width() - 32;  // the column's margins
        QCOMPARE(card->width(), std::min(ReceiptCard::kMaxWidth, room));
        QStringList cut;
        for (auto* label : card->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(card) || label->text().isEmpty()) continue;
            // A wrapped label needs the height it reports for its current width; an unwrapped one
            // needs its size hint's height.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            // Records the shortfall, such as "is 14 high of 18", so the failure message shows how
            // much is missing.
            if (label->height() < needed) cut << label->text() + u" is "_qs + QString::number(label->height()) + u" high of "_qs + QString::number(needed);
            // An unwrapped label narrower than its minimum size hint has its text clipped
            // sideways.
            if (!label->wordWrap() && label->width() < label->minimumSizeHint().width()) cut << label->text() + u" is cut"_qs;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_qs)));
    }

    void aWalkInSaleSaysSo() {
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        // Null customer and cashier, and a can that is a string instead of an object of flags.
        sale["customer"] = nullptr;
        sale["cashier"] = nullptr;
        sale["can"] = "none";
        auto* page = openSaleDetail(ui, sale);
        // The customer row falls back to "Walk-in", while the cashier row goes entirely because it
        // has no value.
        QCOMPARE(infoRows(page), (QStringList{"Customer: Walk-in", "Branch: Depot"}));
        QVERIFY(!page->menuButton()->isVisible());
        // Not only are there no buttons; the bar widget is never created, so findChild finds
        // nothing.
        QVERIFY(page->bottomButtons().isEmpty());
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("saleBottomBar")));
    }

    void bottomBarFollowsTheFlags_data() {
        QTest::addColumn<boost::json::value>("can");
        QTest::addColumn<bool>("returnable");
        QTest::addColumn<QStringList>("buttons");
        // With approve_void set, Return and Take payment are left out even though the sale is
        // returnable; Refuse comes before Approve void.
        QTest::newRow("approving a void hides the rest")
            << boost::json::value{{"approve_void", true}, {"return", true}, {"receive_payment", true}} << true
            << QStringList{"Refuse", "Approve void"};
        QTest::newRow("return and payment") << boost::json::value{{"return", true}, {"receive_payment", true}} << true
                                            << QStringList{"Return", "Take payment"};
        // The return flag alone is not enough: with nothing returnable, no Return button shows.
        QTest::newRow("nothing left to return") << boost::json::value{{"return", true}} << false << QStringList{};
        QTest::newRow("payment only") << boost::json::value{{"receive_payment", true}} << false << QStringList{"Take payment"};
    }
    void bottomBarFollowsTheFlags() {
        QFETCH(boost::json::value, can);
        QFETCH(bool, returnable);
        QFETCH(QStringList, buttons);
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        sale["can"] = can;
        // Only the empty case is overridden; otherwise the fixture's returnable lines stay.
        if (!returnable) sale["returnable"] = boost::json::array{};
        auto* page = openSaleDetail(ui, sale);
        QCOMPARE(buttonTexts(page->bottomButtons()), buttons);
    }

    void voidActionsSendTheirBodies_data() {
        QTest::addColumn<QString>("start");       // what is pressed first
        QTest::addColumn<QString>("title");       // the question's title
        QTest::addColumn<QString>("reason");      // typed, or empty for a confirmation
        QTest::addColumn<QString>("confirm");     // the question's confirming button
        // The full request path expected, prefix included.
        QTest::addColumn<QString>("path");
        // The exact JSON body expected; empty when the action sends none.
        QTest::addColumn<QString>("body");
        // The answer's "message" field; null leaves the field out.
        QTest::addColumn<boost::json::value>("message");
        // The toast expected once the answer lands.
        QTest::addColumn<QString>("toast");
        // The typed reason has spaces on both sides, but the body carries it trimmed, and the
        // string message becomes the toast.
        QTest::newRow("request") << "Void this sale" << "Void INV-000041?" << " Wrong customer " << "Request void" << "/api/v1/sales/41/void"
                                 << "{\"reason\":\"Wrong customer\"}" << boost::json::value("Void requested.") << "Void requested.";
        // Approving asks no reason and sends an empty body; with no message, the toast is "Done.".
        QTest::newRow("approve") << "Approve void" << "Void INV-000041?" << "" << "Void sale" << "/api/v1/sales/41/void/approve" << ""
                                 << boost::json::value() << "Done.";
        // A message that is a number is not used; the toast falls back to "Done.".
        QTest::newRow("refuse") << "Refuse" << "Keep this sale?" << "Customer paid" << "Refuse void" << "/api/v1/sales/41/void/reject"
                                << "{\"reason\":\"Customer paid\"}" << boost::json::value(12) << "Done.";
    }
    void voidActionsSendTheirBodies() {
        QFETCH(QString, start);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        QFETCH(QString, confirm);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(boost::json::value, message);
        QFETCH(QString, toast);
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        // as_object requires the fixture's can to be an object; only approve_void is added to its
        // flags.
        sale["can"].as_object()["approve_void"] = true;
        auto* page = openSaleDetail(ui, sale);

        // The action's answer carries a voided sale with no flags, so its arrival is visible in
        // the chip and in the empty bottom bar.
        auto answered = sales_returns_test::saleDetailJson();
        answered["status"] = "voided";
        answered["status_label"] = "Voided";
        answered["can"] = boost::json::object{};
        boost::json::object answer{{"sale", answered}};
        if (!message.is_null()) answer["message"] = message;
        // Strips the prefix to get the route key: "/api/v1/sales/41/void" becomes "sales/41/void".
        const QString route = path.mid(QStringLiteral("/api/v1/").size());
        ui.app.service.on("POST", route, kit_test::Answer::json(200, answer));

        // Requesting a void is reached through the More menu; the other two starts are bottom-bar
        // buttons.
        if (start == u"Void this sale") {
            QVERIFY(ui.press(QStringLiteral("More")));
            ui.pass(300);
        }
        QVERIFY(ui.press(start));
        ui.pass(300);
        QVERIFY(ui.find(title));
        // Only the actions that ask for a reason get typing; approving goes straight to its
        // confirming button.
        if (!reason.isEmpty()) SalesReturnsUi::type(reason);
        QVERIFY(ui.press(confirm));
        // Waits for exactly one POST, so a doubled send would also fail here.
        QVERIFY(ui.waitFor([&] { return ui.count("POST", route) == 1; }));
        const kit_test::Request sent = ui.app.service.last();
        QCOMPARE(sent.path, path);
        QCOMPARE(QString::fromUtf8(sent.body), body);
        // The answer's sale shows at once, without a new load.
        QVERIFY(ui.waitFor([&] { return chipText(page) == u"Voided"; }));
        QCOMPARE(ui.toast(), toast);
        // Still one GET: the page used the sale in the answer instead of loading it again.
        QCOMPARE(ui.count("GET", kSale41), 1);
        // The answer's empty flags leave no bottom buttons.
        QVERIFY(page->bottomButtons().isEmpty());
    }

    void aCancelledOrBlankReasonSendsNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");
        // A reason is typed, then Cancel: the typed text must not be sent.
        QTest::newRow("cancelled") << "Wrong customer" << "Cancel";
        // A reason of spaces alone, with the confirming button pressed, still sends nothing.
        QTest::newRow("blank") << "   " << "Refuse void";
    }
    void aCancelledOrBlankReasonSendsNothing() {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        sale["can"].as_object()["approve_void"] = true;
        openSaleDetail(ui, sale);
        QVERIFY(ui.press(QStringLiteral("Refuse")));
        ui.pass(300);
        SalesReturnsUi::type(typed);
        QVERIFY(ui.press(leave));
        ui.pass(300);
        // Counted on the route key, without the prefix.
        QCOMPARE(ui.count("POST", QStringLiteral("sales/41/void/reject")), 0);
    }

    void refusedActionsKeepTheSale_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<boost::json::value>("answer");
        QTest::addColumn<QString>("toast");
        // A 422 refusal shows the server's message as the toast.
        QTest::newRow("refused") << 422 << boost::json::value{{"message", "A void is already waiting."}} << "A void is already waiting.";
        // A 200 answer without a sale gives no toast, and the sale stays as it was.
        QTest::newRow("answer without a sale") << 200 << boost::json::value{{"message", "Done"}} << "";
    }
    void refusedActionsKeepTheSale() {
        QFETCH(int, status);
        QFETCH(boost::json::value, answer);
        QFETCH(QString, toast);
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        sale["can"].as_object()["approve_void"] = true;
        auto* page = openSaleDetail(ui, sale);
        ui.app.service.on("POST", QStringLiteral("sales/41/void/approve"), kit_test::Answer::json(status, answer));
        QVERIFY(ui.press(QStringLiteral("Approve void")));
        ui.pass(300);
        QVERIFY(ui.press(QStringLiteral("Void sale")));
        QVERIFY(ui.waitFor([&] { return ui.count("POST", QStringLiteral("sales/41/void/approve")) == 1; }));
        ui.pass(50);
        QCOMPARE(ui.toast(), toast);
        // The chip and the buttons are unchanged in both cases, so the page kept its loaded sale.
        QCOMPARE(chipText(page), QStringLiteral("Paid"));
        QCOMPARE(buttonTexts(page->bottomButtons()), (QStringList{"Refuse", "Approve void"}));
    }

    void aFailedFirstLoadOffersToTryAgain() {
        SalesReturnsUi ui;
        // A sale holding only its id does not load, so the page shows its error view.
        ui.app.service.on("GET", kSale41, kit_test::Answer::json(200, {{"sale", {{"id", 41}}}}));
        auto* page = ui.open(new SaleDetailScreen(ui.container(), 41));
        QVERIFY(ui.waitFor([&] { return page->loaded()->errorView() != nullptr; }));
        // Registering again replaces the answer before Try again, so the retry loads the full
        // fixture sale.
        ui.app.service.on("GET", kSale41, kit_test::Answer::json(200, {{"sale", sales_returns_test::saleDetailJson()}}));
        QVERIFY(ui.press(QStringLiteral("Try again")));
        QVERIFY(ui.waitFor([&] { return page->loaded()->value().has_value(); }));
    }

    void returnFormSavedLoadsAgain_data() {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("loads");
        // Closing the form with a true result loads the sale once more, two GETs in all.
        QTest::newRow("saved") << true << 2;
        // Leaving with pop loads nothing more.
        QTest::newRow("left") << false << 1;
    }
    void returnFormSavedLoadsAgain() {
        QFETCH(bool, saved);
        QFETCH(int, loads);
        SalesReturnsUi ui;
        openSaleDetail(ui, sales_returns_test::saleDetailJson());
        QVERIFY(ui.press(QStringLiteral("Return")));
        ui.pass(300);
        auto* form = qobject_cast<ReturnFormScreen*>(ui.top());
        QVERIFY(form);
        // The form opens on sale 41 with two draft lines.
        QCOMPARE(form->draft().sale().row.id, 41);
        QCOMPARE(form->draft().lines().size(), 2);
        if (saved)
            kit::Navigator::of(form)->closePage(form, true);
        else
            kit::Navigator::of(form)->pop();
        ui.pass(300);
        // Waits for the expected count, then runs events again and rechecks, so a late extra load
        // also fails.
        QVERIFY(ui.waitFor([&] { return ui.count("GET", kSale41) == loads; }));
        ui.pass(300);
        QCOMPARE(ui.count("GET", kSale41), loads);
    }

    void takePaymentOpensTheForm() {
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        sale["balance_due"] = 4000;
        openSaleDetail(ui, sale);
        QVERIFY(ui.press(QStringLiteral("Take payment")));
        ui.pass(300);
        auto* form = dynamic_cast<PaymentFormScreen*>(ui.top());
        QVERIFY(form);
        // The form takes the sale's customer and its balance due, here 4000, as what is owed.
        QCOMPARE(form->customerId(), 9);
        QCOMPARE(form->customerName(), QStringLiteral("Chidi Okafor"));
        QCOMPARE(form->due(), 4000.0);
        QCOMPARE(form->saleId(), std::optional<qint64>(41));
        // Closing the payment form with a true result loads the sale again.
        kit::Navigator::of(form)->closePage(form, true);
        QVERIFY(ui.waitFor([&] { return ui.count("GET", kSale41) == 2; }));
    }

    void takePaymentNeedsACustomer() {
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        // Without customer_id, Take payment cannot open the form.
        sale.erase("customer_id");
        auto* page = openSaleDetail(ui, sale);
        QVERIFY(ui.press(QStringLiteral("Take payment")));
        ui.pass(50);
        // The page stays on top, and a toast explains why.
        QCOMPARE(ui.top(), page);
        QCOMPARE(ui.toast(), QStringLiteral("This sale has no customer to take a payment from."));
    }

    void aClosedReturnLoadsTheSaleAgain() {
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        // A pending return on the sale, opened through its tile.
        sale["returns"] = boost::json::array{{{"id", 7}, {"reference", "RET-0007"}, {"status", "pending"}, {"total", 2500}}};
        // An answer for the return page, so its own load succeeds.
        ui.app.service.on("GET", QStringLiteral("returns/7"), kit_test::Answer::json(200, {{"return", sales_returns_test::returnJson()}}));
        openSaleDetail(ui, sale);
        // The tile is pressed by its reference text.
        QVERIFY(ui.press(QStringLiteral("RET-0007")));
        ui.pass(300);
        auto* detail = qobject_cast<ReturnDetailScreen*>(ui.top());
        QVERIFY(detail);
        QCOMPARE(detail->id(), 7);
        // Even a plain pop from the return page reloads the sale, unlike the return form, which
        // reloads only when saved.
        kit::Navigator::of(detail)->pop();
        QVERIFY(ui.waitFor([&] { return ui.count("GET", kSale41) == 2; }));
    }

    void whatsAppOpensTheReceiptLink() {
        SalesReturnsUi ui;
        auto launcher = std::make_shared<kit_test::FakeUrlLauncher>();
        // The fake launcher goes into the global registry, so the page's press reaches it.
        platform::registry().set<platform::UrlLauncher>(launcher);
        auto* page = openSaleDetail(ui, sales_returns_test::saleDetailJson());
        QVERIFY(ui.press(QStringLiteral("WhatsApp")));
        // Reset before any comparison, since a failing QCOMPARE returns at once and would leave
        // the fake registered.
        platform::registry().reset<platform::UrlLauncher>();
        QCOMPARE(launcher->opened.size(), 1);
        // Exactly one link opened, and it is the receipt's own WhatsApp link.
        QCOMPARE(launcher->opened.front(), page->loaded()->value()->receipt.whatsappUri());
        QVERIFY(launcher->opened.front().toString().startsWith(QStringLiteral("https://wa.me/2348035550101?text=")));
    }

    // Back while the receipt's logo is still loading: the PDF is made, but no save dialog opens
    // over the page below.
    void leavingWhileThePdfIsMadeSharesNothing() {
        // Collects refusals, so the wait below can end on a refused share as well as on a made
        // one.
        kit_test::Refusals refusals;
        SalesReturnsUi ui;
        auto sharing = std::make_shared<kit_test::FakePdfShare>();
        ui.provide<platform::PdfShare>(sharing);
        auto hold = kit_test::Hold::make();
        // The logo request is held, so making the PDF cannot finish until the test releases it.
        ui.app.service.on("GET", QStringLiteral("/sale-logo-held.png"), kit_test::Answer::png().heldBy(hold));
        auto sale = sales_returns_test::saleDetailJson();
        // The logo URL points to the test service, which holds the request.
        sale["receipt"].as_object()["business"].as_object()["logo"] = (ui.app.service.url() + QStringLiteral("/sale-logo-held.png")).toStdString();
        auto* page = openSaleDetail(ui, sale);
        QVERIFY(page->loaded()->value());

        QVERIFY(ui.press(QStringLiteral("Share")));
        // The logo request has arrived, so the share is midway when Back is pressed.
        QVERIFY(hold->waitForRequest());
        QVERIFY(ui.press(QStringLiteral("Back")));
        // Back has taken the page off the top before the logo is released.
        QVERIFY(ui.top() != page);
        hold->release();
        // Until the share is refused, or made.
        QVERIFY(ui.waitFor([&] { return refusals.count(QStringLiteral("share")) > 0 || !sharing->names.isEmpty(); }));
        // Whichever way the wait ended, nothing was shared.
        QCOMPARE(sharing->names, QStringList());
    }

    // One press, one print: "Print" is disabled until the printer took the job, so a second press
    // prints no second receipt (nor opens the drawer twice).
    void printTwiceQuicklyPrintsOnce() {
        SalesReturnsUi ui;
        QTemporaryDir folder;
        // Settings go to a temporary folder, and teardown clears the override so later tests use
        // the normal folder.
        platform::setAppSupportDirOverride(folder.path());
        ui.atTeardown([] { platform::setAppSupportDirOverride(QString()); });
        auto printing = std::make_shared<GatedPrinting>();
        ui.provide<platform::Printing>(printing);
        // A driver-mode printer that opens the drawer, saved before the page opens, so Print uses
        // it.
        const PrinterSettings counter = PrinterSettings{}.copyWith(
            {.address = QStringLiteral("counter-1"), .name = QStringLiteral("Counter 1"), .mode = QStringLiteral("driver"), .openDrawer = true});
        kit_test::await(ui.container().notifier(printer::printerProvider).save(counter));
        openSaleDetail(ui, sales_returns_test::saleDetailJson());
        auto* print = qobject_cast<QPushButton*>(ui.find(QStringLiteral("Print")));
        QVERIFY(print);

        QVERIFY(ui.press(QStringLiteral("Print")));
        // Disabled right after the press, before the job reaches the printer.
        QVERIFY(!print->isEnabled());
        // The job has reached the service and is held at the gate.
        QVERIFY(ui.waitFor([&] { return printing->jobs.size() == 1; }));
        // Three more tries while the button is disabled: a press, a direct click and Space on the
        // focused widget.
        ui.press(QStringLiteral("Print"));
        print->click();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Releases the held job; Print should come back once the printer has taken it.
        printing->letGo();
        QVERIFY(ui.waitFor([&] { return print->isEnabled(); }));
        // Waits for pool threads and settles events, so any stray second job would have reached
        // the service.
        QThreadPool::globalInstance()->waitForDone();
        kit_test::settle();
        // One job, named "Receipt " plus the sale's reference.
        QCOMPARE(printing->jobs, QStringList{QStringLiteral("Receipt INV-000041")});
    }

    // A return saved after Back: once it has landed, the sale shows what is still returnable,
    // loaded once whether the answer came before or after the form closed.
    void aReturnSavedAfterBackShowsWhatIsLeft_data() {
        QTest::addColumn<bool>("backFirst");
        // The save answer arrives while the form is still on top.
        QTest::newRow("the answer while the form shows") << false;
        // Back is pressed first, then the held save answer arrives.
        QTest::newRow("the answer after Back") << true;
    }
    void aReturnSavedAfterBackShowsWhatIsLeft() {
        QFETCH(bool, backFirst);
        SalesReturnsUi ui;
        auto* page = openSaleDetail(ui, sales_returns_test::saleDetailJson());
        auto after = sales_returns_test::saleDetailJson();
        // The reloaded sale has 2 left on its first line, so the wait below can tell the reload
        // arrived.
        after["returnable"].as_array()[0].as_object()["returnable"] = 2;
        ui.app.service.on("GET", kSale41, kit_test::Answer::json(200, {{"sale", after}}));
        auto hold = kit_test::Hold::make();
        // The save is held, so the test chooses whether Back comes before or after its answer.
        ui.app.service.on("POST", QStringLiteral("sales/41/return"), kit_test::Answer::json(201, boost::json::object{}).heldBy(hold));

        QVERIFY(ui.press(QStringLiteral("Return")));
        ui.pass(300);
        auto* form = qobject_cast<ReturnFormScreen*>(ui.top());
        QVERIFY(form);
        // Adds one of the first line and gives a reason, then saves.
        form->findChildren<QToolButton*>(QStringLiteral("returnLinePlus")).first()->click();
        QTest::keyClicks(form->reasonField(), QStringLiteral("Torn bag"));
        form->saveButton()->click();
        // The save request has reached the service.
        QVERIFY(hold->waitForRequest());
        if (backFirst) {
            QVERIFY(ui.press(QStringLiteral("Back")));
            ui.pass(300);
            QCOMPARE(ui.top(), page);
            // Back alone does not reload while the save is still held.
            QCOMPARE(ui.count("GET", kSale41), 1);
        }
        hold->release();
        // Waits until the reloaded sale shows 2 returnable on its first line.
        QVERIFY(ui.waitFor([&] { return page->loaded()->value()->returnable.first().returnable == 2; }));
        ui.pass(300);
        QVERIFY(ui.settleAnswers());
        QCOMPARE(ui.top(), page);
        // The page stays on top, and the sale loaded twice in all, in either order.
        QCOMPARE(ui.count("GET", kSale41), 2);
    }

    // A load asked before an action's answer (a pull) that comes after it: the answer's sale stays.
    void aLatePullKeepsTheVoidShown() {
        SalesReturnsUi ui;
        auto sale = sales_returns_test::saleDetailJson();
        sale["can"].as_object()["approve_void"] = true;
        auto* page = openSaleDetail(ui, sale);
        auto pulled = kit_test::Hold::make();
        // Every later GET is held; it answers with the sale as it was before the void.
        ui.app.service.on("GET", kSale41, kit_test::Answer::json(200, {{"sale", sale}}).heldBy(pulled));
        auto voided = sales_returns_test::saleDetailJson();
        voided["status"] = "voided";
        voided["status_label"] = "Voided";
        voided["can"] = boost::json::object{};
        ui.app.service.on("POST", QStringLiteral("sales/41/void/approve"), kit_test::Answer::json(200, {{"sale", voided}}));

        // Emitting refreshRequested directly stands for a pull on the page.
        emit page->findChild<kit::ui::RefreshControl*>(QStringLiteral("saleRefresh"))->refreshRequested();
        // The pulled GET is in flight before the void is approved.
        QVERIFY(pulled->waitForRequest());
        QVERIFY(ui.press(QStringLiteral("Approve void")));
        ui.pass(300);
        QVERIFY(ui.press(QStringLiteral("Void sale")));
        // The void's answer shows at once while the pulled GET is still held.
        QVERIFY(ui.waitFor([&] { return chipText(page) == u"Voided"; }));
        // The stale answer arrives only now, after the void.
        pulled->release();
        QVERIFY(ui.settleAnswers());
        ui.pass(10);
        // The late pull did not bring back "Paid", and no buttons came back.
        QCOMPARE(chipText(page), QStringLiteral("Voided"));
        QVERIFY(page->bottomButtons().isEmpty());
    }

    void snapshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void snapshots() {
        QFETCH(bool, dark);
        SalesReturnsUi ui;
        // Sets the theme for this row; the last line sets light again, so later tests start light.
        SalesReturnsUi::theme(dark);
        auto sale = sales_returns_test::saleDetailJson();
        sale["balance_due"] = 2000;
        sale["returns"] = boost::json::array{{{"id", 7}, {"reference", "RET-0007"}, {"status", "pending"}, {"total", 2500}}};
        openSaleDetail(ui, sale);
        ui.pass(300);
        QVERIFY(ui.find(QStringLiteral("INV-000041")));
        QVERIFY(ui.find(QStringLiteral("RET-0007")));
        // A 420 by 800 snapshot, named by theme; an empty result means no image was made.
        QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 800}, dark ? QStringLiteral("sale_detail_dark") : QStringLiteral("sale_detail_light")).isEmpty());
        SalesReturnsUi::theme(false);
    }
};

MOXA_TEST(SaleDetailTest);
#include "tst_sale_detail.moc"
