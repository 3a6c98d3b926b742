// The counting screen of a stock take at 30 and at 3,000 lines: how long one scanned code, one
// typed count, one search keystroke and a scroll of one screen take from the input to the drawn
// window (what the input left to paint, painted). A change updates the row of its line and the
// summary only, so the figure at 3,000 lines stays within a frame and close to the one at 30.
// Beside it, the bare floor: a plain QListView over a plain model in a window of the same size,
// its rows painted by the same painting and all of one size, where a typed count is one row's
// dataChanged, a search a reset to the lines it keeps, and a scroll the same scroll. The sizes and the floor are
// measured in turns (one run of each, then again), so a busy machine weighs on all alike; the
// machine's load is printed before and after.
//
//   bench_stock_count [repeats]   (7 by default)
#include "app/core/assets.h"
#include "app/features/inventory/stock_count_screen.h"
#include "app/screens/scanner_screen.h"
#include "bench_measure.h"
#include "bench_paint.h"
#include "kit/ui/keyed_list_view.h"
#include "page_fixture.h"
#include "platform/version_info.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using bench_support::Figure;
using bench_support::paintClock;
using bench_support::PaintClock;
using bench_support::rest;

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

// From the input to the window drawn with its outcome: act, run the loop until shown() holds, then
// deliver what it posted, until the window has drawn (only what changed is painted).
double toDrawn(QWidget* window, const std::function<void()>& act, const std::function<bool()>& shown, const char* what = "") {
    rest(window);
    paintClock()->window = window;
    const int before = paintClock()->draws;
    QElapsedTimer clock;
    clock.start();
    act();
    while (!shown()) {
        QCoreApplication::processEvents();
        if (clock.elapsed() > 30000) qFatal("the change never showed");
    }
    // What the change posted is delivered (a page closing draws at once).
    QCoreApplication::sendPostedEvents();
    while (paintClock()->draws == before) {
        QCoreApplication::processEvents();
        if (clock.elapsed() > 30000) qFatal("the change was never drawn (%s)", what);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    paintClock()->window = nullptr;
    return ms;
}

const CountLine* shownLine(StockCountScreen* page, qint64 id) {
    const std::optional<qsizetype> place = page->lineModel()->placeOf(id);
    return place ? &page->lineModel()->row(*place) : nullptr;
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
    QElapsedTimer opening;
    opening.start();
    StockCountScreen* page = ui.open(new StockCountScreen(ui.container(), 5));
    if (!ui.waitFor([&] { return page->count().has_value(); })) qFatal("the stock take did not load");
    QCoreApplication::sendPostedEvents();
    ui.window->repaint();
    into.open.values.push_back(double(opening.nsecsElapsed()) / 1e6);

    // One screen down the list.
    kit::ui::KeyedListView* list = page->lines();
    QScrollBar* bar = list->verticalScrollBar();
    into.scroll.values.push_back(toDrawn(ui.window.get(), [&] { bar->setValue(bar->value() + list->viewport()->height()); },
                                         [] { return true; }, "scroll"));
    bar->setValue(0);

    // A count typed into a row's question, from "Save count" to the row showing it.
    const qint64 id = 1 + run % 5;
    list->setFocus();
    list->setCurrentRow(int(*page->lineModel()->placeOf(id)));
    QTest::keyClick(list, Qt::Key_Return);
    ui.pass(300);
    auto* field = qobject_cast<QLineEdit*>(ui.find(QStringLiteral("numberField")));
    auto* save = qobject_cast<QPushButton*>(ui.find(QStringLiteral("Save count")));
    if (!field || !save) qFatal("the count's question did not open");
    const QString value = QString::number(40 + run);
    field->selectAll();
    QTest::keyClicks(field, value);
    into.typed.values.push_back(toDrawn(ui.window.get(), [&] { save->click(); },
                                        [&] { return shownLine(page, id) && shownLine(page, id)->count == value; }, "typed"));
    ui.pass(300);

    // A search keystroke: "line 1" keeps about a third of a long stock take; the Backspace after
    // it brings all lines back.
    auto* search = qobject_cast<QLineEdit*>(ui.find(QStringLiteral("Find an item")));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("line "));
    into.search.values.push_back(toDrawn(ui.window.get(), [&] { QTest::keyClick(search, Qt::Key_1); }, [] { return true; }, "search"));
    into.search.values.push_back(toDrawn(ui.window.get(), [&] { QTest::keyClick(search, Qt::Key_Backspace); }, [] { return true; }, "unsearch"));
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
                                       [&] { return scanner->resultText().startsWith(QStringLiteral("Line %1 of").arg(line)); }, "scan"));
    ui.press(QStringLiteral("Done"));
    ui.pass(2500);
}

// ---- the floor: plain Qt, the same painting

