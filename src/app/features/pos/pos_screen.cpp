/*
 * Runs the till's sales page: it watches the POS provider, keeps the latest PosState in state_,
 * and lets a ProviderView show a spinner, a failure page or the sales page built from that state.
 * The sales page has a top bar with a sync chip, scan and menu buttons, then banners, a search,
 * category chips and the product grid; the cart sits beside the grid when the page is wide, or
 * behind a bottom bar that opens a sheet. Each new state goes render → redraw → showSales, whose
 * steps compare with what they last drew and redo only what changed. Taps, searches, scans and
 * menu choices reach the notifier through coroutines started with kit::spawn and checked with
 * pageGuard.
 */
#include "app/features/pos/pos_screen.h"

#include "app/core/providers.h"
#include "app/features/pos/cart_view.h"
#include "app/features/pos/outbox_screen.h"
#include "app/features/pos/pay_screen.h"
#include "app/features/pos/pos_dialogs.h"
#include "app/features/pos/printer_screen.h"
#include "app/features/pos/product_grid.h"
#include "app/features/pos/register_screen.h"
#include "app/screens/provider_view.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/common.h"
#include "app/widgets/error_view.h"
#include "app/widgets/product_thumb.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "app/widgets/wedge_scanner.h"
#include "kit/async/clock.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/image_loader.h"
#include "kit/ui/image_view.h"
#include "kit/ui/keyed_list_model.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/search_field.h"
#include "kit/ui/tap_card.h"
#include "platform/feedback.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace {

// One value for both the chip's icon size and the pixmap drawn for it, so the icon is never
// scaled.
constexpr int kSalesChipIconSize = 18;
// The share passed to kit::showSheet for the cart sheet.
constexpr double kSalesSheetShare = 0.85;
constexpr char32_t kSalesHoldGlyph = 0xe036;      // "pause_circle_outline"
// Fixed warm colours for the register banner, used the same in every theme.
const QColor kSalesWarningBackground{0xFF, 0xF4, 0xD6};
const QColor kSalesWarningText{0x6B, 0x45, 0x00};

// A label styled in one call, used for the clear question's heading.
QLabel* salesLabel(const QString& text, int size, int weight, const QColor& colour, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    ui::setTextStyle(label, size, weight, colour);
    return label;
}

// Singular and plural wording: 1 gives "1 offline sale was refused…", 3 gives "3 offline sales
// were refused…". Called for 0 too, but the banner is hidden then.
QString refusedSentence(std::size_t n) {
    return QString::number(n) + QStringLiteral(" offline ") + (n == 1 ? QStringLiteral("sale was") : QStringLiteral("sales were")) +
           QStringLiteral(" refused by the server. Check them.");
}

// What the sync chip shows: an icon glyph, a label and the colour of both.
struct SyncLook {
    char32_t glyph;
    QString text;
    QColor colour;
};

// Being offline comes first, whatever the outbox holds; online, an empty outbox reads Online, and
// a non-empty one reads Uploading while a sync runs, else the count.
SyncLook syncLook(const PosState& state) {
    const std::size_t n = state.outbox->size();
    // Offline with 2 queued sales gives "Offline · 2" in amber; with none queued, just "Offline".
    if (!state.online) {
        return {char32_t(kit::ui::Icon::WifiOff), n == 0 ? QStringLiteral("Offline") : QStringLiteral("Offline · ") + QString::number(n),
                CartView::kAmber};
    }
    if (n == 0) return {char32_t(kit::ui::Icon::CloudDone), QStringLiteral("Online"), CartView::kGreen};
    // Online with 3 queued and no sync running gives "3 waiting"; while a sync runs it reads
    // "Uploading".
    if (state.syncing) return {char32_t(kit::ui::Icon::CloudUpload), QStringLiteral("Uploading"), CartView::kAmber};
    return {char32_t(kit::ui::Icon::CloudUpload), QString::number(n) + QStringLiteral(" waiting"), CartView::kAmber};
}

// A strip across the product column: an icon, a sentence and one button.
class SalesBanner : public QFrame {
public:
    // The banner's object name is used three times: in setLook's style sheet selector, and as the
    // prefix of its text's and button's names, such as "refusedBannerText" and
    // "refusedBannerButton".
    SalesBanner(const QString& name, const QString& buttonText, std::function<void()> onPress, QWidget* parent)
        : QFrame(parent), icon_(new QLabel(this)), text_(kit::ui::plainLabel(QString(), this)), button_(new QPushButton(buttonText, this)) {
        setObjectName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 8, 8);
        row->setSpacing(10);
        row->addWidget(icon_);
        text_->setObjectName(name + QStringLiteral("Text"));
        text_->setWordWrap(true);
        row->addWidget(text_, 1);
        button_->setObjectName(name + QStringLiteral("Button"));
        // autoDefault off keeps the button from taking the default-button role.
        button_->setAutoDefault(false);
        QObject::connect(button_, &QPushButton::clicked, this, std::move(onPress));
        row->addWidget(button_);
    }

    // Re-sets the text only when it differs, so redrawing the banners on every state change leaves
    // an unchanged label alone.
    void setText(const QString& text) {
        if (text_->text() != text) kit::ui::setPlainText(text_, text);
    }
    // Called from restyle: once at construction and again on each theme change.
    void setLook(char32_t glyph, const QColor& background, const QColor& ink) {
        // The #name selector keeps the background and radius on the banner frame itself and off
        // any QFrame inside it.
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }").arg(objectName(), background.name()));
        icon_->setPixmap(kit::ui::iconPixmap(glyph, ink, 22, devicePixelRatioF()));
        ui::setTextStyle(text_, 14, QFont::Medium, ink);
        button_->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; min-height: 36px; padding: 0px 12px; }").arg(ink.name()));
    }

private:
    QLabel* icon_;
    QLabel* text_;
    QPushButton* button_;
};

// One menu line: its glyph, its title, the value it answers, and whether it can be chosen.
struct SalesMenuEntry {
    char32_t glyph;
    QString title;
    QString value;
    bool enabled = true;
};

// Each button answers its value string through the enclosing modal; a disabled entry is shown but
// cannot be pressed.
QWidget* salesMenuEntries(const std::vector<SalesMenuEntry>& entries) {
    const auto& t = ui::currentTheme();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const SalesMenuEntry& entry : entries) {
        auto* item = new QPushButton(entry.title, column);
        item->setObjectName(QStringLiteral("menu:") + entry.value);
        item->setAccessibleName(entry.title);
        item->setIcon(kit::ui::icon(entry.glyph, t.scheme.onSurfaceVariant, 20));
        item->setIconSize({20, 20});
        item->setAutoDefault(false);
        item->setEnabled(entry.enabled);
        item->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0px 20px; min-height: 44px; border-radius: 0px; color: %1; }")
                                .arg(t.scheme.onSurface.name()));
        const QString value = entry.value;
        QObject::connect(item, &QPushButton::clicked, column, [column, value] {
            if (auto* modal = kit::Modal::of(column)) modal->answer(value);
        });
        layout->addWidget(item);
        // The first enabled entry becomes the focus proxy, so keyboard focus never lands on a
        // disabled line.
        if (!column->focusProxy() && entry.enabled) column->setFocusProxy(item);
    }
    return column;
}

