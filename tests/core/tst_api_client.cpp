/*
 * Exercises ApiClient against an in-process FakeService: each slot scripts the service's answers
 * with `on`, makes calls through the client, and checks the resulting JSON or ApiException
 * (message, status, field errors, kept body), the headers and bodies the service saw, and whether
 * an answer was left unread. The anonymous-namespace helpers turn a call into its failure, flatten
 * field errors into one string and build large or many-element answers. SinkRecord and
 * ProductsRecord record what a document's piece sink and element reader receive. Calls finish by
 * spinning the event loop through the kit_test await and pump helpers, and FakeClock moves time by
 * hand.
 */
#include "app/core/api_client.h"
#include "await.h"
#include "fake_clock.h"
#include "fake_service.h"
#include "kit/async/cancel.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTest>
#include <map>
#include <mutex>

using kit_test::Answer;
using kit_test::Compression;
using kit_test::FakeService;

namespace {

// The failure a call ends with; fails the test (by returning none) when it succeeded.
template <typename T>
std::optional<ApiException> failureOf(QCoro::Task<T> task, int timeoutMs = kit_test::kWaitLimitMs) {
    // awaitError drives the task until it ends or timeoutMs runs out, and hands back the exception
    // it threw; a null pointer means the call returned normally, which this helper reports as an
    // empty optional.
    const std::exception_ptr error = kit_test::awaitError(std::move(task), timeoutMs);
    if (!error) return std::nullopt;
    // Only ApiException is caught here, so any other exception type thrown by the call escapes
    // from failureOf to the calling test slot instead of turning into an optional.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e;
    }
}

// Renders field errors as "key: s1; s2" pieces joined by " | ", in the map's own iteration order,
// so a data row can state every expected error as one string. For example zeta with one sentence
// and alpha with two gives "zeta: Z first. | alpha: A one.; A two.", and a key with an empty list
// gives "a: " with nothing after the colon.
QString errorsText(const ApiException::FieldErrors& errors) {
    QStringList parts;
    for (const auto& [key, sentences] : errors) parts.append(key + u": "_qs + sentences.join(u"; "));
    return parts.join(u" | ");
}

// Serializes through kit::json so results compare as exact bytes; comparisons therefore depend on
// its key order and number formatting, such as 1500.0 staying 1500.0 and 2.0 staying 2.0.
QByteArray written(const boost::json::object& object) { return kit::json::write(object); }

// The same JSON or text grown past the size that is read in a worker, in blanks JSON allows.
QByteArray large(const QByteArray& body) { return body + QByteArray(200 * 1024, ' '); }

// A caller that notes when its catch runs, to see the hook's order.
QCoro::Task<> fetchAndNote(ApiClient* api, QStringList* log) {
    // A success logs "answered"; a failure logs its status, or 0 when it carries none, so "caught
    // 0" marks a call that ended without any HTTP answer at all.
    try {
        co_await api->get(QStringLiteral("me"));
        log->append(QStringLiteral("answered"));
    } catch (const ApiException& e) {
        log->append(QStringLiteral("caught %1").arg(e.status().value_or(0)));
    }
}

// The ways a call can fail without an HTTP answer that failuresWithoutAnswer sets up; its data
// table stores them as int values and compares them back against these names.
enum NoAnswer { ConnectTimeout, ReceiveTimeout, Refused, Dropped };

// Awaits a call and notes how it failed (none when it did not).
template <typename T>
QCoro::Task<> failing(QCoro::Task<T> call, std::function<void(std::exception_ptr)> note) {
    // Catching everything keeps the exception as a pointer so the note callback can inspect it
    // after the coroutine has finished; note is called exactly once, with a null pointer when the
    // call succeeded.
    std::exception_ptr error;
    try {
        co_await std::move(call);
    } catch (...) {
        error = std::current_exception();
    }
    note(error);
}

// A catalogue-like answer of `count` products, each a little different, so that it packs to
// several pieces; the products as their own text beside it.
std::pair<QByteArray, QByteArray> productsAnswer(int count) {
    // Each name carries n * 7919 modulo 100003, so neighbouring elements vary and the answer does
    // not pack trivially; for n = 2 the name is "product 15838". The second value of the pair is
    // the bare products array that ProductsRecord::all should rebuild.
    QByteArray products = "[";
    for (int n = 0; n < count; ++n)
        products += (n ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(n) + ",\"name\":\"product " +
                    QByteArray::number(n * 7919 % 100003) + "\"}";
    products += ']';
    // The products array sits between a head and a tail field, so a reader that lifts "products"
    // must leave both neighbours intact; the tests expect the tree
    // {"head":1,"products":[],"tail":[2]} afterwards.
    return {"{\"head\":1,\"products\":" + products + ",\"tail\":[2]}", products};
}

}  // namespace

// What a document's pieces sink was given.
struct SinkRecord final : PieceSink {
    // Every piece appended in arrival order, compared against the whole answer body when nothing
    // was dropped.
    QByteArray got;
    bool dropped = false;
    // Latches to true if any piece arrives after drop or complete; every test that uses the record
    // requires it to stay false.
    bool pieceAfterDrop = false;
    bool completed = false;
    void piece(const QByteArray& bytes) override {
        // Computed from the flags as they stand when this piece arrives, before the bytes are
        // appended, so a piece that comes after drop or complete is still recorded in got.
        pieceAfterDrop = pieceAfterDrop || dropped || completed;
        got += bytes;
    }
    // drop and complete only set flags and never clear got, which is why tests read got only when
    // dropped is false.
    void drop() override { dropped = true; }
    void complete() override { completed = true; }
};

// The elements of "products" a document's reader was given, in order.
struct ProductsRecord final : kit::json::ElementReader {
    // Names "products" as the array to lift and passes 100 as the base's second argument; the
    // tests expect a 250-element array to arrive as exactly three take calls.
    ProductsRecord() : ElementReader("products", 100) {}
    // take can be called off the main thread (the load test joins the global thread pool before
    // counting), so writes here and the tests' reads of taken both lock this mutex.
    std::mutex mutex;
    // Keyed by batch index, so all() joins batches in index order even when workers deliver them
    // out of order.
    std::map<std::size_t, QByteArray> taken;
    // A second begin discards the batches taken so far, so only the elements of the latest read
    // remain.
    void begin() override { taken.clear(); }
    void take(std::size_t index, std::unique_ptr<kit::json::Document> elements) override {
        // Each batch arrives as its own document whose root is an array; writing it and cutting
        // the first and last character leaves the comma-separated elements, so [{"id":0},{"id":1}]
        // becomes {"id":0},{"id":1}.
        const QByteArray text = kit::json::write(elements->root());
        std::lock_guard lock(mutex);
        taken[index] = text.mid(1, text.size() - 2);
    }
    // Rebuilds the whole array text by joining the batches with commas inside one pair of
    // brackets, so it can be compared byte for byte with the products array that was sent.
    QByteArray all() {
        QByteArrayList parts;
        for (const auto& [index, text] : taken) parts << text;
        return '[' + parts.join(',') + ']';
    }
};

// QtTest runs each private slot as one test; a slot ending in _data fills the rows that its
// namesake reads back with QFETCH, once per row.
class ApiClientTest : public QObject {
    Q_OBJECT
private slots:
    // Columns: the answer's status, content type and body, then the expected message, the
    // flattened field errors (empty when none) and the body the exception keeps. A body that does
    // not read as a JSON object is kept as an empty object, as the HTML, list and cut-off rows
    // show.
    void failureMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QByteArray>("keptBody");

