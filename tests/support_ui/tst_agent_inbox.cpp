/*
 * Checks the support agent's inbox page against a scripted service and a clock the fixture moves
 * by hand. OpenInbox opens the page on a first conversations answer and waits until it is shown.
 * Each test then registers further answers, moves the clock or presses controls, and reads back
 * the requests, tiles, chip labels and sign-in state. inboxRow and inboxAnswer build the JSON the
 * service returns. The cases rely on the page polling every 20 seconds of fixture time.
 */
#include "app/features/auth/login_screen.h"
#include "app/features/support_agent/agent_conversation_screen.h"
#include "app/features/support_agent/agent_inbox_screen.h"
#include "app/widgets/error_view.h"
#include "app/widgets/initials_avatar.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/tap_card.h"
#include "support_ui_fixture.h"
#include "test_registry.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

using kit_test::Answer;
using support_ui_test::SupportUiFixture;

// Each private slot is one test case; a slot ending in _data feeds rows to the slot of the same
// name without it.
class AgentInboxTest : public QObject {
    Q_OBJECT
private slots:
    void loadsTheTabAndPolls();
    void chipLabelsCarryTheCounts_data();
    void chipLabelsCarryTheCounts();
    void choosingATab();
    void anAnswerForAnEarlierTabIsDropped();
    void aPollAnsweredAfterANewerOneIsDropped();
    void errorPanelOnlyWhileNothingShows();
    void tiles_data();
    void tiles();
    void aPollChangesOnlyTheTilesThatChanged();
    void openingAConversationAndComingBack();
    void standByAgentIsReloaded();
    void signingOut();
    void signOutThatCannotFinishIsTold();
    void refusedTokenSignsOut();
    void pollingStopsWhenThePageCloses();
    void snapshots();
};

namespace {

// Every tab loads from this one route and names the tab in the "tab" query value.
const QString kConversationsRoute = QStringLiteral("support/agent/conversations");

// One conversation row. The reference is built from the id, so id 4 gives "SUP-4", the text the
// tiles rows expect in their facts.
boost::json::object inboxRow(qint64 id, const char* who, qint64 unread = 0) {
    boost::json::object row{{"id", id},
                            {"unread", unread},
                            {"preview", "My card was charged twice for one sale, can you check?"},
                            {"reference", "SUP-" + std::to_string(id)},
                            {"status_label", "Waiting for a person"},
                            {"channel", "In-app"}};
    // A null pointer is stored as JSON null, which gives the unnamed-customer case in the tiles
    // and snapshots.
    row["who"] = who ? boost::json::value(who) : boost::json::value(nullptr);
    return row;
}

// The default counts give "attention" 2 and "mine" 1, which is why the second chip is pressed as
// "Mine (1)" further down.
boost::json::object inboxAnswer(boost::json::array rows, boost::json::object counts = {{"attention", 2}, {"mine", 1}}) {
    return {{"counts", std::move(counts)}, {"conversations", std::move(rows)}};
}

// Opens the inbox and holds both the fixture and the page for one test.
struct OpenInbox {
    SupportUiFixture f;
    AgentInboxScreen* page = nullptr;

    // `me` is the answer for the agent profile at start; `dark` opens the fixture in the dark look
    // for snapshots.
    explicit OpenInbox(boost::json::object first, kit_test::Answer me = kit_test::Answer::json(200, support_ui_test::agentMe()),
                       bool dark = false)
        : f(dark) {
        f.start(true, me);
        f.service().on("GET", kConversationsRoute, Answer::json(200, first));
        page = f.show(new AgentInboxScreen(f.container()));
        // QVERIFY returns from the function it is in, and a constructor cannot return, so it runs
        // inside a void lambda. On failure only the lambda returns, but QTest has already marked
        // the test failed.
        [&] { QVERIFY(f.waitFor([&] { return page->lastAnswer().has_value(); })); }();
        kit_test::settle();
    }
    QStringList chipLabels() const {
        QStringList labels;
        // The page has four tab chips, indexes 0 to 3, in the order of the bare labels in
        // chipLabelsCarryTheCounts_data.
        for (int i = 0; i < 4; ++i) labels << page->tabChip(i)->text();
        return labels;
    }
    // The tiles on show, top to bottom.
    QList<kit::ui::TapCard*> tiles() const {
        QList<kit::ui::TapCard*> found;
        // Only visible tiles named "conversation-<id>" count, so a tile that is hidden but not yet
        // deleted is left out.
        for (auto* tile : page->findChildren<kit::ui::TapCard*>())
            if (tile->objectName().startsWith(QStringLiteral("conversation-")) && tile->isVisibleTo(page)) found << tile;
        // findChildren follows creation order, not layout, so a tile a poll inserts would come
        // last. Sorting by the tile's top edge in page coordinates gives the order on screen.
        std::sort(found.begin(), found.end(),
                  [this](QWidget* a, QWidget* b) { return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y(); });
        return found;
    }
    QStringList shown() const {
        QStringList names;
        // Each tile's title label, in screen order; aPollChangesOnlyTheTilesThatChanged compares
        // these.
        for (auto* tile : tiles()) names << tile->findChild<kit::ui::ElidedLabel*>(QStringLiteral("tileTitle"))->text();
        return names;
    }
};

}  // namespace

