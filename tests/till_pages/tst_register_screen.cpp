// The cash register page: opening a shift (its body per till list), the open shift's totals,
// closing (its body, the over or short shown, what blocks it) and each failure.
#include "app/features/pos/register_screen.h"
#include "app/widgets/pos_fields.h"
#include "test_registry.h"
#include "till_pages_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QSemaphore>

using kit_test::Answer;
using till_pages_test::PagesJson;
using till_pages_test::TillPages;

// Each test builds its own TillPages and queues service answers in the order the page will use
// them: answers added for the same request are taken one after another, so a second GET "register"
// answer is what the page sees after an open or a close.
class RegisterScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opening_data();
    void opening();
    void openShiftShows_data();
    void openShiftShows();
    void closing_data();
    void closing();
    void closeBlocked_data();
    void closeBlocked();
    void closeCountsSalesBeforeTheTillHasLoaded();
    void refusals_data();
    void refusals();
    void failedFetchShowsItsText_data();
    void failedFetchShowsItsText();
    void branchChangeFetchesAgain();
    void closeIsSentOnceWhileTheOutboxIsRead();
    void openIsOfferedAgainOnlyOnceTheShiftIsIn();
};

namespace {

// The GET "register" body: "register" holds the open shift, or null when none is open, and "tills"
// lists the tills the opening form may offer, empty unless given.
PagesJson registerAnswer(boost::json::value shift, boost::json::array tills = {}) {
    return PagesJson{{"register", std::move(shift)}, {"tills", std::move(tills)}};
}

// An open shift with id 3, so a close goes to "register/3/close", and the reference REG-3 used in
// the title. With the default summary the card reads float ₦5,000.00, cash sales ₦12,000.00,
// expected ₦17,000.00 and 4 sales worth ₦30,500.00.
PagesJson shiftOpenAnswer(PagesJson extra = {}) {
    PagesJson shift{{"id", 3}, {"reference", "REG-3"}, {"opened_at", "2026-03-14T07:00:00"}, {"till", "Front till"},
                    {"summary", {{"float", 5000}, {"cash_sales", 12000}, {"expected", 17000}, {"sales_count", 4}, {"sales_total", 30500}}}};
    // Extra keys replace whole top-level keys, so an extra "summary" drops every default figure;
    // that is why the by_method row expects ₦0.00 for the float, the cash sales and the drawer.
    for (const auto& [k, v] : extra) shift[k] = v;
    return shift;
}

// The label and amount rows of the shift card, as "label = amount".
QStringList shiftRows(QWidget* page) {
    // Returns the rows in the order findChildren yields them, and the tests compare ordered lists,
    // so the row order on the card is checked too.
    QStringList out;
    auto* card = kit_test::findByName(page, u"shiftCard"_qs);
    // A readable marker in place of an empty list, so a missing card fails the comparison visibly
    // and is not mistaken for the totals-hidden case.
    if (!card) return {u"<no card>"_qs};
    for (QWidget* row : card->findChildren<QWidget*>()) {
        // Only widgets named "row …" that are visible within the card count, so rows the page
        // hides for absent figures drop out of the list.
        if (!row->objectName().startsWith(u"row ") || !row->isVisibleTo(card)) continue;
        auto* label = row->findChild<QLabel*>(u"rowLabel"_qs);
        auto* amount = row->findChild<QLabel*>(u"rowAmount"_qs);
        out << label->text() + u" = "_qs + amount->text();
    }
    return out;
}

// Holds every read of the till folder's outbox on its worker until released (or the test ends).
class OutboxReadHold {
public:
    // Installs a hook that runs before each till_store read; only the outbox read is counted and
    // then blocked, and every other path passes through at once.
    OutboxReadHold() {
        // The lambda holds its own copy of the shared Gate, so a worker still parked in acquire()
        // keeps the semaphore alive even after this object is destroyed.
        auto gate = gate_;
        till_store::setBeforeReadHook([gate](const QString& path) {
            if (!path.endsWith(u"/outbox.json"_qs)) return;
            ++gate->arrived;
            // The semaphore starts with no permits, so each outbox read waits here until release()
            // adds some.
            gate->open.acquire();
        });
    }
    // Releasing in the destructor means a test that fails early never leaves a worker thread
    // blocked in the hook.
    ~OutboxReadHold() { release(); }
    int arrived() const { return gate_->arrived; }
    void release() {
        // The hook is removed before permits are added, so reads after the release are neither
        // counted nor held; the 1000 permits free every read already waiting.
        till_store::setBeforeReadHook({});
        gate_->open.release(1000);
    }

private:
    struct Gate {
        QSemaphore open;
        // Atomic because the worker thread increments it while the test thread reads it through
        // arrived().
        std::atomic<int> arrived = 0;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// Builds and shows the page, then waits until its first GET "register" has been answered and the
// spinner has given way to a form, a shift, a closed view or a failure.
RegisterScreen* openRegister(TillPages& till) {
    auto* page = new RegisterScreen(*till.container);
    till.show(page);
    till.waitFor([&] { return page->view() != RegisterScreen::View::Spinner; });
    return page;
}

}  // namespace

// Runs once before any row; the font must load or the whole case fails.
void RegisterScreenTest::initTestCase() {
    QVERIFY(kit_test::loadAppIconFont());
    till_pages_test::pagesTheme(false);
}

// For each till list: which till the POST names, whether the drop-down appears, and how the typed
// float becomes a number.
void RegisterScreenTest::opening_data() {
    QTest::addColumn<QByteArray>("tills");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("pick");  // the drop-down entry picked, -1 for none
    QTest::addColumn<QStringList>("listed");  // the drop-down's entries, empty when it is not shown
    QTest::addColumn<QByteArray>("body");
    // With a single till there is nothing to choose, so no drop-down is shown and its id 5 is
    // sent; "2500" is written as 2500.0.
    QTest::newRow("one till: chosen, not shown") << QByteArray(R"([{"id":5,"name":"Front"}])") << u"2500"_qs << -1
                                                 << QStringList() << QByteArray(R"({"opening_float":2500.0,"money_account_id":5})");
    QTest::newRow("two tills: the first chosen") << QByteArray(R"([{"id":5,"name":"Front"},{"id":6,"name":"Back"}])") << u"100.5"_qs
                                                 << -1 << QStringList{u"Front"_qs, u"Back"_qs}
                                                 << QByteArray(R"({"opening_float":100.5,"money_account_id":5})");
    QTest::newRow("two tills: the second picked") << QByteArray(R"([{"id":5,"name":"Front"},{"id":6,"name":"Back"}])") << u"10"_qs
                                                  << 1 << QStringList{u"Front"_qs, u"Back"_qs}
                                                  << QByteArray(R"({"opening_float":10.0,"money_account_id":6})");
    // With no tills the body still carries money_account_id, as null.
    QTest::newRow("no tills: null") << QByteArray("[]") << u"10"_qs << -1 << QStringList()
                                    << QByteArray(R"({"opening_float":10.0,"money_account_id":null})");
    // An empty field opens with a float of 0.0 rather than being refused.
    QTest::newRow("empty float opens with 0") << QByteArray(R"([{"id":5,"name":"Front"}])") << QString() << -1 << QStringList()
                                              << QByteArray(R"({"opening_float":0.0,"money_account_id":5})");
    // Only the digits get into the field: "1a2-b" leaves "12", sent as 12.0.
    QTest::newRow("letters are not typed") << QByteArray("[]") << u"1a2-b"_qs << -1 << QStringList()
                                           << QByteArray(R"({"opening_float":12.0,"money_account_id":null})");
}

void RegisterScreenTest::opening() {
    QFETCH(QByteArray, tills);
    QFETCH(QString, typed);
    QFETCH(int, pick);
    QFETCH(QStringList, listed);
    QFETCH(QByteArray, body);
    TillPages till;
    // The first GET answer has no shift and lists the tills; the second, which is fetched after
    // the POST, has the open shift.
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(nullptr, kit::json::parse(tills).as_array())));
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(shiftOpenAnswer())));
    till.service.on("POST", u"register"_qs, Answer::json(201, PagesJson{{"register", shiftOpenAnswer()}}));
    QVERIFY(till.open());
    RegisterScreen* page = openRegister(till);
    QCOMPARE(page->view(), RegisterScreen::View::OpenForm);
    QCOMPARE(till.textOf(u"Open your shift"_qs), u"Open your shift"_qs);

    auto* field = till.findAs<QLineEdit>(u"openingFloat"_qs);
    QVERIFY(field);
    QVERIFY(field->hasFocus());
    auto* combo = till.findAs<QComboBox>(u"cashAccount"_qs);
    // The drop-down exists exactly when the row lists entries, and it always starts on the first
    // till.
    QCOMPARE(combo != nullptr, !listed.isEmpty());
    if (combo) {
        QStringList names;
        for (int i = 0; i < combo->count(); ++i) names << combo->itemText(i);
        QCOMPARE(names, listed);
        QCOMPARE(combo->currentIndex(), 0);
        if (pick >= 0) {
            combo->setCurrentIndex(pick);
            // setCurrentIndex does not emit activated, which Qt sends only for user choices, so
            // the test emits it to act as a user pick.
            emit combo->activated(pick);
        }
    }
    QTest::keyClicks(field, typed);

    // Read before the press so the wait below checks for exactly one more catalog load caused by
    // the opening.
    const int catalogLoads = till.service.count("GET", u"pos/catalog"_qs);
    QVERIFY(till.press(u"Open shift"_qs));
    // While the POST is pending the button reads "Opening…" and is disabled, so a second press
    // cannot send twice.
    QCOMPARE(till.textOf(u"Open shift"_qs), u"Opening…"_qs);
    QVERIFY(!till.findAs<QPushButton>(u"Open shift"_qs)->isEnabled());
    QVERIFY(till.waitFor([&] { return page->view() == RegisterScreen::View::OpenShift; }));
    const auto sent = till.service.requests("POST", u"register"_qs);
    QCOMPARE(sent.size(), 1);
    // The body is compared as written JSON, so key order and number form both count: "10" typed
    // goes out as 10.0.
    QCOMPARE(kit::json::write(sent.first().jsonObject()), body);
    // Two GETs: the first load and the one fetched after the POST that brings in the open shift.
    QCOMPARE(till.service.count("GET", u"register"_qs), 2);
    QVERIFY(till.waitFor([&] { return till.service.count("GET", u"pos/catalog"_qs) == catalogLoads + 1; }));
    // Close shift is only enabled once the reload after the opening is done.
    QVERIFY(till.waitFor([&] { return till.findAs<QPushButton>(u"Close shift"_qs)->isEnabled(); }));
}

