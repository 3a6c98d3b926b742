#include "app/features/home/notifications_screen.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/features/business/customer_detail_screen.h"
#include "app/features/business/expense_detail_screen.h"
#include "app/features/business/return_detail_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/features/inventory/adjustment_detail_screen.h"
#include "app/features/inventory/stock_count_screen.h"
#include "app/features/inventory/transfer_detail_screen.h"
#include "app/inventory/models.h"
#include "app/screens/page_frame.h"
#include "app/widgets/error_view.h"
#include "app/widgets/menu_icons.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/json/read.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"
#include "platform/url_launcher.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

// ---------------------------------------------------------------------------------------------

qint64 UnreadController::build() {
    // Only a different session starts the count again; its loading states keep the last one.
    const auto session = ref().watch(auth_controller::authProvider,
                                     [](const kit::AsyncValue<std::optional<Session>>& value) -> std::optional<Session> {
                                         const auto* held = value.valueOrNull();
                                         return held ? *held : std::nullopt;
                                     });
    return session ? session->unreadNotifications : 0;
}

namespace notifications_screen {

namespace {

// The path of a link when it names a page of the client (the number may still be out of range).
std::optional<QRegularExpressionMatch> clientPathOf(const std::optional<QString>& link) {
    if (!link) return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("/(sales|stock-adjustments|transfers|returns|expenses|customers|stock-takes)/([0-9]+)")));
    QRegularExpressionMatch match = pattern.match(url.path(QUrl::FullyDecoded));
    if (!match.hasMatch()) return std::nullopt;
    return match;
}

}  // namespace

std::optional<LinkTarget> linkTarget(const std::optional<QString>& link) {
    const auto match = clientPathOf(link);
    if (!match) return std::nullopt;
    bool fits = false;
    const qint64 id = match->captured(2).toLongLong(&fits);
    if (!fits) return std::nullopt;
    return LinkTarget{match->captured(1), id};
}

QWidget* screenForLink(kit::Container& container, const std::optional<QString>& link) {
    const auto target = linkTarget(link);
    if (!target) return nullptr;
    const QString& kind = target->kind;
    const qint64 id = target->id;
    if (kind == u"sales") return new SaleDetailScreen(container, id);
    if (kind == u"stock-adjustments") return new AdjustmentDetailScreen(container, id);
    if (kind == u"transfers") return new TransferDetailScreen(container, id);
    if (kind == u"returns") return new ReturnDetailScreen(container, id);
    if (kind == u"expenses") return new ExpenseDetailScreen(container, id);
    if (kind == u"customers") return new CustomerDetailScreen(container, id);
    if (kind == u"stock-takes") return new StockCountScreen(container, id);
    return nullptr;
}

}  // namespace notifications_screen

namespace {

struct NotificationLook {
    ui::Glyph icon;
    QColor color;
};

NotificationLook notificationLook(const QString& level) {
    if (level == u"warning") return {menu_icons::pendingActions, QColor(0xD9, 0x77, 0x06)};
    if (level == u"danger") return {menu_icons::error, QColor(0xDC, 0x26, 0x26)};
    if (level == u"success") return {menu_icons::checkCircle, QColor(0x16, 0xA3, 0x4A)};
    return {menu_icons::bell, ui::currentTheme().scheme.primary};
}

// One notification: its level's badge, title, message and time; tinted with a dot while unread.
paged_list::RowLook notificationRow(const AppNotification& item) {
    const bool unread = !item.read;
    const NotificationLook level = notificationLook(item.level);
    paged_list::RowLook look;
    look.lead.shape = paged_list::RowLead::Shape::Badge;
    look.lead.size = 38;
    look.lead.icon = level.icon.codepoint;
    look.lead.color = level.color;
    look.lead.atTop = true;
    const QColor ink = ui::currentTheme().scheme.onSurface;
    look.texts << paged_list::RowText{item.title, 15, unread ? QFont::Bold : QFont::Medium, ink, paged_list::kWholeText};
    if (!item.message.isEmpty()) look.texts << paged_list::RowText{item.message, 13, QFont::Normal, ui::secondaryTextColor(), paged_list::kWholeText};
    if (item.createdAt)
        look.texts << paged_list::RowText{kit::format::date(*item.createdAt, u"d MMM, h:mm a"), 12, QFont::Normal, ui::secondaryTextColor(),
                                          paged_list::kWholeText};
    look.dot = unread;
    if (unread) look.tint = ui::withOpacity(ui::currentTheme().scheme.primary, 0.05);
    look.padding = QMargins(12, 12, 12, 12);
    return look;
}

}  // namespace

