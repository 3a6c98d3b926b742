/*
 * Tests the help chat screen against a fake service held by SupportUiFixture. Each test registers
 * canned answers per method and route, shows a SupportChatScreen, and advances the fixture's clock
 * by 5000 ms to trigger each poll. It then checks the requests the page sent and the widgets it
 * shows. helpMessage, helpMessages and openingAnswer build reply bodies. OpenChat answers the
 * opening GET, waits until the page is loaded, and clears the recorded requests so each test
 * counts only its own. Hold objects park an answer until it is released, so a test can inspect the
 * page while a request is in flight or answer requests out of order.
 */
#include "app/features/support/support_chat_screen.h"
#include "app/widgets/error_view.h"
#include "kit/ui/chip.h"
#include "kit/ui/growing_text_input.h"
#include "support_ui_fixture.h"
#include "test_registry.h"

#include "platform/platform_services.h"
#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

using kit_test::Answer;
using support_ui_test::bubbleAt;
using support_ui_test::showsError;
using support_ui_test::SupportUiFixture;

// Each private slot is a QtTest case. A slot ending in _data supplies rows, and the case of the
// same name runs once per row, reading the columns with QFETCH.
class SupportChatTest : public QObject {
    Q_OBJECT
private slots:
    void firstLoadThenPollsAfterTheLastId_data();
    void firstLoadThenPollsAfterTheLastId();
    void failedOpeningShowsTheErrorUntilAGoodAnswer_data();
    void failedOpeningShowsTheErrorUntilAGoodAnswer();
    void askingForAPerson();
    void refusedRequestForAPerson();
    void sending_data();
    void sending();
    void sendingASuggestion();
    void sendingAgain_data();
    void sendingAgain();
    void blankTextIsNotSent();
    void enterStartsALineCtrlEnterSends();
    void aPollAskedBeforeAskingForAPersonIsDropped();
    void aPollFollowsOnlyAReaderAtTheEnd_data();
    void aPollFollowsOnlyAReaderAtTheEnd();
    void aLongHistoryBuildsWhatShows();
    void themeChangeRestylesTheBubbles();
    void whatsAppLink_data();
    void whatsAppLink();
    void pollingStopsWhenThePageCloses();
    void snapshots_data();
    void snapshots();
};

namespace {

// The opening load and every poll use this one GET route. They differ only in whether the "after"
// query value is present.
const QString kChatRoute = QStringLiteral("support/chat");

// The name key is added only when name is non-null, so assistant and system messages built here
// carry none.
boost::json::object helpMessage(qint64 id, const char* from, const char* body, const char* name = nullptr) {
    boost::json::object message{{"id", id}, {"from", from}, {"body", body}};
    if (name) message["name"] = name;
    return message;
}

// Builds one assistant message per id, in the order given, all with the same body. A repeated id
// gives a repeated entry.
boost::json::array helpMessages(const QList<qint64>& ids) {
    boost::json::array list;
    for (qint64 id : ids) list.push_back(helpMessage(id, "assistant", "Happy to help."));
    return list;
}

// A complete opening reply: welcome text, two suggestions, a WhatsApp link, a conversation not yet
// with a person, and the given messages. "offer_human" is written only when offerHuman is true, so
// the default reply lacks the key instead of setting it to false.
boost::json::object openingAnswer(boost::json::array messages = {}, bool offerHuman = false) {
    boost::json::object answer{
        {"welcome", "Hi! Ask me anything about the till."},
        {"suggestions", boost::json::array{"How do I print a receipt?", "Reset my PIN"}},
        {"whatsapp", "https://wa.me/15550001111"},
        {"conversation", {{"with_person", false}, {"reference", "SUP-12"}}},
        {"messages", std::move(messages)},
    };
    if (offerHuman) answer["offer_human"] = true;
    return answer;
}

// Receives what the page hands to the system's URL handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Q_INVOKABLE lets QDesktopServices::setUrlHandler call this method by the name "open". Each
    // URL is appended to opened in the order it arrives.
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
};

// A shown help chat whose opening load has been answered with answer.
struct OpenChat {
    SupportUiFixture f;
    SupportChatScreen* page = nullptr;

    // Order matters: the GET answer must be registered before the screen is shown, because showing
    // it starts the opening load.
    explicit OpenChat(const boost::json::object& answer) {
        f.start();
        f.service().on("GET", kChatRoute, Answer::json(200, answer));
        page = f.show(new SupportChatScreen(f.container()));
        // QVERIFY returns from the function it sits in, which cannot be a constructor. The
        // immediately called lambda gives it a void function; on a timeout only the lambda
        // returns, and QtTest records the failure.
        [&] { QVERIFY(f.waitFor([&] { return page->isLoaded(); })); }();
        // Clearing the requests makes later counts start from zero, so a test can expect exactly
        // one GET after its first poll.
        f.service().clearRequests();
    }
    // Returns null when no child has that name or when the child is not a QPushButton.
    QPushButton* button(const QString& name) const { return qobject_cast<QPushButton*>(kit_test::findByName(page, name)); }
};

