// The typed drafts of the forms, without widgets: the rules a draft checks itself against, and
// the exact body each area client writes of it (key order, trimming, nulls, keys left out).
#include "app/business/customers_client.h"
#include "app/business/expenses_client.h"
#include "app/core/agent_controller.h"
#include "app/core/providers.h"
#include "app/hospitality/front_desk_client.h"
#include "app/hospitality/kitchen_client.h"
#include "app/inventory/adjustments_client.h"
#include "app/inventory/transfers_client.h"
#include "app/support/agent_client.h"
#include "await.h"
#include "fake_service.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>
#include <memory>

// Lets QVariant hold AdjustmentLineDraft, which adjustmentChecks_data needs because its "lines"
// column is a QList of that type.
Q_DECLARE_METATYPE(AdjustmentLineDraft)

class DraftsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row names a draft for sendDraft to build, with the expected method, route and exact
    // JSON text. The body is compared as text, not parsed, so key order, number formatting and
    // left-out keys are all part of the check.
    void bodies_data();
    void bodies();
    // Feeds AdjustmentDraft::problem() one draft per row and expects the first broken rule's
    // message, or an empty string when none is broken.
    void adjustmentChecks_data();
    void adjustmentChecks();
    // Runs adjustments_client::reasons over raw answers and compares the result as "key=label"
    // strings, in order.
    void adjustmentReasonsOfAList_data();
    void adjustmentReasonsOfAList();
    // Has no _data function; the test runs once and checks three parsers, each against one
    // hand-written answer.
    void hospitalityAnswersReadAsTheyCome();
};

namespace {

using kit_test::Answer;

// Two ApiClients point at the same fake service. One overrides the business client provider and
// the other the agent provider, so every client sendDraft builds from container sends its request
// to service.
struct DraftsFixture {
    kit_test::FakeService service;
    // Members initialise in declaration order, so service must stay above api and agentApi, since
    // service.url() is read here. container must likewise stay below both pointers, because it
    // copies them when it is built.
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    std::shared_ptr<ApiClient> agentApi = std::make_shared<ApiClient>(service.url());
    kit::Container container{{providers::apiClientProvider.overrideWithValue(api), agent_controller::agentApiProvider.overrideWithValue(agentApi)}};

