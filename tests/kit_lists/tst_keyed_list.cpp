// The model list engine: a keyed model tells its views only what changed, the view keeps the
// current row and the scroll place by key, repaints a changed row alone, and every row is
// reachable by keys and through the accessibility tree.
#include "accessible_tree.h"
#include "await.h"
#include "kit/ui/keyed_list_model.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/row_delegate.h"
#include "lists_support.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

class KeyedListTest : public QObject {
    Q_OBJECT
private slots:
    void modelTellsWhatChanged_data();
    void modelTellsWhatChanged();
    void oneRowSetAlone_data();
    void oneRowSetAlone();
    void filterShowsWhatPasses_data();
    void filterShowsWhatPasses();
    void oneRowJoinsOrLeavesWhatShows_data();
    void oneRowJoinsOrLeavesWhatShows();
    void placeOfAnswersFromAnIndex_data();
    void placeOfAnswersFromAnIndex();
    void currentRowFollowsItsKeyThroughAFilter();
    void currentRowFollowsItsKey_data();
    void currentRowFollowsItsKey();
    void aChangeRepaintsItsRowOnly();
    void scrollPlaceKept_data();
    void scrollPlaceKept();
    void everyRowReachableByKeysAndReader();
    void readerSeesTheRowsAfterAnUpdate();
    void oneActionPerRow_data();
    void oneActionPerRow();
    void anItemFollowsItsRow();
    void aListGoingAnswersNothing();
    void tilesWrapAndFollowTheWidth();
    void aRowThatChangesSizeMovesTheRest();
    void restyleMeasuresAgain();
    void cardsDrawnFromPictures_data();
    void cardsDrawnFromPictures();
};

namespace {

struct Line {
    int id = 0;
    QString name;
    int count = 0;
    int key() const { return id; }
    QString accessibleName() const { return name + QStringLiteral(", ") + QString::number(count); }
    bool operator==(const Line&) const = default;
};

using Model = kit::ui::KeyedListModel<Line>;

// "1 2:5 3" -> lines 1, 2 (counted 5), 3
std::vector<Line> linesOf(const QString& text) {
    std::vector<Line> out;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(u':');
        const int id = parts[0].toInt();
        out.push_back({id, QStringLiteral("Line %1").arg(id), parts.size() > 1 ? parts[1].toInt() : 0});
    }
    return out;
}

// "1 4 7 ..." up to last, every n-th.
QString everyNth(int last, int n) {
    QStringList ids;
    for (int id = 1; id <= last; id += n) ids << QString::number(id);
    return ids.join(u' ');
}

std::vector<Line> numbered(int from, int to) {
    std::vector<Line> out;
    for (int id = from; id <= to; ++id) out.push_back({id, QStringLiteral("Line %1").arg(id), 0});
    return out;
}

// Paints a line's name and notes which lines it painted.
class LinePainter final : public kit::ui::RowDelegate<Line> {
public:
    LinePainter(Model* model, QObject* parent, int height = 30, QSize tile = {}) : RowDelegate(model, parent), height_(height), tile_(tile) {}
    mutable QList<int> painted;
    void setHeight(int height) { height_ = height; }

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const Line& line) const override {
        painted << line.id;
        painter.drawText(option.rect.adjusted(8, 0, 0, 0), Qt::AlignVCenter, line.accessibleName());
    }
    QSize rowSize(const Line& line, int width) const override {
        // A count of 100 or more takes a second line.
        if (!tile_.isValid()) return {width, height_ + (line.count >= 100 ? 20 : 0)};
        // Tiles at most tile_ wide, as many as fit: their width shares the row.
        const int columns = std::max(1, (width + tile_.width() - 1) / tile_.width());
        return {width / columns, tile_.height()};
    }

private:
    int height_;
    QSize tile_;
};

struct ListWindow {
    QWidget window;
    Model* model = new Model(&window);
    kit::ui::KeyedListView* view = new kit::ui::KeyedListView(&window);
    LinePainter* painter = new LinePainter(model, view);

    explicit ListWindow(const std::vector<Line>& lines, QSize size = {400, 300}) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view->setAccessibleName(QStringLiteral("Lines"));
        view->setModel(model);
        view->setItemDelegate(painter);
        layout->addWidget(view);
        model->setRows(lines);
        window.resize(size);
    }
    int currentKey() const { return view->currentRow() < 0 ? -1 : model->row(view->currentRow()).id; }
    int topKey() const {
        const QModelIndex top = view->indexAt(QPoint(5, 1));
        return top.isValid() ? model->row(top.row()).id : -1;
    }
};