        const QByteArray json = "application/json";
        // The generic sentence expected whenever the body offers no usable message: a missing or
        // non-text message, a body that is not an object, or a 200 that is not JSON.
        const QString serverError = QStringLiteral("Something went wrong on the server. Please try again.");
        // For a 422, the first sentence of the first field error becomes the message, taking
        // precedence over the top-level message.
        QTest::newRow("422 field sentence wins over the message")
            << 422 << json
            << QByteArray("{\"message\":\"The given data was invalid.\",\"errors\":{\"name\":[\"The name is required.\"]}}")
            << u"The name is required."_qs << u"name: The name is required."_qs
            << QByteArray("{\"message\":\"The given data was invalid.\",\"errors\":{\"name\":[\"The name is required.\"]}}");
        QTest::newRow("404 HTML page") << 404 << QByteArray("text/html") << QByteArray("<html><body>Not Found</body></html>")
                                       << u"That could not be found."_qs << QString() << QByteArray("{}");
        // A message of blanks only counts as none, so the status's own sentence is used; the body
        // is still kept unchanged.
        QTest::newRow("403 blank message") << 403 << json << QByteArray("{\"message\":\"   \"}")
                                           << u"You don't have permission to do that."_qs << QString()
                                           << QByteArray("{\"message\":\"   \"}");
        // A usable message is passed through exactly as sent, surrounding blanks included.
        QTest::newRow("500 message kept untrimmed") << 500 << json << QByteArray("{\"message\":\"  Database is down. \"}")
                                                    << u"  Database is down. "_qs << QString()
                                                    << QByteArray("{\"message\":\"  Database is down. \"}");
        // A single text where a list is expected is read as a one-sentence list for that field.
        QTest::newRow("errors with a single text") << 422 << json << QByteArray("{\"errors\":{\"code\":\"Invalid code.\"}}")
                                                   << u"Invalid code."_qs << u"code: Invalid code."_qs
                                                   << QByteArray("{\"errors\":{\"code\":\"Invalid code.\"}}");
        QTest::newRow("errors keep the answer's order")
            << 422 << json << QByteArray("{\"errors\":{\"zeta\":[\"Z first.\"],\"alpha\":[\"A one.\",\"A two.\"]}}")
            << u"Z first."_qs << u"zeta: Z first. | alpha: A one.; A two."_qs
            << QByteArray("{\"errors\":{\"zeta\":[\"Z first.\"],\"alpha\":[\"A one.\",\"A two.\"]}}");
        // Field a comes first but its list is empty, so the message falls to B., the first
        // sentence found; the number 3 in b's list is kept as the text "3" among its sentences.
        QTest::newRow("an empty first entry gives no sentence")
            << 422 << json << QByteArray("{\"message\":\"M\",\"errors\":{\"a\":[],\"b\":[\"B.\",3]}}") << u"B."_qs
            << u"a:  | b: B.; 3"_qs << QByteArray("{\"message\":\"M\",\"errors\":{\"a\":[],\"b\":[\"B.\",3]}}");
        // errors given as a list is not read as field errors at all, so the top-level message
        // stands and no field errors are reported.
        QTest::newRow("errors that are no map") << 400 << json << QByteArray("{\"message\":\"Bad.\",\"errors\":[\"x\"]}")
                                                << u"Bad."_qs << QString()
                                                << QByteArray("{\"message\":\"Bad.\",\"errors\":[\"x\"]}");
        QTest::newRow("message that is no text") << 400 << json << QByteArray("{\"message\":5}") << serverError << QString()
                                                 << QByteArray("{\"message\":5}");
        QTest::newRow("429") << 429 << json << QByteArray("{}")
                             << u"Too many attempts. Please wait a moment and try again."_qs << QString() << QByteArray("{}");
        // A 401 whose body has no message gets the generic server sentence; the body is still
        // kept.
        QTest::newRow("401") << 401 << json << QByteArray("{\"status\":\"unauthenticated\"}") << serverError << QString()
                             << QByteArray("{\"status\":\"unauthenticated\"}");
        QTest::newRow("JSON list is no body object") << 500 << json << QByteArray("[1,2]") << serverError << QString()
                                                     << QByteArray("{}");
        // A 200 status is a success only when the body reads as JSON; an HTML page or cut-off JSON
        // fails, keeping status 200 and an empty body object.
        QTest::newRow("200 HTML page is no success") << 200 << QByteArray("text/html") << QByteArray("<html>oops</html>")
                                                     << serverError << QString() << QByteArray("{}");
        QTest::newRow("200 cut-off JSON is no success") << 200 << json << QByteArray("{\"sale\":{\"id\":")
                                                        << serverError << QString() << QByteArray("{}");
        // A list nested exactly kMaxDepth deep parses, but wrapping it under "data" adds one level
        // and passes the limit, so the call fails; successAnswers_data shows that one level less
        // is read.
        const int deepest = kit::json::kMaxDepth;
        QTest::newRow("200 list too deep to keep once wrapped")
            << 200 << json << (QByteArray(deepest, '[') + QByteArray(deepest, ']')) << serverError << QString()
            << QByteArray("{}");
    }
    void failureMessages() { expectFailures(false); }
    // A large answer is read in a worker, in the pieces it came in: the same failures, also for a
    // document.
    void largeFailureMessages_data() { failureMessages_data(); }
    // Runs the same rows with every body padded by large(), and also reads the catalogue route
    // through getDocument with a sink.
    void largeFailureMessages() { expectFailures(true); }

    // Two 401s run the hook twice, each time before the caller's catch, which the log order shows;
    // a 403 leaves the hook alone, and once the hook is cleared the 401 surfaces with the server's
    // own message.
    void unauthorizedHookRunsBeforeTheCallerOncePerRequest() {
        FakeService service;
        service.on("GET", u"me"_qs, Answer::json(401, {{"message", "Unauthenticated."}}).header("WWW-Authenticate", "Bearer"));
        service.on("GET", u"config"_qs, Answer::json(403, boost::json::object{}));
        ApiClient api(service.url());
        QStringList log;
        api.setOnUnauthorized([&log] { log.append(u"hook"_qs); });

        kit_test::await(fetchAndNote(&api, &log));
        kit_test::await(fetchAndNote(&api, &log));
        // hook precedes caught 401 for each call: the hook runs while the call is still failing,
        // before the exception reaches fetchAndNote's catch.
        QCOMPARE(log, (QStringList{u"hook"_qs, u"caught 401"_qs, u"hook"_qs, u"caught 401"_qs}));

        QVERIFY(failureOf(api.get(u"config"_qs)));  // other refusals leave the hook alone
        QCOMPARE(log.count(u"hook"_qs), 2);

        // An empty function clears the hook; the failure then carries the 401 with the body's own
        // message, since a 401 that has a message keeps it.
        api.setOnUnauthorized({});
        const auto failure = failureOf(api.get(u"me"_qs));
        QVERIFY(failure);
        QCOMPARE(failure->status(), std::optional<int>(401));
        QCOMPARE(failure->message(), u"Unauthenticated."_qs);
    }

    // A 401 refuses the token the request went out with. Once the client holds another token, or
    // talks to another address, the request is nobody's: it ends at once, unanswered, and its 401
    // (were it to come) calls no hook.
    void lateUnauthorizedCallsNoHook_data() {
        // meanwhile names what changes while the request is held at the service; log is what the
        // hook and the caller's catch should leave behind.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("log");
        const QStringList refused{u"hook"_qs, u"caught 401"_qs};
        // "caught 0" is a failure without status: the request ended unanswered and its 401 was
        // never seen.
        const QStringList unanswered{u"caught 0"_qs};
        QTest::newRow("nothing changed") << u"nothing"_qs << refused;
        QTest::newRow("the same token set again") << u"same token"_qs << refused;
        QTest::newRow("the token given up") << u"no token"_qs << unanswered;
        QTest::newRow("another token") << u"other token"_qs << unanswered;
        QTest::newRow("another address") << u"other address"_qs << unanswered;
    }
    void lateUnauthorizedCallsNoHook() {
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, log);
        FakeService service;
        FakeService other;
        // The hold keeps the 401 from being sent until release, so the token or address can change
        // while the request is still in flight.
        auto hold = kit_test::Hold::make();
        service.on("GET", u"me"_qs, Answer::json(401, {{"message", "Unauthenticated."}}).heldBy(hold));
        ApiClient api(service.url());
        api.setToken(u"tok-a"_qs);
        QStringList seen;
        api.setOnUnauthorized([&seen] { seen.append(u"hook"_qs); });
        auto call = fetchAndNote(&api, &seen);
        // Waits until the service has the request, so the change below happens after it went out
        // with tok-a.
        QVERIFY(hold->waitForRequest());
        if (meanwhile == u"same token") api.setToken(u"tok-a"_qs);
        else if (meanwhile == u"no token") api.setToken(std::nullopt);
        else if (meanwhile == u"other token") api.setToken(u"tok-b"_qs);
        else if (meanwhile == u"other address") api.setServerUrl(other.url());
        // A call let go ends without its answer: the hold is never opened for it.
        if (log.size() == 1) QVERIFY(kit_test::pumpUntil([&] { return call.isReady(); }));
        // Releasing only now means that, in the unanswered rows, the call had already finished
        // before any 401 could arrive.
        hold->release();
        kit_test::await(std::move(call));
        // Setting the same token again counts as no change: the hook runs only for a request whose
        // token is still the one the client holds.
        QCOMPARE(seen, log);
    }

    // The calls of a session end with it: a request sent with a token ends, unanswered, once the
    // client holds another token (a sign-out, another sign-in), and every request once it talks to
    // another address. A request sent without a token (the platform's settings) is no session's:
    // a sign-in lets it finish, as do both a till's change. What is sent afterwards goes with the
    // new token.
    void callsOfAGivenUpSessionEnd_data() {
        // sentWithToken says whether a token was set before the slow call; ends says whether that
        // call must fail at once after the change.
        QTest::addColumn<bool>("sentWithToken");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("ends");
        QTest::newRow("with a token, signed out") << true << u"sign-out"_qs << true;
        QTest::newRow("with a token, another sign-in") << true << u"sign-in"_qs << true;
        QTest::newRow("with a token, another address") << true << u"address"_qs << true;
        QTest::newRow("without a token, a sign-in") << false << u"sign-in"_qs << false;
        QTest::newRow("without a token, another address") << false << u"address"_qs << true;
        // A branch change keeps the session, so the held call still gets its answer once released.
        QTest::newRow("with a token, another branch") << true << u"branch"_qs << false;
        // A sale, a hold or a resume: its answer decides what the till keeps.
        QTest::newRow("a till change, signed out") << true << u"sign-out"_qs << false;
        QTest::newRow("a till change, another address") << true << u"address"_qs << false;
    }
    void callsOfAGivenUpSessionEnd() {
        QFETCH(bool, sentWithToken);
        QFETCH(QString, change);
        QFETCH(bool, ends);
        FakeService service;
        FakeService other;
        const auto hold = kit_test::Hold::make();
        service.on("GET", u"slow"_qs, Answer::json(200, {{"n", 1}}).heldBy(hold));
        for (FakeService* s : {&service, &other}) s->on("GET", u"fast"_qs, Answer::json(200, {{"n", 2}}));
        ApiClient api(service.url());
        if (sentWithToken) api.setToken(u"old"_qs);
        // Rows whose tag begins with "a till change" send the slow call with kTillChange instead
        // of kEveryCall, and such calls survive a sign-out or an address change.
        const bool tillChange = QByteArray(QTest::currentDataTag()).startsWith("a till change");
        auto slow = api.get(u"slow"_qs, {}, tillChange ? api_client::kTillChange : api_client::kEveryCall);
        // The change is made only once the service holds the request, so it always applies to a
        // call already in flight.
        QVERIFY(hold->waitForRequest());
        if (change == u"sign-out") api.setToken(std::nullopt);
        else if (change == u"sign-in") api.setToken(u"new"_qs);
        else if (change == u"branch") api.setBranchId(4);
        else api.setServerUrl(other.url());
        if (ends) {
            // Let go at once: nothing waits for the held answer.
            QVERIFY(kit_test::pumpUntil([&] { return slow.isReady(); }));
            const auto failure = failureOf(std::move(slow));
            QVERIFY(failure);
            // An ended call reads as having no connection, with no status.
            QCOMPARE(failure->message(), api_client::kNoConnection);
            QCOMPARE(failure->status(), std::nullopt);
        }
        // A new call right after the change must work, going to the current address with the
        // current token.
        auto fast = api.get(u"fast"_qs);
        QCOMPARE(written(kit_test::await(std::move(fast))), QByteArray("{\"n\":2}"));
        const FakeService& asked = change == u"address" ? other : service;
        // Authorization must be "Bearer " plus the token held now, or absent after a sign-out;
        // asked is the other service when the address changed.
        QCOMPARE(asked.last().header("Authorization"), api.token() ? "Bearer " + api.token()->toUtf8() : QByteArray());
        hold->release();
        // Released last, so a kept call gets its held answer only after the fast call finished,
        // showing the two calls were in flight together.
        if (!ends) QCOMPARE(written(kit_test::await(std::move(slow))), QByteArray("{\"n\":1}"));
    }

    // Accept is always application/json; Authorization and X-Branch-Id appear only while a token
    // and a branch are set, and a cookie set by the service is not sent back on later calls.
    void headersFollowTokenAndBranch() {
        FakeService service;
        service.on("GET", u"me"_qs, Answer::json(200, {{"ok", true}}).header("Set-Cookie", "session=abc; Path=/"));
        ApiClient api(service.url());

        kit_test::await(api.get(u"me"_qs));
        auto seen = service.last();
        QCOMPARE(seen.header("Accept"), QByteArray("application/json"));
        QVERIFY(!seen.hasHeader("Authorization"));
        QVERIFY(!seen.hasHeader("X-Branch-Id"));

        api.setToken(u"first"_qs);
        api.setBranchId(12);
        kit_test::await(api.get(u"me"_qs));
        seen = service.last();
        QCOMPARE(seen.header("authorization"), QByteArray("Bearer first"));
        QCOMPARE(seen.header("X-Branch-Id"), QByteArray("12"));
        QVERIFY(!seen.hasHeader("Cookie"));  // the service's cookie is not kept

        api.setToken(u"second"_qs);
        kit_test::await(api.get(u"me"_qs));
        QCOMPARE(service.last().header("Authorization"), QByteArray("Bearer second"));

        api.setToken(std::nullopt);
        api.setBranchId(std::nullopt);
        kit_test::await(api.get(u"me"_qs));
        QVERIFY(!service.last().hasHeader("Authorization"));
        QVERIFY(!service.last().hasHeader("X-Branch-Id"));
        QCOMPARE(service.connectionsAccepted(), 1);  // one kept-alive connection
    }

    // Every method reaches the same route and the service echoes it back. post, put and patch with
    // an object send it as JSON; post without one and del send an empty body.
    void methodsAndJsonBodies() {
        FakeService service;
        for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            service.on(method, u"items/5"_qs, Answer::json(200, {{"method", method}}));
        ApiClient api(service.url());
        const boost::json::object body{{"name", "Tea"}, {"amount", 1500.0}, {"note", nullptr}, {"qty", 2}};

        QCOMPARE(written(kit_test::await(api.post(u"items/5"_qs, body))), QByteArray("{\"method\":\"POST\"}"));
        auto seen = service.last();
        // The sent JSON keeps the object's key order, writes 1500.0 with its decimal point and
        // sends null as null.
        QCOMPARE(seen.body, QByteArray("{\"name\":\"Tea\",\"amount\":1500.0,\"note\":null,\"qty\":2}"));
        QVERIFY(seen.header("Content-Type").startsWith("application/json"));

        kit_test::await(api.post(u"items/5"_qs));
        QCOMPARE(service.last().method, QByteArray("POST"));
        QVERIFY(service.last().body.isEmpty());

        kit_test::await(api.put(u"items/5"_qs, body));
        QCOMPARE(service.last().method, QByteArray("PUT"));
        QCOMPARE(service.last().jsonObject(), body);
        kit_test::await(api.patch(u"items/5"_qs, body));
        QCOMPARE(service.last().method, QByteArray("PATCH"));
        QCOMPARE(service.last().jsonObject(), body);
        kit_test::await(api.del(u"items/5"_qs));
        QCOMPARE(service.last().method, QByteArray("DELETE"));
        QVERIFY(service.last().body.isEmpty());
        // Paths given to the client are relative to /api/v1/ on the server.
        QCOMPARE(service.last().path, u"/api/v1/items/5"_qs);
    }

    // Columns: status, body sent, and the object the call should return. A top-level object comes
    // back unchanged; anything else is wrapped under "data", and an empty body gives data null.
    void successAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("object as it is") << 200 << QByteArray("{\"b\":1,\"a\":2.0}") << QByteArray("{\"b\":1,\"a\":2.0}");
        QTest::newRow("list wrapped") << 200 << QByteArray("[1,{\"x\":2}]") << QByteArray("{\"data\":[1,{\"x\":2}]}");
        QTest::newRow("scalar wrapped") << 201 << QByteArray("\"ok\"") << QByteArray("{\"data\":\"ok\"}");
        QTest::newRow("empty answer") << 200 << QByteArray() << QByteArray("{\"data\":null}");
        QTest::newRow("no content") << 204 << QByteArray() << QByteArray("{\"data\":null}");
        const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        // Wrapped, a list may be one level less deep than an object, or its stored copy would not read back.
        QTest::newRow("deepest list wrapped") << 200 << nested(kit::json::kMaxDepth - 1)
                                              << ("{\"data\":" + nested(kit::json::kMaxDepth - 1) + '}');
        // Depth is 1 + (kMaxDepth - 1) = kMaxDepth, the same total the deepest wrapped list
        // reaches, so both rows sit exactly at the limit and must still be read.
        const QByteArray deepObject = QByteArray("{\"a\":") + nested(kit::json::kMaxDepth - 1) + '}';
        QTest::newRow("deepest object as it is") << 200 << deepObject << deepObject;
    }
    void successAnswers() { expectSuccess(false); }
    void largeSuccessAnswers_data() { successAnswers_data(); }
    void largeSuccessAnswers() { expectSuccess(true); }

    // kind picks how the call fails to get an answer and message is the expected sentence: both
    // time-outs share one sentence, refused and dropped connections share another.
    void failuresWithoutAnswer_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const QString tooLong =
            QStringLiteral("The server is taking too long to answer. Check your internet connection and try again.");
        const QString noConnection =
            QStringLiteral("No connection to the server. Check your internet connection and try again.");
        QTest::newRow("connect time-out") << int(ConnectTimeout) << tooLong;
        QTest::newRow("receive time-out") << int(ReceiveTimeout) << tooLong;
        QTest::newRow("refused") << int(Refused) << noConnection;
        QTest::newRow("connection dropped before a status line") << int(Dropped) << noConnection;
    }
    void failuresWithoutAnswer() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        FakeService service;
        // Dropped closes the connection before any status line; every other kind leaves the
        // service silent.
        service.on("GET", u"me"_qs, kind == Dropped ? Answer::drop() : Answer::hang());
        std::optional<kit_test::UnreachableService> unreachable;
        QString address = service.url();
        // For a connect time-out or a refusal the client is pointed at another address, so the
        // service's route is never what answers.
        if (kind == ConnectTimeout) address = unreachable.emplace().url();
        if (kind == Refused) address = kit_test::refusedUrl();

        ApiClient api(address);
        // Each case must end by its own rule: the other time-out is far beyond the test's wait.
        if (kind == ConnectTimeout) api.setTimeouts(200, 60'000);
        else api.setTimeouts(60'000, 200);
        // A failure without an answer carries no status, no body and no field errors.
        const auto failure = failureOf(api.get(u"me"_qs));
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->status(), std::nullopt);
        QCOMPARE(failure->body(), std::nullopt);
        QVERIFY(failure->fieldErrors().isEmpty());
        // A receive time-out must come from a single request, with nothing sent a second time.
        if (kind == ReceiveTimeout) QCOMPARE(service.count("GET", u"me"_qs), 1);
        // Qt sends a request again, at most three more times, when the connection closes before any
        // status line; the client itself never repeats it.
        if (kind == Dropped) QVERIFY(service.count("GET", u"me"_qs) >= 1 && service.count("GET", u"me"_qs) <= 4);
    }

    // With a 250 ms connect and a 2000 ms receive time-out, a held answer must outlast 1000 ms of
    // fake time: once the request has gone out, only the receive time-out applies.
    void slowAnswerAfterSendingIsNoConnectTimeout() {
        kit_test::FakeClock clock;
        FakeService service;
        auto hold = kit_test::Hold::make();
        service.on("GET", u"reports/sales"_qs, Answer::json(200, {{"ok", true}}).heldBy(hold));
        ApiClient api(service.url());
        api.setTimeouts(250, 2000);
        auto task = api.get(u"reports/sales"_qs);
        QVERIFY(hold->waitForRequest());
        // The client hears that its request went out (queued from the network thread) and swaps the
        // connect time-out for the answer's.
        QVERIFY(kit_test::pumpUntil([&] { return clock.timersDueIn(2000) == 1; }));
        // 1000 ms is past the 250 ms connect time-out but under the 2000 ms receive time-out, so
        // the task must still be pending.
        clock.advance(1000);
        QVERIFY(!task.isReady());
        hold->release();
        QCOMPARE(written(kit_test::await(std::move(task))), QByteArray("{\"ok\":true}"));
    }

    // Without setTimeouts the connect time-out fires at exactly 15000 ms of fake clock and not a
    // millisecond before; 100 ms of real pumping first shows real time moves nothing.
    void connectTimeOutRunsOnTheAppClock() {
        kit_test::FakeClock clock;
        kit_test::UnreachableService unreachable;
        ApiClient api(unreachable.url());
        auto task = api.get(u"me"_qs);
        QVERIFY(!kit_test::pumpUntil([&] { return task.isReady(); }, 100));
        clock.advance(14'999);
        QVERIFY(!task.isReady());
        clock.advance(1);
        const auto failure = failureOf(std::move(task));
        QVERIFY(failure);
        QVERIFY(failure->message().startsWith(u"The server is taking too long"_qs));
    }

    // Destroying the client while a request is pending must still end the task, as a failure
    // without a status, instead of leaving it waiting.
    void clientGoneWhileWaiting() {
        FakeService service;
        service.on("GET", u"me"_qs, Answer::hang());
        auto api = std::make_unique<ApiClient>(service.url());
        auto task = api->get(u"me"_qs);
        QVERIFY(kit_test::pumpUntil([&] { return service.count("GET", u"me"_qs) == 1; }));
        api.reset();
        const auto failure = failureOf(std::move(task));
        QVERIFY(failure);
        QCOMPARE(failure->status(), std::nullopt);
    }

    // A redirect to the same address is followed and keeps the token; one to the same port under
    // the name localhost counts as another host, is not followed and fails with status 302.
    void redirectsStayOnTheServiceHost() {
        FakeService service;
        const QByteArray elsewhere = QStringLiteral("http://localhost:%1/api/v1/other").arg(service.port()).toLatin1();
        service.on("GET", u"moved"_qs, Answer::empty(302).header("Location", service.url().toLatin1() + "/api/v1/other"));
        service.on("GET", u"away"_qs, Answer::empty(302).header("Location", elsewhere));
        service.on("GET", u"other"_qs, Answer::json(200, {{"here", true}}));
        ApiClient api(service.url());
        api.setToken(u"secret"_qs);

        QCOMPARE(written(kit_test::await(api.get(u"moved"_qs))), QByteArray("{\"here\":true}"));
        QCOMPARE(service.last().header("Authorization"), QByteArray("Bearer secret"));

        const auto failure = failureOf(api.get(u"away"_qs));
        QVERIFY(failure);
        QCOMPARE(failure->status(), std::optional<int>(302));
        QCOMPARE(service.count("GET", u"other"_qs), 1);  // the token never went to the other host
        // A document read as it arrives: the redirect's own body is not part of it.
        service.on("GET", u"moved-with-body"_qs,
                   Answer::raw(302, large("{\"not\":\"this\"}"), "application/json")
                       .header("Location", service.url().toLatin1() + "/api/v1/other"));
        auto sink = std::make_shared<SinkRecord>();
        const ApiClient::Query none;
        QCOMPARE(kit::json::write(kit_test::await(api.getDocument(u"moved-with-body"_qs, none, sink))->root()),
                 QByteArray("{\"here\":true}"));
        // What it holds is the target's answer, never the redirect's own body.
        QVERIFY2(sink->dropped || sink->got == "{\"here\":true}", sink->got.left(100).constData());
        // Once the sink is dropped it receives no further pieces from either the redirect or its
        // target.
        QVERIFY(!sink->pieceAfterDrop);
    }

    // A reader gets the elements of its array while the answer arrives, and the document says so.
    // While the event loop is busy, no more of an answer waits unread than the client's bound, so
    // the turns after take little at a time; the whole body still comes, in order.
    void answerWaitsUnreadOnlyUpToTheBound() {
        // Sleeps 300 ms on its first piece to block the event loop while the service keeps
        // sending, then counts how many bytes arrive within each later turn.
        struct BusySink final : PieceSink {
            QByteArray got;
            qsizetype inThisTurn = 0, mostInOneTurn = 0;
            bool completed = false;
            void piece(const QByteArray& bytes) override {
                // The first piece's turn is a long one: meanwhile the service goes on sending.
                if (got.isEmpty()) QThread::msleep(300);
                got += bytes;
                inThisTurn += bytes.size();
                mostInOneTurn = std::max(mostInOneTurn, inThisTurn);
            }
            void drop() override {}
            void complete() override { completed = true; }
        };
        kit_test::ServiceThread service;
        // About 8 MiB of entries, each opening one brace, plus a final empty object; the number of
        // braces is therefore the expected element count.
        QByteArray body = "[";
        while (body.size() < 8 * 1024 * 1024) body += "{\"id\":1,\"name\":\"a product with a name of some length\"},";
        body += "{}]";
        service.on("GET", u"pos/catalog"_qs, Answer::raw(200, body, "application/json"));
        ApiClient api(service.url());
        auto sink = std::make_shared<BusySink>();
        QTimer turns;  // a timer due at once fires once per turn of the loop
        // Each turn of the loop resets the per-turn count, so mostInOneTurn ends as the largest
        // amount delivered within a single turn.
        connect(&turns, &QTimer::timeout, this, [&] { sink->inThisTurn = 0; });
        turns.start(0);
        const ApiClient::Query none;
        const auto document = kit_test::await(api.getDocument(u"pos/catalog"_qs, none, sink, nullptr, api_client::kCatalogue));
        // With kCatalogue the top-level list comes back wrapped under "data", and must hold every
        // element sent.
        QCOMPARE(document->root().as_object().at("data").as_array().size(), std::size_t(body.count("{")));
        QVERIFY(sink->got == body);
        QVERIFY(sink->completed);
        // A turn of the loop delivers posted events in more than one pass (the loop's own, the
        // waits' of the tests), so it may see a few takes: two as a rule, a third now and then on a
        // busy machine. Without the bound the turn after the long one took the whole answer.
        QVERIFY2(sink->mostInOneTurn <= 4 * ApiClient::kReadBufferBytes, QByteArray::number(sink->mostInOneTurn));
    }

    // 250 products between head and tail, grown past the worker threshold: read with a products
    // reader, the tree keeps an empty products array while the elements go to the reader in three
    // batches.
    void documentsLiftTheReadersArray() {
        FakeService service;
        QByteArray products = "[";
        for (int n = 0; n < 250; ++n) products += (n ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(n) + '}';
        products += ']';
        const QByteArray body = large(R"({"head":1,"products":)" + products + R"(,"tail":[2]})");
        service.on("GET", u"pos/catalog"_qs, Answer::raw(200, body, "application/json"));
        service.on("GET", u"moved"_qs,
                   Answer::raw(302, large("{}"), "application/json").header("Location", service.url().toLatin1() + "/api/v1/pos/catalog"));
        ApiClient api(service.url());
        const ApiClient::Query none;
        // A null sink: the document is read without any piece sink.
        const std::shared_ptr<PieceSink> noSink;

        auto reader = std::make_shared<ProductsRecord>();
        std::shared_ptr<kit::json::ElementReader> lift = reader;
        const auto document = kit_test::await(api.getDocument(u"pos/catalog"_qs, none, noSink, lift, api_client::kCatalogue));
        QVERIFY(document->lifted());
        QCOMPARE(kit::json::write(document->root()), QByteArray(R"({"head":1,"products":[],"tail":[2]})"));
        QCOMPARE(reader->taken.size(), size_t(3));
        QCOMPARE(reader->all(), products);
        QVERIFY(document->text().isEmpty());  // the text is never kept beside the tree: a sink keeps it

        // After a redirect, the target's answer is lifted when it was read as it arrived, and whole
        // otherwise: never the redirect's own body.
        auto late = std::make_shared<ProductsRecord>();
        lift = late;
        const auto moved = kit_test::await(api.getDocument(u"moved"_qs, none, noSink, lift, api_client::kCatalogue));
        const QByteArray kept = kit::json::write(moved->root().as_object().at("products"));
        // Either way the products must be complete: in the reader when the document is lifted,
        // otherwise in the tree itself, whose products array is then empty only when lifted.
        QCOMPARE(moved->lifted() ? late->all() : kept, products);
        if (moved->lifted()) QCOMPARE(kept, QByteArray("[]"));
    }

    // A document asks for a packed answer itself and unpacks it in its worker: the same document,
    // sink pieces and lifted elements as for the plain answer, packed as servers pack it.
    void packedDocuments_data() {
        // Each row names how the same answer is packed; identity sets only the header and the
        // empty row sends it plain.
        QTest::addColumn<QByteArray>("coding");
        QTest::newRow("gzip") << QByteArray("gzip");
        QTest::newRow("deflate in the zlib format") << QByteArray("deflate");
        QTest::newRow("deflate raw, without the zlib header") << QByteArray("raw deflate");
        QTest::newRow("gzip padded with zero bytes") << QByteArray("gzip padded");
        QTest::newRow("identity") << QByteArray("identity");
        QTest::newRow("plain") << QByteArray();
    }
    void packedDocuments() {
        QFETCH(QByteArray, coding);
        // 30000 products make the body large and varied enough that gzip packs it to under a
        // quarter of its size, as checked below.
        const auto [body, products] = productsAnswer(30000);
        Answer answer = Answer::raw(200, body, "application/json");
        if (coding == "gzip") answer.compressed(Compression::Gzip);
        else if (coding == "deflate") answer.compressed(Compression::Deflate);
        else if (coding == "raw deflate") answer.compressed(Compression::RawDeflate);
        else if (coding == "gzip padded")
            answer = Answer::raw(200, kit_test::compress(body, Compression::Gzip) + QByteArray(8, '\0'), "application/json")
                         .header("Content-Encoding", "gzip");
        else if (!coding.isEmpty()) answer.header("Content-Encoding", coding);
        // Checked only for rows whose answer.packed holds packed bytes.
        if (answer.packed) QVERIFY(answer.packed->size() * 4 < body.size());
        FakeService service;
        service.on("GET", u"pos/catalog"_qs, answer);
        ApiClient api(service.url());
        const ApiClient::Query none;
        auto sink = std::make_shared<SinkRecord>();
        auto reader = std::make_shared<ProductsRecord>();
        std::shared_ptr<kit::json::ElementReader> lift = reader;
        const auto document = kit_test::await(api.getDocument(u"pos/catalog"_qs, none, sink, lift, api_client::kCatalogue));
        // The client sends exactly "gzip, deflate" as Accept-Encoding itself, whatever the row.
        QCOMPARE(service.last().header("Accept-Encoding"), QByteArray("gzip, deflate"));
        QVERIFY(document->lifted());
        QCOMPARE(kit::json::write(document->root()), QByteArray(R"({"head":1,"products":[],"tail":[2]})"));
        QVERIFY(reader->all() == products);
        QVERIFY(document->text().isEmpty());
        // The sink sees the unpacked text, whole and completed, never the packed bytes.
        QVERIFY(!sink->dropped && sink->completed && !sink->pieceAfterDrop);
        QVERIFY(sink->got == body);
        // Every other call asks for it packed too, and reads it alike.
        QCOMPARE(kit::json::write(kit_test::await(api.get(u"pos/catalog"_qs, none, api_client::kCatalogue)).at("tail")), QByteArray("[2]"));
        QCOMPARE(service.last().header("Accept-Encoding"), QByteArray("gzip, deflate"));
        // A redirect's target is asked for packed as well, and read as it arrives into the same
        // document; the sink follows it.
        service.on("GET", u"moved"_qs, Answer::empty(302).header("Location", service.url().toLatin1() + "/api/v1/pos/catalog"));
        auto movedSink = std::make_shared<SinkRecord>();
        const auto moved = kit_test::await(api.getDocument(u"moved"_qs, none, movedSink, nullptr, api_client::kCatalogue));
        QCOMPARE(service.last().header("Accept-Encoding"), QByteArray("gzip, deflate"));
        QVERIFY(kit::json::write(moved->root()) == kit::json::write(kit::json::parse(body)));
        QVERIFY(!movedSink->dropped && movedSink->completed && movedSink->got == body);
    }

    // A packed answer that cannot be unpacked whole fails with a sentence, and nothing of it is
    // kept: as a plain answer, one cut with its connection says there is no connection.
    void packedDocumentsThatCannotBeRead_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");  // 0: none
        const QString noConnection =
            QStringLiteral("No connection to the server. Check your internet connection and try again.");
        // Two thirds of the packed bytes end the stream early: the status stays 200 and the
        // sentence says the answer was cut off.
        QTest::newRow("ends before its end") << u"short"_qs << u"The server's answer was cut off before its end. Please try again."_qs << 200;
        // The connection is cut at half the packed size, which reads as no connection, without a
        // status.
        QTest::newRow("cut with its connection") << u"cut"_qs << noConnection << 0;
        QTest::newRow("damaged") << u"damaged"_qs
                                 << u"The server's answer arrived damaged and could not be read. Please try again."_qs << 200;
        QTest::newRow("bytes after its end") << u"trailing"_qs
                                             << u"The server's answer arrived damaged and could not be read. Please try again."_qs << 200;
        QTest::newRow("zero padding, then other bytes") << u"padded trailing"_qs
                                                        << u"The server's answer arrived damaged and could not be read. Please try again."_qs << 200;
        // The sentence names the limit in MB; with setAnswerLimit(1 << 20) below it reads 1 MB.
        const QString tooLarge = u"The server's answer is too large to read: it unpacks to more than 1 MB."_qs;
        QTest::newRow("past the client's limit") << u"large"_qs << tooLarge << 200;
        // Bombs: a few megabytes that unpack to many gigabytes; the client stops reading them.
        QTest::newRow("a packed bomb of numbers in the lifted list") << u"numbers bomb"_qs << tooLarge << 200;
        QTest::newRow("a packed bomb of nesting") << u"nesting bomb"_qs << tooLarge << 200;
        QTest::newRow("a plain answer past the limit") << u"plain large"_qs << tooLarge << 200;
        QTest::newRow("a coding never asked for") << u"br"_qs
                                                  << u"The server sent its answer packed as \"br\", which this client cannot read."_qs << 200;
        // Two stacked codings are refused together, the sentence quoting the header as sent.
        QTest::newRow("packed twice") << u"twice"_qs
                                      << u"The server sent its answer packed as \"gzip, gzip\", which this client cannot read."_qs << 200;
        // A 500 with a packed body is unpacked and its message used, the status kept.
        QTest::newRow("a failure's packed body is read") << u"500"_qs << u"Down for maintenance."_qs << 500;
    }
    void packedDocumentsThatCannotBeRead() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(int, status);
        const QByteArray body = productsAnswer(30000).first;
        const QByteArray packed = kit_test::compress(body, Compression::Gzip);
        const auto gzip = [](int code, const QByteArray& bytes) {
            return Answer::raw(code, bytes, "application/json").header("Content-Encoding", "gzip");
        };
        Answer answer = gzip(200, packed);
        if (how == u"short") answer = gzip(200, packed.left(packed.size() * 2 / 3));
        else if (how == u"cut") answer = Answer::raw(200, body, "application/json").compressed(Compression::Gzip).cut(packed.size() / 2);
        else if (how == u"damaged") {
            QByteArray damaged = packed;
            // Eight bytes in the middle of the packed stream are XORed with a fixed value,
            // damaging it without changing its length.
            for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 8; ++i) damaged[i] = char(damaged[i] ^ 0x5a);
            answer = gzip(200, damaged);
        } else if (how == u"trailing") answer = gzip(200, packed + "{}");
        else if (how == u"padded trailing") answer = gzip(200, packed + QByteArray(8, '\0') + "{}");
        else if (how == u"large") answer = Answer::raw(200, body, "application/json").compressed(Compression::Deflate);
        else if (how == u"numbers bomb")
            answer = gzip(200, kit_test::gzipMembers("{\"products\":[", QByteArray("0,").repeated(512 * 1024), 64 * 1024, "0]}"));
        else if (how == u"nesting bomb")
            answer = gzip(200, kit_test::gzipMembers("{\"x\":[", (QByteArray(200, '[') + QByteArray(200, ']') + ',').repeated(2600),
                                                    64 * 1024, "0]}"));
        else if (how == u"plain large")
            answer = Answer::raw(200, "{\"x\":\"" + QByteArray(64 << 20, 'a') + "\"}", "application/json");
        else if (how == u"br") answer = Answer::raw(200, body, "application/json").header("Content-Encoding", "br");
        else if (how == u"twice")
            answer = Answer::raw(200, kit_test::compress(packed, Compression::Gzip), "application/json")
                         .header("Content-Encoding", "gzip, gzip");
        else if (how == u"500") answer = gzip(500, kit_test::compress(R"({"message":"Down for maintenance."})", Compression::Gzip));
        FakeService service;
        service.on("GET", u"pos/catalog"_qs, answer);
        ApiClient api(service.url());
        // Only these rows lower the limit to 1 MiB; the 30000-product body is already past 1 MiB,
        // as the next line checks, so even the plain deflate row fails by size.
        const bool pastTheLimit = how == u"large" || how.endsWith(u"bomb") || how == u"plain large";
        if (pastTheLimit) {
            QVERIFY(body.size() > (1 << 20));
            api.setAnswerLimit(1 << 20);
        }
        const ApiClient::Query none;
        auto sink = std::make_shared<SinkRecord>();
        auto reader = std::make_shared<ProductsRecord>();
        std::shared_ptr<kit::json::ElementReader> lift = reader;
        const auto failure = failureOf(api.getDocument(u"pos/catalog"_qs, none, sink, lift, api_client::kCatalogue));
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->status(), status ? std::optional<int>(status) : std::nullopt);
        // Every failed read drops the sink and never completes it.
        QVERIFY(sink->dropped);
        QVERIFY(!sink->completed);
        QVERIFY(!sink->pieceAfterDrop);
        // The client never repeats the request: one request per row.
        QCOMPARE(service.count("GET", u"pos/catalog"_qs), 1);
        // Past the limit, the client stopped reading: much of the answer never left the service.
        if (how.endsWith(u"bomb") || how == u"plain large")
            QVERIFY(kit_test::pumpUntil([&] { return service.answersLeftUnread() == 1; }));
    }

    // Every call is bounded alike: an answer whose text, or what it builds, passes the limit fails
    // with its status and the sentence, and the client stops reading it.
    void answersPastTheLimit_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<bool>("leftUnread");
        QTest::newRow("plain text past the limit")
            << "{\"notes\":\"" + QByteArray(64 << 20, 'a') + "\"}" << QByteArray() << true;
        // About 400 KB of text, under the 1 MiB limit, whose parsed array of 204801 numbers is
        // what passes the limit; the text is read to its end, so nothing is left unread.
        QTest::newRow("little text that builds past the limit")
            << "[" + QByteArray("0,").repeated(200 * 1024) + "0]" << QByteArray() << false;
        QTest::newRow("a packed bomb of numbers")
            << kit_test::gzipMembers("[", QByteArray("0,").repeated(512 * 1024), 64 * 1024, "0]") << QByteArray("gzip")
            << true;
        // A 500 whose message is a huge packed array: a failure is read only so far, so it fails
        // with the generic server sentence rather than the size sentence.
        QTest::newRow("packed, a failure's bomb is read as no JSON")
            << kit_test::gzipMembers("{\"message\":[", QByteArray("0,").repeated(512 * 1024), 64, "0]}")
            << QByteArray("gzip 500") << false;
    }
    void answersPastTheLimit() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, coding);
        QFETCH(bool, leftUnread);
        // The coding column may carry " 500" after the coding name: that sets the status, and only
        // the first word goes into Content-Encoding.
        const int status = coding.endsWith(" 500") ? 500 : 200;
        Answer answer = Answer::raw(status, body, "application/json");
        if (!coding.isEmpty()) answer.header("Content-Encoding", coding.split(' ').first());
        FakeService service;
        service.on("GET", u"reports/export"_qs, answer);
        ApiClient api(service.url());
        api.setAnswerLimit(1 << 20);
        // A body under 1 MiB must fail by what it builds when read; only rows meant to be left
        // unread may pass the limit in bytes.
        QVERIFY(body.size() < (1 << 20) || leftUnread);
        const auto failure = failureOf(api.get(u"reports/export"_qs));
        QVERIFY(failure);
        QCOMPARE(failure->status(), std::optional<int>(status));
        QCOMPARE(failure->message(), status == 500 ? u"Something went wrong on the server. Please try again."_qs
                                                   : u"The server's answer is too large to read: it unpacks to more than 1 MB."_qs);
        // The failure keeps an empty object as its body.
        QVERIFY(failure->body() && failure->body()->empty());
        if (leftUnread) QVERIFY(kit_test::pumpUntil([&] { return service.answersLeftUnread() == 1; }));
    }

    // Each call declares what it may receive: every call but the big loads a few megabytes, a
    // picture a few more, the catalogue far more. An answer past its call's limit, plain or packed,
    // by its text or by what reading it holds, fails with its status and the sentence naming that
    // limit, and the client stops reading it; the same answer within a larger call's limit is read.
    void everyCallHasTheLimitOfItsJob_data() {
        // limit is the figure the sentence should name for each kind of call: 4 MB for a page or a
        // sale, 288 MB for a stock take, 480 MB for the catalogue, 8 MB for a picture; an empty
        // limit means the answer must be read.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QString>("limit");  // in the sentence; empty: the answer is read
        const QString page = u"4 MB"_qs;
        QTest::newRow("a page: plain text past its limit") << u"get"_qs << u"text"_qs << QByteArray() << page;
        QTest::newRow("a page: gzip text past its limit") << u"get"_qs << u"text"_qs << QByteArray("gzip") << page;
        QTest::newRow("a page: deflate numbers past its limit") << u"get"_qs << u"numbers"_qs << QByteArray("deflate") << page;
        QTest::newRow("a page: plain numbers that hold past its limit") << u"get"_qs << u"numbers"_qs << QByteArray() << page;
        QTest::newRow("a page: plain nesting that holds past its limit") << u"get"_qs << u"nesting"_qs << QByteArray() << page;
        QTest::newRow("a page: gzip nesting past its limit") << u"get"_qs << u"nesting"_qs << QByteArray("gzip") << page;
        QTest::newRow("a sale's answer: plain text past its limit") << u"post"_qs << u"text"_qs << QByteArray() << page;
        QTest::newRow("a stock take: gzip numbers past its limit")
            << u"stock take"_qs << u"numbers bomb"_qs << QByteArray("gzip") << u"288 MB"_qs;
        // 5 * 1024 pieces of 1 KiB make about 5 MiB of text, past a page's limit but within the
        // catalogue's.
        QTest::newRow("the catalogue: a plain text the size of a page's limit, read")
            << u"catalogue"_qs << u"text"_qs << QByteArray() << QString();
        QTest::newRow("the catalogue: gzip nesting, read") << u"catalogue"_qs << u"nesting"_qs << QByteArray("gzip") << QString();
        QTest::newRow("the catalogue: a gzip bomb past its limit")
            << u"catalogue"_qs << u"numbers bomb"_qs << QByteArray("gzip") << u"480 MB"_qs;
        QTest::newRow("a picture of 200 MB") << u"picture"_qs << u"picture"_qs << QByteArray() << u"8 MB"_qs;
        QTest::newRow("a picture: gzip past its limit") << u"picture"_qs << u"picture bomb"_qs << QByteArray("gzip") << u"8 MB"_qs;
    }
    void everyCallHasTheLimitOfItsJob() {
        QFETCH(QString, call);
        QFETCH(QString, shape);
        QFETCH(QByteArray, coding);
        QFETCH(QString, limit);
        // Each shape is past the 4 MB of a page, by its text or by what it holds when read. One that
        // must be left unread is far longer than what the sockets between hold.
        const bool unread = !limit.isEmpty() && coding.isEmpty() && (shape == u"text" || shape == u"picture");
        Answer answer;
        if (shape == u"text")
            answer = Answer::large(200, "{\"notes\":\"", QByteArray(1024, 'a'), unread ? 64 * 1024 : 5 * 1024, "\"}",
                                   "application/json");
        else if (shape == u"numbers") answer = Answer::raw(200, "[" + QByteArray("0,").repeated(300 * 1024) + "0]", "application/json");
        else if (shape == u"nesting")
            answer = Answer::raw(200, "[" + (QByteArray(100, '[') + QByteArray(100, ']') + ',').repeated(1500) + "0]",
                                 "application/json");
        else if (shape == u"numbers bomb")  // 16 GB of numbers in 16 MB
            answer = Answer::raw(200, kit_test::gzipMembers("{\"x\":[", QByteArray("0,").repeated(512 * 1024), 16 * 1024, "0]}"),
                                 "application/json");
        else if (shape == u"picture")  // a picture's head, then 200 MB of its pixels
            answer = Answer::large(200, "BM", QByteArray(1 << 20, '\x7f'), 200, {}, "image/bmp");
        else if (shape == u"picture bomb")
            answer = Answer::raw(200, kit_test::gzipMembers("BM", QByteArray(1 << 20, '\x7f'), 200, {}), "image/bmp");
        // Bomb shapes are already gzip members, so only their header is set; other packed rows
        // first fold head, filler and tail into one body so the whole text is packed at once.
        const bool packedAlready = shape.endsWith(u"bomb");
        if (!coding.isEmpty() && !packedAlready) {
            answer.body += answer.filler.repeated(answer.fillerTimes) + answer.tail;
            answer.fillerTimes = 0;
            answer.tail.clear();
            answer.compressed(coding == "gzip" ? Compression::Gzip : Compression::Deflate);
        }
        if (packedAlready) answer.header("Content-Encoding", "gzip");
        FakeService service;
        service.on("GET", u"reports/export"_qs, answer);
        // The same answer serves the page route and the sale route, so one scripted answer covers
        // both calls.
        service.on("POST", u"pos/sales"_qs, answer);
        ApiClient api(service.url());
        const ApiClient::Query none;
        std::exception_ptr error;
        if (call == u"get") error = kit_test::awaitError(api.get(u"reports/export"_qs));
        else if (call == u"post") error = kit_test::awaitError(api.post(u"pos/sales"_qs));
        else if (call == u"picture") error = kit_test::awaitError(api.fetch(QUrl(service.url() + u"/api/v1/reports/export"_qs)));
        else
            error = kit_test::awaitError(api.getDocument(u"reports/export"_qs, none, nullptr, nullptr,
                                                         call == u"catalogue" ? api_client::kCatalogue : api_client::kStockTake));
        // Rows with no limit must succeed.
        if (limit.isEmpty()) {
            QVERIFY2(!error, qPrintable(kit::errorText(error)));
            return;
        }
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const ApiException& failure) {
            QCOMPARE(failure.message(), u"The server's answer is too large to read: it unpacks to more than "_qs + limit + u'.');
            QCOMPARE(failure.status(), std::optional<int>(200));
        }
        // Plain text and pictures past their limit, and the numbers bombs, must leave the rest of
        // the answer unsent.
        if (unread || shape == u"numbers bomb") QVERIFY(kit_test::pumpUntil([&] { return service.answersLeftUnread() == 1; }));
    }

    // Of a failure, only what its message needs is read: an answer past a megabyte is read as no
    // JSON (its status says what failed), and the client stops reading it.
    void longFailureAnswersAreNotRead() {
        // A 500 whose message is followed by 64 MiB of spaces: the message opens the body, but the
        // client stops reading before the closing brace, so it fails with the generic sentence.
        FakeService service;
        service.on("GET", u"me"_qs,
                   Answer::large(500, "{\"message\":\"Down.\"", QByteArray(64 * 1024, ' '), 1024, "}", "application/json"));
        ApiClient api(service.url());
        const auto failure = failureOf(api.get(u"me"_qs));
        QVERIFY(failure);
        QCOMPARE(failure->status(), std::optional<int>(500));
        QCOMPARE(failure->message(), api_client::kServerError);
        QVERIFY(kit_test::pumpUntil([&] { return service.answersLeftUnread() == 1; }));
    }

    // An answer that is no JSON from its start is not read to its end, whatever call made it.
    void answersThatAreNoJsonStopAtOnce_data() {
        QTest::addColumn<bool>("document");
        QTest::newRow("a page's answer") << false;
        QTest::newRow("the catalogue") << true;
    }
    void answersThatAreNoJsonStopAtOnce() {
        QFETCH(bool, document);
        FakeService service;
        // About 64 MiB of an HTML page: both the plain get and getDocument fail with the server
        // sentence and stop reading it.
        service.on("GET", u"pos/catalog"_qs,
                   Answer::large(200, "<html><body>", QByteArray(64 * 1024, 'x'), 1024, "</body></html>", "text/html"));
        ApiClient api(service.url());
        const ApiClient::Query none;
        const auto failure = document ? failureOf(api.getDocument(u"pos/catalog"_qs, none, nullptr, nullptr, api_client::kCatalogue))
                                      : failureOf(api.get(u"pos/catalog"_qs, none, api_client::kCatalogue));
        QVERIFY(failure);
        QCOMPARE(failure->message(), api_client::kServerError);
        QCOMPARE(failure->status(), std::optional<int>(200));
        QVERIFY(kit_test::pumpUntil([&] { return service.answersLeftUnread() == 1; }));
    }

    // However the service answers, a call ends by its deadline: an answer that trickles a byte a
    // second re-arms the silence time-out with every byte, and still fails when the call's time is
    // up, with the time-out sentence and no status (a sale's is the out-of-reach case, queued
    // offline). Only the fake clock moves.
    void tricklingAnswersEndByTheDeadline_data() {
        // Each row pairs a kind of call with the deadline of its call limits.
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("a page's load") << u"get"_qs << api_client::kEveryCall.deadlineMs;
        QTest::newRow("a sale") << u"sale"_qs << api_client::kEveryCall.deadlineMs;
        QTest::newRow("a photo's upload") << u"upload"_qs << api_client::kEveryCall.deadlineMs;
        QTest::newRow("the catalogue") << u"catalogue"_qs << api_client::kCatalogue.deadlineMs;
        QTest::newRow("a picture") << u"picture"_qs << api_client::kPicture.deadlineMs;
    }
    void tricklingAnswersEndByTheDeadline() {
        QFETCH(QString, call);
        QFETCH(int, deadlineMs);
        kit_test::FakeClock clock;
        QTemporaryDir dir;
        const QString photo = dir.filePath(u"photo.jpg"_qs);
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4);
        file.close();
        FakeService service;
        // Longer than any deadline lets through, a byte a second.
        const QByteArray body = "{\"pad\":\"" + QByteArray(deadlineMs / 1000 + 100, 'a') + "\"}";
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST")})
            service.on(method, u"slow"_qs, Answer::raw(200, body, "application/json").trickle(1000));
        ApiClient api(service.url());
        const ApiClient::Query none;
        std::shared_ptr<bool> done;
        std::exception_ptr error;
        const auto note = [&error](std::exception_ptr e) { error = e; };
        // The lambda picks the row's call and wraps it in failing, so its exception lands in
        // error; the catalogue is the last, unconditional case.
        QCoro::Task<> task = [&]() -> QCoro::Task<> {
            if (call == u"get") return failing(api.get(u"slow"_qs), note);
            if (call == u"sale") return failing(api.post(u"slow"_qs, boost::json::object{{"uuid", "u-1"}}), note);
            if (call == u"upload") return failing(api.upload(u"slow"_qs, {}, u"image"_qs, photo), note);
            if (call == u"picture") return failing(api.fetch(QUrl(service.url() + u"/api/v1/slow"_qs)), note);
            return failing(api.getDocument(u"slow"_qs, none, nullptr, nullptr, api_client::kCatalogue), note);
        }();
        done = kit_test::whenDone(std::move(task));
        QVERIFY(kit_test::pumpUntil([&] { return service.requests().size() == 1 || *done; }));
        qint64 elapsed = 0;
        // Steps fake time one second at a time up to the last whole second before the deadline;
        // each step must send one more byte and start a new receive time-out, while the call keeps
        // running.
        while (elapsed + 1000 < deadlineMs) {
            const std::uint64_t before = clock.timersStarted();
            const qint64 sent = service.trickled();
            clock.advance(1000);
            elapsed += 1000;
            // The byte went, and the client heard it: its silence time-out starts again.
            QVERIFY(kit_test::pumpUntil([&] { return service.trickled() > sent; }));
            QVERIFY(kit_test::pumpUntil([&] { return clock.timersDueIn(ApiClient::kReceiveTimeoutMs, before) >= 1; }));
            QVERIFY2(!*done, qPrintable(QString::number(elapsed)));
        }
        // The remaining time lands exactly on the deadline, which ends the call.
        clock.advance(deadlineMs - elapsed);
        QVERIFY(kit_test::pumpUntil([&] { return *done; }));
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const ApiException& failure) {
            QCOMPARE(failure.message(), api_client::kTooSlow);
            QCOMPARE(failure.status(), std::nullopt);
        }
        // The body never finished: the deadline, not the end of the answer, ended the call.
        QVERIFY(service.trickled() < body.size());
    }

    // A load made for a page ends when the page lets it go: midway through a large catalogue, the
    // client stops reading it, its parse stops (no batch is read after), and the load fails as one
    // that got no answer. One let go before it went out is never sent.
    void loadsLetGoMidwayStop() {
        FakeService service;
        QByteArray product = "{\"id\":1,\"name\":\"a product with a name of some length\"},";
        service.on("GET", u"pos/catalog"_qs,
                   Answer::large(200, "{\"products\":[", product.repeated(1024), 200 * 1024, "{}]}", "application/json"));
        ApiClient api(service.url());
        const ApiClient::Query none;
        kit::Cancel forPage;
        auto reader = std::make_shared<ProductsRecord>();
        std::shared_ptr<kit::json::ElementReader> lift = reader;
        auto sink = std::make_shared<SinkRecord>();
        QCoro::Task<std::shared_ptr<const kit::json::Document>> load = [&] {
            // The scope ties the call made inside it to forPage, so cancelling forPage ends that
            // call.
            const kit::CancelScope scope(forPage);
            return api.getDocument(u"pos/catalog"_qs, none, sink, lift, api_client::kCatalogue);
        }();
        const auto taken = [&] {
            std::lock_guard lock(reader->mutex);
            return reader->taken.size();
        };
        // Waits for at least four batches so the cancel comes midway through the parse.
        QVERIFY(kit_test::pumpUntil([&] { return taken() >= 4; }));
        forPage.cancel();
        const auto failure = failureOf(std::move(load));
        QVERIFY(failure);
        QCOMPARE(failure->message(), api_client::kNoConnection);
        QCOMPARE(failure->status(), std::nullopt);
        QVERIFY(sink->dropped && !sink->completed);
        QVERIFY(kit_test::pumpUntil([&] { return service.answersLeftUnread() == 1; }));
        const std::size_t after = taken();
        // settle and waiting for the global pool give any running worker time to finish, so a
        // batch taken after the cancel would show up in the count.
        kit_test::settle();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(taken(), after);
        // Fewer than 200 * 1024 / 100 = 2048 batches were taken, far short of the whole body.
        QVERIFY(after < std::size_t(200 * 1024 / 100));

        // Let go already: nothing goes out.
        const int asked = service.count("GET", u"pos/catalog"_qs);
        // A call made in the scope of an already cancelled forPage fails at once and never reaches
        // the service.
        QCoro::Task<boost::json::object> late = [&] {
            const kit::CancelScope scope(forPage);
            return api.get(u"pos/catalog"_qs);
        }();
        QCOMPARE(failureOf(std::move(late))->message(), api_client::kNoConnection);
        kit_test::settle();
        QCOMPARE(service.count("GET", u"pos/catalog"_qs), asked);
    }

    // An answer that packs far tighter than Qt's own decoder allows (40 to 1 beyond 10 MB) is read,
    // by every call.
    void answerPackedMoreThanAHundredToOneIsRead() {
        // 300000 repeats of a 43-byte sentence make about 12.9 MB of text.
        const QByteArray text = QByteArray("the same long description again and again; ").repeated(300000);
        const QByteArray body = "{\"products\":[{\"id\":1}],\"notes\":\"" + text + "\"}";
        Answer answer = Answer::raw(200, body, "application/json").compressed(Compression::Gzip);
        QVERIFY(body.size() > 10'000'000);
        // The repetition packs by more than 100 to 1, as asserted.
        QVERIFY(answer.packed->size() * 100 < body.size());
        FakeService service;
        service.on("GET", u"pos/catalog"_qs, answer);
        ApiClient api(service.url());
        const ApiClient::Query none;
        const auto document = kit_test::await(api.getDocument(u"pos/catalog"_qs, none, nullptr, nullptr, api_client::kCatalogue));
        QCOMPARE(document->root().as_object().at("notes").as_string().size(), std::size_t(text.size()));
        // Every other call as well (a stock take of everything is as large and as repetitive).
        QCOMPARE(kit_test::await(api.get(u"pos/catalog"_qs, none, api_client::kCatalogue)).at("notes").as_string().size(), std::size_t(text.size()));
    }

    // The fake service packs an answer only for a request that accepts that coding.
    void fakeServicePacksOnlyWhatIsAccepted_data() {
        // accepted is the Accept-Encoding header sent; packed says whether the fake service should
        // answer gzip.
        QTest::addColumn<QByteArray>("accepted");
        QTest::addColumn<bool>("packed");
        QTest::newRow("identity only") << QByteArray("identity") << false;
        QTest::newRow("gzip refused by weight") << QByteArray("gzip;q=0, deflate") << false;
        QTest::newRow("gzip") << QByteArray("deflate, gzip") << true;
        QTest::newRow("anything") << QByteArray("*") << true;
    }
    void fakeServicePacksOnlyWhatIsAccepted() {
        QFETCH(QByteArray, accepted);
        QFETCH(bool, packed);
        FakeService service;
        const QByteArray body = "{\"a\":\"" + QByteArray(5000, 'a') + "\"}";
        service.on("GET", u"pos/catalog"_qs, Answer::raw(200, body, "application/json").compressed(Compression::Gzip));
        // A bare QNetworkAccessManager, not ApiClient, so the Accept-Encoding header is exactly
        // the row's.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(service.url() + u"/api/v1/pos/catalog"_qs));
        request.setRawHeader("Accept-Encoding", accepted);
        QNetworkReply* reply = network.get(request);
        QVERIFY(kit_test::pumpUntil([&] { return reply->isFinished(); }));
        const QByteArray got = reply->readAll();
        QCOMPARE(reply->rawHeader("Content-Encoding"), packed ? QByteArray("gzip") : QByteArray());
        // A packed answer goes out chunked with Content-Encoding gzip; an unpacked one carries
        // neither header.
        QCOMPARE(reply->rawHeader("Transfer-Encoding"), packed ? QByteArray("chunked") : QByteArray());
        QVERIFY(packed ? got == kit_test::compress(body, Compression::Gzip) : got == body);
        delete reply;
    }

    // A service whose certificate the system does not trust is never sent the request, and the
    // sentence says why; trusted, the same service answers.
    void untrustedCertificateIsSaid() {
        // The service presents an identity the system does not trust.
        FakeService service(kit_test::untrustedIdentity());
        service.on("GET", u"me"_qs, Answer::json(200, {{"ok", true}}));
        {
            ApiClient api(service.url());
            api.setToken(u"secret"_qs);
            const auto failure = failureOf(api.get(u"me"_qs));
            QVERIFY(failure);
            QCOMPARE(failure->message(), u"The server's certificate could not be verified, so the client did not connect. "
                                         "Check the server address, or ask whoever runs the server to fix its certificate."_qs);
            QCOMPARE(failure->status(), std::nullopt);
            QCOMPARE(failure->body(), std::nullopt);
            const ApiClient::Query none;
            // getDocument fails with the same sentence.
            QCOMPARE(failureOf(api.getDocument(u"me"_qs, none))->message(), failure->message());
            QVERIFY(service.requests().isEmpty());  // the token never went out
        }
        // The trusting configuration is installed process-wide, so the scope guard restores the
        // previous default when the slot returns, even after a failed check.
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = previous;
        trusting.addCaCertificate(kit_test::untrustedIdentity().certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(previous); });
        // A new client connects under the changed default and is answered.
        ApiClient api(service.url());
        const auto answer = kit_test::await(api.get(u"me"_qs));
        QCOMPARE(written(answer), QByteArray("{\"ok\":true}"));
        QCOMPARE(service.count("GET", u"me"_qs), 1);
    }

    // Blanks around the address and trailing slashes are dropped; a path after the host is kept.
    void serverAddress_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks and three slashes") << u"  https://shop.example.com///  "_qs << u"https://shop.example.com"_qs;
        QTest::newRow("path kept") << u"http://10.0.0.5:8000/base/"_qs << u"http://10.0.0.5:8000/base"_qs;
        QTest::newRow("nothing to strip") << u"https://shop.example.com"_qs << u"https://shop.example.com"_qs;
    }
    void serverAddress() {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        ApiClient api(u"https://first.example.com"_qs);
        api.setServerUrl(given);
        QCOMPARE(api.serverUrl(), stored);
        // apiRoot adds /api/v1/ to the stored address, and webUrl joins a path with a single slash
        // whether or not the path starts with one.
        QCOMPARE(api.apiRoot(), stored + u"/api/v1/"_qs);
        QCOMPARE(api.webUrl(u"/terms"_qs), QUrl(stored + u"/terms"_qs));
        QCOMPARE(api.webUrl(u"terms"_qs), QUrl(stored + u"/terms"_qs));
        // The constructor normalises the address just as setServerUrl does.
        QCOMPARE(ApiClient(given).serverUrl(), stored);
    }

    void addressChangeAppliesToTheNextRequest() {
        FakeService first;
        FakeService second;
        first.on("GET", u"config"_qs, Answer::json(200, boost::json::object{}));
        second.on("GET", u"config"_qs, Answer::json(200, boost::json::object{}));
        ApiClient api(first.url());
        kit_test::await(api.get(u"config"_qs));
        // A trailing slash on the new address still gives a working root, and the next request
        // goes there.
        api.setServerUrl(second.url() + u"/"_qs);
        kit_test::await(api.get(u"config"_qs));
        QCOMPARE(first.count("GET", u"config"_qs), 1);
        QCOMPARE(second.count("GET", u"config"_qs), 1);
    }

    // A leading slash on the path is ignored; Authorization is always present, even as a bare
    // "Bearer " without a token, and X-Branch-Id only once a branch is set.
    void authorizedAddress() {
        ApiClient api(u"https://shop.example.com/"_qs);
        auto plain = api.authorized(u"/expenses/4/attachment"_qs);
        QCOMPARE(plain.url, QUrl(u"https://shop.example.com/api/v1/expenses/4/attachment"_qs));
        QCOMPARE(plain.headers, (ApiClient::Headers{{"Authorization", "Bearer "}}));

        api.setToken(u"tok"_qs);
        api.setBranchId(3);
        auto signedIn = api.authorized(u"expenses/4/attachment"_qs);
        QCOMPARE(signedIn.url, plain.url);
        QCOMPARE(signedIn.headers, (ApiClient::Headers{{"Authorization", "Bearer tok"}, {"X-Branch-Id", "3"}}));
    }

    void defaultAddress() { QCOMPARE(api_client::defaultServerUrl(), QStringLiteral(MOXA_DEFAULT_SERVER_URL)); }

    // Nested objects and arrays become bracketed form names such as variants[0][size][w], booleans
    // become 1 and 0, null and empty objects are left out, and a method other than POST goes as a
    // _method field while the request stays POST; the file part comes last.
    void uploadFlattensFieldsAndAddsMethod() {
        QTemporaryDir dir;
        const QString photo = dir.filePath(u"shelf photo.JPG"_qs);
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xff\xd8\xff\x00 jpeg bytes", 15));
        file.close();

        FakeService service;
        service.on("POST", u"inventory/products/9"_qs, Answer::json(200, {{"product", {{"id", 9}}}}));
        ApiClient api(service.url());
        const boost::json::object fields{
            {"name", "Tea \"Gold\""},
            {"price", 1500.0},
            {"active", true},
            {"hidden", false},
            {"note", nullptr},
            {"variants", boost::json::array{boost::json::object{{"sku", "A1"}, {"size", {{"w", 2}}}}}},
            {"tags", boost::json::array{"x", "y"}},
            {"nothing", boost::json::object{}},
        };
        const auto answer = kit_test::await(api.upload(u"inventory/products/9"_qs, fields, u"image"_qs, photo, u"PUT"_qs));
        QCOMPARE(written(answer), QByteArray("{\"product\":{\"id\":9}}"));

        const auto seen = service.last();
        QCOMPARE(seen.method, QByteArray("POST"));
        QVERIFY(seen.header("Content-Type").startsWith("multipart/form-data"));
        // The expected list omits note (null) and nothing (empty object); price keeps 1500.0 as
        // its text.
        const QList<std::pair<QString, QString>> expected{
            {u"name"_qs, u"Tea \"Gold\""_qs}, {u"price"_qs, u"1500.0"_qs}, {u"active"_qs, u"1"_qs},
            {u"hidden"_qs, u"0"_qs},          {u"variants[0][sku]"_qs, u"A1"_qs},
            {u"variants[0][size][w]"_qs, u"2"_qs}, {u"tags[0]"_qs, u"x"_qs}, {u"tags[1]"_qs, u"y"_qs},
            {u"_method"_qs, u"PUT"_qs},
        };
        QCOMPARE(seen.textFields(), expected);
        // One more part than the text fields: the file.
        QCOMPARE(seen.form.size(), expected.size() + 1);
        const auto& filePart = seen.form.last();
        QCOMPARE(filePart.name, u"image"_qs);
        QCOMPARE(filePart.fileName, u"shelf photo.JPG"_qs);
        QCOMPARE(filePart.contentType, QByteArray("image/jpeg"));
        QCOMPARE(filePart.data, QByteArray("\xff\xd8\xff\x00 jpeg bytes", 15));
    }

    void uploadWithPostOfALargeFileOfUnknownType() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"scan.xyz"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 3 MiB of bytes from i * 7 modulo 251, so neighbouring offsets differ and a misplaced
        // piece would show in the comparison.
        QByteArray big(3 * 1024 * 1024, '\0');  // arrives in many pieces
        for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
        file.write(big);
        file.close();

        FakeService service;
        service.on("POST", u"expenses"_qs, Answer::json(201, {{"expense", {{"id", 1}}}}));
        ApiClient api(service.url());
        const boost::json::object fields{{"amount", 12.5}};
        kit_test::await(api.upload(u"expenses"_qs, fields, u"attachment"_qs, path));
        const auto seen = service.last();
        QCOMPARE(seen.textFields(), (QList<std::pair<QString, QString>>{{u"amount"_qs, u"12.5"_qs}}));
        // A file of unknown type goes as application/octet-stream, and an upload without a method
        // adds no _method field.
        QCOMPARE(seen.form.last().contentType, QByteArray("application/octet-stream"));
        QVERIFY(seen.form.last().data == big);
        QCOMPARE(seen.form.last().name, u"attachment"_qs);
    }

    void uploadOfAMissingFileSendsNothing() {
        QTemporaryDir dir;
        FakeService service;
        ApiClient api(service.url());
        // The file does not exist, so the upload fails before anything is sent.
        const auto error = kit_test::awaitError(
            api.upload(u"expenses"_qs, {}, u"attachment"_qs, dir.filePath(u"gone.jpg"_qs)));
        QVERIFY(error);
        // A local problem, not a failure of the service (which would read as "offline").
        QVERIFY(kit::asUserError(error));
        QVERIFY(!dynamic_cast<const ApiException*>(kit::asUserError(error)));
        QVERIFY(kit::errorText(error).contains(u"gone.jpg"_qs));
        // 100 ms of pumping sees no request arrive.
        QVERIFY(!kit_test::pumpUntil([&] { return !service.requests().isEmpty(); }, 100));
    }

    // Routes may be given with or without the /api/v1/ prefix; a route's answers are used in order
    // and the last repeats; a function answer reads the request; an unknown route gives 404 with a
    // "No route for" message.
    void fakeServiceFollowsItsScript() {
        FakeService service;
        service.on("GET", u"me"_qs, Answer::json(500, {{"message", "first"}}));
        service.on("GET", u"/api/v1/me"_qs, Answer::json(200, {{"n", 2}}));  // the full path names the same route
        service.on("GET", u"echo"_qs, [](const kit_test::Request& request) {
            return Answer::json(200, {{"q", kit::json::fromQString(request.queryValue(u"q"_qs))}});
        });
        service.on("GET", u"/tenant/api/v1/me"_qs, Answer::json(200, {{"tenant", true}}));
        ApiClient api(service.url());

        QCOMPARE(failureOf(api.get(u"me"_qs))->message(), u"first"_qs);
        QCOMPARE(written(kit_test::await(api.get(u"me"_qs))), QByteArray("{\"n\":2}"));
        QCOMPARE(written(kit_test::await(api.get(u"me"_qs))), QByteArray("{\"n\":2}"));  // the last answer repeats
        const ApiClient::Query query{{u"q"_qs, u"tea"_qs}};
        QCOMPARE(written(kit_test::await(api.get(u"echo"_qs, query))), QByteArray("{\"q\":\"tea\"}"));
        const auto unknown = failureOf(api.get(u"nowhere"_qs));
        QCOMPARE(unknown->status(), std::optional<int>(404));
        QCOMPARE(unknown->message(), u"No route for GET /api/v1/nowhere"_qs);
        // Three calls to me and one each to echo and nowhere make five requests.
        QCOMPARE(service.count("GET", u"me"_qs), 3);
        QCOMPARE(service.requests().size(), 5);

        // A base address with a path puts /api/v1/ after that path, so this route is given in
        // full.
        ApiClient tenant(service.url() + u"/tenant"_qs);
        QCOMPARE(written(kit_test::await(tenant.get(u"me"_qs))), QByteArray("{\"tenant\":true}"));
        QCOMPARE(service.last().route, u"/tenant/api/v1/me"_qs);
    }

    // pathSegment encodes slash, plus and space so the segment stays one piece of the path; query
    // values arrive as given, with numbers written as text.
    void queryAndPathPiecesAreEncoded() {
        FakeService service;
        service.on("GET", u"customers/a%2Fb%2Bc%20d"_qs, Answer::json(200, boost::json::object{}));
        ApiClient api(service.url());
        const ApiClient::Query query{{u"search"_qs, u"a+b&c=d é"_qs}, {u"page"_qs, 2}, {u"show"_qs, "owing"}};
        kit_test::await(api.get(u"customers/"_qs + api_client::pathSegment(u"a/b+c d"_qs), query));
        const auto seen = service.last();
        QCOMPARE(seen.path, u"/api/v1/customers/a%2Fb%2Bc%20d"_qs);
        QCOMPARE(seen.query, (QList<std::pair<QString, QString>>{
                                 {u"search"_qs, u"a+b&c=d é"_qs}, {u"page"_qs, u"2"_qs}, {u"show"_qs, u"owing"_qs}}));
    }

