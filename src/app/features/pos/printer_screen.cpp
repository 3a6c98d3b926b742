/*
 * Edits the till's receipt-printer settings (paper width, print mode, print style, automatic
 * printing, cash drawer, receipt logo and the installed printer that gets receipts) and sends a
 * test receipt. The constructor builds every control once. render() copies the stored settings
 * from printerProvider back into them with their signals blocked. Each change a user makes goes
 * through saveChange and save to the provider's change(). renderTiles rebuilds the logo tiles from
 * the session's business, and a tapped tile runs chooseLogo: the service first, then a session
 * refresh, then a till reload. askPrinters loads the installed printers into the Printers view,
 * which draws them through printerRows; tapping a row stores its address and name.
 */
#include "app/features/pos/printer_screen.h"

#include "app/core/api_client.h"
#include "app/core/assets.h"
#include "app/core/auth_controller.h"
#include "app/core/business_client.h"
#include "app/core/providers.h"
#include "app/models/session.h"
#include "app/pos/pos_controller.h"
#include "app/screens/page_frame.h"
#include "app/widgets/common.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/clock.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/flow_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/image_view.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/segmented_choice.h"
#include "kit/ui/tap_card.h"
#include "kit/ui/toggle_switch.h"
#include "platform/desktop_words.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each tile's fixed width. A built-in preview is scaled to fit 20 px less than this (76 px) by
// kLogoPreviewHeight (56 px), times the device pixel ratio.
constexpr int kLogoTileWidth = 96;
constexpr int kLogoPreviewHeight = 56;
constexpr char32_t kLogoUploadGlyph = 0xf09b;   // "upload"

// key is the value compared with business.receiptLogo and sent to the service; label is shown
// under the tile and in the confirmation toast. Tiles appear in the order of kReceiptLogoChoices.
struct ReceiptLogoChoice {
    const char* key;
    const char* label;
};
constexpr ReceiptLogoChoice kReceiptLogoChoices[] = {
    {"auto", "Business logo"}, {"cart-1", "Classic cart"},    {"cart-2", "Outline cart"}, {"cart-3", "Fast cart"},
    {"cart-4", "Cart with goods"}, {"cart-5", "Basket"},      {"cart-6", "Shopping bag"}, {"cart-7", "Cart badge"},
    {"cart-8", "Shop front"},  {"upload", "My own logo"},     {"none", "No logo"},
};

// A linear search of kReceiptLogoChoices. An unknown key comes back unchanged, so the toast still
// names something.
QString receiptLogoLabel(const QString& key) {
    for (const ReceiptLogoChoice& c : kReceiptLogoChoices)
        if (key == QLatin1StringView(c.key)) return QString::fromLatin1(c.label);
    return key;
}

QLabel* printerHint(const QString& text, QWidget* parent) { return ui::textLabel(text, 12, QFont::Normal, parent, true); }

QLabel* printerHeading(const QString& text, QWidget* parent) { return ui::textLabel(text, 15, QFont::Bold, parent); }

// Segments are added in the order of labels. The connected lambdas in the constructor and the
// index mapping in render() rely on that order, so reordering labels means changing both.
kit::ui::SegmentedChoice* printerChoice(const QString& objectName, const QString& name, const QStringList& labels, QWidget* parent) {
    auto* choice = new kit::ui::SegmentedChoice(parent);
    choice->setObjectName(objectName);
    choice->setAccessibleName(name);
    for (const QString& label : labels) choice->addSegment(label);
    return choice;
}

// A logo choice: its preview above its label; the current one has a thicker border in the primary
// colour on a tinted background.
class ReceiptLogoTile final : public kit::ui::TapCard {
public:
    // The current tile gets a transparent border because paintEvent draws its own thicker one;
    // other tiles use the thin border colour on the card colour.
    ReceiptLogoTile(bool current, QWidget* parent) : kit::ui::TapCard(parent), current_(current) {
        const auto& scheme = ui::currentTheme().scheme;
        setFixedWidth(kLogoTileWidth);
        setRadius(12);
        setBackground(current ? ui::withOpacity(scheme.primary, 0.10) : ui::cardColor());
        setBorder(current ? QColor(Qt::transparent) : ui::thinBorderColor());
    }
    bool isCurrent() const { return current_; }

protected:
    // Drawn after the card itself so the ring lies on top. The rect is inset by 1 px so the 2 px
    // pen stays inside the widget, and the radius is 11 (one less than the card's 12) so the ring
    // follows the rounded corner.
    void paintEvent(QPaintEvent* event) override {
        kit::ui::TapCard::paintEvent(event);
        if (!current_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::currentTheme().scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }

private:
    bool current_;
};

}  // namespace