    // The two clients get different tokens.
    DraftsFixture() {
        api->setToken(QStringLiteral("business-token"));
        agentApi->setToken(QStringLiteral("agent-token"));
    }
};

// Builds a lookup product whose unit is always "pcs". The three flags default to false, so
// draftProduct(1, "Rice") gives an untracked product that only allows whole numbers.
LookupResult draftProduct(qint64 id, const char* name, bool serials = false, bool batches = false, bool decimals = false) {
    LookupResult p;
    p.id = id;
    p.name = QString::fromUtf8(name);
    p.unit = QStringLiteral("pcs");
    p.trackSerials = serials;
    p.trackBatches = batches;
    p.allowDecimals = decimals;
    return p;
}

// Only product and quantity are set, with quantity defaulting to 1. Direction, batch, expiry and
// serials keep the draft's defaults.
AdjustmentLineDraft draftLine(LookupResult p, double quantity = 1) {
    AdjustmentLineDraft line;
    line.product = std::move(p);
    line.quantity = quantity;
    return line;
}

// Transfer 8 has three lines: 21 (loose), 22 (serial-tracked) and 23, which no draft touches. The
// expected body still lists 23 with quantity 0.0, so dispatch and receive send every line of the
// transfer, not only the ones the draft fills.
Transfer draftTransfer() {
    Transfer t;
    t.id = 8;
    TransferLine loose;
    loose.id = 21;
    loose.name = QStringLiteral("Rice");
    TransferLine phones;
    phones.id = 22;
    phones.name = QStringLiteral("Phone");
    phones.trackSerials = true;
    TransferLine untouched;
    untouched.id = 23;
    untouched.name = QStringLiteral("Salt");
    t.lines = {loose, phones, untouched};
    return t;
}

// Sends the draft of a row through its client.
QCoro::Task<> sendDraft(DraftsFixture* f, QString draft) {
    // Rows are routed first by prefix and then by exact name. A name that matches a prefix but
    // none of the names inside it sends nothing.
    if (draft.startsWith(u"customer")) {
        CustomerDraft c;
        std::optional<qint64> id;
        if (draft == u"customer new") {
            // The braces fill CustomerDraft in field order. The expected body shows the name
            // trimmed to "Chi Eze", the blank "  " email and empty address sent as null, the notes
            // trimmed to "VIP" and the opening balance sent as -50.0.
            c = {QStringLiteral("  Chi Eze "), QStringLiteral("0803 111"), QStringLiteral("  "), QString(), 3, 250, QStringLiteral(" VIP "), true, -50};
        } else {
            // With an id, save goes to PUT customers/9. The empty opening balance is left out
            // entirely, while the empty group and limit are sent as null.
            id = 9;
            c = {QStringLiteral("Ada Obi"), QStringLiteral(" 0803 "), QStringLiteral("ada@example.com"), QStringLiteral("Marina"), std::nullopt,
                 std::nullopt, QString(), false, std::nullopt};
        }
        co_await CustomersClient(f->container).save(id, c);
    } else if (draft.startsWith(u"expense")) {
        ExpenseDraft e;
        e.branchId = 2;
        e.categoryId = 4;
        e.accountId = 1;
        e.date = QDate(2026, 3, 9);
        e.amount = 1500;
        if (draft == u"expense with texts") {
            e.payee = QStringLiteral(" Total ");
            e.description = QStringLiteral("Diesel");
            e.reference = QStringLiteral(" TRF-1 ");
        } else {
            e.branchId.reset();
            e.amount.reset();
            e.payee = QStringLiteral("   ");
        }
        co_await ExpensesClient(f->container).record(e);
    } else if (draft.startsWith(u"payment")) {
        // A payment on account has no sale id, so the body has no sale_id key. " TRF-9 " is sent
        // trimmed.
        CustomerPayment p{5, QStringLiteral("transfer"), 2500, std::nullopt, QStringLiteral(" TRF-9 ")};
        // Here the whitespace-only reference is dropped from the body entirely rather than sent as
        // null, and sale_id 41 is added after amount.
        if (draft == u"payment for a sale") p = {1, QStringLiteral("cash"), 300.5, 41, QStringLiteral("  ")};
        co_await CustomersClient(f->container).takePayment(9, p);
    } else if (draft == u"adjustment") {
        AdjustmentDraft a;
        a.reason = QStringLiteral("found");
        // Notes that are only whitespace and a newline come out as null.
        a.notes = QStringLiteral(" \n ");
        // The quantity is 7 but only two serials are given. The expected body says quantity 2, so
        // for serial-tracked lines the serial count replaces the typed quantity and is written
        // without a decimal point.
        auto serial = draftLine(draftProduct(2, "Phone", true), 7);
        serial.direction = QStringLiteral("add");
        serial.serials = {QStringLiteral("S2"), QStringLiteral("S1")};
        // The Rice line never sets a direction and is expected as "remove", which is the line's
        // default. Its 2.5 survives because the product allows decimals.
        a.lines = {serial, draftLine(draftProduct(1, "Rice", false, false, true), 2.5)};
        co_await AdjustmentsClient(f->container).create(a);
    } else if (draft == u"adjustment of a batch") {
        AdjustmentDraft a;
        a.branchId = 3;
        a.reason = QStringLiteral("damaged");
        a.notes = QStringLiteral(" Dropped ");
        // The double quantity 2 is expected as 2.0, unlike the serial count of 2 in the previous
        // draft.
        auto batch = draftLine(draftProduct(7, "Milk", false, true), 2);
        batch.batchNumber = QStringLiteral("B-1");
        batch.expiryDate = QStringLiteral("2026-09-01");
        a.lines = {batch};
        co_await AdjustmentsClient(f->container).create(a);
    } else if (draft.startsWith(u"transfer")) {
        TransfersClient client(f->container);
        TransferLinesDraft lines;
        lines.quantities.insert(21, 4.5);
        // SN-B is inserted before SN-A, and the expected body keeps that order, so OrderedSet
        // keeps insertion order rather than sorting.
        lines.serials.insert(22, OrderedSet<QString>(QStringList{QStringLiteral("SN-B"), QStringLiteral("SN-A")}));
        // At most one of these conditions matches the row name; dispatch and receive share the
        // same transfer and lines.
        if (draft == u"transfer dispatch") co_await client.dispatch(draftTransfer(), lines);
        if (draft == u"transfer receipt") co_await client.receive(draftTransfer(), lines);
        if (draft == u"transfer rejected") co_await client.reject(8, QStringLiteral("Not needed"));
        if (draft == u"transfer approved") co_await client.approve(8);
    } else if (draft.startsWith(u"reservation")) {
        // Check-out is the fallback: "reservation check-out" matches none of the conditions below.
        ReservationStep step = ReservationStep::checkOut();
        // With no room given, the body carries only the action and has no room_id key.
        if (draft == u"reservation check-in") step = ReservationStep::checkIn(std::nullopt);
        if (draft == u"reservation check-in elsewhere") step = ReservationStep::checkIn(31);
        if (draft == u"reservation payment") step = ReservationStep::payment(1500.5, QStringLiteral("pos"));
        co_await FrontDeskClient(f->container).act(7, step, nullptr);
    } else if (draft.startsWith(u"agent")) {
        // A reply is the fallback for "agent reply", which matches none of the conditions below.
        AgentStep step = AgentStep::reply(QStringLiteral("On it"));
        if (draft == u"agent note") step = AgentStep::note(QStringLiteral("Called twice"));
        if (draft == u"agent take") step = AgentStep::assignTo(QStringLiteral("me"));
        if (draft == u"agent status") step = AgentStep::setStatus(QStringLiteral("resolved"));
        if (draft == u"agent assistant") step = AgentStep::assistant(false);
        co_await AgentClient(f->container).act(5, step);
    } else if (draft == u"kitchen move") {
        // The order key "K 2/a" holds a space and a slash. The expected route
        // "restaurant/kitchen/K%202%2Fa" shows the client percent-encodes it as a single path
        // segment.
        co_await KitchenClient(f->container).move(QStringLiteral("K 2/a"), QStringLiteral("ready"));
    }
}

}  // namespace

