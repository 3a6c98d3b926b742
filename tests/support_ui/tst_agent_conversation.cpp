/*
 * Tests the agent console's conversation page against the fake service. The page loads
 * conversation 12 with the agent's own token, and each 5000 ms advance of the fake clock makes it
 * poll for messages after the last one it holds. Actions run from a menu sheet, and replies and
 * notes go through the composer. Most tests open the page through OpenConversation, re-register
 * the routes they need, drive the clock, and use a Hold to keep an answer pending while they check
 * the busy state. The snapshots render the page in the light and dark looks and then restore the
 * light one.
 */
#include "app/features/support_agent/agent_conversation_screen.h"
#include "app/widgets/error_view.h"
#include "kit/format/format.h"
#include "kit/overlay/modal.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/progress_ring.h"
#include "support_ui_fixture.h"
#include "test_registry.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

using kit_test::Answer;
using support_ui_test::bubbleAt;
using support_ui_test::SupportUiFixture;

// One private slot per behaviour; each slot ending in _data feeds rows to the slot of the same
// name without that ending.
class AgentConversationTest : public QObject {
    Q_OBJECT
private slots:
    void pollsForMessagesAfterTheLastOne();
    void scrollsOnlyWhenMessagesCame();
    void aPollAskedBeforeAnActionIsDropped();
    void aReplyTypedMeanwhileIsKept_data();
    void aReplyTypedMeanwhileIsKept();
    void errorPanelBeforeTheFirstAnswer();
    void menuEntries_data();
    void menuEntries();
    void actionsFromTheMenu_data();
    void actionsFromTheMenu();
    void replyingAndNotes_data();
    void replyingAndNotes();
    void busyWhileReplying();
    void bubbles_data();
    void bubbles();
    void details();
    void pollingStopsWhenThePageCloses();
    void closedWhileAReplyRuns();
    void snapshots();
};

namespace {

// Conversation 12's own route; the actions post to it with "/reply", "/note", "/assign", "/status"
// or "/assistant" appended.
const QString kConversationRoute = QStringLiteral("support/agent/conversations/12");

// A conversation that waits for a person, has nobody assigned and has the assistant running; tests
// overwrite single fields of it. For this state the menu offers take, resolve, close and stop the
// assistant.
boost::json::object consoleConversation() {
    return {{"who", "Ada Obi"},
            {"reference", "SUP-12"},
            {"status", "awaiting_human"},
            {"status_label", "Waiting for a person"},
            {"assigned_to_me", false},
            {"assignee", nullptr},
            {"ai_paused", false},
            {"channel", "In-app"}};
}

// One message as the console sends it; bubbles and snapshots add "author" and "time" to such
// objects themselves.
boost::json::object consoleMessage(qint64 id, const char* from, const char* body) {
    return {{"id", id}, {"from", from}, {"body", body}};
}

// Each id becomes the same customer message, so polling tests can tell messages apart by id only.
boost::json::array consoleMessages(std::initializer_list<qint64> ids) {
    boost::json::array list;
    for (qint64 id : ids) list.push_back(consoleMessage(id, "customer", "Hello?"));
    return list;
}

// The body of a conversation GET: the conversation's state beside the list of messages.
boost::json::object conversationAnswer(boost::json::array messages, boost::json::object conversation = consoleConversation()) {
    return {{"conversation", std::move(conversation)}, {"messages", std::move(messages)}};
}

// Opens conversation 12 in a fresh fixture with a restored agent, so each test starts with the
// page loaded and an empty request log.
struct OpenConversation {
    SupportUiFixture f;
    AgentConversationScreen* page = nullptr;

    // The first GET is answered with first; waiting until the page holds a conversation makes sure
    // that answer was applied. The QVERIFY sits in a lambda so that its bare return leaves only
    // the lambda; the failure is still recorded. Clearing the requests afterwards lets later
    // counts start from zero.
    explicit OpenConversation(boost::json::object first, bool dark = false) : f(dark) {
        f.start(true);
        f.service().on("GET", kConversationRoute, Answer::json(200, first));
        page = f.show(new AgentConversationScreen(f.container(), 12));
        [&] { QVERIFY(f.waitFor([&] { return page->conversation().has_value(); })); }();
        kit_test::settle();
        f.service().clearRequests();
    }
    QList<qint64> ids() const {
        QList<qint64> list;
        for (const auto& m : page->messages()) list << m.id;
        return list;
    }
    // Opens the menu and answers the texts of its entries.
    QStringList openMenu() {
        QStringList texts;
        // Nothing was pressed: an empty list, which no expected list of entries equals.
        if (!kit_test::press(page, QStringLiteral("Menu"))) return texts;
        // The sheet has to finish its entrance before its buttons are visible.
        f.finishAnimations();
        // Only visible buttons inside a modal count, and the sheet's own close button is left out,
        // so the list holds the entries in the order findChildren finds them.
        for (auto* button : f.window.findChildren<QPushButton*>())
            if (button->isVisible() && kit::Modal::of(button) && button->accessibleName() != QStringLiteral("Close sheet"))
                texts << button->accessibleName();
        return texts;
    }
};

}  // namespace

