// The paged list, the load-once view, status chips, label-and-value rows and the two questions.
#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/core/record_changes.h"
#include "app/inventory/inventory_common.h"
#include "app/screens/loaded.h"
#include "app/screens/paged_list.h"
#include "app/screens/questions.h"
#include "app/widgets/error_view.h"
#include "app/widgets/info_row.h"
#include "app/widgets/status_chip.h"
#include "inventory_ui_fixture.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"
#include "test_registry.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <algorithm>

using inventory_ui_test::InventoryUi;

// Tests for the paged list, the load-once view, status chips, label-and-value rows and the confirm
// and text questions, each driven through the InventoryUi fixture and its scripted service.
// Handlers registered with ui.app.service.on build each answer, and a Hold can keep one back until
// the test releases it. The list's loader, fetchThings, appends each page whose answer it read to
// a shared AnsweredPages list, so the tests wait on that list and on state().loading rather than
// on time. The question tests start a question with kit::spawn and collect its answer in a
// QuestionOutcome while they click, press or type. Each test class is registered at the end with
// MOXA_TEST.
Q_DECLARE_METATYPE(std::optional<QString>)
using ThingList = QList<std::pair<int, QString>>;
// The alias is needed because the macro would split a bare std::pair<int, QString> at its comma;
// the declaration also covers the Pairs columns of aReloadUpdatesRowsInPlace, which name the same
// type.
Q_DECLARE_METATYPE(ThingList)

namespace {

// The fixed height of every ThingRow; scrollingNearTheEndAsksForTheNextPage adds it to kNearEnd to
// place a scroll position one row clear of the near-end zone.
constexpr int kThingRowHeight = 60;

// A record of the list: a thing with an id and a name.
struct Thing {
    // The id doubles as the key, so two records with the same id count as one record across
    // reloads even when their names differ.
    qint64 id = 0;
    QString name;
    qint64 key() const { return id; }
    // Equality covers both id and name, so a record that keeps its id but changes its name is not
    // equal to its old self; the "one renamed" case expects exactly one row to be shown again.
    friend bool operator==(const Thing&, const Thing&) = default;
    // Reads through IdName::fromJson and copies its id and name, so a field that breaks that
    // reading breaks this one too (the "strict reading" case of failedFirstPageShowsErrorView).
    static Thing fromJson(const boost::json::object& json) {
        const IdName read = IdName::fromJson(json);
        return {read.id, read.name};
    }
};

// A row of the list: a button named by the thing's name, in a row of a fixed height.
class ThingRow final : public QWidget {
public:
    // The zero margins let the button fill the whole row, and the object name "thingRow" is what
    // shownTexts and aLongPageIsListedAtOnce search for.
    ThingRow() {
        setFixedHeight(kThingRowHeight);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        button_ = new QPushButton(this);
        button_->setObjectName(QStringLiteral("thingRow"));
        layout->addWidget(button_);
    }
    QPushButton* button() const { return button_; }

private:
    QPushButton* button_;
};

using Things = PagedList<Thing, ThingRow>;

// One page of "things": count rows named "p<page>-<n>".
kit_test::Answer thingsPage(int page, int count, bool hasMore) {
    boost::json::array items;
    for (int i = 0; i < count; ++i)
        items.push_back(boost::json::object{{"id", page * 100 + i}, {"name", QStringLiteral("p%1-%2").arg(page).arg(i).toStdString()}});
    return kit_test::Answer::json(200, boost::json::object{{"items", items}, {"has_more", hasMore}, {"page", page}});
}

// A request without a "page" query reads as 0 here, because QString::toInt of an empty string is
// 0.
int pageOf(const kit_test::Request& request) { return request.queryValue(QStringLiteral("page")).toInt(); }

// The pages whose answers reached the loader, in order.
using AnsweredPages = std::shared_ptr<QList<int>>;

// The page is appended only after the answer was fetched and parsed, so a dropped request or a
// parse that fails leaves answered as it was; tests use its size as "answers the list could act
// on".
QCoro::Task<PageOf<Thing>> fetchThings(std::shared_ptr<ApiClient> api, int page, AnsweredPages answered) {
    const ApiClient::Query query{{QStringLiteral("page"), page}};
    const boost::json::object answer = co_await api->get(QStringLiteral("things"), query);
    PageOf<Thing> result = PageOf<Thing>::fromJson(answer, &Thing::fromJson);
    answered->append(page);
    co_return result;
}

// A fixed 40-pixel header, named so the tests can check whether it shows next to the empty label
// or the error view.
QWidget* thingsHeader() {
    auto* header = new QLabel(QStringLiteral("Things header"));
    header->setObjectName(QStringLiteral("thingsHeader"));
    header->setFixedHeight(40);
    return header;
}

// A list of things; shows counts every record shown in a row. Shown alone, or opened over a first
// page (so that it can close).
Things* makeThings(InventoryUi& ui, AnsweredPages answered, std::function<void()> shows = {}, bool opened = false) {
    // The load lambda holds ui by reference, so ui must outlive the list; it reads the api client
    // anew on every page. With opened, the list goes on top of an existing page so it can be
    // popped; otherwise it is shown as the only page.
    auto* list = new Things(ui.container(),
                            {
                                .load = [answered, &ui](int page) { return fetchThings(ui.container().read(providers::apiClientProvider), page, answered); },
                                .header = thingsHeader(),
                                .emptyText = QStringLiteral("Nothing here yet."),
                                .rows = {.make = [] { return new ThingRow; },
                                         .show =
                                             [shows](ThingRow& row, const Thing& thing) {
                                                 // Runs each time a record is put into a row,
                                                 // including when a reused row gets another record,
                                                 // so shows counts row fills rather than rows made.
                                                 row.button()->setText(thing.name);
                                                 if (shows) shows();
                                             }},
                            });
    return opened ? ui.open(list) : ui.show(list);
}

// The names of all records in the list's state, whether or not a row shows them.
QStringList names(const Things* list) {
    QStringList out;
    for (const Thing& thing : list->state().items) out << thing.name;
    return out;
}

// The texts of the rows that show, top to bottom.
QStringList shownTexts(const Things* list) {
    // Rows can be reused and moved, so child order says nothing about list order; sorting the (y,
    // text) pairs by the row's y gives top to bottom. Rows hidden relative to the list are left
    // out.
    QList<std::pair<int, QString>> shown;
    for (auto* row : list->column()->widget()->findChildren<QPushButton*>(QStringLiteral("thingRow")))
        if (row->isVisibleTo(list)) shown.append({row->parentWidget()->y(), row->text()});
    std::sort(shown.begin(), shown.end());
    QStringList texts;
    for (const auto& [y, text] : shown) texts << text;
    return texts;
}

// Gives an empty string when the focus is not on a push button, so a lost focus fails the
// comparisons that use it.
QString focusedText() {
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    return button ? button->text() : QString();
}

// Scrolls to the end once the rows are placed.
void scrollToEnd(Things* list) {
    // The first event pass lets the layout set the scroll range before maximum() is read; the
    // second lets the list react to the new position.
    QCoreApplication::processEvents();
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
}

void wheelDown(QWidget* viewport) {
    // An angle delta of -120 is one standard wheel notch downward, sent at the viewport's centre
    // and followed by an event pass so the list handles it.
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    QCoreApplication::processEvents();
}

// Drags from 10 pixels below the top of the viewport by 160 pixels down, the pull that starts a
// refresh.
void pullDown(QWidget* viewport) { kit_test::dragBy(viewport, QPoint(viewport->width() / 2, 10), QPoint(0, 160)); }

// Gives the answer of a question to a shared place, so the test can act on the question meanwhile.
template <typename T>
struct QuestionOutcome {
    // done is kept apart from value because an answer of type std::optional<QString> may itself be
    // empty; done alone tells that the question has finished.
    std::optional<T> value;
    bool done = false;
};

// Moves the awaited answer into the shared outcome, so the test can keep acting on the question
// and then wait on done.
template <typename T>
QCoro::Task<> collectAnswer(QCoro::Task<T> task, std::shared_ptr<QuestionOutcome<T>> outcome) {
    T value = co_await std::move(task);
    outcome->value = std::move(value);
    outcome->done = true;
}

// The four ways a test leaves a question: its confirming button, Cancel, a click outside it, or
// Escape.
enum class Leave { Confirm, Cancel, Scrim, Escape };

// A failed QVERIFY here returns from this helper only; the test is still marked failed, but the
// caller goes on to its own wait.
void leaveQuestion(InventoryUi& ui, Leave how, const QString& confirmText) {
    switch (how) {
    case Leave::Confirm:
        QVERIFY(ui.press(confirmText));
        break;
    case Leave::Cancel:
        QVERIFY(ui.press(QStringLiteral("Cancel")));
        break;
    case Leave::Scrim:
        // Clicks the window's top-left corner, at (4, 4), which the tests take as outside the
        // question.
        kit_test::clickAt(ui.window.get(), QPoint(4, 4));
        break;
    case Leave::Escape:
        // Escape goes to whichever widget has the focus, which the question tests check is inside
        // the question.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
    }
}

// A first page of these (id, name) things.
kit_test::Answer thingsOf(const QList<std::pair<int, QString>>& things) {
    // Always a first and last page: page 1 with has_more false, so no scroll asks for more and
    // each load is a single request.
    boost::json::array items;
    for (const auto& [id, name] : things) items.push_back(boost::json::object{{"id", id}, {"name", name.toStdString()}});
    return kit_test::Answer::json(200, boost::json::object{{"items", items}, {"has_more", false}, {"page", 1}});
}

}  // namespace

