/*
 * Checks the shared widgets and helpers through what they show and return: how common::deviceUrl
 * rewrites loopback picture addresses, the colours, sizes, accessible names and taps of avatars,
 * tiles, cards, banners, thumbs and the brand logo, the error view's titles and layout, the
 * picker's image scaling, and the order in which showDialogDisposing answers and then releases
 * objects. Pixel checks read a widget's own painting through painted() or grab() and compare
 * colours as uppercase hex through hex(). ComponentsTest goes back to the light theme before each
 * test, so a test that switches to dark does not carry over into the next. Network pictures come
 * from a kit_test::FakeService whose URL seeds an AppContext, and the shared image cache is
 * cleared first.
 */
#include "app/core/api_client.h"
#include "app/core/assets.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/common.h"
#include "app/widgets/error_view.h"
#include "app/widgets/image_picker_dialog.h"

#include <QFile>
#include <QTemporaryDir>
#include "app/widgets/icon_badge.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/offline_banner.h"
#include "app/widgets/product_thumb.h"
#include "app/widgets/section_card.h"
#include "app/widgets/stat_card.h"
#include "app/widgets/ui.h"
#include "fake_clock.h"
#include "kit/json/read.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/image_loader.h"
#include "kit/ui/tap_card.h"
#include "await.h"
#include "test_registry.h"
#include "widgets_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using widgets_test::AppContext;

// QTest::addColumn and QFETCH need these types known to the meta-type system; without the
// declarations the rows with optional or exception_ptr columns would not compile.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// The colour a label or painted text is drawn in once its style sheet has been applied.
QColor textColour(QWidget* widget) {
    // ensurePolished applies the style sheet first; before that the palette still holds the
    // default colour. foregroundRole is the role the widget draws its text with.
    widget->ensurePolished();
    return widget->palette().color(QPalette::Active, widget->foregroundRole());
}

// The pixel size of a label's font once its style sheet has been applied.
int pixelSize(QWidget* widget) {
    // Polished first for the same reason: a pixel size from a style sheet only reaches font()
    // after polishing.
    widget->ensurePolished();
    return widget->font().pixelSize();
}

// What the widget paints itself, on a transparent ground (no window background under it).
QImage painted(QWidget* widget) {
    // Rendered with DrawChildren but without DrawWindowBackground, so pixels the widget itself
    // leaves alone keep alpha 0. Tests use this to tell the outside of a circle or a rounded
    // corner.
    widget->ensurePolished();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// HexRgb drops the alpha and toUpper matches the "#RRGGBB" literals the tests compare against.
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

QString accessibleName(QWidget* widget) {
    // Empty when Qt gives no accessible interface, so a comparison fails instead of dereferencing
    // null.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Wraps any exception value as an exception_ptr to go into a data row.
std::exception_ptr errorOf(auto exception) { return std::make_exception_ptr(exception); }

// Records when it goes, into a list shared by several.
class Tracked : public QObject {
public:
    // gone_ is not owned and must outlive every Tracked that writes to it. The destructor appends
    // the name, so the list's order is the order of deletion.
    Tracked(QString name, QStringList* gone) : name_(std::move(name)), gone_(gone) {}
    ~Tracked() override { *gone_ << name_; }

private:
    QString name_;
    QStringList* gone_;
};

}  // namespace

class DeviceUrlTest : public QObject {
    Q_OBJECT
private slots:
    void rewritesLoopbackPictures_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<std::optional<QString>>("expected");
        const QString secure = QStringLiteral("https://api.example.com");
        const auto some = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        const std::optional<QString> none;

        QTest::newRow("nothing") << secure << none << none;
        QTest::newRow("empty text") << secure << some("") << none;
        QTest::newRow("no address at all") << secure << some("not a url") << some("not a url");
        QTest::newRow("unparsable") << secure << some("http://[::1") << some("http://[::1");
        QTest::newRow("a path only") << secure << some("/storage/p.png") << some("/storage/p.png");
        QTest::newRow("other host") << secure << some("https://cdn.example.com/p.png") << some("https://cdn.example.com/p.png");
        QTest::newRow("bare IP stays") << secure << some("http://192.168.1.5:8000/p.png") << some("http://192.168.1.5:8000/p.png");
        QTest::newRow("IPv6 loopback is not named") << secure << some("http://[::1]:8000/p.png") << some("http://[::1]:8000/p.png");

        // Port rule, traced from the rows: a port the service names (8443) wins. A service port
        // equal to its scheme's default (443 for https) counts as none, so the picture's 8000
        // stays. A kept port is dropped when it equals the new scheme's default (443) or was the
        // old scheme's default (80 for http).
        QTest::newRow("localhost keeps its own port") << secure << some("http://localhost:8000/storage/p.png")
                                                      << some("https://api.example.com:8000/storage/p.png");
        QTest::newRow("service port wins") << QStringLiteral("https://api.example.com:8443") << some("http://localhost:8000/p.png")
                                           << some("https://api.example.com:8443/p.png");
        QTest::newRow("service names its default port") << QStringLiteral("https://api.example.com:443")
                                                        << some("http://localhost:8000/p.png")
                                                        << some("https://api.example.com:8000/p.png");
        QTest::newRow("127.0.0.1 without port") << secure << some("http://127.0.0.1/p.png") << some("https://api.example.com/p.png");
        QTest::newRow("port equal to the new default is dropped") << secure << some("http://localhost:443/p.png")
                                                                  << some("https://api.example.com/p.png");
        QTest::newRow("port implied by the old scheme") << secure << some("http://localhost:80/p.png")
                                                        << some("https://api.example.com/p.png");
        QTest::newRow("host in capitals") << secure << some("http://LOCALHOST:8000/p.png") << some("https://api.example.com:8000/p.png");
        QTest::newRow("user, query and fragment stay") << secure << some("http://u:pw@localhost:8000/a/p.png?w=64&h=64#top")
                                                       << some("https://u:pw@api.example.com:8000/a/p.png?w=64&h=64#top");
        // The service can itself be plain http with a port: localhost without a port then takes
        // the service's 8000.
        QTest::newRow("developer service") << QStringLiteral("http://10.0.2.2:8000") << some("http://localhost/storage/p.png")
                                           << some("http://10.0.2.2:8000/storage/p.png");
        // An empty service address gives nothing to rewrite to, so the picture's address stays as
        // it is.
        QTest::newRow("unusable service address") << QStringLiteral("") << some("http://localhost:8000/p.png")
                                                  << some("http://localhost:8000/p.png");
    }
    void rewritesLoopbackPictures() {
        QFETCH(QString, server);
        QFETCH(std::optional<QString>, address);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(common::deviceUrl(server, address), expected);
    }

    // The business client's address at the time of the call, also after it changed in place.
    void followsTheBusinessClient() {
        AppContext app(QStringLiteral("https://one.example.com"));
        const std::optional<QString> picture(QStringLiteral("http://localhost:8000/p.png"));
        // The container overload reads the business client's address at each call, so setServerUrl
        // changes the next result. The new port 9443 replaces the picture's 8000, and the trailing
        // slash does not end up doubled in the path.
        QCOMPARE(common::deviceUrl(app.container, picture), QStringLiteral("https://one.example.com:8000/p.png"));
        app.api()->setServerUrl(QStringLiteral("https://two.example.com:9443/"));
        QCOMPARE(common::deviceUrl(app.container, picture), QStringLiteral("https://two.example.com:9443/p.png"));
    }
};

class ComponentsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(widgets_test::useBundleData()); }
    void init() { widgets_test::applyTheme(false); }
    void cleanupTestCase() { widgets_test::applyTheme(false); }

    // The rows show that the pair index is the sum of the text's UTF-16 units modulo 6. "A" is 65,
    // and 65 mod 6 = 5. "JD" is 74 + 68 = 142, and 142 mod 6 = 4; "DJ" has the same sum. "É" is
    // 201 mod 6 = 3. An empty text sums to 0.
    void avatarColours_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pair");
        QTest::newRow("empty takes the first pair") << QString() << 0;
        QTest::newRow("A: 65") << QStringLiteral("A") << 5;
        QTest::newRow("JD: 74 + 68") << QStringLiteral("JD") << 4;
        QTest::newRow("order does not matter") << QStringLiteral("DJ") << 4;
        QTest::newRow("accented: 201") << QStringLiteral("É") << 3;
        // U+1F600 counts as its two UTF-16 units (55357 + 56832), not as the code point 128512 (pair 4).
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x98\x80") << 1;
        // 63 mod 6 = 3, the same pair as "É".
        QTest::newRow("question mark: 63") << QStringLiteral("?") << 3;
    }
    void avatarColours() {
        QFETCH(QString, text);
        QFETCH(int, pair);
        // Background and text colours of the six pairs, in index order.
        const QList<QPair<QString, QString>> pairs{{"#DBEAFE", "#1D4ED8"}, {"#EDE9FE", "#6D28D9"}, {"#DCFCE7", "#15803D"},
                                                   {"#FFEDD5", "#C2410C"}, {"#FCE7F3", "#BE185D"}, {"#CCFBF1", "#0F766E"}};
        const auto colours = InitialsAvatar::colorsFor(text);
        QCOMPARE(hex(colours.background), pairs[pair].first);
        QCOMPARE(hex(colours.text), pairs[pair].second);

        // The circle is painted in the pair's background, at the radius asked for.
        InitialsAvatar avatar(text, 20);
        // Radius 20 gives a 40 by 40 widget. It is reported as a graphic whose accessible name is
        // the text itself, empty for the empty row.
        QCOMPARE(avatar.size(), QSize(40, 40));
        QCOMPARE(QAccessible::queryAccessibleInterface(&avatar)->role(), QAccessible::Graphic);
        QCOMPARE(accessibleName(&avatar), text);
        const QImage picture = painted(&avatar);
        // (20, 3) lies just inside the top of the circle, clear of the antialiased edge; (0, 0)
        // lies outside the circle.
        QCOMPARE(hex(picture.pixelColor(20, 3)), pairs[pair].first);
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);  // outside the circle
    }

    // An ApiException with only a message counts as offline, also behind a ProviderException. With
    // a status code, as another exception type or as a UserError, it gets the generic title and
    // keeps its own message.
    void errorViewTitles_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString noConnection =
            QStringLiteral("No connection to the server. Check your internet connection and try again.");
        QTest::newRow("offline") << errorOf(ApiException(noConnection)) << QStringLiteral("You're offline") << noConnection;
        QTest::newRow("offline behind a provider")
            << errorOf(kit::ProviderException(errorOf(ApiException(noConnection)))) << QStringLiteral("You're offline")
            << noConnection;
        QTest::newRow("service error") << errorOf(ApiException(QStringLiteral("Branch is closed."), 500))
                                       << QStringLiteral("Something went wrong") << QStringLiteral("Branch is closed.");
        QTest::newRow("refused") << errorOf(ApiException(QStringLiteral("Not allowed."), 403))
                                 << QStringLiteral("Something went wrong") << QStringLiteral("Not allowed.");
        QTest::newRow("record error") << errorOf(kit::RecordError("\"total\" should be a number, not text"))
                                      << QStringLiteral("Something went wrong")
                                      << QStringLiteral("\"total\" should be a number, not text");
        QTest::newRow("any other failure") << errorOf(std::runtime_error("disk full")) << QStringLiteral("Something went wrong")
                                           << QStringLiteral("disk full");
        QTest::newRow("markup stays text") << errorOf(kit::UserError(QStringLiteral("<b>Bad</b> answer")))
                                           << QStringLiteral("Something went wrong") << QStringLiteral("<b>Bad</b> answer");
    }
    void errorViewTitles() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // The retry callback is counted to show that one click calls it once.
        int retries = 0;
        ErrorView view(error, [&retries] { ++retries; });
        QCOMPARE(view.title(), title);
        QCOMPARE(view.message(), message);
        // PlainText shows markup in a message literally, as the "markup stays text" row needs.
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("errorMessage"))->textFormat(), Qt::PlainText);
        // offline() agrees with the title in every row.
        QCOMPARE(view.offline(), title == QStringLiteral("You're offline"));
        QCOMPARE(view.retryButton()->text(), QStringLiteral("Try again"));
        QCOMPARE(accessibleName(view.retryButton()), QStringLiteral("Try again"));
        view.retryButton()->click();
        QCOMPARE(retries, 1);
    }

    // In a wide page the column keeps its width and sits in the middle; in a narrow one it fills it.
    void errorViewColumnIsCentred_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1200;
        QTest::newRow("narrow") << 300;
    }
    void errorViewColumnIsCentred() {
        QFETCH(int, width);
        ErrorView view(std::make_exception_ptr(std::runtime_error("disk full")), [] {});
        view.resize(width, 500);
        view.show();
        // processEvents lets the shown view lay out its column before the geometry is read.
        QCoreApplication::processEvents();
        const auto* column = view.findChild<QWidget*>(QStringLiteral("errorColumn"));
        QVERIFY(column);
        QVERIFY(column->width() <= ErrorView::kColumnWidth);
        // For width 300 the column must be at least qMin(kColumnWidth, 252) - 2 wide, so at most
        // 48 pixels narrower than the view with 2 of slack. For 1200 it keeps kColumnWidth. Its
        // centre may be off the view's by 2 pixels.
        QVERIFY(column->width() >= qMin(ErrorView::kColumnWidth, width - 48) - 2);
        QVERIFY(qAbs(column->geometry().center().x() - view.rect().center().x()) <= 2);
    }

    // A picked picture wider than asked comes back as a scaled JPEG; others as they are.
    void pickedImagesAreScaled_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("widthAfter");  // 0: the same file comes back
        QTest::newRow("wider") << 2000 << true << 1200;
        QTest::newRow("as wide") << 1200 << true << 0;
        QTest::newRow("not a picture") << 0 << false << 0;
    }
    void pickedImagesAreScaled() {
        QFETCH(int, width);
        QFETCH(bool, picture);
        QFETCH(int, widthAfter);
        // QTemporaryDir removes the source file and any scaled output when the test ends.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shelf.png"));
        // Either a real picture of the row's width, or a text file under the same .png name.
        if (picture) {
            QImage image(width, 300, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            QVERIFY(image.save(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        // 1200 is the largest width: the 2000-wide picture comes back 1200 wide, the one exactly
        // 1200 wide comes back as it is.
        const QString out = image_picker_dialog::scaledImage(path, dir.path(), 1200, 80);
        // widthAfter 0 means the original path comes back: for a picture no wider than 1200, and
        // for a file that does not read as an image.
        if (!widthAfter) {
            QCOMPARE(out, path);
            return;
        }
        // Otherwise a new .jpg is written, and its width is checked by reading it back.
        QVERIFY(out != path && out.endsWith(QStringLiteral(".jpg")));
        QCOMPARE(QImage(out).width(), widthAfter);
        QVERIFY(QFile::exists(path));  // the user's own file stays
    }

    void offlineBanner() {
        OfflineBanner banner(QStringLiteral("You're offline. Showing the last saved information."));
        QCOMPARE(banner.message(), QStringLiteral("You're offline. Showing the last saved information."));
        // The height comes from sizeHint so the grab holds the whole banner; (2, 2) reads its
        // background near the corner.
        banner.resize(600, banner.sizeHint().height());
        const QImage picture = banner.grab().toImage();
        QCOMPARE(hex(picture.pixelColor(2, 2)), QStringLiteral("#FFF4D6"));
        const auto labels = banner.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);  // the sign and the message
        // The message is the last label; its colour and 13-pixel size come from the style sheet,
        // hence the polishing helpers.
        QCOMPARE(hex(textColour(labels.last())), QStringLiteral("#8A5A00"));
        QCOMPARE(pixelSize(labels.last()), 13);
    }

    void iconBadgeTint() {
        IconBadge badge(kit::ui::Icon::Store, QColor(0x25, 0x63, 0xEB), 38);
        QCOMPARE(badge.size(), QSize(38, 38));
        const QImage picture = painted(&badge);
        // The corner stays clear (radius 0.3 x 38); inside the fill is the colour at 14 %.
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
        // (3, 19) is near the left edge at half height, below where the 11.4-pixel corner curve
        // ends. The fill's alpha is qRound(0.14 × 255) = qRound(35.7) = 36.
        const QColor fill = picture.pixelColor(3, 19);
        QCOMPARE(fill.alpha(), qRound(0.14 * 255));
    }

    // Zero and negative counts show no pill and are left out of the accessible name. Otherwise the
    // name joins title, subtitle and count with ", ".
    void menuTileBadgeAndLinkMark_data() {
        QTest::addColumn<std::optional<int>>("badge");
        QTest::addColumn<bool>("external");
        QTest::addColumn<QString>("pill");  // empty: no pill
        QTest::addColumn<QString>("name");
        QTest::newRow("no badge, chevron") << std::optional<int>() << false << QString() << QStringLiteral("Customers, People who buy");
        QTest::newRow("zero shows no pill") << std::optional<int>(0) << false << QString()
                                            << QStringLiteral("Customers, People who buy");
        QTest::newRow("negative shows no pill") << std::optional<int>(-2) << false << QString()
                                                << QStringLiteral("Customers, People who buy");
        QTest::newRow("one") << std::optional<int>(1) << false << QStringLiteral("1")
                             << QStringLiteral("Customers, People who buy, 1");
        QTest::newRow("many, external link") << std::optional<int>(128) << true << QStringLiteral("128")
                                             << QStringLiteral("Customers, People who buy, 128");
    }
    void menuTileBadgeAndLinkMark() {
        QFETCH(std::optional<int>, badge);
        QFETCH(bool, external);
        QFETCH(QString, pill);
        QFETCH(QString, name);
        int taps = 0;
        MenuTile tile(kit::ui::Icon::Person, QColor(0x25, 0x63, 0xEB), QStringLiteral("Customers"), QStringLiteral("People who buy"),
                      badge, external, [&taps] { ++taps; });
        if (pill.isEmpty()) {
            QVERIFY(!tile.badgePill());
        } else {
            QVERIFY(tile.badgePill());
            QCOMPARE(tile.badgePill()->text(), pill);
            // Polished before reading its colour, so the pill's style sheet text colour is in its
            // palette.
            tile.badgePill()->ensurePolished();
            QCOMPARE(hex(textColour(tile.badgePill())), QStringLiteral("#FFFFFF"));
        }
        // External tiles end in OpenInNew at 18 pixels, the others in ChevronRight at 22.
        QCOMPARE(tile.arrow(), external ? ui::Glyph(kit::ui::Icon::OpenInNew) : ui::Glyph(kit::ui::Icon::ChevronRight));
        QCOMPARE(tile.arrowSize(), external ? 18 : 22);
        QCOMPARE(accessibleName(tile.card()), name);
        QCOMPARE(QAccessible::queryAccessibleInterface(tile.card())->role(), QAccessible::Button);
        // The space key and a click each count as one tap on the card, hence 2.
        QTest::keyClick(tile.card(), Qt::Key_Space);
        tile.card()->click();
        QCOMPARE(taps, 2);
    }

    void activityTileColours_data() {
        QTest::addColumn<std::optional<bool>>("positive");
        // Empty expectations stand for scheme colours of the current theme, read again for each
        // theme inside the loop.
        QTest::addColumn<QString>("accent");   // empty: the theme's primary colour
        QTest::addColumn<QString>("amount");   // empty: the normal text colour
        QTest::newRow("money in") << std::optional<bool>(true) << QStringLiteral("#16A34A") << QStringLiteral("#16A34A");
        QTest::newRow("money out") << std::optional<bool>(false) << QStringLiteral("#DC2626") << QStringLiteral("#DC2626");
        QTest::newRow("neither") << std::optional<bool>() << QString() << QString();
    }
    void activityTileColours() {
        QFETCH(std::optional<bool>, positive);
        QFETCH(QString, accent);
        QFETCH(QString, amount);
        // Both themes run inside one test. The loop ends in dark, and init() puts light back
        // before the next test.
        for (const bool dark : {false, true}) {
            widgets_test::applyTheme(dark);
            const auto& scheme = ui::currentTheme().scheme;
            ActivityTile tile(kit::ui::Icon::ReceiptLong, QStringLiteral("INV-000123"), QStringLiteral("Today · Cash"),
                              QStringLiteral("₦12,500.00"), QStringLiteral("paid"), positive);
            const QString wantAccent = accent.isEmpty() ? hex(scheme.primary) : accent;
            const QString wantAmount = amount.isEmpty() ? hex(scheme.onSurface) : amount;
            QCOMPARE(hex(tile.accentColor()), wantAccent);
            QCOMPARE(hex(textColour(tile.amountText())), wantAmount);
            QCOMPARE(hex(textColour(tile.noteText())), hex(ui::secondaryTextColor()));
            // The note, "paid" here, is secondary text at 11 pixels whatever the direction.
            QCOMPARE(pixelSize(tile.noteText()), 11);
            // The circle: the accent at 12 % with the icon in the accent.
            tile.resize(400, tile.sizeHint().height());
            const QImage picture = tile.grab().toImage();
            // Four pixels in from the surface's left edge at half height, inside the accent
            // circle, mapped into the tile's coordinates to index the grab.
            const QPoint inCircle = tile.surface()->mapTo(&tile, QPoint(4, tile.surface()->height() / 2));
            const QColor under = tile.palette().color(QPalette::Window);
            const QColor seen = picture.pixelColor(inCircle);
            // The expected colour is the window colour blended 12 % toward the accent, channel by
            // channel. For example, a channel of 255 under an accent of 22 gives 255 + (22 - 255)
            // × 0.12 ≈ 227. A difference of 3 is allowed for rounding.
            const QColor want = QColor::fromRgbF(under.redF() + (tile.accentColor().redF() - under.redF()) * 0.12,
                                                 under.greenF() + (tile.accentColor().greenF() - under.greenF()) * 0.12,
                                                 under.blueF() + (tile.accentColor().blueF() - under.blueF()) * 0.12);
            QVERIFY2(std::abs(seen.red() - want.red()) <= 3 && std::abs(seen.green() - want.green()) <= 3 &&
                         std::abs(seen.blue() - want.blue()) <= 3,
                     qPrintable(hex(seen) + QStringLiteral(" vs ") + hex(want)));
        }
    }

    void activityTileParts() {
        // No amount, no note, an empty subtitle: just the title; no action: not a button.
        ActivityTile plain(kit::ui::Icon::Inventory2, QStringLiteral("Counted"), QString());
        QVERIFY(!plain.subtitleText());
        QVERIFY(!plain.amountText());
        QVERIFY(!qobject_cast<kit::ui::TapCard*>(plain.surface()));
        // The title is held to a single line.
        QCOMPARE(plain.titleText()->maxLines(), 1);

        int taps = 0;
        ActivityTile tappable(kit::ui::Icon::Inventory2, QStringLiteral("Sale"), QStringLiteral("Today"), QStringLiteral("₦5.00"),
                              std::nullopt, std::nullopt, [&taps] { ++taps; });
        // With an action the surface is a TapCard. Its accessible name joins title, subtitle and
        // amount, and a click reaches the callback.
        auto* card = qobject_cast<kit::ui::TapCard*>(tappable.surface());
        QVERIFY(card);
        QCOMPARE(accessibleName(card), QStringLiteral("Sale, Today, ₦5.00"));
        card->click();
        QCOMPARE(taps, 1);
    }

    void statCardSubText_data() {
        QTest::addColumn<std::optional<bool>>("up");
        QTest::addColumn<QString>("colour");  // empty: the label's colour
        QTest::newRow("up is green") << std::optional<bool>(true) << QStringLiteral("#16A34A");
        QTest::newRow("down is red") << std::optional<bool>(false) << QStringLiteral("#DC2626");
        QTest::newRow("no direction is muted like the label") << std::optional<bool>() << QString();
    }
    void statCardSubText() {
        QFETCH(std::optional<bool>, up);
        QFETCH(QString, colour);
        StatCard card(kit::ui::Icon::PointOfSale, QColor(0x16, 0xA3, 0x4A), QStringLiteral("Sales today"), QStringLiteral("₦48,200.00"),
                      QStringLiteral("+12% on yesterday"), up);
        // Without a direction the expected colour is whatever the label renders in, so no hex is
        // fixed for that row. subColor() must agree with the drawn colour in every row.
        const QString want = colour.isEmpty() ? hex(textColour(card.labelText())) : colour;
        QCOMPARE(hex(textColour(card.subText())), want);
        QCOMPARE(hex(card.subColor()), want);
        QCOMPARE(pixelSize(card.subText()), 12);
        QCOMPARE(pixelSize(card.labelText()), 12);
        QCOMPARE(pixelSize(card.valueText()), 17);
        // The value is drawn at 17 pixels, ExtraBold.
        QCOMPARE(card.valueText()->font().weight(), QFont::ExtraBold);
    }

    void statCardsOfARowAreEquallyHigh() {
        StatCard withSub(kit::ui::Icon::PointOfSale, Qt::darkGreen, QStringLiteral("Sales"), QStringLiteral("12"),
                         QStringLiteral("+3"), true);
        StatCard withoutSub(kit::ui::Icon::PointOfSale, Qt::darkGreen, QStringLiteral("Sales"), QStringLiteral("12"));
        // A card without sub text keeps an empty sub label and the same height hint as one with
        // it, so cards in a row line up.
        QCOMPARE(withoutSub.sizeHint().height(), withSub.sizeHint().height());
        QVERIFY(withoutSub.subText()->text().isEmpty());
        // Not tappable without an action; with one the whole card is a button named by its texts.
        QVERIFY(!qobject_cast<kit::ui::TapCard*>(withoutSub.surface()));
        int taps = 0;
        StatCard tappable(kit::ui::Icon::PointOfSale, Qt::darkGreen, QStringLiteral("Sales"), QStringLiteral("12"),
                          QStringLiteral("+3"), true, [&taps] { ++taps; });
        auto* button = qobject_cast<kit::ui::TapCard*>(tappable.surface());
        QVERIFY(button);
        QCOMPARE(accessibleName(button), QStringLiteral("Sales, 12, +3"));
        // Return activates the card like a click.
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(taps, 1);
    }

    // A value too long for the card is drawn smaller rather than widening it.
    void statCardValueShrinksToFit() {
        StatCard card(kit::ui::Icon::PointOfSale, Qt::darkGreen, QStringLiteral("Stock value"),
                      QStringLiteral("₦1,234,567,890,123.45"));
        // A minimum width hint under 120 shows the long value does not set the card's minimum
        // width.
        QVERIFY(card.minimumSizeHint().width() < 120);
        card.resize(120, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QImage picture = card.grab().toImage();
        // Ink of the value reaches the right end of its box but not past the card's padding.
        QLabel* value = card.valueText();
        // The value label's box in card coordinates, to index the grab.
        const QRect box(value->mapTo(&card, QPoint(0, 0)), value->size());
        bool inkNearEnd = false;
        // Scans the rightmost 9 columns of the box for a pixel with lightness under 128, which
        // counts as the value's ink on the light card.
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.right() - 8; x <= box.right(); ++x) {
                if (picture.pixelColor(x, y).lightness() < 128) inkNearEnd = true;
            }
        }
        QVERIFY(inkNearEnd);
    }

    void sectionCardHeader() {
        int actions = 0;
        SectionCard card(QStringLiteral("Needs your attention"), QStringLiteral("Open"), [&actions] { ++actions; }, new QLabel(QStringLiteral("body")));
        QCOMPARE(card.titleLabel()->text(), QStringLiteral("Needs your attention"));
        // The title is 16 pixels and the action uses the theme's primary colour; a click on it
        // calls the action once.
        QCOMPARE(pixelSize(card.titleLabel()), 16);
        QCOMPARE(card.actionButton()->text(), QStringLiteral("Open"));
        QCOMPARE(hex(textColour(card.actionButton())), hex(ui::currentTheme().scheme.primary));
        card.actionButton()->click();
        QCOMPARE(actions, 1);
        // The frame has a 20-pixel radius and the card colour; the card's own layout has a
        // 14-pixel bottom margin.
        QCOMPARE(card.frame()->radius(), 20.0);
        QCOMPARE(card.frame()->background(), ui::cardColor());
        QCOMPARE(card.layout()->contentsMargins().bottom(), 14);
        // The body is reparented into the frame, not kept on the card itself.
        QCOMPARE(card.child()->parentWidget(), card.frame());

        // A "&" in the action's label is shown, not taken as a shortcut.
        SectionCard amp(QStringLiteral("Items"), QStringLiteral("Add & scan"), [] {}, new QWidget);
        // The accessible name keeps the "&", so it is not taken as a mnemonic marker.
        QCOMPARE(accessibleName(amp.actionButton()), QStringLiteral("Add & scan"));

        // Given only a body, the card has no header at all: both accessors are null.
        SectionCard bare(new QLabel(QStringLiteral("body")));
        QVERIFY(!bare.titleLabel());
        QVERIFY(!bare.actionButton());
    }

    // The card colour is white in light and surface-container-high in dark; cards follow a change.
    void cardsFollowTheTheme() {
        // Both cards are built in light before the switch, so the dark checks show that existing
        // cards follow a theme change.
        SectionCard card(QStringLiteral("Title"), std::nullopt, {}, new QWidget);
        StatCard stat(kit::ui::Icon::Store, Qt::blue, QStringLiteral("Label"), QStringLiteral("1"));
        QCOMPARE(hex(ui::cardColor()), QStringLiteral("#FFFFFF"));
        QCOMPARE(card.frame()->background(), QColor(Qt::white));
        widgets_test::applyTheme(true);
        const auto& dark = ui::currentTheme();
        QCOMPARE(ui::cardColor(), dark.scheme.surfaceContainerHigh);
        QCOMPARE(card.frame()->background(), dark.scheme.surfaceContainerHigh);
        QCOMPARE(hex(textColour(card.titleLabel())), hex(dark.scheme.onSurface));
        QCOMPARE(hex(textColour(stat.labelText())), hex(dark.scheme.onSurfaceVariant));
        QCOMPARE(card.frame()->border(), dark.thinBorderColor);
    }

    void productThumbPlaceholderWithoutRequest() {
        kit_test::FakeService service;
        AppContext app(service.url());
        // Both no address and an empty address leave the thumb Empty, painted as the placeholder.
        for (const auto& address : {std::optional<QString>(), std::optional<QString>(QString())}) {
            ProductThumb thumb(app.container, address, 44);
            QCOMPARE(thumb.size(), QSize(44, 44));
            QCOMPARE(thumb.state(), kit::ui::ImageView::State::Empty);
            // The placeholder: surface-container-highest with the box sign.
            const QImage picture = painted(&thumb);
            QCOMPARE(hex(picture.pixelColor(22, 4)), hex(ui::currentTheme().scheme.surfaceContainerHighest));
            QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);  // the rounded corner
        }
        // settle lets any queued work run before connections are counted; zero accepted shows no
        // request was made.
        kit_test::settle();
        QCOMPARE(service.connectionsAccepted(), 0);
    }

    void productThumbLoadsThroughDeviceUrl() {
        kit_test::FakeService service;
        service.on("GET", u"/storage/p.png"_qs, kit_test::Answer::raw(200, widgets_test::pngOf({64, 64}, QColor(0xE1, 0x1D, 0x48)), "image/png"));
        AppContext app(service.url());
        // The service names the picture on localhost; it is fetched from the service's host.
        const QString named = QStringLiteral("http://localhost:%1/storage/p.png").arg(service.port());
        // The cache is cleared so this load goes over the network to the service.
        kit::ui::ImageLoader::shared().clearCache();
        ProductThumb thumb(app.container, named, 64);
        // deviceUrl has turned the localhost address into one on the service's host before
        // loading.
        QCOMPARE(thumb.url().host(), QUrl(service.url()).host());
        QVERIFY(kit_test::pumpUntil([&] { return thumb.state() == kit::ui::ImageView::State::Loaded; }));

        // The service has no answer for this path, so the thumb ends Failed and keeps the
        // placeholder colour.
        ProductThumb missing(app.container, QStringLiteral("%1/storage/none.png").arg(service.url()), 64);
        QVERIFY(kit_test::pumpUntil([&] { return missing.state() == kit::ui::ImageView::State::Failed; }));
        const QImage picture = missing.grab().toImage();
        QCOMPARE(hex(picture.pixelColor(32, 4)), hex(ui::currentTheme().scheme.surfaceContainerHighest));
    }

    void brandLogoSources() {
        kit_test::FakeService service;
        service.on("GET", u"/logo.png"_qs, kit_test::Answer::raw(200, widgets_test::pngOf({300, 100}, QColor(0x14, 0x63, 0xE6)), "image/png"));
        AppContext app(service.url());
        kit::ui::ImageLoader::shared().clearCache();

        // Nothing named: the built-in picture of the variant, scaled to the height.
        BrandLogo light(app.container, false, 40);
        BrandLogo onDark(app.container, true, 40);
        QCOMPARE(light.source(), BrandLogo::Source::BuiltIn);
        QVERIFY(!light.image().isNull());
        QCOMPARE(light.image(), QImage(assets::path(BrandLogo::kLogoAsset)));
        QCOMPARE(onDark.image(), QImage(assets::path(BrandLogo::kLogoOnDarkAsset)));
        QCOMPARE(light.sizeHint().height(), 40);
        // The built-in picture is scaled to height 40, and its width follows the picture's aspect
        // ratio.
        QCOMPARE(light.sizeHint().width(), qRound(40.0 * light.image().width() / light.image().height()));

        // The platform names a logo for dark backgrounds only: the other variant stays built in.
        Platform platform = Platform::defaults();
        platform.name = QStringLiteral("Shoprite Cloud");
        platform.logoDarkUrl = service.url() + QStringLiteral("/logo.png");
        // Replacing the platform value notifies the logos. onDark starts Loading with a width hint
        // of 0 until the picture arrives, while light keeps its built-in picture.
        app.container.notifier(providers::platformProvider).replace(platform);
        QCOMPARE(onDark.source(), BrandLogo::Source::Loading);
        QCOMPARE(onDark.sizeHint(), QSize(0, 40));
        QVERIFY(kit_test::pumpUntil([&] { return onDark.source() == BrandLogo::Source::Network; }));
        // The served 300 by 100 picture at height 40 is 120 wide.
        QCOMPARE(onDark.sizeHint(), QSize(120, 40));
        // The loaded logo is reported as a graphic named after the platform's name.
        QCOMPARE(accessibleName(&onDark), QStringLiteral("Shoprite Cloud"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&onDark)->role(), QAccessible::Graphic);
        QCOMPARE(light.source(), BrandLogo::Source::BuiltIn);

        // A logo that cannot be loaded falls back to the built-in one.
        platform.logoUrl = service.url() + QStringLiteral("/missing.png");
        app.container.notifier(providers::platformProvider).replace(platform);
        // A failed load ends BuiltIn but with the address kept, which tells it apart from a logo
        // with no address.
        QVERIFY(kit_test::pumpUntil([&] { return light.source() == BrandLogo::Source::BuiltIn && !light.address().isEmpty(); }));
        QCOMPARE(light.image(), QImage(assets::path(BrandLogo::kLogoAsset)));
    }
};

