#include "kit/async/clock.h"
#include "kit/async/spawn.h"
#include "await.h"
#include "fake_clock.h"
#include "test_registry.h"

#include <QTest>

namespace {

QCoro::Task<> throwsAfterSleep(bool* reached) {
    co_await kit::sleep(10);
    *reached = true;
    throw std::runtime_error("nobody catches this");
}

QCoro::Task<int> sleepThenValue(int ms, int value) {
    co_await kit::sleep(ms);
    co_return value;
}

}  // namespace

class AsyncTest : public QObject {
    Q_OBJECT
private slots:
    void spawnSwallowsEscapingErrors() {
        kit_test::FakeClock clock;
        bool reached = false;
        kit::spawn(throwsAfterSleep(&reached));
        clock.advance(10);
        QVERIFY(reached);  // the throw was reported, not passed to the event loop
    }

    void workerValueAndError() {
        const int input = 20;
        QCOMPARE(kit_test::await(kit::runInWorker([input] { return input + 1; })), 21);
        auto error = kit_test::awaitError(kit::runInWorker([]() -> int { throw std::out_of_range("worker"); }));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, std::rethrow_exception(error));
        kit_test::await(kit::runInWorker([] {}));
    }

    void fakeClockFiresInOrder() {
        kit_test::FakeClock clock;
        std::vector<int> order;
        auto late = kit::singleShot(300, [&] { order.push_back(300); });
        auto early = kit::singleShot(100, [&] { order.push_back(100); });
        int ticks = 0;
        auto every = kit::repeating(150, [&] { ++ticks; });
        clock.advance(299);
        QCOMPARE(order, (std::vector<int>{100}));
        QCOMPARE(ticks, 1);
        clock.advance(1);
        QCOMPARE(order, (std::vector<int>{100, 300}));
        QCOMPARE(ticks, 2);
        every.stop();
        clock.advance(1000);
        QCOMPARE(ticks, 2);
        QCOMPARE(clock.elapsedMs(), 1300);
    }

    void timerStopsWithItsHandle() {
        kit_test::FakeClock clock;
        int fired = 0;
        { auto t = kit::singleShot(50, [&] { ++fired; }); }
        clock.advance(100);
        QCOMPARE(fired, 0);
    }

    void sleepWithFakeClock() {
        kit_test::FakeClock clock;
        auto task = sleepThenValue(15'000, 4);
        QVERIFY(!task.isReady());
        clock.advance(14'999);
        QVERIFY(!task.isReady());
        clock.advance(1);
        QCOMPARE(kit_test::await(std::move(task)), 4);
    }

    void realTimerMayEndItsOwnerWhileFiring() {
        // A coroutine that ends inside the timer callback destroys the awaiter that owns the timer.
        QCOMPARE(kit_test::await(sleepThenValue(1, 9)), 9);
        kit::Timer holder;
        int fired = 0;
        holder = kit::singleShot(1, [&] {
            ++fired;
            holder = kit::Timer();
        });
        QVERIFY(kit_test::pumpUntil([&] { return fired == 1; }));
    }

    void aliveGuardSeesDeletion() {
        auto* object = new QObject;
        auto alive = kit::aliveGuard(object);
        QVERIFY(bool(alive));
        delete object;
        QVERIFY(!bool(alive));
    }
};

MOXA_TEST(AsyncTest);
#include "tst_async.moc"