// Declared at global scope, after the anonymous namespace closes, where the macro has to stand.
Q_DECLARE_METATYPE(Leave)

class PagedListTest : public QObject {
    Q_OBJECT
private slots:
    // Both rows answer page 1 with no items; they differ only in whether page 1 says another page
    // follows.
    void emptyFirstPage_data() {
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("no further page") << false;
        QTest::newRow("a further page waits for a scroll") << true;
    }
    // Only page 1 may say has_more; every later page says there is no more, so at most one further
    // page is asked for.
    void emptyFirstPage() {
        QFETCH(bool, hasMore);
        InventoryUi ui;
        QVERIFY(ui.signedIn);
        ui.app.service.on("GET", QStringLiteral("things"),
                          [hasMore](const kit_test::Request& r) { return thingsPage(pageOf(r), 0, hasMore && pageOf(r) == 1); });
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        QCoreApplication::processEvents();

        // An empty first page still shows the header next to the empty text.
        QVERIFY(list->header()->isVisible());
        QVERIFY(list->emptyLabel()->isVisible());
        QCOMPARE(list->emptyLabel()->text(), QStringLiteral("Nothing here yet."));
        QVERIFY(!list->footerSpinner()->isVisible());
        QCOMPARE(list->state().hasMore, hasMore);

        // A page that fills nothing is followed by the next one only on a scroll of the list.
        kit_test::settle();
        // Settling first proves that an empty page does not chain into the next one by itself.
        QVERIFY(!list->state().loading);  // no page asked for
        QCOMPARE(ui.count("things"), 1);
        wheelDown(list->scrollArea()->viewport());
        // With hasMore the wheel asks for page 2, which is empty and final, so nothing follows it.
        if (hasMore) QVERIFY(ui.waitFor([&] { return answered->size() == 2 && !list->state().loading; }));
        kit_test::settle();
        QVERIFY(!list->state().loading);  // no page asked for
        QCOMPARE(ui.count("things"), hasMore ? 2 : 1);

        // Pull-to-refresh starts from page 1 again.
        ui.app.service.clearRequests();
        pullDown(list->scrollArea()->viewport());
        // The refresh adds one answered page: from 1 to 2 without a further page, from 2 to 3 with
        // one.
        QVERIFY(ui.waitFor([&] { return answered->size() == (hasMore ? 3 : 2); }));
        QCOMPARE(ui.app.service.requests("GET", QStringLiteral("things")).first().queryValue(QStringLiteral("page")),
                 QStringLiteral("1"));
    }