void RegisterScreenTest::openShiftShows_data() {
    // The extra keys go through shiftOpenAnswer, so they replace whole top-level keys.
    QTest::addColumn<QByteArray>("extra");  // keys laid over the open shift
    QTest::addColumn<QString>("since");     // empty: no line
    QTest::addColumn<QStringList>("rows");
    const QStringList plain{u"Opening float = ₦5,000.00"_qs, u"Cash sales = ₦12,000.00"_qs, u"Should be in the drawer = ₦17,000.00"_qs,
                            u"Sales this shift = 4 · ₦30,500.00"_qs};
    // The since line joins the formatted opening time and the till name with " · ".
    QTest::newRow("plain") << QByteArray("{}") << u"Since Sat 14 Mar, 7:00 AM · Front till"_qs << plain;
    // A null till drops the " · Front till" part; cash refunds get their own row, shown negative
    // as -₦250.00, which the plain row lacks because the key is absent there; a missing cash_sales
    // or sales_total shows ₦0.00.
    QTest::newRow("no till, refunds shown") << QByteArray(R"({"till":null,"summary":{"float":5000,"cash_refunds":250,"expected":4750,"sales_count":0}})")
                                           << u"Since Sat 14 Mar, 7:00 AM"_qs
                                           << QStringList{u"Opening float = ₦5,000.00"_qs, u"Cash sales = ₦0.00"_qs, u"Cash refunds = -₦250.00"_qs,
                                                          u"Should be in the drawer = ₦4,750.00"_qs, u"Sales this shift = 0 · ₦0.00"_qs};
    // An opening time that cannot be read removes the since line entirely, while the rows stay as
    // in the plain case.
    QTest::newRow("unreadable time: no line") << QByteArray(R"({"opened_at":"soon"})") << QString() << plain;
    // sales_count given as the string "3" still shows as 3. Each method in by_method except cash
    // gets an indented row: card reads "POS / Card", store_credit reads "Store credit",
    // mobile_money shows its key as is, and cash (900) gets no row.
    QTest::newRow("methods other than cash, in order")
        << QByteArray(R"({"summary":{"sales_count":"3","by_method":{"card":2000,"cash":900,"mobile_money":150.5,"store_credit":50}}})")
        << u"Since Sat 14 Mar, 7:00 AM · Front till"_qs
        << QStringList{u"Opening float = ₦0.00"_qs, u"Cash sales = ₦0.00"_qs, u"Should be in the drawer = ₦0.00"_qs,
                       u"Sales this shift = 3 · ₦0.00"_qs, u"  POS / Card = ₦2,000.00"_qs, u"  mobile_money = ₦150.50"_qs,
                       u"  Store credit = ₦50.00"_qs};
    // When totals are hidden there are no rows at all and a notice takes their place.
    QTest::newRow("totals hidden") << QByteArray(R"({"totals_hidden":true})") << u"Since Sat 14 Mar, 7:00 AM · Front till"_qs << QStringList();
}