void AgentInboxTest::loadsTheTabAndPolls() {
    OpenInbox inbox(inboxAnswer({inboxRow(1, "Ada"), inboxRow(2, "Ben")}));
    auto& f = inbox.f;
    // value(0) is the opening load, because OpenInbox waited for its answer before this line.
    const auto first = f.service().requests("GET", kConversationsRoute).value(0);
    QCOMPARE(first.queryValue(QStringLiteral("tab")), QStringLiteral("attention"));
    // The agent's own client: its token and no branch.
    QCOMPARE(first.header("Authorization"), QByteArray("Bearer agent-token"));
    QVERIFY(!first.hasHeader("X-Branch-Id"));
    QCOMPARE(inbox.tiles().size(), 2);

    f.service().on("GET", kConversationsRoute, Answer::json(200, inboxAnswer({inboxRow(3, "Cy")})));
    // At 19 s only the opening load has gone out; one more second reaches 20 s and the poll.
    f.advance(19'000);
    kit_test::settle();
    QCOMPARE(f.service().count("GET", kConversationsRoute), 1);
    f.advance(1'000);
    QVERIFY(f.waitFor([&] { return inbox.tiles().size() == 1; }));
    QCOMPARE(f.service().count("GET", kConversationsRoute), 2);
    // The poll's tiles replace the first answer's: two tiles become the single tile for id 3.
    QCOMPARE(inbox.tiles().value(0)->objectName(), QStringLiteral("conversation-3"));
}

void AgentInboxTest::chipLabelsCarryTheCounts_data() {
    // A row with empty text leaves the key out of the answer, so the "no counts" and "null counts"
    // rows are not the same case.
    QTest::addColumn<QString>("counts");  // the answer's "counts" as JSON; empty for none
    QTest::addColumn<QStringList>("labels");
    const QStringList bare{QStringLiteral("Needs a person"), QStringLiteral("Mine"), QStringLiteral("All open"), QStringLiteral("Resolved")};
    QTest::newRow("no counts") << QString() << bare;
    QTest::newRow("null counts") << QStringLiteral("null") << bare;
    // A count of 0 and a count that is absent both leave the chip bare.
    QTest::newRow("zero and missing") << QStringLiteral("{\"attention\":0}") << bare;
    // Only counts above zero are added, as " (n)". "resolved":0 stays bare and "mine" is absent.
    QTest::newRow("above zero") << QStringLiteral("{\"attention\":3,\"open\":12,\"resolved\":0}")
                                << QStringList{QStringLiteral("Needs a person (3)"), QStringLiteral("Mine"),
                                               QStringLiteral("All open (12)"), QStringLiteral("Resolved")};
}

void AgentInboxTest::chipLabelsCarryTheCounts() {
    QFETCH(QString, counts);
    QFETCH(QStringList, labels);
    boost::json::object answer{{"conversations", boost::json::array{}}};
    if (!counts.isEmpty()) answer["counts"] = kit::json::parse(counts.toUtf8());
    OpenInbox inbox(answer);
    QCOMPARE(inbox.chipLabels(), labels);
    // The first chip, "attention", is the tab the page opens on.
    QVERIFY(inbox.page->tabChip(0)->isChecked());
    // No conversations: the empty text.
    QVERIFY(kit_test::findByName(inbox.page, QStringLiteral("emptyInbox")));
}

void AgentInboxTest::choosingATab() {
    OpenInbox inbox(inboxAnswer({inboxRow(1, "Ada")}));
    auto& f = inbox.f;
    auto hold = kit_test::Hold::make();
    // The held answer keeps the request unanswered, so the test can look at the page between the
    // press and the answer.
    f.service().on("GET", kConversationsRoute, Answer::json(200, inboxAnswer({inboxRow(5, "Eve"), inboxRow(6, "Fay")})).heldBy(hold));
    QVERIFY(kit_test::press(inbox.page, QStringLiteral("Mine (1)")));
    // The last answer is forgotten: the list waits for the new tab.
    QCOMPARE(inbox.page->tab(), QStringLiteral("mine"));
    QVERIFY(!inbox.page->lastAnswer());
    QVERIFY(inbox.page->tabChip(1)->isChecked());
    QVERIFY(hold->waitForRequest());
    // The answer is still not in even after the request reached the service, so lastAnswer is
    // still empty.
    QVERIFY(!inbox.page->lastAnswer());
    hold->release();
    QVERIFY(f.waitFor([&] { return inbox.page->lastAnswer().has_value(); }));
    QCOMPARE(f.service().last().queryValue(QStringLiteral("tab")), QStringLiteral("mine"));
    QCOMPARE(inbox.tiles().size(), 2);

    // The chosen chip again loads again.
    QVERIFY(kit_test::press(inbox.page, QStringLiteral("Mine (1)")));
    // Three requests: the opening load, the first press of "Mine" and this second press.
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kConversationsRoute) == 3; }));
    QVERIFY(f.waitFor([&] { return inbox.page->lastAnswer().has_value(); }));
}