// Uses a handler in place of a fixed answer so each poll can be answered from its own "after"
// value.
void AgentConversationTest::pollsForMessagesAfterTheLastOne() {
    SupportUiFixture f;
    f.start(true);
    f.service().on("GET", kConversationRoute, [](const kit_test::Request& request) {
        const qint64 after = request.queryValue(QStringLiteral("after")).toLongLong();
        // The service sends the last message again with the new ones.
        if (after == 0) return Answer::json(200, conversationAnswer(consoleMessages({1, 2})));
        // Worked case: the first load holds 1 and 2; the poll with after=2 gets 2 and 3, and only
        // 3 is added, making 3 messages; after=3 then gets 3 and 4, making 4. A page that kept the
        // repeated message would show duplicate ids.
        return Answer::json(200, conversationAnswer(consoleMessages({after, after + 1})));
    });
    auto* page = f.show(new AgentConversationScreen(f.container(), 12));
    QVERIFY(f.waitFor([&] { return page->messages().size() == 2; }));
    const auto first = f.service().requests("GET", kConversationRoute).value(0);
    QCOMPARE(first.queryValue(QStringLiteral("after")), QStringLiteral("0"));
    // The conversation is fetched with the agent client: the agent's bearer token and none of the
    // business client's branch header.
    QCOMPARE(first.header("Authorization"), QByteArray("Bearer agent-token"));
    QVERIFY(!first.hasHeader("X-Branch-Id"));
    QCOMPARE(page->topBar()->title(), QStringLiteral("Ada Obi"));
    // The subtitle joins the reference and the status label with " · ".
    QCOMPARE(page->topBar()->subtitle(), QStringLiteral("SUP-12 · Waiting for a person"));

    f.advance(5000);
    QVERIFY(f.waitFor([&] { return page->messages().size() == 3; }));
    QCOMPARE(f.service().requests("GET", kConversationRoute).value(1).queryValue(QStringLiteral("after")), QStringLiteral("2"));
    f.advance(5000);
    QVERIFY(f.waitFor([&] { return page->messages().size() == 4; }));
    QCOMPARE(f.service().requests("GET", kConversationRoute).value(2).queryValue(QStringLiteral("after")), QStringLiteral("3"));
    QList<qint64> ids;
    for (const auto& m : page->messages()) ids << m.id;
    QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4}));
    // One row in the list for each held message, so repeated messages did not add rows.
    QCOMPARE(page->messageList()->count(), 4);
}

void AgentConversationTest::scrollsOnlyWhenMessagesCame() {
    boost::json::array many;
    // Thirty long messages make the list taller than the 800-pixel window, so the bar has room to
    // move.
    for (qint64 id = 1; id <= 30; ++id) many.push_back(consoleMessage(id, "customer", "Are you there? I have a question."));
    OpenConversation c(conversationAnswer(many));
    auto& f = c.f;
    QScrollBar* bar = c.page->messageList()->verticalScrollBar();
    // Advances the fake clock before reading the bar, so a scroll that the clock drives has
    // already run.
    f.advance(400);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // Registers the next answer, lets a poll run, and waits until the page holds held messages and
    // both clients have delivered every answer. Clearing the requests afterwards makes the next
    // call's count of at least one GET mean a new poll.
    const auto poll = [&](boost::json::array messages, std::size_t held) {
        f.service().on("GET", kConversationRoute, Answer::json(200, conversationAnswer(std::move(messages))));
        f.advance(5000);
        QVERIFY(f.waitFor([&] { return f.service().count("GET", kConversationRoute) >= 1 && c.page->messages().size() == held; }));
        QVERIFY(f.waitForAnswers());
        kit_test::settle();
        f.service().clearRequests();
    };

    // Nothing new: the agent stays at the end.
    poll({}, 30);
    QCOMPARE(bar->value(), bar->maximum());

    // A message comes while the agent reads further up: the list stays where the agent is.
    bar->setValue(0);
    // The agent is at the top when message 31 comes; the bar must stay at 0, not jump to the end.
    poll(consoleMessages({31}), 31);
    QCOMPARE(bar->value(), 0);

    // Back at the end, messages (held ones too) keep the agent there.
    bar->setValue(bar->maximum());
    // 31 is repeated and 32 is new, so 32 messages are held; the row of 31 must still have its
    // widget.
    poll(consoleMessages({31, 32}), 32);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(c.page->messageList()->widgetOf(31));
}