// The texts of the messages shown as not sent, and what each says of itself.
QStringList unsentOf(const SupportChatScreen* page) {
    QStringList out;
    auto* list = page->messageList();
    for (qsizetype place = 0; place < list->count(); ++place) {
        // widgetOf can be null for places whose bubble has not been built; those count as having
        // no state. Only places with a non-empty state are listed, as "body · state", e.g. "Where
        // is my order? · Not sent".
        const QString state = list->widgetOf(place) ? list->widgetOf(place)->state() : QString();
        if (!state.isEmpty()) out << bubbleAt(list, place)->body() + QStringLiteral(" · ") + state;
    }
    return out;
}

// Lists the ids of the page's messages in order. The welcome bubble is not among them, so the
// list's count is one more than this size.
QList<qint64> idsOf(const SupportChatScreen* page) {
    QList<qint64> ids;
    for (const auto& m : page->messages()) ids << m.id;
    return ids;
}

}  // namespace

// held is the ids in the opening answer; after is the value the first poll must send.
void SupportChatTest::firstLoadThenPollsAfterTheLastId_data() {
    QTest::addColumn<QList<qint64>>("held");
    QTest::addColumn<QString>("after");
    // With nothing held, the first poll asks after 0, and the handler then sends only id 1.
    QTest::newRow("an empty chat asks after 0") << QList<qint64>{} << QStringLiteral("0");
    QTest::newRow("after the last message held") << QList<qint64>{4, 7} << QStringLiteral("7");
}

void SupportChatTest::firstLoadThenPollsAfterTheLastId() {
    QFETCH(QList<qint64>, held);
    QFETCH(QString, after);
    SupportUiFixture f;
    f.start();
    // Every poll repeats the last message held (when there is one) and brings one more.
    f.service().on("GET", kChatRoute, [held](const kit_test::Request& request) {
        if (request.queryValue(QStringLiteral("after")).isNull()) return Answer::json(200, openingAnswer(helpMessages(held)));
        const qint64 last = request.queryValue(QStringLiteral("after")).toLongLong();
        QList<qint64> ids{last + 1};
        if (last > 0) ids.prepend(last);
        boost::json::object poll{{"messages", helpMessages(ids)}};
        return Answer::json(200, poll);
    });
    auto* page = f.show(new SupportChatScreen(f.container()));
    QVERIFY(f.waitFor([&] { return page->isLoaded(); }));

    // value(0) yields a default request if none was recorded, so the checks below fail rather than
    // crash.
    const auto opening = f.service().requests("GET", kChatRoute).value(0);
    QVERIFY(opening.queryValue(QStringLiteral("after")).isNull());
    // The business client: the user's token and active branch.
    QCOMPARE(opening.header("Authorization"), QByteArray("Bearer business-token"));
    QCOMPARE(opening.header("X-Branch-Id"), QByteArray("2"));
    QCOMPARE(bubbleAt(page->messageList(), 0)->body(), QStringLiteral("Hi! Ask me anything about the till."));
    QCOMPARE(idsOf(page), held);

    // Advancing the fixture clock by 5000 ms triggers one poll.
    f.advance(5000);
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kChatRoute) == 2; }));
    QCOMPARE(f.service().requests("GET", kChatRoute).value(1).queryValue(QStringLiteral("after")), after);
    // next is the id the first poll added: 8 for held {4,7}, or 1 for an empty chat. The second
    // poll must then ask after it.
    const qint64 next = after.toLongLong() + 1;
    QVERIFY(f.waitFor([&] { return idsOf(page).size() == held.size() + 1; }));
    f.advance(5000);
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kChatRoute) == 3; }));
    QCOMPARE(f.service().requests("GET", kChatRoute).value(2).queryValue(QStringLiteral("after")), QString::number(next));
    QVERIFY(f.waitFor([&] { return idsOf(page).size() == held.size() + 2; }));
    // Messages repeated by the service are not added again: the welcome and one bubble per id.
    QList<qint64> expected = held;
    expected << next << next + 1;
    QCOMPARE(idsOf(page), expected);
    // The +1 is the welcome bubble at place 0.
    QCOMPARE(page->messageList()->count(), expected.size() + 1);
    // A poll without "conversation" does not touch the welcome and suggestions of the opening.
    QVERIFY(page->suggestionsShown());
}

void SupportChatTest::failedOpeningShowsTheErrorUntilAGoodAnswer_data() {
    // Column values are chosen per row below, and the handler picks the failure from status.
    QTest::addColumn<int>("status");  // 0: the connection drops
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byRetry");  // recovered by "Try again", else by the next poll
    const QString offline = QStringLiteral("No connection to the server. Check your internet connection and try again.");
    QTest::newRow("offline, Try again") << 0 << QStringLiteral("You're offline") << offline << true;
    QTest::newRow("server error, Try again") << 500 << QStringLiteral("Something went wrong") << QStringLiteral("Down for a moment.")
                                             << true;
    QTest::newRow("server error, the next poll") << 500 << QStringLiteral("Something went wrong")
                                                 << QStringLiteral("Down for a moment.") << false;
    // A 200 whose message id is a string should not read as a chat. Its error text is not checked,
    // so text is left empty.
    QTest::newRow("malformed answer, Try again") << 200 << QStringLiteral("Something went wrong") << QString() << true;
}