void AgentInboxTest::anAnswerForAnEarlierTabIsDropped() {
    OpenInbox inbox(inboxAnswer({inboxRow(1, "Ada")}));
    auto& f = inbox.f;
    auto resolved = kit_test::Hold::make();
    // The answer depends on the tab asked for: only the "resolved" request is held.
    f.service().on("GET", kConversationsRoute, [&](const kit_test::Request& request) {
        if (request.queryValue(QStringLiteral("tab")) == QStringLiteral("resolved"))
            return Answer::json(200, inboxAnswer({inboxRow(9, "Old")})).heldBy(resolved);
        return Answer::json(200, inboxAnswer({inboxRow(5, "Eve")}));
    });
    QVERIFY(kit_test::press(inbox.page, QStringLiteral("Resolved")));
    QVERIFY(resolved->waitForRequest());
    QVERIFY(kit_test::press(inbox.page, QStringLiteral("All open")));
    // Three requests: opening, "resolved" (still held) and "open".
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kConversationsRoute) == 3; }));
    QVERIFY(f.waitFor([&] { return inbox.page->lastAnswer().has_value(); }));
    // Both answers are in, the one for "Resolved" last.
    resolved->release();
    QVERIFY(f.waitForAnswers());
    // The late answer neither switches the tab back nor replaces the tiles of "open".
    QCOMPARE(inbox.page->tab(), QStringLiteral("open"));
    QCOMPARE(inbox.tiles().size(), 1);
    QCOMPARE(inbox.tiles().value(0)->objectName(), QStringLiteral("conversation-5"));
}