// What the model told its views, as "removed 1+1, moved, inserted 0+2, changed 3, layout".
class Told {
public:
    explicit Told(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &context_,
                         [this](const QModelIndex&, int first, int last) { steps_ << QStringLiteral("removed %1+%2").arg(first).arg(last - first + 1); });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &context_,
                         [this](const QModelIndex&, int first, int last) { steps_ << QStringLiteral("inserted %1+%2").arg(first).arg(last - first + 1); });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &context_, [this] { steps_ << QStringLiteral("moved"); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &context_, [this] { steps_ << QStringLiteral("layout"); });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context_, [this](const QModelIndex& from, const QModelIndex& to) {
            steps_ << (from == to ? QStringLiteral("changed %1").arg(from.row()) : QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row()));
        });
    }
    QString text() const { return steps_.join(QStringLiteral(", ")); }

private:
    QObject context_;
    QStringList steps_;
};

QString keysOf(const Model& model) {
    QStringList out;
    for (const Line& line : model.rows()) out << QString::number(line.id) + (line.count ? QStringLiteral(":%1").arg(line.count) : QString());
    return out.join(u' ');
}

// The keys of the rows that show, as keysOf writes them.
QString shownKeysOf(const Model& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const Line& line = model.row(i);
        out << QString::number(line.id) + (line.count ? QStringLiteral(":%1").arg(line.count) : QString());
    }
    return out.join(u' ');
}

// "" none, "odd" odd ids, "even" even ids, "counted" a count above 0, "none" nothing passes.
Model::Filter filterNamed(const QString& name) {
    if (name == u"odd") return [](const Line& line) { return line.id % 2 == 1; };
    if (name == u"even") return [](const Line& line) { return line.id % 2 == 0; };
    if (name == u"counted") return [](const Line& line) { return line.count > 0; };
    if (name == u"none") return [](const Line&) { return false; };
    return {};
}

// A row that counts how often its key is read: the place of a key is found without reading the
// keys of the rows before it.
struct CountedKeyLine {
    int id = 0;
    int count = 0;
    static inline int keysRead = 0;
    int key() const {
        ++keysRead;
        return id;
    }
    QString accessibleName() const { return QString::number(id); }
    bool operator==(const CountedKeyLine&) const = default;
};

}  // namespace

void KeyedListTest::modelTellsWhatChanged_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("told");
    QTest::newRow("the same rows: nothing") << "1 2 3" << "1 2 3" << "";
    QTest::newRow("a count typed: that row only") << "1 2 3" << "1 2:4 3" << "changed 1";
    QTest::newRow("two counts apart: each row alone") << "1 2 3 4" << "1:1 2 3 4:2" << "changed 0, changed 3";
    QTest::newRow("lines added at the end") << "1 2" << "1 2 3 4" << "inserted 2+2";
    QTest::newRow("a filter keeps some") << "1 2 3 4 5 6" << "2 5" << "removed 5+1, removed 2+2, removed 0+1";
    QTest::newRow("the filter cleared") << "2 5" << "1 2 3 4 5 6" << "inserted 0+1, inserted 2+2, inserted 5+1";
    QTest::newRow("one line moved to the top") << "1 2 3 4" << "4 1 2 3" << "moved";
    QTest::newRow("nothing in common") << "1 2" << "3 4 5" << "removed 0+2, inserted 0+3";
    QTest::newRow("all emptied") << "1 2 3" << "" << "removed 0+3";
    // Many runs at once (a search on a long list) are one layout change.
    QTest::newRow("every third kept") << everyNth(60, 1) << everyNth(60, 3) << "layout";
    QTest::newRow("every third kept, one changed") << everyNth(60, 1) << everyNth(60, 3).replace(QStringLiteral(" 7 "), QStringLiteral(" 7:2 "))
                                                   << "layout, changed 2";
    QTest::newRow("many moves") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"
                                << "20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1" << "layout";
}

