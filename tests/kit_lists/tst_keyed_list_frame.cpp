// The model list with a header and a footer that scroll with its rows: where each stands, Tab
// through header, rows and footer from either side, a header that changes size, the wheel over
// the header, and what a reader meets.
#include "accessible_tree.h"
#include "await.h"
#include "kit/ui/keyed_list_frame.h"
#include "kit/ui/keyed_list_model.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/row_delegate.h"
#include "lists_support.h"
#include "test_registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

class KeyedListFrameTest : public QObject {
    Q_OBJECT
private slots:
    void headerAndFooterScrollWithTheRows_data();
    void headerAndFooterScrollWithTheRows();
    void tabGoesThroughHeaderRowsAndFooter_data();
    void tabGoesThroughHeaderRowsAndFooter();
    void aControlTheKeyboardComesToShows();
    void aHeaderThatChangesSizeKeepsTheRowsInPlace();
    void aFooterThatGrowsAtTheEndMovesNothing_data();
    void aFooterThatGrowsAtTheEndMovesNothing();
    void theWheelOverTheHeaderScrollsTheRows();
    void aReaderMeetsTheRowsAlone();
};

namespace {

constexpr int kFrameRowHeight = 30;
constexpr int kHeaderHeight = 80;
constexpr int kFooterHeight = 60;

struct FrameLine {
    int id = 0;
    int key() const { return id; }
    QString accessibleName() const { return QStringLiteral("Line %1").arg(id); }
    bool operator==(const FrameLine&) const = default;
};

using FrameModel = kit::ui::KeyedListModel<FrameLine>;

class FrameLinePainter final : public kit::ui::RowDelegate<FrameLine> {
public:
    using RowDelegate::RowDelegate;

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const FrameLine& line) const override {
        painter.drawText(option.rect, Qt::AlignVCenter, line.accessibleName());
    }
    QSize rowSize(const FrameLine&, int width) const override { return {width, kFrameRowHeight}; }
};

std::vector<FrameLine> framedLines(int count) {
    std::vector<FrameLine> lines;
    for (int id = 1; id <= count; ++id) lines.push_back({id});
    return lines;
}

// A window: a button before the list, the framed list (a header with a field and a button, a
// footer with a button), and a button after it.
struct FramedList {
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"), &window);
    FrameModel* model = new FrameModel(&window);
    kit::ui::KeyedListView* view = new kit::ui::KeyedListView;
    kit::ui::KeyedListFrame* frame;
    QWidget* header = new QWidget;
    QLineEdit* search = new QLineEdit(header);
    QPushButton* chip = new QPushButton(QStringLiteral("Chip"), header);
    QWidget* footer = new QWidget;
    QPushButton* retry = new QPushButton(QStringLiteral("Retry"), footer);
    QPushButton* after = nullptr;

    explicit FramedList(int rows, QSize size = {400, 300}) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(before);
        view->setAccessibleName(QStringLiteral("Lines"));
        view->setModel(model);
        view->setItemDelegate(new FrameLinePainter(model, view));
        frame = new kit::ui::KeyedListFrame(view, &window);
        search->setObjectName(QStringLiteral("search"));
        auto* headerLayout = new QVBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        headerLayout->addWidget(search);
        headerLayout->addWidget(chip);
        header->setFixedHeight(kHeaderHeight);
        auto* footerLayout = new QVBoxLayout(footer);
        footerLayout->addWidget(retry);
        footer->setFixedHeight(kFooterHeight);
        frame->setHeader(header);
        frame->setFooter(footer);
        layout->addWidget(frame, 1);
        after = new QPushButton(QStringLiteral("After"), &window);
        layout->addWidget(after);
        model->setRows(framedLines(rows));
        window.resize(size);
    }
    QScrollBar* bar() const { return view->verticalScrollBar(); }
    // Where a widget of the frame stands in the viewport's coordinates.
    QRect inPort(const QWidget* w) const {
        return {w->mapTo(&window, QPoint(0, 0)) - view->viewport()->mapTo(&window, QPoint(0, 0)), w->size()};
    }
    QString focusedName() const {
        QWidget* focus = QApplication::focusWidget();
        if (focus == view) return QStringLiteral("list");
        if (auto* button = qobject_cast<QPushButton*>(focus)) return button->text();
        return focus ? focus->objectName() : QStringLiteral("none");
    }
};

}  // namespace

