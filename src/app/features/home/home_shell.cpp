/*
 * Runs the signed-in frame: a navigation strip of role-dependent tabs, and a content column
 * holding an offline banner, an update banner and the navigator's pages. Width decides the strip's
 * form: a bottom bar, or a left rail with a logo. Watches on the auth session, the latest
 * published app and update availability each store their value and call `refresh`. `refresh`
 * rebuilds the tab buttons only when the tab list changed, repaints the banners and checks the tab
 * whose path matches the current location. Tab presses go to the router, and location changes
 * re-check a tab. The first show queues a one-time PIN offer, and update availability queues a
 * one-time update dialog per build.
 */
#include "app/features/home/home_shell.h"

#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/features/auth/pin_setup_screen.h"
#include "app/features/auth/splash_screen.h"
#include "app/widgets/update_progress_dialog.h"
#include "app/router.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/offline_banner.h"
#include "app/widgets/ui.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"
#include "platform/preferences.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTabIconSize = 24;
constexpr int kRailButtonWidth = 80;
constexpr int kRailButtonHeight = 64;
constexpr int kRailLogoHeight = 28;

// The icon font's codepoint of a tab icon; the kit's name table lacks a few the tabs use.
char32_t tabGlyph(const QString& name) {
    // A non-zero code from the kit wins; only names the kit answers 0 for are looked up here, and
    // a name found in neither table gives 0.
    if (const char32_t known = kit::ui::iconCodepoint(name)) return known;
    static const QHash<QString, char32_t> tabOnly{
        {QStringLiteral("grid_view"), 0xe9b0},
        {QStringLiteral("task_alt"), 0xe2e6},
        {QStringLiteral("menu_open"), 0xe9bd},
    };
    return tabOnly.value(name, 0);
}

// The tab's icon while it is not the current one (Off) and while it is (On).
QIcon tabIcon(const HomeTab& tab, const theme::Theme& t) {
    QIcon icon;
    // Each state is painted at device pixel ratios 1 and 2, so `QIcon` can pick the sharper pixmap
    // on dense screens.
    for (const qreal scale : {1.0, 2.0}) {
        // The unchecked state uses the tab's `icon` name in the unselected colour, and the checked
        // state uses its `selected` name in the selected colour. The tool button shows Off or On
        // from its checked state.
        icon.addPixmap(kit::ui::iconPixmap(tabGlyph(tab.icon), t.navIconUnselected, kTabIconSize, scale), QIcon::Normal,
                       QIcon::Off);
        icon.addPixmap(kit::ui::iconPixmap(tabGlyph(tab.selected), t.navIconSelected, kTabIconSize, scale),
                       QIcon::Normal, QIcon::On);
    }
    return icon;
}

// Empties a layout so its widgets can be re-added in a new order or direction; only the
// `QLayoutItem` wrappers are freed.
void takeAllItems(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) delete item;  // the widgets stay
}

}  // namespace

