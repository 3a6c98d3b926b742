#include "await.h"
#include "fake_clock.h"
#include "test_registry.h"
#include "ui_fixture.h"

#include "kit/async/clock.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"

#include <QAccessible>
#include <QPointer>
#include <QTest>

using kit::Navigator;
using kit::Transition;
using kit_ui_test::Page;
using kit_ui_test::Screen;

namespace {

enum class Closing { PopValue, PopNone, ClosePageValue, Replaced, ResetTo, DeletedElsewhere, NavigatorGone };

// How a page leaves while a guard watches it.
enum class Leave { Popped, ClosedByIdentity, Replaced, ResetAway, Deleted, ShellPopped };

// A layer that keeps the page below visible, as sheets and dialogs do.
class Layer : public kit::ModalLayer {
public:
    Layer() { setObjectName(QStringLiteral("layer")); }
};

}  // namespace

Q_DECLARE_METATYPE(Closing)
Q_DECLARE_METATYPE(Leave)

class NavigatorTest : public QObject {
    Q_OBJECT
private slots:
    void pushAnswersHowThePageClosed_data() {
        QTest::addColumn<Closing>("closing");
        QTest::addColumn<int>("answer");  // -1: none
        QTest::newRow("pop with a value") << Closing::PopValue << 42;
        QTest::newRow("pop without one") << Closing::PopNone << -1;
        QTest::newRow("closed by name, with a value") << Closing::ClosePageValue << 7;
        QTest::newRow("replaced") << Closing::Replaced << -1;
        QTest::newRow("stack reset") << Closing::ResetTo << -1;
        QTest::newRow("deleted by someone else") << Closing::DeletedElsewhere << -1;
        QTest::newRow("navigator destroyed") << Closing::NavigatorGone << -1;
    }
    void pushAnswersHowThePageClosed() {
        QFETCH(Closing, closing);
        QFETCH(int, answer);
        auto* nav = new Navigator;
        nav->resize(400, 300);
        nav->resetTo(new Page(QStringLiteral("base")));
        QPointer<Page> page = new Page(QStringLiteral("pushed"));
        auto task = nav->push<int>(page, Transition::None);
        QCOMPARE(nav->top(), page.data());
        QVERIFY(!task.isReady());
        switch (closing) {
        case Closing::PopValue: QVERIFY(nav->pop(42)); break;
        case Closing::PopNone: QVERIFY(nav->pop()); break;
        case Closing::ClosePageValue: QVERIFY(nav->closePage(page, 7)); break;
        case Closing::Replaced: nav->replace(page, new Page(QStringLiteral("instead")), Transition::None); break;
        case Closing::ResetTo: nav->resetTo(new Page(QStringLiteral("fresh"))); break;
        case Closing::DeletedElsewhere: delete page; break;
        case Closing::NavigatorGone: delete nav; nav = nullptr; break;
        }
        const std::optional<int> got = kit_test::await(std::move(task));
        QCOMPARE(got.has_value(), answer >= 0);
        if (got) QCOMPARE(*got, answer);
        if (nav) QCOMPARE(nav->depth(), closing == Closing::Replaced ? 2 : 1);
        Screen::flushDeletes();
        QVERIFY(page.isNull());  // a page that left the stack is deleted
        delete nav;
    }

