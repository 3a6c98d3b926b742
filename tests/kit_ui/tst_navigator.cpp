#include "await.h"
#include "fake_clock.h"
#include "test_registry.h"
#include "ui_fixture.h"

#include "kit/async/clock.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"

#include <QPointer>
#include <QTest>

using kit::Navigator;
using kit::Transition;
using kit_ui_test::Page;
using kit_ui_test::Screen;

namespace {

enum class Closing { PopValue, PopNone, ClosePageValue, Replaced, ResetTo, DeletedElsewhere, NavigatorGone };

// A layer that keeps the page below visible, as sheets and dialogs do.
class Layer : public kit::ModalLayer {
public:
    Layer() { setObjectName(QStringLiteral("layer")); }
};

}  // namespace

Q_DECLARE_METATYPE(Closing)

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
        case Closing::Replaced: nav->replace(new Page(QStringLiteral("instead")), Transition::None); break;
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
        nav.resetTo(new Page(QStringLiteral("base")));
        QVERIFY(!nav.pop());
        QVERIFY(!nav.pop(1));
        QCOMPARE(nav.depth(), 1);
        // A layer over the last page may close.
        nav.push(new Layer, Transition::None);
        QVERIFY(nav.pop());
        QCOMPARE(nav.depth(), 1);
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

    void replaceKeepsTheDepth() {
        kit_test::FakeClock clock;
        Screen screen;
        Navigator* nav = screen.host();
        nav->resetTo(new Page(QStringLiteral("base")));
        QPointer<Page> first = new Page(QStringLiteral("first"));
        nav->push(first, Transition::None);
        QPointer<Page> second = new Page(QStringLiteral("second"));
        auto answer = nav->replace<int>(second);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->top(), second.data());
        QVERIFY(first && first->isVisible());  // under the new page while it slides in
        clock.advance(300);
        Screen::flushDeletes();
        QVERIFY(first.isNull());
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
};

MOXA_TEST(NavigatorTest);
#include "tst_navigator.moc"