void DraftsTest::bodies_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("body");
    // Money is written as doubles, so 250 appears as 250.0 and -50 as -50.0.
    QTest::newRow("a new customer: texts trimmed, blanks null, the opening balance")
        << "customer new" << QByteArray("POST") << "customers"
        << R"({"name":"Chi Eze","phone":"0803 111","email":null,"address":null,"customer_group_id":3,"credit_limit":250.0,)"
           R"("notes":"VIP","is_active":true,"opening_balance":-50.0})";
    QTest::newRow("an edited customer: no group, no limit, no opening balance")
        << "customer edit" << QByteArray("PUT") << "customers/9"
        << R"({"name":"Ada Obi","phone":"0803","email":"ada@example.com","address":"Marina","customer_group_id":null,)"
           R"("credit_limit":null,"notes":null,"is_active":false})";
    QTest::newRow("an expense with its texts")
        << "expense with texts" << QByteArray("POST") << "expenses"
        << R"({"branch_id":2,"expense_category_id":4,"money_account_id":1,"expense_date":"2026-03-09","amount":1500.0,)"
           R"("payee":"Total","description":"Diesel","payment_reference":"TRF-1"})";
    QTest::newRow("an expense without texts, branch or amount")
        << "expense bare" << QByteArray("POST") << "expenses"
        << R"({"branch_id":null,"expense_category_id":4,"money_account_id":1,"expense_date":"2026-03-09","amount":null})";
    QTest::newRow("a payment on account with its reference")
        << "payment on account" << QByteArray("POST") << "customers/9/payments"
        << R"({"money_account_id":5,"method":"transfer","amount":2500.0,"payment_reference":"TRF-9"})";
    QTest::newRow("a payment for a sale without a reference")
        << "payment for a sale" << QByteArray("POST") << "customers/9/payments"
        << R"({"money_account_id":1,"method":"cash","amount":300.5,"sale_id":41})";
    QTest::newRow("an adjustment: serials counted, blank notes null")
        << "adjustment" << QByteArray("POST") << "inventory/adjustments"
        << R"({"branch_id":null,"reason":"found","notes":null,"items":[)"
           R"({"product_variant_id":2,"direction":"add","quantity":2,"batch_number":null,"expiry_date":null,"serials":["S2","S1"]},)"
           R"({"product_variant_id":1,"direction":"remove","quantity":2.5,"batch_number":null,"expiry_date":null}]})";
    QTest::newRow("an adjustment of a batch")
        << "adjustment of a batch" << QByteArray("POST") << "inventory/adjustments"
        << R"({"branch_id":3,"reason":"damaged","notes":"Dropped","items":[)"
           R"({"product_variant_id":7,"direction":"remove","quantity":2.0,"batch_number":"B-1","expiry_date":"2026-09-01"}]})";
    // Shared by dispatch and receipt: 21 keeps 4.5, 22 takes its quantity 2 from its two serials,
    // and untouched 23 is sent as 0.0.
    const QString lines = QStringLiteral(R"({"items":{"21":{"quantity":4.5},"22":{"quantity":2,"serials":["SN-B","SN-A"]},"23":{"quantity":0.0}}})");
    QTest::newRow("a dispatch: every line, serials in the order picked")
        << "transfer dispatch" << QByteArray("POST") << "inventory/transfers/8/dispatch" << lines;
    QTest::newRow("a receipt") << "transfer receipt" << QByteArray("POST") << "inventory/transfers/8/receive" << lines;
    QTest::newRow("a rejected transfer") << "transfer rejected" << QByteArray("POST") << "inventory/transfers/8/reject"
                                         << R"({"reason":"Not needed"})";
    // Approval sends an empty body, not an empty JSON object.
    QTest::newRow("an approved transfer") << "transfer approved" << QByteArray("POST") << "inventory/transfers/8/approve" << "";
    const QString action = QStringLiteral("hotel/reservations/7/action");
    QTest::newRow("a check-in to the booked room") << "reservation check-in" << QByteArray("POST") << action << R"({"action":"check_in"})";
    QTest::newRow("a check-in to another room") << "reservation check-in elsewhere" << QByteArray("POST") << action
                                                << R"({"action":"check_in","room_id":31})";
    QTest::newRow("a check-out") << "reservation check-out" << QByteArray("POST") << action << R"({"action":"check_out"})";
    QTest::newRow("a folio payment") << "reservation payment" << QByteArray("POST") << action
                                     << R"({"action":"payment","amount":1500.5,"method":"pos"})";
    const QString chat = QStringLiteral("support/agent/conversations/5/");
    QTest::newRow("an agent's reply") << "agent reply" << QByteArray("POST") << chat + "reply" << R"({"body":"On it"})";
    QTest::newRow("an agent's note") << "agent note" << QByteArray("POST") << chat + "note" << R"({"body":"Called twice"})";
    QTest::newRow("an agent takes the chat") << "agent take" << QByteArray("POST") << chat + "assign" << R"({"to":"me"})";
    QTest::newRow("an agent resolves it") << "agent status" << QByteArray("POST") << chat + "status" << R"({"status":"resolved"})";
    QTest::newRow("an agent stops the assistant") << "agent assistant" << QByteArray("POST") << chat + "assistant" << R"({"resume":false})";
    // This is the only row that expects PATCH rather than POST.
    QTest::newRow("an order moved on") << "kitchen move" << QByteArray("PATCH") << "restaurant/kitchen/K%202%2Fa" << R"({"action":"ready"})";
}

