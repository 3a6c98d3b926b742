/*
 * Tests the kit async helpers: spawn, runInWorker, the timers and sleep driven by FakeClock, the
 * start-up hold, Newest's ordering of answers, Outcome and aliveGuard. The coroutines in the
 * anonymous namespace stand in for requests: each sleeps on the kit clock, then yields a value or
 * throws, so the delays passed in decide in which order they finish when a FakeClock advances.
 * applyNewest consumes an answer the way a screen would, recording the values it applies and the
 * failures it sees. Each test builds its own FakeClock, and the timers and sleeps are expected to
 * follow it.
 */
#include "kit/async/clock.h"
#include "kit/async/newest.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/async/start_up.h"
#include "kit/container/errors.h"
#include "await.h"
#include "fake_clock.h"
#include "test_registry.h"

#include <QStringList>
#include <QTest>
#include <memory>

namespace {

// Sets the flag just before throwing, so a test can tell the coroutine ran as far as the throw.
QCoro::Task<> throwsAfterSleep(bool* reached) {
    co_await kit::sleep(10);
    *reached = true;
    throw std::runtime_error("nobody catches this");
}

QCoro::Task<int> sleepThenValue(int ms, int value) {
    co_await kit::sleep(ms);
    co_return value;
}

QCoro::Task<int> failAfterSleep(int ms) {
    co_await kit::sleep(ms);
    throw std::runtime_error("refused");
}

// What a screen does with an answer: applies it unless a newer one is already shown (or, latest,
// unless another was asked after it).
QCoro::Task<> applyNewest(kit::Newest* newest, QCoro::Task<int> request, std::vector<int>* shown, QStringList* failures,
                          bool latest = false) {
    // Stays empty when Newest drops the answer or the request fails, so nothing is pushed to
    // shown.
    std::optional<int> value;
    try {
        if (latest) {
            // latest() applies only the request asked last. answer() applies any answer newer than
            // the one already applied.
            value = co_await newest->latest(std::move(request));
        } else {
            value = co_await newest->answer(std::move(request));
        }
    } catch (const std::exception& e) {
        // Failures are kept by message only; the count is what the tests check.
        failures->append(QString::fromUtf8(e.what()));
    }
    if (value) shown->push_back(*value);
}

QCoro::Task<> noteAfterStart(QStringList* log, QString name) {
    // Suspends while start-up is held and continues once it is released, or at once if it never
    // was.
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
        // The spawned coroutine is started and left running. Its throw at 10 ms must not reach the
        // event loop.
        kit::spawn(throwsAfterSleep(&reached));
        clock.advance(10);
        QVERIFY(reached);  // the throw was reported, not passed to the event loop
    }