// A poll asked before an action and answered after the action's reload is dropped: the menu does
// not offer the step that was just taken.
void AgentConversationTest::aPollAskedBeforeAnActionIsDropped() {
    // Shows that an answer from before an action cannot undo what the action's reload showed.
    OpenConversation c(conversationAnswer(consoleMessages({1})));
    auto& f = c.f;
    auto late = kit_test::Hold::make();
    auto mine = consoleConversation();
    mine["assigned_to_me"] = true;
    mine["assignee"] = "Grace";
    // Counts GETs after opening: the first is the poll, held back, and the second is the reload
    // after the assign, which answers with the conversation assigned to Grace.
    int loads = 0;
    f.service().on("GET", kConversationRoute, [&](const kit_test::Request&) {
        ++loads;
        if (loads == 1) return Answer::json(200, conversationAnswer({})).heldBy(late);  // the poll, before the step
        return Answer::json(200, conversationAnswer({}, mine));
    });
    f.service().on("POST", kConversationRoute + QStringLiteral("/assign"), Answer::json(200, boost::json::object{}));
    // Fires the poll; waiting for the held request makes sure it was asked before the menu is
    // used.
    f.advance(5000);
    QVERIFY(late->waitForRequest());

    QVERIFY(c.openMenu().contains(QStringLiteral("Take this chat")));
    QVERIFY(kit_test::press(&f.window, QStringLiteral("Take this chat")));
    QVERIFY(f.waitFor([&] { return loads == 2 && !c.page->isBusy(); }));
    QVERIFY(c.page->conversation()->assignedToMe);
    // The held poll now answers with the old, unassigned state; the page must drop it and stay
    // assigned.
    late->release();
    QVERIFY(f.waitForAnswers());
    kit_test::settle();
    QVERIFY(c.page->conversation()->assignedToMe);
    f.finishAnimations();
    // Take is gone and "Put back in the queue" is offered, as in the "mine" row of menuEntries.
    QCOMPARE(c.openMenu(), (QStringList{QStringLiteral("Put back in the queue"), QStringLiteral("Resolve"), QStringLiteral("Close"),
                                        QStringLiteral("Stop the assistant")}));
}

// Each row sets the composer while the reply is held, then checks what is left after the answer.
void AgentConversationTest::aReplyTypedMeanwhileIsKept_data() {
    QTest::addColumn<QString>("typed");  // the composer when the answer comes; "%1" is the sent text
    QTest::addColumn<QString>("kept");
    // Untouched composer: the sent text is removed, leaving it empty. Text after the sent one:
    // only that trailing part stays. Edited text: all of it stays.
    QTest::newRow("untouched: emptied") << QStringLiteral("%1") << QString();
    QTest::newRow("a second reply typed after it stays") << QStringLiteral("%1\nAnd one more thing.")
                                                         << QStringLiteral("And one more thing.");
    QTest::newRow("the sent text edited: all stays") << QStringLiteral("On it, Ada.") << QStringLiteral("On it, Ada.");
    QTest::newRow("emptied meanwhile") << QString() << QString();
}

void AgentConversationTest::aReplyTypedMeanwhileIsKept() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    OpenConversation c(conversationAnswer(consoleMessages({1})));
    auto& f = c.f;
    const QString route = kConversationRoute + QStringLiteral("/reply");
    auto hold = kit_test::Hold::make();
    // The reply is held so the composer can change between the press and the answer.
    f.service().on("POST", route, Answer::json(200, boost::json::object{}).heldBy(hold));
    f.service().on("GET", kConversationRoute, Answer::json(200, conversationAnswer(consoleMessages({2}))));
    const QString sent = QStringLiteral("On it.");
    c.page->composer()->setText(sent);
    QVERIFY(kit_test::press(c.page, QStringLiteral("Send")));
    QVERIFY(hold->waitForRequest());
    // Rows with "%1" put the sent text in; the others are used as they are.
    c.page->composer()->setText(typed.contains(QStringLiteral("%1")) ? typed.arg(sent) : typed);
    hold->release();
    QVERIFY(f.waitFor([&] { return !c.page->isBusy(); }));
    QCOMPARE(c.page->composer()->text(), kept);
    // The posted body is the text at the moment Send was pressed, whatever the composer holds
    // later.
    QCOMPARE(f.service().requests("POST", route).value(0).jsonObject().at("body"), "On it.");
}

