/*
 * Exercises the area clients against one fake service inside a container whose API client
 * providers are overridden. These are the sales, returns, customers, expenses, adjustments, stock,
 * transfers, notifications, reports, front desk and support agent clients. Each test builds a
 * ClientsFixture, registers an answer on a route, and runs a coroutine helper (runStep, runWrite,
 * runPage or foundSale) that makes one client call, chosen by an integer index from the data
 * table. It then checks the last request the service received, the text or count the helper
 * returned, and the changes the clients reported to the record-changes notice.
 */
#include "app/business/customers_client.h"
#include "app/business/expenses_client.h"
#include "app/business/reports.h"
#include "app/business/returns_client.h"
#include "app/business/sales_client.h"
#include "app/core/agent_controller.h"
#include "app/core/notifications_client.h"
#include "app/core/providers.h"
#include "app/hospitality/front_desk_client.h"
#include "app/inventory/adjustments_client.h"
#include "app/inventory/stock_client.h"
#include "app/inventory/transfers_client.h"
#include "app/support/agent_client.h"
#include "await.h"
#include "fake_service.h"
#include "kit/async/outcome.h"
#include "kit/container/errors.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>
#include <memory>

class AreaClientsTest : public QObject {
    Q_OBJECT
private slots:
    void detailSteps_data();
    void detailSteps();
    void writesTellWhatChanged_data();
    void writesTellWhatChanged();
    void pagesAskWhatTheFilterSays_data();
    void pagesAskWhatTheFilterSays();
    void firstPageFiguresFailTheirPage_data();
    void firstPageFiguresFailTheirPage();
    void findingASaleByItsReceipt_data();
    void findingASaleByItsReceipt();
    void lookupSendsOnlyTheFlagsAsked_data();
    void lookupSendsOnlyTheFlagsAsked();
    void waitingTransfersAreTheOnesToActOn();
    void theConsoleAsksWithItsOwnClient();
    void aStrictMessageIsAText_data();
    void aStrictMessageIsAText();
};

namespace {

using kit_test::Answer;

// The signed-in business client and the console's, on one fake service, in one container; every
// change told to the notice is noted as "kind:id" ("kind:-" for a new record), ":shown" added when
// a view shows it already.
struct ClientsFixture {
    kit_test::FakeService service;
    // Two clients on the same service URL but with different tokens, so a request's Authorization
    // header shows which one sent it.
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    std::shared_ptr<ApiClient> agentApi = std::make_shared<ApiClient>(service.url());
    // Both clients are supplied through provider overrides, so every area client built from this
    // container uses these instances.
    kit::Container container{{providers::apiClientProvider.overrideWithValue(api),
                              agent_controller::agentApiProvider.overrideWithValue(agentApi)}};
    QStringList told;
    // The object passed to clients as shownBy: a change naming it gets ":shown", one naming any
    // other object ":other". It is also the connection's context, so the handler is disconnected
    // along with the fixture.
    QObject view;