HomeShell::HomeShell(kit::Container& container, QWidget* parent) : kit::Shell(parent), container_(container) {
    setObjectName(QStringLiteral("HomeShell"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    root_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);

    nav_ = new QWidget(this);
    nav_->setObjectName(QStringLiteral("bottomNav"));
    nav_->setAttribute(Qt::WA_StyledBackground);
    nav_->setAccessibleName(QStringLiteral("Home tabs"));
    kit::ui::setAccessibleRole(nav_, QAccessible::PageTabList);
    navLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, nav_);
    // The logo has to exist before any `placeTabs` call, which shows or hides it.
    makeLogo();
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    // `idClicked` carries the id given in `addButton`, which is the tab's index in `tabs_`.
    connect(group_, &QButtonGroup::idClicked, this, &HomeShell::chooseTab);

    divider_ = new QFrame(this);
    divider_->setObjectName(QStringLiteral("homeDivider"));
    divider_->setAutoFillBackground(true);

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stays hidden until `updateBanners` finds the session is a cached copy.
    offlineBanner_ = new OfflineBanner(home_shell::kOfflineText, content_);
    offlineBanner_->hide();
    column->addWidget(offlineBanner_);

    updateBanner_ = new kit::ui::TapCard(content_);
    updateBanner_->setObjectName(QStringLiteral("updateBanner"));
    updateBanner_->setRadius(0);
    updateBanner_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* strip = new QHBoxLayout(updateBanner_);
    strip->setContentsMargins(16, 10, 16, 10);
    strip->setSpacing(10);
    updateIcon_ = new QLabel(updateBanner_);
    updateIcon_->setFixedSize(20, 20);
    strip->addWidget(updateIcon_);
    updateText_ = kit::ui::plainLabel(QString(), updateBanner_);
    updateText_->setWordWrap(true);
    strip->addWidget(updateText_, 1);
    updateAction_ = kit::ui::plainLabel(QStringLiteral("UPDATE"), updateBanner_);
    strip->addWidget(updateAction_);
    updateBanner_->hide();
    // The press reads `latest_` when it happens, not when the handler was connected.
    kit::ui::onPress(updateBanner_, [this] { return update_progress_dialog::runUpdate(this, latest_); });
    column->addWidget(updateBanner_);
    // The navigator takes all the height left under the banners.
    column->addWidget(navigator(), 1);

    // Starts in bar form; `resizeEvent` switches to the rail once the width reaches
    // `kRailFromWidth`.
    applyLayout(false);

    // A loading or failed auth state leaves `session_` empty, so the shell then shows the tabs and
    // banners of a signed-out session.
    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        const auto* value = state.valueOrNull();
        session_ = value ? *value : std::nullopt;
        refresh();
    });
    kit::watch(this, container_, app_update::latestAppProvider, [this](const std::optional<LatestApp>& latest) {
        latest_ = latest;
        refresh();
    });
    kit::watch(this, container_, app_update::updateAvailableProvider, [this](bool available) {
        updateAvailable_ = available;
        refresh();
    });
    // The `listen` reacts to availability changes with the one-time dialog, apart from the `watch`
    // above that only feeds the banner.
    kit::listen(this, container_, app_update::updateAvailableProvider,
                [this](bool available) { onUpdateAvailability(available); });
    ui::onThemeChanged(this, [this] {
        // The logo is rebuilt only when darkness flips, since it comes in one variant per
        // background. The new widget is not yet in `navLayout_`, so the tabs are placed again.
        if (logo_->property("onDark").toBool() != ui::currentTheme().isDark()) {
            makeLogo();
            placeTabs();
        }
        paintTabIcons();
        updateBanners();
    });
}

// The platform's logo for the rail, in its variant for the theme's background.
void HomeShell::makeLogo() {
    const bool dark = ui::currentTheme().isDark();
    // Deleting the old logo also takes it out of `navLayout_`; callers re-place it with
    // `placeTabs`.
    delete logo_;
    logo_ = new BrandLogo(container_, dark, kRailLogoHeight, nav_);
    logo_->setProperty("onDark", dark);
    logo_->setMaximumWidth(kRailWidth);
}

void HomeShell::locationChanged(const kit::RouteMatch&) { selectActiveTab(); }

void HomeShell::resizeEvent(QResizeEvent* event) {
    kit::Shell::resizeEvent(event);
    const bool rail = width() >= kRailFromWidth;
    // The layout is rebuilt only when the width crosses the threshold, not on every resize.
    if (rail != rail_) applyLayout(rail);
}

void HomeShell::showEvent(QShowEvent* event) {
    kit::Shell::showEvent(event);
    // The flag is never cleared here, so only the first show queues a PIN offer.
    if (pinOfferQueued_) return;
    pinOfferQueued_ = true;
    // After the first frame.
    QMetaObject::invokeMethod(this, [this] { kit::spawn(offerPin()); }, Qt::QueuedConnection);
}

void HomeShell::refresh() {
    const QList<HomeTab> tabs = roles::tabsFor(session_ ? &*session_ : nullptr);
    // Comparing whole lists keeps the existing buttons, and their focus and check, when a session
    // change leaves the tabs as they were.
    if (tabs != tabs_) rebuildTabs(tabs);
    updateBanners();
    selectActiveTab();
}

void HomeShell::rebuildTabs(const QList<HomeTab>& tabs) {
    // Each old button leaves the group before its replacement takes its id. `hide` removes it from
    // the screen at once, and `deleteLater` frees it only after any event in progress on it has
    // finished.
    for (QToolButton* button : std::as_const(buttons_)) {
        group_->removeButton(button);
        button->hide();
        button->deleteLater();
    }
    buttons_.clear();
    tabs_ = tabs;
    for (qsizetype i = 0; i < tabs_.size(); ++i) {
        auto* button = new QToolButton(nav_);
        button->setText(tabs_[i].label);
        button->setAccessibleName(tabs_[i].label);
        button->setCheckable(true);
        // A page tab whose accessible press opens its page, as a click does.
        kit::ui::setAccessibleRole(button, QAccessible::PageTab);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kTabIconSize, kTabIconSize));
        button->setFocusPolicy(Qt::StrongFocus);
        group_->addButton(button, int(i));
        buttons_.append(button);
    }
    paintTabIcons();
    placeTabs();
    for (QToolButton* button : std::as_const(buttons_)) button->show();
}