void AgentConversationTest::errorPanelBeforeTheFirstAnswer() {
    SupportUiFixture f;
    f.start(true);
    // Three answers for one route: the test expects 404 for the first load, 200 for Try again and
    // 500 for the next poll, in that order.
    f.service().on("GET", kConversationRoute, Answer::json(404, boost::json::object{}));
    f.service().on("GET", kConversationRoute, Answer::json(200, conversationAnswer(consoleMessages({1}))));
    f.service().on("GET", kConversationRoute, Answer::json(500, boost::json::object{}));
    auto* page = f.show(new AgentConversationScreen(f.container(), 12));
    ErrorView* error = nullptr;
    // Assigns error inside the condition so the checks below can read the panel that was found.
    QVERIFY(f.waitFor([&] { return (error = page->findChild<ErrorView*>()) && error->isVisible(); }));
    QCOMPARE(error->message(), QStringLiteral("That could not be found."));
    // Without a loaded conversation the title is the generic "Chat" and the menu is hidden.
    QCOMPARE(page->topBar()->title(), QStringLiteral("Chat"));
    QVERIFY(!page->menuButton()->isVisible());

    QVERIFY(kit_test::press(page, QStringLiteral("Try again")));
    QVERIFY(f.waitFor([&] { return page->conversation().has_value(); }));
    QVERIFY(page->menuButton()->isVisible());
    // A failed poll afterwards changes nothing on screen.
    f.advance(5000);
    // The fixture cleared the log before the page opened, so three GETs are the failed load, the
    // retry and the failed poll.
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kConversationRoute) == 3; }));
    kit_test::settle();
    QVERIFY(!support_ui_test::showsError(page));
    // The message from the successful retry is still shown after the failed poll.
    QCOMPARE(page->messages().size(), std::size_t(1));
}

// Rows read as rules: take shows whenever the chat is not the agent's own; put back in the queue
// shows only when someone is assigned; resolve and close show unless the chat is closed or
// resolved, where reopen shows instead; a paused assistant changes stop into "Let the assistant
// answer again".
void AgentConversationTest::menuEntries_data() {
    QTest::addColumn<bool>("mine");
    QTest::addColumn<QString>("assignee");  // empty for none
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QStringList>("entries");
    const QString take = QStringLiteral("Take this chat");
    const QString queue = QStringLiteral("Put back in the queue");
    const QString resolve = QStringLiteral("Resolve");
    const QString close = QStringLiteral("Close");
    const QString stop = QStringLiteral("Stop the assistant");
    QTest::newRow("unassigned") << false << QString() << QStringLiteral("awaiting_human") << false
                                << QStringList{take, resolve, close, stop};
    QTest::newRow("another agent's") << false << QStringLiteral("Sam") << QStringLiteral("open") << false
                                     << QStringList{take, queue, resolve, close, stop};
    QTest::newRow("mine") << true << QStringLiteral("Grace") << QStringLiteral("open") << false
                          << QStringList{queue, resolve, close, stop};
    QTest::newRow("closed") << false << QString() << QStringLiteral("closed") << false
                            << QStringList{take, QStringLiteral("Reopen"), stop};
    QTest::newRow("resolved, assistant stopped")
        << true << QString() << QStringLiteral("resolved") << true
        << QStringList{QStringLiteral("Reopen"), QStringLiteral("Let the assistant answer again")};
}

void AgentConversationTest::menuEntries() {
    QFETCH(bool, mine);
    QFETCH(QString, assignee);
    QFETCH(QString, status);
    QFETCH(bool, paused);
    QFETCH(QStringList, entries);
    auto conversation = consoleConversation();
    conversation["assigned_to_me"] = mine;
    // An empty assignee in a row means JSON null, as an unassigned conversation sends it.
    conversation["assignee"] = assignee.isEmpty() ? boost::json::value(nullptr) : boost::json::value(kit::json::fromQString(assignee));
    conversation["status"] = kit::json::fromQString(status);
    conversation["ai_paused"] = paused;
    OpenConversation c(conversationAnswer({}, conversation));
    QCOMPARE(c.openMenu(), entries);
}

