#include "kit/async/clock.h"
#include "kit/async/spawn.h"
#include "kit/async/start_up.h"
#include "await.h"
#include "fake_clock.h"
#include "test_registry.h"

#include <QStringList>
#include <QTest>
#include <memory>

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

QCoro::Task<> noteAfterStart(QStringList* log, QString name) {
    co_await kit::startUp::done();
    log->append(name);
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

    // What waits for the start runs once it is released, in the order it came; what a gone
    // context waited for does not; later work, and work in a program that never held, runs at once.
    void startUpWaitsUntilReleased() {
        QStringList log;
        kit::startUp::afterward(nullptr, [&] { log << u"not held"_qs; });
        kit::spawn(noteAfterStart(&log, u"not held either"_qs));
        QCOMPARE(log, QStringList({u"not held"_qs, u"not held either"_qs}));
        log.clear();

        kit::startUp::hold();
        auto gone = std::make_unique<QObject>();
        kit::startUp::afterward(nullptr, [&] { log << u"first"_qs; });
        kit::spawn(noteAfterStart(&log, u"second"_qs));
        kit::startUp::afterward(gone.get(), [&] { log << u"its context went"_qs; });
        kit::startUp::afterward(this, [&] { log << u"third"_qs; });
        gone.reset();
        kit_test::settle();
        QVERIFY(log.isEmpty() && kit::startUp::held());
        kit::startUp::release();
        QCOMPARE(log, QStringList({u"first"_qs, u"second"_qs, u"third"_qs}));
        kit::startUp::afterward(nullptr, [&] { log << u"after"_qs; });
        QCOMPARE(log.last(), u"after"_qs);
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