void HomeShell::paintTabIcons() {
    const auto& t = ui::currentTheme();
    // `buttons_` and `tabs_` share length and order, because `rebuildTabs` fills both together.
    for (qsizetype i = 0; i < buttons_.size(); ++i) buttons_[i]->setIcon(tabIcon(tabs_[i], t));
    auto line = divider_->palette();
    line.setColor(QPalette::Window, ui::thinBorderColor());
    divider_->setPalette(line);
}

void HomeShell::applyLayout(bool rail) {
    rail_ = rail;
    takeAllItems(root_);
    if (rail) {
        root_->setDirection(QBoxLayout::LeftToRight);
        // A fixed width leaves the height limits alone, so the fixed height from the bar form is
        // released first; the bar branch does the same for width.
        nav_->setMinimumHeight(0);
        nav_->setMaximumHeight(QWIDGETSIZE_MAX);
        nav_->setFixedWidth(kRailWidth);
        divider_->setMinimumHeight(0);
        divider_->setMaximumHeight(QWIDGETSIZE_MAX);
        divider_->setFixedWidth(1);
        root_->addWidget(nav_);
        root_->addWidget(divider_);
        root_->addWidget(content_, 1);
    } else {
        root_->setDirection(QBoxLayout::TopToBottom);
        nav_->setMinimumWidth(0);
        nav_->setMaximumWidth(QWIDGETSIZE_MAX);
        nav_->setFixedHeight(kBarHeight);
        divider_->setMinimumWidth(0);
        divider_->setMaximumWidth(QWIDGETSIZE_MAX);
        divider_->setFixedHeight(1);
        // Bar form: the content on top, then the divider, then the tabs at the bottom; the rail
        // form puts the tabs on the left.
        root_->addWidget(content_, 1);
        root_->addWidget(divider_);
        root_->addWidget(nav_);
    }
    // The strip's direction follows `rail_`, so the tabs are placed again after every switch.
    placeTabs();
}

// The rail: the logo, then the tabs from the top. The bar: the tabs side by side, equally wide.
void HomeShell::placeTabs() {
    takeAllItems(navLayout_);
    if (rail_) {
        navLayout_->setDirection(QBoxLayout::TopToBottom);
        navLayout_->setContentsMargins(8, 16, 8, 16);
        navLayout_->setSpacing(8);
        logo_->show();
        navLayout_->addWidget(logo_, 0, Qt::AlignHCenter);
        navLayout_->addSpacing(16);
        for (QToolButton* button : std::as_const(buttons_)) {
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            button->setFixedSize(kRailButtonWidth, kRailButtonHeight);
            navLayout_->addWidget(button, 0, Qt::AlignHCenter);
        }
        navLayout_->addStretch(1);
    } else {
        navLayout_->setDirection(QBoxLayout::LeftToRight);
        navLayout_->setContentsMargins(8, 6, 8, 6);
        navLayout_->setSpacing(4);
        logo_->hide();
        for (QToolButton* button : std::as_const(buttons_)) {
            // Releases the fixed rail size, so the buttons can share the bar's width equally
            // through their stretch of 1.
            button->setMinimumSize(0, 0);
            button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            navLayout_->addWidget(button, 1);
        }
    }
}

// The offline banner while the session is the cached copy; otherwise the update banner while a
// newer build is published. Never both.
void HomeShell::updateBanners() {
    // Colours and the icon are reapplied on every call, which is how a theme change reaches the
    // banners.
    const bool offline = session_ && session_->fromCache;
    offlineBanner_->setVisible(offline);
    const QString text = QStringLiteral("Version ") + (latest_ ? latest_->label() : QString()) + QStringLiteral(" is available.");
    kit::ui::setPlainText(updateText_, text);
    const auto& scheme = ui::currentTheme().scheme;
    updateBanner_->setBackground(scheme.primary);
    updateIcon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::SystemUpdate, scheme.onPrimary, 20, devicePixelRatioF()));
    ui::setTextStyle(updateText_, 14, QFont::Medium, scheme.onPrimary);
    ui::setTextStyle(updateAction_, 14, QFont::ExtraBold, scheme.onPrimary);
    // For example, with a cached session and an update published, only the offline banner shows.
    updateBanner_->setVisible(!offline && updateAvailable_);
}

void HomeShell::selectActiveTab() {
    const QString at = location().path;
    // A path that matches no tab leaves the index at 0, so the first tab is checked.
    int index = 0;
    for (qsizetype i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].path == at) {
            index = int(i);
            break;
        }
    }
    // With no tabs, the clamp range is 0 to 0 and `buttons_` is empty, so nothing is checked.
    active_ = std::clamp(index, 0, std::max(0, int(tabs_.size()) - 1));
    if (active_ < buttons_.size()) buttons_[active_]->setChecked(true);
}

