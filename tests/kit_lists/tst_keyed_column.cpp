// The widget column engine: rows keep their widgets by key, the focus stays on its row and never
// lands on another record's control, the scroll place stays, and Tab reaches every row of a long
// list in the order listed.
#include "await.h"
#include "kit/ui/keyed_column.h"
#include "lists_support.h"
#include "test_registry.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

class KeyedColumnTest : public QObject {
    Q_OBJECT
private slots:
    void rowsKeepTheirWidgets_data();
    void rowsKeepTheirWidgets();
    void focusStaysOnItsRow_data();
    void focusStaysOnItsRow();
    void focusWhenItsRowGoes_data();
    void focusWhenItsRowGoes();
    void aControlThatGoesKeepsTheFocusInItsRow();
    void tabReachesEveryRowInOrder();
    void tabIntoTheListEntersWhatShows_data();
    void tabIntoTheListEntersWhatShows();
    void focusedRowOutlivesAScroll();
    void scrollPlaceKept_data();
    void scrollPlaceKept();
    void bottomAnchorFollowsTheEnd();
    void listTakesTheFocusWithoutControls();
    void spareRowsAreShownAgain();
    void aRowThatGrowsPushesTheNextDown();
    void headerAndFooterFrameTheRows();
    void rowsShowTheirRecordsAgain();
};

namespace {

struct Card {
    QString id;
    int qty = 1;
    bool tall = false;
    QString key() const { return id; }
    bool operator==(const Card&) const = default;
};

// A row with a name, a note shown for tall rows, and two buttons: "less" (disabled at 0) and
// "more" (disabled at 5).
class CardWidget final : public QWidget {
public:
    // Rows built with withButtons false have no focusable control and leave less_ and more_ null;
    // the tests that check the list taking the keyboard itself use such rows.
    explicit CardWidget(bool withButtons) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        name_ = new QLabel(this);
        layout->addWidget(name_);
        // The note starts hidden and makes a row taller when it shows; showCard shows it for tall
        // cards, and aRowThatGrowsPushesTheNextDown shows it directly, as the last QLabel child,
        // since name_ is made first.
        note_ = new QLabel(QStringLiteral("with a second line of text\nand a third"), this);
        note_->hide();
        layout->addWidget(note_);
        if (withButtons) {
            auto* buttons = new QHBoxLayout;
            less_ = new QPushButton(QStringLiteral("Less"), this);
            less_->setObjectName(QStringLiteral("less"));
            more_ = new QPushButton(QStringLiteral("More"), this);
            more_->setObjectName(QStringLiteral("more"));
            buttons->addWidget(less_);
            buttons->addWidget(more_);
            layout->addLayout(buttons);
        }
    }
    // Every call is counted in shown, so a test can tell which rows were handed a record again.
    // The buttons follow qty: at 0 "less" is disabled, at 5 "more" is, so b:5 leaves b with only
    // "less" to focus.
    void showCard(const Card& card) {
        ++shown;
        const QString text = card.id + QStringLiteral(" × ") + QString::number(card.qty);
        if (name_->text() != text) name_->setText(text);
        note_->setVisible(card.tall);
        if (less_) less_->setEnabled(card.qty > 0);
        if (more_) more_->setEnabled(card.qty < 5);
    }
    QString text() const { return name_->text(); }
    // Counts showCard calls over the widget's life, not per record, so rowsKeepTheirWidgets
    // compares it before and after a setRows.
    int shown = 0;

private:
    QLabel* name_;
    QLabel* note_;
    // Stay null when the row is built without buttons, which is why showCard checks them before
    // use.
    QPushButton* less_ = nullptr;
    QPushButton* more_ = nullptr;
};

using Column = kit::ui::KeyedColumn<Card, CardWidget>;

// "a b:3 c+" -> cards a, b (3 of it), c (tall)
std::vector<Card> cardsOf(const QString& text) {
    std::vector<Card> out;
    // Each space-separated word is one card: a trailing '+' marks it tall and is chopped before
    // the ':' split, so "b:3+" gives id b, qty 3, tall. A qty that is not a number reads as 0, and
    // empty text gives no cards.
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        Card card;
        if (word.endsWith(u'+')) {
            card.tall = true;
            word.chop(1);
        }
        const QStringList parts = word.split(u':');
        card.id = parts[0];
        if (parts.size() > 1) card.qty = parts[1].toInt();
        out.push_back(card);
    }
    return out;
}

