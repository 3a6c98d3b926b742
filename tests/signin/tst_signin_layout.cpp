// The sign-in page's two halves on small and scaled screens: halves at every width from 840 up,
// the card centred in its half with a margin of 40, and nothing of the brand panel cut.
#include "signin_harness.h"
#include "snapshot.h"
#include "test_registry.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

class SignInLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { signin_test::loadSignInAssets(); }
    void halvesAtEveryWidth_data();
    void halvesAtEveryWidth();
};

namespace {

// The descendants of panel that show but stick out of it or are squeezed below what they need.
QStringList cutParts(QWidget* panel) {
    QStringList cut;
    const QRect box = panel->rect();
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(panel) || w->width() == 0) continue;
        const QRect at(w->mapTo(panel, QPoint()), w->size());
        const QString name = w->accessibleName().isEmpty() ? w->objectName() + u'/' + w->metaObject()->className() : w->accessibleName();
        if (!box.contains(at)) cut << name + u" out of the panel"_qs;
        const QSize least = w->minimumSizeHint();
        if (least.isValid() && (w->height() < least.height() - 1)) cut << name + u" squeezed"_qs;
    }
    return cut;
}

}  // namespace

void SignInLayoutTest::halvesAtEveryWidth_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("840") << QSize(840, 768);
    QTest::newRow("900") << QSize(900, 768);
    QTest::newRow("1024") << QSize(1024, 768);
    QTest::newRow("1366 by 768") << QSize(1366, 768);
    QTest::newRow("1920 by 1080 at 150 %") << QSize(1280, 720);
    QTest::newRow("1920 by 1080 at 200 %") << QSize(960, 540);
    QTest::newRow("1366 by 768 at 150 %") << QSize(911, 512);
}

void SignInLayoutTest::halvesAtEveryWidth() {
    QFETCH(QSize, size);
    signin_test::SignInHarness h;
    h.open(size);
    QCoreApplication::processEvents();
    QVERIFY(h.page->isWide());
    QWidget* brand = h.page->findChild<QWidget*>(QStringLiteral("brandPanel"));
    QWidget* card = h.page->findChild<QWidget*>(QStringLiteral("signInCard"));
    QVERIFY(brand && card);
    const int half = size.width() / 2;
    QVERIFY2(std::abs(brand->width() - half) <= 1, qPrintable(QString::number(brand->width())));
    // The card: centred in the right half (beside a scroll bar when the window is short), at most
    // 480 wide, 40 from the half's edges when narrower.
    auto* scroll = h.page->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QCOMPARE(scroll->width(), size.width() - brand->width());
    QWidget* view = scroll->viewport();
    const QRect cardAt(card->mapTo(view, QPoint()), card->size());
    QCOMPARE(cardAt.width(), std::min(LoginScreen::kCardMaxWidth, view->width() - 80));
    QVERIFY2(std::abs(cardAt.center().x() - view->width() / 2) <= 1, qPrintable(QString::number(cardAt.center().x())));
    // The login field shows its whole width inside the card.
    QLineEdit* login = h.loginField();
    QVERIFY(login->width() >= 240);
    const QStringList cut = cutParts(brand);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", ")));
    QVERIFY(!kit_test::snapshot(&h.window, size, u"signin-"_qs + QString::number(size.width()) + u'x' + QString::number(size.height())).isEmpty());
}

MOXA_TEST(SignInLayoutTest);
#include "tst_signin_layout.moc"
