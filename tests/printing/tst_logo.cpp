#include "app/pos/receipt_output.h"
#include "app/core/assets.h"
#include "await.h"
#include "fake_clock.h"
#include "fake_service.h"
#include "printing_helpers.h"
#include "test_registry.h"

#include "kit/async/spawn.h"
#include "kit/container/errors.h"

#include <QFile>
#include <QTest>
#include <optional>

namespace {

QByteArray png(int width, int height, int blackColumns) { return pngWithBlackColumns(width, height, blackColumns); }

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::optional<QByteArray> logo(const QString& address) { return kit_test::await(receipt_output::_logo(address)); }

// The logo of an address asked for now: the outcome is set once it is known.
using LogoOutcome = std::shared_ptr<std::optional<std::optional<QByteArray>>>;
LogoOutcome startLogo(const QString& address) {
    auto outcome = std::make_shared<std::optional<std::optional<QByteArray>>>();
    auto run = [](QString a, LogoOutcome out) -> QCoro::Task<> { *out = co_await receipt_output::_logo(a); };
    kit::spawn(run(address, outcome));
    return outcome;
}

std::optional<QByteArray> logoDots(const QString& address, bool wide) {
    return kit_test::await(receipt_output::_logoDots(address, wide));
}

}  // namespace

// The caches live for the run, so every case uses addresses of its own.
class LogoTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { assets::setDataDirOverride(QStringLiteral(MOXA_SOURCE_DIR)); }
    void cleanupTestCase() { assets::setDataDirOverride(QString()); }
    // The download's time-out runs on the app's clock: held still, a loaded machine may take its
    // time without a picture counting as missing.
    void init() { clock_.emplace(); }
    void cleanup() { clock_.reset(); }

    void assetFolderDefaultsToTheBundle() {
        assets::setDataDirOverride(QString());
        QCOMPARE(assets::path(u"assets/brand/receipt-cart-3.png"_qs),
                 QCoreApplication::applicationDirPath() + u"/data/assets/brand/receipt-cart-3.png"_qs);
        assets::setDataDirOverride(QStringLiteral(MOXA_SOURCE_DIR));
    }

    void builtInLogoWithoutDownload_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("asset");
        QTest::newRow("cart-2") << u"/storage/receipt-logos/cart-2.png"_qs << u"brand/receipt-cart-2.png"_qs;
        QTest::newRow("cart-8 with a query") << u"/receipt-logos/cart-8.png?v=3"_qs << u"brand/receipt-cart-8.png"_qs;
    }

    void builtInLogoWithoutDownload() {
        QFETCH(QString, path);
        QFETCH(QString, asset);
        kit_test::FakeService service;
        const auto bytes = logo(service.url() + path);
        QVERIFY(bytes);
        QCOMPARE(*bytes, fileBytes(QStringLiteral(MOXA_SOURCE_DIR "/assets/") + asset));
        QVERIFY(!bytes->isEmpty());
        QCOMPARE(service.requests().size(), 0);
    }

    void everyBuiltInLogoDecodes() {
        for (int n = 1; n <= 8; ++n) {
            const QString address = u"https://cdn.invalid/receipt-logos/cart-"_qs + QString::number(n) + u".png"_qs;
            const auto dots = logoDots(address, true);
            QVERIFY2(dots, qPrintable(address));
            const RasterDots raster = readRaster(*dots);
            QCOMPARE(raster.width(), 576);
            QCOMPARE(raster.height(), 112);
        }
    }

    void unknownBuiltInIsNone() {
        kit_test::FakeService service;
        QVERIFY(!logo(service.url() + u"/receipt-logos/cart-99.png"_qs));
        QCOMPARE(service.requests().size(), 0);
    }

    void downloadsOnceWithoutCredentials() {
        kit_test::FakeService service;
        const QByteArray picture = png(40, 20, 10);
        service.on("GET", u"/logos/shop.png"_qs, kit_test::Answer::raw(200, picture, "image/png"));
        const QString address = service.url() + u"/logos/shop.png"_qs;
        QCOMPARE(logo(address), std::optional<QByteArray>(picture));
        QCOMPARE(logo(address), std::optional<QByteArray>(picture));
        QCOMPARE(service.count("GET", u"/logos/shop.png"_qs), 1);
        const kit_test::Request sent = service.last();
        QVERIFY(!sent.hasHeader("Authorization"));
        QVERIFY(!sent.hasHeader("Cookie"));
    }

    void errorStatusIsKeptAsNone_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << 404;
        QTest::newRow("server error") << 500;
        QTest::newRow("no content is still a success") << 204;
    }

    void errorStatusIsKeptAsNone() {
        QFETCH(int, status);
        kit_test::FakeService service;
        service.on("GET", u"/logo.png"_qs, kit_test::Answer::raw(status, status == 204 ? QByteArray() : "missing", "text/plain"));
        service.on("GET", u"/logo.png"_qs, kit_test::Answer::raw(200, png(4, 4, 2), "image/png"));
        const QString address = service.url() + u"/logo.png"_qs;
        const auto first = logo(address);
        QCOMPARE(first.has_value(), status == 204);
        // The service serves it now, but the first outcome holds for the run.
        QCOMPARE(logo(address), first);
        QCOMPARE(service.count("GET", u"/logo.png"_qs), 1);
    }

    void onlyWebAddressesAreFetched_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("ftp") << u"ftp://127.0.0.1:%1/logo.png"_qs;
        QTest::newRow("file") << u"file:///etc/hostname"_qs;
        QTest::newRow("data") << u"data:image/png;base64,iVBORw0KGgo="_qs;
        QTest::newRow("no scheme") << u"127.0.0.1:%1/logo.png"_qs;
        QTest::newRow("no host") << u"http:///logo.png"_qs;
    }

    void onlyWebAddressesAreFetched() {
        QFETCH(QString, address);
        kit_test::FakeService service;
        service.on("GET", u"/logo.png"_qs, kit_test::Answer::raw(200, png(4, 4, 2), "image/png"));
        const QString full = address.contains(u"%1") ? address.arg(service.port()) : address;
        QVERIFY(!logo(full));
        QVERIFY(!logo(full));
        QCOMPARE(service.requests().size(), 0);
    }

    void unreachableIsNone() { QVERIFY(!logo(kit_test::refusedUrl() + u"/logo.png"_qs)); }

    // A logo is bounded as any picture is: one past a picture's limit is not read on, and one that
    // trickles a byte a second is given up once its 15 s are over, however often a byte came. Either
    // is kept as none.
    void boundedLogosAreNone_data() {
        QTest::addColumn<bool>("trickles");
        QTest::newRow("200 MB") << false;
        QTest::newRow("a byte a second") << true;
    }
    void boundedLogosAreNone() {
        QFETCH(bool, trickles);
        kit_test::FakeClock& clock = *clock_;
        kit_test::FakeService service;
        const QByteArray picture = png(40, 20, 10);
        service.on("GET", u"/big.png"_qs,
                   trickles ? kit_test::Answer::raw(200, picture, "image/png").trickle(1000)
                            : kit_test::Answer::large(200, picture, QByteArray(1 << 20, '\0'), 200, {}, "image/png"));
        const LogoOutcome outcome = startLogo(service.url() + (trickles ? u"/big.png"_qs : u"/big.png?whole"_qs));
        if (!trickles) {
            QVERIFY(kit_test::pumpUntil([&] { return outcome->has_value(); }));
            QVERIFY(!outcome->value());
            QVERIFY(kit_test::pumpUntil([&] { return service.answersLeftUnread() == 1; }));
            return;
        }
        QVERIFY(kit_test::pumpUntil([&] { return service.count("GET", u"/big.png"_qs) == 1; }));
        for (int second = 1; second < 15; ++second) {
            const auto armed = clock.timersStarted();
            const qint64 sent = service.trickled();
            clock.advance(1000);
            // The byte came, and the client heard it: its silence starts again.
            QVERIFY(kit_test::pumpUntil([&] { return service.trickled() > sent && clock.timersDueIn(6000, armed) >= 1; }));
            QVERIFY(!outcome->has_value());
        }
        clock.advance(1000);
        QVERIFY(kit_test::pumpUntil([&] { return outcome->has_value(); }));
        QVERIFY(!outcome->value());
        QVERIFY(service.trickled() < picture.size());
    }

    void timesOut_data() {
        QTest::addColumn<bool>("connects");
        QTest::newRow("silent server") << true;
        QTest::newRow("connection never completes") << false;
    }

    // 6 s on the app's clock, to connect or of silence after the request, give up; the outcome is
    // kept as none.
    void timesOut() {
        QFETCH(bool, connects);
        kit_test::FakeClock& clock = *clock_;
        kit_test::FakeService service;
        kit_test::UnreachableService unreachable;
        service.on("GET", u"/slow.png"_qs, kit_test::Answer::hang());
        const QString address = (connects ? service.url() : unreachable.url()) + u"/slow.png"_qs;
        const LogoOutcome outcome = startLogo(address);
        // The wait starts again when the client hears its request went out (queued from the network
        // thread, possibly after the service has it): wait for that before moving the clock.
        const auto armed = clock.timersStarted();
        if (connects)
            QVERIFY(kit_test::pumpUntil([&] {
                return service.count("GET", u"/slow.png"_qs) == 1 && clock.timersStarted() > armed;
            }));
        kit_test::settle();
        clock.advance(5900);
        kit_test::settle();
        QVERIFY(!outcome->has_value());
        clock.advance(200);
        QVERIFY(kit_test::pumpUntil([&] { return outcome->has_value(); }));
        QVERIFY(!outcome->value());
        QVERIFY(!logo(address));
        QCOMPARE(service.count("GET", u"/slow.png"_qs), connects ? 1 : 0);
    }

    void logoDotsCentredOrCut_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("blackColumns");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("firstBlack");
        QTest::addColumn<int>("endBlack");
        // 100 x 50 black decodes to 224 x 112 (wide) or 176 x 88 (narrow), centred.
        QTest::newRow("wide, centred") << 100 << 50 << 100 << true << 176 << 400;
        QTest::newRow("narrow, centred") << 100 << 50 << 100 << false << 104 << 280;
        // 1000 x 100 with 200 black columns decodes to 1120 x 112 with 224 black: the left part stays.
        QTest::newRow("wide, cut on the right") << 1000 << 100 << 200 << true << 0 << 224;
        // 10 x 5 is enlarged to 224 x 112.
        QTest::newRow("small logo enlarged") << 10 << 5 << 10 << true << 176 << 400;
    }

    void logoDotsCentredOrCut() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, blackColumns);
        QFETCH(bool, wide);
        QFETCH(int, firstBlack);
        QFETCH(int, endBlack);
        kit_test::FakeService service;
        service.on("GET", u"/logo.png"_qs, kit_test::Answer::raw(200, png(width, height, blackColumns), "image/png"));
        const auto dots = logoDots(service.url() + u"/logo.png"_qs, wide);
        QVERIFY(dots);
        const RasterDots raster = readRaster(*dots);
        const int canvas = wide ? 576 : 384;
        QCOMPARE(raster.width(), canvas);
        QCOMPARE(raster.height(), wide ? 112 : 88);
        QCOMPARE(raster.bandRows, QList<int>({raster.height()}));
        for (int y : {0, raster.height() / 2, raster.height() - 1}) {
            QCOMPARE(raster.picture(y, 0, firstBlack), QByteArray(firstBlack, '.'));
            // The edge between black and white may be softened by the scaling: check a dot away.
            QCOMPARE(raster.picture(y, firstBlack, endBlack - 1), QByteArray(endBlack - 1 - firstBlack, '#'));
            QCOMPARE(raster.picture(y, endBlack + 1, canvas), QByteArray(canvas - endBlack - 1, '.'));
        }
    }

    void logoDotsKeptPerAddressAndWidth() {
        kit_test::FakeService service;
        service.on("GET", u"/logo.png"_qs, kit_test::Answer::raw(200, png(60, 30, 30), "image/png"));
        const QString address = service.url() + u"/logo.png"_qs;
        const auto wide = logoDots(address, true);
        const auto narrow = logoDots(address, false);
        QVERIFY(wide && narrow);
        QVERIFY(*wide != *narrow);
        QCOMPARE(logoDots(address, true), wide);
        QCOMPARE(logoDots(address, false), narrow);
        QCOMPARE(service.count("GET", u"/logo.png"_qs), 1);
    }

    void noLogoIsNone() {
        kit_test::FakeService service;
        QVERIFY(!logoDots(service.url() + u"/missing.png"_qs, true));
        QVERIFY(!logoDots(service.url() + u"/missing.png"_qs, true));
        QCOMPARE(service.requests().size(), 1);
        QVERIFY(!logoDots(QString(), true));
        QVERIFY(!logo(QString()));
    }

    // An image that cannot be decoded fails this receipt and is tried again on the next one.
    void undecodableLogoFailsAndIsNotKept() {
        kit_test::FakeService service;
        service.on("GET", u"/broken.png"_qs, kit_test::Answer::raw(200, "\x89PNG but not really", "image/png"));
        const QString address = service.url() + u"/broken.png"_qs;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::exception_ptr error = kit_test::awaitError(receipt_output::_logoDots(address, true));
            QVERIFY(error);
            QVERIFY(kit::asUserError(error));
        }
        QCOMPARE(service.count("GET", u"/broken.png"_qs), 1);  // the file itself is kept
    }

private:
    std::optional<kit_test::FakeClock> clock_;
};

MOXA_TEST(LogoTest);
#include "tst_logo.moc"