// Keys run from prefix0 to prefix(count-1), each with qty 1 and not tall; numbered(3) gives r0 r1
// r2, whose rows show "r0 × 1" and so on.
std::vector<Card> numbered(int count, const QString& prefix = QStringLiteral("r")) {
    std::vector<Card> out;
    for (int i = 0; i < count; ++i) out.push_back({prefix + QString::number(i), 1, false});
    return out;
}

// A column between two buttons, in a window of its own.
struct ColumnWindow {
    // window is declared first so it exists before before's initializer makes it the button's
    // parent; moving it below would hand the button a window not yet built.
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"), &window);
    // column and after are made in the constructor body, after before, so the layout and the Tab
    // order run before, column, after.
    Column* column;
    QPushButton* after;

    // The column gets a fixed height, and the window is 80 px taller to leave room for the two
    // buttons around it.
    explicit ColumnWindow(kit::ui::KeyedColumnBase::Options options, bool withButtons = true, int height = 400) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        before->setObjectName(QStringLiteral("before"));
        layout->addWidget(before);
        // make builds one empty row widget and show puts a record into it; the column decides when
        // each is called.
        column = new Column({.make = [withButtons] { return new CardWidget(withButtons); },
                             .show = [](CardWidget& widget, const Card& card) { widget.showCard(card); }},
                            options, &window);
        column->setFixedHeight(height);
        layout->addWidget(column);
        after = new QPushButton(QStringLiteral("After"), &window);
        after->setObjectName(QStringLiteral("after"));
        layout->addWidget(after);
        window.resize(360, height + 80);
    }

    // The focus as "<row key>/<control>", the list's name, or the focused widget's name.
    QString focus() const {
        // The column itself is checked before rowOf, so the list holding the focus reads "list"
        // rather than a row; a focused widget outside any row reads as its object name, e.g.
        // "before" or "retry".
        QWidget* w = QApplication::focusWidget();
        if (!w) return QStringLiteral("none");
        if (w == column) return QStringLiteral("list");
        if (const Card* card = column->rowOf(w)) return card->id + u'/' + w->objectName();
        return w->objectName();
    }
    // The keys of the rows built, top to bottom as they show.
    QString shownOrder() const {
        // Rows not built have a null widget and are skipped; sorting the (y, key) pairs gives the
        // order on screen whatever the index order inside the column.
        QList<std::pair<int, QString>> rows;
        for (qsizetype i = 0; i < column->count(); ++i)
            if (QWidget* w = column->widgetAt(i); w && w->isVisible()) rows.append({w->y(), column->rows()[std::size_t(i)].id});
        std::sort(rows.begin(), rows.end());
        QStringList keys;
        for (const auto& row : rows) keys << row.second;
        return keys.join(u' ');
    }
    QWidget* control(const QString& key, const QString& name) const {
        // Gives null when the key has no place, when its row has no widget built, or when the row
        // has no child of that name.
        const auto place = column->placeOfKey(key);
        QWidget* row = place ? column->widgetAt(*place) : nullptr;
        return row ? row->findChild<QWidget*>(name) : nullptr;
    }
    // The key of the row at the top of the view and how far its top is above the view's.
    std::pair<QString, int> top() const {
        // The row whose span holds the scroll value is the top one; a row at y 1000 with the value
        // at 1005 gives (key, 5). This takes row y in content coordinates to match the scroll
        // value, and returns an empty key and 0 when no built row spans it.
        const int value = column->verticalScrollBar()->value();
        for (qsizetype i = 0; i < column->count(); ++i) {
            QWidget* w = column->widgetAt(i);
            if (w && w->y() <= value && w->y() + w->height() > value) return {column->rows()[std::size_t(i)].id, value - w->y()};
        }
        return {};
    }
    // The key goes to whatever has the focus now, so a walk of Tabs follows the focus wherever the
    // last one left it.
    void tab(bool forward = true) { QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab); }
};

