// The receipt outputs end to end: a text receipt's ESC/POS bytes (the fast path a cashier waits
// for), a roll PDF's layout and writing, and the picture style's work for an 80 mm receipt (the
// roll PDF rasterised at 203.2 dpi and turned into raster bands). Compare them with each other as
// ratios: the picture style's cost over the text form's is what choosing a print style trades.
#include "app/core/assets.h"
#include "app/pos/receipt_output.h"
#include "app/pos/receipt_pdf.h"
#include "bench_data.h"
#include "platform/printing.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

using bench_support::sampleReceipt;

receipt_pdf::Assets assetsOnce() { return {receipt_pdf::faces(), std::nullopt}; }

void BM_TextReceiptEscPos(benchmark::State& state) {
    const Receipt receipt = sampleReceipt();
    for (auto _ : state) {
        QByteArray bytes = receipt_output::_textEscPos(receipt, std::nullopt, true, true);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_TextReceiptEscPos)->Unit(benchmark::kMicrosecond);

void BM_RollPdf80mm(benchmark::State& state) {
    const Receipt receipt = sampleReceipt();
    const receipt_pdf::Assets assets = assetsOnce();
    for (auto _ : state) {
        QByteArray pdf = receipt_pdf::buildRoll(receipt, assets, false, 4, 80);
        benchmark::DoNotOptimize(pdf.data());
    }
}
BENCHMARK(BM_RollPdf80mm)->Unit(benchmark::kMillisecond);

void BM_PictureStyle80mm(benchmark::State& state) {
    const Receipt receipt = sampleReceipt();
    const receipt_pdf::Assets assets = assetsOnce();
    for (auto _ : state) {
        const QByteArray pdf = receipt_pdf::buildRoll(receipt, assets, false, 1, 72);
        const platform::RasterImage page = platform::rasterisePdf(pdf, receipt_output::kPictureDpi).first();
        QByteArray bands = receipt_output::escPosRaster(page.rgba, page.width, page.height);
        benchmark::DoNotOptimize(bands.data());
    }
}
BENCHMARK(BM_PictureStyle80mm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts need a GUI application
    assets::setDataDirOverride(QStringLiteral(MOXA_BUNDLE_DATA));
    platform::setModuleDirOverride(QStringLiteral(MOXA_BUNDLE_DATA));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