void KeyedListTest::modelTellsWhatChanged() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, told);
    Model model;
    // Qt's own checker fails the test on any signal that does not fit the rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(linesOf(before));
    std::vector<std::pair<int, QPersistentModelIndex>> held;
    for (int row = 0; row < model.rowCount(); ++row) held.push_back({model.row(row).id, QPersistentModelIndex(model.index(row))});
    Told spy(&model);
    model.setRows(linesOf(after));
    QCOMPARE(spy.text(), told);
    QCOMPARE(keysOf(model), after);
    // Whatever a view holds (its current row, its selection) follows the row's key, or lets go.
    for (const auto& [id, index] : held) {
        const auto place = model.placeOf(id);
        QCOMPARE(index.isValid(), place.has_value());
        if (place) QCOMPARE(index.row(), int(*place));
    }
}

void KeyedListTest::oneRowSetAlone_data() {
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("after");
    QTest::newRow("a new count") << 1 << "2:4" << "changed 1" << "1 2:4 3";
    QTest::newRow("the same values") << 1 << "2" << "" << "1 2 3";
    QTest::newRow("another key: the whole list") << 1 << "9" << "removed 1+1, inserted 1+1" << "1 9 3";
    QTest::newRow("no such place") << 5 << "2:4" << "" << "1 2 3";
}

void KeyedListTest::oneRowSetAlone() {
    QFETCH(int, place);
    QFETCH(QString, row);
    QFETCH(QString, told);
    QFETCH(QString, after);
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(linesOf(QStringLiteral("1 2 3")));
    Told spy(&model);
    model.setRow(place, linesOf(row).front());
    QCOMPARE(spy.text(), told);
    QCOMPARE(keysOf(model), after);
}

// A filter shows the rows that pass; a new filter or a new list under it tells only which rows
// came and went, and what is hidden is kept for when it passes again.
void KeyedListTest::filterShowsWhatPasses_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("filter");  // the filter already set
    QTest::addColumn<QString>("step");    // "filter <name>" or "rows <list>"
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a filter set") << "1 2 3 4 5" << "" << "filter odd" << "removed 3+1, removed 1+1" << "1 3 5";
    QTest::newRow("another filter: what came and went") << "1 2 3 4 5" << "odd" << "filter even"
                                                         << "removed 0+3, inserted 0+2" << "2 4";
    QTest::newRow("the filter cleared: the hidden rows come back") << "1 2 3 4 5" << "odd" << "filter "
                                                                    << "inserted 1+1, inserted 3+1" << "1 2 3 4 5";
    QTest::newRow("nothing passes") << "1 2 3" << "" << "filter none" << "removed 0+3" << "";
    QTest::newRow("new rows: those that pass show") << "1 3" << "odd" << "rows 1 2 3 4 5" << "inserted 2+1" << "1 3 5";
    QTest::newRow("a hidden row changes: nothing told") << "1 2 3" << "odd" << "rows 1 2:7 3" << "" << "1 3";
    QTest::newRow("a shown row changes: that row") << "1 2 3" << "odd" << "rows 1 2 3:4" << "changed 1" << "1 3:4";
    QTest::newRow("a count makes a row pass") << "1 2 3" << "counted" << "rows 1 2:5 3" << "inserted 0+1" << "2:5";
}

void KeyedListTest::filterShowsWhatPasses() {
    QFETCH(QString, before);
    QFETCH(QString, filter);
    QFETCH(QString, step);
    QFETCH(QString, told);
    QFETCH(QString, shown);
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(linesOf(before));
    model.setFilter(filterNamed(filter));
    Told spy(&model);
    const QString argument = step.section(u' ', 1);
    if (step.startsWith(u"filter")) {
        model.setFilter(filterNamed(argument));
    } else {
        model.setRows(linesOf(argument));
    }
    QCOMPARE(spy.text(), told);
    QCOMPARE(shownKeysOf(model), shown);
    // Every row is kept, shown or not; each shown row's place is known by its key.
    if (step.startsWith(u"rows")) QCOMPARE(keysOf(model), argument);
    for (int i = 0; i < model.rowCount(); ++i) QCOMPARE(model.placeOf(model.row(i).id), std::optional<qsizetype>(i));
    for (const Line& line : model.rows())
        if (!shownKeysOf(model).split(u' ').contains(QString::number(line.id)) && !shown.contains(QStringLiteral("%1:").arg(line.id)))
            QVERIFY(!model.placeOf(line.id));
}