// Controls are added top to bottom in the order they appear. Until render() runs they sit at their
// default index. Each connect saves only what a user changes, because render() blocks these
// signals while it sets stored values.
PrinterScreen::PrinterScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("PrinterScreen"));
    setWindowTitle(QStringLiteral("Receipt printer"));
    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("Receipt printer"));
    QVBoxLayout* column = frame.column;
    column->setSpacing(8);
    QWidget* host = column->parentWidget();

    column->addSpacing(8);
    column->addWidget(printerHeading(QStringLiteral("Paper width"), host));
    // Index 0 stores "58mm" and index 1 stores "80mm"; render() maps "58mm" back to 0 and any
    // other value to 1.
    paper_ = printerChoice(QStringLiteral("paperChoice"), QStringLiteral("Paper width"), {QStringLiteral("58 mm"), QStringLiteral("80 mm")}, host);
    column->addWidget(paper_, 0, Qt::AlignLeft);
    connect(paper_, &kit::ui::SegmentedChoice::currentIndexChanged, this, [this](int index) {
        saveChange({.paper = index == 0 ? QStringLiteral("58mm") : QStringLiteral("80mm")});
    });

    column->addSpacing(12);
    column->addWidget(printerHeading(QStringLiteral("How to print"), host));
    mode_ = printerChoice(QStringLiteral("modeChoice"), QStringLiteral("How to print"), {QStringLiteral("Receipt printer"), QStringLiteral("Any printer")}, host);
    column->addWidget(mode_, 0, Qt::AlignLeft);
    modeHint_ = printerHint(QString(), host);
    modeHint_->setObjectName(QStringLiteral("modeHint"));
    column->addWidget(modeHint_);
    // "escpos" or "driver". In driver mode render() hides the style and drawer sections, since
    // they only apply to ESC/POS printing.
    connect(mode_, &kit::ui::SegmentedChoice::currentIndexChanged, this, [this](int index) {
        saveChange({.mode = index == 0 ? QStringLiteral("escpos") : QStringLiteral("driver")});
    });

    styleSection_ = new QWidget(host);
    auto* styleLayout = new QVBoxLayout(styleSection_);
    styleLayout->setContentsMargins(0, 12, 0, 0);
    styleLayout->setSpacing(8);
    styleLayout->addWidget(printerHeading(QStringLiteral("Print style"), styleSection_));
    style_ = printerChoice(QStringLiteral("styleChoice"), QStringLiteral("Print style"), {QStringLiteral("Fast"), QStringLiteral("Picture"), QStringLiteral("Text")},
                           styleSection_);
    styleLayout->addWidget(style_, 0, Qt::AlignLeft);
    styleHint_ = printerHint(QString(), styleSection_);
    styleHint_->setObjectName(QStringLiteral("styleHint"));
    styleLayout->addWidget(styleHint_);
    column->addWidget(styleSection_);
    connect(style_, &kit::ui::SegmentedChoice::currentIndexChanged, this, [this](int index) {
        // qBound keeps the index within 0..2, so an index of -1 stores "fast" instead of reading
        // outside the array.
        static const QString styles[] = {QStringLiteral("fast"), QStringLiteral("picture"), QStringLiteral("text")};
        saveChange({.style = styles[qBound(0, index, 2)]});
    });

    column->addSpacing(12);
    column->addWidget(printerHeading(QStringLiteral("Logo on receipts"), host));
    column->addWidget(printerHint(QStringLiteral("The same choice as Settings → Receipt printer on the web. Upload your own logo there."), host));
    // A wrapping row of logo tiles that renderTiles clears and refills.
    tiles_ = new QWidget(host);
    tiles_->setObjectName(QStringLiteral("logoTiles"));
    tilesLayout_ = new kit::ui::FlowLayout(tiles_, 8, 8);
    tilesLayout_->setContentsMargins(0, 4, 0, 4);
    column->addWidget(tiles_);

    column->addSpacing(8);
    autoPrint_ = new kit::ui::ToggleSwitch(QStringLiteral("Print every receipt automatically"), host);
    autoPrint_->setObjectName(QStringLiteral("Print every receipt automatically"));
    column->addWidget(autoPrint_);
    connect(autoPrint_, &kit::ui::ToggleSwitch::toggled, this, [this](bool on) { saveChange({.autoPrint = on}); });

    drawerSection_ = new QWidget(host);
    auto* drawerLayout = new QVBoxLayout(drawerSection_);
    drawerLayout->setContentsMargins(0, 4, 0, 0);
    drawerLayout->setSpacing(0);
    drawer_ = new kit::ui::ToggleSwitch(QStringLiteral("Open the cash drawer after printing"), drawerSection_);
    drawer_->setObjectName(QStringLiteral("Open the cash drawer after printing"));
    drawerLayout->addWidget(drawer_);
    drawerLayout->addWidget(printerHint(QStringLiteral("For a cash drawer plugged into the receipt printer"), drawerSection_));
    column->addWidget(drawerSection_);
    connect(drawer_, &kit::ui::ToggleSwitch::toggled, this, [this](bool on) { saveChange({.openDrawer = on}); });

    column->addSpacing(12);
    auto* divider = new QFrame(host);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("printersDivider"));
    column->addWidget(divider);
    auto* printersHead = new QHBoxLayout;
    printersHead->addWidget(printerHeading(QStringLiteral("Printers on this PC"), host), 1);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), host);
    refresh->setObjectName(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    printersHead->addWidget(refresh);
    column->addLayout(printersHead);
    // Asks for the installed printers again; the Printers view shows its spinner while the answer
    // is pending.
    connect(refresh, &QPushButton::clicked, this, [this] { kit::spawn(askPrinters()); });
    column->addWidget(printerHint(platform::desktopWords().installPrinterHint, host));
    // The printers installed: a spinner while they are asked for, the reason they cannot be
    // listed, or their rows.
    ProviderView::Options printers;
    // Built each time the printer list is being asked for: a small ring centred in an otherwise
    // empty page.
    printers.spinner = [this] {
        QVBoxLayout* layout = nullptr;
        QWidget* content = printersPage(&layout);
        auto* ring = new kit::ui::ProgressRing(content);
        ring->setObjectName(QStringLiteral("printersSpinner"));
        ring->setDiameter(28);
        ring->setStrokeWidth(3);
        layout->addWidget(ring, 0, Qt::AlignHCenter);
        return content;
    };
    // Starts from the platform's generic "cannot be listed" text. Only a PrinterProblem replaces
    // it with its own message; any other exception keeps the generic text.
    printers.failure = [this](std::exception_ptr error) {
        QVBoxLayout* layout = nullptr;
        QWidget* content = printersPage(&layout);
        QString text = platform::desktopWords().printersNotListed;
        try {
            std::rethrow_exception(error);
        } catch (const PrinterProblem& e) {
            text = e.message();
        } catch (...) {
        }
        auto* label = kit::ui::plainLabel(text, content);
        label->setObjectName(QStringLiteral("printersMessage"));
        label->setWordWrap(true);
        ui::styleText(label, ui::kBodyTextSize, QFont::Normal, [] { return ui::currentTheme().scheme.error; });
        layout->addWidget(label);
        return content;
    };
    // The Printers view takes the spinner and failure factories, plus a builder that turns the
    // list of paired printers into rows.
    printers_ = new Printers(std::move(printers), [this](const QList<PairedPrinter>& paired) { return printerRows(paired); });
    column->addWidget(printers_);

    column->addSpacing(16);
    testButton_ = new QPushButton(QStringLiteral("Test print"), host);
    testButton_->setObjectName(QStringLiteral("Test print"));
    testButton_->setAccessibleName(QStringLiteral("Test print"));
    testButton_->setProperty("role", QStringLiteral("filled"));
    column->addWidget(testButton_);
    // runningChanged re-renders the page, so the button reads "Printing…" while the test print
    // runs and "Test print" again afterwards.
    testPrint_ = kit::ui::onPress(testButton_, [this] { return testPrint(); });
    connect(testPrint_, &kit::ui::Actions::runningChanged, this, [this] { render(); });
    // When a logo choice finishes, the tiles are rebuilt so the saving spinner gives way to the
    // new preview.
    logoActions_ = new kit::ui::Actions(this);
    connect(logoActions_, &kit::ui::Actions::runningChanged, this, [this](bool running) {
        if (!running) renderTiles();
    });
    // Runs the printer-row taps; printerRows binds each row to it.
    choosing_ = new kit::ui::Actions(this);
    column->addStretch(1);

    // The colour is written into a style sheet, so it is set again on every theme change instead
    // of following the palette by itself.
    const auto restyleDivider = [divider] {
        divider->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(ui::thinBorderColor().name(QColor::HexArgb)));
    };
    restyleDivider();
    ui::onThemeChanged(divider, restyleDivider);

    // Any change to the stored printer settings re-renders the controls. A change of session
    // (business logo, receipt logo, permissions) rebuilds only the tiles. The first tile build and
    // the first printer request start here.
    kit::watch(this, container_, printer::printerProvider, [this](const auto&) { render(); });
    kit::listen(this, container_, auth_controller::authProvider, [this](const auto&) { renderTiles(); });
    ui::onThemeChanged(this, [this] { render(); });
    renderTiles();
    kit::spawn(askPrinters());
}

