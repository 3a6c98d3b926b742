// Speed of the till model on a large generated catalogue: reading it (against the bare JSON parse of
// the same bytes), searching, scanning, pricing a long cart and writing a full outbox.
#include "app/pos/cart.h"
#include "app/pos/catalog.h"
#include "app/pos/till_store.h"
#include "bench_data.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

using bench_support::generateCatalogue;

// Generated on the first call only and kept for the process, so every benchmark on the
// 50,000-product catalogue reads the same bytes and none of them times their generation, which
// happens before its loop starts.
const QByteArray& catalogue50k() {
    static const QByteArray bytes = generateCatalogue(50000, 5000);
    return bytes;
}

// The catalogue is held by a shared pointer because a Cart is built from one; the top level of the
// text is read as an object.
std::shared_ptr<Catalog> catalogOf(const QByteArray& bytes) {
    return std::make_shared<Catalog>(Catalog::fromJson(kit::json::parse(bytes).as_object()));
}

// Read once, on the first call made before some benchmark's timing loop, and then shared by the
// search, code lookup, pricing and outbox benchmarks.
const std::shared_ptr<Catalog>& catalogue100k() {
    static const auto catalog = catalogOf(generateCatalogue(100000, 5000));
    return catalog;
}

// Both reading benchmarks leave the destruction of what they built out of the timing.
void BM_ParseJson(benchmark::State& state) {
    const QByteArray& bytes = catalogue50k();
    for (auto _ : state) {
        // The optional lets reset() destroy the value while timing is paused; a plain local would
        // be destroyed at the end of the loop body, inside the timing.
        std::optional<kit::json::Value> value(kit::json::parse(bytes));
        benchmark::DoNotOptimize(value);
        state.PauseTiming();
        value.reset();
        state.ResumeTiming();
    }
    // Gives a throughput figure: 10 iterations over a 20 MB text would count 200 MB processed.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond)->MinTime(3);

// The catalogue parsed as it arrives, in pieces of 64 KiB: alone, and with its products lifted
// out to a reader that keeps their batches (read apart, as the till does).
struct KeepBatches final : kit::json::ElementReader {
    KeepBatches() : ElementReader("products", 1024) {}
    std::mutex mutex;
    std::vector<std::unique_ptr<kit::json::Document>> batches;
    void begin() override { batches.clear(); }
    void take(std::size_t, std::unique_ptr<kit::json::Document> elements) override {
        std::lock_guard lock(mutex);
        batches.push_back(std::move(elements));
    }
};

void BM_ParseAsItArrives(benchmark::State& state) {
    const QByteArray& bytes = catalogue50k();
    for (auto _ : state) {
        auto reader = std::make_shared<KeepBatches>();
        kit::json::DocumentParser parser(size_t(bytes.size()));
        // With Arg(0) the text is only parsed; with Arg(1) the products are also handed to the
        // reader, so the gap between the two runs is the cost of lifting them out.
        if (state.range(0)) parser.lift(reader);
        // The last piece is whatever remains: a 200,000-byte text goes in at 0, 65,536 and
        // 131,072, then 3,392 bytes at 196,608.
        for (qsizetype at = 0; at < bytes.size(); at += 65536)
            parser.write(std::string_view(bytes.constData() + at, size_t(std::min<qsizetype>(65536, bytes.size() - at))));
        auto document = parser.finish();
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        // Both the document and the reader's kept batches are freed with timing paused.
        document.reset();
        reader.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ParseAsItArrives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_CatalogFromJson(benchmark::State& state) {
    // Parsed once outside the loop, so only Catalog::fromJson is timed; main divides this time by
    // BM_ParseJson's.
    const auto parsed = kit::json::parse(catalogue50k());
    for (auto _ : state) {
        std::optional<Catalog> catalog(Catalog::fromJson(parsed.as_object()));
        benchmark::DoNotOptimize(catalog);
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CatalogFromJson)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ParseAndRead(benchmark::State& state) {
    // The returned pointer dies in each iteration, so unlike the two benchmarks above this one
    // times the catalogue's destruction too.
    for (auto _ : state) benchmark::DoNotOptimize(catalogOf(catalogue50k()));
}
BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_Search(benchmark::State& state, const char* query, qint64 category) {
    const auto& catalog = catalogue100k();
    const QString q = QString::fromLatin1(query);
    // A category of 0 means the search is not limited to a category.
    const auto in = category ? std::optional(category) : std::nullopt;
    size_t found = 0;
    // Only the last iteration's count reaches the "found" counter.
    for (auto _ : state) found = catalog->search(q, in).size();
    state.counters["found"] = double(found);
}
BENCHMARK_CAPTURE(BM_Search, two_letters_100k, "an", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, six_letters_100k, "orange", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, two_letters_in_a_category_100k, "or", 5)->Unit(benchmark::kMillisecond);

void BM_ByCode(benchmark::State& state) {
    const auto& catalog = catalogue100k();
    // i++ % 4 cycles the four codes, so consecutive iterations look up different ones.
    const QString codes[] = {u"6000000012345"_qs, u" sku-054321 "_qs, u"c000000099999"_qs, u"nothing"_qs};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(catalog->byCode(codes[i++ % 4]));
}
BENCHMARK(BM_ByCode)->Unit(benchmark::kMicrosecond);

void BM_PriceCart200(benchmark::State& state) {
    const auto& catalog = catalogue100k();
    Cart cart(catalog);
    // Needs at least four customers in the generated catalogue.
    cart.setCustomer(catalog->customers[3]);
    for (int i = 0; i < 200; ++i) {
        // Every 97th product, up to index 199 × 97 = 19,303; lines with i % 3 == 0 use the "ctn"
        // unit, the rest "base", and their percent discounts run 0 to 9.
        auto line = cart.add(*catalog->products[size_t(i * 97)], i % 3 ? u"base"_qs : u"ctn"_qs);
        line->discountType = u"percent"_qs;
        line->discountValue = i % 10;
    }
    cart.saleDiscountType = u"amount"_qs;
    cart.saleDiscountValue = 250;
    // The cart is built once outside the loop; only totals() is timed, on the same 200 lines each
    // time.
    for (auto _ : state) benchmark::DoNotOptimize(cart.totals());
}
BENCHMARK(BM_PriceCart200)->Unit(benchmark::kMicrosecond);

// The benchmark body cannot co_await, so this task raises the flag when the write has finished and
// the loop below pumps events until it sees it.
QCoro::Task<> writeOutbox(FileTillStore* store, std::vector<OutboxEntry> entries, bool* done) {
    co_await store->writeOutbox(std::move(entries));
    *done = true;
}

void BM_WriteOutbox1000(benchmark::State& state) {
    // A copy, so turning on negative stock changes no other benchmark's catalogue.
    auto catalog = std::make_shared<Catalog>(*catalogue100k());
    catalog->business.allowNegativeStock = true;
    std::vector<OutboxEntry> entries;
    for (int n = 0; n < 1000; ++n) {
        Cart cart(catalog);
        // The modulo keeps each index below 100,000.
        for (int i = 0; i < 3; ++i) cart.add(*catalog->products[size_t((n * 7 + i * 13) % 100000)], u"base"_qs);
        cart.startPayment();
        entries.push_back({cart.uuid, cart.payload(true, QStringLiteral("OFF-AB2C-%1").arg(n, 4, 10, QLatin1Char('0'))),
                           QDateTime::currentDateTime(), std::nullopt, 0});
    }
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    for (auto _ : state) {
        bool done = false;
        // entries is taken by value, so copying the 1,000 entries is part of each timed run.
        auto task = writeOutbox(&store, entries, &done);
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    // Size in KiB of the file left by the last write.
    state.counters["KB"] = double(QFileInfo(dir.filePath(u"outbox.json"_qs)).size()) / 1024;
}
BENCHMARK(BM_WriteOutbox1000)->Unit(benchmark::kMillisecond);

// Keeps the real time of every run so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Each time is turned into milliseconds: a run of 250 µs is stored as 0.25.
        for (const Run& run : runs)
            ms[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                       (run.time_unit == benchmark::kMillisecond ? 1.0 : run.time_unit == benchmark::kMicrosecond ? 1e-3 : 1e-6);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // MinTime(3) adds "/min_time:3.000" to the names, so the lookups must match it; if a filter
    // skipped either run, no ratio is printed.
    const auto parse = reporter.ms.find("BM_ParseJson/min_time:3.000");
    const auto read = reporter.ms.find("BM_CatalogFromJson/min_time:3.000");
    if (parse != reporter.ms.end() && read != reporter.ms.end())
        std::printf("\nCatalog::fromJson / kit::json::parse of the same %.1f MB: %.2f (goal: at most 2)\n",
                    double(catalogue50k().size()) / 1e6, read->second / parse->second);
    benchmark::Shutdown();
    return 0;
}
