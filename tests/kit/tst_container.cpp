/*
 * Tests kit::Container: lazy single builds, watch against read, watching one selected field,
 * listen subscriptions, invalidate, auto-dispose, bindings at creation, the retry schedule for
 * failed builds, async notifier states, live tokens, future and refresh, and disposal order.
 * Providers are const globals, so their build functions report through the global Knobs and
 * counters, which init() resets before each slot. Gate lets a test hold an async build or method
 * at an await point and release it by hand, fixing the order of events. FakeClock drives the retry
 * delays and sleeps, and settle() turns the event loop so deferred rebuilds and disposals happen.
 */
#include "kit/container/container.h"
#include "kit/json/read.h"
#include "await.h"
#include "fake_clock.h"
#include "test_registry.h"

#include <QTest>

using kit_test::FakeClock;
using kit_test::settle;

namespace {

// A door a coroutine waits at until the test opens it.
struct Gate {
    // Coroutines suspended on this gate, resumed in the order they arrived.
    std::vector<std::coroutine_handle<>> waiting;
    bool isOpen = false;
    void open() {
        isOpen = true;
        // The list is moved out before resuming, because resumed coroutines run at once and must
        // not alter the vector being walked.
        auto w = std::move(waiting);
        waiting.clear();
        for (auto h : w) h.resume();
    }
    auto wait() {
        struct Awaiter {
            Gate* gate;
            // Once the gate is open, waiting no longer suspends.
            bool await_ready() const noexcept { return gate->isOpen; }
            void await_suspend(std::coroutine_handle<> h) { gate->waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
};

// Test knobs shared with the providers below (providers are constants, so they read globals).
struct Knobs {
    // Counts the builds of the providers that bump it; shared by several providers.
    int builds = 0;
    int disposed = 0;
    int failuresLeft = 0;
    int kind = 0;  // 0 runtime_error, 1 RecordError, 2 logic_error
    // The clock time of each build, in ms, from which retry gaps are computed.
    std::vector<qint64> buildTimes;
    // When set, each loader build waits at this gate before finishing.
    Gate* gate = nullptr;
    // Numbers loader builds: each build takes the next value, so the result shows which build
    // produced it.
    int value = 0;
    // Assigns a default Knobs, clearing every field at once.
    void reset() { *this = Knobs(); }
};
Knobs knobs;

[[noreturn]] void failByKind() {
    // The kind chooses the exception. The retry tests expect runtime_error to be retried and
    // RecordError and logic_error not to be.
    switch (knobs.kind) {
    case 1: throw kit::RecordError("id", "an integer", "text");
    case 2: throw std::logic_error("bug");
    default: throw std::runtime_error("service down");
    }
}

class CounterNotifier : public kit::Notifier<int> {
public:
    // Starts at 0 and counts each build.
    int build() override {
        ++knobs.builds;
        return 0;
    }
    void increment() { setState(state() + 1); }
};
const kit::NotifierProvider<CounterNotifier> counterProvider{"test.counter"};

struct Pair {
    int a = 0;
    int b = 0;
};
// Each setter copies the other field, so only one field changes per call; onlyAProvider relies on
// this.
class PairNotifier : public kit::Notifier<Pair> {
public:
    Pair build() override { return {}; }
    void setA(int a) { setState({a, state().b}); }
    void setB(int b) { setState({state().a, b}); }
};
const kit::NotifierProvider<PairNotifier> pairProvider{"test.pair"};

int doubledBuilds = 0;
// Watches the counter, so it is rebuilt whenever the counter changes.
const kit::Provider<int> doubledProvider{"test.doubled", [](kit::Ref ref) {
                                             ++doubledBuilds;
                                             return ref.watch(counterProvider) * 2;
                                         }};

int selectedBuilds = 0;
// Selects only the field a, so a change to b, or setting a to its current value, causes no
// rebuild.
const kit::Provider<int> onlyAProvider{"test.onlyA", [](kit::Ref ref) {
                                           ++selectedBuilds;
                                           return ref.watch(pairProvider, [](const Pair& p) { return p.a; });
                                       }};

int readerBuilds = 0;
// read() takes the counter's value without subscribing, so later changes do not rebuild this
// provider.
const kit::Provider<int> readerProvider{"test.reader", [](kit::Ref ref) {
                                            ++readerBuilds;
                                            return ref.read(counterProvider);
                                        }};

// AutoDispose lets the container drop it once nothing watches it. onDispose counts each drop.
const kit::Provider<int> autoProvider{"test.auto",
                                      [](kit::Ref ref) {
                                          ++knobs.builds;
                                          ref.onDispose([] { ++knobs.disposed; });
                                          return 42;
                                      },
                                      kit::AutoDispose};
// Watching the auto-disposed provider keeps it alive: 42 + 1 gives 43.
const kit::Provider<int> watchesAutoProvider{"test.watchesAuto", [](kit::Ref ref) { return ref.watch(autoProvider) + 1; }};

// Records the time of each build and throws, by kind, while failures remain; otherwise returns 7.
const kit::Provider<int> failingSyncProvider{"test.failingSync", [](kit::Ref) -> int {
                                                 knobs.buildTimes.push_back(kit::now().toMSecsSinceEpoch());
                                                 ++knobs.builds;
                                                 if (knobs.failuresLeft > 0) {
                                                     --knobs.failuresLeft;
                                                     failByKind();
                                                 }
                                                 return 7;
                                             }};
int passOnBuilds = 0;
// Watches failingSync, so that provider's failure passes on to this one, and its recovery gives 7
// + 1 = 8.
const kit::Provider<int> passOnProvider{"test.passOn", [](kit::Ref ref) {
                                            ++passOnBuilds;
                                            return ref.watch(failingSyncProvider) + 1;
                                        }};

// The UnimplementedError is expected to reach readers as a ProviderException that keeps its
// message and is never retried.
const kit::Provider<int> unboundProvider{"test.unbound", [](kit::Ref) -> int {
                                             ++knobs.builds;
                                             throw kit::UnimplementedError("unboundProvider must be overridden");
                                         }};

class LoaderNotifier : public kit::AsyncNotifier<int> {
public:
    QCoro::Task<int> build() override {
        ++knobs.builds;
        knobs.buildTimes.push_back(kit::now().toMSecsSinceEpoch());
        // The build's number is taken before the await, so a build that is superseded still keeps
        // its own number.
        const int mine = ++knobs.value;
        if (knobs.gate) co_await knobs.gate->wait();
        if (knobs.failuresLeft > 0) {
            --knobs.failuresLeft;
            failByKind();
        }
        co_return mine;
    }

    // A method that sets the state at once.
    void put(int value) { setData(value); }

    // A method that awaits: answers whether it was still live afterwards.
    QCoro::Task<bool> slowMethod(Gate* gate) {
        // The live token is taken before the await, so it reports whether the same build is still
        // current after it.
        auto live = this->live();
        co_await gate->wait();
        co_return bool(live);
    }
};
const kit::AsyncNotifierProvider<LoaderNotifier> loaderProvider{"test.loader"};

QStringList afterBuildLog;
class AfterBuildNotifier : public kit::AsyncNotifier<int> {
public:
    QCoro::Task<int> build() override {
        auto r = ref();
        // Registered during the build; the test expects it to run only after the built value is in
        // the state.
        r.afterBuild([this] {
            afterBuildLog << QStringLiteral("after, state has value: %1").arg(state().hasValue());
        });
        afterBuildLog << QStringLiteral("build");
        co_return 5;
    }
};
const kit::AsyncNotifierProvider<AfterBuildNotifier> afterBuildProvider{"test.afterBuild"};

const kit::FutureProvider<int> futureProvider{"test.future",
                                              [](kit::Ref ref) -> QCoro::Task<int> {
                                                  // Watches the counter, so a refresh after an
                                                  // increment reads the new base.
                                                  const int base = ref.watch(counterProvider);
                                                  co_await kit::sleep(100);
                                                  co_return base + 10;
                                              },
                                              kit::AutoDispose};

QStringList disposeOrder;
const kit::Provider<int> firstProvider{"test.first", [](kit::Ref ref) {
                                           // These two log their disposals; second watches first,
                                           // which fixes the order in which they are built and
                                           // ended.
                                           ref.onDispose([] { disposeOrder << QStringLiteral("first"); });
                                           return 1;
                                       }};
const kit::Provider<int> secondProvider{"test.second", [](kit::Ref ref) {
                                            ref.onDispose([] { disposeOrder << QStringLiteral("second"); });
                                            return ref.watch(firstProvider) + 1;
                                        }};

}  // namespace

class ContainerTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test slot, because the constant providers keep their counts in globals.
    void init() {
        knobs.reset();
        doubledBuilds = selectedBuilds = readerBuilds = passOnBuilds = 0;
        afterBuildLog.clear();
        disposeOrder.clear();
    }

    void buildsOnceOnFirstUse() {
        kit::Container c;
        QVERIFY(!c.exists(counterProvider));
        QCOMPARE(c.read(counterProvider), 0);
        QCOMPARE(c.read(counterProvider), 0);
        // Two reads, one build.
        QCOMPARE(knobs.builds, 1);
        QVERIFY(c.exists(counterProvider));
    }

    void watchRebuildsReadDoesNot() {
        kit::Container c;
        QCOMPARE(c.read(doubledProvider), 0);
        QCOMPARE(c.read(readerProvider), 0);
        c.notifier(counterProvider).increment();
        settle();
        QCOMPARE(c.read(doubledProvider), 2);
        QCOMPARE(doubledBuilds, 2);
        QCOMPARE(c.read(readerProvider), 0);  // read did not subscribe
        QCOMPARE(readerBuilds, 1);
    }

    void selectRebuildsOnlyOnItsField() {
        kit::Container c;
        QCOMPARE(c.read(onlyAProvider), 0);
        c.notifier(pairProvider).setB(5);
        settle();
        QCOMPARE(c.read(onlyAProvider), 0);
        QCOMPARE(selectedBuilds, 1);
        c.notifier(pairProvider).setA(3);
        settle();
        QCOMPARE(c.read(onlyAProvider), 3);
        QCOMPARE(selectedBuilds, 2);
        c.notifier(pairProvider).setA(3);  // same selected value: no rebuild
        settle();
        QCOMPARE(selectedBuilds, 2);
    }

    void listenSkipsCurrentValueAndStopsWithSubscription() {
        kit::Container c;
        std::vector<int> seen;
        {
            // By default a new listener is not called with the current value.
            auto sub = c.listen(counterProvider, [&](int v) { seen.push_back(v); });
            QVERIFY(seen.empty());
            c.notifier(counterProvider).increment();
            c.notifier(counterProvider).increment();
        }
        // The subscription has ended, so the third increment is not seen.
        c.notifier(counterProvider).increment();
        QCOMPARE(seen, (std::vector<int>{1, 2}));

        // With the third argument true, the listener is called at once with the current value, 3.
        auto immediate = c.listen(counterProvider, [&](int v) { seen.push_back(v); }, true);
        QCOMPARE(seen.back(), 3);
    }

    void invalidateRebuilds() {
        kit::Container c;
        // notifier() builds the counter (one build), and increment sets it to 1.
        c.notifier(counterProvider).increment();
        QCOMPARE(c.read(counterProvider), 1);
        c.invalidate(counterProvider);
        // Invalidating throws the state away, so the read rebuilds from 0, making two builds.
        QCOMPARE(c.read(counterProvider), 0);  // a read of a dirty provider rebuilds at once
        QCOMPARE(knobs.builds, 2);
    }

    void autoDisposeWhenNothingWatches() {
        kit::Container c;
        {
            // A listener is enough to keep the auto-disposed provider alive.
            auto sub = c.listen(autoProvider, [](int) {});
            settle();
            QVERIFY(c.exists(autoProvider));
            QCOMPARE(knobs.disposed, 0);
        }
        QVERIFY(c.exists(autoProvider));  // dropped on the next turn of the event loop, not inside the call
        settle();
        QVERIFY(!c.exists(autoProvider));
        QCOMPARE(knobs.disposed, 1);
        QCOMPARE(c.read(autoProvider), 42);  // a fresh build
        QCOMPARE(knobs.builds, 2);
        settle();
        QVERIFY(!c.exists(autoProvider));  // a bare read keeps nothing alive
    }

    void autoDisposeKeptWhileWatchedByAnotherProvider() {
        kit::Container c;
        // Reading the watcher builds the auto provider as its dependency.
        QCOMPARE(c.read(watchesAutoProvider), 43);
        settle();
        QVERIFY(c.exists(autoProvider));
        QCOMPARE(knobs.disposed, 0);
    }

    void bindingsAtCreation() {
        // A binding given at creation replaces the build, so the throwing build never runs in this
        // container.
        kit::Container bound({unboundProvider.overrideWithValue(9)});
        QCOMPARE(bound.read(unboundProvider), 9);

        FakeClock clock;
        kit::Container unbound;
        // The build's error reaches the reader wrapped as a ProviderException.
        QVERIFY_THROWS_EXCEPTION(kit::ProviderException, unbound.read(unboundProvider));
        clock.advance(60'000);
        QCOMPARE(knobs.builds, 1);  // a programming error is never retried
        try {
            // A later read throws again with the original message; the comparison runs only if it
            // does throw.
            unbound.read(unboundProvider);
        } catch (const kit::ProviderException& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("unboundProvider must be overridden"));
        }
    }

    // Failures before success → the delays between builds, and whether the last state has a value.
    void retrySchedule_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<qint64>>("gaps");
        QTest::addColumn<bool>("endsWithValue");
        // Retry gaps start at 200 ms and double each time up to the 6400 ms cap, with at most ten
        // retries.
        QTest::newRow("one failure") << 1 << 0 << QList<qint64>{200} << true;
        QTest::newRow("three failures double") << 3 << 0 << QList<qint64>{200, 400, 800} << true;
        QTest::newRow("capped at 6.4 s") << 8 << 0 << QList<qint64>{200, 400, 800, 1600, 3200, 6400, 6400, 6400}
                                         << true;
        QTest::newRow("ten retries then success")
            << 10 << 0 << QList<qint64>{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400} << true;
        // The 11th failure comes after ten retries, so the build gives up with an error and
        // retryCount is 10.
        QTest::newRow("gives up after ten retries")
            << 11 << 0 << QList<qint64>{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400} << false;
        // RecordError and logic_error fail for good at the first build, so there are no gaps.
        QTest::newRow("record error not retried") << 1 << 1 << QList<qint64>{} << false;
        QTest::newRow("logic error not retried") << 1 << 2 << QList<qint64>{} << false;
    }
    void retrySchedule() {
        QFETCH(int, failures);
        QFETCH(int, kind);
        QFETCH(QList<qint64>, gaps);
        QFETCH(bool, endsWithValue);
        FakeClock clock;
        knobs.failuresLeft = failures;
        knobs.kind = kind;
        kit::Container c;
        // The listener keeps the loader alive and starts its first build.
        auto sub = c.listen(loaderProvider, [](const kit::AsyncValue<int>&) {});
        // 120 s covers the whole schedule: ten gaps add up to 38200 ms.
        clock.advance(120'000);
        QList<qint64> seen;
        // Gaps are the differences between successive build times.
        for (size_t i = 1; i < knobs.buildTimes.size(); ++i) seen << knobs.buildTimes[i] - knobs.buildTimes[i - 1];
        QCOMPARE(seen, gaps);
        auto state = c.read(loaderProvider);
        QCOMPARE(state.hasValue(), endsWithValue);
        QVERIFY(!state.isLoading());
        QCOMPARE(state.hasError(), !endsWithValue);
        // A success resets the count to 0; giving up leaves it at the number of retries made.
        QCOMPARE(c.retryCount(loaderProvider), endsWithValue ? 0 : int(gaps.size()));
    }

    void loadingWithErrorWhileRetryPending() {
        FakeClock clock;
        knobs.failuresLeft = 2;
        kit::Container c;
        std::vector<kit::AsyncValue<int>> states;
        auto sub = c.listen(loaderProvider, [&](const kit::AsyncValue<int>& v) { states.push_back(v); });
        // The first build fails at once, and with a retry pending the state is loading and holds
        // the error.
        settle();
        auto s = c.read(loaderProvider);
        QVERIFY(s.isLoading());
        QVERIFY(s.hasError());
        QCOMPARE(s.errorText(), QStringLiteral("service down"));
        // At 200 ms the second build fails; the next retry is due 400 ms later.
        clock.advance(200);
        s = c.read(loaderProvider);
        QVERIFY(s.isLoading());  // second failure, next retry pending
        QVERIFY(s.hasError());
        clock.advance(400);
        s = c.read(loaderProvider);
        QVERIFY(s.isData());
        // The third build succeeds. Its value is 3 because each build takes the next number.
        QCOMPARE(s.requireValue(), 3);
        QVERIFY(!states.empty());
        QVERIFY(states.back().isData());
    }

    void invalidateForgetsEarlierFailures() {
        FakeClock clock;
        knobs.failuresLeft = 100;
        kit::Container c;
        auto sub = c.listen(loaderProvider, [](const kit::AsyncValue<int>&) {});
        clock.advance(200 + 400 + 800);  // three retries so far
        QCOMPARE(c.retryCount(loaderProvider), 3);
        c.invalidate(loaderProvider);
        settle();
        // invalidate forgets earlier failures, so the count starts again at 0.
        QCOMPARE(c.retryCount(loaderProvider), 0);
        knobs.buildTimes.clear();
        clock.advance(200);
        // Only one build falls in the next 200 ms, so the schedule restarted at its first gap.
        QCOMPARE(knobs.buildTimes.size(), size_t(1));  // the next retry is 200 ms again
    }

    void passedOnFailureIsNotRetried() {
        FakeClock clock;
        knobs.failuresLeft = 1;
        knobs.kind = 1;  // the dependency fails for good
        kit::Container c;
        auto sub = c.listen(passOnProvider, [](int) {});
        // The dependency's RecordError is not retried and reaches the reader as a
        // ProviderException.
        QVERIFY_THROWS_EXCEPTION(kit::ProviderException, c.read(passOnProvider));
        clock.advance(60'000);
        QCOMPARE(passOnBuilds, 1);  // the reader passes the failure on and is not retried
        QCOMPARE(c.retryCount(passOnProvider), 0);
        c.invalidate(failingSyncProvider);  // the dependency recovers: the reader follows
        settle();
        // failuresLeft is now 0, so the dependency returns 7 and the reader 8.
        QCOMPARE(c.read(passOnProvider), 8);
        QCOMPARE(passOnBuilds, 2);
    }

    void readerFollowsDependencyRetries() {
        FakeClock clock;
        knobs.failuresLeft = 2;
        kit::Container c;
        auto sub = c.listen(passOnProvider, [](int) {});
        clock.advance(200 + 400);
        QCOMPARE(knobs.builds, 3);  // the failing provider retried itself twice
        // The reader never failed on its own, so it has no retries of its own.
        QCOMPARE(c.read(passOnProvider), 8);
        QCOMPARE(c.retryCount(passOnProvider), 0);
    }

    void supersededBuildHasNoEffect() {
        Gate first;
        // The first build waits at this gate while a second build is started.
        knobs.gate = &first;
        kit::Container c;
        auto sub = c.listen(loaderProvider, [](const kit::AsyncValue<int>&) {});
        settle();
        QVERIFY(c.read(loaderProvider).isLoading());
        Gate second;
        knobs.gate = &second;
        // A new build starts while the first is still waiting, making two builds.
        c.invalidate(loaderProvider);
        settle();
        QCOMPARE(knobs.builds, 2);
        first.open();  // the first build finishes late: dropped
        QVERIFY(c.read(loaderProvider).isLoading());
        QVERIFY(!c.read(loaderProvider).hasValue());
        second.open();
        // 2 is the second build's number.
        QCOMPARE(c.read(loaderProvider).requireValue(), 2);
    }

    // A save that lands while the first read is still on its way is newer than that read.
    void aStateSetDuringTheBuildStands_data() {
        QTest::addColumn<bool>("buildFails");
        QTest::newRow("the build answers later") << false;
        QTest::newRow("the build fails later") << true;
    }
    void aStateSetDuringTheBuildStands() {
        QFETCH(bool, buildFails);
        Gate gate;
        knobs.gate = &gate;
        knobs.failuresLeft = buildFails ? 1 : 0;
        // RecordError, so the failing case is not retried.
        knobs.kind = 1;  // not retried
        kit::Container c;
        auto sub = c.listen(loaderProvider, [](const kit::AsyncValue<int>&) {});
        settle();
        QVERIFY(c.read(loaderProvider).isLoading());
        // A future taken while the load is in flight resolves to the value set during the build.
        auto awaited = c.future(loaderProvider);
        // The state set here stands: the build's later answer, or its failure, does not replace
        // it.
        c.notifier(loaderProvider).put(42);
        gate.open();
        settle();
        const auto state = c.read(loaderProvider);
        QVERIFY(!state.hasError() && !state.isLoading());
        QCOMPARE(state.requireValue(), 42);
        QCOMPARE(kit_test::await(std::move(awaited)), 42);
        // Neither case rebuilt afterwards.
        QCOMPARE(knobs.builds, 1);
    }

    void loadingAndErrorKeepPreviousValue() {
        FakeClock clock;
        kit::Container c;
        auto sub = c.listen(loaderProvider, [](const kit::AsyncValue<int>&) {});
        settle();
        // The first build's value is 1.
        QCOMPARE(c.read(loaderProvider).requireValue(), 1);
        Gate gate;
        knobs.gate = &gate;
        knobs.failuresLeft = 1;
        knobs.kind = 1;  // not retried, so the error state stays
        c.invalidate(loaderProvider);
        settle();
        auto loading = c.read(loaderProvider);
        QVERIFY(loading.isLoading());
        // While reloading, the state keeps the earlier value 1.
        QCOMPARE(*loading.valueOrNull(), 1);
        gate.open();
        auto failed = c.read(loaderProvider);
        QVERIFY(failed.hasError());
        QVERIFY(!failed.isLoading());
        // After the non-retried failure, the error state still keeps 1.
        QCOMPARE(*failed.valueOrNull(), 1);
    }

    void liveTokenEndsWithRebuild() {
        kit::Container c;
        auto sub = c.listen(loaderProvider, [](const kit::AsyncValue<int>&) {});
        settle();
        Gate gate;
        // Both calls take a live token from the current build.
        auto stillLive = c.notifier(loaderProvider).slowMethod(&gate);
        Gate gate2;
        auto untouched = c.notifier(loaderProvider).slowMethod(&gate2);
        // Rebuilding ends the tokens taken from the old build.
        c.invalidate(loaderProvider);
        settle();
        gate.open();
        QCOMPARE(kit_test::await(std::move(stillLive)), false);
        // A call made after the rebuild holds the new build's token; the open gate lets it finish
        // without waiting.
        auto fresh = c.notifier(loaderProvider).slowMethod(&gate);  // gate is open: no wait
        QCOMPARE(kit_test::await(std::move(fresh)), true);
        gate2.open();
        QCOMPARE(kit_test::await(std::move(untouched)), false);
    }

    void liveTokenOutlivesContainer() {
        Gate gate;
        QCoro::Task<bool> pending;
        {
            kit::Container c;
            // notifier() builds the loader in this container; the pending call keeps its token
            // past the container's end.
            pending = c.notifier(loaderProvider).slowMethod(&gate);
        }
        gate.open();  // resumes after the container ended: no crash, not live
        QCOMPARE(kit_test::await(std::move(pending)), false);
    }

    void afterBuildRunsOnceStateIsSet() {
        kit::Container c;
        // The build has no await, so the first read already returns data.
        auto v = c.read(afterBuildProvider);
        QVERIFY(v.isData());
        // The afterBuild callback ran after the "build" line, with the state already holding a
        // value.
        QCOMPARE(afterBuildLog, (QStringList{QStringLiteral("build"), QStringLiteral("after, state has value: 1")}));
    }

    void futureAndRefresh() {
        FakeClock clock;
        kit::Container c;
        // The counter starts at 0, so after the 100 ms sleep the future gives 10.
        auto pending = c.future(futureProvider);
        clock.advance(100);
        QCOMPARE(kit_test::await(std::move(pending)), 10);
        auto sub = c.listen(futureProvider, [](const kit::AsyncValue<int>&) {});
        // The increment changes what futureProvider watches; refresh awaits the new build, 1 + 10
        // = 11.
        c.notifier(counterProvider).increment();
        auto refreshed = c.refresh(futureProvider);
        clock.advance(100);
        QCOMPARE(kit_test::await(std::move(refreshed)), 11);
    }

    void futureRethrowsTheFailure() {
        FakeClock clock;
        knobs.failuresLeft = 1;
        // RecordError is not retried, so the first failure ends the future.
        knobs.kind = 1;
        kit::Container c;
        auto error = kit_test::awaitError(c.future(loaderProvider));
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, std::rethrow_exception(error));
    }

    void disposalRunsInReverseOrder() {
        {
            kit::Container c;
            // second watches first, so first is built before it.
            QCOMPARE(c.read(secondProvider), 2);
        }
        // Disposal runs in the reverse of build order.
        QCOMPARE(disposeOrder, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    }

    void listenerMayReadWhatItHears() {
        kit::Container c;
        int readBack = -1;
        kit::Subscription sub = c.listen(doubledProvider, [&](int) { readBack = c.read(doubledProvider); });
        c.notifier(counterProvider).increment();
        settle();  // doubled rebuilds and tells its listener, which reads it back
        QCOMPARE(readBack, 2);
        int asyncReadBack = -1;
        // A listener of an async provider may also read it back inside its callback.
        kit::Subscription asyncSub = c.listen(afterBuildProvider, [&](const kit::AsyncValue<int>&) {
            asyncReadBack = c.read(afterBuildProvider).requireValue();
        });
        // invalidate reruns AfterBuildNotifier::build, which gives 5.
        c.invalidate(afterBuildProvider);
        settle();
        QCOMPARE(asyncReadBack, 5);
    }

    void subscriptionOutlivesContainer() {
        kit::Subscription sub;
        {
            kit::Container c;
            sub = c.listen(counterProvider, [](int) {});
        }
        sub.cancel();  // no crash
    }

    void dependencyChangeEndsOldBuildAtOnce() {
        kit::Container c;
        QCOMPARE(c.read(secondProvider), 2);
        // Invalidating first ends its old build at once, while second's rebuild waits for the
        // event loop.
        c.invalidate(firstProvider);
        QCOMPARE(disposeOrder.size(), 1);  // first's old build ended
        settle();
        // second watched first, so it was rebuilt too, ending its old build.
        QCOMPARE(disposeOrder, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        // The rebuilt chain still gives 1 + 1 = 2.
        QCOMPARE(c.read(secondProvider), 2);
    }
};

MOXA_TEST(ContainerTest);
#include "tst_container.moc"
