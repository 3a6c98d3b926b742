/*
 * Builds the Menu page: a card for the signed-in user, then sections of tiles chosen from the
 * session's permissions, the business type, the role's home tabs and the platform's support
 * options. The constructor listens to the auth, platform, unread-count, update and version
 * providers and turns every change into redraw_.request(), which leads to render(). showEvent
 * redraws when the app-lock setting, which is read rather than watched, no longer matches the last
 * drawing. Each render() replaces the whole content and rebuilds it from current provider values.
 * The business sheet and the sign-out question are coroutines that check a page guard after their
 * await before acting.
 */
#include "app/features/home/more_screen.h"

#include "app/core/api_client.h"
#include "app/core/app_lock.h"
#include "app/core/app_update.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/core/roles.h"
#include "app/features/account/about_screen.h"
#include "app/features/account/profile_screen.h"
#include "app/features/account/reports_screen.h"
#include "app/features/business/customers_screen.h"
#include "app/features/business/expenses_screen.h"
#include "app/features/business/returns_screen.h"
#include "app/features/business/sales_screen.h"
#include "app/features/home/branch_picker.h"
#include "app/features/home/notifications_screen.h"
#include "app/features/hotel/front_desk_screen.h"
#include "app/features/inventory/adjustments_screen.h"
#include "app/features/inventory/product_form_screen.h"
#include "app/features/inventory/stock_takes_screen.h"
#include "app/features/inventory/transfers_screen.h"
#include "app/features/pos/outbox_screen.h"
#include "app/features/pos/printer_screen.h"
#include "app/features/pos/register_screen.h"
#include "app/features/restaurant/kitchen_screen.h"
#include "app/features/support/support_chat_screen.h"
#include "app/models/session.h"
#include "app/router.h"
#include "app/screens/page_frame.h"
#include "app/screens/questions.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/menu_icons.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/section_card.h"
#include "app/widgets/ui.h"
#include "app/widgets/update_progress_dialog.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"
#include "platform/url_launcher.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace more_screen {

// Handles the installed-version lookup in three ways: a value at hand returns at once, a settled
// failure returns kUnknownVersion, and anything still loading is awaited through ref.future.
// Because the lookup is watched, the provider is rebuilt when it changes.
QCoro::Task<QString> readAppVersion(kit::Ref ref) {
    const auto installed = ref.watch(app_update::installedAppProvider);
    // Example: version "2.3.1" with build number "45" gives "2.3.1 (45)".
    const auto text = [](const InstalledApp& app) { return app.version + QStringLiteral(" (") + app.buildNumber + u')'; };
    if (const InstalledApp* app = installed.valueOrNull()) co_return text(*app);
    // The lookup gave up: say so. While it is read or retried this stays without a value (the
    // failure of an awaited retry is not retried here) and is built again when the lookup changes.
    if (installed.hasError() && !installed.isLoading()) co_return kUnknownVersion;
    // Reached while the lookup is loading, whether or not an earlier attempt failed, so the
    // version text stays without a value until this await finishes.
    const InstalledApp app = co_await ref.future(app_update::installedAppProvider);
    co_return text(app);
}

}  // namespace more_screen