    ClientsFixture() {
        api->setToken(QStringLiteral("business-token"));
        agentApi->setToken(QStringLiteral("agent-token"));
        QObject::connect(container.read(record_changes::changesProvider).get(), &RecordChanges::changed, &view,
                         [this](const RecordChange& change) {
                             // An absent id is written as "-", which is how new records appear in
                             // the expected lists.
                             QString line = change.kind + u':' + (change.id ? QString::number(*change.id) : QStringLiteral("-"));
                             if (change.shownBy) line += change.shownBy == &view ? QStringLiteral(":shown") : QStringLiteral(":other");
                             told << line;
                         });
    }
};

// Sale 41 of customer 9, so steps on it report both a customer and a sale change.
boost::json::object saleJson() {
    return {{"id", 41}, {"receipt_number", "INV-41"}, {"customer_id", 9}, {"receipt", {{"uuid", "5b1e3c9a-0000-4000-8000-000000000041"}}}};
}
// Return 7 of sale 41, so return steps also report sale 41.
boost::json::object returnJson() { return {{"id", 7}, {"reference", "RET-7"}, {"status", "pending"}, {"sale_id", 41}}; }
boost::json::object expenseJson() { return {{"id", 3}, {"reference", "EXP-3"}, {"amount", 1500}}; }
boost::json::object adjustmentJson() { return {{"id", 2}, {"reference", "ADJ-2"}, {"status", "pending"}}; }

// Runs step `step` of a detail page through its area client: "id|message" of what it answered.
QCoro::Task<QString> runStep(ClientsFixture* f, int step) {
    const QPointer<const QObject> shownBy(&f->view);
    const auto said = [](qint64 id, const std::optional<QString>& message) {
        return QString::number(id) + u'|' + message.value_or(QStringLiteral("none"));
    };
    const SaleDetail sale = SaleDetail::fromJson(saleJson());
    const ReturnDoc doc = ReturnDoc::fromJson(returnJson());
    // Steps 0–2 are a sale void's request, approval and refusal; 3–4 a return's approval and
    // rejection; 5 an expense void; 6–7 an adjustment's approval and rejection, matching the rows
    // of detailSteps_data.
    if (step <= 2) {
        SalesClient client(f->container);
        auto request = step == 0 ? client.requestVoid(sale, QStringLiteral("Wrong"), shownBy)
                       : step == 1 ? client.approveVoid(sale, shownBy)
                                   : client.refuseVoid(sale, QStringLiteral("Wrong"), shownBy);
        // A sale's id sits in its row, so this answer reads record.row.id where the other kinds
        // read record.id.
        const StepAnswer<SaleDetail> answer = co_await std::move(request);
        co_return said(answer.record.row.id, answer.message);
    }
    if (step <= 4) {
        ReturnsClient client(f->container);
        auto request = step == 3 ? client.approve(doc, shownBy) : client.reject(doc, QStringLiteral("Wrong"), shownBy);
        const StepAnswer<ReturnDoc> answer = co_await std::move(request);
        co_return said(answer.record.id, answer.message);
    }
    if (step == 5) {
        auto request = ExpensesClient(f->container).voidExpense(ExpenseRow::fromJson(expenseJson()), QStringLiteral("Wrong"), shownBy);
        const StepAnswer<ExpenseRow> answer = co_await std::move(request);
        co_return said(answer.record.id, answer.message);
    }
    const Adjustment adjustment = Adjustment::fromJson(adjustmentJson());
    AdjustmentsClient client(f->container);
    auto request = step == 6 ? client.approve(adjustment, shownBy) : client.reject(adjustment, QStringLiteral("Wrong"), shownBy);
    const StepAnswer<Adjustment> answer = co_await std::move(request);
    co_return said(answer.record.id, answer.message);
}

}  // namespace

// Each step of a detail page: what it sends, and for each kind of answer what it tells and gives.
void AreaClientsTest::detailSteps_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");  // the JSON body sent, "" for none
    QTest::addColumn<QString>("key");   // the answer's key of the record
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("told");  // when the answer reads; without ":shown" when it does not
    const QString reason = QStringLiteral(R"({"reason":"Wrong"})");
    const QString sale = QString::fromUtf8(kit::json::write(saleJson())), doc = QString::fromUtf8(kit::json::write(returnJson()));
    // A sale step tells the customer first and then the sale shown by the view; a return step
    // tells its sale, then the return shown.
    const QStringList saleTold{"customer:9", "sale:41:shown"}, returnTold{"sale:41", "return:7:shown"};
    QTest::newRow("a sale's void asked") << 0 << "sales/41/void" << reason << "sale" << sale << saleTold;
    QTest::newRow("a sale's void approved") << 1 << "sales/41/void/approve" << QString() << "sale" << sale << saleTold;
    QTest::newRow("a sale's void refused") << 2 << "sales/41/void/reject" << reason << "sale" << sale << saleTold;
    QTest::newRow("a return approved") << 3 << "returns/7/approve" << QString() << "return" << doc << returnTold;
    QTest::newRow("a return rejected") << 4 << "returns/7/reject" << reason << "return" << doc << returnTold;
    QTest::newRow("an expense voided") << 5 << "expenses/3/void" << reason << "expense" << QString::fromUtf8(kit::json::write(expenseJson()))
                                       << QStringList{"expense:3:shown"};
    QTest::newRow("an adjustment approved") << 6 << "inventory/adjustments/2/approve" << QString() << "adjustment"
                                            << QString::fromUtf8(kit::json::write(adjustmentJson())) << QStringList{"adjustment:2:shown"};
    QTest::newRow("an adjustment rejected") << 7 << "inventory/adjustments/2/reject" << reason << "adjustment"
                                            << QString::fromUtf8(kit::json::write(adjustmentJson())) << QStringList{"adjustment:2:shown"};
}