// Null when there is no session; every caller checks for that.
const Session* PrinterScreen::session() const {
    return container_.notifier(auth_controller::authProvider).session();
}

// Returns a copy of the stored settings. A state that has no value yet also yields the defaults.
PrinterSettings PrinterScreen::shown() const {
    const auto state = container_.read(printer::printerProvider);
    // A failed read shows the defaults (its retry may still bring the file's settings).
    if (state.hasError() || !state.valueOrNull()) return PrinterSettings{};
    return *state.valueOrNull();
}

// Derives every control from one settings snapshot. For example, style "picture" selects index 1
// and the picture hint, while an unknown style selects index 0 ("Fast") and the recommended hint.
// Test print is enabled only when a printer address is stored.
void PrinterScreen::render() {
    const PrinterSettings settings = shown();
    const bool escpos = settings.mode == u"escpos";
    {
        // Without these blockers, setting a control to the stored value would fire its lambda and
        // save that same value back.
        const QSignalBlocker a(paper_), b(mode_), c(style_), d(autoPrint_), e(drawer_);
        paper_->setCurrentIndex(settings.paper == u"58mm" ? 0 : 1);
        mode_->setCurrentIndex(escpos ? 0 : 1);
        style_->setCurrentIndex(settings.style == u"picture" ? 1 : settings.style == u"text" ? 2 : 0);
        autoPrint_->setChecked(settings.autoPrint);
        drawer_->setChecked(settings.openDrawer);
    }
    modeHint_->setText(escpos ? QStringLiteral("For thermal receipt printers (ESC/POS): prints straight away and cuts the paper.")
                              : platform::desktopWords().driverModeHint);
    styleHint_->setText(settings.style == u"picture"
                            ? QStringLiteral("The full receipt design with the ₦ sign. Takes longer to print over Bluetooth.")
                        : settings.style == u"text"
                            ? QStringLiteral("Plain text only, for very old printers (no logo; amounts show as NGN).")
                            : QStringLiteral("Recommended: your logo and a neatly lined-up receipt, printed almost as fast as plain text."));
    // Print style and the cash drawer only apply to the receipt-printer (ESC/POS) mode.
    styleSection_->setVisible(escpos);
    drawerSection_->setVisible(escpos);
    const bool printing = testPrint_->running();
    testButton_->setEnabled(settings.address.has_value());
    testButton_->setText(printing ? QStringLiteral("Printing…") : QStringLiteral("Test print"));
    renderPrinters();
}