NotificationsScreen::NotificationsScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("Notifications"), false);
    bar_ = frame.bar;
    markAll_ = bar_->addTextAction(QStringLiteral("Mark all read"));
    openings_ = new kit::ui::Actions(this);
    kit::ui::onPress(markAll_, [this] { return markAllRead(); });

    // The filter row: the list's first row.
    auto* header = new QWidget;
    auto* chips = new QHBoxLayout(header);
    chips->setContentsMargins(16, 8, 16, 8);
    chips->setSpacing(8);
    auto* group = new QButtonGroup(header);
    allChip_ = new kit::ui::Chip(QStringLiteral("All"), header);
    unreadChip_ = new kit::ui::Chip(QStringLiteral("Unread (0)"), header);
    for (auto* chip : {allChip_, unreadChip_}) {
        chip->setCheckable(true);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    group->addButton(allChip_, 0);
    group->addButton(unreadChip_, 1);
    allChip_->setChecked(true);
    // Choosing the chosen chip reloads too.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { chooseFilter(id == 1); });

    list_ = new PagedList<AppNotification, paged_list::ModelRows>(
        container_,
        {.load = [this](int page) { return loadPage(page); },
         .header = header,
         .emptyText = QStringLiteral("No notifications yet."),
         .name = QStringLiteral("Notifications"),
         .look = &notificationRow,
         // One notification opens at a time, until the page it opened has closed.
         .open = [this](AppNotification item) { return open(std::move(item)); },
         .openings = openings_},
        this);
    frame.outer->addWidget(list_, 1);
    page_frame::followScrolling(bar_, list_->scrollArea());
    setFocusProxy(allChip_);

    kit::watch(this, container_, notifications_screen::unreadProvider, [this](qint64 count) { showUnread(count); });
}

NotificationsScreen::~NotificationsScreen() = default;

void NotificationsScreen::showUnread(qint64 count) {
    unreadChip_->setText(QStringLiteral("Unread (") + QString::number(count) + u')');
    unreadChip_->setAccessibleName(unreadChip_->text());
    markAll_->setVisible(count > 0);
}

void NotificationsScreen::chooseFilter(bool unreadOnly) {
    unreadOnly_ = unreadOnly;
    list_->setEmptyText(unreadOnly ? QStringLiteral("You have read everything.") : QStringLiteral("No notifications yet."));
    kit::spawn(list_->reload());
}

QCoro::Task<PageOf<AppNotification>> NotificationsScreen::loadPage(int page) {
    // The count is the client's: it is kept even when this page has closed meanwhile.
    UnreadController& counter = container_.notifier(notifications_screen::unreadProvider);
    const auto counterLive = counter.live();
    const kit::Newest::Ticket ticket = counter.newest().ask();
    auto request = NotificationsClient(container_).page(unreadOnly_, page);
    // Read whole before anything changes: a malformed page changes no count.
    NotificationsPage read = co_await std::move(request);
    if (counterLive && counter.newest().apply(ticket)) counter.set(read.unread);
    co_return std::move(read.rows);
}

QCoro::Task<> NotificationsScreen::open(AppNotification item) {
    auto shown = kit::pageGuard(this);
    if (!item.read) {
        item.read = true;
        list_->setRow(item);
        UnreadController& counter = container_.notifier(notifications_screen::unreadProvider);
        const auto counterLive = counter.live();
        const kit::Newest::Ticket ticket = counter.newest().ask();
        auto request = NotificationsClient(container_).markRead(item.id);
        // Marking read is best effort: the row stays read, the count as it was.
        kit::Outcome<std::optional<qint64>> unread = co_await kit::outcomeOf(std::move(request));
        if (!unread.ok() && !unread.failedWith<ApiException>()) unread.rethrow();
        if (unread.ok() && *unread && counterLive && counter.newest().apply(ticket)) counter.set(**unread);
        if (!shown) co_return;
    }

    if (QWidget* page = notifications_screen::screenForLink(container_, item.url)) {
        if (auto* nav = kit::Navigator::of(this)) {
            co_await nav->push(this, page);
            if (!shown) co_return;
        } else {
            delete page;
        }
    } else if (item.url && !notifications_screen::clientPathOf(item.url)) {
        // A client path whose number does not fit opens nothing at all; any other link goes outside.
        platform::openUrl(QUrl(*item.url));
    }
}

QCoro::Task<> NotificationsScreen::markAllRead() {
    auto shown = kit::pageGuard(this);
    UnreadController& counter = container_.notifier(notifications_screen::unreadProvider);
    const auto counterLive = counter.live();
    const kit::Newest::Ticket ticket = counter.newest().ask();
    auto request = NotificationsClient(container_).markAllRead();
    kit::Outcome<void> marked = co_await kit::outcomeOf(std::move(request));
    // A refusal changes nothing and says nothing.
    if (!marked.ok() && !marked.failedWith<ApiException>()) marked.rethrow();
    const bool done = marked.ok();
    // Counts asked before it (a page on its way, a notification marked read) are old now.
    if (done && counterLive && counter.newest().apply(ticket)) counter.set(0);
    if (!shown) co_return;
    if (done) kit::spawn(list_->reload());
}