    // Page 1 says more follow and page 2 says none, so the test checks both the near-end request
    // and that nothing is asked after the last page.
    void scrollingNearTheEndAsksForTheNextPage() {
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("things"), [](const kit_test::Request& r) { return thingsPage(pageOf(r), 20, pageOf(r) < 2); });
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return list->rowCount() == 20 && !list->state().loading; }));

        // Far from the end nothing is asked.
        QScrollBar* bar = list->scrollArea()->verticalScrollBar();
        QCoreApplication::processEvents();
        // There must be room for a position one row further than kNearEnd from the end, or the
        // next step would prove nothing.
        QVERIFY(bar->maximum() > PagedListBase::kNearEnd + kThingRowHeight);
        // For example, with a maximum of 1000 and kNearEnd of 200 this sets 740, a full row
        // outside the near-end zone, so no page may be asked.
        bar->setValue(bar->maximum() - PagedListBase::kNearEnd - kThingRowHeight);
        kit_test::settle();
        QVERIFY(!list->state().loading);  // no page asked for
        QCOMPARE(ui.count("things"), 1);

        // Ten pixels inside the near-end zone, e.g. 810 with the same numbers, which must ask for
        // page 2.
        bar->setValue(bar->maximum() - PagedListBase::kNearEnd + 10);
        QVERIFY(ui.waitFor([&] { return list->rowCount() == 40 && !list->state().loading; }));
        QCOMPARE(answered->size(), 2);
        QCOMPARE(list->state().page, 2);
        QVERIFY(!list->state().hasMore);
        QCOMPARE(names(list).last(), QStringLiteral("p2-19"));

        // The last page: no further request however far one scrolls; the footer shows nothing.
        scrollToEnd(list);
        kit_test::settle();
        QVERIFY(!list->state().loading);  // no page asked for
        QCOMPARE(ui.count("things"), 2);
        QCOMPARE(shownTexts(list).last(), QStringLiteral("p2-19"));
        QVERIFY(!list->emptyLabel()->isVisible());
        QVERIFY(!list->retryButton()->isVisible());
        QVERIFY(!list->footerSpinner()->isVisible());
    }

    // Every page says more follow, and the answer for page 3 is held, so a reload can start while
    // page 3 is still on its way.
    void reloadWhilePage3IsOnItsWay() {
        InventoryUi ui;
        int page3Answers = 0;
        auto page3 = kit_test::Hold::make();
        ui.app.service.on("GET", QStringLiteral("things"), [&](const kit_test::Request& r) {
            auto answer = thingsPage(pageOf(r), 20, true);
            if (pageOf(r) == 3) {
                ++page3Answers;
                answer.heldBy(page3);
            }
            return answer;
        });
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        scrollToEnd(list);
        QVERIFY(ui.waitFor([&] { return answered->size() == 2 && !list->state().loading; }));
        scrollToEnd(list);
        // Waiting for the request, not the answer: page 3 has been asked for and is held, so the
        // list is still loading.
        QVERIFY(ui.waitFor([&] { return page3Answers == 1; }));
        QVERIFY(list->state().loading);

        // Spawned rather than awaited, so the test can observe the order in which the two answers
        // arrive.
        kit::spawn(list->reload());
        // The held page 3 still reaches the loader, after the new page 1.
        QVERIFY(ui.waitFor([&] { return answered->count(1) == 2; }));
        QVERIFY(!answered->contains(3));
        page3->release();
        // The released page 3 is read by the loader, yet the checks that follow require that the
        // list shows only the reloaded page 1.
        QVERIFY(ui.waitFor([&] { return answered->contains(3) && !list->state().loading; }));
        QCoreApplication::processEvents();

        QCOMPARE(list->state().page, 1);
        QVERIFY(!list->state().loading);
        QCOMPARE(list->state().items.size(), std::size_t(20));
        QVERIFY(names(list).first() == QStringLiteral("p1-0") && names(list).last() == QStringLiteral("p1-19"));
        // Deleted rows are flushed first so the row count and the shown rows see only what stays.
        ui.flushDeletes();
        QCOMPARE(list->rowCount(), 20);
        // Nothing of the pages before shows: the rows that show are page 1's, in order.
        const QStringList shown = shownTexts(list);
        QVERIFY(!shown.isEmpty());
        // The shown rows must be one unbroken run of page 1's names in order, starting wherever
        // the scroll position falls.
        QCOMPARE(shown, names(list).mid(names(list).indexOf(shown.first()), shown.size()));
    }

    // Page 2 is dropped only while failing is set, so the same route first fails and then answers
    // once the test clears it.
    void failedPage2ShowsTheRetryFooter() {
        InventoryUi ui;
        bool failing = true;
        ui.app.service.on("GET", QStringLiteral("things"), [&](const kit_test::Request& r) {
            if (pageOf(r) == 2 && failing) return kit_test::Answer::drop();
            return thingsPage(pageOf(r), 20, pageOf(r) < 2);
        });
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        scrollToEnd(list);
        QVERIFY(ui.waitFor([&] { return list->retryButton()->isVisible(); }));

        // The listed rows stay; the footer offers page 2 again.
        QCOMPARE(list->rowCount(), 20);
        // The failure leaves the list at page 1 with more to come, so the retry asks for page 2
        // again rather than starting over.
        QVERIFY(list->state().hasMore);
        QCOMPARE(list->state().page, 1);
        QVERIFY(!list->errorView());
        // The footer's text and accessible name are the failure message followed by " — tap to try
        // again", so pressing that text presses the footer.
        const QString expected = QStringLiteral("No connection to the server. Check your internet connection and try again.") +
                                 QStringLiteral(" — tap to try again");
        QCOMPARE(list->retryButton()->accessibleName(), expected);
        QCOMPARE(list->retryButton()->text(), expected);

        failing = false;
        ui.app.service.clearRequests();
        QVERIFY(ui.press(expected));
        QVERIFY(ui.waitFor([&] { return answered->size() == 2 && !list->state().loading; }));
        // The retry's request is the last one recorded, and it asks for page 2.
        QCOMPARE(ui.app.service.last().queryValue(QStringLiteral("page")), QStringLiteral("2"));
        QCoreApplication::processEvents();
        QCOMPARE(list->rowCount(), 40);
        QVERIFY(!list->retryButton()->isVisible());
        QVERIFY(!list->state().error);
    }

    // kind 0 is a 500 with a message, kind 1 a dropped request, kind 2 a 200 whose item has a text
    // id; an empty message column means only that some message shows.
    void failedFirstPageShowsErrorView_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("service refuses") << 0 << QStringLiteral("Something went wrong") << QStringLiteral("Database down.");
        QTest::newRow("service unreachable") << 1 << QStringLiteral("You're offline")
                                             << QStringLiteral("No connection to the server. Check your internet connection and try again.");
        // Only the title is fixed here; the message is checked to be non-empty.
        QTest::newRow("answer breaks the strict reading") << 2 << QStringLiteral("Something went wrong") << QString();
    }
    void failedFirstPageShowsErrorView() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, message);
        InventoryUi ui;
        bool failing = true;
        ui.app.service.on("GET", QStringLiteral("things"), [&](const kit_test::Request& r) {
            if (!failing) return thingsPage(pageOf(r), 3, false);
            if (kind == 0) return kit_test::Answer::json(500, boost::json::object{{"message", "Database down."}});
            if (kind == 1) return kit_test::Answer::drop();
            // A 200 whose only item has the id "seven" and no name, which the strict reading of
            // the page refuses.
            return kit_test::Answer::json(200, boost::json::object{{"items", boost::json::array{{{"id", "seven"}}}}});
        });
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return list->errorView() != nullptr; }));
        QCoreApplication::processEvents();

        // The error view takes the header's place: the header is hidden while it shows.
        ErrorView* error = list->errorView();
        QVERIFY(error->isVisible());
        QVERIFY(!list->header()->isVisible());
        QCOMPARE(error->title(), title);
        if (!message.isEmpty()) QCOMPARE(error->message(), message);
        QVERIFY(!error->message().isEmpty());

        failing = false;
        QVERIFY(ui.press(QStringLiteral("Try again")));
        // None of the failed loads reached the append in fetchThings, so the first answered page
        // is the retry's.
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        QCoreApplication::processEvents();
        QVERIFY(!list->errorView());
        QVERIFY(list->header()->isVisible());
        QCOMPARE(list->rowCount(), 3);
        // Three rows of page 1 replace the error view, in order.
        QCOMPARE(shownTexts(list), (QStringList{"p1-0", "p1-1", "p1-2"}));
    }

    // answers counts every request to the route; the third one, the refresh's page 1, is held.
    void pullToRefreshStartsAgainFromPage1() {
        InventoryUi ui;
        int answers = 0;
        auto reload = kit_test::Hold::make();
        ui.app.service.on("GET", QStringLiteral("things"), [&](const kit_test::Request& r) {
            ++answers;
            // Only the first page says more follow, so no scroll can ask for a page of its own
            // while the reload is counted.
            auto answer = thingsPage(pageOf(r), 5, answers == 1);
            // With answers 1 and 2 spent on pages 1 and 2, the third answer belongs to the
            // pull-to-refresh.
            if (answers == 3) answer.heldBy(reload);
            return answer;
        });
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        // Five rows leave the view short of its end, so one wheel notch asks for page 2.
        wheelDown(list->scrollArea()->viewport());
        QVERIFY(ui.waitFor([&] { return answered->size() == 2 && !list->state().loading; }));
        QCOMPARE(list->rowCount(), 10);

        pullDown(list->scrollArea()->viewport());
        // The refresh control shows as refreshing as soon as the pull ends, before any answer.
        QVERIFY(list->refreshControl()->isRefreshing());
        QVERIFY(reload->waitForRequest());
        // It stays refreshing while the held answer has not come.
        QVERIFY(list->refreshControl()->isRefreshing());
        reload->release();
        QVERIFY(ui.waitFor([&] { return answered->size() == 3; }));
        QVERIFY(ui.waitFor([&] { return !list->refreshControl()->isRefreshing(); }));
        QCOMPARE(answered->last(), 1);
        // The refresh drops page 2's rows: only the new page 1 remains.
        QCOMPARE(names(list), (QStringList{"p1-0", "p1-1", "p1-2", "p1-3", "p1-4"}));
        QCOMPARE(shownTexts(list), names(list));

        // F5 is the same request.
        list->refreshControl()->refreshAction()->trigger();
        QVERIFY(ui.waitFor([&] { return answered->size() == 4; }));
        QCOMPARE(answered->last(), 1);
        QVERIFY(ui.waitFor([&] { return !list->refreshControl()->isRefreshing(); }));
        QCOMPARE(list->state().items.size(), std::size_t(5));
    }

    // A reload lists its page 1 in place of what showed: what comes again shows its new values
    // where it now stands, what has gone no longer shows, and Tab follows the rows as listed.
    // Only the rows whose record changed are shown again.
    void aReloadUpdatesRowsInPlace_data() {
        using Pairs = QList<std::pair<int, QString>>;
        QTest::addColumn<Pairs>("second");
        QTest::addColumn<int>("shownAgain");  // records shown anew in their rows
        const Pairs first{{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}};
        QTest::newRow("nothing changed") << first << 0;
        QTest::newRow("one renamed") << Pairs{{1, "a"}, {2, "b"}, {3, "C"}, {4, "d"}, {5, "e"}} << 1;
        QTest::newRow("one gone") << Pairs{{1, "a"}, {3, "c"}, {4, "d"}, {5, "e"}} << 0;
        QTest::newRow("one new on top") << Pairs{{9, "z"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}} << 1;
        QTest::newRow("two swapped") << Pairs{{2, "b"}, {1, "a"}, {3, "c"}, {4, "d"}, {5, "e"}} << 0;
        // Two records with new ids must each be shown; no row of the old page is reused for them
        // as-is.
        QTest::newRow("all new") << Pairs{{7, "x"}, {8, "y"}} << 2;
    }
    void aReloadUpdatesRowsInPlace() {
        using Pairs = QList<std::pair<int, QString>>;
        // The fixture serves the two registered answers in turn, the first to the first load and
        // the second to the reload.
        QFETCH(Pairs, second);
        QFETCH(int, shownAgain);
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("things"), thingsOf({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}}));
        ui.app.service.on("GET", QStringLiteral("things"), thingsOf(second));
        auto answered = std::make_shared<QList<int>>();
        int shows = 0;
        auto* list = makeThings(ui, answered, [&shows] { ++shows; });
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        // Shows of the first load are not counted; only those of the reload are.
        shows = 0;

        kit_test::await(list->reload());
        QVERIFY(ui.waitFor([&] { return !list->state().loading; }));
        ui.flushDeletes();
        QStringList expected;
        for (const auto& [id, name] : second) expected << name;
        QCOMPARE(shownTexts(list), expected);
        QCOMPARE(shows, shownAgain);

        // Tabbing from the first row must visit the rows in list order, so rows moved by the
        // reload must also move in the focus chain.
        list->widgetOf(0)->button()->setFocus(Qt::OtherFocusReason);
        QStringList walked{focusedText()};
        for (int i = 1; i < list->rowCount(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << focusedText();
        }
        QCOMPARE(walked, expected);
    }

    // A reload whose page 1 fails shows its failure as a first load does; the reloads after it
    // match their rows to what is listed then, nothing of before.
    void aFailedReloadLeavesNothingBehind() {
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("things"), thingsOf({{1, "a"}, {2, "b"}, {3, "c"}}));
        ui.app.service.on("GET", QStringLiteral("things"), kit_test::Answer::json(500, boost::json::object{{"message", "Down."}}));
        ui.app.service.on("GET", QStringLiteral("things"), thingsOf({{3, "c"}, {1, "a"}}));
        ui.app.service.on("GET", QStringLiteral("things"), thingsOf({{1, "a"}}));
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        kit_test::await(list->reload());
        QVERIFY(ui.waitFor([&] { return list->errorView() != nullptr; }));
        // A failed reload of page 1 clears the rows, as a failed first load shows none.
        QCOMPARE(list->rowCount(), 0);
        kit_test::await(list->reload());
        QVERIFY(ui.waitFor([&] { return !list->state().loading; }));
        // The reload after the failure lists c before a, matched against nothing left from the
        // first page.
        QCOMPARE(shownTexts(list), (QStringList{"c", "a"}));
        kit_test::await(list->reload());
        QVERIFY(ui.waitFor([&] { return !list->state().loading; }));
        QCOMPARE(shownTexts(list), QStringList{"a"});
    }

    // The focus and the scroll position stay through a reload; the focused thing changed shows
    // its new name where the focus is.
    void aReloadKeepsTheFocusAndTheScroll() {
        QList<std::pair<int, QString>> first, second;
        for (int i = 1; i <= 30; ++i) {
            first.append({i, QStringLiteral("thing %1").arg(i)});
            second.append({i, i == 15 ? QStringLiteral("thing 15 renamed") : QStringLiteral("thing %1").arg(i)});
        }
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("things"), thingsOf(first));
        ui.app.service.on("GET", QStringLiteral("things"), thingsOf(second));
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        QCoreApplication::processEvents();
        QScrollBar* bar = list->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);
        const QStringList before = shownTexts(list);
        QVERIFY(before.contains(QStringLiteral("thing 15")));
        // widgetOf counts from zero, so row 14 holds the record with id 15, "thing 15".
        list->widgetOf(14)->button()->setFocus(Qt::OtherFocusReason);
        QCOMPARE(focusedText(), QStringLiteral("thing 15"));

        kit_test::await(list->reload());
        QVERIFY(ui.waitFor([&] { return !list->state().loading; }));
        QCoreApplication::processEvents();
        // The reload keeps the scroll value exactly and the same first shown row.
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(shownTexts(list).first(), before.first());
        // The focus stays on the row of id 15, which now shows the renamed record.
        QCOMPARE(focusedText(), QStringLiteral("thing 15 renamed"));
    }

    // A list that follows a kind of record loads again when one was stored: at once while it
    // shows, once when it shows again after being covered, never for the view that showed the
    // change itself or for another kind.
    void aStoredChangeLoadsTheListAgain() {
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("things"), [&](const kit_test::Request& r) { return thingsPage(pageOf(r), 3, false); });
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        list->follow(QStringLiteral("thing"));
        QVERIFY(ui.waitFor([&] { return answered->size() == 1 && !list->state().loading; }));
        auto changes = ui.container().read(record_changes::changesProvider);

        // A stored change of the followed kind while the list shows starts a second load at once.
        changes->stored(QStringLiteral("thing"), 7);
        QVERIFY(ui.waitFor([&] { return answered->size() == 2 && !list->state().loading; }));
        // Neither a change of another kind nor one stored by the list itself may load again; the
        // count stays at 2.
        changes->stored(QStringLiteral("other"), 7);
        changes->stored(QStringLiteral("thing"), 7, list);
        ui.pass(10);
        QVERIFY(ui.settleAnswers());
        QCOMPARE(ui.count("things"), 2);

        // Pushing a page covers the list; the 300 ms pass lets the transition finish so the list
        // is no longer visible.
        ui.host->push(new QWidget);
        ui.pass(300);
        QVERIFY(!list->isVisible());
        // Two changes while covered, one without an id, ask for nothing yet.
        changes->stored(QStringLiteral("thing"), std::nullopt);
        changes->stored(QStringLiteral("thing"), 8);
        ui.pass(10);
        QCOMPARE(ui.count("things"), 2);
        ui.host->pop();
        ui.pass(300);
        // Uncovering the list loads it once for both changes: answered grows by one and the count
        // reaches 3, not 4.
        QVERIFY(ui.waitFor([&] { return answered->size() == 3 && !list->state().loading; }));
        QVERIFY(ui.settleAnswers());
        QCOMPARE(ui.count("things"), 3);
    }

    // A long page is listed in the turn its answer comes, with rows made only for what shows and
    // near it; the end of the list asks for the next page as any other.
    void aLongPageIsListedAtOnce() {
        // Page 1 has 500 rows and says more follow; page 2 has 500 and says none.
        const int total = 500;
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("things"), [&](const kit_test::Request& r) { return thingsPage(pageOf(r), total, pageOf(r) == 1); });
        auto answered = std::make_shared<QList<int>>();
        auto* list = makeThings(ui, answered);
        QVERIFY(ui.waitFor([&] { return answered->size() == 1; }));
        // The check follows the wait at once, with no further event pass, so the whole page is
        // listed in the turn its answer came.
        QVERIFY(!list->state().loading);
        QCOMPARE(list->rowCount(), total);
        QVERIFY(!list->footerSpinner()->isVisible());
        kit_test::settle();
        QCOMPARE(ui.count("things"), 1);
        const qsizetype made = list->column()->widget()->findChildren<QPushButton*>(QStringLiteral("thingRow")).size();
        // Only rows for the visible part and near it are made, fewer than 60 for 500 records.
        QVERIFY(made > 0 && made < 60);
        QCOMPARE(shownTexts(list).first(), QStringLiteral("p1-0"));

        scrollToEnd(list);
        QVERIFY(ui.waitFor([&] { return answered->size() == 2 && !list->state().loading; }));
        QCOMPARE(list->rowCount(), 2 * total);
        // Page 2 is appended after page 1, so index 500 holds its first record.
        QCOMPARE(names(list).at(total), QStringLiteral("p2-0"));
    }

    // The page closes while the first rows are shown: the list goes with it and shows no more.
    void closingThePageWhileRowsShowShowsNoMore() {
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("things"), [&](const kit_test::Request& r) { return thingsPage(pageOf(r), 200, false); });
        auto answered = std::make_shared<QList<int>>();
        int shows = 0;
        auto* list = makeThings(ui, answered, [&] {
            if (shows++ == 0) ui.host->resetTo(new QWidget);
        });
        // The guard becomes null once the list is deleted.
        QPointer<QWidget> guard(list);
        QVERIFY(ui.waitFor([&] { return answered->size() == 1; }));
        const int shown = shows;
        ui.flushDeletes();
        QVERIFY(!guard);
        kit_test::settle();
        // No fill happens after the deletion, and far fewer than all 200 records were ever filled.
        QCOMPARE(shows, shown);
        QVERIFY(shown < 200);
    }

};