// Two polls on their way, the first one answered last: what it found is older than what shows.
void AgentInboxTest::aPollAnsweredAfterANewerOneIsDropped() {
    OpenInbox inbox(inboxAnswer({inboxRow(1, "Ada")}));
    auto& f = inbox.f;
    auto first = kit_test::Hold::make();
    // Counts the polls the handler sees; the first is held, the second answers at once.
    int polls = 0;
    f.service().on("GET", kConversationsRoute, [&](const kit_test::Request&) {
        if (++polls == 1) return Answer::json(200, inboxAnswer({inboxRow(7, "Old")})).heldBy(first);
        return Answer::json(200, inboxAnswer({inboxRow(8, "New")}));
    });
    // The first 20 s starts the poll that is held; the second 20 s starts the one that answers.
    f.advance(20'000);
    QVERIFY(first->waitForRequest());
    f.advance(20'000);
    QVERIFY(f.waitFor([&] { return inbox.tiles().size() == 1 && inbox.tiles().value(0)->objectName() == u"conversation-8"; }));
    first->release();
    QVERIFY(f.waitForAnswers());
    // Both polls reached the service, so the released first answer was received and ignored, not
    // just unsent.
    QCOMPARE(polls, 2);
    QCOMPARE(inbox.tiles().size(), 1);
    QCOMPARE(inbox.tiles().value(0)->objectName(), QStringLiteral("conversation-8"));
}

void AgentInboxTest::errorPanelOnlyWhileNothingShows() {
    SupportUiFixture f;
    f.start(true);
    // The test relies on these three answers being used in this order: a failing first load, a
    // good retry, a failing poll.
    f.service().on("GET", kConversationsRoute, Answer::json(500, boost::json::object{{"message", "Inbox unavailable."}}));
    f.service().on("GET", kConversationsRoute, Answer::json(200, inboxAnswer({inboxRow(1, "Ada")})));
    f.service().on("GET", kConversationsRoute, Answer::json(500, boost::json::object{{"message", "Inbox unavailable."}}));
    auto* page = f.show(new AgentInboxScreen(f.container()));
    ErrorView* error = nullptr;
    // The error panel is looked up again on each check, because it may not exist before the first
    // answer.
    QVERIFY(f.waitFor([&] { return (error = page->findChild<ErrorView*>()) && error->isVisible(); }));
    QCOMPARE(error->message(), QStringLiteral("Inbox unavailable."));

    QVERIFY(kit_test::press(page, QStringLiteral("Try again")));
    QVERIFY(f.waitFor([&] { return page->lastAnswer().has_value(); }));
    QVERIFY(!support_ui_test::showsError(page));

    // A failed poll keeps the rows.
    f.advance(20'000);
    // Three requests: the failed load, the retry and the failed poll.
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kConversationsRoute) == 3; }));
    kit_test::settle();
    QVERIFY(page->lastAnswer().has_value());
    QVERIFY(!support_ui_test::showsError(page));
    QVERIFY(kit_test::findByName(page, QStringLiteral("conversation-1")));
}

void AgentInboxTest::tiles_data() {
    // The text "-" stands for a JSON null name; any other text, even all spaces, is sent as given.
    QTest::addColumn<QString>("who");  // "-" for null
    QTest::addColumn<QString>("business");
    QTest::addColumn<QString>("assignee");
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("facts");
    const QString facts = QStringLiteral("SUP-4 · Waiting for a person · In-app");
    // The avatar letter is upper-cased, "ada" gives "A", but the title keeps the name as sent.
    QTest::newRow("a named customer") << QStringLiteral("ada") << QString() << QString() << 0 << QStringLiteral("A")
                                      << QStringLiteral("ada") << facts;
    // A null name shows "Customer" and takes its letter "C".
    QTest::newRow("no name: Customer") << QStringLiteral("-") << QString() << QString() << 0 << QStringLiteral("C")
                                       << QStringLiteral("Customer") << facts;
    // A name of spaces keeps its spaces in the title but gives "?" as the letter.
    QTest::newRow("a name of spaces") << QStringLiteral("   ") << QString() << QString() << 0 << QStringLiteral("?")
                                      << QStringLiteral("   ") << facts;
    // The business joins the title with " · " and the assignee is added to the end of the facts.
    QTest::newRow("business, assignee and unread")
        << QStringLiteral("Ben") << QStringLiteral("Corner Shop") << QStringLiteral("Grace") << 3 << QStringLiteral("B")
        << QStringLiteral("Ben · Corner Shop") << facts + QStringLiteral(" · Grace");
}

