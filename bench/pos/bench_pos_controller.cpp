// Speed of completing a sale while the service is out of reach, with 1,000 sales already queued:
// from PosController::complete() until the outbox file has been durably replaced. Beside it, the
// floor that any lossless queueing pays: reading the outbox and writing it back.
#include "app/pos/pos_controller.h"
#include "app_fixture.h"
#include "await.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Served as the answer to GET pos/catalog; its three products, with ids 1 to 3, are the ones every
// cart here adds.
const char* const kCatalogue = R"({"business":{"name":"Big Market","allow_negative_stock":true,"require_register":true},
"branch":{"id":2,"name":"Main"},"cashier":{"name":"Tola","max_discount":10},"register":{"id":3},
"products":[{"id":1,"name":"Rice","sku":"R1","price":100,"stock":null},
            {"id":2,"name":"Beans","sku":"B1","price":250.5,"stock":null},
            {"id":3,"name":"Oil","sku":"O1","price":1200,"stock":null}]})";

// 1,000 queued sales of three lines each, as complete() queues them.
std::vector<OutboxEntry> thousandSales(const std::shared_ptr<Catalog>& catalog) {
    std::vector<OutboxEntry> entries;
    for (int n = 0; n < 1000; ++n) {
        Cart cart(catalog);
        // product(id) is dereferenced directly, so ids 1 to 3 must be in the catalogue.
        for (qint64 id = 1; id <= 3; ++id) cart.add(*catalog->product(id), QStringLiteral("base"));
        cart.startPayment();
        entries.push_back({cart.uuid, cart.payload(true, QStringLiteral("OFF-AB2C-%1").arg(n, 4, 10, QLatin1Char('0'))),
                           QDateTime::currentDateTime(), std::nullopt, 0});
    }
    return entries;
}

struct OfflineTill {
    kit_test::AppFixture app;
    // Members are built in declaration order, so dir must come before store, whose path it
    // supplies.
    QTemporaryDir dir;
    std::shared_ptr<FileTillStore> store = std::make_shared<FileTillStore>(dir.path());
    kit::Subscription subscription;
    std::vector<OutboxEntry> queued;

    OfflineTill() {
        app.signedInBefore(true);
        app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
        app.service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::json(200, kit::json::parse(kCatalogue)));
        // The controller gets this very store, so the outbox it writes is the one refill() resets
        // and the benchmarks read.
        app.start({pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store))});
        app.waitFor([&] { return app.session() != nullptr; });
        subscription = app.container->listen(pos_controller::posProvider, [](const PosState&) {});
        app.waitFor([&] { return pos().state().catalog != nullptr; });
        app.api->setServerUrl(kit_test::refusedUrl());  // every sale goes to the outbox
        queued = thousandSales(pos().state().catalog);
    }
    // The subscriptions are cancelled before the container they listen to is reset.
    ~OfflineTill() {
        subscription.cancel();
        app.authSubscription.cancel();
        app.container.reset();
    }
    PosController& pos() { return app.container->notifier(pos_controller::posProvider); }
    // Puts the outbox back to the same 1,000 entries before every timed run, so the queue does not
    // grow by one sale per iteration, and readies the current cart with the three products the way
    // thousandSales readies each of its carts.
    void refill() {
        kit_test::await(store->writeOutbox(queued));
        pos().change([](Cart& cart) {
            for (qint64 id = 1; id <= 3; ++id) cart.add(*cart.catalog->product(id), QStringLiteral("base"));
            cart.startPayment();
        });
    }
};

std::unique_ptr<OfflineTill> theTill;  // ends before the application object does

OfflineTill& till() {
    // Built on first use, inside a benchmark, which runs after main has created the
    // QCoreApplication.
    if (!theTill) theTill = std::make_unique<OfflineTill>();
    return *theTill;
}

void BM_CompleteOfflineWith1000Queued(benchmark::State& state) {
    auto& t = till();
    for (auto _ : state) {
        state.PauseTiming();
        t.refill();
        state.ResumeTiming();
        const SaleResult result = kit_test::await(t.pos().complete());
        // An answer that was not queued marks the benchmark as failed.
        if (!result.offline) state.SkipWithError("the sale was not queued");
    }
    // Reports the outbox's length after the last run.
    state.counters["queued"] = double(kit_test::await(t.store->readOutbox()).size());
}
BENCHMARK(BM_CompleteOfflineWith1000Queued)->Unit(benchmark::kMillisecond)->MinTime(2);

QCoro::Task<> readAndWrite(std::shared_ptr<FileTillStore> store) {
    auto entries = co_await store->readOutbox();
    co_await store->writeOutbox(std::move(entries));
}

void BM_ReadAndWriteOutbox1000(benchmark::State& state) {
    auto& t = till();
    // Written once; each iteration reads the entries and writes them back unchanged, so every run
    // handles the same 1,000.
    kit_test::await(t.store->writeOutbox(t.queued));
    for (auto _ : state) kit_test::await(readAndWrite(t.store));
}
BENCHMARK(BM_ReadAndWriteOutbox1000)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    theTill.reset();
    benchmark::Shutdown();
    return 0;
}