// "Clear this sale?": true only for "Clear".
QWidget* clearSaleQuestion() {
    // Keep answers false and Clear answers true; closing the question another way gives no answer,
    // which runMenu treats as keep.
    const auto& t = ui::currentTheme();
    auto* form = new QWidget;
    form->setWindowTitle(QStringLiteral("Clear this sale?"));
    form->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    auto* heading = salesLabel(QStringLiteral("Clear this sale?"), 22, QFont::Normal, t.scheme.onSurface, form);
    heading->setObjectName(QStringLiteral("questionTitle"));
    layout->addWidget(heading);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* keep = new QPushButton(QStringLiteral("Keep"), form);
    keep->setObjectName(QStringLiteral("clearKeep"));
    keep->setAutoDefault(false);
    auto* clear = new QPushButton(QStringLiteral("Clear"), form);
    clear->setObjectName(QStringLiteral("clearConfirm"));
    clear->setAutoDefault(false);
    buttons->addWidget(keep);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    QObject::connect(keep, &QPushButton::clicked, form, [form] {
        if (auto* modal = kit::Modal::of(form)) modal->answer(false);
    });
    QObject::connect(clear, &QPushButton::clicked, form, [form] {
        if (auto* modal = kit::Modal::of(form)) modal->answer(true);
    });
    // When the question opens, focus goes to Clear.
    form->setFocusProxy(clear);
    return form;
}

// What the camera scanner shows for one code.
QCoro::Task<QString> salesScanAnswer(kit::Container* container, QString code) {
    // Called for each code the camera reads; the returned text is what ScannerScreen receives back
    // for that code.
    const auto product = container->notifier(pos_controller::posProvider).scan(code);
    // A serial-tracked product throws a CartProblem with a sentence instead of returning the
    // "added" text.
    if (product->trackSerials)
        throw CartProblem(product->name + QStringLiteral(" has serial numbers: close the scanner and tap it to choose them."));
    co_return product->name + QStringLiteral(" added");
}

}  // namespace

using namespace product_grid;

// What the grid's tiles were built from, kept so that updateGrid can redo only what changed.
struct PosScreen::Tiles {
    SalesTileModel* model = nullptr;
    SalesTilePainter* painter = nullptr;
    // The products listed, in the grid's order (the model knows the place of each).
    std::vector<std::shared_ptr<PosProduct>> products;
    // What the tiles show follows: how many of each product the cart held, and what set the prices.
    QHash<qint64, double> inCart;
    // The cart, its catalogue, its customer and its price level at the last full build; when any
    // of them differs, every tile is priced again.
    std::tuple<const Cart*, const Catalog*, const PosCustomer*, QString> pricedBy;
};

