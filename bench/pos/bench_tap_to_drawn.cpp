// One product tap at the till, from PosController.change to the window drawn again, with the sales
// page at 1366 x 800 (the cart panel beside the products) and 1, 50, 150 and 500 lines in the cart.
// The tap is a product already in the cart (its line counts one more, its tile's badge too), as a
// cashier scanning a basket meets it. Also timed: a tap that adds a new line at the end, the cart
// panel's rows built at each size (those in view and around it), and the same product scanned by a
// keyboard-wedge scanner into the focused search field (its digits and Enter, stamped 25 ms apart,
// each digit reaching the field and the field put back at the Enter, from the first key to the last
// paint), whose goal is within twice the tap.
//
// The machine is shared: every figure is measured many times in one run and printed as a range,
// with the load average before and after. Run by hand on a Release build:
//   bench_tap_to_drawn [taps per size]   (20 by default)
#include "app/core/assets.h"
#include "app/features/pos/cart_view.h"
#include "app/features/pos/pos_screen.h"
#include "app_look.h"
#include "bench_measure.h"
#include "scanner_keys.h"
#include "till_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench_support::Figure;
using bench_support::kFrameMs;

// Notes when the main window has been painted and flushed (its update request handled).
class PaintClock : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* window = nullptr;
    int paints = 0;
    qint64 lastPaintNs = 0;
    QElapsedTimer clock;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool watched = window && receiver == window && event->type() == QEvent::UpdateRequest;
        const bool done = QApplication::notify(receiver, event);
        if (watched) {
            ++paints;
            lastPaintNs = clock.nsecsElapsed();
        }
        return done;
    }
};

PaintClock* paintClock() { return static_cast<PaintClock*>(qApp); }

constexpr int kProducts = 600;

boost::json::object bigCatalogue() {
    boost::json::array products;
    for (int i = 1; i <= kProducts; ++i) {
        const std::string n = std::to_string(i);
        products.push_back(boost::json::object{{"id", i},
                                               {"name", "Product " + n + " of the shelf"},
                                               {"sku", "SKU-" + n},
                                               {"barcode", std::to_string(600000000 + i)},
                                               {"price", 100 + i},
                                               {"category_id", 1 + i % 5},
                                               {"stock", nullptr}});
    }
    boost::json::array categories;
    for (int c = 1; c <= 5; ++c) categories.push_back(boost::json::object{{"id", c}, {"name", "Shelf " + std::to_string(c)}});
    return {{"business", {{"name", "Big Market"}, {"currency", "₦"}, {"allow_negative_stock", true}, {"require_register", false}}},
            {"branch", {{"id", 2}, {"name", "Main"}}},
            {"cashier", {{"name", "Tola"}, {"max_discount", 10}, {"can_discount", true}, {"can_change_price", true}}},
            {"categories", categories},
            {"products", products}};
}

// Until a paint came after the paint count before, then until a few turns pass without another:
// the milliseconds from start to the last paint.
double untilDrawn(int before, qint64 start) {
    PaintClock* app = paintClock();
    QElapsedTimer limit;
    limit.start();
    while (app->paints == before && limit.elapsed() < 5000) QCoreApplication::processEvents();
    if (app->paints == before) qFatal("the window was not drawn");
    for (int quiet = 0; quiet < 3;) {
        const int seen = app->paints;
        QCoreApplication::processEvents();
        quiet = app->paints == seen ? quiet + 1 : 0;
    }
    return double(app->lastPaintNs - start) / 1e6;
}

// A change through the controller, then the loop until the window is drawn and stays so: the
// milliseconds from the change to the last paint it led to. The part until change() returned (the
// cart changed, priced, and every screen that follows the till updated) goes to *applied.
double changeToDrawn(kit_test::TillFixture& till, const std::function<void(Cart&)>& change, double* applied = nullptr) {
    PaintClock* app = paintClock();
    QCoreApplication::processEvents();
    const int before = app->paints;
    const qint64 start = app->clock.nsecsElapsed();
    if (const auto problem = till.pos().change(change)) qFatal("the cart refused: %s", qPrintable(*problem));
    if (applied) *applied = double(app->clock.nsecsElapsed() - start) / 1e6;
    return untilDrawn(before, start);
}

// A scan of code into the focused search field, from its first key to the last paint it led to.
double scanToDrawn(kit_test::ScannerKeys& keys, const QString& code) {
    PaintClock* app = paintClock();
    QCoreApplication::processEvents();
    const int before = app->paints;
    const qint64 start = app->clock.nsecsElapsed();
    keys.scan(code);
    return untilDrawn(before, start);
}

