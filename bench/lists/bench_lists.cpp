// The list engine's two ways of showing rows, each on a representative row, from the change to
// the window drawn with it (its update request handled), beside a bare floor of plain Qt:
// - the model list (a 3,000-line count in a 1366 x 800 window, rows painted as count cards): a
//   typed count, a search keystroke that keeps a third of the lines and the one that brings them
//   back (as the lines found, and as the model's filter), a typed count handed over by its key
//   under that filter, a scroll of one screen; the floor is a plain QListView over a plain model
//   with the same painter, where the change is one row's dataChanged;
// - the widget column (3,000 cart-like lines with seven controls each, a 400 px panel): a line's
//   quantity changed and a scroll of one screen; the floor is the same rows' widgets, every one of
//   them built and laid out in a plain scroll area, where the change is one label's new text.
// Also counted: the rows painted for a typed count (one) and for the floor's.
//
// The machine is shared: each figure is measured many times in turns and printed as a range, with
// the load before and after. Run by hand on a Release build:
//   bench_lists [repeats]   (15 by default)
#include "bench_measure.h"
#include "bench_paint.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/keyed_column.h"
#include "kit/ui/keyed_list_model.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/tap_card.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench_support::Figure;
using bench_support::paintClock;
using bench_support::PaintClock;
using bench_support::rest;

// From act() to the window drawn with what it changed.
double toDrawn(QWidget* window, const std::function<void()>& act) {
    rest(window);
    paintClock()->window = window;
    const int before = paintClock()->draws;
    QElapsedTimer clock;
    clock.start();
    act();
    while (paintClock()->draws == before) {
        QCoreApplication::processEvents();
        if (clock.elapsed() > 30000) qFatal("the change was never drawn");
    }
    QCoreApplication::sendPostedEvents();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    paintClock()->window = nullptr;
    return ms;
}

