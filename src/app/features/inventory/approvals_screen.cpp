#include "app/features/inventory/approvals_screen.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/money.h"
#include "app/core/providers.h"
#include "app/features/business/return_detail_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/features/inventory/adjustment_detail_screen.h"
#include "app/features/inventory/inventory_common.h"
#include "app/features/inventory/transfers_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/models/session.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/common.h"
#include "app/widgets/error_view.h"
#include "app/widgets/section_card.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QColor kCaughtUpColor{0x16, 0xA3, 0x4A};

QString countedItems(qint64 count) {
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"));
}

// The facts that are present and not empty, joined by " · ".
QString joinPresent(std::initializer_list<std::optional<QString>> facts) {
    QStringList present;
    for (const std::optional<QString>& fact : facts) {
        if (fact && !fact->isEmpty()) present << *fact;
    }
    return present.join(QStringLiteral(" · "));
}

QString transferStep(const Transfer& transfer) {
    if (transfer.canApprove) return QStringLiteral("approve");
    if (transfer.canDispatch) return QStringLiteral("dispatch");
    return QStringLiteral("receive");
}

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
    inventory_common::styleText(title, 17, QFont::Bold, [] { return ui::currentTheme().scheme.onSurface; });
    layout->addWidget(title);
    auto* text = kit::ui::plainLabel(QStringLiteral("Nothing is waiting for you."), body);
    text->setAlignment(Qt::AlignCenter);
    inventory_common::styleText(text, ui::kBodyTextSize, QFont::Normal, inventory_common::mutedColor);
    layout->addWidget(text);
    auto* card = new SectionCard(body);
    card->setObjectName(QStringLiteral("caughtUp"));
    return card;
}

}  // namespace

ApprovalsScreen::ApprovalsScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    inventory_common::setUpPage(this, QStringLiteral("Approvals"));
    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    auto* waiting = new QWidget(body);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new kit::ui::ProgressRing(waiting), 0, Qt::AlignCenter);
    stack_->addWidget(waiting);
    errorHolder_ = new QWidget(body);
    new QVBoxLayout(errorHolder_);
    errorHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(errorHolder_);

    auto* scroll = ui::plainScrollArea(body);
    scroll->setObjectName(QStringLiteral("approvalsList"));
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
    scroll->setWidget(column);
    stack_->addWidget(scroll);
    refresh_ = new kit::ui::RefreshControl(scroll);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pull()); });

    layout()->addWidget(body);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(body, 1);
    render();
    kit::spawn(load());
}