void RegisterScreenTest::openShiftShows() {
    QFETCH(QByteArray, extra);
    QFETCH(QString, since);
    QFETCH(QStringList, rows);
    TillPages till;
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(shiftOpenAnswer(kit::json::parse(extra).as_object()))));
    QVERIFY(till.open());
    RegisterScreen* page = openRegister(till);
    QCOMPARE(page->view(), RegisterScreen::View::OpenShift);
    QCOMPARE(till.textOf(u"shiftTitle"_qs), u"Shift REG-3 is open"_qs);
    if (since.isEmpty()) QVERIFY(!till.find(u"shiftSince"_qs));
    else QCOMPARE(till.textOf(u"shiftSince"_qs), since);
    QCOMPARE(shiftRows(page), rows);
    // The notice appears exactly when no rows are expected.
    QCOMPARE(till.find(u"totalsHidden"_qs) != nullptr, rows.isEmpty());
    if (rows.isEmpty())
        QCOMPARE(till.textOf(u"totalsHidden"_qs), u"Sales totals for this shift are shown once you count the drawer and close the shift."_qs);
    // On an open shift the counted-cash field has focus, ready for the count.
    QVERIFY(till.findAs<QLineEdit>(u"cashCounted"_qs)->hasFocus());
}

void RegisterScreenTest::closing_data() {
    // The server's difference alone decides the wording, the colour and the sign shown.
    QTest::addColumn<double>("difference");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("color");
    // A difference of 0.004 is under half a kobo, so it counts as exact.
    QTest::newRow("within half a kobo is exact") << 0.004 << u"Shift closed. The cash is exactly right."_qs << u"#16a34a"_qs;
    QTest::newRow("over") << 0.01 << u"Shift closed. Cash is over by ₦0.01."_qs << u"#b45309"_qs;
    // An empty colour means the theme's error colour is expected; the short amount shows as ₦2.50
    // with no minus.
    QTest::newRow("short, shown without a sign") << -2.5 << u"Shift closed. Cash is short by ₦2.50."_qs << QString();
}

