// Draws the built-in brand pictures into a folder (assets/brand/ of the checkout):
//   logo.png             the logo for light backgrounds: the mark in brand blue, the name in ink
//   logo-light.png       the logo for dark or brand-coloured backgrounds: a white mark and name
//   lock-background.jpg  the lock screen's picture behind its white text
// Not part of the build: run it by hand after changing a picture, then commit its output.
//   cmake --build build/test --target make_brand_assets
//   QT_QPA_PLATFORM=offscreen build/test/tests/widgets/make_brand_assets assets/brand
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

const QColor kBrand(0x14, 0x63, 0xE6);
const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kNight(0x0B, 0x1F, 0x4D);

// The mark inside a square: an "M" of two peaks drawn with one round stroke, and a crescent moon
// resting between the peaks.
QPainterPath markStroke(const QRectF& square) {
    const auto at = [&](double x, double y) { return QPointF(square.left() + x * square.width(), square.top() + y * square.height()); };
    QPainterPath m;
    m.moveTo(at(0.24, 0.74));
    m.lineTo(at(0.24, 0.32));
    m.lineTo(at(0.50, 0.60));
    m.lineTo(at(0.76, 0.32));
    m.lineTo(at(0.76, 0.74));
    return m;
}

QPainterPath crescentAt(const QPointF& centre, qreal r) {
    QPainterPath moon;
    moon.addEllipse(centre, r, r);
    QPainterPath bite;
    bite.addEllipse(centre + QPointF(r * 0.55, -r * 0.35), r * 0.85, r * 0.85);
    return moon.subtracted(bite);
}

QPainterPath crescent(const QRectF& square) {
    return crescentAt(QPointF(square.center().x(), square.top() + square.height() * 0.27), square.width() * 0.085);
}

void drawMark(QPainter& p, const QRectF& square, const QColor& tile, const QColor& ink) {
    const qreal radius = square.width() * 0.26;
    QPainterPath shape;
    shape.addRoundedRect(square, radius, radius);
    p.fillPath(shape, tile);
    QPen pen(ink, square.width() * 0.115, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(markStroke(square), pen);
    p.fillPath(crescent(square), ink);
}

QImage logo(const QString& family, const QColor& tile, const QColor& markInk, const QColor& nameInk) {
    const int height = 160;
    const qreal side = 128;
    QFont font(family);
    font.setPixelSize(96);
    font.setWeight(QFont::DemiBold);
    QPainterPath name;
    name.addText(0, 0, font, QStringLiteral("Moxalune"));
    const QRectF nameBox = name.boundingRect();
    const qreal gap = 28;
    const qreal margin = (height - side) / 2;
    const int width = int(std::ceil(margin + side + gap + nameBox.width() + margin));

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawMark(p, QRectF(margin, margin, side, side), tile, markInk);
    // The name sits on the middle of the mark: its cap height centred on the square's centre.
    const qreal capHeight = QFontMetricsF(font).capHeight();
    const QPointF origin(margin + side + gap - nameBox.left(), height / 2.0 + capHeight / 2);
    p.fillPath(name.translated(origin), nameInk);
    return image;
}

QImage lockBackground() {
    const QSize size(1920, 1200);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0.0, kNight);
    sky.setColorAt(0.55, QColor(0x10, 0x3A, 0x9A));
    sky.setColorAt(1.0, kBrand);
    p.fillRect(image.rect(), sky);

    // Soft light: a few large glows, faint enough for white text over them.
    struct Glow {
        QPointF centre;
        qreal radius;
        QColor colour;
    };
    const Glow glows[] = {
        {{1500, 260}, 520, QColor(0x5B, 0x9B, 0xFF, 70)},
        {{300, 1000}, 640, QColor(0x3B, 0x82, 0xF6, 60)},
        {{1100, 900}, 380, QColor(0x93, 0xC5, 0xFD, 40)},
    };
    for (const Glow& glow : glows) {
        QRadialGradient g(glow.centre, glow.radius);
        g.setColorAt(0, glow.colour);
        QColor edge = glow.colour;
        edge.setAlpha(0);
        g.setColorAt(1, edge);
        p.fillRect(image.rect(), g);
    }
    // A large faint crescent, the mark's moon.
    p.fillPath(crescentAt(QPointF(1480, 380), 210), QColor(255, 255, 255, 26));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_brand_assets <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf"));
    if (id < 0) {
        std::fprintf(stderr, "URW Gothic Demi (fonts-urw-base35) is needed for the name\n");
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    bool ok = logo(family, kBrand, Qt::white, kInk).save(out.filePath(QStringLiteral("logo.png")));
    ok = logo(family, Qt::white, kBrand, Qt::white).save(out.filePath(QStringLiteral("logo-light.png"))) && ok;
    ok = lockBackground().save(out.filePath(QStringLiteral("lock-background.jpg")), "JPG", 88) && ok;
    return ok ? 0 : 1;
}