namespace {

// Tile colours, one per kind of place.
const QColor kSellColor(0x16, 0xA3, 0x4A);
const QColor kStockColor(0xD9, 0x77, 0x06);
const QColor kBusinessColor(0x25, 0x63, 0xEB);
// kWebColor also colours the "Open the web app" tile in the Account section, so tiles that lead to
// the web share a colour wherever they sit.
const QColor kWebColor(0x7C, 0x3A, 0xED);
const QColor kAccountColor(0x0D, 0x94, 0x88);
const QColor kDangerColor(0xDC, 0x26, 0x26);

// The user's own role text wins whenever it is not empty. Otherwise roles::roleOf picks the text,
// and salesRep breaks out to the shared "Sales Rep" return. Example: an empty role text with an
// owner role gives "CEO / Owner".
QString rolePillText(const Session& session) {
    if (!session.user.role.isEmpty()) return session.user.role;
    switch (roles::roleOf(session)) {
    case AppRole::owner:
        return QStringLiteral("CEO / Owner");
    case AppRole::manager:
        return QStringLiteral("Manager");
    case AppRole::salesRep:
        break;
    }
    return QStringLiteral("Sales Rep");
}

// An absent optional and an empty string both count as not filled in, so a blank phone or address
// adds no row, and callers dereference the optional only after this check.
bool filledIn(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// The business sheet's answers.
enum class BusinessAction { SwitchBranch, Edit };

// A row of the business sheet: an icon and a text.
QWidget* businessRow(QWidget* parent, ui::Glyph icon, const QString& text) {
    // The icon is pinned to the top so it stays level with the first line when the text wraps. The
    // text takes stretch 1 and uses the rest of the width.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    auto* mark = new QLabel(row);
    // The pixmap is rendered at the row's device pixel ratio so it stays sharp on high-density
    // screens.
    mark->setPixmap(kit::ui::iconPixmap(icon.codepoint, ui::secondaryTextColor(), 20, row->devicePixelRatioF()));
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto* label = kit::ui::plainLabel(text, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

// The role string is set as the button's "role" property and also picks the icon colour. Exactly
// "filled" gives onPrimary, for an icon drawn on a primary-coloured button; any other role gives
// the primary colour.
QPushButton* businessSheetButton(QWidget* parent, const QString& text, ui::Glyph icon, const char* role) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("role", QString::fromLatin1(role));
    const bool filled = QByteArrayView(role) == "filled";
    button->setIcon(kit::ui::icon(icon.codepoint,
                                  filled ? ui::currentTheme().scheme.onPrimary : ui::currentTheme().scheme.primary, 20));
    return button;
}

// The business sheet: the business's name and details; "Switch branch" with two branches or more;
// "Edit business details" when the user may edit them. Closes before either action runs.
QCoro::Task<> showBusiness(QWidget* context, kit::Container& container, Session session, bool mayEdit,
                           std::function<void()> edit) {
    auto* content = new QWidget;
    content->setAccessibleName(session.business.name);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(4);
    auto* name = kit::ui::plainLabel(session.business.name, content);
    name->setObjectName(QStringLiteral("businessName"));
    name->setWordWrap(true);
    ui::setTextStyle(name, 22, QFont::Bold, ui::currentTheme().scheme.onSurface);
    layout->addWidget(name);
    layout->addSpacing(8);

    // The branch row needs a current branch with a non-empty name. Each contact row appears only
    // when filledIn, so a business with none of them shows its name alone.
    const Branch* branch = session.branch();
    if (branch && !branch->name.isEmpty()) layout->addWidget(businessRow(content, menu_icons::place, branch->name));
    if (filledIn(session.business.phone)) layout->addWidget(businessRow(content, menu_icons::phone, *session.business.phone));
    if (filledIn(session.business.address))
        layout->addWidget(businessRow(content, menu_icons::building, *session.business.address));
    if (filledIn(session.business.taxNumber))
        layout->addWidget(businessRow(content, menu_icons::receipt, QStringLiteral("Tax number ") + *session.business.taxNumber));

    // first records the first action button added, and it becomes the focus proxy. With one branch
    // and no edit right there are no buttons, and no proxy is set.
    QWidget* first = nullptr;
    // Switching needs at least two branches, since with one there is nowhere else to go.
    if (session.branches.size() >= 2) {
        layout->addSpacing(12);
        auto* switchBranch = businessSheetButton(content, QStringLiteral("Switch branch"), menu_icons::swap, "outlined");
        QObject::connect(switchBranch, &QPushButton::clicked, content,
                         [content] { kit::Modal::of(content)->answer(BusinessAction::SwitchBranch); });
        layout->addWidget(switchBranch);
        first = switchBranch;
    }
    if (mayEdit) {
        layout->addSpacing(8);
        auto* editButton = businessSheetButton(content, QStringLiteral("Edit business details"), menu_icons::edit, "filled");
        QObject::connect(editButton, &QPushButton::clicked, content,
                         [content] { kit::Modal::of(content)->answer(BusinessAction::Edit); });
        layout->addWidget(editButton);
        if (!first) first = editButton;
    }
    if (first) content->setFocusProxy(first);

    // The guard is taken before the await so that, once the sheet closes, the code can tell
    // whether the page is still shown. A gone page or a sheet closed without an answer (nullopt)
    // runs nothing.
    auto shown = kit::pageGuard(context);
    const std::optional<BusinessAction> action = co_await kit::showSheet<BusinessAction>(context, content);
    if (!shown || !action) co_return;
    if (*action == BusinessAction::SwitchBranch) {
        co_await branch_picker::showBranchPicker(context, container);
    } else if (edit) {
        edit();
    }
}

}  // namespace

MoreScreen::MoreScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("Menu"));
    column_ = frame.column;
    column_->addStretch(1);