// Builds three pages (loading, failure, sales) and hands them to a ProviderView; everything shown
// afterwards follows the watched state.
PosScreen::PosScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), tiles_(std::make_unique<Tiles>()) {
    setObjectName(QStringLiteral("PosScreen"));
    setWindowTitle(QStringLiteral("Sales"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    // Loading: the spinner alone.
    spinnerPage_ = new QWidget(this);
    // The spinner page is returned as it is by modes.spinner and never rebuilt.
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    auto* ring = new kit::ui::ProgressRing(spinnerPage_);
    ring->setObjectName(QStringLiteral("posLoading"));
    spinnerLayout->addWidget(ring, 0, Qt::AlignCenter);

    // No catalogue: the title and the failure.
    failurePage_ = new QWidget(this);
    auto* failureLayout = new QVBoxLayout(failurePage_);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(0);
    auto* failureBar = new QWidget(failurePage_);
    failureBar->setObjectName(QStringLiteral("topBar"));
    failureBar->setAttribute(Qt::WA_StyledBackground);
    auto* failureBarLayout = new QHBoxLayout(failureBar);
    failureBarLayout->setContentsMargins(16, 12, 16, 12);
    auto* failureTitle = kit::ui::plainLabel(QStringLiteral("Sales"), failureBar);
    failureTitle->setObjectName(QStringLiteral("topBarTitle"));
    failureBarLayout->addWidget(failureTitle);
    failureLayout->addWidget(failureBar);
    failureBody_ = new QVBoxLayout;
    failureLayout->addLayout(failureBody_, 1);

    // The sales view.
    salesPage_ = new QWidget(this);
    auto* page = new QVBoxLayout(salesPage_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QWidget(salesPage_);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    barLayout->setSpacing(6);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_ = kit::ui::plainLabel(QStringLiteral("Sales"), bar);
    title_->setObjectName(QStringLiteral("topBarTitle"));
    titles->addWidget(title_);
    branch_ = kit::ui::plainLabel(QString(), bar);
    branch_->setObjectName(QStringLiteral("branchName"));
    titles->addWidget(branch_);
    barLayout->addLayout(titles, 1);
    syncChip_ = new QToolButton(bar);
    syncChip_->setObjectName(QStringLiteral("syncChip"));
    syncChip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    syncChip_->setIconSize({kSalesChipIconSize, kSalesChipIconSize});
    // The sync chip opens the offline sales page, through the same _menu path as the menu's entry.
    connect(syncChip_, &QToolButton::clicked, this, [this] { _menu(QStringLiteral("outbox")); });
    barLayout->addWidget(syncChip_);
    scanButton_ = new QToolButton(bar);
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    scanButton_->setToolTip(QStringLiteral("Scan with the camera"));
    scanButton_->setAccessibleName(QStringLiteral("Scan with the camera"));
    scanButton_->setIconSize({24, 24});
    connect(scanButton_, &QToolButton::clicked, this, [this] { _scan(); });
    barLayout->addWidget(scanButton_);
    menuButton_ = new QToolButton(bar);
    menuButton_->setObjectName(QStringLiteral("menuButton"));
    menuButton_->setToolTip(QStringLiteral("Menu"));
    menuButton_->setAccessibleName(QStringLiteral("Menu"));
    menuButton_->setIconSize({24, 24});
    // The menu is a coroutine: it awaits the choice before acting on it.
    connect(menuButton_, &QToolButton::clicked, this, [this] { kit::spawn(openMenu()); });
    barLayout->addWidget(menuButton_);
    page->addWidget(bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* bannerBox = new QVBoxLayout;
    bannerBox->setContentsMargins(12, 8, 12, 0);
    bannerBox->setSpacing(8);
    // Opening the register goes through _menu like the menu entry; the text is set once and never
    // changes.
    auto* registerBanner = new SalesBanner(QStringLiteral("registerBanner"), QStringLiteral("Open shift"),
                                           [this] { _menu(QStringLiteral("register")); }, salesPage_);
    registerBanner->setText(QStringLiteral("Open your cash register shift to start selling."));
    registerBanner_ = registerBanner;
    bannerBox->addWidget(registerBanner_);
    // The two outbox banners get their text in updateBanners; both lead to the offline sales page.
    refusedBanner_ = new SalesBanner(QStringLiteral("refusedBanner"), QStringLiteral("Check"), [this] { _menu(QStringLiteral("outbox")); },
                                     salesPage_);
    bannerBox->addWidget(refusedBanner_);
    unreadBanner_ = new SalesBanner(QStringLiteral("unreadBanner"), QStringLiteral("View"), [this] { _menu(QStringLiteral("outbox")); },
                                    salesPage_);
    bannerBox->addWidget(unreadBanner_);
    search_ = new kit::ui::SearchField(QStringLiteral("Search or type a barcode"), salesPage_);
    search_->setObjectName(QStringLiteral("posSearch"));
    // Typing hides the "no product" note, but clearing the field leaves it. Only a real change is
    // recorded; searchSoon_ is asked, and the grid reads searchText_ when it next updates.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) searchNote_->hide();
        if (text == searchText_) return;
        searchText_ = text;
        searchSoon_.request();
    });
    // Enter treats the field as a code or a search to act on: see _submitSearch.
    connect(search_, &QLineEdit::returnPressed, this, [this] { _submitSearch(search_->text()); });
    bannerBox->addWidget(search_);
    searchNote_ = kit::ui::plainLabel(QString(), salesPage_);
    searchNote_->setObjectName(QStringLiteral("posSearchNote"));
    searchNote_->setWordWrap(true);
    searchNote_->setContentsMargins(16, 0, 16, 0);
    searchNote_->hide();
    bannerBox->addWidget(searchNote_);
    column->addLayout(bannerBox);

    auto* chipScroll = new QScrollArea(salesPage_);
    chipScroll->setObjectName(QStringLiteral("categoryChips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    chipScroll->viewport()->setAutoFillBackground(false);
    chipRow_ = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipRow_);
    chipLayout->setContentsMargins(12, 0, 12, 4);
    chipLayout->setSpacing(8);
    // The stretch stays last; updateCategories inserts each chip before it, which keeps the chips
    // packed at the start.
    chipLayout->addStretch(1);
    chipScroll->setWidget(chipRow_);
    chipRow_->setAutoFillBackground(false);
    chipScroll->setFixedHeight(52);
    // Exclusive, so only one chip is checked; a chip's id in the group is its position in
    // chipIds_.
    chipGroup_ = new QButtonGroup(this);
    chipGroup_->setExclusive(true);
    // The bounds check guards against an id outside chipIds_.
    connect(chipGroup_, &QButtonGroup::idClicked, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < chipIds_.size()) chooseCategory(chipIds_[std::size_t(index)]);
    });
    column->addWidget(chipScroll);

    auto* grid = new SalesGridView(salesPage_);
    grid->setObjectName(QStringLiteral("productGrid"));
    grid->setAccessibleName(QStringLiteral("Products"));
    tiles_->model = new SalesTileModel(grid);
    grid->setModel(tiles_->model);
    tiles_->painter = new SalesTilePainter(tiles_->model, grid, container_);
    grid->setItemDelegate(tiles_->painter);
    // A tile offers its second action only for a product with extra selling units and no serial
    // tracking; that action opens the unit picker.
    grid->hasOther = [this](int place) {
        const auto& product = tiles_->products[std::size_t(place)];
        return !product->units.empty() && !product->trackSerials;
    };
    grid->onOther = [this](int place) { kit::spawn(chooseUnit(tiles_->products[std::size_t(place)])); };
    // A tap adds the product in its default unit; places outside the products listed are ignored.
    connect(grid, &kit::ui::KeyedListView::rowActivated, this, [this](int place) {
        if (place >= 0 && std::size_t(place) < tiles_->products.size()) _add(tiles_->products[std::size_t(place)]);
    });
    grid_ = grid;
    // Pull-to-refresh on the grid first syncs the outbox, then reloads the catalogue.
    refresh_ = new kit::ui::RefreshControl(grid_);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pullToRefresh()); });
    column->addWidget(grid_, 1);

    bottomBar_ = new kit::ui::TapCard(salesPage_);
    bottomBar_->setObjectName(QStringLiteral("viewCart"));
    auto* bottomLayout = new QHBoxLayout(bottomBar_);
    bottomLayout->setContentsMargins(16, 10, 16, 10);
    bottomLayout->setSpacing(12);
    auto* cartIcon = new QLabel(bottomBar_);
    cartIcon->setObjectName(QStringLiteral("viewCartIcon"));
    cartIcon->setFixedSize(34, 30);
    bottomLayout->addWidget(cartIcon);
    // The count badge is a child of the cart icon; updateBottomBar places it by hand at the icon's
    // top-right corner.
    bottomCount_ = kit::ui::plainLabel(QString(), cartIcon);
    bottomCount_->setObjectName(QStringLiteral("viewCartCount"));
    auto* viewText = kit::ui::plainLabel(QStringLiteral("View cart"), bottomBar_);
    viewText->setObjectName(QStringLiteral("viewCartText"));
    bottomLayout->addWidget(viewText, 1);
    bottomTotal_ = kit::ui::plainLabel(QString(), bottomBar_);
    bottomTotal_->setObjectName(QStringLiteral("viewCartTotal"));
    bottomLayout->addWidget(bottomTotal_);
    auto* up = new QLabel(bottomBar_);
    up->setObjectName(QStringLiteral("viewCartArrow"));
    up->setFixedSize(24, 24);
    bottomLayout->addWidget(up);
    // The whole bar is one tap target that opens the cart sheet.
    connect(static_cast<kit::ui::TapCard*>(bottomBar_), &kit::ui::TapCard::clicked, this, [this] { _openCart(); });
    column->addWidget(bottomBar_);
    body->addLayout(column, 1);

    // The divider and cart holder are shown only in the wide layout; applyLayout toggles them.
    divider_ = new QWidget(salesPage_);
    divider_->setObjectName(QStringLiteral("cartDivider"));
    divider_->setFixedWidth(1);
    divider_->setAutoFillBackground(true);
    body->addWidget(divider_);
    cartHolder_ = new QWidget(salesPage_);
    cartHolder_->setObjectName(QStringLiteral("cartHolder"));
    // The cart column has a fixed width; the grid takes all the rest.
    cartHolder_->setFixedWidth(kCartWidth);
    auto* holderLayout = new QVBoxLayout(cartHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(cartHolder_);
    page->addLayout(body, 1);

    // The catalogue once loaded (kept while a later load runs or fails), else the spinner or the failure.
    ProviderView::Options modes;
    // lasting keeps the sales page up while a later load runs or fails, as long as a catalogue is
    // held.
    modes.lasting = true;
    // Derives the view's state from state_: loading, whether a catalogue exists, and an error only
    // when nothing is loading and there is no catalogue.
    modes.state = [this] {
        LoadState now{.loading = state_.loading, .hasValue = state_.catalog != nullptr, .error = nullptr};
        // Without a message from the state, a fixed sentence is shown instead.
        if (!now.loading && !now.hasValue)
            now.error = std::make_exception_ptr(kit::UserError(state_.error.value_or(QStringLiteral("Make Sales could not be opened."))));
        return now;
    };
    modes.spinner = [this] { return spinnerPage_; };
    modes.failure = [this](std::exception_ptr error) { return showFailure(kit::errorText(error)); };
    modes.content = [this] { return showSales(); };
    // The search gets focus once, the first time the sales page is entered while this page is
    // visible and topmost in its navigator.
    modes.shown = [this](ProviderView::Shows shows, bool entered) {
        if (shows == ProviderView::Shows::Content && entered && !focusedOnce_ && isVisible() && kit::Navigator::isTopmost(this)) {
            focusedOnce_ = true;
            search_->setFocus(Qt::OtherFocusReason);
        }
    };
    modes_ = new ProviderView(std::move(modes), this);
    // The order matters to ProviderView: spinner, failure, then the sales page.
    for (QWidget* mode : {spinnerPage_, failurePage_, salesPage_}) modes_->addPage(mode);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(modes_);
    // Focus given to the page goes to the search field, ready for typing or a scan.
    setFocusProxy(search_);

    // Sets the colours of the current theme once; the handler below repeats this for each later
    // theme.
    restyle();
    // The caches of the categories and the sync look are cleared so that the next redraw rebuilds
    // the chips and the chip's colours in the new theme; without a catalogue the sales page is not
    // drawn.
    ui::onThemeChanged(this, [this] {
        restyle();
        shownCategoriesOf_.reset();
        syncLook_.reset();
        tiles_->painter->restyleTiles();
        static_cast<SalesGridView*>(grid_)->restyleEmpty();
        if (state_.catalog) modes_->redraw();
    });
    // The group that runs hold and resume one at a time: see _menu.
    cartSends_ = new kit::ui::Actions(this);
    // A scan lands in the cart wherever the focus is on the till, questions opened from it included,
    // except in a field that asks for a code (it takes the scan itself); while "Clear this sale?" is
    // open it waits for the answer.
    scanner_ = new WedgeScanner(this, [this](const QString& code) { scanned(code); });
    // Every new till state goes to render; the page draws nothing on its own.
    kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& state) { render(state); });
}

