// The help chat's client over the fake service, without widgets: what each request sends and how
// its answer is read.
#include "app/core/providers.h"
#include "app/support/support_chat_client.h"
#include "await.h"
#include "fake_service.h"
#include "kit/async/outcome.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>
#include <memory>

namespace {

using kit_test::Answer;

// One request of the client as a line: "<id>:<from>|..." for the messages it read, "no answer"
// for a 2xx answer that does not read, or the sentence of a refusal.
QCoro::Task<QString> askSupportChat(kit::Container* container, QString which) {
    // The client is built on the caller's container, so it talks through whatever ApiClient the
    // test put there. The answer and the reply are declared up front so that all three branches
    // meet at the shared reading at the end.
    SupportChatClient client(*container);
    std::optional<SupportChatAnswer> answer;
    kit::Outcome<SupportChatReply> reply;
    if (which == u"chat") {
        // "chat" asks with no "after" at all, so the GET's "after" query value is expected empty;
        // "poll" passes 7, which must come back as "7".
        auto request = client.chat(std::nullopt);
        answer = co_await std::move(request);
    } else if (which == u"poll") {
        auto request = client.chat(7);
        answer = co_await std::move(request);
    } else {
        // Both send and askForPerson pass 7 as "after" and give a reply whose answer is optional.
        // They share one outcome path, so a refusal reads the same for either.
        auto request = which == u"send" ? client.send(QStringLiteral("Where is my order?"), 7) : client.askForPerson(7);
        // outcomeOf holds a failure instead of throwing it. An ApiException becomes its message as
        // the result line, and any other failure is rethrown on the next line, which fails the
        // test.
        reply = co_await kit::outcomeOf(std::move(request));
        if (const auto refusal = reply.failure<ApiException>()) co_return refusal->message();
        reply.rethrow();
        answer = reply->answer;
    }
    // An empty answer arises when the reply was a 2xx whose messages did not read, as in the -1
    // row.
    if (!answer) co_return QStringLiteral("no answer");
    QStringList read;
    // With messages 8 from "customer" and 9 from "agent", the result is "8:customer|9:agent".
    for (const SupportChatMessage& message : answer->messages) read << QString::number(message.id) + u':' + message.from;
    co_return read.join(u'|');
}

}  // namespace

class SupportChatClientTest : public QObject {
    Q_OBJECT
private slots:
    void requestsAndAnswers_data();
    void requestsAndAnswers();
};

void SupportChatClientTest::requestsAndAnswers_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");  // -1: a 200 answer that does not read as the chat
    QTest::addColumn<QString>("sent");  // the query's "after", or the body
    QTest::addColumn<QString>("read");
    const QString chat = QStringLiteral("support/chat");
    const QString messages = QStringLiteral("support/chat/messages");
    const QString human = QStringLiteral("support/chat/human");
    const QString body = QStringLiteral("{\"body\":\"Where is my order?\",\"after\":7}");
    QTest::newRow("the whole chat") << "chat" << "GET" << chat << 200 << QString() << "8:customer|9:agent";
    QTest::newRow("a poll after the last message") << "poll" << "GET" << chat << 200 << "7" << "8:customer|9:agent";
    QTest::newRow("a message taken") << "send" << "POST" << messages << 200 << body << "8:customer|9:agent";
    QTest::newRow("a message taken, its answer unreadable") << "send" << "POST" << messages << -1 << body << "no answer";
    QTest::newRow("a message refused") << "send" << "POST" << messages << 422 << body << "Keep it short.";
    QTest::newRow("a person asked for") << "person" << "POST" << human << 200 << "{\"after\":7}" << "8:customer|9:agent";
    QTest::newRow("a person refused") << "person" << "POST" << human << 503 << "{\"after\":7}" << "Keep it short.";
}

void SupportChatClientTest::requestsAndAnswers() {
    QFETCH(QString, which);
    QFETCH(QString, method);
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QString, sent);
    QFETCH(QString, read);
    kit_test::FakeService service;
    auto api = std::make_shared<ApiClient>(service.url());
    api->setToken(QStringLiteral("business-token"));
    kit::Container container{{providers::apiClientProvider.overrideWithValue(api)}};
    const boost::json::object chatAnswer{
        {"messages", boost::json::array{{{"id", 8}, {"from", "customer"}, {"body", "Hi"}}, {{"id", 9}, {"from", "agent"}, {"name", "Grace"}}}}};
    // The -1 row answers 200 with a message whose id is text, which must not read as a chat. The
    // row therefore expects "no answer" and no error.
    if (status == -1) service.on(method.toLatin1(), route, Answer::json(200, {{"messages", boost::json::array{{{"id", "eight"}}}}}));
    else if (status == 200) service.on(method.toLatin1(), route, Answer::json(200, chatAnswer));
    else service.on(method.toLatin1(), route, Answer::json(status, {{"message", "Keep it short."}}));

    QCOMPARE(kit_test::await(askSupportChat(&container, which)), read);
    const kit_test::Request request = service.last();
    QCOMPARE(request.method, method.toLatin1());
    QCOMPARE(request.route, route);
    // The token set on the ApiClient above must reach each of the four kinds of request as a
    // bearer header.
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer business-token"));
    // A GET is checked only by its "after" query value. A POST compares the written JSON as text,
    // so the expected body must also match in key order.
    if (method == u"GET") QCOMPARE(request.queryValue(QStringLiteral("after")), sent);
    else QCOMPARE(QString::fromUtf8(kit::json::write(request.jsonObject())), sent);
}

MOXA_TEST(SupportChatClientTest);
#include "tst_support_chat_client.moc"