void SupportChatTest::failedOpeningShowsTheErrorUntilAGoodAnswer() {
    QFETCH(int, status);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, byRetry);
    SupportUiFixture f;
    f.start();
    bool failing = true;
    // failing is captured by reference, so setting it to false later turns every later answer into
    // a good opening without registering a new handler.
    f.service().on("GET", kChatRoute, [&](const kit_test::Request&) {
        if (!failing) return Answer::json(200, openingAnswer(helpMessages({1})));
        if (status == 0) return Answer::drop();
        if (status == 200) return Answer::json(200, boost::json::object{{"messages", boost::json::array{{{"id", "one"}}}}});
        return Answer::json(status, boost::json::object{{"message", "Down for a moment."}});
    });
    auto* page = f.show(new SupportChatScreen(f.container()));
    ErrorView* error = nullptr;
    // The assignment inside the condition keeps the found ErrorView for the checks below.
    QVERIFY(f.waitFor([&] { return (error = page->findChild<ErrorView*>()) && error->isVisible(); }));
    QCOMPARE(error->title(), title);
    if (!text.isEmpty()) QCOMPARE(error->message(), text);
    QVERIFY(!page->isLoaded());

    failing = false;
    // Clearing the requests makes last() the request that recovered the page.
    f.service().clearRequests();
    if (byRetry) {
        QVERIFY(kit_test::press(page, QStringLiteral("Try again")));
        QVERIFY(f.waitFor([&] { return page->isLoaded(); }));
        // A retry after a failed opening is again an opening load, with no "after" value.
        QVERIFY(f.service().last().queryValue(QStringLiteral("after")).isNull());
    } else {
        // The timer kept polling meanwhile; with nothing shown yet, it asks for the whole chat.
        f.advance(5000);
        QVERIFY(f.waitFor([&] { return page->isLoaded(); }));
        QVERIFY(f.service().last().queryValue(QStringLiteral("after")).isNull());
    }
    // The first good answer counts as the opening one, even when a poll brought it.
    QCOMPARE(bubbleAt(page->messageList(), 0)->body(), QStringLiteral("Hi! Ask me anything about the till."));
    QVERIFY(page->suggestionsShown());
    QVERIFY(kit_test::findByName(page, QStringLiteral("WhatsApp us")));
    QVERIFY(!showsError(page));
}

void SupportChatTest::askingForAPerson() {
    // Opens with ids 1 and 2 and with a person offered, so the person button starts highlighted.
    OpenChat chat(openingAnswer(helpMessages({1, 2}), true));
    auto& f = chat.f;
    auto* page = chat.page;
    QPushButton* person = chat.button(QStringLiteral("Talk to a person"));
    QVERIFY(person);
    // The "role" property set to "filled" is how the highlighted person button is recognised here.
    QCOMPARE(person->property("role").toString(), QStringLiteral("filled"));
    QCOMPARE(page->topBar()->subtitle(), QStringLiteral("Assistant · a person is one tap away"));

    // A poll without "offer_human" leaves the highlight as it was.
    f.service().on("GET", kChatRoute, Answer::json(200, boost::json::object{{"messages", boost::json::array{}}}));
    f.advance(5000);
    // The count is 1 because OpenChat cleared the opening request.
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kChatRoute) == 1; }));
    // Lets the poll's answer be handled before the highlight is checked.
    kit_test::settle();
    QVERIFY(page->offersPerson());

    boost::json::object taken{
        {"conversation", {{"with_person", true}, {"reference", "SUP-12"}}},
        {"messages", boost::json::array{helpMessage(3, "system", "Grace joined the chat."),
                                        helpMessage(4, "agent", "Hi, I'm Grace.", "Grace")}},
        {"offer_human", true},
    };
    // The hold keeps the POST answer back, so the page can be checked while the request is still
    // in flight.
    auto hold = kit_test::Hold::make();
    f.service().on("POST", QStringLiteral("support/chat/human"), Answer::json(200, taken).heldBy(hold));
    QVERIFY(kit_test::press(page, QStringLiteral("Talk to a person")));
    QVERIFY(page->isSending());
    QVERIFY(!person->isEnabled());
    QVERIFY(!page->suggestionsShown());
    // waitForRequest returns once the request has reached the fake service, while the answer is
    // still held.
    QVERIFY(hold->waitForRequest());
    QVERIFY(page->isSending());
    hold->release();
    QVERIFY(f.waitFor([&] { return !page->isSending(); }));
    // The request for a person sends the last id held (2), so the answer can carry only newer
    // messages.
    QCOMPARE(kit::json::write(f.service().last().jsonObject()), QByteArray("{\"after\":2}"));

    // Asked for already: the highlight goes although the answer suggests a person again.
    QVERIFY(!page->offersPerson());
    QVERIFY(!person->isVisible());
    QCOMPARE(page->topBar()->subtitle(), QStringLiteral("With the Shopwise team · SUP-12"));
    auto* list = page->messageList();
    // Five places: the welcome, ids 1 and 2, the system message 3 and the agent message 4.
    QCOMPARE(list->count(), 5);
    // A system message sits centred and has no label.
    QCOMPARE(bubbleAt(list, 3)->placement(), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(bubbleAt(list, 3)->label(), QString());
    // An agent message is labelled with the name sent in the message plus the team.
    QCOMPARE(bubbleAt(list, 4)->label(), QStringLiteral("Grace · Shopwise team"));
    QCOMPARE(bubbleAt(list, 1)->label(), QString());  // the assistant's have none

    // With a person on the chat the questions wait behind "# Questions".
    QVERIFY(!page->suggestionsShown());
    QVERIFY(kit_test::press(page, QStringLiteral("# Questions")));
    QVERIFY(page->suggestionsShown());
    QVERIFY(kit_test::findByName(page, QStringLiteral("Hide questions")));
    // Sending hides them again.
    boost::json::object sent{{"conversation", {{"with_person", true}, {"reference", "SUP-12"}}},
                             {"messages", boost::json::array{helpMessage(5, "customer", "Thanks")}}};
    f.service().on("POST", QStringLiteral("support/chat/messages"), Answer::json(200, sent));
    page->input()->setText(QStringLiteral("Thanks"));
    QVERIFY(kit_test::press(page, QStringLiteral("Send")));
    // Five messages: ids 1 to 5, the last being the one just sent.
    QVERIFY(f.waitFor([&] { return page->messages().size() == 5; }));
    QVERIFY(!page->suggestionsShown());
    QVERIFY(kit_test::findByName(page, QStringLiteral("# Questions")));
}