// The conversation column puts the state in which the entry is offered: queue needs an assignee,
// reopen a closed status, resume a paused assistant. The "refused" row leaves done empty, which
// turns its POST into a 409.
void AgentConversationTest::actionsFromTheMenu_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("conversation");  // changes to the conversation, as JSON
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("done");
    QTest::newRow("take") << QStringLiteral("Take this chat") << QStringLiteral("{}") << QStringLiteral("assign")
                          << QStringLiteral("{\"to\":\"me\"}") << QStringLiteral("It is yours now.");
    QTest::newRow("queue") << QStringLiteral("Put back in the queue") << QStringLiteral("{\"assignee\":\"Sam\"}")
                           << QStringLiteral("assign") << QStringLiteral("{\"to\":\"nobody\"}") << QStringLiteral("Back in the queue.");
    QTest::newRow("resolve") << QStringLiteral("Resolve") << QStringLiteral("{}") << QStringLiteral("status")
                             << QStringLiteral("{\"status\":\"resolved\"}") << QStringLiteral("Resolved.");
    QTest::newRow("close") << QStringLiteral("Close") << QStringLiteral("{}") << QStringLiteral("status")
                           << QStringLiteral("{\"status\":\"closed\"}") << QStringLiteral("Closed.");
    QTest::newRow("reopen") << QStringLiteral("Reopen") << QStringLiteral("{\"status\":\"closed\"}") << QStringLiteral("status")
                            << QStringLiteral("{\"status\":\"awaiting_human\"}") << QStringLiteral("Reopened.");
    QTest::newRow("stop the assistant") << QStringLiteral("Stop the assistant") << QStringLiteral("{}")
                                        << QStringLiteral("assistant") << QStringLiteral("{\"resume\":false}")
                                        << QStringLiteral("The assistant stopped.");
    QTest::newRow("resume the assistant") << QStringLiteral("Let the assistant answer again") << QStringLiteral("{\"ai_paused\":true}")
                                          << QStringLiteral("assistant") << QStringLiteral("{\"resume\":true}")
                                          << QStringLiteral("The assistant answers again.");
    QTest::newRow("refused") << QStringLiteral("Take this chat") << QStringLiteral("{}") << QStringLiteral("assign")
                             << QStringLiteral("{\"to\":\"me\"}") << QString();
}

void AgentConversationTest::actionsFromTheMenu() {
    QFETCH(QString, entry);
    QFETCH(QString, conversation);
    QFETCH(QString, route);
    QFETCH(QString, body);
    QFETCH(QString, done);
    auto state = consoleConversation();
    const auto changes = kit::json::parse(conversation.toUtf8());
    // Each key of the row's object replaces the same key of the base conversation.
    for (const auto& change : changes.as_object()) state[change.key()] = change.value();
    OpenConversation c(conversationAnswer(consoleMessages({1}), state));
    auto& f = c.f;
    const QString actionRoute = kConversationRoute + u'/' + route;
    const bool refused = done.isEmpty();
    auto hold = kit_test::Hold::make();
    // A refusal answers at once with a message; a success is held so the busy state can be checked
    // while it runs.
    if (refused) f.service().on("POST", actionRoute, Answer::json(409, boost::json::object{{"message", "Someone else took it."}}));
    else f.service().on("POST", actionRoute, Answer::json(200, boost::json::object{{"ok", true}}).heldBy(hold));
    // The reload after a successful action brings message 2, so the page should hold two messages
    // afterwards.
    f.service().on("GET", kConversationRoute, Answer::json(200, conversationAnswer(consoleMessages({2}), state)));

    QVERIFY(c.openMenu().contains(entry));
    QVERIFY(kit_test::press(&f.window, entry));
    if (!refused) {
        // While it runs the menu is out of reach.
        QVERIFY(hold->waitForRequest());
        QVERIFY(c.page->isBusy());
        QVERIFY(!c.page->menuButton()->isEnabled());
        hold->release();
    }
    QVERIFY(f.waitFor([&] { return f.service().count("POST", actionRoute) == 1 && !c.page->isBusy(); }));
    // The body is compared as raw text, so key order and spacing matter too.
    QCOMPARE(QString::fromUtf8(f.service().requests("POST", actionRoute).value(0).body), body);
    if (refused) {
        QCOMPARE(f.message(), QStringLiteral("Someone else took it."));
        // Nothing loads again after a refusal.
        QCOMPARE(f.service().count("GET", kConversationRoute), 0);
    } else {
        QCOMPARE(f.message(), done);
        // Exactly one reload follows a successful action.
        QCOMPARE(f.service().count("GET", kConversationRoute), 1);
        QCOMPARE(c.page->messages().size(), std::size_t(2));
    }
    // Whether the action worked or not, the menu can be used again.
    QVERIFY(c.page->menuButton()->isEnabled());
}

// 422 stands for a reply the service refuses with a field error.
void AgentConversationTest::replyingAndNotes_data() {
    QTest::addColumn<bool>("note");
    QTest::addColumn<int>("status");
    QTest::newRow("a reply") << false << 200;
    QTest::newRow("a note") << true << 200;
    QTest::newRow("a refused reply") << false << 422;
}