PosScreen::~PosScreen() = default;

// What the wedge scanner has gathered of a scan still in progress.
QString PosScreen::scanBuffer() const { return scanner_->gathered(); }

// Applies theme colours to every part that does not follow the style sheets by itself; the cart
// bar's labels are found by the object names given in the constructor.
void PosScreen::restyle() {
    const auto& t = ui::currentTheme();
    ui::setTextStyle(branch_, 12, QFont::Normal, ui::secondaryTextColor());
    ui::setTextStyle(searchNote_, 13, QFont::Medium, t.scheme.error);
    scanButton_->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, t.topBarForeground, 24));
    menuButton_->setIcon(kit::ui::icon(kit::ui::Icon::MoreVert, t.topBarForeground, 24));
    static_cast<SalesBanner*>(registerBanner_)->setLook(char32_t(kit::ui::Icon::LockClock), kSalesWarningBackground, kSalesWarningText);
    static_cast<SalesBanner*>(refusedBanner_)->setLook(char32_t(kit::ui::Icon::ReportProblem), t.scheme.errorContainer, t.scheme.onErrorContainer);
    static_cast<SalesBanner*>(unreadBanner_)->setLook(char32_t(kit::ui::Icon::ReportProblem), t.scheme.errorContainer, t.scheme.onErrorContainer);
    QPalette p = divider_->palette();
    p.setColor(QPalette::Window, ui::thinBorderColor());
    divider_->setPalette(p);
    auto* bar = static_cast<kit::ui::TapCard*>(bottomBar_);
    bar->setRadius(0);
    bar->setBackground(t.scheme.primaryContainer);
    if (auto* icon = bottomBar_->findChild<QLabel*>(QStringLiteral("viewCartIcon")))
        icon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::ShoppingCart, t.scheme.onPrimaryContainer, 26, devicePixelRatioF()));
    if (auto* arrow = bottomBar_->findChild<QLabel*>(QStringLiteral("viewCartArrow")))
        arrow->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::KeyboardArrowUp, t.scheme.onPrimaryContainer, 24, devicePixelRatioF()));
    if (auto* text = bottomBar_->findChild<QLabel*>(QStringLiteral("viewCartText")))
        ui::setTextStyle(text, 15, QFont::DemiBold, t.scheme.onPrimaryContainer);
    ui::setTextStyle(bottomTotal_, 16, QFont::Bold, t.scheme.onPrimaryContainer);
    // The badge is a small rounded pill in the primary colours, sized in updateBottomBar.
    bottomCount_->setAlignment(Qt::AlignCenter);
    bottomCount_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; font-size: 10px; font-weight: 700; padding: 0px 3px; }")
                                    .arg(t.scheme.primary.name(), t.scheme.onPrimary.name()));
}

// ---- what the page shows ----

void PosScreen::render(const PosState& state) {
    // The state is copied whole; every update step reads state_ rather than the argument.
    state_ = state;
    // The formatter is rebuilt only when the currency changes, and never without a catalogue.
    if (state.catalog && money_.symbol() != state.catalog->business.currency) money_ = Money(state.catalog->business.currency);
    // redraw lets the ProviderView choose a page and call showSales or showFailure again.
    modes_->redraw();
}

// Rebuilds the ErrorView only when the text changes or the body is empty, so repeated redraws with
// the same failure keep the one view.
QWidget* PosScreen::showFailure(const QString& text) {
    if (failureShown_ != text || !failureBody_->count()) {
        failureShown_ = text;
        ui::clearLayout(failureBody_);
        // Its retry starts a fresh load through runLoad.
        auto* view = new ErrorView(std::make_exception_ptr(kit::UserError(text)), [this] { runLoad(); }, failurePage_);
        view->setObjectName(QStringLiteral("posError"));
        failureBody_->addWidget(view);
        view->show();
    }
    return failurePage_;
}

QWidget* PosScreen::showSales() {
    // No product goes into a cart that is being completed; the list still scrolls.
    tiles_->model->setRowsEnabled(!state_.busy);
    // Order matters: updateCategories may reset category_, which updateGrid reads next, and
    // applyLayout also refreshes the bottom bar.
    updateBar();
    updateBanners();
    updateCategories();
    updateGrid();
    applyLayout();
    return salesPage_;
}