// Every row gets a widget, so any row's controls can be reached without scrolling.
kit::ui::KeyedColumnBase::Options allRows() { return {.buildAll = true}; }

}  // namespace

// shownAgain lists the kept or new rows whose widget showed a record again: a row with a new key
// counts from 0, so d is always listed, while a row that only moved is not.
void KeyedColumnTest::rowsKeepTheirWidgets_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("shownAgain");  // the rows whose widget showed a record again
    QTest::newRow("nothing changed") << "a b c" << "a b c" << "";
    QTest::newRow("one changed") << "a b c" << "a b:3 c" << "b";
    QTest::newRow("moved") << "a b c" << "c a b" << "";
    QTest::newRow("one gone, one new") << "a b c" << "a c d" << "d";
    QTest::newRow("moved and changed") << "a b c d" << "d:2 b a c" << "d";
}

void KeyedColumnTest::rowsKeepTheirWidgets() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, shownAgain);
    // Recorded after the first settle: the widget and show count of every row, by key, to compare
    // once the second list is set.
    ColumnWindow ui(allRows());
    ui.column->setRows(cardsOf(before));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    // QPointer turns the widget of a row that was deleted into null instead of a dangling pointer,
    // so the last check accepts a gone row's widget either deleted or hidden.
    QHash<QString, QPointer<CardWidget>> widgets;
    QHash<QString, int> shown;
    for (qsizetype i = 0; i < ui.column->count(); ++i) {
        CardWidget* w = ui.column->widgetOf(i);
        widgets.insert(ui.column->rows()[std::size_t(i)].id, w);
        shown.insert(ui.column->rows()[std::size_t(i)].id, w->shown);
    }
    ui.column->setRows(cardsOf(after));
    lists_support::settle();
    QStringList keys;
    for (const Card& card : cardsOf(after)) keys << card.id;
    // The rows must show in the new list's order, which also proves a moved row's widget was
    // moved.
    QCOMPARE(ui.shownOrder(), keys.join(u' '));
    QStringList again;
    for (qsizetype i = 0; i < ui.column->count(); ++i) {
        const Card& card = ui.column->rows()[std::size_t(i)];
        CardWidget* w = ui.column->widgetOf(i);
        QCOMPARE(w->text(), card.id + QStringLiteral(" × ") + QString::number(card.qty));
        if (widgets.contains(card.id)) QCOMPARE(w, widgets.value(card.id).data());  // a kept row keeps its widget
        if (w->shown != shown.value(card.id, 0)) again << card.id;
    }
    QCOMPARE(again.join(u' '), shownAgain);
    // A gone row's widget no longer shows.
    for (auto it = widgets.begin(); it != widgets.end(); ++it)
        if (!ui.column->placeOfKey(it.key())) QVERIFY(!it.value() || !it.value()->isVisible());
}

// A list starting with '@' is not a whole new list: its single card is handed to place 2, where c
// sits.
void KeyedColumnTest::focusStaysOnItsRow_data() {
    QTest::addColumn<QString>("after");
    QTest::newRow("its row moves") << "c a b d e";
    QTest::newRow("its row changes") << "a b c:3 d e";
    QTest::newRow("rows come above it") << "x y a b c d e";
    QTest::newRow("rows go around it") << "a c e";
    QTest::newRow("its row changes height") << "a b c+ d e";
    QTest::newRow("its row handed over alone") << "@c:3+";
}

void KeyedColumnTest::focusStaysOnItsRow() {
    QFETCH(QString, after);
    ColumnWindow ui(allRows());
    ui.column->setRows(cardsOf(QStringLiteral("a b c d e")));
    QVERIFY(lists_support::showActive(&ui.window));
    // If the row's widget were replaced instead of kept, this pointer would not match the focus
    // widget at the end.
    QPointer<QWidget> more = ui.control(QStringLiteral("c"), QStringLiteral("more"));
    more->setFocus();
    QCOMPARE(ui.focus(), QStringLiteral("c/more"));
    if (after.startsWith(u'@')) {
        // One row handed over alone.
        ui.column->setRow(2, cardsOf(after.mid(1)).front());
    } else {
        ui.column->setRows(cardsOf(after));
    }
    lists_support::settle();
    QCOMPARE(ui.focus(), QStringLiteral("c/more"));
    QCOMPARE(QApplication::focusWidget(), more.data());
    // c is looked up by key after the change, and its widget must show the new record, e.g. "c ×
    // 3" for c:3.
    const Card& c = ui.column->rows()[std::size_t(*ui.column->placeOfKey(QStringLiteral("c")))];
    QCOMPARE(static_cast<CardWidget*>(more->parentWidget())->text(), c.id + QStringLiteral(" × ") + QString::number(c.qty));
    // Rows below a row that changed height start where it ends.
    for (qsizetype i = 0; i + 1 < ui.column->count(); ++i)
        QCOMPARE(ui.column->widgetAt(i + 1)->y(), ui.column->widgetAt(i)->geometry().bottom() + 1);
}