// One row set by its key joins or leaves what shows by itself, at the cost of that row.
void KeyedListTest::oneRowJoinsOrLeavesWhatShows_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("kept");  // every row
    const QString start = QStringLiteral("1 2:3 3 4:1 5");
    QTest::newRow("no filter: that row") << "" << "3:2" << true << "changed 2" << "1 2:3 3:2 4:1 5" << "1 2:3 3:2 4:1 5";
    QTest::newRow("counted: it joins where it stands") << "counted" << "3:2" << true << "inserted 1+1" << "2:3 3:2 4:1" << "1 2:3 3:2 4:1 5";
    QTest::newRow("counted, its count taken back: it leaves") << "counted" << "4" << true << "removed 1+1" << "2:3" << "1 2:3 3 4 5";
    QTest::newRow("a shown row with a new count") << "counted" << "2:9" << true << "changed 0" << "2:9 4:1" << "1 2:9 3 4:1 5";
    QTest::newRow("a hidden row that stays hidden") << "odd" << "4:6" << true << "" << "1 3 5" << "1 2:3 3 4:6 5";
    QTest::newRow("the same values") << "counted" << "2:3" << true << "" << "2:3 4:1" << start;
    QTest::newRow("no row of that key") << "counted" << "9:1" << false << "" << "2:3 4:1" << start;
}

void KeyedListTest::oneRowJoinsOrLeavesWhatShows() {
    QFETCH(QString, filter);
    QFETCH(QString, row);
    QFETCH(bool, found);
    QFETCH(QString, told);
    QFETCH(QString, shown);
    QFETCH(QString, kept);
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(linesOf(QStringLiteral("1 2:3 3 4:1 5")));
    model.setFilter(filterNamed(filter));
    Told spy(&model);
    QCOMPARE(model.setRowOf(linesOf(row).front()), found);
    QCOMPARE(spy.text(), told);
    QCOMPARE(shownKeysOf(model), shown);
    QCOMPARE(keysOf(model), kept);
}

void KeyedListTest::placeOfAnswersFromAnIndex_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("a value changed") << "value";
    QTest::newRow("rows added on top") << "top";
    QTest::newRow("rows gone") << "gone";
    QTest::newRow("turned around") << "reversed";
}

void KeyedListTest::placeOfAnswersFromAnIndex() {
    QFETCH(QString, change);
    kit::ui::KeyedListModel<CountedKeyLine> model;
    std::vector<CountedKeyLine> rows;
    for (int id = 1; id <= 3000; ++id) rows.push_back({id});
    model.setRows(rows);
    if (change == u"top") {
        rows.insert(rows.begin(), {CountedKeyLine{9001}, CountedKeyLine{9002}});
    } else if (change == u"gone") {
        rows.erase(rows.begin() + 10, rows.begin() + 20);
    } else if (change == u"reversed") {
        std::reverse(rows.begin(), rows.end());
    } else {
        rows[5].count = 5;  // the same keys: the index made before still holds
    }
    model.setRows(rows);
    // Right for every key, whatever moved ...
    for (std::size_t i = 0; i < rows.size(); ++i) QCOMPARE(model.placeOf(rows[i].id), std::optional<qsizetype>(qsizetype(i)));
    QCOMPARE(model.placeOf(7777), std::nullopt);
    // ... and a key's place is looked up, not searched for: asking for the last rows reads no key.
    CountedKeyLine::keysRead = 0;
    for (std::size_t i = rows.size() - 50; i < rows.size(); ++i) QVERIFY(model.placeOf(rows[i].id));
    QCOMPARE(CountedKeyLine::keysRead, 0);
}

// The keyboard's row stays on its line when a filter hides others, and moves to the next that
// shows when it hides that line.
void KeyedListTest::currentRowFollowsItsKeyThroughAFilter() {
    ListWindow ui(numbered(1, 20));
    QVERIFY(lists_support::showActive(&ui.window));
    ui.view->setFocus();
    ui.view->setCurrentRow(int(*ui.model->placeOf(7)));
    ui.model->setFilter(filterNamed(QStringLiteral("odd")));
    QCOMPARE(ui.currentKey(), 7);
    ui.model->setFilter(filterNamed(QStringLiteral("even")));
    QCOMPARE(ui.currentKey(), 8);
    // A row that leaves by itself lets the keyboard go to the next that shows.
    ui.model->setFilter([](const Line& line) { return line.id % 2 == 0 && line.count == 0; });
    QCOMPARE(ui.currentKey(), 8);
    QVERIFY(ui.model->setRowOf({8, QStringLiteral("Line 8"), 3}));
    QCOMPARE(ui.currentKey(), 10);
    QVERIFY(ui.view->hasFocus());
}

