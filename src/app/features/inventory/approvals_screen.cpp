/*
 * Builds the approvals inbox page. fetch reads the signed-in session, asks only the clients its
 * permissions allow, one after another, and gathers what waits into one ApprovalsInbox. Loaded
 * runs fetch and passes the result to build, which empties and refills one scroll area kept for
 * the page's life: a card for each group that has entries, or a single caught-up card. Each tile
 * opens its record's page through open, which loads the inbox again once that page closes while
 * this page still exists. Pulling the list down reloads through pull, which then clears the
 * refresh spinner.
 */
#include "app/features/inventory/approvals_screen.h"

#include "app/business/returns_client.h"
#include "app/business/sales_client.h"
#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/money.h"
#include "app/core/providers.h"
#include "app/features/business/return_detail_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/features/inventory/adjustment_detail_screen.h"
#include "app/features/inventory/transfers_screen.h"
#include "app/inventory/adjustments_client.h"
#include "app/inventory/inventory_common.h"
#include "app/inventory/transfers_client.h"
#include "app/models/session.h"
#include "app/screens/page_bar.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/common.h"
#include "app/widgets/section_card.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/refresh_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kCaughtUpColor{0x16, 0xA3, 0x4A};

// Adds "s" to every count but one: 1 gives "1 item", 0 gives "0 items" and 3 gives "3 items".
QString countedItems(qint64 count) {
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"));
}

// The facts that are present and not empty, joined by " · ".
QString joinPresent(std::initializer_list<std::optional<QString>> facts) {
    QStringList present;
    for (const std::optional<QString>& fact : facts) {
        // An absent fact and an empty one are both skipped, so no separator is doubled: {"A",
        // none, "", "B"} gives "A · B".
        if (fact && !fact->isEmpty()) present << *fact;
    }
    return present.join(QStringLiteral(" · "));
}

// Checked in this order, so approve wins over dispatch; a transfer that allows neither is labelled
// receive, whatever its canReceive holds.
QString transferStep(const Transfer& transfer) {
    if (transfer.canApprove) return QStringLiteral("approve");
    if (transfer.canDispatch) return QStringLiteral("dispatch");
    return QStringLiteral("receive");
}

// Shown in place of every group when the inbox is empty; the card is returned without a parent,
// for the caller's layout to take.
QWidget* caughtUpCard() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(6);
    auto* mark = new QLabel(body);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::CheckCircle, kCaughtUpColor, 48, mark->devicePixelRatioF()));
    layout->addWidget(mark);
    auto* title = kit::ui::plainLabel(QStringLiteral("All caught up"), body);
    title->setObjectName(QStringLiteral("caughtUpTitle"));
    title->setAlignment(Qt::AlignCenter);
    ui::styleText(title, 17, QFont::Bold, [] { return ui::currentTheme().scheme.onSurface; });
    layout->addWidget(title);
    auto* text = kit::ui::plainLabel(QStringLiteral("Nothing is waiting for you."), body);
    text->setAlignment(Qt::AlignCenter);
    ui::styleText(text, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor);
    layout->addWidget(text);
    auto* card = new SectionCard(body);
    card->setObjectName(QStringLiteral("caughtUp"));
    return card;
}

}  // namespace

// The scroll area is made once with no parent; groups_ is the inner layout that build clears and
// refills on each load, and the stretch after it keeps short groups at the top.
ApprovalsScreen::ApprovalsScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    page_bar::setUpPage(this, QStringLiteral("Approvals"));
    // One list for the page's life: each load's groups take the place of the last.
    scroll_ = ui::plainScrollArea(nullptr);
    scroll_->setObjectName(QStringLiteral("approvalsList"));
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 8, 16, 16);
    columnLayout->setSpacing(0);
    groups_ = new QVBoxLayout;
    groups_->setContentsMargins(0, 0, 0, 0);
    groups_->setSpacing(0);
    columnLayout->addLayout(groups_);
    columnLayout->addStretch(1);
    scroll_->setWidget(column);
    // The refresh control sits on the scroll area, so pulling the list down spawns pull.
    refresh_ = new kit::ui::RefreshControl(scroll_);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pull()); });

    // Loaded gets the inbox from fetch and the view from build; stretch 1 lets it take all the
    // height under the bar.
    loaded_ = new Loaded<ApprovalsInbox>(
        container_, [this]() { return fetch(); },
        [this](const ApprovalsInbox& inbox) { return build(inbox); }, this);
    layout()->addWidget(loaded_);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(loaded_, 1);
}