void PosScreen::updateBar() {
    // The branch line is hidden when the catalogue has no branch name.
    if (branch_->text() != state_.catalog->branchName) kit::ui::setPlainText(branch_, state_.catalog->branchName);
    branch_->setVisible(!state_.catalog->branchName.isEmpty());
    const SyncLook look = syncLook(state_);
    if (syncChip_->text() != look.text) {
        syncChip_->setText(look.text);
        syncChip_->setAccessibleName(look.text);
    }
    // Its icon and colours only when the look changes (and with the theme), not on every cart change.
    const std::pair<char32_t, QRgb> shown{look.glyph, look.colour.rgba()};
    // The icon and style sheet are redone only when the glyph or the colour differs from the
    // cached pair, which a theme change clears.
    if (syncLook_ == shown) return;
    syncLook_ = shown;
    syncChip_->setIcon(kit::ui::icon(look.glyph, look.colour, kSalesChipIconSize));
    syncChip_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 15px;"
                                            " padding: 3px 10px; font-size: 13px; font-weight: 600; }")
                                 .arg(look.colour.name(), ui::withOpacity(look.colour, 0.10).name(QColor::HexArgb),
                                      ui::withOpacity(look.colour, 0.45).name(QColor::HexArgb)));
}

void PosScreen::updateBanners() {
    const Catalog& catalog = *state_.catalog;
    // Shown only when the business requires a register and the catalogue has none open.
    registerBanner_->setVisible(!catalog.register_ && catalog.business.requireRegister);
    // Its text is set even when empty; the banner is then hidden.
    const auto refused = state_.refused();
    static_cast<SalesBanner*>(refusedBanner_)->setText(refusedSentence(refused.size()));
    refusedBanner_->setVisible(!refused.empty());
    // A notice from the controller about the outbox; without one the banner is hidden and its text
    // emptied.
    const std::optional<QString> unread = pos_controller::outboxNotice(state_);
    static_cast<SalesBanner*>(unreadBanner_)->setText(unread.value_or(QString()));
    unreadBanner_->setVisible(unread.has_value());
}

void PosScreen::updateCategories() {
    // The chips are rebuilt only for a different catalogue pointer; a catalogue reload gives a new
    // pointer and so new chips.
    if (shownCategoriesOf_ == state_.catalog) return;
    shownCategoriesOf_ = state_.catalog;
    // Each old chip leaves the group at once and is hidden now and deleted later.
    for (QAbstractButton* chip : chipGroup_->buttons()) {
        chipGroup_->removeButton(chip);
        chip->hide();
        chip->deleteLater();
    }
    chipIds_.clear();
    auto* layout = static_cast<QHBoxLayout*>(chipRow_->layout());
    // "All" comes first with no id, so it is always the button with id 0, which showMatches relies
    // on.
    std::vector<std::pair<std::optional<qint64>, QString>> entries{{std::nullopt, QStringLiteral("All")}};
    for (const PosCategory& c : state_.catalog->topCategories()) entries.emplace_back(c.id, c.name);
    // A category that the new catalogue no longer lists is no longer the filter.
    if (category_ && std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == category_; })) category_.reset();
    // The group id is the index into entries, which is pushed into chipIds_ in the same order.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* chip = new kit::ui::Chip(entries[i].second, chipRow_);
        chip->setObjectName(entries[i].first ? QStringLiteral("category:") + QString::number(*entries[i].first) : QStringLiteral("category:all"));
        chip->setCheckable(true);
        // The chip whose id equals category_ starts checked; with no category that is "All".
        chip->setChecked(entries[i].first == category_);
        chipGroup_->addButton(chip, int(i));
        // Inserted before the trailing stretch, keeping the catalogue's order.
        layout->insertWidget(layout->count() - 1, chip);
        chip->show();
        chipIds_.push_back(entries[i].first);
    }
}

// Choosing the chip already chosen does nothing; any other choice refilters the grid at once.
void PosScreen::chooseCategory(std::optional<qint64> id) {
    if (id == category_) return;
    category_ = id;
    updateGrid();
}

void PosScreen::updateGrid() {
    if (!state_.catalog) return;
    const Cart* cart = state_.cart.get();
    // Product id to the quantity of it in the cart, built from the current cart.
    QHash<qint64, double> quantities = salesQuantities(cart);
    // What priced the tiles this time; compared with tiles_->pricedBy to decide between the two
    // paths below.
    const std::tuple<const Cart*, const Catalog*, const PosCustomer*, QString> pricedBy{
        cart, cart ? cart->catalog.get() : nullptr, cart ? cart->customer.get() : nullptr, cart ? cart->priceLevel : QString()};
    // The same catalogue, search and category list the same products, and the same cart, customer
    // and price level price them the same: only the tiles of products whose quantity in the cart
    // changed are told.
    if (gridShown_ && gridOf_ == state_.catalog && gridSearch_ == searchText_ && gridCategory_ == category_ && pricedBy == tiles_->pricedBy) {
        // Ids whose quantity changed, in both directions: e.g. the cart held {7: 2, 9: 1} and now
        // holds {7: 3} gives {7, 9}; tile 9 is redrawn with quantity 0, the default that value()
        // returns.
        QSet<qint64> changed;
        for (auto at = quantities.cbegin(); at != quantities.cend(); ++at)
            if (tiles_->inCart.value(at.key()) != at.value()) changed.insert(at.key());
        for (auto at = tiles_->inCart.cbegin(); at != tiles_->inCart.cend(); ++at)
            if (!quantities.contains(at.key())) changed.insert(at.key());
        for (const qint64 id : std::as_const(changed)) {
            // A product in the cart but not in the grid (filtered out by the search or category)
            // has no place and is skipped.
            const std::optional<qsizetype> place = tiles_->model->placeOf(id);
            if (!place) continue;
            const PosProduct& product = *tiles_->products[std::size_t(*place)];
            tiles_->model->setRow(*place, salesTileOf(product, cart, money_, quantities.value(id)));
        }
        // The quantities are kept even for skipped ids, so a later fast path compares with the
        // cart as it is now.
        tiles_->inCart = std::move(quantities);
        return;
    }
    // The products are searched again only when the catalogue, search or category differ; a change
    // of cart, customer or level alone keeps the list and rebuilds every tile.
    if (!gridShown_ || gridOf_ != state_.catalog || gridSearch_ != searchText_ || gridCategory_ != category_) {
        gridShown_ = true;
        gridOf_ = state_.catalog;
        gridSearch_ = searchText_;
        gridCategory_ = category_;
        // The list is the catalogue's search for the current text within the chosen category, or
        // in all of them when none is chosen.
        tiles_->products = state_.catalog->search(searchText_, category_);
    }
    std::vector<SalesTile> rows;
    rows.reserve(tiles_->products.size());
    for (const auto& product : tiles_->products) rows.push_back(salesTileOf(*product, cart, money_, quantities.value(product->id)));
    tiles_->model->setRows(std::move(rows));
    tiles_->inCart = std::move(quantities);
    tiles_->pricedBy = pricedBy;
    // With nothing listed, the grid says why: no products at all, or nothing matches the search
    // text.
    const QString empty = searchText_.isEmpty() ? QStringLiteral("No products for sale yet.")
                                                : QStringLiteral("Nothing matches \"") + searchText_ + QStringLiteral("\".");
    static_cast<SalesGridView*>(grid_)->setEmptyText(empty);
}