void RegisterScreenTest::closing() {
    QFETCH(double, difference);
    QFETCH(QString, result);
    QFETCH(QString, color);
    TillPages till;
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(shiftOpenAnswer())));
    // After the close the register answer has no shift; the page must still show the closed
    // result.
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(nullptr)));
    // The result text comes from "difference", not from 17000 − 16997.5: the "over" row passes
    // 0.01 with these same amounts.
    const PagesJson closed{{"difference", difference}, {"expected_cash", 17000}, {"counted_cash", 16997.5}};
    till.service.on("POST", u"register/3/close"_qs, Answer::json(200, PagesJson{{"register", closed}}));
    QVERIFY(till.open());
    RegisterScreen* page = openRegister(till);
    QTest::keyClicks(till.findAs<QLineEdit>(u"cashCounted"_qs), u"16997.5"_qs);
    const int catalogLoads = till.service.count("GET", u"pos/catalog"_qs);
    QVERIFY(till.press(u"Close shift"_qs));
    QCOMPARE(till.textOf(u"Close shift"_qs), u"Closing…"_qs);
    QVERIFY(till.waitFor([&] { return page->view() == RegisterScreen::View::Closed; }));
    // The close body carries only counted_cash, and "16997.5" as typed is sent as the number
    // 16997.5.
    QCOMPARE(till.bodies("POST", u"register/3/close"_qs), QList<PagesJson>{kit::json::parse(R"({"counted_cash":16997.5})").as_object()});
    QCOMPARE(till.textOf(u"closedResult"_qs), result);
    const QString sheet = till.findAs<QLabel>(u"closedResult"_qs)->styleSheet();
    // Lowercased because QColor::name() gives lowercase "#rrggbb" while the style sheet may be
    // written in either case.
    QVERIFY2(sheet.toLower().contains(color.isEmpty() ? ui::currentTheme().scheme.error.name() : color), qPrintable(sheet));
    // Both amounts come from the close answer's expected_cash and counted_cash.
    QCOMPARE(till.textOf(u"closedAmounts"_qs), u"Expected ₦17,000.00 · counted ₦16,997.50"_qs);
    // The page keeps the closed shift although the register answer now has none.
    QVERIFY(till.waitFor([&] { return till.service.count("GET", u"pos/catalog"_qs) == catalogLoads + 1; }));
    // The second GET must be answered and the page idle before settling, so the check below sees
    // the page after it has handled the shift-less answer.
    QVERIFY(till.waitFor([&] { return till.service.count("GET", u"register"_qs) == 2 && !page->isBusy(); }));
    till.settle();
    QCOMPARE(page->view(), RegisterScreen::View::Closed);

    QVERIFY(till.press(u"Done"_qs));
    till.settle();
    // Done takes the shell back to its first page.
    QCOMPARE(till.shellArea->top(), till.first);
}

