// Pictures of the shared components, a dialog and a sheet, in light and dark, written to the test
// output folder for a person to look at.
#include "app/widgets/activity_tile.h"
#include "app/core/assets.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/common.h"
#include "app/widgets/error_view.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/offline_banner.h"
#include "app/widgets/product_thumb.h"
#include "app/widgets/section_card.h"
#include "app/widgets/stat_card.h"
#include "app/widgets/ui.h"
#include "await.h"
#include "fake_clock.h"
#include "kit/json/read.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/image_loader.h"
#include "snapshot.h"
#include "test_registry.h"
#include "widgets_fixture.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using widgets_test::AppContext;

namespace {

// Accent colours for the gallery's tiles and cards and for the branch sheet; they change only how
// the pictures look.
const QColor kBlue(0x25, 0x63, 0xEB);
const QColor kGreen(0x16, 0xA3, 0x4A);
const QColor kAmber(0xD9, 0x77, 0x06);
const QColor kPurple(0x7C, 0x3A, 0xED);

// Stacks the widgets top to bottom with no margins. The layout reparents each widget to the
// returned box, so the box owns them and the caller owns the box.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing = 0) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets) layout->addWidget(w);
    return box;
}

// The same as column() but side by side, with 12 pixels between widgets unless told otherwise.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 12) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets) layout->addWidget(w);
    return box;
}

// Fixes the height and returns the same widget, so the call can sit inline in column(); the two
// error cards get 300 pixels this way.
QWidget* withHeight(QWidget* w, int height) {
    w->setFixedHeight(height);
    return w;
}

// Every shared component on one page.
class Gallery : public QWidget {
public:
    // Builds the page in one pass: the offline banner on top, then a two-column grid whose columns
    // stretch equally. The left column holds section cards of menu tiles, activity rows and an
    // error; the right one holds the stat cards, a card of avatars, thumbs and logos, and a second
    // error. container and pictureBase are used only by the thumbs and logos, which load through
    // them.
    Gallery(kit::Container& container, const QString& pictureBase) {
        // The role property lets a style sheet rule pick out the page; WA_StyledBackground is
        // needed for a plain QWidget to paint a style sheet background at all.
        setProperty("role", QStringLiteral("page"));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new OfflineBanner(QStringLiteral("You're offline. Showing the last saved information.")));

        auto* grid = new QGridLayout;
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setHorizontalSpacing(20);
        grid->setVerticalSpacing(0);
        // Stretch 1 gives the grid all the height left below the banner.
        layout->addLayout(grid, 1);

        // One tile for each variant: a subtitle with a count, neither subtitle nor count, an
        // external link, and a three-digit count.
        auto* menu = column({
            new MenuTile(kit::ui::Icon::Inventory2, kBlue, QStringLiteral("Stock approvals"), QStringLiteral("Adjustments and transfers waiting for you"), 3, false, [] {}),
            new MenuTile(kit::ui::Icon::Person, kPurple, QStringLiteral("Customers"), std::nullopt, std::nullopt, false, [] {}),
            new MenuTile(kit::ui::Icon::Dashboard, kAmber, QStringLiteral("Business settings"), QStringLiteral("Opens in your browser"), std::nullopt, true, [] {}),
            new MenuTile(kit::ui::Icon::Notifications, kGreen, QStringLiteral("Notifications"), std::nullopt, 128, false, [] {}),
        });
        // Rows with a note and an action, a title long enough to be cut, no action, and a bare
        // title whose subtitle is an empty string.
        auto* activity = column({
            new ActivityTile(kit::ui::Icon::ReceiptLong, QStringLiteral("INV-000123"), QStringLiteral("Today, 9:41 AM · Cash"),
                             QStringLiteral("₦12,500.00"), QStringLiteral("paid"), true, [] {}),
            new ActivityTile(kit::ui::Icon::Remove, QStringLiteral("Stock adjustment for a very long product name that is cut at the end"),
                             QStringLiteral("Damaged · Main branch"), QStringLiteral("-4 pcs"), std::nullopt, false),
            new ActivityTile(kit::ui::Icon::Store, QStringLiteral("Transfer to Lekki"), QStringLiteral("Requested 12 · sent 10"),
                             QStringLiteral("10 pcs"), QStringLiteral("received")),
            new ActivityTile(kit::ui::Icon::Info, QStringLiteral("Counted without a subtitle"), QString()),
        });
        // The last card holds an ErrorView for an ApiException built from a message alone, the
        // offline case in errorViewTitles; withHeight gives it room to show.
        auto* left = column({
            new SectionCard(QStringLiteral("Needs your attention"), QStringLiteral("Open"), [] {}, menu),
            new SectionCard(QStringLiteral("Recent activity"), std::nullopt, {}, activity),
            withHeight(new SectionCard(new ErrorView(std::make_exception_ptr(ApiException(QStringLiteral(
                                                         "No connection to the server. Check your internet connection and try again."))),
                                                     [] {})),
                       300),
        });