void AreaClientsTest::detailSteps() {
    QFETCH(int, step);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QString, key);
    QFETCH(QString, record);
    QFETCH(QStringList, told);
    // Parsed once and placed under the step's own key in the first answer, since each client looks
    // for its record there.
    const boost::json::value stored = kit::json::parse(record.toUtf8());

    {  // The answer's record, shown by the page that asked, and the service's sentence.
        ClientsFixture f;
        boost::json::object answer{{"message", "Done it."}};
        answer[key.toStdString()] = stored;
        f.service.on("POST", path, Answer::json(200, answer));
        const QString result = kit_test::await(runStep(&f, step));
        // Only the part after '|' is compared: the service's message, passed through as given.
        QCOMPARE(result.section(u'|', 1), QStringLiteral("Done it."));
        QCOMPARE(f.told, told);
        const kit_test::Request sent = f.service.last();
        QCOMPARE(sent.route, path);
        // Steps without a body are not checked for one; steps with a reason send exactly
        // {"reason":"Wrong"}.
        QCOMPARE(body.isEmpty() ? QString() : QString::fromUtf8(sent.body), body);
    }
    {  // An answer without the record: stored all the same, so it is told, but shown by nobody.
        ClientsFixture f;
        f.service.on("POST", path, Answer::json(200, {{"message", "   "}}));
        const auto error = kit_test::awaitError(runStep(&f, step));
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, std::rethrow_exception(error));
        QStringList unshown = told;
        // Only the last entry, the record the step acts on, loses ":shown"; the entries before it
        // never had it.
        unshown.last().remove(QStringLiteral(":shown"));
        QCOMPARE(f.told, unshown);
    }
    {  // Refused: nothing changed, nothing is told.
        ClientsFixture f;
        f.service.on("POST", path, Answer::json(422, {{"message", "Not now."}}));
        const auto error = kit_test::awaitError(runStep(&f, step));
        // After a 422 the error's text is the service's message, and no change is reported.
        QCOMPARE(kit::errorText(error), QStringLiteral("Not now."));
        QVERIFY(f.told.isEmpty());
    }
}