using PlainLines = bench_support::PlainRows<CountLine>;

class PlainPainter final : public QStyledItemDelegate {
public:
    PlainPainter(PlainLines* model, QListView* view) : QStyledItemDelegate(view), model_(model), view_(view) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painting_.paint(*p, option.rect, model_->lines[std::size_t(index.row())], false, cards_);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return painting_.size(model_->lines[std::size_t(index.row())], view_->viewport()->width());
    }

private:
    PlainLines* model_;
    QListView* view_;
    CountLinePainting painting_{QFont()};
    mutable kit::ui::CardPictures cards_;
};

struct Floor {
    Figure typed, search, scroll;
};

void measureFloor(int lines, int run, Floor& into) {
    QWidget window;
    window.resize(1366, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* model = new PlainLines;
    model->setParent(&window);
    std::vector<CountLine> all;
    for (int i = 1; i <= lines; ++i)
        all.push_back({i, QStringLiteral("Line %1 of the shelf").arg(i), QStringLiteral("Expected %1 pcs").arg(5 + i % 7), QStringLiteral("—"), {}, {}});
    model->lines = all;
    auto* view = new QListView(&window);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every line here is one row high: a plain list then measures one row for all, its least cost.
    view->setUniformItemSizes(true);
    view->setModel(model);
    view->setItemDelegate(new PlainPainter(model, view));
    layout->addWidget(view);
    window.show();
    rest(&window);

    const int line = run % 5;
    into.typed.values.push_back(toDrawn(&window, [&] {
        model->lines[std::size_t(line)].count = QString::number(40 + run);
        model->lines[std::size_t(line)].variance = QStringLiteral("+%1").arg(35 + run);
        model->changed(line);
    }, [] { return true; }));
    std::vector<CountLine> found;
    for (const CountLine& l : all)
        if (l.name.contains(QStringLiteral("line 1"), Qt::CaseInsensitive)) found.push_back(l);
    into.search.values.push_back(toDrawn(&window, [&] { model->reset(found); }, [] { return true; }));
    into.search.values.push_back(toDrawn(&window, [&] { model->reset(all); }, [] { return true; }));
    QScrollBar* bar = view->verticalScrollBar();
    into.scroll.values.push_back(toDrawn(&window, [&] { bar->setValue(bar->value() + view->viewport()->height()); }, [] { return true; }));
}

std::vector<double> ratios(const Figure& large, const Figure& small) {
    std::vector<double> out;
    for (std::size_t i = 0; i < large.values.size() && i < small.values.size(); ++i) out.push_back(large.values[i] / small.values[i]);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PaintClock app(argc, argv);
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
                {"typed count to drawn, 3,000 lines", "ms", 4, {}},
                {"search keystroke to drawn, 3,000 lines", "ms", 4, {}},
                {"open (answer to drawn), 3,000 lines", "ms", 0, {}},
                {"scroll one screen to drawn, 3,000 lines", "ms", 8, {}}};
    Floor bare{{"floor (plain QListView): one row's dataChanged to drawn, 3,000 lines", "ms", 0, {}},
               {"floor (plain QListView): a reset to the lines kept to drawn, 3,000 lines", "ms", 0, {}},
               {"floor (plain QListView): scroll one screen to drawn, 3,000 lines", "ms", 0, {}}};
    // A first run of each that is not counted: fonts, style sheets and caches warm up.
    Sizes warm = small;
    Floor warmFloor = bare;
    measure(ui, 30, 0, warm);
    measure(ui, 3000, 0, warm);
    measureFloor(3000, 0, warmFloor);
    for (int run = 1; run <= repeats; ++run) {
        measure(ui, 30, run, small);
        measure(ui, 3000, run, large);
        measureFloor(3000, run, bare);
    }
    Figure scanRatio{"  scan: 3,000 lines / 30 lines", "x", 1.5, ratios(large.scan, small.scan)};
    Figure typedRatio{"  typed count: 3,000 lines / 30 lines", "x", 1.5, ratios(large.typed, small.typed)};
    Figure typedFloor{"  typed count / floor's", "x", 0, ratios(large.typed, bare.typed)};
    Figure searchFloor{"  search keystroke / floor's", "x", 0, ratios(large.search, bare.search)};
    Figure scrollFloor{"  scroll / floor's", "x", 0, ratios(large.scroll, bare.scroll)};
    bench_support::printTable({small.scan, large.scan, scanRatio, small.typed, large.typed, typedRatio, bare.typed, typedFloor, small.search,
                               large.search, bare.search, searchFloor, small.scroll, large.scroll, bare.scroll, scrollFloor, small.open,
                               large.open},
                              repeats);
    std::printf("load after: %s\n", bench_support::machineLoad().c_str());
    return 0;
}