        // Four stat cards in one row with equal stretch. The third has a long value and the fourth
        // has neither sub text nor direction.
        auto* stats = new QGridLayout;
        stats->setSpacing(12);
        stats->addWidget(new StatCard(kit::ui::Icon::PointOfSale, kGreen, QStringLiteral("Sales today"), QStringLiteral("₦48,200.00"),
                                      QStringLiteral("+12% on yesterday"), true, [] {}),
                         0, 0);
        stats->addWidget(new StatCard(kit::ui::Icon::ReceiptLong, kBlue, QStringLiteral("Receipts"), QStringLiteral("37"),
                                      QStringLiteral("-3 on yesterday"), false),
                         0, 1);
        stats->addWidget(new StatCard(kit::ui::Icon::Inventory2, kAmber, QStringLiteral("Stock value at cost price"),
                                      QStringLiteral("₦1,234,567,890.45"), QStringLiteral("12 branches")),
                         0, 2);
        stats->addWidget(new StatCard(kit::ui::Icon::Warning, kPurple, QStringLiteral("Low stock"), QStringLiteral("8")), 0, 3);
        for (int c = 0; c < 4; ++c) stats->setColumnStretch(c, 1);
        auto* statBox = new QWidget;
        statBox->setLayout(stats);

        // Avatars at several radii, including one letter, a sign and an empty text. The spacer
        // keeps them packed to the left instead of spread over the row.
        auto* avatars = row({new InitialsAvatar(QStringLiteral("AL"), 20), new InitialsAvatar(QStringLiteral("JD"), 20),
                             new InitialsAvatar(QStringLiteral("?"), 20), new InitialsAvatar(QStringLiteral("MO"), 22),
                             new InitialsAvatar(QStringLiteral("K"), 16), new InitialsAvatar(QString(), 20)});
        avatars->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
        // Thumbs with no address, the picture the test's service serves, an address the service
        // has no answer for, and an empty text, at three sizes.
        auto* thumbs = row({new ProductThumb(container, std::nullopt, 44), new ProductThumb(container, pictureBase + "/p.png", 64),
                            new ProductThumb(container, pictureBase + "/missing.png", 64), new ProductThumb(container, QString(), 120)});
        thumbs->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
        // This logo follows the theme: the dark-background variant in dark, the other one in
        // light.
        auto* logos = row({new BrandLogo(container, ui::currentTheme().isDark(), 40)});
        logos->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
        // The brand strip always shows the dark-background variant, on the theme's brand colour
        // inside a card with 12-pixel corners.
        auto* brandStrip = new ui::CardFrame;
        brandStrip->setBackground(ui::currentTheme().brandColor);
        brandStrip->setRadius(12);
        auto* stripLayout = new QHBoxLayout(brandStrip);
        stripLayout->setContentsMargins(16, 12, 16, 12);
        stripLayout->addWidget(new BrandLogo(container, true, 40));
        stripLayout->addStretch();

        auto* right = column({
            statBox,
            new QWidget,  // the gap that StatCard leaves to its row
            new SectionCard(QStringLiteral("People and pictures"), std::nullopt, {}, column({avatars, thumbs, logos, brandStrip}, 14)),
            withHeight(new SectionCard(new ErrorView(std::make_exception_ptr(ApiException(QStringLiteral("Branch is closed."), 500)), [] {})),
                       300),
        });
        // Spacing is set after column() because column() defaults to none.
        right->layout()->setSpacing(14);
        // Qt::AlignTop keeps each column at its own height at the top instead of stretching it
        // over the grid's row.
        grid->addWidget(left, 0, 0, Qt::AlignTop);
        grid->addWidget(right, 0, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }
};

// The content of a sample question with a field and two buttons.
QWidget* serverAddressForm() {
    // The minimum width keeps the dialog at least 420 pixels wide in the picture, whatever the
    // field's own hint.
    auto* form = new QWidget;
    form->setWindowTitle(QStringLiteral("Server address"));
    form->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Server address"));
    // Title at 22 pixels in the theme's onSurface colour, so it changes with light and dark.
    ui::setTextStyle(title, 22, QFont::Normal, ui::currentTheme().scheme.onSurface);
    layout->addWidget(title);
    auto* field = new QLineEdit(QStringLiteral("https://app.moxalune.com"));
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel")));
    buttons->addWidget(new QPushButton(QStringLiteral("Save")));
    layout->addLayout(buttons);
    return form;
}

QWidget* branchSheet() {
    auto* sheet = new QWidget;
    sheet->setWindowTitle(QStringLiteral("Work in branch"));
    // components() finds the sheet again by this object name when it dismisses it.
    sheet->setObjectName(QStringLiteral("branchSheet"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 8, 20, 20);
    auto* title = new QLabel(QStringLiteral("Work in branch"));
    ui::setTextStyle(title, 18, QFont::Bold, ui::currentTheme().scheme.onSurface);
    layout->addWidget(title);
    layout->addWidget(new MenuTile(kit::ui::Icon::Store, kBlue, QStringLiteral("Main branch"), QStringLiteral("Ikeja · main"), std::nullopt, false, [] {}));
    // The count of 2 shows a badge pill in the sheet's picture; the other two tiles have none.
    layout->addWidget(new MenuTile(kit::ui::Icon::Store, kGreen, QStringLiteral("Lekki"), QStringLiteral("Store"), 2, false, [] {}));
    layout->addWidget(new MenuTile(kit::ui::Icon::Store, kAmber, QStringLiteral("Warehouse"), std::nullopt, std::nullopt, false, [] {}));
    return sheet;
}

}  // namespace