namespace {

// A write of a form: the sentence it gave back (or "none"), and for a new customer its id.
QCoro::Task<QString> runWrite(ClientsFixture* f, int write) {
    const auto sentence = [](const std::optional<QString>& s) { return s.value_or(QStringLiteral("none")); };
    switch (write) {
    case 0: {
        // A fresh draft of the sale, sent with nothing chosen; the test checks only the route,
        // what is told and that the body has restock.
        ReturnDraft draft(SaleDetail::fromJson(saleJson()));
        auto request = ReturnsClient(f->container).create(draft);
        co_return sentence(co_await std::move(request));
    }
    case 1:
    case 2: {
        // Write 1 saves a new customer (POST customers); write 2 edits customer 9 (PUT
        // customers/9).
        const std::optional<qint64> id = write == 2 ? std::optional<qint64>(9) : std::nullopt;
        CustomerDraft draft;
        draft.name = QStringLiteral("Ada");
        auto request = CustomersClient(f->container).save(id, draft);
        const CustomerSaved saved = co_await std::move(request);
        // Gives "message|id": for a new customer the id comes from the answer's customer, for an
        // edit the answer names none yet 9 comes back.
        co_return sentence(saved.message) + u'|' + (saved.id ? QString::number(*saved.id) : QStringLiteral("none"));
    }
    case 3: {
        // The payment's last field is blank; its row expects payment_reference left out of the
        // body, sale_id sent, and sale:41 told after customer:9.
        const CustomerPayment payment{5, QStringLiteral("cash"), 2500, 41, QStringLiteral("  ")};
        auto request = CustomersClient(f->container).takePayment(9, payment);
        co_return sentence(co_await std::move(request));
    }
    case 4: {
        ExpenseDraft draft;
        draft.amount = 1500;
        auto request = ExpensesClient(f->container).record(draft);
        co_return sentence(co_await std::move(request));
    }
    case 5: {
        AdjustmentDraft draft;
        draft.reason = QStringLiteral("damaged");
        auto request = AdjustmentsClient(f->container).create(draft);
        co_return sentence(co_await std::move(request));
    }
    default: {
        // Checks out reservation 12 with the view as shownBy; the answer's reservation, when
        // present, gives its status.
        auto request = FrontDeskClient(f->container).act(12, ReservationStep::checkOut(), QPointer<const QObject>(&f->view));
        const std::optional<Reservation> reservation = co_await std::move(request);
        co_return reservation ? reservation->status : QStringLiteral("none");
    }
    }
}

}  // namespace

// The forms' writes and the reservation's actions: where they go, what they tell, what they give.
void AreaClientsTest::writesTellWhatChanged_data() {
    QTest::addColumn<int>("write");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QString>("bodyHas");  // a key the body sends, "" for none
    QTest::addColumn<QString>("bodyLacks");
    // A return tells the sale, a new return without an id, and the sale's customer, in that order.
    QTest::newRow("a return of a sale") << 0 << QByteArray("POST") << "sales/41/return" << R"({"message":"Return saved."})"
                                        << "Return saved." << QStringList{"sale:41", "return:-", "customer:9"} << "restock" << "";
    QTest::newRow("a new customer") << 1 << QByteArray("POST") << "customers" << R"({"customer":{"id":77}})" << "none|77"
                                    << QStringList{"customer:-"} << "name" << "";
    // An answer that names no customer still tells customer:-, but gives no id.
    QTest::newRow("a new customer the answer does not name") << 1 << QByteArray("POST") << "customers" << R"({"message":"Added."})"
                                                             << "Added.|none" << QStringList{"customer:-"} << "name" << "";
    QTest::newRow("an edited customer") << 2 << QByteArray("PUT") << "customers/9" << R"({"message":"Saved."})" << "Saved.|9"
                                        << QStringList{"customer:9"} << "name" << "";
    QTest::newRow("a payment for a sale") << 3 << QByteArray("POST") << "customers/9/payments" << R"({})" << "none"
                                          << QStringList{"customer:9", "sale:41"} << "sale_id" << "payment_reference";
    QTest::newRow("an expense") << 4 << QByteArray("POST") << "expenses" << R"({"message":"Recorded."})" << "Recorded."
                                << QStringList{"expense:-"} << "amount" << "";
    QTest::newRow("an adjustment") << 5 << QByteArray("POST") << "inventory/adjustments" << R"({"message":"Saved."})" << "Saved."
                                   << QStringList{"adjustment:-"} << "reason" << "";
    QTest::newRow("a check-out the answer shows") << 6 << QByteArray("POST") << "hotel/reservations/12/action"
                                                  << R"({"reservation":{"status":"checked_out"}})" << "checked_out"
                                                  << QStringList{"reservation:12:shown"} << "action" << "";
    // Without the reservation in the answer, the change is still told but not as shown by the
    // view.
    QTest::newRow("a check-out without the reservation") << 6 << QByteArray("POST") << "hotel/reservations/12/action" << R"({})"
                                                         << "none" << QStringList{"reservation:12"} << "action" << "";
}