void KeyedListTest::currentRowFollowsItsKey_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("expected");
    const QString five = QStringLiteral("1 2 3 4 5");
    QTest::newRow("its row moves") << five << 3 << "3 1 2 4 5" << 3;
    QTest::newRow("its row changes") << five << 3 << "1 2 3:9 4 5" << 3;
    QTest::newRow("rows come above it") << five << 3 << "9 8 1 2 3 4 5" << 3;
    QTest::newRow("its row goes: the next that stays") << five << 3 << "1 2 4 5" << 4;
    QTest::newRow("its row and the next go") << five << 3 << "1 2 5" << 5;
    QTest::newRow("the last row goes: the one before") << five << 5 << "1 2 3 4" << 4;
    QTest::newRow("nothing stays: the row at its place") << five << 3 << "7 8 9 10" << 9;
    // Many steps are one layout change: the current row follows it too.
    QTest::newRow("turned around") << five << 2 << "5 4 3 2 1" << 2;
    QTest::newRow("many runs go, its row among them") << everyNth(60, 1) << 5 << everyNth(60, 3) << 7;
}

void KeyedListTest::currentRowFollowsItsKey() {
    QFETCH(QString, before);
    QFETCH(int, current);
    QFETCH(QString, after);
    QFETCH(int, expected);
    ListWindow ui(linesOf(before));
    QVERIFY(lists_support::showActive(&ui.window));
    ui.view->setFocus();
    ui.view->setCurrentRow(int(*ui.model->placeOf(current)));
    QList<int> heard;
    connect(ui.view->selectionModel(), &QItemSelectionModel::currentChanged, &ui.window,
            [&](const QModelIndex& now) { heard << (now.isValid() ? ui.model->row(now.row()).id : -1); });
    ui.model->setRows(linesOf(after));
    QCOMPARE(ui.currentKey(), expected);
    // Selected with it, the list keeps the focus, and a reader heard of no other row on the way
    // (at most of none, while nothing was left).
    QVERIFY(ui.view->selectionModel()->isSelected(ui.view->currentIndex()));
    QVERIFY(ui.view->hasFocus());
    heard.removeAll(-1);
    QVERIFY(heard.size() <= 1);
    if (!heard.isEmpty()) QCOMPARE(heard.last(), expected);
}

void KeyedListTest::aChangeRepaintsItsRowOnly() {
    ListWindow ui(numbered(1, 3000));
    QVERIFY(lists_support::showActive(&ui.window));
    ui.view->verticalScrollBar()->setValue(30 * 40);  // rows 41 on show
    lists_support::settle();
    lists_support::PaintSpy spy(ui.view->viewport());
    ui.painter->painted.clear();
    std::vector<Line> lines = ui.model->rows();
    lines[44].count = 7;  // line 45, in view
    ui.model->setRows(std::move(lines));
    QVERIFY(kit_test::pumpUntil([&] { return spy.paints() > 0; }));
    lists_support::settle();
    QCOMPARE(ui.painter->painted, QList<int>{45});
    QCOMPARE(spy.painted(), QRegion(ui.view->visualRect(ui.model->index(44))));
    // A change out of view paints nothing.
    spy.clear();
    ui.painter->painted.clear();
    lines = ui.model->rows();
    lines[2000].count = 1;
    ui.model->setRows(std::move(lines));
    lists_support::settle();
    QCOMPARE(spy.paints(), 0);
    QVERIFY(ui.painter->painted.isEmpty());
}

void KeyedListTest::scrollPlaceKept_data() {
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("topKey");
    QTest::addColumn<int>("moved");  // how far the top row moved in the view, in pixels
    QTest::newRow("rows come above the view") << 600 << "above+" << 21 << 0;
    QTest::newRow("rows go above the view") << 600 << "above-" << 21 << 0;
    QTest::newRow("the top row goes: the next takes its place") << 600 << "top-" << 22 << 0;
    QTest::newRow("at the top, rows coming above show") << 0 << "above+" << 900 << 0;
}