void SupportChatTest::refusedRequestForAPerson() {
    // No messages, but a person is offered. A 422 answer with a "message" field is a refusal.
    OpenChat chat(openingAnswer({}, true));
    auto& f = chat.f;
    f.service().on("POST", QStringLiteral("support/chat/human"),
                   Answer::json(422, boost::json::object{{"message", "No one is available right now."}}));
    QVERIFY(kit_test::press(chat.page, QStringLiteral("Talk to a person")));
    QVERIFY(f.waitFor([&] { return !chat.page->isSending(); }));
    // The refusal text from the answer is shown as the fixture's message. The button comes back
    // enabled and the highlight stays, so the user can ask again.
    QCOMPARE(f.message(), QStringLiteral("No one is available right now."));
    QPushButton* person = chat.button(QStringLiteral("Talk to a person"));
    QVERIFY(person && person->isEnabled());
    QVERIFY(chat.page->offersPerson());
}

void SupportChatTest::sending_data() {
    QTest::addColumn<int>("status");   // 0: the connection drops; -1: a 200 answer that does not read as the chat
    QTest::addColumn<QString>("typed");  // typed into the input while the message goes
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("inputAfter");
    QTest::addColumn<QStringList>("unsentAfter");  // shown as not sent, with "Send again"
    // The page trims the typed "  Where is my order?  " to this text before it sends it.
    const QString sent = QStringLiteral("Where is my order?");
    const QStringList notSent{QStringLiteral("Where is my order? · Not sent")};
    const QString refused = QStringLiteral("Keep it under 2000 characters.");
    const QString unreadable = QStringLiteral("The answer to your message could not be read. Check the chat before you send it again.");
    const QString more = QStringLiteral("And my refund?");
    // A taken message leaves no toast, an empty input (unless more was typed meanwhile) and
    // nothing unsent.
    QTest::newRow("accepted") << 200 << QString() << QString() << QString() << QStringList();
    QTest::newRow("accepted, typing meanwhile") << 200 << more << QString() << more << QStringList();
    // A 422 carries its reason under errors.body, and that text becomes the toast.
    QTest::newRow("refused: the message stays, not sent") << 422 << QString() << refused << QString() << notSent;
    QTest::newRow("refused while the next is typed: both stay") << 422 << more << refused << more << notSent;
    QTest::newRow("offline: the message stays, not sent")
        << 0 << QString() << QStringLiteral("No connection to the server. Check your internet connection and try again.") << QString()
        << notSent;
    // The service took it: it comes with the next poll, and is not offered again.
    QTest::newRow("an answer that does not read: said, the message was taken") << -1 << QString() << unreadable << QString() << QStringList();
    QTest::newRow("an answer that does not read: what was typed stays") << -1 << more << unreadable << more << QStringList();
}