void AreaClientsTest::writesTellWhatChanged() {
    QFETCH(int, write);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    QFETCH(QStringList, told);
    QFETCH(QString, bodyHas);
    QFETCH(QString, bodyLacks);
    ClientsFixture f;
    f.service.on(method, path, Answer::json(200, kit::json::parse(answer.toUtf8())));
    QCOMPARE(kit_test::await(runWrite(&f, write)), result);
    QCOMPARE(f.told, told);
    // Only one key's presence and another's absence are checked, not the whole body.
    const boost::json::object sent = f.service.last().jsonObject();
    if (!bodyHas.isEmpty()) QVERIFY(sent.contains(bodyHas.toStdString()));
    if (!bodyLacks.isEmpty()) QVERIFY(!sent.contains(bodyLacks.toStdString()));

    // A refused write tells nothing.
    ClientsFixture refused;
    refused.service.on(method, path, Answer::json(422, {{"message", "No."}}));
    QVERIFY(kit_test::awaitError(runWrite(&refused, write)));
    QVERIFY(refused.told.isEmpty());
}

namespace {

// A page asked through its area client: how many rows it read.
QCoro::Task<qsizetype> runPage(ClientsFixture* f, int list) {
    switch (list) {
    case 0: {
        // The padded search is sent trimmed as INV-4, per the expected query.
        const SalesFilter filter{QDate(2026, 3, 1), QDate(2026, 3, 14), QStringLiteral("credit"), QStringLiteral("  INV-4 ")};
        auto request = SalesClient(f->container).page(filter, 1);
        const SalesPage page = co_await std::move(request);
        // -1 marks page-1 totals not read as expected; pagesAskWhatTheFilterSays fails on any
        // negative count.
        co_return page.totals && page.totals->count == 3 ? page.rows.items.size() : -1;
    }
    case 1: {
        // A later page with a blank search: the query has neither search nor filter, and the
        // totals in the answer are not read.
        auto request = SalesClient(f->container).page(SalesFilter{QDate(2026, 3, 1), QDate(2026, 3, 1), {}, QStringLiteral(" ")}, 2);
        const SalesPage page = co_await std::move(request);
        co_return page.totals ? -1 : page.rows.items.size();
    }
    case 2: {
        // true asks only for customers who owe (show=owing); the name is sent trimmed.
        auto request = CustomersClient(f->container).page(CustomersFilter{true, QStringLiteral(" Ada ")}, 1);
        co_return (co_await std::move(request)).items.size();
    }
    case 3: {
        // The category 4 goes out as category_id and the level as level, with the search trimmed.
        auto request = StockClient(f->container).page(StockFilter{QStringLiteral(" rice "), QStringLiteral("low"), 4}, 1);
        const StockPage page = co_await std::move(request);
        co_return page.summary && page.summary->low == 2 && page.categories.size() == 1 ? page.rows.items.size() : -1;
    }
    case 4: {
        auto request = ExpensesClient(f->container).page(QDate(2026, 2, 1), QDate(2026, 2, 28), 1);
        const ExpensesPage page = co_await std::move(request);
        co_return page.summary && page.summary->total == 1500 ? page.rows.items.size() : -1;
    }
    case 5: {
        auto request = AdjustmentsClient(f->container).page(QStringLiteral("pending"), 1);
        const AdjustmentsPage page = co_await std::move(request);
        co_return page.reasons.size() == 1 ? page.rows.items.size() : -1;
    }
    case 6: {
        // An empty status sends no status parameter, only page=3.
        auto request = ReturnsClient(f->container).page(QString(), 3);
        co_return (co_await std::move(request)).items.size();
    }
    case 7: {
        auto request = NotificationsClient(f->container).page(true, 1);
        const NotificationsPage page = co_await std::move(request);
        co_return page.unread == 4 ? page.rows.items.size() : -1;
    }
    default: {
        // The report name contains a space and goes out percent-encoded in the route. The title
        // checked is the one passed in, since the answer has none. The report sends no page, only
        // preset and branch.
        auto request = ReportsClient(f->container).report(QStringLiteral("sales summary"), QStringLiteral("this_month"), 2, QStringLiteral("Sales"));
        const reports::Report report = co_await std::move(request);
        co_return report.title == u"Sales" ? report.rows.size() : -1;
    }
    }
}

}  // namespace