void KeyedListTest::scrollPlaceKept() {
    QFETCH(int, scroll);
    QFETCH(QString, change);
    QFETCH(int, topKey);
    QFETCH(int, moved);
    ListWindow ui(numbered(1, 200));
    QVERIFY(lists_support::showActive(&ui.window));
    ui.view->verticalScrollBar()->setValue(scroll ? scroll + 5 : 0);  // 5 px into the top row
    lists_support::settle();
    const int topBefore = ui.view->visualRect(ui.view->indexAt(QPoint(5, 1))).top();
    std::vector<Line> lines = ui.model->rows();
    if (change == u"above+") {
        const std::vector<Line> more = numbered(900, 904);
        lines.insert(lines.begin(), more.begin(), more.end());
    } else if (change == u"above-") {
        lines.erase(lines.begin() + 2, lines.begin() + 6);
    } else if (change == u"top-") {
        lines.erase(lines.begin() + 20);
    }
    ui.model->setRows(std::move(lines));
    lists_support::settle();
    QCOMPARE(ui.topKey(), topKey);
    QCOMPARE(ui.view->visualRect(ui.view->indexAt(QPoint(5, 1))).top() - (scroll ? topBefore : 0), moved);
}

void KeyedListTest::everyRowReachableByKeysAndReader() {
    ListWindow ui(numbered(1, 3000));
    QVERIFY(lists_support::showActive(&ui.window));
    // The list as a reader finds it: a list with every row, named by its line.
    QAccessibleInterface* list = kit_test::findAccessible(&ui.window, QAccessible::List, QStringLiteral("Lines"));
    QVERIFY(list);
    QCOMPARE(list->childCount(), 3000);
    QVERIFY(list->tableInterface());
    QCOMPARE(list->tableInterface()->rowCount(), 3000);
    QCOMPARE(list->child(1999)->text(QAccessible::Name), QStringLiteral("Line 2000, 0"));

    // Line 2,000 by keys: Home, pages down, then rows.
    ui.view->setFocus();
    QTest::keyClick(ui.view, Qt::Key_Home);
    QCOMPARE(ui.currentKey(), 1);
    for (int i = 0; i < 3000 && ui.currentKey() < 2000; ++i) QTest::keyClick(ui.view, Qt::Key_PageDown);
    for (int i = 0; i < 3000 && ui.currentKey() > 2000; ++i) QTest::keyClick(ui.view, Qt::Key_Up);
    QCOMPARE(ui.currentKey(), 2000);
    QAccessibleInterface* focused = kit_test::reportedFocus(&ui.window);
    QVERIFY(focused);
    QCOMPARE(focused->role(), QAccessible::ListItem);
    QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Line 2000, 0"));
    // "2,000 of 3,000"
    QVERIFY(focused->tableCellInterface());
    QCOMPARE(focused->tableCellInterface()->rowIndex(), 1999);
    QCOMPARE(focused->parent()->childCount(), 3000);
    QTest::keyClick(ui.view, Qt::Key_End);
    QCOMPARE(ui.currentKey(), 3000);
}

void KeyedListTest::readerSeesTheRowsAfterAnUpdate() {
    ListWindow ui(numbered(1, 10));
    QVERIFY(lists_support::showActive(&ui.window));
    QAccessibleInterface* list = kit_test::findAccessible(&ui.window, QAccessible::List, QStringLiteral("Lines"));
    QVERIFY(list);
    for (int i = 0; i < list->childCount(); ++i) QVERIFY(list->child(i));  // a reader has walked the rows
    ui.model->setRows(linesOf(QStringLiteral("1 2 5:3 6 7 20 8 9 10")));
    QCOMPARE(list->childCount(), 9);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) names << list->child(i)->text(QAccessible::Name);
    QCOMPARE(names, (QStringList{"Line 1, 0", "Line 2, 0", "Line 5, 3", "Line 6, 0", "Line 7, 0", "Line 20, 0", "Line 8, 0", "Line 9, 0",
                                 "Line 10, 0"}));
}

void KeyedListTest::oneActionPerRow_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("activated");  // the key of the row acted on; -1 for none
    QTest::addColumn<bool>("enabled");   // the model's rows take their action
    QTest::newRow("a click") << "click" << 3 << true;
    QTest::newRow("Enter") << "enter" << 2 << true;
    QTest::newRow("Return") << "return" << 2 << true;
    QTest::newRow("Space") << "space" << 2 << true;
    QTest::newRow("a letter neither acts nor jumps") << "L" << -1 << true;
    QTest::newRow("a click on rows held disabled") << "click" << -1 << false;
    QTest::newRow("Enter on rows held disabled") << "enter" << -1 << false;
    // A reader's "Press" (a switch or voice control) does what Return does on that row.
    QTest::newRow("a reader's press") << "press" << 3 << true;
    QTest::newRow("a reader's press on rows held disabled") << "press" << -1 << false;
}