// In every case the focus is on c's "more" and then c goes; next is where one Tab, or Shift+Tab
// when forward is false, takes it.
void KeyedColumnTest::focusWhenItsRowGoes_data() {
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("next");  // where the next Tab (or Shift+Tab) goes
    QTest::newRow("Tab: the row that took its place") << "a b d e" << true << "d/less";
    QTest::newRow("Shift+Tab: the row before its place") << "a b d e" << false << "b/more";
    // With c and d gone, e now sits where c was, so Tab enters e at its first control.
    QTest::newRow("its row and the next gone") << "a b e" << true << "e/less";
    QTest::newRow("the last row gone: Tab leaves the list") << "a b" << true << "after";
    QTest::newRow("every row gone: Shift+Tab leaves the list") << "" << false << "before";
}

void KeyedColumnTest::focusWhenItsRowGoes() {
    QFETCH(QString, after);
    QFETCH(bool, forward);
    QFETCH(QString, next);
    ColumnWindow ui(allRows());
    // For the "a b" case the list starts as "a b c", so c is the last row and a Tab after it
    // leaves the list.
    const QString before = after == u"a b" ? QStringLiteral("a b c") : QStringLiteral("a b c d e");
    ui.column->setRows(cardsOf(before));
    QVERIFY(lists_support::showActive(&ui.window));
    ui.control(QStringLiteral("c"), QStringLiteral("more"))->setFocus();
    ui.column->setRows(cardsOf(after));
    // Not on a control of another record: on the list itself.
    QCOMPARE(ui.focus(), QStringLiteral("list"));
    lists_support::settle();
    QCOMPARE(ui.focus(), QStringLiteral("list"));
    ui.tab(forward);
    QCOMPARE(ui.focus(), next);
}

// b:4 to b:5 disables the focused "more"; the focus must go to b's "less", not to c's.
void KeyedColumnTest::aControlThatGoesKeepsTheFocusInItsRow() {
    // "more" is disabled at 5: Qt would hand the focus on to the next row's "less".
    ColumnWindow ui(allRows());
    ui.column->setRows(cardsOf(QStringLiteral("a b:4 c")));
    QVERIFY(lists_support::showActive(&ui.window));
    ui.control(QStringLiteral("b"), QStringLiteral("more"))->setFocus();
    ui.column->setRows(cardsOf(QStringLiteral("a b:5 c")));
    QCOMPARE(ui.focus(), QStringLiteral("b/less"));
    // With no control left in the row, the list holds it, and Tab goes on after the row.
    QWidget* less = ui.control(QStringLiteral("b"), QStringLiteral("less"));
    // With both of b's buttons disabled the row has nothing to focus, so the list takes the focus,
    // yet keeps the place: the next Tab lands on c.
    ui.control(QStringLiteral("b"), QStringLiteral("more"))->setEnabled(false);
    less->setEnabled(false);
    QCOMPARE(ui.focus(), QStringLiteral("list"));
    ui.tab();
    QCOMPARE(ui.focus(), QStringLiteral("c/less"));
}