ApprovalsScreen::~ApprovalsScreen() {
    // The list is the view on show only once an inbox has loaded; else it is this page's to free.
    if (!scroll_->parent()) delete scroll_;
}

// None until an inbox has loaded, so a caller can tell "not loaded yet" from "nothing waits";
// voids and returns give an empty list in both cases.
std::optional<QList<Adjustment>> ApprovalsScreen::adjustments() const {
    if (!loaded_->value()) return std::nullopt;
    return loaded_->value()->adjustments;
}

std::optional<QList<Transfer>> ApprovalsScreen::transfers() const {
    if (!loaded_->value()) return std::nullopt;
    return loaded_->value()->transfers;
}

QList<SaleRow> ApprovalsScreen::voids() const { return loaded_->value() ? loaded_->value()->voids : QList<SaleRow>(); }

QList<ReturnDoc> ApprovalsScreen::returns() const { return loaded_->value() ? loaded_->value()->returns : QList<ReturnDoc>(); }

// The session is copied out inside its own block, so the auth state read does not live across the
// awaits below; with no session every check is false and the inbox comes back empty, which shows
// the caught-up card.
QCoro::Task<ApprovalsInbox> ApprovalsScreen::fetch() {
    std::optional<Session> session;
    {
        const auto state = container_.read(auth_controller::authProvider);
        if (const std::optional<Session>* value = state.valueOrNull(); value && *value) session = **value;
    }
    const auto can = [&session](const char* permission) { return session && session->can(QString::fromLatin1(permission)); };
    const bool adjustments = can("stock.adjust.approve");
    // Transfers are asked for with either of the two transfer permissions.
    const bool transfers = can("stock.transfer") || can("stock.transfer.approve");
    const bool voids = can("sales.void.approve");
    const bool returns = can("sales.return.approve");
    // The clients are read now; one request after the other, and the first failure fails the load
    // (a load shows everything or nothing).
    const AdjustmentsClient adjustmentsClient(container_);
    const TransfersClient transfersClient(container_);
    const SalesClient salesClient(container_);
    const ReturnsClient returnsClient(container_);
    ApprovalsInbox inbox;
    // A list not asked for stays empty, and makeGroups leaves its group out just as it does for
    // one with no entries.
    if (adjustments) inbox.adjustments = co_await adjustmentsClient.pending();
    if (transfers) inbox.transfers = co_await transfersClient.waiting();
    if (voids) inbox.voids = co_await salesClient.voidRequests();
    if (returns) inbox.returns = co_await returnsClient.pending();
    co_return inbox;
}

QCoro::Task<> ApprovalsScreen::pull() {
    // The guard tells whether the page still exists after the reload; if it is gone, refresh_ must
    // not be touched.
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    co_await loaded_->reload();
    if (!shown) co_return;
    refresh_->setRefreshing(false);
}

// The pushed page is awaited until it closes; the inbox reloads only when that wait gives true and
// this page still exists, so a decision taken there shows here.
QCoro::Task<> ApprovalsScreen::open(QWidget* page) {
    auto shown = kit::pageGuard(this);
    auto closing = common::pushAndWait(this, page);
    const bool closed = co_await std::move(closing);
    if (!shown || !closed) co_return;
    co_await loaded_->reload();
}

// The old groups are cleared first, and the same scroll_ is returned on every load, so the view on
// show stays one widget and only its inside changes.
QWidget* ApprovalsScreen::build(const ApprovalsInbox& inbox) {
    ui::clearLayout(groups_);
    groups_->addWidget(makeGroups(inbox));
    return scroll_;
}