void RegisterScreenTest::closeBlocked_data() {
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QList<PagesJson>>("outbox");
    QTest::addColumn<QString>("error");  // under the field
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("sent");
    using till_pages_test::queuedSale;
    // A count of only spaces counts as empty: the message goes under the field, with no toast and
    // no POST.
    QTest::newRow("empty count") << u"  "_qs << QList<PagesJson>() << u"Enter the cash you counted."_qs << QString() << false;
    // One queued sale blocks the close with a toast in the singular; the field gets no error.
    QTest::newRow("one queued sale") << u"100"_qs << QList<PagesJson>{queuedSale("u-1", "OFF-AB12-0001", 500)} << QString()
                                     << u"Upload the 1 offline sale first, so the count includes them."_qs << false;
    // The second sale, though it carries a message, still counts, so the toast says 2 sales in the
    // plural.
    QTest::newRow("two queued sales") << u"100"_qs
                                      << QList<PagesJson>{queuedSale("u-1", "OFF-AB12-0001", 500), queuedSale("u-2", nullptr, 20, 1, "Bad")}
                                      << QString() << u"Upload the 2 offline sales first, so the count includes them."_qs << false;
    // A sale marked refused does not count, so the close is sent.
    QTest::newRow("a refused sale does not block")
        << u"100"_qs << QList<PagesJson>{queuedSale("u-1", "OFF-AB12-0001", 500, 3, "Out of stock.")} << QString() << QString() << true;
}

void RegisterScreenTest::closeBlocked() {
    QFETCH(QString, counted);
    QFETCH(QList<PagesJson>, outbox);
    QFETCH(QString, error);
    QFETCH(QString, toast);
    QFETCH(bool, sent);
    TillPages till;
    // The outbox is filled before the till opens, so the close finds these sales when it counts.
    till.queue(outbox);
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(shiftOpenAnswer())));
    till.service.on("POST", u"register/3/close"_qs, Answer::json(200, PagesJson{{"register", {{"difference", 0}}}}));
    QVERIFY(till.open());
    RegisterScreen* page = openRegister(till);
    QTest::keyClicks(till.findAs<QLineEdit>(u"cashCounted"_qs), counted);
    QVERIFY(till.press(u"Close shift"_qs));
    // Gives any send time to start before the checks that none was made.
    till.settle(100);
    if (sent) QVERIFY(till.waitFor([&] { return page->view() == RegisterScreen::View::Closed && !page->isBusy(); }));
    QCOMPARE(till.service.count("POST", u"register/3/close"_qs), sent ? 1 : 0);
    QCOMPARE(till.toast(), toast);
    if (!sent) {
        QCOMPARE(page->view(), RegisterScreen::View::OpenShift);
        auto* errorLabel = page->findChild<QLabel*>(u"countedError"_qs);
        // A hidden error label counts as no error, which keeps the toast-only rows comparable.
        QCOMPARE(errorLabel->isVisible() ? errorLabel->text() : QString(), error);
    }
}