// Shown only in the narrow layout, with a catalogue, and with at least one line in the cart.
void PosScreen::updateBottomBar() {
    const bool lines = state_.cart && !state_.cart->isEmpty();
    // The visibility is always set; the rest returns early when the bar is hidden.
    bottomBar_->setVisible(!wide_ && lines && state_.catalog);
    if (!lines || wide_) return;
    // The badge counts cart lines, not items: two lines of 5 each read "2".
    const QString count = QString::number(state_.cart->lines.size());
    if (bottomCount_->text() != count) {
        kit::ui::setPlainText(bottomCount_, count);
        bottomCount_->adjustSize();
        // At least 16 px wide and exactly 16 px high, so one digit makes a circle-like pill and
        // more digits widen it.
        bottomCount_->resize(std::max(16, bottomCount_->width()), 16);
        // The badge's right edge is held at the icon's right edge (34 px wide): a 16 px badge sits
        // at x = 18.
        bottomCount_->move(34 - bottomCount_->width(), 0);
    }
    const QString total = money_(state_.cart->totals().total);
    if (bottomTotal_->text() != total) kit::ui::setPlainText(bottomTotal_, total);
    const QString name = QStringLiteral("View cart, ") + count + QStringLiteral(" lines, ") + total;
    if (bottomBar_->accessibleName() != name) bottomBar_->setAccessibleName(name);
}

// Makes the visible layout match wide_, whatever the previous one was.
void PosScreen::applyLayout() {
    divider_->setVisible(wide_);
    cartHolder_->setVisible(wide_);
    // The side CartView is created only on entering the wide layout and deleted on leaving it; the
    // narrow layout uses a sheet instead.
    if (wide_ && !cartView_) {
        cartView_ = new CartView(container_, [this] { _charge(); }, cartHolder_);
        cartHolder_->layout()->addWidget(cartView_);
        cartView_->show();
    } else if (!wide_ && cartView_) {
        cartView_->hide();
        cartView_->deleteLater();
        cartView_ = nullptr;
    }
    updateBottomBar();
}

// Acts only when the width crosses kWideFrom, not on each pixel of a resize.
void PosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The threshold is compared with the page's own width.
    const bool wide = width() >= kWideFrom;
    if (wide == wide_) return;
    wide_ = wide;
    // Without a catalogue the layout waits; showSales applies it once the sales page is drawn.
    if (state_.catalog) applyLayout();
}

// The first focus on the search can come from here or from the view's shown callback, whichever
// finds the page visible and topmost first; focusedOnce_ keeps it to one.
void PosScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only while the sales page is shown; the spinner and failure pages take no search focus.
    if (!focusedOnce_ && modes_->shows() == ProviderView::Shows::Content && kit::Navigator::isTopmost(this)) {
        focusedOnce_ = true;
        search_->setFocus(Qt::OtherFocusReason);
    }
}

void PosScreen::clearSearch() {
    // A scan leaves an empty search as it was: the grid stays, only the cart's change shows.
    if (!searchText_.isEmpty() || !search_->text().isEmpty()) {
        // searchText_ is emptied before the field, so the textChanged handler finds the same text
        // and returns; updateGrid is therefore called here directly.
        searchText_.clear();
        search_->clear();
        // Lists the unfiltered products again at once.
        updateGrid();
    }
    // Focus returns to the search on both paths, ready for the next scan.
    search_->setFocus(Qt::OtherFocusReason);
}

// Shows the matches of a code across all categories and leaves the code in the field.
void PosScreen::showMatches(const QString& code) {
    // The grid lists what the code matches, in every category, for a tap.
    searchNote_->hide();
    // Whether the filter was already "All"; the grid then needs no redraw from a change of
    // category.
    const bool wasAll = !category_;
    if (category_) {
        category_.reset();
        // setChecked does not emit idClicked, so category_ is reset by hand and only the chip's
        // look is set here.
        if (QAbstractButton* all = chipGroup_->button(0)) all->setChecked(true);
    }
    // When the text changes, the textChanged handler takes it from here.
    if (search_->text() != code) search_->setText(code);  // the grid follows the field
    else if (!wasAll) updateGrid();
    search_->setFocus(Qt::OtherFocusReason);
}

// Every toast of the page goes through here, so an error toast is always shown on this page.
void PosScreen::toast(const QString& text, bool error) { toast::show(this, text, error); }

// While the clear question is open the code waits in scansHeld_ and is replayed once the question
// is answered.
void PosScreen::scanned(const QString& code) {
    // Scans arrive one at a time; held ones are replayed in the order received.
    if (scansHeld_) scansHeld_->push_back(code);
    else addScanned(code);
}

// Adds the product of a scanned code; the search field is left as it is.
void PosScreen::addScanned(const QString& code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || !state_.catalog) return;
    // byCode gives the product and the unit the code belongs to, so a code printed on a pack adds
    // that pack's unit.
    if (const auto match = state_.catalog->byCode(trimmed)) {
        searchNote_->hide();
        _add(match->product, match->unitKey);
        return;
    }
    // An unknown code shows both a toast and the same sentence under the search, where it stays
    // until something is typed.
    const QString sentence = QStringLiteral("No product with code ") + trimmed + u'.';
    toast(sentence, true);
    kit::ui::setPlainText(searchNote_, sentence);
    searchNote_->show();
}

// ---- actions ----

void PosScreen::_submitSearch(const QString& text) {
    // Tries the text in order: an exact code, then a search with a single result, then several
    // results, then none.
    const QString code = text.trimmed();
    if (code.isEmpty() || !state_.catalog) return;
    const auto catalog = state_.catalog;
    // An exact code wins over any search, and adds the unit that code belongs to.
    if (const auto match = catalog->byCode(code)) {
        _add(match->product, match->unitKey);
    } else {
        // The search ignores the chosen category.
        const auto found = catalog->search(code);
        // A single hit is added at once in its default unit.
        if (found.size() == 1) {
            _add(found.front());
        } else {
            // Several hits: the field keeps the text and the grid lists them for a tap, e.g. "3
            // products match. Tap the one you want.".
            if (!found.empty()) {
                // Shown as an ordinary toast, not an error.
                toast(QString::number(found.size()) + QStringLiteral(" products match. Tap the one you want."), false);
                showMatches(code);
                return;
            }
            // The field is left empty for the next scan; the sentence stays beside it.
            const QString sentence = QStringLiteral("No product with code ") + code + u'.';
            // The note is set after clearSearch: emptying the field does not hide it, since only
            // non-empty text does.
            toast(sentence, true);
            // Empties the field and the filter, ready for the next scan.
            clearSearch();
            kit::ui::setPlainText(searchNote_, sentence);
            searchNote_->show();
            return;
        }
    }
    // After any addition the note goes and the field empties for the next code.
    searchNote_->hide();
    clearSearch();
}

// A null product is ignored; the addition runs as its own coroutine.
void PosScreen::_add(std::shared_ptr<PosProduct> product, const QString& unitKey) {
    if (product) kit::spawn(addProduct(std::move(product), unitKey));
}