// Without buildAll only the rows in and around the view get widgets, which the bound of 30 checks.
void KeyedColumnTest::tabReachesEveryRowInOrder() {
    ColumnWindow ui({});
    ui.column->setRows(numbered(300));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    const int builtAtFirst = ui.column->built();
    QVERIFY(builtAtFirst < 30);  // a long list has widgets for what shows and around it
    ui.before->setFocus();
    QStringList walked;
    // Bounded at 700 Tabs so a broken Tab chain fails the counts instead of looping forever.
    for (int i = 0; i < 700 && ui.focus() != u"after"; ++i) {
        ui.tab();
        walked << ui.focus();
    }
    // 300 rows of two buttons each give 600 stops, plus the final "after": 601.
    QCOMPARE(walked.size(), 601);
    for (int row = 0; row < 300; ++row) {
        QCOMPARE(walked[2 * row], QStringLiteral("r%1/less").arg(row));
        QCOMPARE(walked[2 * row + 1], QStringLiteral("r%1/more").arg(row));
    }
    // Rows scrolled past on the walk must give up their widgets, so the built count stays under
    // twice the first one.
    QVERIFY(ui.column->built() < 2 * builtAtFirst);
    // And back: Shift+Tab from after the list enters its last row.
    ui.tab(false);
    QCOMPARE(ui.focus(), QStringLiteral("r299/more"));
    ui.tab(false);
    QCOMPARE(ui.focus(), QStringLiteral("r299/less"));
    ui.tab(false);
    QCOMPARE(ui.focus(), QStringLiteral("r298/more"));
}

// entered is the button's name: Tab enters a row at its first control, "less", Shift+Tab at its
// last, "more".
void KeyedColumnTest::tabIntoTheListEntersWhatShows_data() {
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("entered");
    QTest::newRow("Tab: the first row in view") << true << "less";
    QTest::newRow("Shift+Tab: the last row in view") << false << "more";
}

void KeyedColumnTest::tabIntoTheListEntersWhatShows() {
    QFETCH(bool, forward);
    QFETCH(QString, entered);
    ColumnWindow ui({});
    ui.column->setRows(numbered(300));
    QVERIFY(lists_support::showActive(&ui.window));
    // Half the scroll range puts the view in the middle of the 300 rows, far from both ends.
    ui.column->verticalScrollBar()->setValue(ui.column->verticalScrollBar()->maximum() / 2);
    lists_support::settle();
    const int value = ui.column->verticalScrollBar()->value();
    (forward ? ui.before : ui.after)->setFocus();
    ui.tab(forward);
    QWidget* row = ui.column->widgetAt(ui.column->placeOf(QApplication::focusWidget()));
    QVERIFY(row);
    QCOMPARE(QApplication::focusWidget()->objectName(), entered);
    // It is in view, and nothing scrolled.
    QCOMPARE(ui.column->verticalScrollBar()->value(), value);
    // The entered row must overlap the view, partly shown counting, and the scroll value must not
    // have moved to bring it in.
    QVERIFY(row->y() + row->height() > value);
    QVERIFY(row->y() < value + ui.column->viewport()->height());
}

// The focused row r2 sits at the top while the view goes to the end; its widget must survive (the
// QPointer stays set) while the rest of the list keeps fewer than 40 built.
void KeyedColumnTest::focusedRowOutlivesAScroll() {
    ColumnWindow ui({});
    ui.column->setRows(numbered(300));
    QVERIFY(lists_support::showActive(&ui.window));
    QPointer<QWidget> more = ui.control(QStringLiteral("r2"), QStringLiteral("more"));
    more->setFocus();
    QScrollBar* bar = ui.column->verticalScrollBar();
    bar->setValue(bar->maximum());
    lists_support::settle();
    // A wheel or the scroll bar far away keeps the row with the keyboard (and the focus on it).
    QVERIFY(more);
    QCOMPARE(ui.focus(), QStringLiteral("r2/more"));
    QVERIFY(ui.column->built() < 40);
    // Tab goes on from it: the next row shows.
    ui.tab();
    QCOMPARE(ui.focus(), QStringLiteral("r3/less"));
    QWidget* row = ui.column->widgetAt(3);
    QVERIFY(row->y() >= bar->value() && row->y() + row->height() <= bar->value() + ui.column->viewport()->height());
}