void DraftsTest::bodies() {
    QFETCH(QString, draft);
    QFETCH(QByteArray, method);
    QFETCH(QString, route);
    QFETCH(QString, body);
    DraftsFixture f;
    // The route is registered per row with a 200 answer, so the client call can complete before
    // the last request is read.
    f.service.on(method, route, Answer::json(200, {{"message", "Done."}}));
    // Runs the coroutine to completion before the request is inspected.
    kit_test::await(sendDraft(&f, draft));
    const kit_test::Request sent = f.service.last();
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.route, route);
    QCOMPARE(QString::fromUtf8(sent.body), body);
}

// The rules a new adjustment keeps before it is sent; the first one broken is said.
void DraftsTest::adjustmentChecks_data() {
    QTest::addColumn<bool>("reason");
    QTest::addColumn<QList<AdjustmentLineDraft>>("lines");
    QTest::addColumn<QString>("problem");
    // This line has quantity 5 but a single serial, and the "all good" row still accepts it, so
    // the check does not compare serial count with quantity.
    auto withSerials = draftLine(draftProduct(2, "Phone", true), 5);
    auto batchLine = draftLine(draftProduct(3, "Milk", false, true));
    auto batchChosen = batchLine;
    batchChosen.batchNumber = QStringLiteral("B-1");
    auto emptyBatch = batchLine;
    // An explicitly empty batch number fails with the same message as a missing one.
    emptyBatch.batchNumber = QString();
    withSerials.serials = {QStringLiteral("S1")};
    // The reason is checked before the lines, so an empty line list is not reported here.
    QTest::newRow("no reason") << false << QList<AdjustmentLineDraft>{} << "Choose a reason.";
    QTest::newRow("no line") << true << QList<AdjustmentLineDraft>{} << "Add at least one product.";
    // A serial-tracked line with the default quantity of 1 but no serials fails on serials first.
    QTest::newRow("serials missing") << true << QList{draftLine(draftProduct(2, "Phone", true))} << "Enter the serial numbers for Phone.";
    QTest::newRow("zero quantity") << true << QList{draftLine(draftProduct(1, "Rice"), 0)} << "Enter a quantity for Rice.";
    QTest::newRow("fraction without decimals") << true << QList{draftLine(draftProduct(1, "Rice"), 1.5)} << "Use a whole number for Rice.";
    QTest::newRow("fraction with decimals") << true << QList{draftLine(draftProduct(1, "Rice", false, false, true), 1.5)} << "";
    QTest::newRow("no batch") << true << QList{batchLine} << "Choose the batch of Milk.";
    QTest::newRow("empty batch") << true << QList{emptyBatch} << "Choose the batch of Milk.";
    // Rice at position three fails before the unchosen batch at position four. Lines are checked
    // in order, and only the first problem is returned.
    QTest::newRow("first bad line wins") << true << QList{withSerials, batchChosen, draftLine(draftProduct(1, "Rice"), 0), batchLine}
                                         << "Enter a quantity for Rice.";
    QTest::newRow("all good") << true << QList{withSerials, batchChosen} << "";
}