// Serial-tracked products go through the serial picker; every other product is added with unitKey,
// which the change may use.
QCoro::Task<> PosScreen::addProduct(std::shared_ptr<PosProduct> product, QString unitKey) {
    auto& pos = container_.notifier(pos_controller::posProvider);
    // The serials offered come from the current cart; without a cart nothing is offered.
    if (product->trackSerials) {
        const auto cart = pos.state().cart;
        if (!cart) co_return;
        // The cart works out which of the product's serials are still free to sell.
        const QStringList available = cart->availableSerials(*product);
        auto shown = kit::pageGuard(this);
        // An empty optional means the picker was closed without an answer.
        const std::optional<QStringList> serials = co_await pos_dialogs::pickSerials(this, product, available);
        if (!shown || !serials) co_return;
        const QStringList chosen = *serials;
        // change applies the edit to the cart and returns a problem sentence when it is refused.
        const auto problem = container_.notifier(pos_controller::posProvider).change([&](Cart& c) {
            // The catalogue's own product: it may have been reloaded while the picker was open.
            const auto same = c.catalog->product(product->id);
            // Prefers the catalogue's product with the same id; the older object is used only when
            // the catalogue no longer has it.
            c.addSerials(same ? *same : *product, chosen);
        });
        // A refusal shows as an error toast; a success gives no feedback on this path.
        if (problem) toast(*problem, true);
        co_return;
    }
    // The notifier is the one fetched at the top, as nothing has been awaited on this path.
    const auto problem = pos.change([&](Cart& c) {
        const auto same = c.catalog->product(product->id);
        c.add(same ? *same : *product, unitKey);
    });
    // On success the platform plays its selection feedback.
    if (problem) toast(*problem, true);
    else platform::feedback().selection();
}

// Offers the units of a product with their prices for the current cart, then adds the chosen one.
QCoro::Task<> PosScreen::chooseUnit(std::shared_ptr<PosProduct> product) {
    const auto cart = container_.notifier(pos_controller::posProvider).state().cart;
    if (!cart) co_return;
    // Checked after the picker closes, so a page that has gone adds nothing.
    auto shown = kit::pageGuard(this);
    const std::optional<QString> key = co_await pos_dialogs::pickUnit(this, product, cart, money_);
    // Closing the picker without a choice adds nothing.
    if (!shown || !key) co_return;
    _add(product, *key);
}

// Every menu choice passes through here, from the menu, the chip, the banners or the cart bar.
void PosScreen::_menu(const QString& action) {
    // Holding a sale and resuming a held one send the cart: one at a time, and not again while one runs.
    if (action == u"held" || action == u"hold") {
        // cartSends_ runs one task at a time, so a second hold or resume pressed while one runs is
        // not started.
        cartSends_->run([this, action] { return runMenu(action); });
        return;
    }
    // Every other action runs at once as its own coroutine.
    kit::spawn(runMenu(action));
}

// Performs one action; every branch that awaits checks pageGuard before touching the page again.
QCoro::Task<> PosScreen::runMenu(QString action) {
    // Tells, after each await, whether the page is still there.
    auto shown = kit::pageGuard(this);
    auto& pos = container_.notifier(pos_controller::posProvider);
    // Reads the notifier's state afresh at each call, so it sees the cart as it is after an await.
    const auto hasLines = [&pos] { return pos.state().cart && !pos.state().cart->isEmpty(); };
    kit::Navigator* nav = kit::Navigator::of(this);

    // The held-sales sheet answers the chosen sale; this branch only shows the sheet and awaits
    // it.
    if (action == u"held") {
        // Without a catalogue the amounts are formatted with the fixed fallback sign.
        const Money money = pos.state().catalog ? Money(pos.state().catalog->business.currency) : Money(QStringLiteral("₦"));
        co_await pos_dialogs::showHeldSales(this, container_, money);
    } else if (action == u"hold") {
        // Holding an empty cart does nothing.
        if (!hasLines()) co_return;
        // No label means the question was dismissed.
        const std::optional<QString> label = co_await pos_dialogs::askHoldLabel(this);
        // Checked again after the question, as the cart may have been emptied or completed
        // meanwhile.
        if (!shown || !label || !hasLines()) co_return;
        // Holding sends the cart with its label; outcomeOf catches what the request throws.
        auto holding = container_.notifier(pos_controller::posProvider).hold(*label);
        // Either nothing or the exception that ended the hold.
        const kit::Outcome<void> held = co_await kit::outcomeOf(std::move(holding));
        // A refusal that has a sentence of its own to show.
        std::optional<QString> refused;
        // A CartProblem or SaleNotSaved carries its own sentence.
        if (const auto busy = held.failure<CartProblem>()) refused = busy->message();  // the sale is being completed
        else if (const auto unkept = held.failure<SaleNotSaved>()) refused = unkept->message();  // not kept on this computer first
        // Any other failure, with no sentence of its own, is shown as a need for internet.
        const bool failed = !held.ok();
        // The toast is skipped if the page has gone.
        if (!shown) co_return;
        // Exactly one toast: the refusal, the internet message, or the success message.
        if (refused) toast(*refused, true);
        else if (failed) toast(QStringLiteral("Holding a sale needs internet."), true);
        else toast(QStringLiteral("Sale held. Resume it from Held sales."), false);
    } else if (action == u"clear") {
        // Clearing an empty cart asks nothing.
        if (!hasLines()) co_return;
        // A scan while the question is open waits for the answer, then goes into the cart that
        // follows it (after "Clear", the new one).
        scansHeld_.emplace();
        // An empty optional means the question was dismissed, which counts as keep.
        const std::optional<bool> yes = co_await kit::showDialog<bool>(this, clearSaleQuestion());
        // When the page has gone, it returns without replaying the held scans.
        if (!shown) co_return;
        // Moved out and reset before the replay, so the replayed scans go into the cart and are
        // not held again.
        const std::vector<QString> held = std::move(*scansHeld_);
        scansHeld_.reset();
        // Only an explicit "Clear" starts a new sale; "Keep" or a dismissal leave the cart as it
        // was.
        if (yes && *yes) container_.notifier(pos_controller::posProvider).newSale();
        // Held scans go into whichever cart is current now: the new one after "Clear", the same
        // one otherwise.
        for (const QString& code : held) addScanned(code);
    } else if (action == u"register") {
        // The pushed pages need the page's navigator; without one these actions do nothing.
        if (nav) co_await nav->push(this, new RegisterScreen(container_));
    } else if (action == u"outbox") {
        if (nav) co_await nav->push(this, new OutboxScreen(container_));
    } else if (action == u"printer") {
        if (nav) co_await nav->push(this, new PrinterScreen(container_));
    } else if (action == u"reload") {
        // A reload's failure reaches the user in loadAgain's toast.
        co_await loadAgain();
    }
}