    // Every watched provider shares this one callback. It ignores the new value because render()
    // reads all values fresh, so which provider changed makes no difference. A theme change also
    // redraws, since the tile and pill colours are taken from the theme while rendering.
    const auto redraw = [this](const auto&) { redraw_.request(); };
    kit::listen(this, container_, auth_controller::authProvider, redraw);
    kit::listen(this, container_, providers::platformProvider, redraw);
    kit::listen(this, container_, notifications_screen::unreadProvider, redraw);
    kit::listen(this, container_, app_update::updateAvailableProvider, redraw);
    kit::listen(this, container_, app_update::latestAppProvider, redraw);
    kit::listen(this, container_, more_screen::appVersionProvider, redraw);
    ui::onThemeChanged(this, [this] { redraw_.request(); });
    // The first drawing happens here, so the page has content before any provider changes.
    render();
}

void MoreScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // It rebuilds only when the lock setting differs from what the last drawing offered; a plain
    // re-show keeps the existing widgets.
    if (container_.notifier(app_lock::appLockProvider).enabled() != lockOffered_) render();
}

void MoreScreen::render() {
    // Recorded before the signed-out early return, so even an empty drawing leaves lockOffered_
    // matching the setting.
    lockOffered_ = container_.notifier(app_lock::appLockProvider).enabled();
    // Replaces the previous content with a fresh widget held in content_ and returns its layout. A
    // signed-out session returns early and leaves this new content empty.
    QVBoxLayout* layout = page_frame::replaceContent(content_, column_);
    QWidget* content = content_;

    const auto auth = container_.read(auth_controller::authProvider);
    const auto* held = auth.valueOrNull();
    // The auth value may still be loading, may have failed, or may hold no session; each of these
    // draws nothing.
    if (!held || !*held) return;  // signed out: nothing to offer
    const Session& session = **held;
    const Platform platform = container_.read(providers::platformProvider);
    const qint64 unread = container_.read(notifications_screen::unreadProvider);
    const bool updateAvailable = container_.read(app_update::updateAvailableProvider);
    const std::optional<LatestApp> latest = container_.read(app_update::latestAppProvider);
    const auto versionState = container_.read(more_screen::appVersionProvider);
    // While the version is still being read it is an empty string, so the About tile reads
    // "Version " and the footer shows the platform name followed by a space.
    const QString version = versionState.valueOrNull() ? *versionState.valueOrNull() : QString();
    const bool lockEnabled = lockOffered_;

    // The role's home tabs keep the menu from repeating them: "Make Sales" and the sales tile are
    // left out when a tab already has the path "/pos" or "/sales".
    const QList<HomeTab> tabs = roles::tabsFor(&session);
    const auto hasTab = [&](const QString& path) {
        return std::any_of(tabs.begin(), tabs.end(), [&](const HomeTab& tab) { return tab.path == path; });
    };
    // True when the session holds any one of the listed permissions; an empty list gives false.
    const auto can = [&](std::initializer_list<const char*> permissions) {
        for (const char* p : permissions)
            if (session.can(QString::fromLatin1(p))) return true;
        return false;
    };
    // A missing business type counts as empty, so neither the hotel nor the restaurant tile can
    // appear.
    const QString businessType = session.business.type.value_or(QString());
    layout->addWidget(userCard(session));
    layout->addSpacing(SectionCard::kGapBelow);

    // A row's data before it becomes a MenuTile. description and badge are optional, external is
    // handed on to MenuTile for tiles that open a browser or an outside address, and onTap runs
    // when the tile is tapped.
    struct Tile {
        ui::Glyph icon;
        QColor color;
        QString title;
        std::optional<QString> description;
        std::optional<int> badge;
        bool external = false;
        std::function<void()> onTap;
    };
    // A section with no tiles adds no card at all. Each card gets the object name "section " plus
    // its title, for example "section Sell".
    const auto addSection = [&](const QString& title, const QList<Tile>& tiles) {
        if (tiles.isEmpty()) return;
        auto* body = new QWidget;
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Tile& t : tiles)
            rows->addWidget(new MenuTile(t.icon, t.color, t.title, t.description, t.badge, t.external, t.onTap, body));
        auto* card = new SectionCard(title, std::nullopt, nullptr, body, QMargins(12, 14, 12, 6), content);
        card->setObjectName(QStringLiteral("section ") + title);
        layout->addWidget(card);
    };

    QList<Tile> sell;
    // Both the exact business type "hotel" and either permission are needed; the restaurant tile
    // below follows the same rule.
    if (businessType == u"hotel" && can({"hotel.front_desk", "hotel.manage"}))
        sell.append({menu_icons::bed, kSellColor, QStringLiteral("Front desk"),
                     QStringLiteral("Arrivals, check-in, check-out and payments"), {}, false,
                     [this] { push(new FrontDeskScreen(container_)); }});
    if (businessType == u"restaurant" && can({"restaurant.kitchen", "restaurant.manage"}))
        sell.append({menu_icons::restaurant, kSellColor, QStringLiteral("Kitchen orders"),
                     QStringLiteral("New, cooking and ready food orders"), {}, false,
                     [this] { push(new KitchenScreen(container_)); }});
    // Example: a role whose tabs include "/pos" gets no "Make Sales" tile here, yet with
    // pos.access it still gets "Offline sales" and "Receipt printer" below.
    if (can({"pos.access"}) && !hasTab(QStringLiteral("/pos")))
        sell.append({menu_icons::pointOfSale, kSellColor, QStringLiteral("Make Sales"), QStringLiteral("Ring up a sale"), {},
                     false, [this] { container_.read(router::routerProvider)->go(QStringLiteral("/pos")); }});
    if (can({"registers.use"}))
        sell.append({menu_icons::wallet, kSellColor, QStringLiteral("Cash register"), QStringLiteral("Open or close your shift"),
                     {}, false, [this] { push(new RegisterScreen(container_)); }});
    if (can({"pos.access"})) {
        sell.append({menu_icons::cloudUpload, kSellColor, QStringLiteral("Offline sales"),
                     QStringLiteral("Sales waiting to upload"), {}, false, [this] { push(new OutboxScreen(container_)); }});
        sell.append({menu_icons::print, kSellColor, QStringLiteral("Receipt printer"),
                     QStringLiteral("Bluetooth printer and paper size"), {}, false, [this] { push(new PrinterScreen(container_)); }});
    }
    addSection(QStringLiteral("Sell"), sell);

    QList<Tile> stock;
    // canUseInventory gates the whole Stock section; without it the section is left out whatever
    // stock permissions the session holds.
    if (roles::canUseInventory(&session)) {
        if (can({"stock.view"}))
            stock.append({menu_icons::inventory, kStockColor, QStringLiteral("Stock levels"),
                          QStringLiteral("Search, scan and low stock"), {}, false,
                          [this] { container_.read(router::routerProvider)->go(QStringLiteral("/stock")); }});
        if (can({"stock.adjust", "stock.adjust.approve"}))
            stock.append({menu_icons::tune, kStockColor, QStringLiteral("Adjustments"),
                          QStringLiteral("Damaged, lost or found stock"), {}, false,
                          [this] { push(new AdjustmentsScreen(container_)); }});
        if (can({"stock.transfer", "stock.transfer.approve"}))
            stock.append({menu_icons::shipping, kStockColor, QStringLiteral("Transfers"), QStringLiteral("Between branches"),
                          {}, false, [this] { push(new TransfersScreen(container_)); }});
        if (can({"stock.take"}))
            stock.append({menu_icons::factCheck, kStockColor, QStringLiteral("Stock take"),
                          QStringLiteral("Count with the camera"), {}, false, [this] { push(new StockTakesScreen(container_)); }});
        if (can({"products.create"}))
            stock.append({menu_icons::addBox, kStockColor, QStringLiteral("New product"),
                          QStringLiteral("Photo, prices and barcode"), {}, false,
                          [this] { push(new ProductFormScreen(container_)); }});
    }
    addSection(QStringLiteral("Stock"), stock);

    QList<Tile> business;
    // The title follows the wider permission: sales.view_all gives "Sales history", and
    // sales.view_own alone gives "My sales".
    if (can({"sales.view_own", "sales.view_all"}) && !hasTab(QStringLiteral("/sales")))
        business.append({menu_icons::receiptLong, kBusinessColor,
                         can({"sales.view_all"}) ? QStringLiteral("Sales history") : QStringLiteral("My sales"),
                         QStringLiteral("Receipts, reprints and voids"), {}, false,
                         [this] { push(new SalesScreen(container_, QString())); }});
    if (can({"sales.return", "sales.return.approve"}))
        business.append({menu_icons::assignmentReturn, kBusinessColor, QStringLiteral("Returns"),
                         QStringLiteral("Refunds and goods coming back"), {}, false, [this] { push(new ReturnsScreen(container_)); }});
    if (can({"customers.view"}))
        business.append({menu_icons::people, kBusinessColor, QStringLiteral("Customers"),
                         QStringLiteral("Who owes, payments, history"), {}, false,
                         [this] { push(new CustomersScreen(container_, false)); }});
    if (can({"expenses.view"}))
        business.append({menu_icons::requestQuote, kBusinessColor, QStringLiteral("Expenses"),
                         QStringLiteral("With a photo of the receipt"), {}, false, [this] { push(new ExpensesScreen(container_)); }});
    if (can({"reports.sales", "reports.inventory", "reports.financial"}))
        business.append({menu_icons::insights, kBusinessColor, QStringLiteral("Reports"),
                         QStringLiteral("Sales, stock, profit and money"), {}, false, [this] { push(new ReportsScreen(container_)); }});
    addSection(QStringLiteral("Business"), business);

    QList<Tile> web;
    if (can({"purchases.view"}))
        web.append({menu_icons::shoppingCart, kWebColor, QStringLiteral("Purchases"), std::nullopt, {}, true,
                    [this] { openWeb(QStringLiteral("purchases")); }});
    addSection(QStringLiteral("On the web"), web);

    QList<Tile> account;
    const Branch* branch = session.branch();
    // Always present. Its description is the current branch's name, or none when there is no
    // branch; tapping spawns openBusiness, which reads the session again at that moment.
    account.append({menu_icons::storefront, kAccountColor, session.business.name,
                    branch ? std::optional<QString>(branch->name) : std::nullopt, {}, false,
                    [this] { kit::spawn(openBusiness()); }});
    // Uses the setting recorded in lockOffered_, the same value showEvent compares against.
    if (lockEnabled)
        account.append({menu_icons::lock, kAccountColor, QStringLiteral("Lock screen"),
                        QStringLiteral("Stepping away? Lock the app until your PIN or fingerprint"), {}, false,
                        [this] { container_.notifier(app_lock::appLockProvider).lockNow(); }});
    account.append({menu_icons::bell, kAccountColor, QStringLiteral("Notifications"), std::nullopt, int(unread), false,
                    [this] { push(new NotificationsScreen(container_)); }});
    account.append({menu_icons::globe, kWebColor, QStringLiteral("Open the web app"),
                    QStringLiteral("Accounting, settings and full reports"), {}, true,
                    [this] { openWeb(QStringLiteral("dashboard")); }});
    // Support prefers the in-app chat. Otherwise it uses the WhatsApp link when that is filled in,
    // else the support phone as a "tel:" address; with none of these the tile is left out.
    if (platform.supportChat) {
        account.append({menu_icons::supportAgent, kAccountColor, QStringLiteral("Help & support"),
                        QStringLiteral("Ask the assistant or talk to the ") + platform.name + QStringLiteral(" team"), {},
                        false, [this] { push(new SupportChatScreen(container_)); }});
    } else if (filledIn(platform.whatsappUrl) || filledIn(platform.supportPhone)) {
        const bool whatsapp = filledIn(platform.whatsappUrl);
        // Example: supportPhone "12345" gives the address "tel:12345", and the tile's description
        // is the bare number.
        const QUrl address = whatsapp ? QUrl(*platform.whatsappUrl) : QUrl(QStringLiteral("tel:") + *platform.supportPhone);
        account.append({menu_icons::supportAgent, kAccountColor, QStringLiteral("Help & support"),
                        whatsapp ? QStringLiteral("Chat with ") + platform.name + QStringLiteral(" on WhatsApp")
                                 : *platform.supportPhone,
                        {}, true, [address] { platform::openUrl(address); }});
    }
    account.append({menu_icons::logout, kDangerColor, QStringLiteral("Sign out"), std::nullopt, {}, false,
                    [this] { kit::spawn(confirmSignOut()); }});
    addSection(QStringLiteral("Account"), account);

    QList<Tile> app;
    app.append({menu_icons::info, ui::secondaryTextColor(), QStringLiteral("About"), QStringLiteral("Version ") + version, {}, false,
                [this] { push(new AboutScreen(container_)); }});
    const QString label = latest ? latest->label() : QString();
    // When an update is available the tile says so and carries a badge of 1; otherwise it has no
    // badge and says the app is current.
    app.append({menu_icons::systemUpdate, ui::secondaryTextColor(), QStringLiteral("Update app"),
                updateAvailable ? QStringLiteral("Version ") + label + QStringLiteral(" is available")
                                : QStringLiteral("You have the latest version"),
                updateAvailable ? std::optional<int>(1) : std::nullopt, false, [this] { updateApp(); }});
    addSection(QStringLiteral("App"), app);

    // The footer is the platform name, a space and the version text.
    auto* footer = page_frame::mutedLabel(platform.name + u' ' + version, 12, content);
    footer->setObjectName(QStringLiteral("versionFooter"));
    footer->setAlignment(Qt::AlignCenter);
    layout->addSpacing(4);
    layout->addWidget(footer);
}