void SupportChatTest::sending() {
    QFETCH(int, status);
    QFETCH(QString, typed);
    QFETCH(QString, toast);
    QFETCH(QString, inputAfter);
    QFETCH(QStringList, unsentAfter);
    // Opening with id 3 makes the send carry "after": 3.
    OpenChat chat(openingAnswer(helpMessages({3})));
    auto& f = chat.f;
    auto* page = chat.page;
    const QString route = QStringLiteral("support/chat/messages");
    auto hold = kit_test::Hold::make();
    // Every branch holds its answer, so the in-flight state can be checked whatever the outcome.
    if (status == 200) {
        boost::json::object answer{{"messages", boost::json::array{helpMessage(4, "customer", "Where is my order?"),
                                                                   helpMessage(5, "assistant", "Let me look.")}}};
        f.service().on("POST", route, Answer::json(200, answer).heldBy(hold));
    } else if (status == 0) {
        f.service().on("POST", route, Answer::drop().heldBy(hold));
    } else if (status == -1) {
        // The id is a string, so this 200 answer cannot be read as chat messages.
        f.service().on("POST", route, Answer::json(200, boost::json::object{{"messages", boost::json::array{{{"id", "four"}}}}}).heldBy(hold));
    } else {
        // Any other status answers with an errors.body list, and its first entry is expected as
        // the toast.
        f.service().on("POST", route,
                       Answer::json(status, boost::json::object{{"errors", {{"body", {"Keep it under 2000 characters."}}}}}).heldBy(hold));
    }
    // The padding checks that the body is trimmed before it is sent.
    page->input()->setText(QStringLiteral("  Where is my order?  "));
    QVERIFY(kit_test::press(page, QStringLiteral("Send")));
    // While it goes: the input is empty, "Typing…" shows and nothing more can be sent.
    QVERIFY(page->isSending());
    QCOMPARE(page->input()->text(), QString());
    QVERIFY(!chat.button(QStringLiteral("Talk to a person"))->isEnabled());
    QLabel* typing = nullptr;
    // Finds the typing indicator by its text. If several labels match, the last one wins.
    for (auto* label : page->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Typing…")) typing = label;
    QVERIFY(typing && typing->isVisible());
    QVERIFY(!page->suggestionsShown());
    QVERIFY(hold->waitForRequest());
    QVERIFY(page->isSending());
    // Typing while the send is in flight checks that the answer, whatever it is, leaves the new
    // text in the input. A failed message goes to the list as unsent, not back into the input.
    page->input()->setText(typed);
    hold->release();
    QVERIFY(f.waitFor([&] { return !page->isSending(); }));

    const auto sent = f.service().requests("POST", route).value(0).jsonObject();
    // The body is trimmed, and "after" is the last id held before sending.
    QCOMPARE(kit::json::write(sent), kit::json::write(boost::json::object{{"body", "Where is my order?"}, {"after", 3}}));
    QCOMPARE(page->input()->text(), inputAfter);
    QCOMPARE(unsentOf(page), unsentAfter);
    QCOMPARE(f.message(), toast);
    QVERIFY(!typing->isVisible());
    QVERIFY(kit_test::findByName(page, QStringLiteral("Send"))->isEnabled());
    if (status == 200) {
        QCOMPARE(idsOf(page), (QList<qint64>{3, 4, 5}));
        // Place 2 is id 4, the customer's own message, after the welcome at 0 and id 3 at 1. Own
        // messages sit on the right.
        QCOMPARE(bubbleAt(page->messageList(), 2)->placement(), Qt::Alignment(Qt::AlignRight));
    } else {
        // On any failure no message is added. Only refusals and dropped connections leave an
        // unsent entry.
        QCOMPARE(idsOf(page), (QList<qint64>{3}));
    }
}

void SupportChatTest::sendingASuggestion() {
    // The default opening has two suggestions, and "Reset my PIN" is one of them.
    OpenChat chat(openingAnswer());
    auto& f = chat.f;
    const QString route = QStringLiteral("support/chat/messages");
    f.service().on("POST", route, Answer::json(500, boost::json::object{{"message", "Try later."}}));
    chat.page->input()->setText(QStringLiteral("half a question"));
    // Pressing a suggestion sends its text as the body, independent of the input field.
    QVERIFY(kit_test::press(chat.page, QStringLiteral("Reset my PIN")));
    // The half-typed question stays where it is, while the suggestion goes and after it failed.
    QCOMPARE(chat.page->input()->text(), QStringLiteral("half a question"));
    QVERIFY(f.waitFor([&] { return !chat.page->isSending(); }));
    QVERIFY(f.service().last().jsonObject().at("body") == "Reset my PIN");
    QCOMPARE(chat.page->input()->text(), QStringLiteral("half a question"));
    QCOMPARE(unsentOf(chat.page), QStringList{QStringLiteral("Reset my PIN · Not sent")});
    QCOMPARE(f.message(), QStringLiteral("Try later."));
}

// "Send again" on a message not sent: while it goes it says so and nothing else can be sent; taken,
// it is in the conversation and its mark goes; refused again, it stays as it was.
void SupportChatTest::sendingAgain_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("unsentAfter");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("taken this time") << 200 << QStringList() << QList<qint64>{3, 4};
    QTest::newRow("refused again: it stays") << 503 << QStringList{QStringLiteral("Where is my order? · Not sent")} << QList<qint64>{3};
}

// A first send answered with 503 creates the unsent message that "Send again" then offers.
void SupportChatTest::sendingAgain() {
    QFETCH(int, status);
    QFETCH(QStringList, unsentAfter);
    QFETCH(QList<qint64>, ids);
    OpenChat chat(openingAnswer(helpMessages({3})));
    auto& f = chat.f;
    auto* page = chat.page;
    const QString route = QStringLiteral("support/chat/messages");
    f.service().on("POST", route, Answer::json(503, boost::json::object{{"message", "Try later."}}));
    page->input()->setText(QStringLiteral("Where is my order?"));
    QVERIFY(kit_test::press(page, QStringLiteral("Send")));
    QVERIFY(f.waitFor([&] { return !page->isSending(); }));
    QCOMPARE(unsentOf(page), QStringList{QStringLiteral("Where is my order? · Not sent")});

    // The failing handler is removed before the new one is registered, so the resend gets the new
    // answer.
    f.service().clear("POST", route);
    auto hold = kit_test::Hold::make();
    if (status == 200) {
        boost::json::object answer{{"messages", boost::json::array{helpMessage(4, "customer", "Where is my order?")}}};
        f.service().on("POST", route, Answer::json(200, answer).heldBy(hold));
    } else {
        f.service().on("POST", route, Answer::json(status, boost::json::object{{"message", "Still down."}}).heldBy(hold));
    }
    // New text in the input checks that "Send again" resends the stored message, not the input,
    // and leaves the input alone.
    page->input()->setText(QStringLiteral("And my refund?"));
    QVERIFY(kit_test::press(page, QStringLiteral("Send again")));
    QVERIFY(hold->waitForRequest());
    // While the resend is in flight the unsent entry's state reads "Sending…" instead of "Not
    // sent".
    QCOMPARE(unsentOf(page), QStringList{QStringLiteral("Where is my order? · Sending…")});
    QVERIFY(!kit_test::findByName(page, QStringLiteral("Send"))->isEnabled());
    QVERIFY(!page->suggestionsShown());
    hold->release();
    QVERIFY(f.waitFor([&] { return !page->isSending(); }));
    QVERIFY(f.service().last().jsonObject().at("body") == "Where is my order?");
    QCOMPARE(page->input()->text(), QStringLiteral("And my refund?"));
    QCOMPARE(unsentOf(page), unsentAfter);
    QCOMPARE(idsOf(page), ids);
}