class DialogDisposingTest : public QObject {
    Q_OBJECT
private slots:
    void answersFirstThenReleasesInOrder_data() {
        QTest::addColumn<bool>("dismiss");
        QTest::newRow("answered") << false;
        QTest::newRow("dismissed") << true;
    }
    void answersFirstThenReleasesInOrder() {
        QFETCH(bool, dismiss);
        kit_test::FakeClock clock;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* host = new kit::OverlayHost(&window);
        layout->addWidget(host);
        auto* page = new QWidget;
        host->resetTo(page);
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList gone;
        auto* content = new QWidget;
        auto* first = new Tracked(QStringLiteral("first"), &gone);
        auto* second = new Tracked(QStringLiteral("second"), &gone);
        // One of them is a child of the content: it is released once, not twice.
        auto* child = new Tracked(QStringLiteral("child"), &gone);
        child->setParent(content);
        // The objects to release are given in the order first, second, child; after 200 ms of the
        // fake clock the modal exists around the content.
        auto task = common::showDialogDisposing<int>(page, content, {first, second, child});
        clock.advance(200);
        QVERIFY(kit::Modal::of(content));

        std::optional<int> answer;
        bool finished = false;
        // A coroutine lambda takes the task and writes the answer and a flag when it finishes.
        // QCoro tasks start running as soon as they are called, and waiter keeps this one alive to
        // the end of the test.
        auto waiter = [](QCoro::Task<std::optional<int>> t, std::optional<int>* out, bool* done) -> QCoro::Task<> {
            *out = co_await std::move(t);
            *done = true;
        }(std::move(task), &answer, &finished);
        if (dismiss) {
            kit::Modal::of(content)->dismiss();
        } else {
            kit::Modal::of(content)->answer(7);
        }
        QVERIFY(kit_test::pumpUntil([&] { return finished; }));
        // Answering gives 7; dismissing gives an empty optional.
        QCOMPARE(answer, dismiss ? std::optional<int>() : std::optional<int>(7));
        // The answer is in; the dialog is still leaving, so nothing has been released.
        QVERIFY(gone.isEmpty());
        // 400 ms more lets the leaving transition end; the deferred deletions and settle then run
        // the releases.
        clock.advance(400);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kit_test::settle();
        // Three names and no fourth: child is released only once, though it was listed and is also
        // owned by content. first and second go in the order they were listed; child's position is
        // not fixed.
        QCOMPARE(gone.size(), 3);
        QCOMPARE(gone.mid(0, 2), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QVERIFY(gone.contains(QStringLiteral("child")));
    }

    // With no window to show it in, the answer is none and everything is released at once.
    void nothingToShowIn() {
        QStringList gone;
        auto* content = new QWidget;
        // With a null parent the task finishes at once with no answer, and the listed object is
        // already gone by the time it is awaited.
        auto task = common::showDialogDisposing<int>(nullptr, content, {new Tracked(QStringLiteral("only"), &gone)});
        QCOMPARE(kit_test::await(std::move(task)), std::optional<int>());
        QCOMPARE(gone, QStringList{QStringLiteral("only")});
    }
};

MOXA_TEST(DeviceUrlTest);
MOXA_TEST(ComponentsTest);
MOXA_TEST(DialogDisposingTest);
#include "tst_widgets.moc"
