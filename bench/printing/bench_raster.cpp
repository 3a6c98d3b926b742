// The picture style's per-pixel work: an 80 mm receipt page (576 dots, about 2000 rows) turned
// into dithered GS v 0 bands. Compare with the floor beside it, one pass computing gray levels
// over the same pixels, as a ratio.
#include "app/pos/receipt_output.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 2000;

// Text-like rows of black on transparency, gray bands and white space, like a rendered receipt.
QByteArray receiptPage() {
    QByteArray rgba(qsizetype(kWidth) * kHeight * 4, '\0');
    auto* p = reinterpret_cast<uchar*>(rgba.data());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x, p += 4) {
            const bool textRow = (y / 24) % 2 == 0 && (y % 24) < 16;
            const bool glyph = textRow && ((x * 7 + y * 3) % 11) < 5;
            const bool shade = (y / 200) % 5 == 4;
            if (glyph) {
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
            } else if (shade) {
                p[0] = p[1] = p[2] = 200;
                p[3] = 255;
            }  // else transparent: white on paper
        }
    }
    return rgba;
}

void BM_EscPosRasterReceiptPage(benchmark::State& state) {
    const QByteArray page = receiptPage();
    for (auto _ : state) {
        QByteArray bands = receipt_output::escPosRaster(page, kWidth, kHeight);
        benchmark::DoNotOptimize(bands.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_EscPosRasterReceiptPage)->Unit(benchmark::kMillisecond);

void BM_GrayPassFloor(benchmark::State& state) {
    const QByteArray page = receiptPage();
    const auto* pixels = reinterpret_cast<const uchar*>(page.constData());
    for (auto _ : state) {
        double sum = 0;
        for (qsizetype i = 0; i < qsizetype(kWidth) * kHeight; ++i) {
            const uchar* p = pixels + i * 4;
            const double a = p[3] / 255.0;
            sum += (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) * a + (1 - a) * 255;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GrayPassFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
