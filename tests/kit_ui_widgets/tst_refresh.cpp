/*
 * Checks a refresh control attached to a QListWidget. It asks for a refresh through F5, its action
 * or a long enough downward pull from the top. While pulling it shows a ring filling with the
 * distance, and it stays quiet while its owner reports refreshing. It also signals nearEnd when
 * the list is scrolled close to its bottom. ListPage builds the window, list and control that each
 * test drives through key clicks, viewport mouse events and the scroll bar.
 */
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"
#include "test_registry.h"
#include "widget_support.h"

#include <QAction>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The window is held by value; the list and control are parented under it and go with it.
struct ListPage {
    QWidget window;
    QListWidget* list;
    kit::ui::RefreshControl* refresh;
    explicit ListPage(int rows) {
        auto* layout = new QVBoxLayout(&window);
        list = new QListWidget;
        for (int i = 0; i < rows; ++i) list->addItem(QStringLiteral("Row %1").arg(i + 1));
        layout->addWidget(list);
        // The control is given the list; every check here acts on it only through that list.
        refresh = new kit::ui::RefreshControl(list);
        // At 300 x 400, 3 rows leave the view unfilled and 200 rows overflow it.
        window.resize(300, 400);
    }
    QWidget* viewport() const { return list->viewport(); }
};

}  // namespace

class RefreshTest : public QObject {
    Q_OBJECT
private slots:
    // The whole class fails early if the icon font cannot be loaded.
    void initTestCase() { QVERIFY(widget_support::loadIconFont()); }

    void f5AndActionAsk() {
        ListPage page(3);
        QVERIFY(widget_support::showActive(&page.window));
        QSignalSpy asked(page.refresh, &kit::ui::RefreshControl::refreshRequested);
        page.list->setFocus();
        QTest::keyClick(page.list, Qt::Key_F5);
        // One key click gives exactly one request.
        QCOMPARE(asked.count(), 1);
        page.refresh->refreshAction()->trigger();
        QCOMPARE(asked.count(), 2);
        QCOMPARE(page.refresh->refreshAction()->text(), QStringLiteral("Refresh"));
        QCOMPARE(page.refresh->refreshAction()->shortcut(), QKeySequence(Qt::Key_F5));
        QVERIFY(!page.refresh->refreshAction()->icon().isNull());

        // F5 belongs to the list: with the focus elsewhere it does nothing here.
        auto* other = new QListWidget(&page.window);
        page.window.layout()->addWidget(other);
        other->show();
        other->setFocus();
        QTest::keyClick(other, Qt::Key_F5);
        QCOMPARE(asked.count(), 2);
    }

