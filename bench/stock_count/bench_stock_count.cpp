// The counting screen of a stock take at 30 and at 3,000 lines: how long one scanned code, one
// typed count and one search keystroke take from the input to the drawn window. A change updates
// the row of its line and the summary only, so the figure at 3,000 lines stays within a frame and
// close to the one at 30. The two sizes are measured in turns (one run of each, then again), so a
// busy machine weighs on both alike; the machine's load is printed before and after.
//
//   bench_stock_count [repeats]   (7 by default)
#include "app/core/assets.h"
#include "app/features/inventory/stock_takes_screen.h"
#include "app/features/pos/scanner_screen.h"
#include "bench_measure.h"
#include "kit/ui/tap_card.h"
#include "page_fixture.h"
#include "platform/version_info.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using bench_support::Figure;

boost::json::object takeOf(int lines) {
    boost::json::array list;
    for (int i = 1; i <= lines; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({{"id", i}, {"name", "Line " + n + " of the shelf"}, {"barcode", "B" + n}, {"sku", "S" + n},
                        {"unit", "pcs"}, {"expected", 5 + i % 7}, {"allow_decimals", i % 3 == 0}});
    }
    return {{"stock_take",
             {{"id", 5}, {"reference", "ST-0005"}, {"status", "counting"}, {"branch", "Depot"}, {"items_count", lines},
              {"counted_count", 0}, {"lines", list}}}};
}

// From the input to the window drawn with its outcome: act, run the loop until shown() holds,
// then lay out and paint the whole window.
double toDrawn(QWidget* window, const std::function<void()>& act, const std::function<bool()>& shown) {
    QCoreApplication::processEvents();
    window->repaint();
    QElapsedTimer clock;
    clock.start();
    act();
    while (!shown()) {
        QCoreApplication::processEvents();
        if (clock.elapsed() > 30000) qFatal("the change never showed");
    }
    QCoreApplication::sendPostedEvents();
    window->repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

QLabel* countLabelOf(StockCountScreen* page, qint64 id) {
    CountLineRow* row = page->lines()->rowOf(id);
    return row ? row->findChild<QLabel*>(QStringLiteral("lineCount")) : nullptr;
}

struct Sizes {
    Figure scan, typed, search, open, scroll;
};

void measure(kit_test::PageFixture& ui, int lines, int run, Sizes& into) {
    ui.app.service.clear("GET", QStringLiteral("inventory/stock-takes/5"));
    ui.app.service.on("GET", QStringLiteral("inventory/stock-takes/5"), kit_test::Answer::json(200, takeOf(lines)));
    // The page before goes first, so the open counts only the new one.
    ui.show(new QWidget);
    kit_test::PageFixture::flushDeletes();
    StockCountScreen* page = nullptr;
    QElapsedTimer opening;
    opening.start();
    page = ui.open(new StockCountScreen(ui.container(), 5));
    if (!ui.waitFor([&] { return page->count().has_value(); })) qFatal("the stock take did not load");
    QCoreApplication::sendPostedEvents();
    ui.window->repaint();
    into.open.values.push_back(double(opening.nsecsElapsed()) / 1e6);

    // One screen down the list.
    QScrollBar* bar = page->lines()->verticalScrollBar();
    into.scroll.values.push_back(toDrawn(ui.window.get(), [&] { bar->setValue(bar->value() + page->lines()->viewport()->height()); },
                                         [] { return true; }));
    bar->setValue(0);

    // A count typed into a row's question, from "Save count" to the row showing it.
    const qint64 id = 1 + run % 5;
    CountLineRow* row = page->lines()->rowOf(id);
    if (!row || !row->card()) qFatal("no row for line %lld", qlonglong(id));
    row->card()->click();
    ui.pass(300);
    auto* field = qobject_cast<QLineEdit*>(ui.find(QStringLiteral("numberField")));
    auto* save = qobject_cast<QPushButton*>(ui.find(QStringLiteral("Save count")));
    if (!field || !save) qFatal("the count's question did not open");
    const QString value = QString::number(40 + run);
    field->selectAll();
    QTest::keyClicks(field, value);
    into.typed.values.push_back(toDrawn(ui.window.get(), [&] { save->click(); },
                                        [&] { return countLabelOf(page, id) && countLabelOf(page, id)->text() == value; }));
    ui.pass(300);

    // A search keystroke: "line 1" keeps about a third of a long stock take; the Backspace after
    // it brings all lines back.
    auto* search = qobject_cast<QLineEdit*>(ui.find(QStringLiteral("Find an item")));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("line "));
    into.search.values.push_back(toDrawn(ui.window.get(), [&] { QTest::keyClick(search, Qt::Key_1); }, [] { return true; }));
    into.search.values.push_back(toDrawn(ui.window.get(), [&] { QTest::keyClick(search, Qt::Key_Backspace); }, [] { return true; }));
    search->clear();

    // A scanned code, from Enter in the scanner to its confirmation drawn.
    ui.press(QStringLiteral("Scan to count"));
    ui.pass(300);
    auto* scanner = dynamic_cast<ScannerScreen*>(ui.top());
    if (!scanner) qFatal("the scanner did not open");
    auto* code = scanner->findChild<QLineEdit*>(QStringLiteral("barcode"));
    const int line = 1 + (run * 7919) % lines;
    QTest::keyClicks(code, QStringLiteral("B") + QString::number(line));
    into.scan.values.push_back(toDrawn(ui.window.get(), [&] { QTest::keyClick(code, Qt::Key_Return); },
                                       [&] { return scanner->resultText().startsWith(QStringLiteral("Line %1 of").arg(line)); }));
    ui.press(QStringLiteral("Done"));
    ui.pass(2500);
}