void KeyedListTest::oneActionPerRow() {
    QFETCH(QString, input);
    QFETCH(int, activated);
    QFETCH(bool, enabled);
    ListWindow ui(numbered(1, 20));
    QVERIFY(lists_support::showActive(&ui.window));
    ui.view->setFocus();
    ui.view->setCurrentRow(1);
    ui.model->setRowsEnabled(enabled);
    QList<int> acted;
    connect(ui.view, &kit::ui::KeyedListView::rowActivated, &ui.window, [&](int place) { acted << ui.model->row(place).id; });
    if (input == u"click") {
        QTest::mouseClick(ui.view->viewport(), Qt::LeftButton, {}, ui.view->visualRect(ui.model->index(2)).center());
    } else if (input == u"enter") {
        QTest::keyClick(ui.view, Qt::Key_Enter);
    } else if (input == u"return") {
        QTest::keyClick(ui.view, Qt::Key_Return);
    } else if (input == u"space") {
        QTest::keyClick(ui.view, Qt::Key_Space);
    } else if (input == u"press") {
        QAccessibleInterface* list = kit_test::findAccessible(&ui.window, QAccessible::List, QStringLiteral("Lines"));
        QVERIFY(list);
        QAccessibleInterface* row = list->child(2);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Line 3, 0"));
        QCOMPARE(kit_test::actionsOf(row), enabled ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{});
        if (enabled) QVERIFY(kit_test::activate(row));
        else row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());  // asked all the same
    } else {
        QTest::keyClicks(ui.view, input);
    }
    QCOMPARE(acted, activated < 0 ? QList<int>{} : QList<int>{activated});
    if (activated < 0 && input != u"click") QCOMPARE(ui.currentKey(), 2);
    // The row acted on is the keyboard's row after, as after a click.
    if (activated > 0 && input == u"press") QCOMPARE(ui.currentKey(), activated);
}

// A reader's item stands for its row: it follows the row to its new place, says its new values,
// and answers nothing once the row has gone.
void KeyedListTest::anItemFollowsItsRow() {
    ListWindow ui(numbered(1, 10));
    QVERIFY(lists_support::showActive(&ui.window));
    QAccessibleInterface* list = kit_test::findAccessible(&ui.window, QAccessible::List, QStringLiteral("Lines"));
    QVERIFY(list);
    const QAccessible::Id four = QAccessible::uniqueId(list->child(3));
    ui.model->setRows(linesOf(QStringLiteral("4:2 1 2 3 5 6 7 8 9 10")));
    QCOMPARE(list->child(0), QAccessible::accessibleInterface(four));
    QAccessibleInterface* item = QAccessible::accessibleInterface(four);
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Line 4, 2"));
    QCOMPARE(item->tableCellInterface()->rowIndex(), 0);
    QCOMPARE(list->indexOfChild(item), 0);
    QCOMPARE(list->child(3)->text(QAccessible::Name), QStringLiteral("Line 3, 0"));
    ui.model->setRows(linesOf(QStringLiteral("1 2 3 5")));
    QCOMPARE(list->childCount(), 4);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("Line 1, 0"));
    QAccessibleInterface* gone = QAccessible::accessibleInterface(four);
    QVERIFY(!gone || !gone->isValid());
}

// A reader that holds the list and one of its items and asks while the view is being deleted hears
// that both are gone.
void KeyedListTest::aListGoingAnswersNothing() {
    QWidget window;
    auto* model = new Model(&window);
    auto* view = new kit::ui::KeyedListView(&window);
    QAccessibleInterface* list = nullptr;
    QAccessible::Id row = 0;
    QString heard;
    // Connected before the interface is made, so it runs before the interface goes.
    connect(view, &QObject::destroyed, &window, [&] {
        QAccessibleInterface* item = QAccessible::accessibleInterface(row);
        heard = QStringLiteral("%1 rows; the item: named \"%2\", %3 actions, %4")
                    .arg(list->childCount())
                    .arg(item ? item->text(QAccessible::Name) : QString())
                    .arg(kit_test::actionsOf(item).size())
                    .arg(item && item->state().invalid ? QStringLiteral("invalid") : QStringLiteral("valid"));
    });
    view->setModel(model);
    view->setItemDelegate(new LinePainter(model, view));
    model->setRows(numbered(1, 5));
    list = QAccessible::queryAccessibleInterface(view);
    row = QAccessible::uniqueId(list->child(1));
    QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("Line 2, 0"));
    delete view;
    QCOMPARE(heard, QStringLiteral("0 rows; the item: named \"\", 0 actions, invalid"));
}