void AgentInboxTest::tiles() {
    QFETCH(QString, who);
    QFETCH(QString, business);
    QFETCH(QString, assignee);
    QFETCH(int, unread);
    QFETCH(QString, letter);
    QFETCH(QString, title);
    QFETCH(QString, facts);
    // The byte array holds the UTF-8 name while inboxRow reads the pointer from constData.
    const QByteArray name = who.toUtf8();
    boost::json::object row = inboxRow(4, who == QStringLiteral("-") ? nullptr : name.constData(), unread);
    // An empty business is sent as JSON null, while an empty assignee leaves its key out, so both
    // forms of "nothing" are covered.
    row["business"] = business.isEmpty() ? boost::json::value(nullptr) : boost::json::value(kit::json::fromQString(business));
    if (!assignee.isEmpty()) row["assignee"] = kit::json::fromQString(assignee);
    OpenInbox inbox(inboxAnswer({row}));
    auto tiles = inbox.tiles();
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles[0]->findChild<InitialsAvatar*>()->text(), letter);
    QCOMPARE(tiles[0]->findChild<kit::ui::ElidedLabel*>(QStringLiteral("tileTitle"))->text(), title);
    QCOMPARE(tiles[0]->findChild<kit::ui::ElidedLabel*>(QStringLiteral("tileFacts"))->text(), facts);
    // The badge is found by its name "<n> unread". With 0 unread the test looks for "0 unread" and
    // expects nothing.
    const bool badge = kit_test::findByName(tiles[0], QString::number(unread) + QStringLiteral(" unread")) != nullptr;
    QCOMPARE(badge, unread > 0);
}

// A poll shows the changed tile's new texts, adds a new one where it stands and drops a gone one,
// the keyboard staying on its conversation; a theme change shows the tiles in the new colours.
void AgentInboxTest::aPollChangesOnlyTheTilesThatChanged() {
    OpenInbox inbox(inboxAnswer({inboxRow(1, "Ada"), inboxRow(2, "Ben"), inboxRow(3, "Cy")}));
    auto& f = inbox.f;
    // Finds a tile again by its name each time, so the checks below show whether the same widget
    // still carries the focus.
    const auto tile = [&](int id) { return qobject_cast<kit::ui::TapCard*>(kit_test::findByName(inbox.page, QStringLiteral("conversation-%1").arg(id))); };
    tile(3)->setFocus(Qt::MouseFocusReason);

    boost::json::object changed = inboxRow(2, "Ben", 4);
    // The new row "Dee" is placed second, between rows that stay, and Ben's unread count goes from
    // 0 to 4.
    f.service().on("GET", kConversationsRoute,
                   Answer::json(200, inboxAnswer({inboxRow(1, "Ada"), inboxRow(5, "Dee"), changed, inboxRow(3, "Cy")})));
    f.advance(20'000);
    QVERIFY(f.waitFor([&] { return inbox.tiles().size() == 4; }));
    QCOMPARE(inbox.shown(), (QStringList{"Ada", "Dee", "Ben", "Cy"}));
    QVERIFY(kit_test::findByName(tile(2), QStringLiteral("4 unread")));
    // Focus given to Cy's tile before the poll is still on that tile after the tiles were rebuilt
    // around it.
    QCOMPARE(QApplication::focusWidget(), tile(3));

    // Dee and Ben are gone from this answer, so their tiles must be dropped.
    f.service().on("GET", kConversationsRoute, Answer::json(200, inboxAnswer({inboxRow(1, "Ada"), inboxRow(3, "Cy")})));
    f.advance(20'000);
    QVERIFY(f.waitFor([&] { return inbox.tiles().size() == 2; }));
    QCOMPARE(inbox.shown(), (QStringList{"Ada", "Cy"}));
    QCOMPARE(QApplication::focusWidget(), tile(3));

    // The style sheet text is compared before and after the look changes, and must name the new
    // theme's onSurface colour.
    const QString light = tile(1)->findChild<kit::ui::ElidedLabel*>(QStringLiteral("tileTitle"))->styleSheet();
    support_ui_test::applyLook(true);
    const QString dark = tile(1)->findChild<kit::ui::ElidedLabel*>(QStringLiteral("tileTitle"))->styleSheet();
    QVERIFY(dark != light);
    QVERIFY(dark.contains(ui::currentTheme().scheme.onSurface.name(), Qt::CaseInsensitive));
    // Back to the light look so the cases after this one start from it.
    support_ui_test::applyLook(false);
}

void AgentInboxTest::openingAConversationAndComingBack() {
    OpenInbox inbox(inboxAnswer({inboxRow(12, "Ada")}));
    auto& f = inbox.f;
    // The conversation is loaded from the inbox route followed by "/<id>".
    f.service().on("GET", kConversationsRoute + QStringLiteral("/12"),
                   Answer::json(200, boost::json::object{{"conversation", {{"who", "Ada"}}}, {"messages", boost::json::array{}}}));
    // Pressed by its object name, "conversation-12", not by any text.
    QVERIFY(kit_test::press(inbox.page, QStringLiteral("conversation-12")));
    // The conversation page is pushed with an animation; it is only the host's top once the
    // animation has finished.
    f.finishAnimations();
    auto* conversation = qobject_cast<AgentConversationScreen*>(f.host->top());
    QVERIFY(conversation);
    QCOMPARE(conversation->id(), 12);
    QVERIFY(f.waitFor([&] { return conversation->conversation().has_value(); }));

    // The count before going back, so the check below waits for exactly one more load.
    const int before = f.service().count("GET", kConversationsRoute);
    QVERIFY(kit_test::press(conversation, QStringLiteral("Back")));
    // Back on the inbox, the current tab loads again at once.
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kConversationsRoute) == before + 1; }));
    QCOMPARE(f.service().last().queryValue(QStringLiteral("tab")), QStringLiteral("attention"));
}