// Throws away and rebuilds every tile on each call. With no session, "auto" counts as chosen. The
// "upload" tile appears only while it is the current choice, because the upload itself happens
// elsewhere, as the hint above says.
void PrinterScreen::renderTiles() {
    ui::clearLayout(tilesLayout_);
    const Session* current = session();
    const QString chosen = current ? current->business.receiptLogo : QStringLiteral("auto");
    const auto& scheme = ui::currentTheme().scheme;
    for (const ReceiptLogoChoice& choice : kReceiptLogoChoices) {
        const QString key = QString::fromLatin1(choice.key);
        if (key == u"upload" && chosen != u"upload") continue;
        auto* tile = new ReceiptLogoTile(key == chosen, tiles_);
        tile->setObjectName(QStringLiteral("logo ") + key);
        tile->setAccessibleName(QString::fromLatin1(choice.label));
        tile->setProperty("current", key == chosen);
        auto* layout = new QVBoxLayout(tile);
        layout->setContentsMargins(6, 8, 6, 8);
        layout->setSpacing(6);
        QWidget* preview = nullptr;
        // logoChosen_ names the tile being saved. While logoActions_ runs, that tile shows a
        // spinner in place of its preview.
        if (logoActions_->running() && key == logoChosen_) {
            auto* ring = new kit::ui::ProgressRing(tile);
            ring->setObjectName(QStringLiteral("logoSaving"));
            ring->setDiameter(22);
            ring->setStrokeWidth(2.5);
            auto* box = new QWidget(tile);
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            boxLayout->addWidget(ring, 0, Qt::AlignCenter);
            ring->setParent(box);
            preview = box;
        } else if (key == u"auto") {
            const std::optional<QString> url =
                current ? common::deviceUrl(container_, current->business.logoUrl) : std::optional<QString>();
            if (url) {
                auto* image = new kit::ui::ImageView(tile);
                image->setFit(kit::ui::ImageFit::Contain);
                image->setFallback(kit::ui::iconPixmap(kit::ui::Icon::Storefront, scheme.onSurfaceVariant, 36, devicePixelRatioF()));
                image->setUrl(QUrl(*url));
                preview = image;
            } else {
                auto* none = ui::textLabel(QStringLiteral("None uploaded"), 11, QFont::Normal, tile, true);
                none->setAlignment(Qt::AlignCenter);
                preview = none;
            }
        } else {
            auto* picture = new QLabel(tile);
            picture->setAlignment(Qt::AlignCenter);
            const qreal dpr = devicePixelRatioF();
            QPixmap pixmap;
            if (key == u"upload") pixmap = kit::ui::iconPixmap(kLogoUploadGlyph, scheme.onSurfaceVariant, 36, dpr);
            else if (key == u"none") pixmap = kit::ui::iconPixmap(kit::ui::Icon::Block, scheme.onSurfaceVariant, 36, dpr);
            else {
                // Built-in logos are loaded from assets/brand/receipt-<key>.png and scaled to fit
                // the preview area while keeping their aspect ratio. A missing file leaves a null
                // pixmap, so the tile shows no picture.
                pixmap = QPixmap(assets::path(QStringLiteral("assets/brand/receipt-") + key + QStringLiteral(".png")));
                if (!pixmap.isNull())
                    pixmap = pixmap.scaled(QSize(kLogoTileWidth - 20, kLogoPreviewHeight) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                pixmap.setDevicePixelRatio(dpr);
            }
            picture->setPixmap(pixmap);
            preview = picture;
        }
        // A fixed preview height keeps the labels of all tiles on one line, whatever each preview
        // holds.
        preview->setFixedHeight(kLogoPreviewHeight);
        layout->addWidget(preview);
        auto* label = ui::textLabel(QString::fromLatin1(choice.label), 12, key == chosen ? QFont::Bold : QFont::Normal, tile);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Caps the label at two lines so a long label cannot make one tile taller than the others.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
        layout->addWidget(label);
        // The key is captured by value, so each tile's tap asks for its own logo even after later
        // rebuilds.
        logoActions_->bind(tile, [this, key] { return chooseLogo(key); });
        tilesLayout_->addWidget(tile);
    }
}

// The Printers view rebuilds its rows from its current list, so the check mark follows the stored
// address after a settings change.
void PrinterScreen::renderPrinters() { printers_->redraw(); }

// Returns a widget with no parent, so the caller or the Printers view can place it. The layout
// pointer is filled with its column.
QWidget* PrinterScreen::printersPage(QVBoxLayout** layout) const {
    auto* content = new QWidget;
    *layout = new QVBoxLayout(content);
    (*layout)->setSpacing(4);
    (*layout)->setContentsMargins(0, 4, 0, 4);
    return content;
}

// An empty list gives a single message. Otherwise each printer gets one row: an empty name shows
// as "Unnamed device", the system default printer gets an extra line, and the row whose address
// matches the stored address gets the check mark.
QWidget* PrinterScreen::printerRows(const QList<PairedPrinter>& paired) {
    QVBoxLayout* layout = nullptr;
    QWidget* content = printersPage(&layout);
    const auto& scheme = ui::currentTheme().scheme;
    if (paired.isEmpty()) {
        auto* label = ui::textLabel(QStringLiteral("No printers are installed on this PC yet."), ui::kBodyTextSize, QFont::Normal, content, true);
        label->setObjectName(QStringLiteral("printersMessage"));
        layout->addWidget(label);
        return content;
    }
    const PrinterSettings settings = shown();
    for (const PairedPrinter& printer : paired) {
        const QString name = printer.name.isEmpty() ? QStringLiteral("Unnamed device") : printer.name;
        auto* row = new kit::ui::TapCard(content);
        row->setObjectName(QStringLiteral("printer ") + name);
        row->setRadius(10);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 10, 12, 10);
        rowLayout->setSpacing(14);
        auto* icon = new QLabel(row);
        icon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Print, scheme.onSurfaceVariant, 24, devicePixelRatioF()));
        rowLayout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = ui::textLabel(name, ui::kBodyTextSize + 1, QFont::DemiBold, row);
        title->setObjectName(QStringLiteral("printerName"));
        texts->addWidget(title);
        if (printer.isDefault) {
            auto* line = ui::textLabel(platform::desktopWords().defaultPrinter, 12, QFont::Normal, row, true);
            line->setObjectName(QStringLiteral("printerDefault"));
            texts->addWidget(line);
        }
        rowLayout->addLayout(texts, 1);
        if (settings.address == printer.address) {
            auto* check = new QLabel(row);
            check->setObjectName(QStringLiteral("printerChosen"));
            check->setAccessibleName(QStringLiteral("Chosen"));
            check->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Check, scheme.primary, 24, devicePixelRatioF()));
            rowLayout->addWidget(check);
        }
        // One choice at a time: a second tap waits for the first to be stored.
        choosing_->bind(row, [this, printer] { return save({.address = printer.address, .name = printer.name}, printer.name); });
        layout->addWidget(row);
    }
    return content;
}