void HomeShell::chooseTab(int index) {
    // Drops ids that fall outside the current tab list.
    if (index < 0 || index >= tabs_.size()) return;
    container_.read(router::routerProvider)->go(tabs_[index].path);
}

// Once per published build: the build is marked as offered at once, and the dialog opens after the
// current frame if the shell is still shown then (a shell reset away in this turn offers nothing).
void HomeShell::onUpdateAvailability(bool available) {
    // Without a known latest build there is nothing to compare, so nothing is offered.
    if (!available || !latest_) return;
    auto storage = container_.read(providers::storageProvider);
    // For example, with build 41 seen and 42 published, the dialog is offered; once 42 is
    // recorded, later signals return here.
    if (storage->updatePromptSeen() >= latest_->build) return;
    // Not awaited, so the dialog does not wait for the write.
    kit::spawn(storage->setUpdatePromptSeen(latest_->build));
    auto shown = kit::pageGuard(this);
    if (!shown) return;
    QMetaObject::invokeMethod(
        this,
        [shown, latest = *latest_] {
            if (shown) kit::spawn(home_shell::showUpdatePrompt(shown.get(), latest));
        },
        Qt::QueuedConnection);
}

// Once between sign-outs, and never while a PIN is set.
QCoro::Task<> HomeShell::offerPin() {
    // Under the test environment variable no PIN offer is made.
    if (qEnvironmentVariableIsSet(splash_screen::kTestEnvironment)) co_return;
    auto storage = container_.read(providers::storageProvider);
    if (storage->pinAsked() || storage->pinLock()) co_return;
    // A shell reset away before this queued call ran offers nothing, so the offer stays due.
    auto shown = kit::pageGuard(this);
    if (!shown) co_return;
    try {
        // The flag is set before the screen is pushed, so the offer counts as made however the PIN
        // screen is left.
        co_await storage->setPinAsked(true);
    } catch (const platform::PreferencesError&) {
        // The flag is set in memory and goes to disk with the next write.
    }
    // The await may outlast the shell, so the guard is checked again before pushing.
    if (!shown) co_return;
    kit::Navigator* root = kit::Navigator::rootOf(this);
    if (!root) co_return;
    // The push's result is awaited but not used; the task only ends when the PIN screen closes.
    auto offer = root->push<bool>(this, new PinSetupScreen(container_, true));
    co_await std::move(offer);
}

namespace home_shell {

namespace {

// The update dialog's content: icon and title, what is new, "Later" and "Update".
QWidget* updatePromptContent(const LatestApp& latest) {
    const auto& t = ui::currentTheme();
    auto* content = new QWidget;
    const QString title = QStringLiteral("Update to ") + latest.label();
    content->setWindowTitle(title);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    auto* icon = new QLabel(content);
    icon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::SystemUpdate, t.scheme.primary, 28, content->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* heading = kit::ui::plainLabel(title, content);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    ui::setTextStyle(heading, 22, QFont::Normal, t.scheme.onSurface);
    layout->addWidget(heading);

    QString text = QStringLiteral("A new version of Moxalune is available.");
    // Notes that are missing or only whitespace add no "What's new" section.
    const QString notes = latest.notes.value_or(QString()).trimmed();
    if (!notes.isEmpty()) text += QStringLiteral("\n\nWhat's new:\n") + notes;
    auto* body = kit::ui::plainLabel(text, content);
    body->setObjectName(QStringLiteral("updatePromptText"));
    body->setWordWrap(true);
    ui::setTextStyle(body, 14, QFont::Normal, t.secondaryTextColor);
    layout->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* later = new QPushButton(QStringLiteral("Later"), content);
    auto* update = new QPushButton(QStringLiteral("Update"), content);
    buttons->addWidget(later);
    buttons->addWidget(update);
    layout->addLayout(buttons);
    // Keyboard focus goes to "Update" when the dialog opens.
    content->setFocusProxy(update);
    QObject::connect(later, &QPushButton::clicked, content, [content] { kit::Modal::of(content)->dismiss(); });
    QObject::connect(update, &QPushButton::clicked, content, [content] { kit::Modal::of(content)->answer(true); });
    return content;
}

}  // namespace

QCoro::Task<> showUpdatePrompt(QWidget* context, LatestApp latest) {
    // The guard is taken before the dialog opens, so the update runs only if the context still
    // exists when the answer comes.
    auto shown = kit::pageGuard(context);
    auto asked = kit::showDialog<bool>(context, updatePromptContent(latest));
    const std::optional<bool> answer = co_await std::move(asked);
    // "Later", closing the dialog and a vanished context all end here without an update.
    if (!answer || !*answer || !shown) co_return;
    auto update = update_progress_dialog::runUpdate(shown.get(), latest);
    co_await std::move(update);
}

}  // namespace home_shell