void KeyedListFrameTest::headerAndFooterScrollWithTheRows_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("more rows than the view holds") << 50;
    QTest::newRow("a few rows") << 2;
    QTest::newRow("no rows") << 0;
}

void KeyedListFrameTest::headerAndFooterScrollWithTheRows() {
    QFETCH(int, rows);
    FramedList ui(rows);
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    // At the top: the header first, the rows under it, the footer under the last row.
    QCOMPARE(ui.inPort(ui.header).top(), 0);
    QCOMPARE(ui.inPort(ui.header).width(), ui.view->viewport()->width());
    if (rows > 0) {
        QCOMPARE(ui.view->visualRect(ui.model->index(0)).top(), kHeaderHeight);
        QCOMPARE(ui.view->indexAt(QPoint(5, kHeaderHeight + 5)).row(), 0);
        QVERIFY(!ui.view->indexAt(QPoint(5, kHeaderHeight - 5)).isValid());
    }
    const int rowsEnd = kHeaderHeight + rows * kFrameRowHeight;
    QCOMPARE(ui.inPort(ui.footer).top(), rowsEnd - ui.bar()->value());
    // At the end: the footer's bottom is the view's, the last row just above it.
    ui.bar()->setValue(ui.bar()->maximum());
    lists_support::settle();
    if (rowsEnd + kFooterHeight > ui.view->viewport()->height()) {
        QCOMPARE(ui.inPort(ui.footer).bottom(), ui.view->viewport()->height() - 1);
        QCOMPARE(ui.view->visualRect(ui.model->index(rows - 1)).bottom() + 1, ui.inPort(ui.footer).top());
        QVERIFY(ui.inPort(ui.header).bottom() < 0);
    } else {
        QCOMPARE(ui.bar()->maximum(), 0);
    }
    // A click on a row acts on that row, wherever the room put it.
    if (rows > 0) {
        QSignalSpy acted(ui.view, &kit::ui::KeyedListView::rowActivated);
        QTest::mouseClick(ui.view->viewport(), Qt::LeftButton, {}, ui.view->visualRect(ui.model->index(rows - 1)).center());
        QCOMPARE(acted.size(), 1);
        QCOMPARE(acted.first().first().toInt(), rows - 1);
    }
}

void KeyedListFrameTest::tabGoesThroughHeaderRowsAndFooter_data() {
    QTest::addColumn<bool>("madeLate");  // the header's controls made after the list was
    QTest::newRow("in the order made") << false;
    QTest::newRow("a header control made later") << true;
}

void KeyedListFrameTest::tabGoesThroughHeaderRowsAndFooter() {
    QFETCH(bool, madeLate);
    FramedList ui(50);
    if (madeLate) {
        // A chip the page adds once its first answer came: Qt's own chain puts it last.
        auto* late = new QPushButton(QStringLiteral("Late"), ui.header);
        ui.header->layout()->addWidget(late);
    }
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    QStringList expected{QStringLiteral("search"), QStringLiteral("Chip")};
    if (madeLate) expected << QStringLiteral("Late");
    expected << QStringLiteral("list") << QStringLiteral("Retry") << QStringLiteral("After");
    ui.before->setFocus(Qt::OtherFocusReason);
    QStringList forward;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << ui.focusedName();
    }
    QCOMPARE(forward, expected);
    QStringList backward;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward << ui.focusedName();
    }
    expected.removeLast();
    std::reverse(expected.begin(), expected.end());
    expected << QStringLiteral("Before");
    QCOMPARE(backward, expected);
}

void KeyedListFrameTest::aControlTheKeyboardComesToShows() {
    FramedList ui(50);
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    ui.bar()->setValue(ui.bar()->maximum() / 2);
    lists_support::settle();
    QVERIFY(ui.inPort(ui.search).bottom() < 0);
    ui.before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(ui.before, Qt::Key_Tab);
    QCOMPARE(ui.focusedName(), QStringLiteral("search"));
    QVERIFY(ui.inPort(ui.search).top() >= 0);
    // Shift+Tab from after the list comes to the footer's control, which shows.
    ui.bar()->setValue(0);
    ui.after->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(ui.after, Qt::Key_Backtab);
    QCOMPARE(ui.focusedName(), QStringLiteral("Retry"));
    QVERIFY(ui.inPort(ui.retry).bottom() < ui.view->viewport()->height());
}