    void workerValueAndError() {
        const int input = 20;
        QCOMPARE(kit_test::await(kit::runInWorker([input] { return input + 1; })), 21);
        // awaitError hands back the worker's exception_ptr, and rethrowing it keeps the original
        // type.
        auto error = kit_test::awaitError(kit::runInWorker([]() -> int { throw std::out_of_range("worker"); }));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, std::rethrow_exception(error));
        // A worker returning void can be awaited too.
        kit_test::await(kit::runInWorker([] {}));
    }

    void fakeClockFiresInOrder() {
        kit_test::FakeClock clock;
        std::vector<int> order;
        // Timers stay armed only while their handles live, so each handle is kept in a local.
        auto late = kit::singleShot(300, [&] { order.push_back(300); });
        auto early = kit::singleShot(100, [&] { order.push_back(100); });
        int ticks = 0;
        auto every = kit::repeating(150, [&] { ++ticks; });
        // At 299 ms the 100 ms shot has fired and the 150 ms repeat has ticked once. One more ms
        // fires the 300 ms shot and the second repeat together.
        clock.advance(299);
        QCOMPARE(order, (std::vector<int>{100}));
        QCOMPARE(ticks, 1);
        clock.advance(1);
        QCOMPARE(order, (std::vector<int>{100, 300}));
        QCOMPARE(ticks, 2);
        // stop() on the handle ends the repeats. Elapsed time still counts the extra 1000 ms,
        // giving 1300.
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
        // The 15 s sleep is ready only at exactly 15000 ms, not one ms before.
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
        // The callback replaces holder, ending the very timer that is firing. The test passes if
        // that does not crash and the callback ran once.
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
        // Nothing holds start-up yet, so this callback and the coroutine below run at once.
        kit::startUp::afterward(nullptr, [&] { log << u"not held"_qs; });
        kit::spawn(noteAfterStart(&log, u"not held either"_qs));
        QCOMPARE(log, QStringList({u"not held"_qs, u"not held either"_qs}));
        log.clear();

        // From here, callbacks and waiting coroutines queue until release.
        kit::startUp::hold();
        auto gone = std::make_unique<QObject>();
        kit::startUp::afterward(nullptr, [&] { log << u"first"_qs; });
        kit::spawn(noteAfterStart(&log, u"second"_qs));
        // This context is deleted before release, so its callback must be dropped.
        kit::startUp::afterward(gone.get(), [&] { log << u"its context went"_qs; });
        kit::startUp::afterward(this, [&] { log << u"third"_qs; });
        gone.reset();
        // Settling the event loop runs nothing while start-up is held.
        kit_test::settle();
        QVERIFY(log.isEmpty() && kit::startUp::held());
        kit::startUp::release();
        // release() runs what remains in the order it was queued, skipping the gone context.
        QCOMPARE(log, QStringList({u"first"_qs, u"second"_qs, u"third"_qs}));
        kit::startUp::afterward(nullptr, [&] { log << u"after"_qs; });
        QCOMPARE(log.last(), u"after"_qs);
    }

    // Answers arrive in the order their requests' delays end; each row says which are applied.
    // The same requests through answer() (the newest applied wins) and latest() (only the last
    // asked applies).
    void newestAnswerWins_data() {
        QTest::addColumn<QList<int>>("delays");  // request i answers i + 1 after its delay; < 0 fails
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QList<int>>("latestShown");
        QTest::addColumn<int>("latestFailures");
        // Request i answers i + 1, so the values shown name the requests that were applied.
        QTest::newRow("in order") << QList<int>{10, 20, 30} << QList<int>{1, 2, 3} << 0 << QList<int>{3} << 0;
        QTest::newRow("the older answers last: dropped") << QList<int>{30, 10} << QList<int>{2} << 0 << QList<int>{2} << 0;
        // Request 3 answers first at 10 ms and is applied. Requests 1 (20 ms) and 2 (30 ms) are
        // older than it, so both are dropped in either mode.
        QTest::newRow("the newest first drops both older") << QList<int>{20, 30, 10} << QList<int>{3} << 0 << QList<int>{3} << 0;
        // Request 2 fails at 10 ms and applies nothing. In answer mode request 1 is still applied
        // at 20 ms; in latest mode it is dropped because it was not asked last. Both modes count
        // one failure.
        QTest::newRow("a failure applies nothing") << QList<int>{20, -10} << QList<int>{1} << 1 << QList<int>{} << 1;
        // Request 2 is applied at 10 ms. Request 1 fails at 30 ms, but it is older than the
        // applied answer, so its failure is dropped uncounted.
        QTest::newRow("an outdated failure is dropped") << QList<int>{-30, 10} << QList<int>{2} << 0 << QList<int>{2} << 0;
    }
    void newestAnswerWins() {
        QFETCH(QList<int>, delays);
        // Each mode gets its own clock, Newest and records.
        for (const bool latest : {false, true}) {
            kit_test::FakeClock clock;
            kit::Newest newest;
            std::vector<int> applied;
            QStringList failed;
            for (int i = 0; i < delays.size(); ++i) {
                auto request = delays[i] < 0 ? failAfterSleep(-delays[i]) : sleepThenValue(delays[i], i + 1);
                kit::spawn(applyNewest(&newest, std::move(request), &applied, &failed, latest));
            }
            // 100 ms covers the longest delay in every row.
            clock.advance(100);
            QFETCH(QList<int>, shown);
            QFETCH(int, failures);
            QFETCH(QList<int>, latestShown);
            QFETCH(int, latestFailures);
            QCOMPARE(QList<int>(applied.begin(), applied.end()), latest ? latestShown : shown);
            QCOMPARE(failed.size(), latest ? latestFailures : failures);
        }
    }

    // A task awaited into its value or its failure, the failure told apart by its kind.
    void outcomeKeepsValueOrFailure_data() {
        QTest::addColumn<int>("kind");  // 0 a value, 1 a user's sentence, 2 another failure
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("sentence");
        QTest::newRow("a value") << 0 << true << false;
        QTest::newRow("a sentence for the user") << 1 << false << true;
        QTest::newRow("another failure") << 2 << false << false;
    }
    void outcomeKeepsValueOrFailure() {
        QFETCH(int, kind);
        QFETCH(bool, ok);
        QFETCH(bool, sentence);
        // Makes a worker that returns 7, throws a UserError, or throws out_of_range, according to
        // k.
        const auto run = [](int k) -> QCoro::Task<int> {
            return kit::runInWorker([k]() -> int {
                if (k == 1) throw kit::UserError(QStringLiteral("Refused."));
                if (k == 2) throw std::out_of_range("bad");
                return 7;
            });
        };
        // outcomeOf does not throw; the value or the failure is kept inside the Outcome.
        kit::Outcome<int> outcome = kit_test::await(kit::outcomeOf(run(kind)));
        QCOMPARE(outcome.ok(), ok);
        // failedWith<UserError> is true only for kind 1.
        QCOMPARE(outcome.failedWith<kit::UserError>(), sentence);
        if (ok) {
            QCOMPARE(*outcome, 7);
            outcome.rethrow();  // nothing to throw
        } else {
            QVERIFY(outcome.error());
            if (sentence) QCOMPARE(outcome.failure<kit::UserError>()->message(), QStringLiteral("Refused."));
            if (!sentence) QVERIFY_THROWS_EXCEPTION(std::out_of_range, outcome.rethrow());
        }
        // Outcome<void> keeps success or failure the same way for a task without a value.
        const kit::Outcome<void> done = kit_test::await(kit::outcomeOf(kit::runInWorker([kind] {
            if (kind != 0) throw std::runtime_error("no");
        })));
        QCOMPARE(done.ok(), ok);
    }

    // A change applied without a request makes what was asked before it old; tickets taken by hand
    // follow the same rule.
    void aChangeOutdatesEarlierRequests() {
        kit_test::FakeClock clock;
        kit::Newest newest;
        std::vector<int> applied;
        QStringList failed;
        kit::spawn(applyNewest(&newest, sleepThenValue(10, 1), &applied, &failed));
        // changed() outdates the request asked before it, so its value at 10 ms is not applied.
        newest.changed();
        clock.advance(10);
        QVERIFY(applied.empty());

        const kit::Newest::Ticket poll = newest.ask();
        const kit::Newest::Ticket post = newest.ask();
        // Applying the later ticket makes the earlier one stale, so it can no longer apply.
        QVERIFY(newest.apply(post));
        QVERIFY(!newest.isCurrent(poll));
        QVERIFY(!newest.apply(poll));
        // A ticket asked after the last apply can still apply.
        QVERIFY(newest.apply(newest.ask()));
    }

    void aliveGuardSeesDeletion() {
        auto* object = new QObject;
        // The guard reads true while the object exists and false once it is deleted.
        auto alive = kit::aliveGuard(object);
        QVERIFY(bool(alive));
        delete object;
        QVERIFY(!bool(alive));
    }
};

MOXA_TEST(AsyncTest);
#include "tst_async.moc"