namespace {

// Fetches the single "thing" and reads it strictly as an IdName.
QCoro::Task<IdName> fetchThing(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("thing"));
    co_return IdName::fromJson(answer);
}

// The load-once view of the service's "thing", shown as "name #id"; *builds counts the views built.
// Shown alone, or opened over a first page.
Loaded<IdName>* showThing(InventoryUi& ui, int* builds, bool opened = false) {
    auto* loaded = new Loaded<IdName>(
        ui.container(),
        [api = ui.container().read(providers::apiClientProvider)] { return fetchThing(api); },
        [builds](const IdName& thing) {
            ++*builds;
            auto* label = new QLabel(thing.name + QStringLiteral(" #") + QString::number(thing.id));
            label->setObjectName(QStringLiteral("thingValue"));
            return label;
        });
    return opened ? ui.open(loaded) : ui.show(loaded);
}

}  // namespace

class LoadedTest : public QObject {
    Q_OBJECT
private slots:
    // calls drives the script: 1 fails with 503, 2 gives id 2, 3 fails with 500, 4 gives id 4.
    void showsSpinnerErrorThenValue() {
        InventoryUi ui;
        int calls = 0;
        ui.app.service.on("GET", QStringLiteral("thing"), [&](const kit_test::Request&) {
            ++calls;
            if (calls == 1) return kit_test::Answer::json(503, boost::json::object{});
            if (calls == 3) return kit_test::Answer::json(500, boost::json::object{{"message", "Later failure."}});
            return kit_test::Answer::json(200, boost::json::object{{"id", calls}, {"name", "Widget"}});
        });
        int builds = 0;
        auto* loaded = showThing(ui, &builds);
        QVERIFY(ui.waitFor([&] { return loaded->errorView() != nullptr; }));
        // A 503 with an empty body shows the general title.
        QCOMPARE(loaded->errorView()->title(), QStringLiteral("Something went wrong"));
        QVERIFY(!loaded->value());

        loaded->errorView()->retryButton()->click();
        // The error is cleared first: the spinner shows while the load runs.
        QVERIFY(!loaded->errorView());
        // The retry clears the error view at once and shows the progress ring while the second
        // call runs.
        QVERIFY(loaded->findChild<kit::ui::ProgressRing*>()->isVisible());
        QVERIFY(ui.waitFor([&] { return loaded->value().has_value(); }));
        QCOMPARE(qobject_cast<QLabel*>(loaded->content())->text(), QStringLiteral("Widget #2"));

        // A failed reload keeps the value and reports nothing.
        kit_test::await(loaded->reload());
        // A failed reload sets error() but shows no error view; the value and its label stay and
        // no build happens.
        QVERIFY(loaded->error());
        QVERIFY(!loaded->errorView());
        QCOMPARE(qobject_cast<QLabel*>(loaded->content())->text(), QStringLiteral("Widget #2"));
        QCOMPARE(builds, 1);

        kit_test::await(loaded->reload());
        // The fourth call answers id 4, which replaces the label.
        QCOMPARE(qobject_cast<QLabel*>(loaded->content())->text(), QStringLiteral("Widget #4"));
        // setValue rebuilds the content at once, without a request.
        loaded->setValue(IdName{9, QStringLiteral("Set")});
        QCOMPARE(qobject_cast<QLabel*>(loaded->content())->text(), QStringLiteral("Set #9"));
        ui.flushDeletes();
        // After the deferred deletes only one "thingValue" label remains, so each rebuild drops
        // the label before it.
        QCOMPARE(loaded->findChildren<QLabel*>(QStringLiteral("thingValue")).size(), 1);
    }