// Opened from the menu before the till has read its outbox: the queued sale still blocks the close.
void RegisterScreenTest::closeCountsSalesBeforeTheTillHasLoaded() {
    // The catalog answer is held, so the till stays loading and has not taken in its outbox when
    // the close is pressed.
    TillPages till;
    till.queue({till_pages_test::queuedSale("u-1", "OFF-AB12-0001", 500)});
    till.service.clear("GET", u"pos/catalog"_qs);
    auto catalog = kit_test::Hold::make();
    till.service.on("GET", u"pos/catalog"_qs, Answer::json(200, till_pages_test::pagesCatalog()).heldBy(catalog));
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(shiftOpenAnswer())));
    QVERIFY(till.open(false));
    RegisterScreen* page = openRegister(till);
    QVERIFY(till.pos().state().loading);
    QTest::keyClicks(till.findAs<QLineEdit>(u"cashCounted"_qs), u"100"_qs);
    QVERIFY(till.press(u"Close shift"_qs));
    QVERIFY(till.waitFor([&] { return !till.toast().isEmpty(); }));
    // The close counts the queued sale itself and does not wait for the till's load.
    QCOMPARE(till.toast(), u"Upload the 1 offline sale first, so the count includes them."_qs);
    QCOMPARE(till.service.count("POST", u"register/3/close"_qs), 0);
    QCOMPARE(page->view(), RegisterScreen::View::OpenShift);
    // The refusal neither finished nor restarted the till's load.
    QVERIFY(till.pos().state().loading);
    catalog->release();
    // The till's own pass after its load is refused for now; let it end inside the test.
    QVERIFY(till.waitFor([&] {
        // After the load the till sends its queued sale once and stops syncing, so no work is
        // still running when the test ends.
        return !till.pos().state().loading && till.service.count("POST", u"pos/sales"_qs) == 1 && !till.pos().state().syncing;
    }));
}

void RegisterScreenTest::refusals_data() {
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("status");
    // Both a 422 and a 500 when opening put the server's message under the field.
    QTest::newRow("open refused") << false << 422;
    QTest::newRow("open fails on the server") << false << 500;
    QTest::newRow("close refused") << true << 422;
}

void RegisterScreenTest::refusals() {
    QFETCH(bool, closing);
    QFETCH(int, status);
    TillPages till;
    const PagesJson refusal{{"message", "A shift is already open on this till."}};
    till.service.on("GET", u"register"_qs, Answer::json(200, closing ? registerAnswer(shiftOpenAnswer()) : registerAnswer(nullptr)));
    // The same message body is given for each status, and the page shows it as it comes.
    till.service.on("POST", closing ? u"register/3/close"_qs : u"register"_qs, Answer::json(status, refusal));
    QVERIFY(till.open());
    RegisterScreen* page = openRegister(till);
    const QString fieldName = closing ? u"cashCounted"_qs : u"openingFloat"_qs;
    const QString buttonName = closing ? u"Close shift"_qs : u"Open shift"_qs;
    QTest::keyClicks(till.findAs<QLineEdit>(fieldName), u"75"_qs);
    QVERIFY(till.press(buttonName));
    auto* errorLabel = page->findChild<QLabel*>(closing ? u"countedError"_qs : u"floatError"_qs);
    QVERIFY(till.waitFor([&] { return errorLabel && errorLabel->isVisible(); }));
    QCOMPARE(errorLabel->text(), u"A shift is already open on this till."_qs);
    // The field is marked through its "error" property, which is "true" while the message is
    // shown.
    QCOMPARE(till.findAs<QLineEdit>(fieldName)->property("error").toString(), u"true"_qs);
    // A refusal keeps what was typed, puts the button back to its own text, enables it again and
    // fetches nothing more: only the first GET is counted.
    QCOMPARE(till.textOf(fieldName), u"75"_qs);
    QCOMPARE(till.textOf(buttonName), buttonName);
    QVERIFY(till.findAs<QPushButton>(buttonName)->isEnabled());
    QCOMPARE(page->view(), closing ? RegisterScreen::View::OpenShift : RegisterScreen::View::OpenForm);
    QCOMPARE(till.service.count("GET", u"register"_qs), 1);
}

void RegisterScreenTest::failedFetchShowsItsText_data() {
    QTest::addColumn<bool>("afterOpening");
    // The very first GET is refused: the page shows the failure with the server's message.
    QTest::newRow("the first fetch") << false;
    // Once the opening has gone through, the form it was sent from is not offered again.
    QTest::newRow("the fetch after an opening") << true;
}

