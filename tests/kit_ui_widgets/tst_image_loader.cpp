#include "kit/ui/image_loader.h"
#include "kit/ui/image_view.h"
#include "await.h"
#include "fake_clock.h"
#include "fake_service.h"
#include "test_registry.h"
#include "widget_support.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <map>

namespace {

// A small HTTP/1.1 server on 127.0.0.1 that answers scripted pictures and records every request.
class PictureServer {
public:
    struct Answer {
        int status = 200;
        QByteArray contentType = "image/png";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hang = false;  // never answers
    };
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
    };

    PictureServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    quint16 port() const { return server_.serverPort(); }
    void route(const QByteArray& path, Answer answer) { routes_[path] = std::move(answer); }
    const std::vector<Request>& requests() const { return requests_; }
    int count(const QByteArray& path) const {
        return int(std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.path == path; }));
    }
    // Connections the client closed while their answer was still to come.
    int closedUnanswered() const { return closedUnanswered_; }

private:
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.path = first.value(1).split('?').value(0);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            requests_.push_back(request);
            auto found = routes_.find(request.path);
            Answer answer;
            if (found != routes_.end()) {
                answer = found->second;
            } else {
                answer.status = 404;
                answer.contentType = "text/plain";
                answer.body = "not found";
            }
            if (answer.hang) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++closedUnanswered_; });
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
            out += "Content-Type: " + answer.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
            out += "Connection: close\r\n\r\n" + answer.body;
            socket->write(out);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server_;
    std::map<QByteArray, Answer> routes_;
    std::vector<Request> requests_;
    int closedUnanswered_ = 0;
};

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

QColor centre(QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

const QColor picture(200, 30, 30);
const QColor fallbackColour(30, 160, 60);

}  // namespace

class ImageLoaderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(widget_support::loadIconFont()); }

    void loadsPictures_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("png") << QByteArray("PNG") << QByteArray("image/png");
        QTest::newRow("jpeg") << QByteArray("JPEG") << QByteArray("image/jpeg");
        // The type the server names does not matter: the bytes are decoded for what they are.
        QTest::newRow("png named octet-stream") << QByteArray("PNG") << QByteArray("application/octet-stream");
        if (QImageWriter::supportedImageFormats().contains("webp")) {
            QTest::newRow("webp") << QByteArray("WEBP") << QByteArray("image/webp");
        }
    }
    void loadsPictures() {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, contentType);
        PictureServer server;
        server.route("/p", {200, contentType, encoded(solid(QSize(40, 30), picture), format.constData()), {}, false});
        kit::ui::ImageLoader loader;
        kit::ui::ImageView view(nullptr, &loader);
        view.resize(40, 40);
        view.setUrl(server.url(QStringLiteral("/p")));
        QCOMPARE(view.state(), kit::ui::ImageView::State::Loading);
        QTRY_COMPARE(view.state(), kit::ui::ImageView::State::Loaded);
        QCOMPARE(view.image().size(), QSize(40, 30));
        QVERIFY(near(centre(&view), picture));
    }

    // Every failure ends in the fallback picture.
    void failuresShowTheFallback_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("requests");
        QTest::newRow("404") << QByteArray("/missing") << 1;
        QTest::newRow("500") << QByteArray("/broken") << 1;
        QTest::newRow("not a picture") << QByteArray("/text") << 1;
        QTest::newRow("asks for credentials") << QByteArray("/private") << 1;
        QTest::newRow("redirect with credentials") << QByteArray("/to-credentials") << 1;
        QTest::newRow("redirect to ftp") << QByteArray("/to-ftp") << 1;
        QTest::newRow("time-out") << QByteArray("/hang") << 1;
    }
    void failuresShowTheFallback() {
        QFETCH(QByteArray, path);
        QFETCH(int, requests);
        kit_test::FakeClock clock;
        PictureServer server;
        server.route("/broken", {500, "text/plain", "oops", {}, false});
        server.route("/text", {200, "image/png", "this is no picture", {}, false});
        server.route("/private", {401, "text/plain", "who are you", {{"WWW-Authenticate", "Basic realm=\"x\""}}, false});
        const QByteArray withCredentials = "http://ada:secret@127.0.0.1:" + QByteArray::number(server.port()) + "/p";
        server.route("/p", {200, "image/png", encoded(solid(QSize(4, 4), picture), "PNG"), {}, false});
        server.route("/to-credentials", {302, "text/plain", {}, {{"Location", withCredentials}}, false});
        server.route("/to-ftp", {302, "text/plain", {}, {{"Location", "ftp://127.0.0.1/p"}}, false});
        server.route("/hang", {200, "image/png", {}, {}, true});

        kit::ui::ImageLoader loader;
        kit::ui::ImageView view(nullptr, &loader);
        view.resize(40, 40);
        view.setFallback(QPixmap::fromImage(solid(QSize(10, 10), fallbackColour)));
        view.setUrl(server.url(QString::fromLatin1(path)));
        if (path == "/hang") {
            QVERIFY(kit_test::pumpUntil([&] { return server.count(path) == 1; }));
            clock.advance(29999);
            QCOMPARE(view.state(), kit::ui::ImageView::State::Loading);
            clock.advance(1);
        }
        QTRY_COMPARE(view.state(), kit::ui::ImageView::State::Failed);
        QVERIFY(near(centre(&view), fallbackColour));
        kit_test::settle();
        QCOMPARE(int(server.requests().size()), requests);
        for (const auto& request : server.requests()) QVERIFY(!request.headers.contains("authorization"));
        // A failure is not cached: the next look asks again.
        QVERIFY(loader.cached(server.url(QString::fromLatin1(path))).isNull());
    }

    // What a picture may cost is bounded: its bytes by the picture's limit (the rest is not read,
    // and the fallback shows), its pixels by the largest side it is decoded to.
    void largePicturesAreBounded_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("shown");  // empty: the fallback
        QTest::newRow("wider than the largest side: scaled down") << 8192 << 100 << QSize(4096, 50);
        QTest::newRow("as large as the largest side: as it is") << 4096 << 10 << QSize(4096, 10);
        QTest::newRow("past the picture's limit: not read") << 7000 << 7000 << QSize();
    }
    void largePicturesAreBounded() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, shown);
        kit_test::FakeService service;
        // An uncompressed picture of grey rows, its bytes made as they are sent.
        const int row = width * 3;  // 24 bits a pixel, rows of a multiple of 4 bytes here
        QByteArray head = "BM";
        const auto put = [&head](quint32 value, int bytes) {
            for (int i = 0; i < bytes; ++i) head += char((value >> (8 * i)) & 0xff);
        };
        put(54 + quint32(row) * quint32(height), 4), put(0, 4), put(54, 4);
        put(40, 4), put(quint32(width), 4), put(quint32(height), 4), put(1, 2), put(24, 2), put(0, 4);
        put(quint32(row) * quint32(height), 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
        service.on("GET", u"picture"_qs, kit_test::Answer::large(200, head, QByteArray(row, '\x7f'), height, {}, "image/bmp"));
        kit::ui::ImageLoader loader;
        kit::ui::ImageView view(nullptr, &loader);
        view.resize(40, 40);
        view.setFallback(QPixmap::fromImage(solid(QSize(10, 10), fallbackColour)));
        view.setUrl(QUrl(service.url() + u"/api/v1/picture"_qs));
        QVERIFY(kit_test::pumpUntil([&] { return view.state() != kit::ui::ImageView::State::Loading; }, 60'000));
        if (shown.isEmpty()) {
            QCOMPARE(view.state(), kit::ui::ImageView::State::Failed);
            QVERIFY(near(centre(&view), fallbackColour));
            QVERIFY(kit_test::pumpUntil([&] { return service.answersLeftUnread() == 1; }));
            return;
        }
        QCOMPARE(view.state(), kit::ui::ImageView::State::Loaded);
        QCOMPARE(view.image().size(), shown);
    }

    // A picture nobody waits for any more is let go: its download ends, and the next look asks again.
    void picturesNobodyWaitsForAreLetGo() {
        kit_test::FakeClock clock;  // no time-out ends the download: only its being let go does
        PictureServer server;
        server.route("/hang", {200, "image/png", {}, {}, true});
        kit::ui::ImageLoader loader;
        auto first = std::make_unique<kit::ui::ImageView>(nullptr, &loader);
        auto second = std::make_unique<kit::ui::ImageView>(nullptr, &loader);
        first->setUrl(server.url(QStringLiteral("/hang")));
        second->setUrl(server.url(QStringLiteral("/hang")));
        QVERIFY(kit_test::pumpUntil([&] { return server.count("/hang") == 1; }));
        first.reset();
        kit_test::settle();
        QCOMPARE(server.closedUnanswered(), 0);  // one still waits for it
        second.reset();
        QVERIFY(kit_test::pumpUntil([&] { return server.closedUnanswered() == 1; }));
        kit::ui::ImageView again(nullptr, &loader);
        again.setUrl(server.url(QStringLiteral("/hang")));
        QCOMPARE(again.state(), kit::ui::ImageView::State::Loading);
        QVERIFY(kit_test::pumpUntil([&] { return server.count("/hang") == 2; }));
    }

    void refusedSchemes_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/hosts";
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/p";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("no host") << "http:///p";
        QTest::newRow("relative") << "p.png";
        QTest::newRow("custom scheme") << "moxa://127.0.0.1:%1/p";
    }
    void refusedSchemes() {
        QFETCH(QString, address);
        PictureServer server;
        server.route("/p", {200, "image/png", encoded(solid(QSize(4, 4), picture), "PNG"), {}, false});
        const QUrl url(address.contains(QLatin1String("%1")) ? address.arg(server.port()) : address);
        QVERIFY(!kit::ui::ImageLoader::isFetchable(url));
        kit::ui::ImageLoader loader;
        bool answered = false;
        loader.load(url, nullptr, [&](const QImage& image) {
            answered = true;
            QVERIFY(image.isNull());
        });
        QVERIFY(answered);  // at once
        kit::ui::ImageView view(nullptr, &loader);
        view.setUrl(url);
        QCOMPARE(view.state(), kit::ui::ImageView::State::Failed);
        kit_test::settle();
        QCOMPARE(int(server.requests().size()), 0);
    }

    void emptyAddressMakesNoRequest() {
        kit::ui::ImageLoader loader;
        kit::ui::ImageView view(nullptr, &loader);
        view.setUrl(QUrl());
        QCOMPARE(view.state(), kit::ui::ImageView::State::Empty);
        view.setUrl(QUrl(QString()));
        QCOMPARE(view.state(), kit::ui::ImageView::State::Empty);
    }

    // Two views asking at once share one request; a later one is served from the cache at once.
    void cacheAndSharing() {
        PictureServer server;
        server.route("/p", {200, "image/png", encoded(solid(QSize(4, 4), picture), "PNG"), {}, false});
        kit::ui::ImageLoader loader;
        kit::ui::ImageView first(nullptr, &loader);
        kit::ui::ImageView second(nullptr, &loader);
        first.setUrl(server.url(QStringLiteral("/p")));
        second.setUrl(server.url(QStringLiteral("/p")));
        QTRY_COMPARE(first.state(), kit::ui::ImageView::State::Loaded);
        QTRY_COMPARE(second.state(), kit::ui::ImageView::State::Loaded);
        QCOMPARE(server.count("/p"), 1);

        kit::ui::ImageView third(nullptr, &loader);
        third.setUrl(server.url(QStringLiteral("/p")));
        QCOMPARE(third.state(), kit::ui::ImageView::State::Loaded);
        // The user information of an address plays no part: it is the same picture.
        QUrl withUser = server.url(QStringLiteral("/p"));
        withUser.setUserInfo(QStringLiteral("ada:secret"));
        QVERIFY(!loader.cached(withUser).isNull());
        kit_test::settle();
        QCOMPARE(server.count("/p"), 1);

        loader.clearCache();
        kit::ui::ImageView fourth(nullptr, &loader);
        fourth.setUrl(server.url(QStringLiteral("/p")));
        QTRY_COMPARE(fourth.state(), kit::ui::ImageView::State::Loaded);
        QCOMPARE(server.count("/p"), 2);
    }

    // Credentials never travel: not from the address, not after a redirect, not when challenged.
    void noAuthorizationHeader_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<int>("requests");
        QTest::newRow("redirect") << QByteArray("/moved") << true << 2;
        QTest::newRow("challenge") << QByteArray("/private") << false << 1;
    }
    void noAuthorizationHeader() {
        QFETCH(QByteArray, path);
        QFETCH(bool, loads);
        QFETCH(int, requests);
        PictureServer server;
        server.route("/p", {200, "image/png", encoded(solid(QSize(4, 4), picture), "PNG"), {}, false});
        server.route("/moved", {302, "text/plain", {}, {{"Location", "/p"}}, false});
        server.route("/private", {401, "text/plain", "who are you", {{"WWW-Authenticate", "Basic realm=\"x\""}}, false});
        kit::ui::ImageLoader loader;
        QUrl withUser = server.url(QString::fromLatin1(path));
        withUser.setUserInfo(QStringLiteral("ada:secret"));
        kit::ui::ImageView view(nullptr, &loader);
        view.setUrl(withUser);
        QTRY_COMPARE(view.state(), loads ? kit::ui::ImageView::State::Loaded : kit::ui::ImageView::State::Failed);
        kit_test::settle();
        QCOMPARE(int(server.requests().size()), requests);
        for (const auto& request : server.requests()) {
            QVERIFY(!request.headers.contains("authorization"));
            QVERIFY(!request.headers.contains("cookie"));
        }
    }

    // An answer whose asker has gone is dropped; a view that changed address ignores the old one.
    void lateAnswers() {
        PictureServer server;
        server.route("/p", {200, "image/png", encoded(solid(QSize(4, 4), picture), "PNG"), {}, false});
        server.route("/q", {200, "image/png", encoded(solid(QSize(6, 6), fallbackColour), "PNG"), {}, false});
        kit::ui::ImageLoader loader;
        int calls = 0;
        {
            QObject asker;
            loader.load(server.url(QStringLiteral("/p")), &asker, [&](const QImage&) { ++calls; });
        }
        auto* gone = new kit::ui::ImageView(nullptr, &loader);
        gone->setUrl(server.url(QStringLiteral("/p")));
        delete gone;
        kit::ui::ImageView view(nullptr, &loader);
        view.setUrl(server.url(QStringLiteral("/p")));
        view.setUrl(server.url(QStringLiteral("/q")));
        QTRY_COMPARE(view.state(), kit::ui::ImageView::State::Loaded);
        QTRY_VERIFY(!loader.cached(server.url(QStringLiteral("/p"))).isNull());
        QCOMPARE(view.image().size(), QSize(6, 6));
        QCOMPARE(calls, 0);
    }

    void paintCoverAndContain() {
        // Three bands: red, green, blue.
        QImage bands(30, 10, QImage::Format_ARGB32);
        bands.fill(Qt::transparent);
        {
            QPainter p(&bands);
            p.fillRect(0, 0, 10, 10, Qt::red);
            p.fillRect(10, 0, 10, 10, Qt::green);
            p.fillRect(20, 0, 10, 10, Qt::blue);
        }
        QImage cover(10, 10, QImage::Format_ARGB32);
        cover.fill(Qt::transparent);
        {
            QPainter p(&cover);
            kit::ui::paintImage(p, QRectF(0, 0, 10, 10), bands, 0, kit::ui::ImageFit::Cover);
        }
        for (int x : {1, 5, 8}) QVERIFY(near(cover.pixelColor(x, 5), Qt::green));

        QImage contain(30, 30, QImage::Format_ARGB32);
        contain.fill(Qt::transparent);
        {
            QPainter p(&contain);
            kit::ui::paintImage(p, QRectF(0, 0, 30, 30), bands, 0, kit::ui::ImageFit::Contain);
        }
        QCOMPARE(contain.pixelColor(15, 3).alpha(), 0);
        QVERIFY(near(contain.pixelColor(4, 15), Qt::red));
        QVERIFY(near(contain.pixelColor(15, 15), Qt::green));
        QVERIFY(near(contain.pixelColor(25, 15), Qt::blue));

        // Rounded corners leave the corner pixels out.
        QImage rounded(30, 30, QImage::Format_ARGB32);
        rounded.fill(Qt::transparent);
        {
            QPainter p(&rounded);
            kit::ui::paintImage(p, QRectF(0, 0, 30, 30), solid(QSize(30, 30), picture), 10);
        }
        QCOMPARE(rounded.pixelColor(0, 0).alpha(), 0);
        QVERIFY(near(rounded.pixelColor(15, 15), picture));
    }

    void imageSnapshot() {
        PictureServer server;
        QImage photo(120, 80, QImage::Format_ARGB32);
        {
            QPainter p(&photo);
            QLinearGradient g(0, 0, 120, 80);
            g.setColorAt(0, QColor(250, 180, 60));
            g.setColorAt(1, QColor(200, 40, 90));
            p.fillRect(photo.rect(), g);
        }
        server.route("/photo", {200, "image/png", encoded(photo, "PNG"), {}, false});
        kit::ui::ImageLoader loader;
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* loaded = new kit::ui::ImageView(nullptr, &loader);
        loaded->setUrl(server.url(QStringLiteral("/photo")));
        auto* missing = new kit::ui::ImageView(nullptr, &loader);
        missing->setBackground(QColor(230, 230, 235));
        missing->setUrl(server.url(QStringLiteral("/missing")));
        auto* contained = new kit::ui::ImageView(nullptr, &loader);
        contained->setFit(kit::ui::ImageFit::Contain);
        contained->setUrl(server.url(QStringLiteral("/photo")));
        for (auto* v : {loaded, missing, contained}) row->addWidget(v);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(missing->state(), kit::ui::ImageView::State::Failed);
        QTRY_COMPARE(loaded->state(), kit::ui::ImageView::State::Loaded);
        QTRY_COMPARE(contained->state(), kit::ui::ImageView::State::Loaded);
        widget_support::snapshot(&window, QStringLiteral("kit_ui_images"));
    }
};

MOXA_TEST(ImageLoaderTest);
#include "tst_image_loader.moc"