private:
    // Each row is sent to a sale's POST and, when grown, also read as a document on the catalogue
    // route; every failure must carry the same message, what(), status, field errors and kept
    // body.
    void expectFailures(bool grown) {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, errors);
        QFETCH(QByteArray, keptBody);

        FakeService service;
        // Both routes get the same answer, so the two kinds of call are checked against one row.
        service.on("POST", u"pos/sales"_qs, Answer::raw(status, grown ? large(body) : body, contentType));
        service.on("GET", u"pos/catalog"_qs, Answer::raw(status, grown ? large(body) : body, contentType));
        ApiClient api(service.url());
        std::vector<std::optional<ApiException>> failures{failureOf(api.post(u"pos/sales"_qs))};
        auto sink = std::make_shared<SinkRecord>();
        if (grown) {
            const ApiClient::Query none;
            failures.push_back(failureOf(api.getDocument(u"pos/catalog"_qs, none, sink)));
            QVERIFY(sink->dropped);  // nothing of a failed answer is kept
        }
        for (const auto& failure : failures) {
            QVERIFY(failure);
            QCOMPARE(failure->message(), message);
            QCOMPARE(QString::fromUtf8(failure->what()), message);
            QCOMPARE(failure->status(), std::optional<int>(status));
            QCOMPARE(errorsText(failure->fieldErrors()), errors);
            QVERIFY(failure->body());
            QCOMPARE(written(*failure->body()), keptBody);
            // fieldError gives a field's first sentence, and none for an empty list or an unknown
            // field.
            for (const auto& [key, sentences] : failure->fieldErrors()) {
                const auto first = sentences.isEmpty() ? std::nullopt : std::optional<QString>(sentences.first());
                QCOMPARE(failure->fieldError(key), first);
            }
            QCOMPARE(failure->fieldError(u"missing"_qs), std::nullopt);
        }
    }

    // Each row is read by get and then twice by getDocument: once as sent, and once with the
    // blanks moved to the front so the document's first pieces are all whitespace.
    void expectSuccess(bool grown) {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, result);
        if (grown && status == 204) QSKIP("an answer without content has no body to grow");
        FakeService service;
        const QByteArray sent = grown ? large(body) : body;
        // An empty body is sent without a content type.
        service.on("GET", u"pos/catalog"_qs, Answer::raw(status, sent, sent.isEmpty() ? QByteArray() : "application/json"));
        // Grown at the front too: a document is read as it arrives, and its first pieces are blanks.
        const QByteArray blanksFirst = grown ? QByteArray(200 * 1024, ' ') + body : body;
        service.on("GET", u"pos/later"_qs, Answer::raw(status, blanksFirst, sent.isEmpty() ? QByteArray() : "application/json"));
        ApiClient api(service.url());
        QCOMPARE(written(kit_test::await(api.get(u"pos/catalog"_qs))), result);
        for (const auto& [path, bytes] : {std::pair{u"pos/catalog"_qs, sent}, std::pair{u"pos/later"_qs, blanksFirst}}) {
            // The pieces also go to a sink as they arrive: all of a large answer, in order.
            auto sink = std::make_shared<SinkRecord>();
            const ApiClient::Query none;
            const auto document = kit_test::await(api.getDocument(path, none, sink));
            QVERIFY(document->root().is_object());
            QCOMPARE(kit::json::write(document->root()), result);
            // A grown answer must reach its sink undropped; a small one may be dropped, and then
            // got and completed are not checked.
            if (grown) QVERIFY(!sink->dropped);
            if (!sink->dropped) QCOMPARE(sink->got, bytes);
            if (!sink->dropped) QVERIFY(sink->completed);
            QVERIFY(!sink->pieceAfterDrop);
        }
    }
};

MOXA_TEST(ApiClientTest);
#include "tst_api_client.moc"