void SupportChatTest::blankTextIsNotSent() {
    OpenChat chat(openingAnswer());
    // Spaces and a newline only: trimmed, this is empty, so nothing is sent and the page never
    // enters the sending state.
    chat.page->input()->setText(QStringLiteral("  \n "));
    QVERIFY(kit_test::press(chat.page, QStringLiteral("Send")));
    // Gives any request time to be made, so the zero count below means none was sent.
    kit_test::settle();
    QVERIFY(!chat.page->isSending());
    QCOMPARE(chat.f.service().count("POST", QStringLiteral("support/chat/messages")), 0);
}

void SupportChatTest::enterStartsALineCtrlEnterSends() {
    OpenChat chat(openingAnswer());
    auto& f = chat.f;
    const QString route = QStringLiteral("support/chat/messages");
    f.service().on("POST", route, Answer::json(200, boost::json::object{{"messages", boost::json::array{}}}));
    QTextEdit* editor = chat.page->input()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("Two"));
    // A plain Return inserts a newline into the text and does not send.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("lines"));
    kit_test::settle();
    QCOMPARE(f.service().count("POST", route), 0);
    QCOMPARE(chat.page->input()->text(), QStringLiteral("Two\nlines"));
    // Ctrl+Return sends the whole text, newline included.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(f.waitFor([&] { return f.service().count("POST", route) == 1 && !chat.page->isSending(); }));
    QVERIFY(f.service().last().jsonObject().at("body") == "Two\nlines");
}

// A poll asked before "Talk to a person" and answered after it is dropped: the button does not
// come back, and no second request for a person can be sent.
void SupportChatTest::aPollAskedBeforeAskingForAPersonIsDropped() {
    OpenChat chat(openingAnswer(helpMessages({1}), true));
    auto& f = chat.f;
    auto* page = chat.page;
    auto late = kit_test::Hold::make();
    // This late poll answer still shows a conversation without a person and offers one. If it were
    // applied, the subtitle and the highlight would go back.
    f.service().on("GET", kChatRoute, Answer::json(200, openingAnswer(helpMessages({1}), true)).heldBy(late));
    // The poll is requested here and held, so it is asked for before the person is.
    f.advance(5000);
    QVERIFY(late->waitForRequest());

    boost::json::object taken{{"conversation", {{"with_person", true}, {"reference", "SUP-12"}}},
                              {"messages", boost::json::array{helpMessage(2, "system", "Grace joined the chat.")}}};
    f.service().on("POST", QStringLiteral("support/chat/human"), Answer::json(200, taken));
    QVERIFY(kit_test::press(page, QStringLiteral("Talk to a person")));
    QVERIFY(f.waitFor([&] { return !page->isSending(); }));
    QCOMPARE(page->topBar()->subtitle(), QStringLiteral("With the Shopwise team · SUP-12"));

    // Released after the person has joined. The checks below show the page ignores this answer.
    late->release();
    QVERIFY(f.waitForAnswers());
    kit_test::settle();
    QCOMPARE(page->topBar()->subtitle(), QStringLiteral("With the Shopwise team · SUP-12"));
    QVERIFY(!page->offersPerson());
    // press returns false because the person button can no longer be pressed.
    QVERIFY(!kit_test::press(page, QStringLiteral("Talk to a person")));
    kit_test::settle();
    // Exactly one request for a person was made, the one above.
    QCOMPARE(f.service().count("POST", QStringLiteral("support/chat/human")), 1);
}

void SupportChatTest::aPollFollowsOnlyAReaderAtTheEnd_data() {
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<bool>("withMessage");
    QTest::newRow("at the end, a message comes: it follows") << true << true;
    QTest::newRow("at the end, nothing new: it stays at the end") << true << false;
    QTest::newRow("scrolled up, a message comes: it stays where the reader is") << false << true;
}