    // A page's load is the page's: once the page has left (reset away or popped), its request is
    // given up at once and nothing of its answer is read or shown; a page only covered by another
    // is still open, and its load goes on.
    void leavingThePageEndsItsLoad_data() {
        QTest::addColumn<bool>("list");
        QTest::addColumn<QString>("how");
        for (const bool list : {true, false}) {
            const char* view = list ? "a list" : "a view";
            for (const char* how : {"reset away", "popped", "covered"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(view), QLatin1String(how))))
                    << list << QString::fromLatin1(how);
        }
    }
    // Both routes are held by one hold, so the page's load is in flight when the page is left.
    void leavingThePageEndsItsLoad() {
        QFETCH(bool, list);
        QFETCH(QString, how);
        InventoryUi ui;
        auto hold = kit_test::Hold::make();
        ui.app.service.on("GET", QStringLiteral("things"),
                          [&](const kit_test::Request& r) { return thingsPage(pageOf(r), 5, false).heldBy(hold); });
        ui.app.service.on("GET", QStringLiteral("thing"),
                          kit_test::Answer::json(200, boost::json::object{{"id", 7}, {"name", "Widget"}}).heldBy(hold));
        auto answered = std::make_shared<QList<int>>();
        int builds = 0;
        // Popping needs a page beneath, so every case but a reset opens the page over another.
        const bool opened = how != u"reset away";
        QWidget* page = list ? static_cast<QWidget*>(makeThings(ui, answered, {}, opened)) : showThing(ui, &builds, opened);
        QVERIFY(hold->waitForRequest());
        QPointer<QWidget> guard(page);
        if (how == u"reset away") ui.host->resetTo(new QWidget);
        else if (how == u"popped") QVERIFY(ui.host->pop());
        else ui.host->push(new QWidget);
        // A covered page stays open: its answer is read and shown, and no request is given up.
        if (how == u"covered") {
            hold->release();
            QVERIFY(ui.waitFor([&] { return list ? answered->size() == 1 : builds == 1; }));
            QCOMPARE(ui.app.service.requestsGivenUp(), 0);
            return;
        }
        // A reset or popped page gives its request up; after the release nothing of the answer is
        // read or built.
        QVERIFY(ui.waitFor([&] { return ui.app.service.requestsGivenUp() == 1; }));
        hold->release();
        QVERIFY(ui.settleAnswers());
        QVERIFY(answered->isEmpty());
        QCOMPARE(builds, 0);
        // A popped page is deleted only after its exit transition, hence the pass before the
        // deferred deletes.
        ui.pass(300);  // a popped page plays its exit first
        ui.flushDeletes();
        QVERIFY(!guard);
    }

    // Two quick presses of "Try again" load once: the second press comes while the first load runs.
    void tryAgainTwiceLoadsOnce() {
        InventoryUi ui;
        ui.app.service.on("GET", QStringLiteral("thing"), kit_test::Answer::json(503, boost::json::object{}));
        int builds = 0;
        auto* loaded = showThing(ui, &builds);
        QVERIFY(ui.waitFor([&] { return loaded->errorView() != nullptr; }));
        ui.app.service.clear("GET", QStringLiteral("thing"));
        auto hold = kit_test::Hold::make();
        ui.app.service.on("GET", QStringLiteral("thing"),
                          kit_test::Answer::json(200, boost::json::object{{"id", 2}, {"name", "Widget"}}).heldBy(hold));
        QPushButton* retry = loaded->errorView()->retryButton();
        retry->click();
        retry->click();
        QVERIFY(hold->waitForRequest());
        hold->release();
        QVERIFY(ui.waitFor([&] { return loaded->value().has_value(); }));
        QVERIFY(ui.settleAnswers());
        // Two requests in all, the failed first load and a single retry, and one build.
        QCOMPARE(ui.count("thing"), 2);
        QCOMPARE(builds, 1);
    }
};

class StatusChipTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a status word, its label, and the background and foreground colour names
    // expected from StatusChip.
    void labelsAndColours_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("foreground");
        const QString green[] = {"#dcfce7", "#166534"};
        const QString amber[] = {"#fef3c7", "#92400e"};
        const QString blue[] = {"#dbeafe", "#1e40af"};
        const QString red[] = {"#fee2e2", "#991b1b"};
        const QString grey[] = {"#e5e7eb", "#374151"};
        // The word "in" takes the grey pair.
        QTest::newRow("in") << "in" << "In stock" << grey[0] << grey[1];
        QTest::newRow("low") << "low" << "Low" << amber[0] << amber[1];
        QTest::newRow("out") << "out" << "Out of stock" << red[0] << red[1];
        QTest::newRow("counting") << "counting" << "Counting" << amber[0] << amber[1];
        QTest::newRow("approved") << "approved" << "Approved" << green[0] << green[1];
        QTest::newRow("received") << "received" << "Received" << green[0] << green[1];
        QTest::newRow("completed") << "completed" << "Completed" << green[0] << green[1];
        QTest::newRow("pending") << "pending" << "Pending" << amber[0] << amber[1];
        QTest::newRow("requested") << "requested" << "Requested" << amber[0] << amber[1];
        QTest::newRow("dispatched") << "dispatched" << "Dispatched" << blue[0] << blue[1];
        QTest::newRow("rejected") << "rejected" << "Rejected" << red[0] << red[1];
        QTest::newRow("cancelled") << "cancelled" << "Cancelled" << red[0] << red[1];
        // Matching is case-sensitive: "Pending" is not "pending" and takes the grey pair, keeping
        // its text as given.
        QTest::newRow("capitalised word is another word") << "Pending" << "Pending" << grey[0] << grey[1];
        // An unknown word gets the grey pair and its first letter capitalised as label.
        QTest::newRow("unknown word") << "draft" << "Draft" << grey[0] << grey[1];
        QTest::newRow("empty word") << "" << "" << grey[0] << grey[1];
    }
    void labelsAndColours() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, background);
        QFETCH(QString, foreground);
        QCOMPARE(StatusChip::label(status), label);
        const auto [bg, fg] = StatusChip::colors(status);
        QCOMPARE(bg.name(), background);
        QCOMPARE(fg.name(), foreground);
        // The background is fully opaque.
        QCOMPARE(bg.alpha(), 255);

        StatusChip chip(status);
        QCOMPARE(chip.text(), label);
        // Plain text format keeps a status word from being read as markup.
        QCOMPARE(chip.textFormat(), Qt::PlainText);
        QVERIFY(chip.styleSheet().contains(background) && chip.styleSheet().contains(foreground));
        // A second argument replaces the label derived from the status.
        QCOMPARE(StatusChip(status, QStringLiteral("Waiting")).text(), QStringLiteral("Waiting"));
    }
};