void RegisterScreenTest::failedFetchShowsItsText() {
    QFETCH(bool, afterOpening);
    TillPages till;
    if (afterOpening) {
        till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(nullptr, boost::json::array{{{"id", 5}, {"name", "Front"}}})));
        // An empty 201 body: the page learns of the shift only from the next GET, which here is
        // refused.
        till.service.on("POST", u"register"_qs, Answer::json(201, PagesJson{}));
    }
    till.service.on("GET", u"register"_qs, Answer::json(403, PagesJson{{"message", "You may not use the cash register."}}));
    QVERIFY(till.open());
    RegisterScreen* page = openRegister(till);
    if (afterOpening) {
        QCOMPARE(page->view(), RegisterScreen::View::OpenForm);
        // Nothing is typed, so the opening is sent with the empty float.
        QVERIFY(till.press(u"Open shift"_qs));
        QVERIFY(till.waitFor([&] { return till.service.count("GET", u"register"_qs) == 2 && !page->isBusy(); }));
        QCOMPARE(till.service.count("POST", u"register"_qs), 1);
    }
    // The refused refetch ends in Failure, not back on the form.
    QCOMPARE(page->view(), RegisterScreen::View::Failure);
    QCOMPARE(till.textOf(u"registerFailure"_qs), u"You may not use the cash register."_qs);
}

// A send keeps the page on screen while the shift is fetched again; a change of branch shows the
// spinner until the other branch's answer has come.
void RegisterScreenTest::branchChangeFetchesAgain() {
    // The three GET answers are: no shift with till 5; the open shift, held until the test
    // releases it; and, for the new branch, no shift with till 9, also held.
    TillPages till;
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(nullptr, boost::json::array{{{"id", 5}, {"name", "Front"}}})));
    auto afterOpening = kit_test::Hold::make();
    auto afterSwitch = kit_test::Hold::make();
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(shiftOpenAnswer())).heldBy(afterOpening));
    till.service.on("GET", u"register"_qs,
                    Answer::json(200, registerAnswer(nullptr, boost::json::array{{{"id", 9}, {"name", "Depot till"}}})).heldBy(afterSwitch));
    till.service.on("POST", u"register"_qs, Answer::json(201, PagesJson{}));
    QVERIFY(till.open());
    RegisterScreen* page = openRegister(till);
    QList<RegisterScreen::View> seen;
    // Records each change of view while waitFor polls; it returns false so that only the condition
    // after it decides the wait.
    const auto watchViews = [&] {
        if (seen.isEmpty() || seen.last() != page->view()) seen << page->view();
        return false;
    };
    QVERIFY(till.press(u"Open shift"_qs));
    QVERIFY(till.waitFor([&] { watchViews(); return afterOpening->arrived() == 1; }));
    watchViews();
    afterOpening->release();
    till.waitFor([&] { watchViews(); return page->view() == RegisterScreen::View::OpenShift && !page->isBusy(); });
    // While the refetch after the POST is held, the page stays on the form and never shows the
    // spinner.
    QCOMPARE(seen, (QList<RegisterScreen::View>{RegisterScreen::View::OpenForm, RegisterScreen::View::OpenShift}));

    seen.clear();
    // The branch switch is given a "me" answer for the new branch.
    till.service.on("GET", u"me"_qs, Answer::json(200, kit_test::meAnswer("Ada", 1)));
    // The switch is started and not awaited; the test only follows what the page does.
    kit::spawn(till.auth().switchBranch(1));
    QVERIFY(till.waitFor([&] { watchViews(); return afterSwitch->arrived() == 1; }));
    watchViews();
    afterSwitch->release();
    till.waitFor([&] { watchViews(); return page->view() == RegisterScreen::View::OpenForm; });
    // A branch change, unlike a send, shows the spinner until the held answer comes.
    QCOMPARE(seen, (QList<RegisterScreen::View>{RegisterScreen::View::OpenShift, RegisterScreen::View::Spinner, RegisterScreen::View::OpenForm}));
    // The other branch's till is chosen, not the one of the branch before.
    QVERIFY(till.waitFor([&] { return till.service.count("GET", u"pos/catalog"_qs) >= 3; }));
    QTest::keyClicks(till.findAs<QLineEdit>(u"openingFloat"_qs), u"1"_qs);
    // Clearing the log leaves only the coming POST to check.
    till.service.clearRequests();
    QVERIFY(till.press(u"Open shift"_qs));
    QVERIFY(till.waitFor([&] { return !till.service.requests("POST", u"register"_qs).isEmpty(); }));
    // Till 9 is sent, the one from the new branch's answer, not the earlier till 5.
    QCOMPARE(till.service.requests("POST", u"register"_qs).first().jsonObject().at("money_account_id"), boost::json::value(9));
    QVERIFY(till.waitFor([&] { return !page->isBusy(); }));
}