// Each change is made with row 50 at the top, 5 px into it: 4 rows put in front, rows 10 to 13
// taken out, row 48 made tall, or row 50 itself taken out, so r51 must take its place at the same
// 5 px.
void KeyedColumnTest::scrollPlaceKept_data() {
    QTest::addColumn<bool>("atTop");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("topKey");
    QTest::newRow("rows come above the view") << false << "insert" << "r50";
    QTest::newRow("rows go above the view") << false << "remove" << "r50";
    QTest::newRow("a row above grows") << false << "grow" << "r50";
    QTest::newRow("the top row goes: the next takes its place") << false << "top" << "r51";
    // At the very top the view does not hold its row, so the rows put in front show and new0 sits
    // at offset 0.
    QTest::newRow("at the top, rows coming above show") << true << "insert" << "new0";
}

void KeyedColumnTest::scrollPlaceKept() {
    QFETCH(bool, atTop);
    QFETCH(QString, change);
    QFETCH(QString, topKey);
    ColumnWindow ui({});
    ui.column->setRows(numbered(200));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    if (!atTop) {
        // Row 50 at the top of the view, 5 px into it.
        ui.column->verticalScrollBar()->setValue(ui.column->revealRow(50)->y() + 5);
        lists_support::settle();
        QCOMPARE(ui.top(), std::pair(QStringLiteral("r50"), 5));
    }
    // The rows are copied, changed, and handed back as one new list, as a caller would.
    std::vector<Card> rows = ui.column->rows();
    if (change == u"insert") {
        const std::vector<Card> more = numbered(4, QStringLiteral("new"));
        rows.insert(rows.begin(), more.begin(), more.end());
    } else if (change == u"remove") {
        rows.erase(rows.begin() + 10, rows.begin() + 14);
    } else if (change == u"grow") {
        rows[48].tall = true;
    } else if (change == u"top") {
        rows.erase(rows.begin() + 50);
    }
    ui.column->setRows(std::move(rows));
    lists_support::settle();
    QCOMPARE(ui.top(), std::pair(topKey, atTop ? 0 : 5));
}

void KeyedColumnTest::bottomAnchorFollowsTheEnd() {
    // Rows without buttons, anchored at the bottom: the two rows must end flush with the view's
    // bottom edge.
    ColumnWindow ui({.anchor = kit::ui::KeyedColumnBase::Anchor::Bottom}, false);
    ui.column->setRows(numbered(2));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    // Fewer rows than the view holds sit at its bottom.
    QWidget* last = ui.column->widgetAt(1);
    QCOMPARE(last->y() + last->height(), ui.column->viewport()->height());
    // At the end, new rows are followed.
    std::vector<Card> rows = numbered(100);
    ui.column->setRows(rows);
    lists_support::settle();
    // Set while at the end, the longer list leaves the view at the end, with the last row, 99,
    // built.
    QVERIFY(ui.column->atEnd());
    QVERIFY(ui.column->widgetAt(99));
    // A reader who scrolled up stays on the row there.
    ui.column->revealRow(40);
    lists_support::settle();
    const auto top = ui.top();
    QVERIFY(!ui.column->atEnd());
    rows.push_back({QStringLiteral("late"), 1, false});
    ui.column->setRows(rows);
    lists_support::settle();
    QCOMPARE(ui.top(), top);
}