void AgentConversationTest::replyingAndNotes() {
    QFETCH(bool, note);
    QFETCH(int, status);
    OpenConversation c(conversationAnswer(consoleMessages({1})));
    auto& f = c.f;
    // Notes and replies post the same body to different routes.
    const QString route = kConversationRoute + (note ? QStringLiteral("/note") : QStringLiteral("/reply"));
    if (status == 200) f.service().on("POST", route, Answer::json(200, boost::json::object{}));
    else f.service().on("POST", route, Answer::json(status, boost::json::object{{"errors", {{"body", {"The customer left."}}}}}));
    f.service().on("GET", kConversationRoute, Answer::json(200, conversationAnswer(consoleMessages({2}))));
    if (note) {
        // "Internal note" switches the composer; the placeholder and send tooltip show which mode
        // it is in.
        QVERIFY(kit_test::press(c.page, QStringLiteral("Internal note")));
        QVERIFY(c.page->noteMode());
        QCOMPARE(c.page->composer()->editor()->placeholderText(), QStringLiteral("Note for the team (the customer never sees it)"));
        QCOMPARE(c.page->sendButton()->toolTip(), QStringLiteral("Add note"));
    } else {
        QCOMPARE(c.page->composer()->editor()->placeholderText(), QStringLiteral("Reply to the customer"));
        QCOMPARE(c.page->sendButton()->toolTip(), QStringLiteral("Send"));
    }
    // Spaces alone are not sent.
    c.page->composer()->setText(QStringLiteral("   "));
    QVERIFY(kit_test::press(c.page, note ? QStringLiteral("Add note") : QStringLiteral("Send")));
    kit_test::settle();
    QCOMPARE(f.service().count("POST", route), 0);

    // Leading and trailing spaces are trimmed before sending, and the newline inside is kept, as
    // the expected body shows.
    c.page->composer()->setText(QStringLiteral("  I have refunded the second charge.\nIt shows in 3 days. "));
    QVERIFY(kit_test::press(c.page, note ? QStringLiteral("Add note") : QStringLiteral("Send")));
    QVERIFY(f.waitFor([&] { return f.service().count("POST", route) == 1 && !c.page->isBusy(); }));
    QCOMPARE(kit::json::write(f.service().requests("POST", route).value(0).jsonObject()),
             kit::json::write(boost::json::object{{"body", "I have refunded the second charge.\nIt shows in 3 days."}}));
    if (status == 200) {
        QCOMPARE(c.page->composer()->text(), QString());
        QCOMPARE(f.message(), QString());  // a reply needs no confirmation
        QCOMPARE(c.page->messages().size(), std::size_t(2));
    } else {
        // On a refusal the composer keeps the exact text, untrimmed, so the agent can try again.
        QCOMPARE(c.page->composer()->text(), QStringLiteral("  I have refunded the second charge.\nIt shows in 3 days. "));
        QCOMPARE(f.message(), QStringLiteral("The customer left."));
    }
}

void AgentConversationTest::busyWhileReplying() {
    OpenConversation c(conversationAnswer(consoleMessages({1})));
    auto& f = c.f;
    const QString route = kConversationRoute + QStringLiteral("/reply");
    auto hold = kit_test::Hold::make();
    // The reply stays pending until release, so the busy state can be looked at.
    f.service().on("POST", route, Answer::json(200, boost::json::object{}).heldBy(hold));
    c.page->composer()->setText(QStringLiteral("On it."));
    QVERIFY(kit_test::press(c.page, QStringLiteral("Send")));
    QVERIFY(c.page->isBusy());
    QVERIFY(!c.page->sendButton()->isEnabled());
    // The send button shows a progress ring while busy and hides it again afterwards.
    QVERIFY(c.page->sendButton()->findChild<kit::ui::ProgressRing*>()->isVisible());
    QVERIFY(!c.page->menuButton()->isEnabled());
    // A second press while busy sends nothing more; polls go on meanwhile.
    QVERIFY(hold->waitForRequest());
    // Clicks the button directly, past the disabled state, and fires a poll; the page must still
    // be busy afterwards.
    c.page->sendButton()->click();
    f.advance(5000);
    QVERIFY(c.page->isBusy());
    hold->release();
    QVERIFY(f.waitFor([&] { return !c.page->isBusy(); }));
    QVERIFY(f.waitForAnswers());
    // Only one reply was posted despite the second click.
    QCOMPARE(f.service().count("POST", route), 1);
    QVERIFY(!c.page->sendButton()->findChild<kit::ui::ProgressRing*>()->isVisible());
}