void DraftsTest::adjustmentChecks() {
    QFETCH(bool, reason);
    QFETCH(QList<AdjustmentLineDraft>, lines);
    QFETCH(QString, problem);
    AdjustmentDraft draft;
    if (reason) draft.reason = QStringLiteral("damaged");
    draft.lines = lines;
    // problem() returns no value when the draft is valid; value_or turns that into the empty
    // string the passing rows expect.
    QCOMPARE(draft.problem().value_or(QString()), problem);
}

void DraftsTest::adjustmentReasonsOfAList_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("pairs");
    // An absent or null "reasons" key gives an empty list rather than an error.
    QTest::newRow("absent") << "{}" << QStringList{};
    QTest::newRow("null") << "{\"reasons\": null}" << QStringList{};
    // The number 1 and the string "x" are skipped. In the kept object, key 7 and label true become
    // the texts "7" and "true".
    QTest::newRow("non-maps skipped, values in text form")
        << "{\"reasons\": [1, {\"key\": \"lost\", \"label\": \"Lost\"}, \"x\", {\"key\": 7, \"label\": true}]}"
        << QStringList{"lost=Lost", "7=true"};
}

void DraftsTest::adjustmentReasonsOfAList() {
    QFETCH(QString, answer);
    QFETCH(QStringList, pairs);
    QStringList got;
    for (const auto& r : adjustments_client::reasons(kit::json::parse(answer.toUtf8()).as_object())) got << r.key + u'=' + r.label;
    QCOMPARE(got, pairs);
}