void KeyedColumnTest::listTakesTheFocusWithoutControls() {
    // Rows of plain text (a finished count): the keyboard still reaches the list and scrolls it.
    ColumnWindow ui({}, false);
    ui.column->setRows(numbered(200));
    QVERIFY(lists_support::showActive(&ui.window));
    ui.before->setFocus();
    ui.tab();
    QCOMPARE(ui.focus(), QStringLiteral("list"));
    QScrollBar* bar = ui.column->verticalScrollBar();
    QTest::keyClick(ui.column, Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
    QTest::keyClick(ui.column, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(ui.column, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    ui.tab();
    QCOMPARE(ui.focus(), QStringLiteral("after"));
}

void KeyedColumnTest::spareRowsAreShownAgain() {
    // Up to 4 widgets of rows that left the view are kept for reuse.
    ColumnWindow ui({.spareRows = 4});
    ui.column->setRows(numbered(300));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    QScrollBar* bar = ui.column->verticalScrollBar();
    int mostBuilt = 0;
    // The view moves 40 px at a time to the end, and the most rows built at once is kept.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 40);
        mostBuilt = std::max(mostBuilt, ui.column->built());
    }
    // Rows leaving the view hand their widgets to the rows coming in.
    QVERIFY(ui.column->made() <= mostBuilt + 4);
    for (qsizetype i = 0; i < ui.column->count(); ++i)
        if (CardWidget* w = ui.column->widgetOf(i)) QCOMPARE(w->text(), ui.column->rows()[std::size_t(i)].id + QStringLiteral(" × 1"));
}

void KeyedColumnTest::aRowThatGrowsPushesTheNextDown() {
    // A row whose content grows by itself (not through a new record) is measured again.
    ColumnWindow ui({});
    ui.column->setRows(numbered(20));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    QWidget* row = ui.column->widgetAt(2);
    const int before = row->height();
    // The note is shown directly on row 2's widget, with no new record, and the test waits until
    // the row has grown.
    row->findChildren<QLabel*>().last()->show();
    QVERIFY(kit_test::pumpUntil([&] { return row->height() > before; }));
    // Row 3 must then start right at row 2's new bottom.
    QCOMPARE(ui.column->widgetAt(3)->y(), row->y() + row->height());
}

// The header sits just above the first row and the footer just below the last, and Tab walks
// header, the rows' buttons, footer, then "after".
void KeyedColumnTest::headerAndFooterFrameTheRows() {
    ColumnWindow ui(allRows());
    auto* header = new QPushButton(QStringLiteral("Filter"));
    header->setObjectName(QStringLiteral("filter"));
    auto* footer = new QPushButton(QStringLiteral("Try again"));
    footer->setObjectName(QStringLiteral("retry"));
    ui.column->setHeader(header);
    ui.column->setFooter(footer);
    ui.column->setRows(numbered(2));
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    QCOMPARE(ui.column->widgetAt(0)->y(), header->geometry().bottom() + 1);
    QCOMPARE(footer->y(), ui.column->widgetAt(1)->geometry().bottom() + 1);
    ui.before->setFocus();
    QStringList walked;
    for (int i = 0; i < 7; ++i) {
        ui.tab();
        walked << ui.focus();
    }
    QCOMPARE(walked, (QStringList{"filter", "r0/less", "r0/more", "r1/less", "r1/more", "retry", "after"}));
    // Six Shift+Tabs from "after" walk back through footer and the four buttons to the header.
    for (int i = 0; i < 6; ++i) ui.tab(false);
    QCOMPARE(ui.focus(), QStringLiteral("filter"));
}

// The show function reads unit through a reference, so changing unit and calling showRowsAgain
// changes what every row shows.
void KeyedColumnTest::rowsShowTheirRecordsAgain() {
    // What the rows show beside their records (the currency) changed: the rows built show it at
    // once, in the widgets they have, and the rows built later show it too.
    QString unit = QStringLiteral("kg");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* column = new kit::ui::KeyedColumn<Card, QLabel>(
        {.make = [] { return new QLabel; }, .show = [&unit](QLabel& label, const Card& card) { label.setText(card.id + u' ' + unit); }},
        {.spareRows = 4}, &window);
    layout->addWidget(column);
    window.resize(360, 400);
    column->setRows(numbered(200));
    QVERIFY(lists_support::showActive(&window));
    lists_support::settle();
    const int made = column->made();
    // True only when every built label shows its key with " lb" and at least one row is built, so
    // an empty list cannot pass.
    const auto shownTexts = [&] {
        for (qsizetype i = 0; i < column->count(); ++i) {
            const QLabel* label = column->widgetOf(i);
            if (label && label->text() != column->rows()[std::size_t(i)].id + QStringLiteral(" lb")) return false;
        }
        return column->built() > 0;
    };
    unit = QStringLiteral("lb");
    column->showRowsAgain();
    lists_support::settle();
    QVERIFY(shownTexts());
    // The made count must not move: showing again reuses the widgets the rows already have.
    QCOMPARE(column->made(), made);
    // Scrolling to the end builds rows that were never built before, and they must show " lb" too.
    column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
    lists_support::settle();
    QVERIFY(shownTexts());
}

MOXA_TEST(KeyedColumnTest);
#include "tst_keyed_column.moc"