// The whole card surface opens the profile page when tapped.
QWidget* MoreScreen::userCard(const Session& session) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("userCard"));
    QWidget* surface = ui::fillWithSurface(holder, [this] { push(new ProfileScreen(container_)); });
    ui::styleSurface(surface, SectionCard::kRadius, ui::cardColor(), ui::thinBorderColor());
    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    row->addWidget(new InitialsAvatar(session.user.initials(), 28, surface));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = kit::ui::plainLabel(session.user.name, surface);
    ui::setTextStyle(name, 17, QFont::Bold, ui::currentTheme().scheme.onSurface);
    texts->addWidget(name);
    // The email is preferred when filled in; otherwise the phone is used, and that too may be
    // absent or empty, which leaves the contact line out.
    const std::optional<QString> contact = filledIn(session.user.email) ? session.user.email : session.user.phone;
    if (filledIn(contact)) texts->addWidget(page_frame::mutedLabel(*contact, 13, surface));
    auto* pill = kit::ui::plainLabel(rolePillText(session), surface);
    pill->setObjectName(QStringLiteral("rolePill"));
    const QColor primary = ui::currentTheme().scheme.primary;
    // The pill uses primary-coloured text on the primary colour at 12% opacity. HexArgb keeps the
    // alpha in the colour string, which the default name() format would drop.
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 10px; padding: 2px 10px;"
                                       " font-size: 12px; font-weight: 600; }")
                            .arg(primary.name(), ui::withOpacity(primary, 0.12).name(QColor::HexArgb)));
    texts->addSpacing(4);
    texts->addWidget(pill, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);

    auto* chevron = new QLabel(surface);
    chevron->setPixmap(kit::ui::iconPixmap(menu_icons::chevronRight.codepoint, ui::secondaryTextColor(), 22,
                                           surface->devicePixelRatioF()));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    return holder;
}