class SnapshotsTest : public QObject {
    Q_OBJECT
private slots:
    // Every row needs useBundleData to succeed; a failing QVERIFY in initTestCase stops the whole
    // class.
    void initTestCase() { QVERIFY(widgets_test::useBundleData()); }
    // Leaves the light theme for whatever runs after this class.
    void cleanupTestCase() { widgets_test::applyTheme(false); }

    // Each row builds everything anew under its theme, and its name goes into the pictures' file
    // names through suffix.
    void components_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void components() {
        QFETCH(bool, dark);
        widgets_test::applyTheme(dark);
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        kit_test::FakeService service;
        // The service answers /p.png with a 96-pixel PNG from pngOf. The gallery's /missing.png
        // has no answer, so that thumb ends up failed.
        service.on("GET", u"/p.png"_qs, kit_test::Answer::raw(200, widgets_test::pngOf({96, 96}, QColor(0xE1, 0x1D, 0x48)), "image/png"));
        AppContext app(service.url());
        // Each row starts with an empty shared image cache, so the thumbs are fetched while it
        // runs.
        kit::ui::ImageLoader::shared().clearCache();

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The dialog and sheet later show over the gallery inside this OverlayHost; resetTo makes
        // the gallery its page.
        auto* host = new kit::OverlayHost(&window);
        layout->addWidget(host);
        auto* gallery = new Gallery(app.container, service.url());
        host->resetTo(gallery);
        window.resize(1200, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The picture is taken only once no thumb is still Loading, so each shows its loaded,
        // failed or empty state. pumpUntil returns false if that never happens, and the test
        // fails.
        auto thumbs = gallery->findChildren<ProductThumb*>();
        QVERIFY(kit_test::pumpUntil([&] {
            for (auto* thumb : thumbs)
                if (thumb->state() == kit::ui::ImageView::State::Loading) return false;
            return true;
        }));
        // An empty result from snapshot counts as a failure; the same holds for the dialog and
        // sheet pictures below.
        QVERIFY(!kit_test::snapshot(&window, {1200, 1000}, QStringLiteral("widgets_components_") + suffix).isEmpty());

        {
            // The fake clock drives the dialog's and sheet's transitions, so advance() takes them
            // to their end without real waiting.
            kit_test::FakeClock clock;
            auto* field = new QObject;  // stands for what a dialog's fields need; released after it closes
            // showDialogDisposing takes the form and the objects to release with the dialog; here
            // field stands in for those objects.
            auto dialog = common::showDialogDisposing<QString>(gallery, serverAddressForm(), {field});
            clock.advance(300);
            QVERIFY(!kit_test::snapshot(&window, {1200, 1000}, QStringLiteral("widgets_dialog_") + suffix).isEmpty());
            // The modal is reached through a widget inside it. Dismissing gives no answer, so the
            // awaited task yields an empty optional.
            kit::Modal::of(window.findChild<QLineEdit*>())->dismiss();
            clock.advance(300);
            QCOMPARE(kit_test::await(std::move(dialog)), std::optional<QString>());

            // The sheet goes the same way: it opens over the gallery, is pictured after its 400 ms
            // transition, and is dismissed without an answer.
            auto sheet = kit::showSheet<int>(gallery, branchSheet());
            clock.advance(400);
            QVERIFY(!kit_test::snapshot(&window, {1200, 1000}, QStringLiteral("widgets_sheet_") + suffix).isEmpty());
            kit::Modal::of(window.findChild<QWidget*>(QStringLiteral("branchSheet")))->dismiss();
            clock.advance(400);
            QCOMPARE(kit_test::await(std::move(sheet)), std::optional<int>());
        }
        // Runs the pending deleteLater deletions, such as the released field, before the row's
        // window, service and context go out of scope.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The lock screen's picture loads, and a reduced copy is written for a person to look at.
    void lockBackground() {
        // Reads the committed picture through assets::path; a null image means the file is missing
        // or unreadable.
        const QImage picture(assets::path(QStringLiteral("assets/brand/lock-background.jpg")));
        QVERIFY(!picture.isNull());
        // make_brand_assets draws this picture 1920 wide, so anything narrower is not its output.
        QVERIFY(picture.width() >= 1920);
        QLabel view;
        // KeepAspectRatioByExpanding covers at least 960 by 600; for the generated 1920 by 1200
        // that is exactly half size.
        view.setPixmap(QPixmap::fromImage(picture.scaled(960, 600, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        QVERIFY(!kit_test::snapshot(&view, {960, 600}, QStringLiteral("widgets_lock_background")).isEmpty());
    }
};

MOXA_TEST(SnapshotsTest);
#include "tst_snapshots.moc"