// The hotel's and the kitchen's maps as the pages show them: texts as they are, numbers as their
// digits, odd values empty, entries that are no objects (or rooms without an integer id) skipped.
void DraftsTest::hospitalityAnswersReadAsTheyCome() {
    // The answer mixes types on purpose. Room 12 reads as "12", the text "two" and the text "9000"
    // both read as 0 because numeric fields do not parse text, and a null status reads as empty.
    const Reservation r = Reservation::fromJson(kit::json::parse(QByteArrayLiteral(
        R"({"guest_name":"Ada","room":12,"nights":2.5,"adults":"two","status":null,"total":"9000","balance":-200,)"
        R"("folio":[{"kind":"payment","description":"Deposit","amount":5000},"junk",{"description":true}],)"
        R"("free_rooms":[{"id":31,"number":14,"housekeeping":"clean"},{"id":"32","number":"15"},{"number":"16"}]})")).as_object());
    QCOMPARE(r.guestName, QStringLiteral("Ada"));
    QCOMPARE(r.room, QStringLiteral("12"));
    QCOMPARE(r.nights, 2.5);
    QCOMPARE(r.adults, 0.0);
    QCOMPARE(r.status, QString());
    QCOMPARE(r.total, 0.0);
    QCOMPARE(r.balance, -200.0);
    // "junk" is skipped, but the object whose description is true is kept, with that description
    // read as "true".
    QCOMPARE(r.folio.size(), 2);
    QCOMPARE(r.folio[1].description, QStringLiteral("true"));
    // Only room 31 survives: "32" is not an integer id, and the third room has no id.
    QCOMPARE(r.freeRooms.size(), 1);
    QCOMPARE(r.freeRooms[0].number, QStringLiteral("14"));

    const FrontDesk desk = FrontDesk::fromJson(kit::json::parse(QByteArrayLiteral(
        R"({"arrivals":[{"id":11,"guest_name":"Ben"},{"id":"x-1"},3],"departures":"none","free_tonight":4})")).as_object());
    QCOMPARE(desk.arrivals.size(), 2);
    QCOMPARE(desk.arrivals[0].id, std::optional<qint64>(11));
    QCOMPARE(desk.arrivals[1].id, std::nullopt);
    QCOMPARE(desk.arrivals[1].key, QStringLiteral("x-1"));
    QVERIFY(desk.departures.isEmpty());
    QCOMPARE(desk.freeTonight, QStringLiteral("4"));
    QCOMPARE(desk.rooms, QString());

    // The id 41 reads as "41". paid given as the text "true" is not a bool and reads as false.
    // notes given as the number 7 reads as empty, unlike the hotel's numeric room.
    const KitchenOrder order = KitchenOrder::fromJson(kit::json::parse(QByteArrayLiteral(
        R"({"id":41,"paid":"true","notes":7,"items":[{"quantity":2,"name":"Jollof"},{"name":"Water"},null]})")).as_object());
    QCOMPARE(order.id, QStringLiteral("41"));
    QVERIFY(!order.paid);
    QCOMPARE(order.notes, QString());
    QCOMPARE(order.items.size(), 2);
    // The item without a quantity reads as 0, and the null entry is skipped.
    QCOMPARE(order.items[1].quantity, 0.0);
}

MOXA_TEST(DraftsTest);
#include "tst_drafts.moc"