// Without a navigator above this page the new page is deleted at once instead of left without an
// owner; otherwise the push is spawned and not awaited.
void MoreScreen::push(QWidget* page) {
    auto* nav = kit::Navigator::of(this);
    if (!nav) {
        delete page;
        return;
    }
    kit::spawn(nav->push(this, page));
}

void MoreScreen::openWeb(const QString& path) {
    // The API client turns the relative path into a full web address, and the platform opener
    // launches it.
    platform::openUrl(container_.read(providers::apiClientProvider)->webUrl(path));
}

// The update state is read when the tile is tapped, not taken from the last drawing. With an
// update available it starts the update with the latest release; otherwise it opens the About
// page.
void MoreScreen::updateApp() {
    if (container_.read(app_update::updateAvailableProvider)) {
        kit::spawn(update_progress_dialog::runUpdate(this, container_.read(app_update::latestAppProvider)));
    } else {
        push(new AboutScreen(container_));
    }
}

QCoro::Task<> MoreScreen::confirmSignOut() {
    // The guard is taken before the question is awaited, so a page that closed meanwhile does not
    // sign out.
    auto shown = kit::pageGuard(this);
    kit::Container& container = container_;
    const QString action = QStringLiteral("Sign out");
    const QString message = QStringLiteral("You will need your password to sign in again on this device.");
    const QString title = QStringLiteral("Sign out?");
    const bool yes = co_await questions::confirm(this, action, message, title);
    // A cancelled question, or a page that is no longer shown, ends here without signing out.
    if (!shown || !yes) co_return;
    // The route table leads to the sign-in page once the session is gone.
    co_await container.notifier(auth_controller::authProvider).logout();
}

QCoro::Task<> MoreScreen::openBusiness() {
    // The session is read again when the tile is tapped; when signed out nothing opens.
    const auto auth = container_.read(auth_controller::authProvider);
    const auto* held = auth.valueOrNull();
    if (!held || !*held) co_return;
    // Copied by value, so the sheet keeps its own session for as long as it awaits.
    const Session session = **held;
    // settings.manage alone decides whether the sheet offers "Edit business details".
    const bool mayEdit = session.can(QStringLiteral("settings.manage"));
    // Runs only while this page is open (the sheet checks its context).
    std::function<void()> edit = [this] { openWeb(QStringLiteral("settings/profile")); };
    co_await showBusiness(this, container_, session, mayEdit, edit);
}