// Before the till has read its outbox the close counts the folder first; presses meanwhile (the
// button, Enter in the field) send nothing more.
void RegisterScreenTest::closeIsSentOnceWhileTheOutboxIsRead() {
    TillPages till;
    till.service.clear("GET", u"pos/catalog"_qs);
    // The held catalog keeps the till loading, so the close must read the outbox folder itself.
    auto catalog = kit_test::Hold::make();
    till.service.on("GET", u"pos/catalog"_qs, Answer::json(200, till_pages_test::pagesCatalog()).heldBy(catalog));
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(shiftOpenAnswer())));
    till.service.on("POST", u"register/3/close"_qs, Answer::json(200, PagesJson{{"register", {{"difference", 0}}}}));
    QVERIFY(till.open(false));
    RegisterScreen* page = openRegister(till);
    QVERIFY(catalog->waitForRequest());  // the till read its outbox before it asked
    auto* counted = till.findAs<QLineEdit>(u"cashCounted"_qs);
    QTest::keyClicks(counted, u"100"_qs);

    // Created only now, so only the reads the close makes are counted and held.
    OutboxReadHold read;
    auto* close = till.findAs<QPushButton>(u"Close shift"_qs);
    close->click();
    // The close's own read is held, and the button is already disabled while it waits.
    QVERIFY(till.waitFor([&] { return read.arrived() == 1; }));
    QVERIFY(!close->isEnabled());
    close->click();
    QTest::keyClick(counted, Qt::Key_Return);
    till.settle();
    // Still one read: neither the second click nor Enter started another close.
    QCOMPARE(read.arrived(), 1);
    read.release();
    QVERIFY(till.waitFor([&] { return page->view() == RegisterScreen::View::Closed; }));
    // The catalog is released only after the close, so the till's later load doesn't affect the
    // single send.
    catalog->release();
    QVERIFY(till.waitFor([&] { return !page->isBusy() && !till.pos().state().loading; }));
    // One POST in all, whatever was pressed while the read was held.
    QCOMPARE(till.service.count("POST", u"register/3/close"_qs), 1);
}

// After an opening the form stays as it was until the register answer shows the open shift, and
// it offers nothing meanwhile: the till has loaded again, but GET "register" is still on its way.
void RegisterScreenTest::openIsOfferedAgainOnlyOnceTheShiftIsIn() {
    TillPages till;
    // The first GET offers the form with till 5; the refetch after the POST is held.
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(nullptr, boost::json::array{{{"id", 5}, {"name", "Front"}}})));
    auto refetch = kit_test::Hold::make();
    till.service.on("GET", u"register"_qs, Answer::json(200, registerAnswer(shiftOpenAnswer())).heldBy(refetch));
    till.service.on("POST", u"register"_qs, Answer::json(201, PagesJson{}));
    QVERIFY(till.open());
    RegisterScreen* page = openRegister(till);
    // The catalog pointer is kept to tell when the till has loaded again after the opening.
    const std::shared_ptr<Catalog> before = till.pos().state().catalog;
    QVERIFY(till.press(u"Open shift"_qs));
    QVERIFY(refetch->waitForRequest());
    QVERIFY(till.waitFor([&] { return till.pos().state().catalog != before; }));  // the till has loaded again
    till.settle();
    // Even after the till reloads, the form stays until the held GET shows the shift.
    QCOMPARE(page->view(), RegisterScreen::View::OpenForm);
    auto* open = till.findAs<QPushButton>(u"Open shift"_qs);
    // The button stays disabled meanwhile; neither a click nor Enter sends a second POST.
    QVERIFY(!open->isEnabled());
    open->click();
    QTest::keyClick(till.findAs<QLineEdit>(u"openingFloat"_qs), Qt::Key_Return);
    till.settle();
    QCOMPARE(till.service.count("POST", u"register"_qs), 1);
    refetch->release();
    // Releasing the held GET brings the open shift; still one POST.
    QVERIFY(till.waitFor([&] { return page->view() == RegisterScreen::View::OpenShift && !page->isBusy(); }));
    QCOMPARE(till.service.count("POST", u"register"_qs), 1);
}

// The moc include below adds the meta-object code that Q_OBJECT needs, since the class is declared
// in this .cpp.
MOXA_TEST(RegisterScreenTest);
#include "tst_register_screen.moc"