class InfoRowTest : public QObject {
    Q_OBJECT
private slots:
    // Three forms of no value: none, empty text, and what shortDate gives for no date, which must
    // also count as empty.
    void emptyValueTakesNoRoom_data() {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty text") << std::optional<QString>(QString());
        QTest::newRow("shortDate of none") << std::optional<QString>(inventory_common::shortDate(std::nullopt));
    }
    void emptyValueTakesNoRoom() {
        QFETCH(std::optional<QString>, value);
        QWidget box;
        auto* layout = new QVBoxLayout(&box);
        layout->setContentsMargins(0, 0, 0, 0);
        // With no margins or spacing, a hidden middle row leaves the rows on each side touching.
        layout->setSpacing(0);
        auto* above = new InfoRow(QStringLiteral("Branch"), QStringLiteral("Main"), &box);
        auto* empty = new InfoRow(QStringLiteral("Notes"), value, &box);
        auto* below = new InfoRow(QStringLiteral("Requested by"), QStringLiteral("Ada"), &box);
        layout->addWidget(above);
        layout->addWidget(empty);
        layout->addWidget(below);
        box.resize(360, 200);
        box.show();
        layout->activate();
        QVERIFY(!empty->hasValue());
        QVERIFY(!empty->isVisible());
        // QRect::bottom() is top + height - 1, so bottom() + 1 is the first pixel below the upper
        // row: the empty row takes no height at all.
        QCOMPARE(below->geometry().top(), above->geometry().bottom() + 1);
    }