void SupportChatTest::aPollFollowsOnlyAReaderAtTheEnd() {
    QFETCH(bool, atEnd);
    QFETCH(bool, withMessage);
    QList<qint64> many;
    for (qint64 id = 1; id <= 30; ++id) many << id;
    // Thirty messages are enough to make the list scroll, so there is a maximum to follow.
    OpenChat chat(openingAnswer(helpMessages(many)));
    auto& f = chat.f;
    QScrollBar* bar = chat.page->messageList()->verticalScrollBar();
    // Advancing fixture time lets the list reach its opening position at the end before the scroll
    // bar is read.
    f.advance(400);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // A reader not at the end sits at a third of the range, far enough from the end not to count
    // as there.
    const int reading = atEnd ? bar->maximum() : bar->maximum() / 3;
    bar->setValue(reading);

    const boost::json::array next = withMessage ? helpMessages({31}) : boost::json::array{};
    f.service().on("GET", kChatRoute, Answer::json(200, boost::json::object{{"messages", next}}));
    f.advance(5000);
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kChatRoute) == 1; }));
    QVERIFY(f.waitForAnswers());
    // The time advance and the settle let any follow to the end finish before the position is
    // compared.
    f.advance(400);
    kit_test::settle();
    // messages() size is compared as std::size_t, hence the cast.
    QCOMPARE(chat.page->messages().size(), std::size_t(withMessage ? 31 : 30));
    if (atEnd) QCOMPARE(bar->value(), bar->maximum());
    else QCOMPARE(bar->value(), reading);
    if (withMessage) QVERIFY(bar->maximum() > 0);
}

// A long history builds the bubbles near the end it opens at; the reader who goes to the top
// finds the welcome there.
void SupportChatTest::aLongHistoryBuildsWhatShows() {
    QList<qint64> history;
    for (qint64 id = 1; id <= 500; ++id) history << id;
    OpenChat chat(openingAnswer(helpMessages(history)));
    auto& f = chat.f;
    auto* list = chat.page->messageList();
    f.advance(400);
    kit_test::settle();
    QCOMPARE(chat.page->messages().size(), std::size_t(500));
    // 501 places: the welcome plus 500 messages, though most have no widget yet.
    QCOMPARE(list->count(), 501);
    // built() counts the places with widgets. Between 5 and 100 means only those near the end were
    // built. QVERIFY2 prints the count on failure.
    QVERIFY2(list->built() > 5 && list->built() < 100, qPrintable(QString::number(list->built())));
    QScrollBar* bar = list->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    // Place 500 is the last message, where the list opens, so its widget exists.
    QVERIFY(list->widgetOf(500));

    bar->setValue(0);
    kit_test::settle();
    // Scrolling to the top builds place 0, while the total built stays under 100.
    QVERIFY(list->widgetOf(0));
    QCOMPARE(bubbleAt(list, 0)->body(), QStringLiteral("Hi! Ask me anything about the till."));
    QVERIFY(list->built() < 100);
}

// A theme change restyles the bubbles on show; the next one comes in the new theme.
void SupportChatTest::themeChangeRestylesTheBubbles() {
    OpenChat chat(openingAnswer({helpMessage(1, "assistant", "Hello")}));
    auto& f = chat.f;
    auto* list = chat.page->messageList();
    // The background in the light look, kept to check that switching back restores it.
    const QColor light = bubbleAt(list, 1)->look().background;
    // Switching to the dark look restyles the existing bubble to the current theme's
    // surfaceContainerHighest.
    support_ui_test::applyLook(true);
    QCOMPARE(bubbleAt(list, 1)->look().background, ui::currentTheme().scheme.surfaceContainerHighest);
    QVERIFY(bubbleAt(list, 1)->look().background != light);
    f.service().on("GET", kChatRoute,
                   Answer::json(200, boost::json::object{{"messages", boost::json::array{helpMessage(2, "assistant", "Hi")}}}));
    f.advance(5000);
    QVERIFY(f.waitFor([&] { return chat.page->messages().size() == 2; }));
    // A bubble added after the switch comes straight in the dark look.
    QCOMPARE(bubbleAt(list, 2)->look().background, ui::currentTheme().scheme.surfaceContainerHighest);
    // Switching back also restores the light look for the tests that follow.
    support_ui_test::applyLook(false);
    QCOMPARE(bubbleAt(list, 1)->look().background, light);
}

void SupportChatTest::whatsAppLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    QTest::newRow("a web link") << QStringLiteral("https://wa.me/15550001111") << true;
    // Schemes other than web links are not handed to the system, and a toast is shown instead.
    QTest::newRow("a script is not handed on") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("a local file is not handed on") << QStringLiteral("file:///etc/passwd") << false;
}