    void answerOfAnotherTypeIsAProgrammingError() {
        Navigator nav;
        nav.resetTo(new Page(QStringLiteral("base")));
        auto task = nav.push<QString>(new Page(QStringLiteral("pushed")), Transition::None);
        nav.pop(42);
        auto error = kit_test::awaitError(std::move(task));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, std::rethrow_exception(error));
    }

    void lastPageStays() {
        Navigator nav;
        auto* base = new Page(QStringLiteral("base"));
        nav.resetTo(base);
        QVERIFY(!nav.pop());
        QVERIFY(!nav.pop(1));
        // Closing it by identity is refused the same way, from inside it too.
        QVERIFY(!Navigator::close(base->button, 1));
        QVERIFY(!nav.closePage(base));
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.top(), base);
        // A layer over the last page may close; the page under it still may not.
        auto* layer = new Layer;
        nav.push(layer, Transition::None);
        QVERIFY(!Navigator::close(base));
        QCOMPARE(nav.top(), layer);
        QVERIFY(Navigator::close(layer));
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.top(), base);
    }

    void coveredPageStaysAliveAndTicks() {
        kit_test::FakeClock clock;
        Screen screen;
        Navigator* nav = screen.host();
        QPointer<Page> base = new Page(QStringLiteral("base"));
        int ticks = 0;
        kit::Timer timer = kit::repeating(100, [&ticks] { ++ticks; });
        nav->resetTo(base);
        QPointer<Page> cover = new Page(QStringLiteral("cover"));
        nav->push(cover, Transition::Slide);
        QVERIFY(base->isVisible());  // still seen while the new page slides in
        QVERIFY(cover->x() > 0);
        clock.advance(300);
        QCOMPARE(cover->x(), 0);
        QVERIFY(!base->isVisible());
        const int before = ticks;
        clock.advance(1000);
        Screen::flushDeletes();
        QVERIFY(!base.isNull());
        QCOMPARE(ticks, before + 10);
        QVERIFY(!Navigator::isTopmost(base));
        QVERIFY(!Navigator::isTopmost(base->button));
        QVERIFY(Navigator::isTopmost(cover->button));

        QVERIFY(nav->pop());
        QVERIFY(base->isVisible());
        QVERIFY(Navigator::isTopmost(base->button));
        QVERIFY(!cover.isNull());  // plays its exit first
        clock.advance(250);
        Screen::flushDeletes();
        QVERIFY(cover.isNull());
    }

    void layerKeepsThePageBelowVisible() {
        Screen screen;
        Navigator* nav = screen.host();
        auto* base = new Page(QStringLiteral("base"));
        nav->resetTo(base);
        auto* layer = new Layer;
        nav->push(layer, Transition::None);
        QVERIFY(base->isVisible());
        QVERIFY(!Navigator::isTopmost(base->button));
        QVERIFY(Navigator::isTopmost(layer));
        // A page pushed over the layer covers both.
        auto* page = new Page(QStringLiteral("over"));
        nav->push(page, Transition::None);
        QVERIFY(!base->isVisible());
        QVERIFY(!layer->isVisible());
        nav->pop();
        QVERIFY(base->isVisible());
        QVERIFY(layer->isVisible());
    }

    // A page replacing itself takes its own place, also with a layer over it that it did not
    // open: the layer goes, the depth stays, and the old page stays under the new one while it
    // slides in.
    void replaceKeepsTheDepth() {
        kit_test::FakeClock clock;
        Screen screen;
        Navigator* nav = screen.host();
        auto* base = new Page(QStringLiteral("base"));
        nav->resetTo(base);
        QPointer<Page> first = new Page(QStringLiteral("first"));
        auto firstAnswer = nav->push<int>(first, Transition::None);
        QPointer<Layer> layer = new Layer;
        auto layerAnswer = nav->push<int>(layer, Transition::None);
        QPointer<Page> second = new Page(QStringLiteral("second"));
        auto answer = nav->replace<int>(first->button, second);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->pages(), (QList<QWidget*>{base, second.data()}));
        QVERIFY(!layer || !layer->isVisible());
        QVERIFY(!kit_test::await(std::move(layerAnswer)).has_value());
        QVERIFY(!kit_test::await(std::move(firstAnswer)).has_value());
        QVERIFY(first && first->isVisible());  // under the new page while it slides in
        clock.advance(300);
        Screen::flushDeletes();
        QVERIFY(first.isNull());
        QVERIFY(layer.isNull());
        nav->pop(5);
        QCOMPARE(kit_test::await(std::move(answer)).value_or(-1), 5);
    }

    void nearestAndRootNavigator() {
        Screen screen;
        auto* shellPage = new kit_ui_test::TestShell;
        screen.host()->resetTo(shellPage);
        auto* inner = new Page(QStringLiteral("inner"));
        shellPage->navigator()->resetTo(inner);
        QCOMPARE(Navigator::of(inner->button), shellPage->navigator());
        QCOMPARE(Navigator::of(inner), shellPage->navigator());
        QCOMPARE(Navigator::of(shellPage), static_cast<Navigator*>(screen.host()));
        QCOMPARE(Navigator::rootOf(inner->button), static_cast<Navigator*>(screen.host()));
        QCOMPARE(Navigator::rootOf(screen.host()), static_cast<Navigator*>(screen.host()));
        QCOMPARE(Navigator::of(screen.window()), nullptr);

        // A page pushed from inside the shell stays inside it; a full-screen one covers the shell.
        auto* detail = new Page(QStringLiteral("detail"));
        Navigator::of(inner)->push(detail, Transition::None);
        QCOMPARE(shellPage->navigator()->depth(), 2);
        QVERIFY(shellPage->rail->isVisible());
        QVERIFY(Navigator::isTopmost(shellPage->rail));
        auto* full = new Page(QStringLiteral("full"));
        Navigator::rootOf(detail)->push(full, Transition::None);
        QVERIFY(!shellPage->isVisible());
        QVERIFY(!Navigator::isTopmost(detail->button));
        QVERIFY(!Navigator::isTopmost(shellPage->rail));
    }

    void focusReturnsWhereItWas() {
        Screen screen;
        auto* base = new Page(QStringLiteral("base"));
        screen.host()->resetTo(base);
        base->button->setFocus();
        QCOMPARE(QApplication::focusWidget(), base->button);
        auto* page = new Page(QStringLiteral("pushed"));
        page->setFocusProxy(page->button);
        screen.host()->push(page, Transition::None);
        QCOMPARE(QApplication::focusWidget(), page->button);
        screen.host()->pop();
        QCOMPARE(QApplication::focusWidget(), base->button);
    }

    void pushingUnderACoverLeavesTheFocusAlone() {
        Screen screen;
        auto* shellPage = new kit_ui_test::TestShell;
        screen.host()->resetTo(shellPage);
        shellPage->navigator()->resetTo(new Page(QStringLiteral("inner")));
        auto* over = new Page(QStringLiteral("over"));
        screen.host()->push(over, Transition::None);
        over->button->setFocus();
        // A page arriving in the covered shell does not take the keyboard.
        auto* late = new Page(QStringLiteral("late"));
        late->setFocusProxy(late->button);
        shellPage->navigator()->push(late, Transition::None);
        QCOMPARE(QApplication::focusWidget(), over->button);
    }

    void pageGuardHoldsOnlyWhileThePageIsOpen_data() {
        QTest::addColumn<Leave>("leave");
        QTest::newRow("popped") << Leave::Popped;
        QTest::newRow("closed by identity") << Leave::ClosedByIdentity;
        QTest::newRow("replaced") << Leave::Replaced;
        QTest::newRow("reset away") << Leave::ResetAway;
        QTest::newRow("deleted") << Leave::Deleted;
        QTest::newRow("the shell around it popped") << Leave::ShellPopped;
    }
    void pageGuardHoldsOnlyWhileThePageIsOpen() {
        QFETCH(Leave, leave);
        kit_test::FakeClock clock;  // exits play only when the test moves it
        Screen screen;
        Navigator* root = screen.host();
        root->resetTo(new Page(QStringLiteral("home")));
        auto* shell = new kit_ui_test::TestShell;
        root->push(shell, Transition::None);
        Navigator* nav = shell->navigator();
        nav->resetTo(new Page(QStringLiteral("base")));
        // Taken before the push, as a page's constructor starts its load.
        QPointer<Page> page = new Page(QStringLiteral("page"));
        auto onPage = kit::pageGuard(page);
        auto inside = kit::pageGuard(page->button);
        QVERIFY(onPage && inside);
        nav->push(page, Transition::Slide);
        clock.advance(300);
        QVERIFY(onPage && inside);
        // Covered by a page and a sheet of its own: still open.
        auto* cover = new Page(QStringLiteral("cover"));
        nav->push(cover, Transition::None);
        QVERIFY(onPage && inside);
        nav->pop();

        switch (leave) {
        case Leave::Popped: QVERIFY(nav->pop()); break;
        case Leave::ClosedByIdentity: QVERIFY(Navigator::close(page->button)); break;
        case Leave::Replaced: nav->replace(page, new Page(QStringLiteral("instead"))); break;
        case Leave::ResetAway: nav->resetTo(new Page(QStringLiteral("fresh"))); break;
        case Leave::Deleted: delete page; break;
        case Leave::ShellPopped: QVERIFY(root->pop()); break;
        }
        // False at once, while the page still exists and plays its exit.
        if (leave != Leave::Deleted) QVERIFY(!page.isNull());
        QVERIFY(!onPage);
        QVERIFY(!inside);
        clock.advance(300);
        Screen::flushDeletes();
        QVERIFY(page.isNull());
        QVERIFY(!onPage && !inside);
    }

    void pageGuardOfTheWindowsGatesAndLayers() {
        Screen screen;
        screen.host()->resetTo(new Page(QStringLiteral("base")));
        // A gate is no page of the stack, yet it is open while it shows.
        auto* gate = new Page(QStringLiteral("gate"));
        screen.host()->setGate(kit::Gate::Lock, gate);
        auto onGate = kit::pageGuard(gate->button);
        QVERIFY(onGate);
        screen.host()->setGate(kit::Gate::Lock, nullptr);
        QVERIFY(!onGate);
        // Inside a sheet the guard follows the sheet.
        auto* question = new kit_ui_test::Question;
        auto answer = kit::showSheet<int>(screen.host()->top(), question);
        auto inSheet = kit::pageGuard(question->field);
        QVERIFY(inSheet);
        kit::Modal::of(question)->dismiss();
        QVERIFY(!inSheet);
        QVERIFY(!kit_test::await(std::move(answer)).has_value());
    }

    void closingByIdentityTakesWhatThePageOpened() {
        kit_test::FakeClock clock;
        Screen screen;
        Navigator* root = screen.host();
        auto* shell = new kit_ui_test::TestShell;
        root->resetTo(shell);
        Navigator* nav = shell->navigator();
        auto* base = new Page(QStringLiteral("base"));
        nav->resetTo(base);
        QPointer<Page> form = new Page(QStringLiteral("form"));
        auto formAnswer = nav->push<int>(form, Transition::None);
        // The form opens a sheet in its own area and a dialog over the whole window.
        auto sheetAnswer = kit::showSheet<int>(form->button, new kit_ui_test::Question(QStringLiteral("Pick")));
        auto dialogAnswer = kit::showDialog<int>(form->button, new kit_ui_test::Question(QStringLiteral("Sure?")));
        QCOMPARE(nav->depth(), 3);
        QCOMPARE(root->depth(), 2);

        // A pop would close the top entry; closing the form takes the form and what it opened.
        QVERIFY(Navigator::close(form->button, 5));
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->top(), base);
        QCOMPARE(root->depth(), 1);
        QCOMPARE(kit_test::await(std::move(formAnswer)).value_or(-1), 5);
        QVERIFY(!kit_test::await(std::move(sheetAnswer)).has_value());
        QVERIFY(!kit_test::await(std::move(dialogAnswer)).has_value());

        // Once closed, closing it again touches nothing, not even what came on top since.
        auto* later = new Page(QStringLiteral("later"));
        nav->push(later, Transition::None);
        QVERIFY(!form.isNull());  // still playing its exit
        QVERIFY(!Navigator::close(form, 6));
        QVERIFY(!nav->closePage(form));
        QCOMPARE(nav->top(), later);
        QCOMPARE(nav->depth(), 2);
        clock.advance(300);
        Screen::flushDeletes();
        QVERIFY(form.isNull());
    }

    void dialogsOfOtherPagesStay() {
        Screen screen;
        Navigator* root = screen.host();
        auto* shell = new kit_ui_test::TestShell;
        root->resetTo(shell);
        Navigator* nav = shell->navigator();
        auto* base = new Page(QStringLiteral("base"));
        nav->resetTo(base);
        auto* form = new Page(QStringLiteral("form"));
        nav->push(form, Transition::None);
        // A question of the shell's own frame, not of the form.
        auto question = kit::showDialog<int>(shell->rail, new kit_ui_test::Question);
        QVERIFY(Navigator::close(form));
        QCOMPARE(root->depth(), 2);
        QVERIFY(!question.isReady());
        root->pop(1);
        QCOMPARE(kit_test::await(std::move(question)).value_or(-1), 1);
    }

    void replacingByIdentity() {
        Screen screen;
        Navigator* nav = screen.host();
        nav->resetTo(new Page(QStringLiteral("base")));
        QPointer<Page> form = new Page(QStringLiteral("form"));
        auto formAnswer = nav->push<int>(form, Transition::None);
        auto sheetAnswer = kit::showSheet<int>(form->button, new kit_ui_test::Question);
        auto* instead = new Page(QStringLiteral("instead"));
        auto insteadAnswer = nav->replace<int>(form->button, instead, Transition::None);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->top(), instead);
        QVERIFY(!kit_test::await(std::move(formAnswer)).has_value());
        QVERIFY(!kit_test::await(std::move(sheetAnswer)).has_value());
        // A page that has gone is replaced by nothing: the new page is dropped.
        QPointer<Page> late = new Page(QStringLiteral("late"));
        QVERIFY(!kit_test::await(nav->replace<int>(form, late, Transition::None)).has_value());
        QVERIFY(late.isNull());
        QCOMPARE(nav->top(), instead);
        nav->pop(3);
        QCOMPARE(kit_test::await(std::move(insteadAnswer)).value_or(-1), 3);
    }

    // A page that leaves is gone for a reader before it is deleted: hidden, and its navigator
    // exposes it no more (what is announced meanwhile goes to a platform's bridge; there is none
    // here).
    void aLeavingPageLeavesTheTreeBeforeItIsDeleted_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"popped", "popped, sliding out", "replaced", "stack reset"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void aLeavingPageLeavesTheTreeBeforeItIsDeleted() {
        QFETCH(QString, how);
        kit_test::FakeClock clock;
        Screen screen;
        auto* shell = new kit_ui_test::TestShell;
        screen.host()->resetTo(shell);
        Navigator* nav = shell->navigator();
        nav->resetTo(new Page(QStringLiteral("base")));
        QPointer<Page> leaving = new Page(QStringLiteral("leaving"));
        nav->push(leaving, how == u"popped, sliding out" ? Transition::Slide : Transition::None);
        clock.advance(300);
        QVERIFY(leaving->isVisible());
        if (how.startsWith(u"popped")) QVERIFY(nav->pop());
        if (how == u"replaced") nav->replace(leaving, new Page(QStringLiteral("instead")), Transition::None);
        if (how == u"stack reset") nav->resetTo(new Page(QStringLiteral("fresh")));
        clock.advance(300);
        QVERIFY(leaving && leaving->isHidden());  // not deleted yet
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(nav);
        QCOMPARE(iface->childCount(), 1);
        QVERIFY(iface->child(0)->object() != leaving);
        QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(leaving)), -1);
        Screen::flushDeletes();
        QVERIFY(leaving.isNull());
    }
};

MOXA_TEST(NavigatorTest);
#include "tst_navigator.moc"