// What each list's page asks for, and what it reads of the answer.
// The product lookup sends the text as typed, and a detail flag only when asked.
void AreaClientsTest::lookupSendsOnlyTheFlagsAsked_data() {
    // Keys are compared in the order sent: q first, with its typed spaces kept, then with_serials
    // and with_batches only when true.
    QTest::addColumn<bool>("serials");
    QTest::addColumn<bool>("batches");
    QTest::addColumn<QString>("query");  // key=value&..., in order
    QTest::newRow("neither") << false << false << "q= Cola 50 ";
    QTest::newRow("serials") << true << false << "q= Cola 50 &with_serials=1";
    QTest::newRow("both") << true << true << "q= Cola 50 &with_serials=1&with_batches=1";
}

void AreaClientsTest::lookupSendsOnlyTheFlagsAsked() {
    QFETCH(bool, serials);
    QFETCH(bool, batches);
    QFETCH(QString, query);
    ClientsFixture f;
    f.service.on("GET", QStringLiteral("inventory/lookup"),
                 Answer::json(200, boost::json::object{{"exact", false}, {"results", boost::json::array{{{"id", 5}, {"name", "Cola 50cl"}}, {{"id", 6}, {"name", "Cocoa"}}}}}));
    const Lookup lookup = kit_test::await(StockClient(f.container).lookup(QStringLiteral(" Cola 50 "), serials, batches));
    QStringList sent;
    for (const auto& [key, value] : f.service.last().query) sent << key + u'=' + value;
    QCOMPARE(sent.join(u'&'), query);
    QCOMPARE(lookup.results.size(), 2);
    // The answer gives no unit factor, and the lookup reads that as 1.0.
    QCOMPARE(lookup.unitFactor, 1.0);
}

void AreaClientsTest::pagesAskWhatTheFilterSays_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("query");  // key=value&..., in order
    QTest::addColumn<QString>("answer");
    // A one-item page body shared by several rows; each row adds the figures its runPage case
    // checks.
    const QString one = QStringLiteral(R"("items":[{"id":1}],"has_more":false)");
    QTest::newRow("sales, page 1 with its totals")
        << 0 << "sales" << "page=1&from=2026-03-01&to=2026-03-14&filter=credit&search=INV-4"
        << R"({"items":[{"id":1,"receipt_number":"A"}],"has_more":true,"totals":{"count":3,"total":900}})";
    QTest::newRow("sales, a later page without totals")
        << 1 << "sales" << "page=2&from=2026-03-01&to=2026-03-01" << R"({"items":[],"has_more":false,"totals":{"count":1}})";
    QTest::newRow("customers who owe") << 2 << "customers" << "page=1&show=owing&search=Ada" << "{" + one + "}";
    QTest::newRow("stock, page 1 with its figures")
        << 3 << "inventory/stock" << "page=1&search=rice&level=low&category_id=4"
        << "{" + one + R"(,"summary":{"low":2},"categories":[{"id":4,"name":"Food"}]})";
    QTest::newRow("expenses of a month") << 4 << "expenses" << "page=1&from=2026-02-01&to=2026-02-28"
                                         << "{" + one + R"(,"total":1500,"by_category":[]})";
    QTest::newRow("adjustments waiting, with the reasons") << 5 << "inventory/adjustments" << "page=1&status=pending"
                                                           << "{" + one + R"(,"reasons":[{"key":"damaged","label":"Damaged"},"x"]})";
    QTest::newRow("returns of every status") << 6 << "returns" << "page=3" << "{" + one + "}";
    QTest::newRow("unread notifications") << 7 << "notifications" << "page=1&show=unread"
                                          << R"({"items":[{"id":"a","title":"T","message":"M"}],"has_more":false,"unread":4})";
    QTest::newRow("a report with its choices") << 8 << "reports/sales%20summary" << "preset=this_month&branch=2"
                                               << R"({"rows":[{"cells":{}},{"cells":{}}]})";
}