void SupportChatTest::whatsAppLink() {
    QFETCH(QString, link);
    QFETCH(bool, opens);
    UrlCatcher catcher;
    // The system URL launcher is registered so pressing the link reaches QDesktopServices.
    platform::registry().set<platform::UrlLauncher>(platform::makeSystemUrlLauncher());
    // Each of the three schemes is routed to the catcher, so a URL that is handed on is recorded,
    // not opened.
    for (const char* scheme : {"https", "javascript", "file"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    auto answer = openingAnswer();
    answer["whatsapp"] = kit::json::fromQString(link);
    OpenChat chat(answer);
    QVERIFY(kit_test::press(chat.page, QStringLiteral("WhatsApp us")));
    // Handlers and launcher are removed before the checks, so a failing comparison below does not
    // leave them registered for later tests.
    for (const char* scheme : {"https", "javascript", "file"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    platform::registry().reset<platform::UrlLauncher>();
    if (opens) {
        QCOMPARE(catcher.opened, (QList<QUrl>{QUrl(link)}));
    } else {
        QVERIFY(catcher.opened.isEmpty());
        QCOMPARE(chat.f.message(), QStringLiteral("This link cannot be opened."));
    }
}

void SupportChatTest::pollingStopsWhenThePageCloses() {
    SupportUiFixture f;
    f.start();
    f.service().on("GET", kChatRoute, Answer::json(200, openingAnswer()));
    // A plain widget is shown as the root, and the page is pushed on the host, so "Back" can pop
    // and destroy it.
    f.show(new QWidget);
    // The QPointer becomes null when the page is deleted, which the check after "Back" relies on.
    QPointer<SupportChatScreen> page = new SupportChatScreen(f.container());
    f.host->push(page);
    QVERIFY(f.waitFor([&] { return page->isLoaded(); }));
    f.advance(5000);
    // Two requests: the opening load and one poll. No clearRequests ran here.
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kChatRoute) == 2; }));
    kit_test::settle();

    QVERIFY(kit_test::press(page, QStringLiteral("Back")));
    // Completes the pop, so the page is destroyed before the clock moves on.
    f.finishAnimations();
    QVERIFY(page.isNull());
    // 20000 ms would cover four polls at the 5000 ms step used throughout. The count stays at 2.
    f.advance(20000);
    kit_test::settle();
    QCOMPARE(f.service().count("GET", kChatRoute), 2);
}

void SupportChatTest::snapshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void SupportChatTest::snapshots() {
    QFETCH(bool, dark);
    // The fixture starts in the dark or light look, and the snapshot names carry the matching
    // suffix.
    SupportUiFixture f(dark);
    f.start();
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");

    // A request that never gets an answer keeps the page in its loading state for the first
    // snapshot.
    f.service().on("GET", kChatRoute, Answer::hang());
    auto* loading = f.show(new SupportChatScreen(f.container()));
    kit_test::settle();
    kit_test::snapshot(&f.window, f.window.size(), QStringLiteral("support_chat-loading") + suffix);
    Q_UNUSED(loading);

    // A 503 opening shows the error view with the answer's message.
    f.service().on("GET", kChatRoute, Answer::json(503, boost::json::object{{"message", "The help desk is closed for a moment."}}));
    auto* failed = f.show(new SupportChatScreen(f.container()));
    QVERIFY(f.waitFor([&] { auto* e = failed->findChild<ErrorView*>(); return e && e->isVisible(); }));
    kit_test::snapshot(&f.window, f.window.size(), QStringLiteral("support_chat-error") + suffix);

    boost::json::array messages{
        helpMessage(1, "customer", "How do I give a discount on one item?"),
        helpMessage(2, "assistant", "Tap the item in the cart, then choose Discount and enter a percent or an amount. "
                                    "Discounts above your limit need a manager's approval."),
        helpMessage(3, "customer", "Thanks!"),
    };
    // An assistant chat with a person offered, so the highlighted button appears in the snapshot.
    f.service().on("GET", kChatRoute, Answer::json(200, openingAnswer(messages, true)));
    auto* assistant = f.show(new SupportChatScreen(f.container()));
    QVERIFY(f.waitFor([&] { return assistant->isLoaded(); }));
    f.advance(400);
    kit_test::snapshot(&f.window, f.window.size(), QStringLiteral("support_chat-assistant") + suffix);

    boost::json::object person = openingAnswer(messages);
    // With a person on the chat the subtitle, the labels and the "# Questions" chip differ from
    // the assistant chat.
    person["conversation"] = boost::json::object{{"with_person", true}, {"reference", "SUP-12"}};
    person["messages"].as_array().push_back(helpMessage(4, "system", "Grace joined the chat."));
    person["messages"].as_array().push_back(helpMessage(5, "agent", "Hi, I'm Grace. Which item is it?", "Grace"));
    f.service().on("GET", kChatRoute, Answer::json(200, person));
    auto* withPerson = f.show(new SupportChatScreen(f.container()));
    QVERIFY(f.waitFor([&] { return withPerson->isLoaded(); }));
    f.advance(400);
    kit_test::snapshot(&f.window, f.window.size(), QStringLiteral("support_chat-person") + suffix);

    // A message the service did not take stays, marked, with "Send again".
    f.service().on("POST", QStringLiteral("support/chat/messages"), Answer::json(503, boost::json::object{{"message", "Try later."}}));
    withPerson->input()->setText(QStringLiteral("It is the blue mug."));
    QVERIFY(kit_test::press(withPerson, QStringLiteral("Send")));
    // Waits until the answer is handled and the failed message sits in unsent().
    QVERIFY(f.waitFor([&] { return !withPerson->isSending() && !withPerson->unsent().empty(); }));
    f.advance(400);
    kit_test::snapshot(&f.window, f.window.size(), QStringLiteral("support_chat-not_sent") + suffix);
    // Restores the light look, so a dark row does not carry into other tests.
    support_ui_test::applyLook(false);
}

// Registers SupportChatTest with the test registry. The .moc include below supplies the Q_OBJECT
// code for the classes in this file.
MOXA_TEST(SupportChatTest);
#include "tst_support_chat.moc"