QCoro::Task<> ApprovalsScreen::load() {
    auto shown = kit::pageGuard(this);
    std::optional<Session> session;
    {
        const auto state = container_.read(auth_controller::authProvider);
        if (const std::optional<Session>* value = state.valueOrNull(); value && *value) session = **value;
    }
    const auto can = [&session](const char* permission) { return session && session->can(QString::fromLatin1(permission)); };
    auto api = container_.read(providers::apiClientProvider);

    QList<Adjustment> adjustments;
    QList<Transfer> transfers;
    QList<SaleRow> voids;
    QList<ReturnDoc> returns;
    std::exception_ptr failure;
    // One request after the other; the first failure ends the load and changes nothing.
    try {
        if (can("stock.adjust.approve")) {
            const ApiClient::Query query{{QStringLiteral("status"), QStringLiteral("pending")}};
            const boost::json::object answer = co_await api->get(QStringLiteral("inventory/adjustments"), query);
            adjustments = PageOf<Adjustment>::fromJson(answer, &Adjustment::fromJson).items;
        }
        if (can("stock.transfer") || can("stock.transfer.approve")) {
            for (const char* status : {"requested", "approved", "dispatched"}) {
                const ApiClient::Query query{{QStringLiteral("status"), QString::fromLatin1(status)}};
                const boost::json::object answer = co_await api->get(QStringLiteral("inventory/transfers"), query);
                for (Transfer& transfer : PageOf<Transfer>::fromJson(answer, &Transfer::fromJson).items) {
                    if (transfer.canApprove || transfer.canDispatch || transfer.canReceive) transfers.append(std::move(transfer));
                }
            }
        }
        if (can("sales.void.approve")) {
            const ApiClient::Query query{{QStringLiteral("filter"), QStringLiteral("void")}};
            const boost::json::object answer = co_await api->get(QStringLiteral("sales"), query);
            voids = PageOf<SaleRow>::fromJson(answer, &SaleRow::fromJson).items;
        }
        if (can("sales.return.approve")) {
            const ApiClient::Query query{{QStringLiteral("status"), QStringLiteral("pending")}};
            const boost::json::object answer = co_await api->get(QStringLiteral("returns"), query);
            returns = PageOf<ReturnDoc>::fromJson(answer, &ReturnDoc::fromJson).items;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown) co_return;
    if (failure) {
        error_ = failure;
    } else {
        adjustments_ = std::move(adjustments);
        transfers_ = std::move(transfers);
        voids_ = std::move(voids);
        returns_ = std::move(returns);
        error_ = nullptr;
    }
    render();
}

QCoro::Task<> ApprovalsScreen::pull() {
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    co_await load();
    if (!shown) co_return;
    refresh_->setRefreshing(false);
}

QCoro::Task<> ApprovalsScreen::open(QWidget* page) {
    auto shown = kit::pageGuard(this);
    auto closing = common::pushAndWait(this, page);
    const bool closed = co_await std::move(closing);
    if (!shown || !closed) co_return;
    co_await load();
}

void ApprovalsScreen::render() {
    if (!adjustments_ || !transfers_) {
        if (!error_) {
            stack_->setCurrentIndex(0);
            return;
        }
        auto* holder = errorHolder_->layout();
        ui::clearLayout(holder);
        holder->addWidget(new ErrorView(error_, [this] { kit::spawn(load()); }, errorHolder_));
        stack_->setCurrentIndex(1);
        return;
    }
    ui::clearLayout(groups_);
    groups_->addWidget(makeGroups());
    stack_->setCurrentIndex(2);
}

QWidget* ApprovalsScreen::makeGroups() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (adjustments_->isEmpty() && transfers_->isEmpty() && voids_.isEmpty() && returns_.isEmpty()) {
        layout->addWidget(caughtUpCard());
        return box;
    }
    const Money money = inventory_common::moneyOf(container_);
    kit::Container* c = &container_;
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
    const auto opener = [this](std::function<QWidget*()> make) { return [this, make] { kit::spawn(open(make())); }; };

    QList<QWidget*> tiles;
    for (const Adjustment& a : *adjustments_) {
        tiles << new ActivityTile(kit::ui::Icon::Tune, a.reference + QStringLiteral(" · ") + a.reason,
                                  joinPresent({a.branch, a.requestedBy, inventory_common::shortDate(a.createdAt)}),
                                  countedItems(a.itemsCount), std::nullopt, std::nullopt,
                                  opener([c, id = a.id] { return new AdjustmentDetailScreen(*c, id); }));
    }
    group(QStringLiteral("Stock adjustments"), tiles);

    tiles.clear();
    for (const Transfer& t : *transfers_) {
        tiles << new ActivityTile(ui::Glyph(t.canReceive ? kit::ui::Icon::Inbox : kit::ui::Icon::LocalShipping),
                                  t.reference + QStringLiteral(" · ") + transferStep(t),
                                  t.from.value_or(QString()) + QStringLiteral(" → ") + t.to.value_or(QString()), countedItems(t.itemsCount),
                                  std::nullopt, std::nullopt, opener([c, id = t.id] { return new TransferDetailScreen(*c, id); }));
    }
    group(QStringLiteral("Transfers"), tiles);

    tiles.clear();
    for (const SaleRow& s : voids_) {
        tiles << new ActivityTile(kit::ui::Icon::Cancel,
                                  s.receiptNumber + QStringLiteral(" · ") + s.customer.value_or(QStringLiteral("Walk-in")),
                                  joinPresent({s.cashier, s.branch}), money(s.total), std::nullopt, false,
                                  opener([c, id = s.id] { return new SaleDetailScreen(*c, id); }));
    }
    group(QStringLiteral("Sale voids"), tiles);

    tiles.clear();
    for (const ReturnDoc& r : returns_) {
        tiles << new ActivityTile(kit::ui::Icon::AssignmentReturn, r.reference + QStringLiteral(" · ") + r.receiptNumber.value_or(QString()),
                                  joinPresent({r.reason, r.requestedBy}), money(r.total), std::nullopt, std::nullopt,
                                  opener([c, id = r.id] { return new ReturnDetailScreen(*c, id); }));
    }
    group(QStringLiteral("Returns and refunds"), tiles);
    return box;
}