// A window of that width, 800 high, whose one column takes what is added to it.
QVBoxLayout* windowColumn(QWidget& window, int width) {
    window.resize(width, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// ---- the model list: a count's lines

struct CountLine {
    int id = 0;
    QString name;
    QString expected;
    QString count;
    QString variance;
    int key() const { return id; }
    QString accessibleName() const { return name + QStringLiteral(", ") + count; }
    bool operator==(const CountLine&) const = default;
};

std::vector<CountLine> countLines(int n) {
    std::vector<CountLine> lines;
    lines.reserve(std::size_t(n));
    for (int i = 1; i <= n; ++i) {
        lines.push_back({i, QStringLiteral("Line %1 of the shelf").arg(i) + (i % 9 == 0 ? QStringLiteral(", the long one with a name of two lines") : QString()),
                         QStringLiteral("Expected %1 pcs").arg(5 + i % 7), QStringLiteral("—"), QString()});
    }
    return lines;
}

// A count card as the counting page draws it: a rounded card, the name (two lines at most), what
// is expected, the count in bold and its difference in colour. Its fonts' metrics are kept and its
// cards drawn from kept pictures, as a row painter's should be.
struct CardPainting {
    mutable int painted = 0;
    mutable kit::ui::CardPictures cards;
    QFont nameFont = font(15, QFont::Medium);
    QFont smallFont = font(13, QFont::Normal);
    QFont countFont = font(16, QFont::Bold);
    QFontMetrics nameMetrics{nameFont};

    static QFont font(int pixels, int weight) {
        QFont f;
        f.setPixelSize(pixels);
        f.setWeight(QFont::Weight(weight));
        return f;
    }
    static int nameRoom(int width) { return width - 32 - 28 - 96 - 12; }

    void paint(QPainter& p, const QRect& box, const CountLine& line) const {
        ++painted;
        const QRect card = box.adjusted(16, 3, -16, -3);
        cards.paint(p, card, 12, Qt::white, QColor(0xDD, 0xDD, 0xE3));
        const QRect inner = card.adjusted(14, 10, -14, -10);
        const QRect figures(inner.right() - 96, inner.top(), 96, inner.height());
        const QRect texts(inner.left(), inner.top(), inner.width() - 96 - 12, inner.height());
        p.setPen(Qt::black);
        p.setFont(nameFont);
        if (nameMetrics.horizontalAdvance(line.name) <= texts.width()) {
            p.drawText(QRect(texts.left(), texts.top(), texts.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignTop, line.name);
        } else {
            p.drawText(QRect(texts.left(), texts.top(), texts.width(), nameMetrics.height() * 2), Qt::TextWordWrap,
                       nameMetrics.elidedText(line.name, Qt::ElideRight, texts.width() * 2 - 20));
        }
        p.setFont(smallFont);
        p.setPen(QColor(0x66, 0x66, 0x70));
        p.drawText(QRect(texts.left(), texts.bottom() - 16, texts.width(), 16), Qt::AlignLeft | Qt::AlignBottom, line.expected);
        p.setFont(countFont);
        p.setPen(Qt::black);
        p.drawText(figures, Qt::AlignRight | Qt::AlignTop, line.count);
        if (!line.variance.isEmpty()) {
            p.setFont(smallFont);
            p.setPen(QColor(0x16, 0xA3, 0x4A));
            p.drawText(figures, Qt::AlignRight | Qt::AlignBottom, line.variance);
        }
    }
    QSize size(const CountLine& line, int width) const { return {width, nameMetrics.horizontalAdvance(line.name) > nameRoom(width) ? 92 : 72}; }
};

class CountPainter final : public kit::ui::RowDelegate<CountLine> {
public:
    CountPainter(kit::ui::KeyedListModel<CountLine>* model, QObject* parent) : RowDelegate(model, parent) {}
    CardPainting card;

protected:
    void paintRow(QPainter& p, const QStyleOptionViewItem& option, const CountLine& line) const override { card.paint(p, option.rect, line); }
    QSize rowSize(const CountLine& line, int width) const override { return card.size(line, width); }
};

// The floor: a plain model and a plain delegate with the same painting.
using PlainCountModel = bench_support::PlainRows<CountLine>;

class PlainCountPainter final : public QStyledItemDelegate {
public:
    PlainCountPainter(PlainCountModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    CardPainting card;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        card.paint(*p, option.rect, model_->lines[std::size_t(index.row())]);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return card.size(model_->lines[std::size_t(index.row())], option.widget ? static_cast<const QListView*>(option.widget)->viewport()->width() : 1366);
    }

private:
    PlainCountModel* model_;
};

struct ModelFigures {
    Figure typed, search, unsearch, scroll, painted, typedWhole;
    Figure filter, unfilter, typedByKey;
};

void measureModel(int lines, int run, ModelFigures& into) {
    QWidget window;
    QVBoxLayout* layout = windowColumn(window, 1366);
    auto* model = new kit::ui::KeyedListModel<CountLine>(&window);
    auto* view = new kit::ui::KeyedListView(&window);
    view->setModel(model);
    auto* painter = new CountPainter(model, view);
    view->setItemDelegate(painter);
    layout->addWidget(view);
    std::vector<CountLine> all = countLines(lines);
    model->setRows(all);
    window.show();
    rest(&window);

    // A count typed for a line in view: the screen knows its line and hands that row over.
    const int line = 3 + run % 5;
    all[std::size_t(line)].count = QString::number(40 + run);
    all[std::size_t(line)].variance = QStringLiteral("+%1").arg(35 + run);
    painter->card.painted = 0;
    into.typed.values.push_back(toDrawn(&window, [&] { model->setRow(line, all[std::size_t(line)]); }));
    into.painted.values.push_back(painter->card.painted);
    // The same, with the whole list built again and handed over.
    all[std::size_t(line)].count = QString::number(50 + run);
    into.typedWhole.values.push_back(toDrawn(&window, [&] { model->setRows(all); }));

    // A search keystroke keeping the lines with a "1" in their number, and the one undoing it.
    std::vector<CountLine> found;
    for (const CountLine& l : all)
        if (QString::number(l.id).contains(u'1')) found.push_back(l);
    into.search.values.push_back(toDrawn(&window, [&] { model->setRows(found); }));
    into.unsearch.values.push_back(toDrawn(&window, [&] { model->setRows(all); }));

    // The same keystroke as the model's filter, a count typed for a line found (handed over by its
    // key: the model finds its place), and the filter let go.
    const auto hasOne = [](const CountLine& l) { return QString::number(l.id).contains(u'1'); };
    into.filter.values.push_back(toDrawn(&window, [&] { model->setFilter(hasOne); }));
    CountLine& counted = all[std::size_t(9 + run % 5)];  // lines 10 to 14: second to sixth found
    counted.count = QString::number(60 + run);
    into.typedByKey.values.push_back(toDrawn(&window, [&] { model->setRowOf(counted); }));
    into.unfilter.values.push_back(toDrawn(&window, [&] { model->setFilter({}); }));

    QScrollBar* bar = view->verticalScrollBar();
    into.scroll.values.push_back(toDrawn(&window, [&] { bar->setValue(bar->value() + view->viewport()->height()); }));
}

void measurePlainModel(int lines, int run, ModelFigures& into) {
    QWidget window;
    QVBoxLayout* layout = windowColumn(window, 1366);
    auto* model = new PlainCountModel;
    model->setParent(&window);
    model->lines = countLines(lines);
    auto* view = new QListView(&window);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setModel(model);
    auto* painter = new PlainCountPainter(model, view);
    view->setItemDelegate(painter);
    layout->addWidget(view);
    window.show();
    rest(&window);
    const int line = 3 + run % 5;
    painter->card.painted = 0;
    into.typed.values.push_back(toDrawn(&window, [&] {
        model->lines[std::size_t(line)].count = QString::number(40 + run);
        model->changed(line);
    }));
    into.painted.values.push_back(painter->card.painted);
    QScrollBar* bar = view->verticalScrollBar();
    into.scroll.values.push_back(toDrawn(&window, [&] { bar->setValue(bar->value() + view->viewport()->height()); }));
}

// ---- the widget column: cart-like lines

struct CartLine {
    QString id;
    QString name;
    QString price;
    double quantity = 1;
    QString amount;
    QString key() const { return id; }
    bool operator==(const CartLine&) const = default;
};

std::vector<CartLine> cartLines(int n) {
    std::vector<CartLine> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back({QStringLiteral("line-%1").arg(i), QStringLiteral("Product %1 of the shelf").arg(i), QStringLiteral("₦1,250.00 / pcs"), 1, QStringLiteral("₦1,250.00")});
    return lines;
}

// A cart line's row: name, price card, "Change unit", less / quantity / more, amount and menu.
class LineRow final : public QWidget {
public:
    LineRow() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        auto* left = new QVBoxLayout;
        name_ = new kit::ui::ElidedLabel(QString(), 2, this);
        left->addWidget(name_);
        auto* priceRow = new QHBoxLayout;
        auto* priceCard = new kit::ui::TapCard(this);
        auto* inside = new QHBoxLayout(priceCard);
        inside->setContentsMargins(2, 2, 2, 2);
        price_ = new QLabel(priceCard);
        price_->setTextFormat(Qt::PlainText);
        inside->addWidget(price_);
        priceRow->addWidget(priceCard);
        priceRow->addWidget(new QPushButton(QStringLiteral("Change unit"), this));
        priceRow->addStretch(1);
        left->addLayout(priceRow);
        auto* qtyRow = new QHBoxLayout;
        auto* less = new QToolButton(this);
        less->setText(QStringLiteral("−"));
        qty_ = new QPushButton(this);
        qty_->setStyleSheet(QStringLiteral("QPushButton { min-height: 34px; padding: 0px 10px; border-radius: 8px; border: 1px solid #ccc; font-weight: 600; }"));
        auto* more = new QToolButton(this);
        more->setText(QStringLiteral("+"));
        qtyRow->addWidget(less);
        qtyRow->addWidget(qty_);
        qtyRow->addWidget(more);
        qtyRow->addStretch(1);
        left->addLayout(qtyRow);
        row->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        amount_ = new QLabel(this);
        amount_->setTextFormat(Qt::PlainText);
        right->addWidget(amount_, 0, Qt::AlignRight);
        right->addWidget(new QToolButton(this), 0, Qt::AlignRight);
        right->addStretch(1);
        row->addLayout(right);
    }
    void showLine(const CartLine& line) {
        name_->setText(line.name);
        if (price_->text() != line.price) price_->setText(line.price);
        const QString qty = QString::number(line.quantity);
        if (qty_->text() != qty) qty_->setText(qty);
        if (amount_->text() != line.amount) amount_->setText(line.amount);
    }
    QPushButton* qty() const { return qty_; }

private:
    kit::ui::ElidedLabel* name_;
    QLabel* price_;
    QPushButton* qty_;
    QLabel* amount_;
};

struct ColumnFigures {
    Figure changed, scroll, changedWhole;
};

void measureColumn(int lines, int run, ColumnFigures& into) {
    QWidget window;
    QVBoxLayout* layout = windowColumn(window, 400);
    auto* column = new kit::ui::KeyedColumn<CartLine, LineRow>(
        {.make = [] { return new LineRow; }, .show = [](LineRow& row, const CartLine& line) { row.showLine(line); }}, {.spareRows = 6}, &window);
    layout->addWidget(column);
    std::vector<CartLine> all = cartLines(lines);
    column->setRows(all);
    window.show();
    rest(&window);
    // One more of a line in view.
    const int line = 1 + run % 4;
    all[std::size_t(line)].quantity += 1;
    all[std::size_t(line)].amount = QStringLiteral("₦2,500.00");
    into.changed.values.push_back(toDrawn(&window, [&] { column->setRow(line, all[std::size_t(line)]); }));
    all[std::size_t(line)].quantity += 1;
    into.changedWhole.values.push_back(toDrawn(&window, [&] { column->setRows(all); }));
    QScrollBar* bar = column->verticalScrollBar();
    into.scroll.values.push_back(toDrawn(&window, [&] { bar->setValue(bar->value() + column->viewport()->height()); }));
}

void measurePlainColumn(int lines, int run, ColumnFigures& into) {
    QWidget window;
    QVBoxLayout* layout = windowColumn(window, 400);
    auto* area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* rowsLayout = new QVBoxLayout(content);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    std::vector<LineRow*> rows;
    for (const CartLine& line : cartLines(lines)) {
        auto* row = new LineRow;
        row->showLine(line);
        rowsLayout->addWidget(row);
        rows.push_back(row);
    }
    area->setWidget(content);
    layout->addWidget(area);
    window.show();
    rest(&window);
    const int line = 1 + run % 4;
    into.changed.values.push_back(toDrawn(&window, [&] { rows[std::size_t(line)]->qty()->setText(QString::number(2 + run)); }));
    QScrollBar* bar = area->verticalScrollBar();
    into.scroll.values.push_back(toDrawn(&window, [&] { bar->setValue(bar->value() + area->viewport()->height()); }));
}

std::vector<double> ratios(const Figure& a, const Figure& b) {
    std::vector<double> out;
    for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i) out.push_back(a.values[i] / b.values[i]);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PaintClock app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::printf("load before: %s\n", bench_support::machineLoad().c_str());

    ModelFigures small{{"model: typed count (its row) to drawn, 30 lines", "ms", 0, {}}, {}, {}, {}, {},
                       {"model: typed count (whole list) to drawn, 30 lines", "ms", 0, {}}, {}, {},
                       {"model: typed count (by its key, filtered) to drawn, 30 lines", "ms", 0, {}}};
    ModelFigures large{{"model: typed count (its row) to drawn, 3,000 lines", "ms", 4, {}},
                       {"model: search keystroke to drawn, 3,000 -> 1,542 lines", "ms", 4, {}},
                       {"model: search undone to drawn, 1,542 -> 3,000 lines", "ms", 4, {}},
                       {"model: scroll one screen to drawn, 3,000 lines", "ms", 8, {}},
                       {"model: rows painted for a typed count, 3,000 lines", "rows", 1, {}},
                       {"model: typed count (whole list) to drawn, 3,000 lines", "ms", 4, {}},
                       {"model: search keystroke as the filter to drawn, 3,000 -> 1,542 lines", "ms", 4, {}},
                       {"model: filter let go to drawn, 1,542 -> 3,000 lines", "ms", 4, {}},
                       {"model: typed count (by its key, filtered) to drawn, 3,000 lines", "ms", 4, {}}};
    ModelFigures bare{{"floor (plain QListView): one row's dataChanged to drawn, 3,000 lines", "ms", 0, {}}, {}, {},
                      {"floor (plain QListView): scroll one screen to drawn, 3,000 lines", "ms", 0, {}},
                      {"floor (plain QListView): rows painted for one row's change", "rows", 0, {}}, {}, {}, {}, {}};
    ColumnFigures columnSmall{{"column: a line's quantity (its row) to drawn, 30 lines", "ms", 0, {}}, {},
                              {"column: a line's quantity (whole list) to drawn, 30 lines", "ms", 0, {}}};
    ColumnFigures columnLarge{{"column: a line's quantity (its row) to drawn, 3,000 lines", "ms", 4, {}},
                              {"column: scroll one screen to drawn, 3,000 lines", "ms", 8, {}},
                              {"column: a line's quantity (whole list) to drawn, 3,000 lines", "ms", 4, {}}};
    ColumnFigures columnBare{{"floor (every row built, plain scroll area): one label to drawn, 3,000 lines", "ms", 0, {}},
                             {"floor (every row built, plain scroll area): scroll one screen, 3,000 lines", "ms", 0, {}}, {}};

    // A first run of each that is not counted: fonts, styles and caches warm up.
    ModelFigures warmModel = small;
    ColumnFigures warmColumn = columnSmall;
    measureModel(3000, 0, warmModel);
    measurePlainModel(3000, 0, warmModel);
    measureColumn(3000, 0, warmColumn);
    measurePlainColumn(300, 0, warmColumn);
    for (int run = 1; run <= repeats; ++run) {
        measureModel(30, run, small);
        measureModel(3000, run, large);
        measurePlainModel(3000, run, bare);
        measureColumn(30, run, columnSmall);
        measureColumn(3000, run, columnLarge);
        measurePlainColumn(3000, run, columnBare);
    }
    Figure typedRatio{"  model typed count (its row): 3,000 lines / 30 lines", "x", 1.5, ratios(large.typed, small.typed)};
    Figure byKeyRatio{"  model typed count (by its key, filtered): 3,000 lines / 30 lines", "x", 1.5, ratios(large.typedByKey, small.typedByKey)};
    Figure wholeRatio{"  model typed count (whole list): 3,000 lines / 30 lines", "x", 0, ratios(large.typedWhole, small.typedWhole)};
    Figure typedFloor{"  model typed count / floor's", "x", 0, ratios(large.typed, bare.typed)};
    Figure scrollFloor{"  model scroll / floor's", "x", 0, ratios(large.scroll, bare.scroll)};
    Figure columnRatio{"  column change (its row): 3,000 lines / 30 lines", "x", 1.5, ratios(columnLarge.changed, columnSmall.changed)};
    Figure columnWholeRatio{"  column change (whole list): 3,000 lines / 30 lines", "x", 0, ratios(columnLarge.changedWhole, columnSmall.changedWhole)};
    Figure columnFloor{"  column change / floor's", "x", 0, ratios(columnLarge.changed, columnBare.changed)};
    Figure columnScrollFloor{"  column scroll / floor's", "x", 0, ratios(columnLarge.scroll, columnBare.scroll)};
    bench_support::printTable({small.typed, large.typed, typedRatio, bare.typed, typedFloor, large.painted, bare.painted, small.typedWhole,
                               large.typedWhole, wholeRatio, large.search, large.unsearch, large.filter, large.unfilter, small.typedByKey,
                               large.typedByKey, byKeyRatio, large.scroll, bare.scroll, scrollFloor,
                               columnSmall.changed, columnLarge.changed, columnRatio, columnBare.changed, columnFloor, columnSmall.changedWhole,
                               columnLarge.changedWhole, columnWholeRatio, columnLarge.scroll, columnBare.scroll, columnScrollFloor},
                              repeats);
    std::printf("load after: %s\n", bench_support::machineLoad().c_str());
    return 0;
}