void fillCart(kit_test::TillFixture& till, int lines) {
    till.pos().newSale();
    if (const auto problem = till.pos().change([lines](Cart& c) {
            for (int i = 1; i <= lines; ++i) c.add(*c.catalog->product(i), QStringLiteral("base"));
        }))
        qFatal("the cart refused: %s", qPrintable(*problem));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PaintClock app(argc, argv);
    app.clock.start();
    assets::setDataDirOverride(QStringLiteral(MOXA_BUNDLE_DATA));
    const int taps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::printf("load before: %s\n", bench_support::machineLoad().c_str());

    kit_test::loadAppIconFont();
    kit_test::applyAppTheme(false);
    kit_test::TillFixture till(kit_test::meAnswer("Ada", 2), bigCatalogue());
    if (!till.startTill() || !till.loadTill()) qFatal("the till did not load");
    auto* screen = new PosScreen(*till.container);
    if (!till.showShell(screen, {1366, 800}, false)) qFatal("the window did not show");
    app.window = till.window.get();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (!screen->isWide()) qFatal("the till is not wide at 1366 x 800");

    const std::vector<int> sizes{1, 50, 150, 500};
    std::vector<Figure> figures;
    std::vector<double> medians;
    std::vector<Figure> newLines;
    std::vector<Figure> scans;
    std::vector<double> scanMedians;
    std::vector<int> rows;
    kit_test::ScannerKeys keys(screen);
    for (int size : sizes) {
        fillCart(till, size);
        Figure tap{"tap to drawn, " + std::to_string(size) + (size == 1 ? " line" : " lines"), "ms", kFrameMs, {}};
        Figure added{"  a tap that adds line " + std::to_string(size + 1), "ms", kFrameMs, {}};
        Figure applied{"  of which the change and the screens' update", "ms", 0, {}};
        for (int i = 0; i < 3; ++i) changeToDrawn(till, [](Cart& c) { c.add(*c.catalog->product(1), QStringLiteral("base")); });
        for (int i = 0; i < taps; ++i) {
            double part = 0;
            tap.values.push_back(changeToDrawn(till, [](Cart& c) { c.add(*c.catalog->product(1), QStringLiteral("base")); }, &part));
            applied.values.push_back(part);
        }
        for (int i = 0; i < std::max(3, taps / 4); ++i) {
            added.values.push_back(changeToDrawn(till, [size](Cart& c) { c.add(*c.catalog->product(size + 1), QStringLiteral("base")); }));
            changeToDrawn(till, [](Cart& c) { c.remove(c.lines.back()); });
        }
        Figure scan{"  the same product scanned, " + std::to_string(size) + (size == 1 ? " line" : " lines"), "ms", kFrameMs, {}};
        for (int i = 0; i < taps; ++i) {
            if (QApplication::focusWidget() != screen->focusProxy()) screen->focusProxy()->setFocus();
            scan.values.push_back(scanToDrawn(keys, QStringLiteral("600000001")));
        }
        scanMedians.push_back(bench_support::median(scan.values));
        scans.push_back(std::move(scan));
        medians.push_back(bench_support::median(tap.values));
        auto* panel = screen->findChild<CartView*>();
        rows.push_back(panel ? panel->rowsBuilt() : -1);
        figures.push_back(std::move(tap));
        figures.push_back(std::move(applied));
        newLines.push_back(std::move(added));
    }
    Figure ratio{"tap at 500 lines / tap at 1 line (medians)", "x", 1.5, {medians.back() / medians.front()}};
    Figure scanRatio{"scan / tap at 1 and at 500 lines (medians)", "x", 2.0,
                     {scanMedians.front() / medians.front(), scanMedians.back() / medians.back()}};
    std::vector<Figure> table;
    for (std::size_t i = 0; i < figures.size(); ++i) table.push_back(figures[i]);
    table.push_back(ratio);
    for (const Figure& f : newLines) table.push_back(f);
    for (const Figure& f : scans) table.push_back(f);
    table.push_back(scanRatio);
    bench_support::printTable(table, taps);
    for (std::size_t i = 0; i < sizes.size(); ++i) std::printf("cart rows built at %d lines: %d\n", sizes[i], rows[i]);
    std::printf("load after: %s\n", bench_support::machineLoad().c_str());
    app.window = nullptr;
    till.closeAll();
    return 0;
}