// Builds the menu from the current state: hold and clear appear only with cart lines, and are
// greyed while the sale is busy.
QCoro::Task<> PosScreen::openMenu() {
    const bool lines = state_.cart && !state_.cart->isEmpty();
    // "Held sales" is always first, even with an empty cart.
    std::vector<SalesMenuEntry> entries{{char32_t(kit::ui::Icon::History), QStringLiteral("Held sales"), QStringLiteral("held")}};
    // Without cart lines the menu lists six entries; with lines, eight.
    if (lines) {
        // A sale that is being completed can be neither held nor cleared.
        const bool free = !state_.busy;
        // Disabled while the sale is being completed, so neither hold nor clear can start then.
        entries.push_back({kSalesHoldGlyph, QStringLiteral("Hold this sale"), QStringLiteral("hold"), free});
        entries.push_back({char32_t(kit::ui::Icon::RemoveShoppingCart), QStringLiteral("Clear sale"), QStringLiteral("clear"), free});
    }
    entries.push_back({char32_t(kit::ui::Icon::PointOfSale), QStringLiteral("Cash register"), QStringLiteral("register")});
    entries.push_back({char32_t(kit::ui::Icon::CloudUpload), QStringLiteral("Offline sales"), QStringLiteral("outbox")});
    entries.push_back({char32_t(kit::ui::Icon::Print), QStringLiteral("Receipt printer"), QStringLiteral("printer")});
    entries.push_back({char32_t(kit::ui::Icon::Refresh), QStringLiteral("Reload products"), QStringLiteral("reload")});
    // The menu opens on the root navigator, above every page; without one nothing opens.
    kit::Navigator* root = kit::Navigator::rootOf(this);
    if (!root) co_return;
    auto shown = kit::pageGuard(this);
    // The menu is anchored to the menu button and pushed with no transition; it answers an entry's
    // value.
    auto question = root->push<QString>(this, new AnchoredMenu(salesMenuEntries(entries), menuButton_, QStringLiteral("salesMenu"), QStringLiteral("Menu"), 220), kit::Transition::None);
    const std::optional<QString> choice = co_await std::move(question);
    if (!shown || !choice) co_return;
    // The choice goes through _menu so that hold and resume still pass through cartSends_.
    _menu(*choice);
}

// Opens the cart sheet as its own coroutine.
void PosScreen::_openCart() { kit::spawn(openCartSheet()); }

// Builds a sheet holding a fresh CartView; charging from it closes the sheet first.
QCoro::Task<> PosScreen::openCartSheet() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cartSheet"));
    content->setAccessibleName(QStringLiteral("Cart"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet's callback can run after this page has gone; the QPointer then reads null and
    // nothing is charged.
    QPointer<PosScreen> self(this);
    // A CartView made for this sheet alone, apart from the one kept in the wide layout.
    auto* view = new CartView(
        container_,
        [self, content] {
            // Close the sheet first, then charge from the page below.
            if (auto* modal = kit::Modal::of(content)) modal->dismiss();
            // Charges from the page below the sheet, which now sits on top.
            if (self) self->_charge();
        },
        content);
    layout->addWidget(view);
    // The sheet's answer is not used; awaiting it only keeps the coroutine alive until the sheet
    // closes.
    auto sheet = kit::showSheet<bool>(this, content, kSalesSheetShare);
    co_await std::move(sheet);
}

// Starts a charge from either CartView as its own coroutine.
void PosScreen::_charge() { kit::spawn(charge()); }

// Checks in order an empty cart, a frozen sale and a missing register, then starts payment and
// opens PayScreen on the root navigator.
QCoro::Task<> PosScreen::charge() {
    auto& pos = container_.notifier(pos_controller::posProvider);
    const auto cart = pos.state().cart;
    if (!cart || cart->isEmpty()) co_return;
    // frozen() gives the sentence that says why the cart cannot be charged now.
    if (const auto frozen = pos.state().frozen()) {
        toast(*frozen, true);
        co_return;
    }
    const auto catalog = cart->catalog;
    // The same rule as the register banner: a business that requires a register sells only with
    // one open.
    if (catalog && !catalog->register_ && catalog->business.requireRegister) {
        toast(QStringLiteral("Open your cash register shift first."), true);
        co_return;
    }
    (void)pos.change([](Cart& c) { c.startPayment(); });  // what the payment page then allows is its own question
    // startPayment has already run at this point, even when no root navigator is found.
    kit::Navigator* root = kit::Navigator::rootOf(this);
    if (!root) co_return;
    // Awaiting keeps the coroutine alive until PayScreen closes.
    co_await root->push(this, new PayScreen(container_));
}

// Opens the camera scanner as its own coroutine.
void PosScreen::_scan() { kit::spawn(scanWithCamera()); }

// Each code the camera reads is added through salesScanAnswer, which also gives the scanner its
// text.
QCoro::Task<> PosScreen::scanWithCamera() {
    kit::Navigator* root = kit::Navigator::rootOf(this);
    if (!root) co_return;
    // The container is captured by pointer, for the callback to use while the scanner page is
    // open.
    kit::Container* where = &container_;
    // The callback takes the code by value and passes it on to the coroutine.
    auto* scanner = new ScannerScreen(container_, [where](QString code) { return salesScanAnswer(where, std::move(code)); });
    co_await root->push(this, scanner);
}

void PosScreen::runLoad() { kit::spawn(loadAgain()); }

// Reloads the catalogue; its failures are shown either by the page's failure view or by a toast.
QCoro::Task<> PosScreen::loadAgain() {
    // Tells, after the await, whether the page is still there.
    auto shown = kit::pageGuard(this);
    auto load = container_.notifier(pos_controller::posProvider).load();
    const kit::Outcome<void> loaded = co_await kit::outcomeOf(std::move(load));
    // The failure's text, or none when the load succeeded.
    const std::optional<QString> failure = loaded ? std::nullopt : std::optional<QString>(kit::errorText(loaded.error()));
    // Without a catalogue the page shows the failure itself; over a catalogue that stays (with its
    // old prices), only a toast can tell that the reload failed.
    if (!shown || !failure || !state_.catalog) co_return;
    // Over a catalogue that is still shown, the failure can only be told by a toast.
    toast(QStringLiteral("The products were not reloaded. ") + *failure, true);
}

// Syncs the outbox, then reloads, keeping the refresh spinner up for both steps.
QCoro::Task<> PosScreen::pullToRefresh() {
    auto shown = kit::pageGuard(this);
    // The spinner stays up until both steps end.
    refresh_->setRefreshing(true);
    // The outbox keeps its entries for the next pass when the sync fails; the reload still runs.
    auto sync = container_.notifier(pos_controller::posProvider).sync();
    // The sync's outcome is not read: a failed sync still goes on to the reload.
    co_await kit::outcomeOf(std::move(sync));
    // If the page has gone, nothing more is done, not even the reload.
    if (!shown) co_return;
    // loadAgain reports its own failure.
    co_await loadAgain();
    if (!shown) co_return;
    // Reached only while the page is still there.
    refresh_->setRefreshing(false);
}