std::vector<double> ratios(const Figure& large, const Figure& small) {
    std::vector<double> out;
    for (std::size_t i = 0; i < large.values.size() && i < small.values.size(); ++i) out.push_back(large.values[i] / small.values[i]);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    assets::setDataDirOverride(QStringLiteral(MOXA_BUNDLE_DATA));
    QTemporaryDir support;
    platform::setAppSupportDirOverride(support.path());
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::printf("load before: %s\n", bench_support::machineLoad().c_str());

    kit_test::PageFixture ui(kit_test::meWithPermissions({"stock.take"}), {1366, 800});
    if (!ui.signedIn) qFatal("the counting user did not sign in");
    ui.app.service.on("PUT", QStringLiteral("inventory/stock-takes/5/counts"), kit_test::Answer::json(200, boost::json::object{}));
    Sizes small{{"scan to drawn, 30 lines", "ms", 0, {}},
                {"typed count to drawn, 30 lines", "ms", 0, {}},
                {"search keystroke to drawn, 30 lines", "ms", 0, {}},
                {"open (answer to drawn), 30 lines", "ms", 0, {}},
                {"scroll one screen to drawn, 30 lines", "ms", 0, {}}};
    Sizes large{{"scan to drawn, 3,000 lines", "ms", bench_support::kFrameMs, {}},
                {"typed count to drawn, 3,000 lines", "ms", bench_support::kFrameMs, {}},
                {"search keystroke to drawn, 3,000 lines", "ms", bench_support::kFrameMs, {}},
                {"open (answer to drawn), 3,000 lines", "ms", 0, {}},
                {"scroll one screen to drawn, 3,000 lines", "ms", bench_support::kFrameMs, {}}};
    // A first run of each that is not counted: fonts, style sheets and caches warm up.
    Sizes warm = small;
    measure(ui, 30, 0, warm);
    measure(ui, 3000, 0, warm);
    for (int run = 1; run <= repeats; ++run) {
        measure(ui, 30, run, small);
        measure(ui, 3000, run, large);
    }
    Figure scanRatio{"  scan: 3,000 lines / 30 lines", "x", 1.5, ratios(large.scan, small.scan)};
    Figure typedRatio{"  typed count: 3,000 lines / 30 lines", "x", 1.5, ratios(large.typed, small.typed)};
    bench_support::printTable({small.scan, large.scan, scanRatio, small.typed, large.typed, typedRatio, small.search, large.search,
                               small.scroll, large.scroll, small.open, large.open},
                              repeats);
    std::printf("load after: %s\n", bench_support::machineLoad().c_str());
    return 0;
}