    // A drag down from the top asks once it is long enough; the rows do not need to fill the view.
    void dragDownFromTheTop_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("scrolledDown");
        QTest::addColumn<bool>("asks");
        QTest::newRow("few rows, long pull") << 3 << 120 << false << true;
        // Rows for 72 and 60 place the threshold at 72 pixels, inclusive.
        QTest::newRow("exactly the pull distance") << 3 << 72 << false << true;
        QTest::newRow("too short") << 3 << 60 << false << false;
        // Upward drags start at y 200 so the end point at y 80 stays inside the viewport.
        QTest::newRow("drag up") << 3 << -120 << false << false;
        QTest::newRow("long list at the top") << 200 << 120 << false << true;
        QTest::newRow("long list scrolled down") << 200 << 120 << true << false;
    }
    void dragDownFromTheTop() {
        QFETCH(int, rows);
        QFETCH(int, distance);
        QFETCH(bool, scrolledDown);
        QFETCH(bool, asks);
        ListPage page(rows);
        QVERIFY(widget_support::showActive(&page.window));
        // Halfway down the scroll range, the list is no longer at its top, so a pull must not
        // count.
        if (scrolledDown) page.list->verticalScrollBar()->setValue(page.list->verticalScrollBar()->maximum() / 2);
        QSignalSpy asked(page.refresh, &kit::ui::RefreshControl::refreshRequested);
        // Downward drags start near the top edge so the full distance fits in the viewport.
        const QPoint from(100, distance > 0 ? 20 : 200);
        widget_support::drag(page.viewport(), from, from + QPoint(0, distance));
        QCOMPARE(asked.count(), asks ? 1 : 0);
        // Without setRefreshing, the control hides as soon as the button is released.
        QVERIFY(!page.refresh->isVisible());  // nothing shows once the mouse is let go
    }

    void ringShowsWhileRefreshing() {
        ListPage page(3);
        QVERIFY(widget_support::showActive(&page.window));
        QSignalSpy asked(page.refresh, &kit::ui::RefreshControl::refreshRequested);

        // While pulling the ring fills with the distance.
        const QPoint top(100, 20);
        // Raw press and move events hold the pull open so its intermediate state can be read.
        widget_support::sendMouse(page.viewport(), QEvent::MouseButtonPress, top, Qt::LeftButton, Qt::LeftButton);
        widget_support::sendMouse(page.viewport(), QEvent::MouseMove, top + QPoint(0, 36), Qt::NoButton, Qt::LeftButton);
        QVERIFY(page.refresh->isVisible());
        // 36 of the 72-pixel pull distance gives 0.5.
        QCOMPARE(page.refresh->ring()->value(), 0.5);
        widget_support::sendMouse(page.viewport(), QEvent::MouseMove, top + QPoint(0, 100), Qt::NoButton, Qt::LeftButton);
        // 100 pixels is past the threshold and clamps at 1.0.
        QCOMPARE(page.refresh->ring()->value(), 1.0);
        widget_support::sendMouse(page.viewport(), QEvent::MouseButtonRelease, top + QPoint(0, 100), Qt::LeftButton,
                                  Qt::NoButton);
        QCOMPARE(asked.count(), 1);

        // The owner reports refreshing, which switches the ring to its indeterminate spin.
        page.refresh->setRefreshing(true);
        QVERIFY(page.refresh->isVisible());
        QVERIFY(page.refresh->ring()->isIndeterminate());
        QVERIFY(page.refresh->ring()->isAnimating());
        widget_support::snapshot(&page.window, QStringLiteral("kit_ui_refreshing"));
        // Nothing more is asked while the owner refreshes.
        page.list->setFocus();
        QTest::keyClick(page.list, Qt::Key_F5);
        page.refresh->refreshAction()->trigger();
        widget_support::drag(page.viewport(), top, top + QPoint(0, 120));
        // F5, the action and a full pull while refreshing add no request.
        QCOMPARE(asked.count(), 1);
        QVERIFY(page.refresh->isVisible());

        // Ending the refresh hides the control and stops the spin; after that, F5 asks again and
        // the count reaches 2.
        page.refresh->setRefreshing(false);
        QVERIFY(!page.refresh->isVisible());
        QVERIFY(!page.refresh->ring()->isAnimating());
        QTest::keyClick(page.list, Qt::Key_F5);
        QCOMPARE(asked.count(), 2);
    }

    // A pull drags no selection over the rows.
    void pullSelectsNoRows() {
        ListPage page(3);
        page.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        QVERIFY(widget_support::showActive(&page.window));
        // The drag starts on the first row, which the press alone may select, hence the bound of
        // one item.
        const QPoint first = page.list->visualItemRect(page.list->item(0)).center();
        widget_support::drag(page.viewport(), first, first + QPoint(0, 120));
        QVERIFY(page.list->selectedItems().size() <= 1);
    }

    void nearTheEnd() {
        ListPage page(300);
        QVERIFY(widget_support::showActive(&page.window));
        QSignalSpy nearEnd(page.refresh, &kit::ui::RefreshControl::nearEnd);
        QScrollBar* bar = page.list->verticalScrollBar();
        // Per-pixel scrolling makes scroll bar values pixels, so 401 and 399 lie either side of a
        // 400-pixel margin from the end.
        page.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        QVERIFY(bar->maximum() > 1000);
        bar->setValue(100);
        QCOMPARE(nearEnd.count(), 0);
        bar->setValue(bar->maximum() - 401);
        QCOMPARE(nearEnd.count(), 0);
        bar->setValue(bar->maximum() - 399);
        // Crossing into the margin emits once.
        QCOMPARE(nearEnd.count(), 1);

        // A short list reports it when dragged, not merely when it appears.
        ListPage shortPage(2);
        QVERIFY(widget_support::showActive(&shortPage.window));
        QSignalSpy shortNearEnd(shortPage.refresh, &kit::ui::RefreshControl::nearEnd);
        // Events are flushed so that any emission made on showing would be counted before the
        // check.
        QCoreApplication::processEvents();
        QCOMPARE(shortNearEnd.count(), 0);
        // A 40-pixel upward drag on a list that cannot scroll must still report the end.
        widget_support::drag(shortPage.viewport(), QPoint(100, 100), QPoint(100, 60));
        QVERIFY(shortNearEnd.count() >= 1);
    }
};

MOXA_TEST(RefreshTest);
#include "tst_refresh.moc"