// The groups come in a fixed order: stock adjustments, transfers, sale voids, then returns and
// refunds.
QWidget* ApprovalsScreen::makeGroups(const ApprovalsInbox& inbox) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (inbox.adjustments.isEmpty() && inbox.transfers.isEmpty() && inbox.voids.isEmpty() && inbox.returns.isEmpty()) {
        layout->addWidget(caughtUpCard());
        return box;
    }
    const Money money = inventory_common::moneyOf(container_);
    // Each tile's action captures this pointer and the record's id, not the record, so the detail
    // page is made only when the tile is pressed.
    kit::Container* c = &container_;
    // A heading with no tiles adds nothing; otherwise the count goes into the heading, e.g. three
    // transfers give "Transfers (3)".
    const auto group = [layout](const QString& heading, const QList<QWidget*>& tiles) {
        if (tiles.isEmpty()) return;
        auto* rows = new QWidget;
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(2);
        for (QWidget* tile : tiles) rowsLayout->addWidget(tile);
        auto* card = new SectionCard(heading + QStringLiteral(" (") + QString::number(tiles.size()) + QLatin1Char(')'), std::nullopt, {}, rows);
        card->setObjectName(QStringLiteral("approvalGroup"));
        layout->addWidget(card);
    };
    // Turns a page factory into a tile action: the page is made at the press and opened through
    // open, so the inbox reloads after it closes.
    const auto opener = [this](std::function<QWidget*()> make) { return [this, make] { kit::spawn(open(make())); }; };

    QList<QWidget*> tiles;
    for (const Adjustment& a : inbox.adjustments) {
        tiles << new ActivityTile(kit::ui::Icon::Tune, a.reference + QStringLiteral(" · ") + a.reason,
                                  joinPresent({a.branch, a.requestedBy, inventory_common::shortDate(a.createdAt)}),
                                  countedItems(a.itemsCount), std::nullopt, std::nullopt,
                                  opener([c, id = a.id] { return new AdjustmentDetailScreen(*c, id); }));
    }
    group(QStringLiteral("Stock adjustments"), tiles);

    // The list is reused for each group; the tiles already added belong to the previous card's
    // layout.
    tiles.clear();
    for (const Transfer& t : inbox.transfers) {
        // A missing end shows as empty beside the arrow: from "A" with no destination gives "A →
        // ".
        tiles << new ActivityTile(ui::Glyph(t.canReceive ? kit::ui::Icon::Inbox : kit::ui::Icon::LocalShipping),
                                  t.reference + QStringLiteral(" · ") + transferStep(t),
                                  t.from.value_or(QString()) + QStringLiteral(" → ") + t.to.value_or(QString()), countedItems(t.itemsCount),
                                  std::nullopt, std::nullopt, opener([c, id = t.id] { return new TransferDetailScreen(*c, id); }));
    }
    group(QStringLiteral("Transfers"), tiles);

    tiles.clear();
    for (const SaleRow& s : inbox.voids) {
        tiles << new ActivityTile(kit::ui::Icon::Cancel,
                                  s.receiptNumber + QStringLiteral(" · ") + s.customer.value_or(QStringLiteral("Walk-in")),
                                  joinPresent({s.cashier, s.branch}), money(s.total), std::nullopt, false,
                                  opener([c, id = s.id] { return new SaleDetailScreen(*c, id); }));
    }
    group(QStringLiteral("Sale voids"), tiles);

    tiles.clear();
    for (const ReturnDoc& r : inbox.returns) {
        // A return with no receipt number leaves its title ending in " · ".
        tiles << new ActivityTile(kit::ui::Icon::AssignmentReturn, r.reference + QStringLiteral(" · ") + r.receiptNumber.value_or(QString()),
                                  joinPresent({r.reason, r.requestedBy}), money(r.total), std::nullopt, std::nullopt,
                                  opener([c, id = r.id] { return new ReturnDetailScreen(*c, id); }));
    }
    group(QStringLiteral("Returns and refunds"), tiles);
    return box;
}
