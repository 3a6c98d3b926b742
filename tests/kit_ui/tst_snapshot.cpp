#include "fake_clock.h"
#include "snapshot.h"
#include "test_registry.h"
#include "ui_fixture.h"

#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"

#include <QFileInfo>
#include <QImage>
#include <QTest>

using kit_ui_test::Page;
using kit_ui_test::Question;
using kit_ui_test::Screen;
using kit_ui_test::TestShell;

class SnapshotTest : public QObject {
    Q_OBJECT
private slots:
    // Pictures for a person to look at (in the test output folder): a dialog over the window and
    // a sheet within a shell's page area, with a toast.
    void dialogAndSheet() {
        kit_test::FakeClock clock;
        Screen screen({900, 640});
        auto* shell = new TestShell;
        screen.host()->resetTo(shell);
        auto* page = new Page(QStringLiteral("Sales"));
        shell->navigator()->resetTo(page);

        auto dialog = kit::showDialog<int>(page, new Question(QStringLiteral("Sign out?")));
        clock.advance(300);
        const QString dialogPng = kit_test::snapshot(screen.window(), {900, 640}, QStringLiteral("kit_ui_dialog"));
        kit::Modal::of(screen.window()->findChild<Question*>())->dismiss();
        clock.advance(300);

        auto sheet = kit::showSheet<int>(page, new Question(QStringLiteral("Work in branch")), 0.45);
        kit::showToast(page, QStringLiteral("Branch switched."), 2000);
        clock.advance(300);
        const QString sheetPng = kit_test::snapshot(screen.window(), {900, 640}, QStringLiteral("kit_ui_sheet"));

        for (const QString& path : {dialogPng, sheetPng}) {
            QVERIFY2(!path.isEmpty(), "the picture was not written");
            QVERIFY(QFileInfo(path).size() > 0);
            const QImage image(path);
            QCOMPARE(image.size(), QSize(900, 640));
        }
        // The scrim darkens the page: the top-left corner is darker in the dialog picture than
        // the page's own background.
        const QColor pageColour = page->palette().color(QPalette::Window);
        QVERIFY(QImage(dialogPng).pixelColor(2, 2).lightness() < pageColour.lightness());
        kit::Modal::of(screen.window()->findChild<Question*>())->dismiss();
        clock.advance(300);
    }
};

MOXA_TEST(SnapshotTest);
#include "tst_snapshot.moc"