void AgentConversationTest::bubbles_data() {
    QTest::addColumn<QString>("message");  // JSON
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("placement");
    // The expected time is formatted the way the bubble is expected to format it, converting the
    // UTC time to local time, so the row matches in any time zone.
    const QString time = kit::format::date(QDateTime(QDate(2026, 3, 14), QTime(14, 5), Qt::UTC).toLocalTime(), u"h:mm a");
    QTest::newRow("customer") << QStringLiteral("{\"id\":1,\"from\":\"customer\",\"body\":\"Hi\"}") << QStringLiteral("Customer")
                              << int(Qt::AlignLeft);
    // A message without "from" counts as the customer's.
    QTest::newRow("no from: the customer's") << QStringLiteral("{\"id\":1,\"body\":\"Hi\"}") << QStringLiteral("Customer")
                                             << int(Qt::AlignLeft);
    QTest::newRow("assistant") << QStringLiteral("{\"id\":1,\"from\":\"assistant\",\"body\":\"Hello\"}") << QStringLiteral("Assistant")
                               << int(Qt::AlignLeft);
    QTest::newRow("agent with a time") << QStringLiteral("{\"id\":1,\"from\":\"agent\",\"author\":\"Grace\",\"time\":\"2026-03-14T14:05:00Z\"}")
                                       << QStringLiteral("Grace · ") + time << int(Qt::AlignRight);
    QTest::newRow("agent without a name") << QStringLiteral("{\"id\":1,\"from\":\"agent\",\"author\":null}") << QStringLiteral("Agent")
                                          << int(Qt::AlignRight);
    QTest::newRow("note") << QStringLiteral("{\"id\":1,\"from\":\"note\",\"author\":\"Sam\"}") << QStringLiteral("Note · Sam")
                          << int(Qt::AlignRight);
    // A time that does not parse leaves only the label, and a note without an author is labelled
    // as from "Agent".
    QTest::newRow("note without a name, time that does not parse")
        << QStringLiteral("{\"id\":1,\"from\":\"note\",\"time\":\"yesterday\"}") << QStringLiteral("Note · Agent") << int(Qt::AlignRight);
    QTest::newRow("system") << QStringLiteral("{\"id\":1,\"from\":\"system\",\"body\":\"Closed\"}") << QStringLiteral("System")
                            << int(Qt::AlignHCenter);
    // An unknown sender is labelled "System" but placed on the left, unlike a real system message,
    // which is centred.
    QTest::newRow("anything else") << QStringLiteral("{\"id\":1,\"from\":\"bot\"}") << QStringLiteral("System") << int(Qt::AlignLeft);
}

void AgentConversationTest::bubbles() {
    QFETCH(QString, message);
    QFETCH(QString, label);
    QFETCH(int, placement);
    // One message, so the bubble is always at index 0; bubbleAt brings its row into view if
    // needed.
    OpenConversation c(conversationAnswer({kit::json::parse(message.toUtf8())}));
    QCOMPARE(c.page->messageList()->count(), 1);
    QCOMPARE(bubbleAt(c.page->messageList(), 0)->label(), label);
    QCOMPARE(int(bubbleAt(c.page->messageList(), 0)->placement()), placement);
}

void AgentConversationTest::details() {
    auto conversation = consoleConversation();
    // Texts, a number and a null: only the text values reach the summary.
    conversation["details"] = boost::json::object{{"Business", "Corner Shop"}, {"Orders", 14}, {"Location", "Lagos"}, {"Phone", nullptr}};
    OpenConversation c(conversationAnswer({}, conversation));
    // Texts only, in the fixed order, then the channel.
    QCOMPARE(c.page->detailsSummary(), QStringLiteral("Lagos · Corner Shop · In-app"));
    QVERIFY(!c.page->detailsExpanded());
    // Pressing the header, found by its name, expands the details.
    QVERIFY(kit_test::press(c.page, QStringLiteral("detailsHeader")));
    QVERIFY(c.page->detailsExpanded());
    QStringList lines;
    for (auto* label : c.page->findChildren<QLabel*>())
        if (label->isVisible() && label->text().endsWith(QStringLiteral(": "))) lines << label->text();
    QCOMPARE(lines, (QStringList{QStringLiteral("Business: "), QStringLiteral("Orders: "), QStringLiteral("Location: "),
                                 QStringLiteral("Phone: ")}));
    bool numberShown = false;
    // The number 14, left out of the summary, is shown when the details are expanded.
    for (auto* label : c.page->findChildren<QLabel*>()) numberShown |= label->isVisible() && label->text() == QStringLiteral("14");
    QVERIFY(numberShown);

    // No details: no row.
    OpenConversation plain(conversationAnswer({}));
    // Without details the header is not created at all, not merely hidden.
    QVERIFY(!kit_test::findByName(plain.page, QStringLiteral("detailsHeader")));
}