void AreaClientsTest::pagesAskWhatTheFilterSays() {
    QFETCH(int, list);
    QFETCH(QString, route);
    QFETCH(QString, query);
    QFETCH(QString, answer);
    ClientsFixture f;
    f.service.on("GET", route, Answer::json(200, kit::json::parse(answer.toUtf8())));
    const qsizetype rows = kit_test::await(runPage(&f, list));
    QVERIFY(rows >= 0);
    QStringList sent;
    for (const auto& [key, value] : f.service.last().query) sent << key + u'=' + value;
    QCOMPARE(sent.join(u'&'), query);
    // Reading a page never reports a change.
    QVERIFY(f.told.isEmpty());
}

// The figures that come with a first page are read with it: a wrong kind fails the whole page.
void AreaClientsTest::firstPageFiguresFailTheirPage_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("answer");
    // Indices reuse runPage: 0 is sales page 1, 3 stock page 1, 4 expenses.
    QTest::newRow("sales totals that are no object") << 0 << "sales" << R"({"items":[],"has_more":false,"totals":[1]})";
    QTest::newRow("a stock summary that is no object") << 3 << "inventory/stock" << R"({"items":[],"has_more":false,"summary":"none"})";
    QTest::newRow("an expense month without a number") << 4 << "expenses" << R"({"items":[],"has_more":false,"total":"lots"})";
}

void AreaClientsTest::firstPageFiguresFailTheirPage() {
    QFETCH(int, list);
    QFETCH(QString, route);
    QFETCH(QString, answer);
    ClientsFixture f;
    f.service.on("GET", route, Answer::json(200, kit::json::parse(answer.toUtf8())));
    const auto error = kit_test::awaitError(runPage(&f, list));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, std::rethrow_exception(error));
}

namespace {

// The sale a receipt number names: its id, "none", or the failure's text.
QCoro::Task<QString> foundSale(ClientsFixture* f) {
    auto request = ReturnsClient(f->container).findSale(QStringLiteral(" INV-41 "));
    // outcomeOf captures a failure, so the helper can turn it into text instead of throwing.
    kit::Outcome<std::optional<qint64>> outcome = co_await kit::outcomeOf(std::move(request));
    if (!outcome) co_return kit::errorText(outcome.error());
    // A successful outcome with no id means no sale matched.
    co_return *outcome ? QString::number(**outcome) : QStringLiteral("none");
}

}  // namespace

void AreaClientsTest::findingASaleByItsReceipt_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("found");  // the sale's id, "none", or the failure's text
    QTest::newRow("found") << 200 << R"({"sale_id":41})" << "41";
    // A 404 reads as no sale rather than a failure; a 500 fails with the service's message.
    QTest::newRow("no sale of that number") << 404 << R"({"message":"Not found."})" << "none";
    QTest::newRow("the service fails") << 500 << R"({"message":"Down."})" << "Down.";
}

void AreaClientsTest::findingASaleByItsReceipt() {
    QFETCH(int, status);
    QFETCH(QString, answer);
    QFETCH(QString, found);
    ClientsFixture f;
    f.service.on("GET", QStringLiteral("returns/find"), Answer::json(status, kit::json::parse(answer.toUtf8())));
    QCOMPARE(kit_test::await(foundSale(&f)), found);
    // The receipt number is sent trimmed.
    QCOMPARE(f.service.last().queryValue(QStringLiteral("receipt")), QStringLiteral("INV-41"));
}