// Fire-and-forget: the control already shows the new value, and save() puts the old one back if
// storing fails.
void PrinterScreen::saveChange(PrinterSettings::Change change) { kit::spawn(save(std::move(change))); }

// pageGuard turns false if the page is destroyed while the change is pending, so nothing after the
// co_await touches widgets in that case. Only a printer choice passes chosenName, so only it shows
// a confirmation toast.
QCoro::Task<> PrinterScreen::save(PrinterSettings::Change change, std::optional<QString> chosenName) {
    auto shown = kit::pageGuard(this);
    // Applied to the settings as stored when its turn comes, so a quick second change keeps the first.
    auto task = container_.notifier(printer::printerProvider).change(std::move(change));
    const kit::Outcome<void> saved = co_await kit::outcomeOf(std::move(task));
    if (!shown) co_return;
    if (!saved) {
        // The page says nothing; the setting shows its old value again.
        render();
        co_return;
    }
    if (chosenName) toast::show(this, *chosenName + QStringLiteral(" will print your receipts."));
}

// Hands the provider's request for paired printers to the Printers view, which shows its spinner,
// failure or rows for it.
QCoro::Task<> PrinterScreen::askPrinters() {
    // Only the answer of the latest request counts.
    return printers_->load(container_.notifier(printer::printerProvider).paired());
}