void AgentConversationTest::pollingStopsWhenThePageCloses() {
    SupportUiFixture f;
    f.start(true);
    f.service().on("GET", kConversationRoute, Answer::json(200, conversationAnswer({})));
    // A plain page underneath gives Back somewhere to return to.
    f.show(new QWidget);
    // The QPointer becomes null once the page is deleted, which shows that it closed.
    QPointer<AgentConversationScreen> page = new AgentConversationScreen(f.container(), 12);
    f.host->push(page);
    QVERIFY(f.waitFor([&] { return page->conversation().has_value(); }));
    f.finishAnimations();
    QVERIFY(kit_test::press(page, QStringLiteral("Back")));
    f.finishAnimations();
    QVERIFY(page.isNull());
    // 30 s would be six polls if polling went on; the only GET is the first load.
    f.advance(30'000);
    kit_test::settle();
    QCOMPARE(f.service().count("GET", kConversationRoute), 1);
}

void AgentConversationTest::closedWhileAReplyRuns() {
    SupportUiFixture f;
    f.start(true);
    f.service().on("GET", kConversationRoute, Answer::json(200, conversationAnswer({})));
    const QString route = kConversationRoute + QStringLiteral("/reply");
    auto hold = kit_test::Hold::make();
    f.service().on("POST", route, Answer::json(200, boost::json::object{}).heldBy(hold));
    // As above, a page below lets the conversation close with Back.
    f.show(new QWidget);
    QPointer<AgentConversationScreen> page = new AgentConversationScreen(f.container(), 12);
    f.host->push(page);
    QVERIFY(f.waitFor([&] { return page->conversation().has_value(); }));
    f.finishAnimations();
    page->composer()->setText(QStringLiteral("On it."));
    QVERIFY(kit_test::press(page, QStringLiteral("Send")));
    QVERIFY(page->isBusy());
    QVERIFY(kit_test::press(page, QStringLiteral("Back")));
    f.finishAnimations();
    QVERIFY(page.isNull());
    // The reply's answer arrives for a page that is gone: nothing more is asked or shown.
    QVERIFY(hold->waitForRequest());
    hold->release();
    QVERIFY(f.waitForAnswers());
    // The reply's late answer starts no reload and shows no message.
    QCOMPARE(f.service().count("GET", kConversationRoute), 1);
    QCOMPARE(f.message(), QString());
}

void AgentConversationTest::snapshots() {
    // Each look gets a new OpenConversation, and so a new fixture built with that look.
    for (bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        auto conversation = consoleConversation();
        conversation["assignee"] = "Grace";
        conversation["assigned_to_me"] = true;
        conversation["details"] = boost::json::object{{"Location", "Lagos"}, {"Phone", "+234 800 000 0000"}, {"Business", "Corner Shop"}};
        boost::json::array messages{
            consoleMessage(1, "customer", "My card was charged twice for one sale."),
            boost::json::object{{"id", 2}, {"from", "assistant"}, {"body", "I can help with that. Which sale was it?"}},
            boost::json::object{{"id", 3}, {"from", "system"}, {"body", "Grace took the chat."}},
            boost::json::object{{"id", 4}, {"from", "note"}, {"author", "Grace"}, {"body", "Duplicate charge on the card terminal."}},
            boost::json::object{{"id", 5}, {"from", "agent"}, {"author", "Grace"}, {"time", "2026-03-14T09:41:00"},
                                {"body", "I've refunded the second charge. It shows in 3 days."}},
        };
        OpenConversation c(conversationAnswer(messages, conversation), dark);
        // Lets the clock-driven parts settle before the first picture.
        c.f.advance(400);
        kit_test::snapshot(&c.f.window, c.f.window.size(), QStringLiteral("agent_conversation") + suffix);
        QVERIFY(kit_test::press(c.page, QStringLiteral("Internal note")));
        QVERIFY(kit_test::press(c.page, QStringLiteral("detailsHeader")));
        c.page->composer()->setText(QStringLiteral("Check the terminal log."));
        kit_test::snapshot(&c.f.window, c.f.window.size(), QStringLiteral("agent_conversation-note") + suffix);
        // Opens the menu sheet for the third picture; its entries are not checked here.
        c.openMenu();
        kit_test::snapshot(&c.f.window, c.f.window.size(), QStringLiteral("agent_conversation-menu") + suffix);
    }
    // The theme set by applyLook is global, so the light look is put back for the tests that
    // follow.
    support_ui_test::applyLook(false);
}

MOXA_TEST(AgentConversationTest);
#include "tst_agent_conversation.moc"
