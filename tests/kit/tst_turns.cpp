// Turns of work on one record, and the saves that must be done before the program ends.
#include "await.h"
#include "fake_clock.h"
#include "kit/async/pending_saves.h"
#include "kit/async/spawn.h"
#include "kit/async/turns.h"
#include "test_registry.h"

#include <QTest>
#include <memory>
#include <vector>

class TurnsTest : public QObject {
    Q_OBJECT
private slots:
    void turnsComeInTheOrderAsked();
    void waitersLearnTheirOwnerWent();
    void finishAllKeepsWhatDidNotGoInTime();
};

namespace {

// Takes a turn, notes it, and holds it until *gate opens.
QCoro::Task<> takeTurn(kit::Turns* turns, int n, std::shared_ptr<std::vector<int>> order, std::shared_ptr<bool> gate) {
    // An empty turn means the Turns object was destroyed while this task waited. It is noted as -n
    // so the test can tell it from a turn that ran.
    auto turn = co_await turns->take();
    if (!turn) {
        order->push_back(-n);
        co_return;
    }
    order->push_back(n);
    while (!*gate) co_await kit::nextTurn();
}

// A save that ends when *done says so, with that outcome.
QCoro::Task<bool> finishWhen(std::shared_ptr<int> done) {
    while (*done == 0) co_await kit::nextTurn();
    // A positive *done ends the save with success and a negative one ends it with failure. Zero
    // keeps it running.
    co_return *done > 0;
}

QCoro::Task<> keepInto(std::shared_ptr<int> kept) {
    // Counts the calls to keep, so the test can see how many saves were handed to it.
    ++*kept;
    co_return;
}

}  // namespace

void TurnsTest::turnsComeInTheOrderAsked() {
    kit::Turns turns;
    auto order = std::make_shared<std::vector<int>>();
    auto gate = std::make_shared<bool>(false);
    // The three tasks ask in order 1, 2, 3, and the first holds its turn while the gate is shut.
    for (int n = 1; n <= 3; ++n) kit::spawn(takeTurn(&turns, n, order, gate));
    kit_test::settle();
    QCOMPARE(*order, std::vector<int>{1});  // the others wait
    QVERIFY(turns.busy());
    QCOMPARE(turns.waiting(), std::size_t(2));
    *gate = true;
    // Opening the gate lets each holder finish in turn, so the others follow in the order they
    // asked.
    QVERIFY(kit_test::pumpUntil([&] { return order->size() == 3 && !turns.busy(); }));
    QCOMPARE(*order, (std::vector<int>{1, 2, 3}));
}

void TurnsTest::waitersLearnTheirOwnerWent() {
    auto order = std::make_shared<std::vector<int>>();
    auto gate = std::make_shared<bool>(false);
    {
        // turns is destroyed at the end of this block, while task 1 holds it and task 2 still
        // waits.
        kit::Turns turns;
        kit::spawn(takeTurn(&turns, 1, order, gate));
        kit::spawn(takeTurn(&turns, 2, order, gate));
        kit_test::settle();
    }
    *gate = true;
    QVERIFY(kit_test::pumpUntil([&] { return order->size() == 2; }));
    QCOMPARE(*order, (std::vector<int>{1, -2}));  // the second got an empty turn
}

void TurnsTest::finishAllKeepsWhatDidNotGoInTime() {
    kit_test::FakeClock clock;
    kit::PendingSaves saves;
    auto quick = std::make_shared<int>(0);
    auto slow = std::make_shared<int>(0);
    auto failing = std::make_shared<int>(0);
    auto kept = std::make_shared<int>(0);
    const auto add = [&](std::shared_ptr<int> done) {
        return saves.add({.waiting = [] { return true; },
                          .finish = [done] { return finishWhen(done); },
                          .keep = [kept] { return keepInto(kept); }});
    };
    auto a = add(quick);
    auto b = add(slow);
    auto c = add(failing);
    // A save that is not waiting, with no finish or keep, is not counted in the outcome below.
    auto idle = saves.add({.waiting = [] { return false; }, .finish = {}, .keep = {}});
    QVERIFY(saves.anyWaiting());
    auto outcome = std::make_shared<std::optional<kit::PendingSaves::Outcome>>();
    const auto run = [](kit::PendingSaves* registry, std::shared_ptr<std::optional<kit::PendingSaves::Outcome>> out) -> QCoro::Task<> {
        auto all = registry->finishAll(5000, 3000);
        *out = co_await std::move(all);
    };
    kit::spawn(run(&saves, outcome));
    *quick = 1;
    *failing = -1;
    kit_test::settle();
    QVERIFY(!outcome->has_value());  // the slow one is still on its way
    // Moving the fake clock on by 5000 lets finishAll end while the slow save is still running.
    clock.advance(5000);
    QVERIFY(kit_test::pumpUntil([&] { return outcome->has_value(); }));
    // quick counts as finished. Failing and slow are both handed to keep, so two are kept and none
    // is lost.
    QCOMPARE((*outcome)->finished, 1);
    QCOMPARE((*outcome)->kept, 2);
    QCOMPARE((*outcome)->lost, 0);
    QCOMPARE(*kept, 2);
    *slow = 1;  // ends later; nothing waits for it any more
    kit_test::settle();
}

MOXA_TEST(TurnsTest);
#include "tst_turns.moc"