void AgentInboxTest::standByAgentIsReloaded() {
    // The service could not give the profile at start: the stand-by agent signs in.
    OpenInbox inbox(inboxAnswer({}), Answer::json(503, boost::json::object{}));
    auto& f = inbox.f;
    QVERIFY(f.waitFor([&] { return f.service().count("GET", support_ui_test::kAgentMeRoute) == 1; }));
    kit_test::settle();
    // The profile failed, so the signed-in agent is marked isPlaceholder.
    QVERIFY(f.agent().agent()->isPlaceholder);

    // The next good load tries again and the service now answers.
    f.service().on("GET", support_ui_test::kAgentMeRoute, Answer::json(200, support_ui_test::agentMe("Grace")));
    // The next poll's good answer is what makes the page ask for the profile again.
    f.advance(20'000);
    QVERIFY(f.waitFor([&] { return f.agent().agent() && !f.agent().agent()->isPlaceholder; }));
    QCOMPARE(f.agent().agent()->name, QStringLiteral("Grace"));
    f.advance(20'000);
    // Three loads: the opening one and two polls.
    QVERIFY(f.waitFor([&] { return f.service().count("GET", kConversationsRoute) == 3; }));
    kit_test::settle();
    // Two profile requests in all: once the real agent is known, the poll after it does not ask
    // again.
    QCOMPARE(f.service().count("GET", support_ui_test::kAgentMeRoute), 2);

    // The menu names the agent the service gave.
    QVERIFY(kit_test::press(inbox.page, QStringLiteral("Menu")));
    f.finishAnimations();
    // The agent's name is shown in the menu as a button that cannot be pressed.
    auto* name = qobject_cast<QPushButton*>(kit_test::findByName(&f.window, QStringLiteral("Grace")));
    QVERIFY(name);
    QVERIFY(!name->isEnabled());
}

void AgentInboxTest::signingOut() {
    OpenInbox inbox(inboxAnswer({}));
    auto& f = inbox.f;
    f.service().on("POST", QStringLiteral("support/agent/logout"), Answer::empty(204));
    QVERIFY(kit_test::press(inbox.page, QStringLiteral("Menu")));
    f.finishAnimations();
    // The menu shows the default profile's name, "Grace", before signing out.
    QVERIFY(kit_test::findByName(&f.window, QStringLiteral("Grace")));
    QVERIFY(kit_test::press(&f.window, QStringLiteral("Sign out")));
    QVERIFY(f.waitFor([&] { return !f.agent().agent(); }));
    // The token is gone from the secure store before the logout request is checked below.
    QVERIFY(!f.app.secure->values.contains(QStringLiteral("support_agent_token")));
    // The service hears of it afterwards, with the token given up.
    QVERIFY(f.waitFor([&] { return f.service().count("POST", QStringLiteral("support/agent/logout")) == 1; }));
    QCOMPARE(f.service().requests("POST", QStringLiteral("support/agent/logout")).first().header("Authorization"),
             QByteArray("Bearer agent-token"));
}

// The token cannot be deleted: the inbox has left by the time that is known, so the sign-in page,
// where the agent lands, says it.
void AgentInboxTest::signOutThatCannotFinishIsTold() {
    OpenInbox inbox(inboxAnswer({}));
    auto& f = inbox.f;
    f.service().on("POST", QStringLiteral("support/agent/logout"), Answer::empty(204));
    // The secure store now refuses deletes, so the token stays after signing out.
    f.app.secure->failDeletes = true;
    QVERIFY(kit_test::press(inbox.page, QStringLiteral("Menu")));
    f.finishAnimations();
    QVERIFY(kit_test::press(&f.window, QStringLiteral("Sign out")));
    QVERIFY(f.waitFor([&] { return !f.agent().agent(); }));
    kit_test::settle();
    // A fresh sign-in page still shows the failure, so the text does not live on the inbox page
    // that has closed.
    LoginScreen signIn(f.container());
    QCOMPARE(signIn.failureText(), std::optional(QStringLiteral(
                                       "Signing out could not finish on this computer: The secret could not be removed. "
                                       "It will be finished the next time the app starts.")));
    // The server cannot be changed while the sign-out is unfinished.
    QVERIFY(!signIn.offersChangeServer());
    QVERIFY(f.app.secure->values.contains(QStringLiteral("support_agent_token")));
}

void AgentInboxTest::refusedTokenSignsOut() {
    OpenInbox inbox(inboxAnswer({inboxRow(1, "Ada")}));
    auto& f = inbox.f;
    // A 401 on a poll signs the agent out and removes the token.
    f.service().on("GET", kConversationsRoute, Answer::json(401, boost::json::object{{"message", "Unauthenticated."}}));
    f.advance(20'000);
    QVERIFY(f.waitFor([&] { return !f.agent().agent(); }));
    QVERIFY(!f.app.secure->values.contains(QStringLiteral("support_agent_token")));
    // The page keeps what it showed; the route table leaves the console.
    QCOMPARE(inbox.tiles().size(), 1);
}

void AgentInboxTest::pollingStopsWhenThePageCloses() {
    SupportUiFixture f;
    f.start(true);
    f.service().on("GET", kConversationsRoute, Answer::json(200, inboxAnswer({})));
    // A plain widget is shown first, so popping the inbox leaves the host something to show.
    f.show(new QWidget);
    // QPointer becomes null when the page is deleted, which the check below relies on.
    QPointer<AgentInboxScreen> page = new AgentInboxScreen(f.container());
    f.host->push(page);
    QVERIFY(f.waitFor([&] { return page->lastAnswer().has_value(); }));
    f.host->pop();
    f.finishAnimations();
    QVERIFY(page.isNull());
    // 60 s covers three poll periods. The count stays at the single opening load, so no timer of
    // the closed page is left running.
    f.advance(60'000);
    kit_test::settle();
    QCOMPARE(f.service().count("GET", kConversationsRoute), 1);
}

void AgentInboxTest::snapshots() {
    for (bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // One row with a business, an assignee and 2 unread; below it an unnamed row and a row
        // with 12 unread.
        boost::json::object late = inboxRow(7, "Bola Ade", 2);
        late["business"] = "Corner Shop";
        late["assignee"] = "Grace";
        OpenInbox inbox(inboxAnswer({late, inboxRow(8, nullptr), inboxRow(9, "Chen Wei", 12)},
                                    {{"attention", 3}, {"mine", 1}, {"open", 14}}),
                        Answer::json(200, support_ui_test::agentMe()), dark);
        kit_test::snapshot(&inbox.f.window, inbox.f.window.size(), QStringLiteral("agent_inbox") + suffix);
        // An empty answer for the "Resolved" tab gives the empty-inbox snapshot.
        inbox.f.service().on("GET", kConversationsRoute, Answer::json(200, inboxAnswer({})));
        QVERIFY(kit_test::press(inbox.page, QStringLiteral("Resolved")));
        QVERIFY(inbox.f.waitFor([&] { return inbox.page->lastAnswer().has_value(); }));
        kit_test::snapshot(&inbox.f.window, inbox.f.window.size(), QStringLiteral("agent_inbox-empty") + suffix);
        QVERIFY(kit_test::press(inbox.page, QStringLiteral("Menu")));
        inbox.f.finishAnimations();
        kit_test::snapshot(&inbox.f.window, inbox.f.window.size(), QStringLiteral("agent_inbox-menu") + suffix);
    }
    // The loop ends on the dark look, so the light look is put back for later tests.
    support_ui_test::applyLook(false);
}

MOXA_TEST(AgentInboxTest);
#include "tst_agent_inbox.moc"
