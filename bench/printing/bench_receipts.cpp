// The receipt outputs end to end: a text receipt's ESC/POS bytes (the fast path a cashier waits
// for), a roll PDF's layout and writing, and the picture style's work for an 80 mm receipt (the
// roll PDF rasterised at 203.2 dpi and turned into raster bands). Compare them with each other as
// ratios: the picture style's cost over the text form's is what choosing a print style trades.
#include "app/core/assets.h"
#include "app/pos/receipt_output.h"
#include "app/pos/receipt_pdf.h"
#include "kit/json/json.h"
#include "platform/printing.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

Receipt sampleReceipt() {
    const char* sale = R"({"uuid":"b1","receipt_number":"R-000123","sold_at":"3 Mar 2026, 4:05 PM",
        "business":{"name":"Cafe Soleil","address":"12 Marina Road, Lagos","phone":"+234 801 234 5678"},
        "cashier":"Ada Obi","customer":{"name":"Tunde Bello"},
        "subtotal":187500,"discount":500,"total":187000,"change":500,"loyalty":{"earned":18,"balance":240},
        "payments":[{"method":"Cash","amount":100000},{"method":"Bank transfer","amount":87500,"reference":"TRX-55"}]})";
    Receipt receipt = Receipt::fromServer(kit::json::parse(QByteArray(sale)).as_object());
    for (int i = 0; i < 12; ++i)
        receipt.items.push_back({u"Network Cable Cat 6, 305 Meters"_qs, u"2"_qs, u"box"_qs, 87500, i % 3 ? 0.0 : 500.0,
                                 175000, i % 4 ? QStringList() : QStringList{u"SN-1"_qs, u"SN-2"_qs}});
    return receipt;
}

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