    void valueRowLinesUp() {
        // The value contains markup to check that it is shown as typed.
        InfoRow row(QStringLiteral("Why rejected"), QStringLiteral("A <b>long</b> reason that wraps over lines"));
        QVERIFY(row.hasValue());
        // The label is as wide as kLabelWidth, so the values of stacked rows start on one line.
        QCOMPARE(row.labelLabel()->width(), InfoRow::kLabelWidth);
        QCOMPARE(row.valueLabel()->textFormat(), Qt::PlainText);
        QVERIFY(row.valueLabel()->wordWrap());
        // Plain text with word wrap: the tags stay in the text and long values wrap.
        QCOMPARE(row.valueLabel()->text(), QStringLiteral("A <b>long</b> reason that wraps over lines"));
    }
};

class QuestionsTest : public QObject {
    Q_OBJECT
private slots:
    void confirmAnswers_data() {
        QTest::addColumn<Leave>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirming button") << Leave::Confirm << true;
        QTest::newRow("Cancel") << Leave::Cancel << false;
        QTest::newRow("tap outside") << Leave::Scrim << false;
        QTest::newRow("Esc") << Leave::Escape << false;
    }
    // The last argument true makes the confirming button carry the theme's error colour, as
    // checked below.
    void confirmAnswers() {
        QFETCH(Leave, how);
        QFETCH(bool, expected);
        InventoryUi ui;
        auto* page = ui.show(new QWidget);
        auto outcome = std::make_shared<QuestionOutcome<bool>>();
        kit::spawn(collectAnswer(questions::confirm(page, QStringLiteral("Delete"), QStringLiteral("The product goes for good."),
                                                         QStringLiteral("Delete product?"), true),
                               outcome));
        // The 200 ms pass lets the question appear before it is searched for.
        ui.pass(200);
        QVERIFY(ui.find(QStringLiteral("Delete product?")));
        QVERIFY(ui.find(QStringLiteral("The product goes for good.")));
        auto* confirmButton = qobject_cast<QPushButton*>(ui.find(QStringLiteral("Delete")));
        QVERIFY(confirmButton);
        // The confirming button has the focus as soon as the question shows.
        QCOMPARE(QApplication::focusWidget(), confirmButton);
        QVERIFY(confirmButton->styleSheet().contains(ui::currentTheme().scheme.error.name()));

        leaveQuestion(ui, how, QStringLiteral("Delete"));
        QVERIFY(ui.waitFor([&] { return outcome->done; }));
        // Only the confirming button answers true; Cancel, a click outside and Escape all answer
        // false.
        QCOMPARE(*outcome->value, expected);
        ui.pass(200);
        // After its exit the question's title is no longer found.
        QVERIFY(!ui.find(QStringLiteral("Delete product?")));
    }

    // Each row types some text, leaves the question one way and expects the answer.
    void askTextAnswers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Leave>("how");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        // Blanks around the text are trimmed from the answer.
        QTest::newRow("blanks around are dropped") << "  Broken seal  " << Leave::Confirm << std::optional<QString>("Broken seal");
        // Text of blanks only, like nothing typed, answers no text.
        QTest::newRow("only blanks") << "   " << Leave::Confirm << none;
        QTest::newRow("nothing typed") << "" << Leave::Confirm << none;
        // Leaving any way but the confirming button answers no text, whatever was typed.
        QTest::newRow("Cancel") << "Damaged" << Leave::Cancel << none;
        QTest::newRow("tap outside") << "Damaged" << Leave::Scrim << none;
        QTest::newRow("Esc") << "Damaged" << Leave::Escape << none;
    }
    void askTextAnswers() {
        QFETCH(QString, typed);
        QFETCH(Leave, how);
        QFETCH(std::optional<QString>, expected);
        InventoryUi ui;
        auto* page = ui.show(new QWidget);
        auto outcome = std::make_shared<QuestionOutcome<std::optional<QString>>>();
        kit::spawn(collectAnswer(questions::askText(page, QStringLiteral("Reject"), QStringLiteral("Reject transfer")), outcome));
        ui.pass(200);
        QVERIFY(ui.find(QStringLiteral("Reject transfer")));
        // The field is labelled "Reason" unless told otherwise, and has the focus at once.
        auto* editor = qobject_cast<QTextEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->accessibleName(), QStringLiteral("Reason"));
        QTest::keyClicks(editor, typed);

        leaveQuestion(ui, how, QStringLiteral("Reject"));
        QVERIFY(ui.waitFor([&] { return outcome->done; }));
        QCOMPARE(*outcome->value, expected);
    }

    // The fourth argument replaces the default "Reason" label.
    void askTextTakesItsLabel() {
        InventoryUi ui;
        auto* page = ui.show(new QWidget);
        auto outcome = std::make_shared<QuestionOutcome<std::optional<QString>>>();
        kit::spawn(collectAnswer(questions::askText(page, QStringLiteral("Save"), QStringLiteral("Note"), QStringLiteral("Note text")),
                               outcome));
        ui.pass(200);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Note text"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("first line"));
        // Return in the field adds a line break rather than confirming, so the answer keeps both
        // lines.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("second"));
        QVERIFY(ui.press(QStringLiteral("Save")));
        QVERIFY(ui.waitFor([&] { return outcome->done; }));
        QCOMPARE(*outcome->value, std::optional<QString>(QStringLiteral("first line\nsecond")));
    }
};

// Each of the five test classes is registered here so the runner picks it up.
MOXA_TEST(PagedListTest);
MOXA_TEST(LoadedTest);
MOXA_TEST(StatusChipTest);
MOXA_TEST(InfoRowTest);
MOXA_TEST(QuestionsTest);
#include "tst_paged_list.moc"