// The approvals inbox's transfers: the three statuses asked one after the other, and only those
// the user may act on kept.
void AreaClientsTest::waitingTransfersAreTheOnesToActOn() {
    ClientsFixture f;
    // Each status answers with one transfer without can and one that may be received, named after
    // the status. Only the receivable ones come back, one per status, in asking order.
    f.service.on("GET", QStringLiteral("inventory/transfers"), [](const kit_test::Request& r) {
        const std::string status = r.queryValue(QStringLiteral("status")).toStdString();
        boost::json::object seen{{"id", 1}, {"reference", status + "-seen"}};
        boost::json::object waiting{{"id", 2}, {"reference", status}, {"can", {{"receive", true}}}};
        boost::json::array items;
        items.emplace_back(seen);
        items.emplace_back(waiting);
        return Answer::json(200, {{"items", items}, {"has_more", false}});
    });
    const QList<Transfer> waiting = kit_test::await(TransfersClient(f.container).waiting());
    QStringList references;
    for (const Transfer& t : waiting) references << t.reference;
    QCOMPARE(references, (QStringList{"requested", "approved", "dispatched"}));
    QStringList asked;
    for (const auto& r : f.service.requests("GET", QStringLiteral("inventory/transfers"))) {
        // Each status is asked once, without any page parameter.
        QVERIFY(r.queryValue(QStringLiteral("page")).isNull());
        asked << r.queryValue(QStringLiteral("status"));
    }
    QCOMPARE(asked, (QStringList{"requested", "approved", "dispatched"}));
}

// The console's requests carry the agent's token, never the business user's.
void AreaClientsTest::theConsoleAsksWithItsOwnClient() {
    ClientsFixture f;
    f.service.on("GET", QStringLiteral("support/agent/conversations"),
                 Answer::json(200, {{"counts", {{"mine", 2}}}, {"conversations", boost::json::array{{{"id", 5}}}}}));
    const AgentInboxAnswer inbox = kit_test::await(AgentClient(f.container).inbox(QStringLiteral("mine")));
    QCOMPARE(inbox.count(QStringLiteral("mine")), 2);
    QCOMPARE(inbox.conversations.size(), size_t(1));
    const kit_test::Request sent = f.service.last();
    QCOMPARE(sent.queryValue(QStringLiteral("tab")), QStringLiteral("mine"));
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer agent-token"));

    f.service.on("POST", QStringLiteral("support/agent/conversations/5/reply"), Answer::json(200, boost::json::object{}));
    // A reply step sends its text as body, again with the agent's token.
    kit_test::await(AgentClient(f.container).act(5, AgentStep::reply(QStringLiteral("Hello"))));
    QCOMPARE(f.service.last().jsonObject().at("body"), "Hello");
    QCOMPARE(f.service.last().header("Authorization"), QByteArray("Bearer agent-token"));
}

// An answer's "message" read strictly: a text as it is (blank too), nothing when absent or null,
// and a read that fails for any other kind.
void AreaClientsTest::aStrictMessageIsAText_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");  // "none" for nothing, "fails" for a failed read
    QTest::newRow("message") << QByteArray(R"({"message": "Product updated."})") << QStringLiteral("Product updated.");
    QTest::newRow("a blank message") << QByteArray(R"({"message": "  "})") << QStringLiteral("  ");
    QTest::newRow("no message") << QByteArray(R"({"product": {"id": 4}})") << QStringLiteral("none");
    QTest::newRow("null message") << QByteArray(R"({"message": null})") << QStringLiteral("none");
    QTest::newRow("message of another kind fails") << QByteArray(R"({"message": 5})") << QStringLiteral("fails");
    QTest::newRow("a list fails") << QByteArray(R"({"message": ["Saved."]})") << QStringLiteral("fails");
}

void AreaClientsTest::aStrictMessageIsAText() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    // Parsed straight to an object, since every row's answer is one.
    const boost::json::object json = kit::json::parse(answer).as_object();
    if (message == u"fails") {
        // A message of the wrong kind throws RecordError rather than reading as nothing.
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, area_client::strictMessageOf(json));
        return;
    }
    // No message is compared as "none", which no row uses as a real text.
    QCOMPARE(area_client::strictMessageOf(json).value_or(QStringLiteral("none")), message);
}

MOXA_TEST(AreaClientsTest);
#include "tst_area_clients.moc"