// Tapping the tile that is already chosen, or tapping with no session, does nothing. Users without
// "settings.manage" get an error toast and no request is sent.
QCoro::Task<> PrinterScreen::chooseLogo(QString key) {
    const Session* current = session();
    if (!current || key == current->business.receiptLogo) co_return;
    if (!current->can(QStringLiteral("settings.manage"))) {
        toast::show(this, QStringLiteral("Ask the CEO or a manager to change the receipt logo."), true);
        co_return;
    }
    auto shown = kit::pageGuard(this);
    // Copied before the first co_await because the page may be destroyed while waiting, and
    // container_ can only be reached through this.
    kit::Container* container = &container_;
    // Set before renderTiles so this tile draws the saving spinner. When logoActions_ stops
    // running, its runningChanged handler rebuilds the tiles without it.
    logoChosen_ = key;
    renderTiles();
    std::optional<QString> failure;
    auto request = BusinessClient(*container).setReceiptLogo(key);
    kit::Outcome<void> step = co_await kit::outcomeOf(std::move(request));
    // Remembers whether the first step worked, so a later failure can say the logo did change. For
    // example, the service accepts "cart-3" but the session refresh fails: the toast reads "The
    // receipt logo was changed, but the till could not be reloaded: …".
    const bool changed = step.ok();  // the service took the new logo
    // The session refresh and the till reload each run only if every earlier step succeeded, so
    // step ends up holding the first failure.
    if (step) {
        auto refresh = container->notifier(auth_controller::authProvider).refresh();
        step = co_await kit::outcomeOf(std::move(refresh));
    }
    if (step) {
        auto load = container->notifier(pos_controller::posProvider).load();
        step = co_await kit::outcomeOf(std::move(load));
    }
    if (step) {
        if (shown) toast::show(this, QStringLiteral("Receipts now print with: ") + receiptLogoLabel(key) + QStringLiteral("."));
    } else if (const auto refusal = step.failure<ApiException>()) {
        failure = refusal->message();
    } else {
        // Not the service's refusal (a catalogue that cannot be read, a till folder that cannot
        // be written): the tiles still come back, with what failed.
        const QString reason = kit::errorText(step.error());
        failure = changed ? QStringLiteral("The receipt logo was changed, but the till could not be reloaded: ") + reason
                          : QStringLiteral("The receipt logo could not be changed: ") + reason;
    }
    if (shown && failure) toast::show(this, *failure, true);
}