void KeyedListFrameTest::aHeaderThatChangesSizeKeepsTheRowsInPlace() {
    FramedList ui(50);
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    ui.bar()->setValue(kHeaderHeight + 10 * kFrameRowHeight + 5);
    lists_support::settle();
    const QModelIndex top = ui.view->indexAt(QPoint(5, 1));
    const int topY = ui.view->visualRect(top).top();
    ui.header->setFixedHeight(kHeaderHeight + 40);
    QVERIFY(kit_test::pumpUntil([&] { return ui.view->roomAbove() == kHeaderHeight + 40; }));
    lists_support::settle();
    QCOMPARE(ui.view->indexAt(QPoint(5, 1)), top);
    QCOMPARE(ui.view->visualRect(top).top(), topY);
    // At the top, a taller header pushes the rows down.
    ui.bar()->setValue(0);
    ui.header->setFixedHeight(kHeaderHeight);
    QVERIFY(kit_test::pumpUntil([&] { return ui.view->roomAbove() == kHeaderHeight; }));
    QCOMPARE(ui.view->visualRect(ui.model->index(0)).top(), kHeaderHeight);
}

// A paged list's footer grows at the end (a retry button in place of the spinner): the view stays
// where it is, and nothing that watches the scroll hears it move (a move near the end asks for a
// page).
void KeyedListFrameTest::aFooterThatGrowsAtTheEndMovesNothing_data() {
    QTest::addColumn<int>("grows");
    QTest::newRow("a retry button") << 40;
    QTest::newRow("a long sentence") << 400;
}
void KeyedListFrameTest::aFooterThatGrowsAtTheEndMovesNothing() {
    QFETCH(int, grows);
    FramedList ui(50);
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    ui.bar()->setValue(ui.bar()->maximum());
    lists_support::settle();
    const int end = ui.bar()->value();
    QVERIFY(end > 0);
    QSignalSpy moves(ui.bar(), &QScrollBar::valueChanged);
    ui.footer->setFixedHeight(kFooterHeight + grows);
    QVERIFY(kit_test::pumpUntil([&] { return ui.view->roomBelow() == kFooterHeight + grows; }));
    lists_support::settle();
    QCOMPARE(ui.bar()->value(), end);
    QCOMPARE(ui.bar()->maximum(), end + grows);
    QCOMPARE(moves.count(), 0);
}

void KeyedListFrameTest::theWheelOverTheHeaderScrollsTheRows() {
    FramedList ui(50);
    QVERIFY(lists_support::showActive(&ui.window));
    lists_support::settle();
    QCOMPARE(ui.bar()->value(), 0);
    const QPointF at(ui.header->width() / 2.0, ui.header->height() - 4.0);
    QWheelEvent wheel(at, ui.header->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(ui.header, &wheel);
    QVERIFY(ui.bar()->value() > 0);
}

void KeyedListFrameTest::aReaderMeetsTheRowsAlone() {
    FramedList ui(50);
    QVERIFY(lists_support::showActive(&ui.window));
    QAccessibleInterface* list = kit_test::findAccessible(&ui.window, QAccessible::List, QStringLiteral("Lines"));
    QVERIFY(list);
    QCOMPARE(list->childCount(), 50);
    QCOMPARE(list->child(49)->text(QAccessible::Name), QStringLiteral("Line 50"));
    // The header's and footer's controls are the list's neighbours, read before and after it.
    QAccessibleInterface* frame = list->parent();
    QVERIFY(frame->childCount() >= 3);
    QCOMPARE(frame->child(0)->object(), ui.header);
    QCOMPARE(frame->child(1), list);
    QCOMPARE(frame->indexOfChild(list), 1);
    QCOMPARE(frame->child(2)->object(), ui.footer);
    QVERIFY(kit_test::findAccessible(&ui.window, QAccessible::Button, QStringLiteral("Chip")));
    QVERIFY(kit_test::findAccessible(&ui.window, QAccessible::Button, QStringLiteral("Retry")));
    for (int i = 0; i < list->childCount(); ++i) QCOMPARE(list->child(i)->role(), QAccessible::ListItem);
}

MOXA_TEST(KeyedListFrameTest);
#include "tst_keyed_list_frame.moc"