void KeyedListTest::tilesWrapAndFollowTheWidth() {
    QWidget window;
    auto* model = new Model(&window);
    auto* view = new kit::ui::KeyedListView(&window);
    view->setTiles(true, 8);
    view->setModel(model);
    view->setItemDelegate(new LinePainter(model, view, 0, QSize(170, 184)));
    model->setRows(numbered(1, 100));
    window.resize(724, 500);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    QVERIFY(lists_support::showActive(&window));
    lists_support::settle();
    const auto columns = [&] {
        int n = 0;
        while (n < model->rowCount() && view->visualRect(model->index(n)).top() == view->visualRect(model->index(0)).top()) ++n;
        return n;
    };
    const int wide = columns();
    QVERIFY(wide >= 3);
    // The arrows go along a row and down a column.
    view->setFocus();
    view->setCurrentRow(0);
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(view->currentRow(), 1);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->currentRow(), 1 + wide);
    // Narrower: fewer tiles in a row, each as wide as the row allows.
    window.resize(400, 500);
    lists_support::settle();
    QVERIFY(columns() < wide);
    QVERIFY(view->visualRect(model->index(0)).width() <= 170);
    QVERIFY(view->visualRect(model->index(0)).width() > 100);
}

void KeyedListTest::aRowThatChangesSizeMovesTheRest() {
    ListWindow ui(numbered(1, 50));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    Line taller = ui.model->row(2);
    taller.count = 120;
    ui.model->setRow(2, taller);
    QVERIFY(kit_test::pumpUntil([&] { return ui.view->visualRect(ui.model->index(3)).top() == 3 * 30 + 20; }));
    QCOMPARE(ui.view->visualRect(ui.model->index(2)).height(), 50);
}

void KeyedListTest::restyleMeasuresAgain() {
    // New fonts, taller rows: one call and the list lays out again.
    ListWindow ui(numbered(1, 50));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    QCOMPARE(ui.view->visualRect(ui.model->index(3)).height(), 30);
    ui.painter->setHeight(44);
    ui.painter->restyle();
    QVERIFY(kit_test::pumpUntil([&] { return ui.view->visualRect(ui.model->index(3)).top() == 3 * 44; }));
    QCOMPARE(ui.view->visualRect(ui.model->index(3)).height(), 44);
}

void KeyedListTest::cardsDrawnFromPictures_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("a plain screen") << 1.0;
    QTest::newRow("a screen at twice the pixels") << 2.0;
}

void KeyedListTest::cardsDrawnFromPictures() {
    QFETCH(qreal, ratio);
    // Two cards of one size in one picture's place each, on a dark ground.
    QImage image(QSize(200, 100) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    kit::ui::CardPictures cards;
    QPainter painter(&image);
    cards.paint(painter, QRect(10, 10, 80, 40), 12, Qt::white, Qt::red);
    cards.paint(painter, QRect(110, 50, 80, 40), 12, Qt::white, Qt::red);
    painter.end();
    const auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    for (const QPoint origin : {QPoint(10, 10), QPoint(110, 50)}) {
        QCOMPARE(at(origin.x() + 40, origin.y() + 20), QColor(Qt::white));       // filled inside
        QCOMPARE(at(origin.x() + 1, origin.y() + 1), QColor(Qt::black));         // a round corner
        QVERIFY(at(origin.x() + 40, origin.y()).red() > 150);                    // the border, at the top edge
        QCOMPARE(at(origin.x() + 40, origin.y() - 2), QColor(Qt::black));        // nothing outside
        QCOMPARE(at(origin.x() + 40, origin.y() + 41), QColor(Qt::black));
    }
}

MOXA_TEST(KeyedListTest);
#include "tst_keyed_list.moc"