// Sends the fixed sample receipt through the provider. A failure shows its error text as an error
// toast; success shows a plain confirmation.
QCoro::Task<> PrinterScreen::testPrint() {
    auto shown = kit::pageGuard(this);
    auto task = container_.notifier(printer::printerProvider).print(_sample());
    const kit::Outcome<void> printed = co_await kit::outcomeOf(std::move(task));
    if (!shown) co_return;
    if (!printed) toast::show(this, kit::errorText(printed.error()), true);
    else toast::show(this, QStringLiteral("Test receipt sent to the printer."));
}

// A fixed two-line receipt. Business details come from the session when there is one; the currency
// symbol and code replace the Receipt defaults only when they are non-empty.
Receipt PrinterScreen::_sample() const {
    const Session* current = session();
    Receipt r;
    r.receiptNumber = QStringLiteral("TEST PRINT");
    // Today's date and time in local time, formatted like "d MMM yyyy, h:mm a".
    r.soldAt = kit::format::date(kit::now().toLocalTime(), u"d MMM yyyy, h:mm a");
    r.businessName = current && !current->business.name.isEmpty() ? current->business.name : QStringLiteral("Moxalune");
    r.footer = QStringLiteral("Your printer is working.");
    if (current) {
        const Business& business = current->business;
        r.address = business.address;
        r.phone = business.phone;
        if (!business.currencySymbol.isEmpty()) r.currency = business.currencySymbol;
        if (!business.currencyCode.isEmpty()) r.currencyCode = business.currencyCode;
        if (const Branch* branch = current->branch()) r.branch = branch->name;
        r.cashier = current->user.name;
        r.logo = business.receiptLogoUrl;
        r.poweredBy = current->platform.name;
    }
    // The second line is 2 × 87500 = 175000. Adding the first line's 1000 gives the subtotal and
    // total of 176000, which the single payment matches.
    r.items = {
        ReceiptItem{QStringLiteral("Test item"), QStringLiteral("1"), std::nullopt, 1000, 0, 1000, {}},
        ReceiptItem{QStringLiteral("Network Cable Cat 6, 305 Meters"), QStringLiteral("2"), std::nullopt, 87500, 0, 175000, {}},
    };
    r.subtotal = 176000;
    r.total = 176000;
    r.payments = {ReceiptPayment{QStringLiteral("Bank transfer"), 176000, std::nullopt}};
    return r;
}
