/*
 * Shows the sales history and one sale's detail. SalesScreen keeps period_, filter_ and the search
 * text as its query; any change re-runs load() through the paged list's reload. The totals of a
 * page reach the two cards only when the list keeps that page. SalesScreen reads permissions once,
 * in its constructor. SaleDetailScreen fetches the sale through Loaded and rebuilds its whole body
 * in build() on every load, so bar_, menu_, loaded_ and the four action groups outlive each body
 * while all other widgets are made anew.
 */
#include "app/features/business/sales_screen.h"

#include "app/business/returns_client.h"
#include "app/business/sales_client.h"
#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/record_changes.h"
#include "app/features/business/payment_form_screen.h"
#include "app/features/business/returns_screen.h"
#include "app/features/pos/receipt_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/models/session.h"
#include "app/screens/questions.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/info_row.h"
#include "app/widgets/menus.h"
#include "app/widgets/section_card.h"
#include "app/widgets/stat_card.h"
#include "app/widgets/status_chip.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/labels.h"
#include "kit/ui/refresh_control.h"
#include "kit/ui/search_field.h"
#include "platform/url_launcher.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char32_t kPaidGlyph = 0xe0b5;           // call_received

const QColor kSalesValueColor{0x16, 0xA3, 0x4A};
const QColor kReceiptsColor{0x25, 0x63, 0xEB};
// Separator between the facts of a row's subtitle, e.g. receipt number · date · cashier.
const QString kDot = QStringLiteral(" · ");

// An empty vertical box with no margins; callers add to it through its layout(), cast back to
// QVBoxLayout.
QWidget* saleColumn(int spacing = 0) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// Handed to styleText as a function rather than a colour, so it is read against the theme that is
// current when it is called.
QColor saleInk() { return ui::currentTheme().scheme.onSurface; }

}  // namespace

namespace sales_screen {

// Reads the auth state once, without watching it. Gives false when the state has no value yet,
// when that value is an empty session, or when the permission is not held. The permission name is
// converted as Latin-1, so it must be plain ASCII.
bool userCan(kit::Container& container, const char* permission) {
    const auto state = container.read(auth_controller::authProvider);
    const auto* value = state.valueOrNull();
    return value && *value && (*value)->can(QString::fromLatin1(permission));
}

// Maps a period key to an inclusive first and last date. "yesterday" steps back 86400 seconds.
// "week" steps back 518400 seconds, six days, so it spans seven dates ending today: now on 10
// March gives 4 to 10 March. "month" starts on the 1st of the current month. Any other key,
// "today" included, gives today to today.
DayRange periodRange(const QString& period, const QDateTime& now) {
    const QDate today = now.date();
    if (period == u"yesterday") {
        const QDate day = now.addSecs(-86400).date();
        return {day, day};
    }
    if (period == u"week") return {now.addSecs(-518400).date(), today};
    if (period == u"month") return {QDate(today.year(), today.month(), 1), today};
    return {today, today};
}

QCoro::Task<> openSaleByReceipt(QWidget* context, kit::Container& container, QString receiptNumber) {
    auto shown = kit::pageGuard(context);
    // The trimmed number is used both for the lookup and in the not-found message.
    const QString number = receiptNumber.trimmed();
    auto request = ReturnsClient(container).findSale(number);
    // The answer nests two optionals. An empty outer one means no answer came, and answerOrToast
    // has already reported that. An empty inner one means no sale has this receipt number.
    const std::optional<std::optional<qint64>> found = co_await toast::answerOrToast(context, std::move(request));
    // The guard is checked after the await because context may have closed while the lookup ran.
    // From here on the toast and the push go to the guarded page.
    if (!shown || !found) co_return;
    QWidget* page = shown.get();
    if (!*found) {
        toast::show(page, QStringLiteral("No sale found with receipt number ") + number + QLatin1Char('.'), true);
        co_return;
    }
    // With no navigator above the page, nothing opens and the task ends quietly.
    auto* nav = kit::Navigator::of(page);
    if (!nav) co_return;
    auto closed = nav->push(page, new SaleDetailScreen(container, **found));
    co_await std::move(closed);
}

}  // namespace sales_screen

// --- SalesScreen --------------------------------------------------------------------------------

const QList<std::pair<QString, QString>>& SalesScreen::periods() {
    // Order matters: period chip i stands for entry i, and renderChips finds the chip to check by
    // that index.
    static const QList<std::pair<QString, QString>> list{{QStringLiteral("today"), QStringLiteral("Today")},
                                                         {QStringLiteral("yesterday"), QStringLiteral("Yesterday")},
                                                         {QStringLiteral("week"), QStringLiteral("7 days")},
                                                         {QStringLiteral("month"), QStringLiteral("This month")}};
    return list;
}

SalesScreen::SalesScreen(kit::Container& container, QString initialFilter, QWidget* parent)
    : QWidget(parent), container_(container), money_(inventory_common::moneyOf(container)), filter_(std::move(initialFilter)),
      openings_(new kit::ui::Actions(this)) {
    // Read once, so a permission granted or removed later does not change an open page. viewAll_
    // also decides whether rows show the cashier.
    viewAll_ = sales_screen::userCan(container_, "sales.view_all");
    auto* bar = page_bar::setUpPage(this, viewAll_ ? QStringLiteral("Sales") : QStringLiteral("My sales"));
    // The receipt lookup for returns is offered only to users holding "sales.return".
    if (sales_screen::userCan(container_, "sales.return")) {
        auto* find = bar->addAction(kit::ui::Icon::AssignmentReturn, QStringLiteral("Find a receipt to return"), nullptr);
        kit::ui::onPress(find, [this] { return findReceipt(); });
    }
    // makeHeader runs as an argument here, before list_ is assigned. Anything it calls at build
    // time must therefore not touch list_.
    list_ = new PagedList<SaleRow, paged_list::ModelRows>(
        container_,
        {
            .header = makeHeader(sales_screen::userCan(container_, "sales.void.approve")),
            .emptyText = QStringLiteral("No sales in this period."),
            .loadPage = [this](int page) { return load(page); },
            .name = QStringLiteral("Sales"),
            .look = [this](const SaleRow& sale) { return lookOf(sale); },
            .open = [this](SaleRow sale) { return open(std::move(sale)); },
            .openings = openings_,
            .rowInset = QMargins(12, 0, 12, 0),
        },
        this);
    list_->setObjectName(QStringLiteral("salesList"));
    // Subscribes the list to sale change notices, the same kind the detail page follows with its
    // own sale id.
    list_->follow(record_changes::kSale);
    layout()->addWidget(list_);
    // layout() is the vertical layout setUpPage gave the page. The stretch lets the list take the
    // height under the bar.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(list_, 1);
}

// Builds, top to bottom, the search field, the period chips, the filter chips and the totals row,
// then paints the current state into them. The header is built once, so the pointers stored here
// stay valid for the page's life.
QWidget* SalesScreen::makeHeader(bool canApproveVoids) {
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(16, 8, 16, 4);
    layout->setSpacing(8);

    search_ = new kit::ui::SearchField(QStringLiteral("Receipt number, customer or phone"), header);
    search_->setObjectName(QStringLiteral("salesSearch"));
    // Every edit goes through onSearchEdited, which delays the reload.
    connect(search_, &QLineEdit::textChanged, this, [this] { onSearchEdited(); });
    layout->addWidget(search_);

    // Builds one exclusive chip row. Each chip gets its index as its id in the group, which
    // renderChips uses to find it. Each chip also captures its own key, so a click hands that key
    // to onPick.
    const auto chipRow = [&](QButtonGroup*& group, const QList<std::pair<QString, QString>>& entries, auto onPick) {
        auto* row = new QWidget(header);
        auto* flow = new QHBoxLayout(row);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(8);
        group = new QButtonGroup(row);
        group->setExclusive(true);
        for (int i = 0; i < entries.size(); ++i) {
            auto* chip = new kit::ui::Chip(entries[i].second, row);
            chip->setCheckable(true);
            group->addButton(chip, i);
            flow->addWidget(chip);
            connect(chip, &kit::ui::Chip::clicked, this, [onPick, key = entries[i].first] { onPick(key); });
        }
        flow->addStretch(1);
        layout->addWidget(row);
    };
    chipRow(periodGroup_, periods(), [this](const QString& key) { setPeriod(key); });

    // An empty key means no filter. "void" is offered only to users who approve voids. With it the
    // order is All, Owing, Void requests, Voided; without it Voided moves up to index 2.
    QList<std::pair<QString, QString>> filters{{QString(), QStringLiteral("All")}, {QStringLiteral("credit"), QStringLiteral("Owing")}};
    if (canApproveVoids) filters.append({QStringLiteral("void"), QStringLiteral("Void requests")});
    filters.append({QStringLiteral("voided"), QStringLiteral("Voided")});
    // filterKeys_ mirrors the chip ids: filterKeys_[i] is the key of filter chip i.
    for (const auto& entry : std::as_const(filters)) filterKeys_.append(entry.first);
    chipRow(filterGroup_, filters, [this](const QString& key) { setFilter(key); });

    // Both cards start without a figure. renderTotals fills their value text and hides the whole
    // row while there is nothing to show.
    totalsHolder_ = new QWidget(header);
    auto* totals = new QHBoxLayout(totalsHolder_);
    totals->setContentsMargins(0, 4, 0, 0);
    totals->setSpacing(10);
    valueCard_ = new StatCard(kit::ui::Icon::Payments, kSalesValueColor, QStringLiteral("Sales value"), QString(), std::nullopt,
                              std::nullopt, {}, totalsHolder_);
    valueCard_->setObjectName(QStringLiteral("salesValueCard"));
    countCard_ = new StatCard(kit::ui::Icon::Receipt, kReceiptsColor, QStringLiteral("Receipts"), QString(), std::nullopt, std::nullopt,
                              {}, totalsHolder_);
    countCard_->setObjectName(QStringLiteral("receiptsCard"));
    totals->addWidget(valueCard_, 1);
    totals->addWidget(countCard_, 1);
    layout->addWidget(totalsHolder_);

    // Paints the starting period, the initial filter and the absence of totals before the header
    // is first shown.
    renderChips();
    renderTotals();
    return header;
}

void SalesScreen::renderChips() {
    // Only the matching period chip is checked; the exclusive group unchecks the others.
    for (int i = 0; i < periods().size(); ++i) {
        if (periods()[i].first == period_) periodGroup_->button(i)->setChecked(true);
    }
    // An initial filter that no chip offers leaves every chip unselected.
    filterGroup_->setExclusive(false);
    // An exclusive QButtonGroup refuses to uncheck its checked button, so exclusivity is off while
    // each chip is set to match filter_. With filter_ "credit", only chip 1 ends up checked.
    for (int i = 0; i < filterKeys_.size(); ++i) filterGroup_->button(i)->setChecked(filterKeys_[i] == filter_);
    filterGroup_->setExclusive(true);
}

void SalesScreen::renderTotals() {
    // The two cards stay; only their figures change.
    const bool show = totals_.has_value() && filter_ != u"void";
    // There are no totals until a page carrying totals is kept. Under the "void" filter the cards
    // never show.
    totalsHolder_->setVisible(show);
    if (!show) return;
    // totals_ holds (count, total). A count of 12 and a total of 3450.5 put the money form of
    // 3450.5 in the value card and "12" in the receipts card.
    valueCard_->valueText()->setText(money_(totals_->second));
    countCard_->valueText()->setText(QString::number(totals_->first));
}

paged_list::RowLook SalesScreen::lookOf(const SaleRow& sale) const {
    // Icon and sign follow one precedence: voided, then owing, then paid. For an owing sale,
    // positive is left empty, neither true nor false.
    ui::Glyph icon = ui::Glyph(kPaidGlyph);
    std::optional<bool> positive = true;
    if (sale.voided()) {
        icon = kit::ui::Icon::Block;
        positive = false;
    } else if (sale.balanceDue > 0) {
        icon = kit::ui::Icon::Schedule;
        positive = std::nullopt;
    }
    // Facts are joined with kDot. The date is left out when soldAt is unknown, and the cashier
    // unless the user sees all sales.
    QStringList facts{sale.receiptNumber};
    if (sale.soldAt) facts << kit::format::date(*sale.soldAt, QStringLiteral("d MMM, h:mm a"));
    if (viewAll_ && sale.cashier) facts << *sale.cashier;
    std::optional<QString> note;
    // The note follows its own precedence: pending void request, then money owed, then voided. A
    // sale that is not voided, has a void pending and still owes 50 shows the owing icon with the
    // note "void requested".
    if (sale.voidStatus == u"pending")
        note = QStringLiteral("void requested");
    else if (sale.balanceDue > 0)
        note = QStringLiteral("owes ") + money_(sale.balanceDue);
    else if (sale.voided())
        note = QStringLiteral("voided");
    // A sale without a customer is titled "Walk-in sale"; the amount is always the sale total.
    return paged_list::activityLook({.icon = icon,
                                     .title = sale.customer.value_or(QStringLiteral("Walk-in sale")),
                                     .subtitle = facts.join(kDot),
                                     .amount = money_(sale.total),
                                     .note = note,
                                     .positive = positive});
}

// Captures the query when the page is asked for: the period range against the local clock,
// filter_, and the search text. An edit made after that waits for its own reload. Page numbers
// come from the list.
QCoro::Task<PagedListPage<SaleRow>> SalesScreen::load(int page) {
    QPointer<SalesScreen> self(this);  // before the await: this may be gone after it
    // Worked out on every load, so a screen left open past midnight moves "today" on its next
    // reload.
    const sales_screen::DayRange range = sales_screen::periodRange(period_, kit::now().toLocalTime());
    auto request = SalesClient(container_).page(SalesFilter{range.from, range.to, filter_, search_->text()}, page);
    SalesPage read = co_await std::move(request);
    // keep stays empty when this page carries no totals, so the cards keep their last figures.
    PagedListPage<SaleRow> rows{std::move(read.rows), {}};
    if (const std::optional<SalesTotals> totals = read.totals) {
        // Stored only when the list takes this page: the totals of a filter's late first page never
        // stand above another filter's rows.
        rows.keep = [self, totals] {
            if (!self) return;
            self->totals_ = std::pair(totals->count, totals->total);
            self->renderTotals();
        };
    }
    co_return rows;
}

// Spawned and not awaited, so the callers below return at once.
void SalesScreen::restart() { kit::spawn(list_->reload()); }

// The totals are not cleared here. The old figures stay until a first page of the new period is
// kept.
void SalesScreen::setPeriod(const QString& key) {
    period_ = key;
    renderChips();
    restart();
}

// renderTotals runs before the reload, so picking "void" hides the cards at once rather than after
// the answer arrives.
void SalesScreen::setFilter(const QString& key) {
    filter_ = key;
    renderChips();
    renderTotals();
    restart();
}

// The empty-list text switches between its two wordings as soon as the field is cleared or typed
// into.
void SalesScreen::onSearchEdited() {
    list_->emptyLabel()->setText(search_->text().isEmpty() ? QStringLiteral("No sales in this period.") : QStringLiteral("No sale matches."));
    // Each edit starts a fresh single shot of kSearchDebounceMs (450 ms), held in searchTimer_.
    // load() reads the field when it runs, so the reload uses the text as it stands then.
    searchTimer_ = kit::singleShot(kSearchDebounceMs, [this] { restart(); });
}

// Awaits the detail page until it closes. Then, unless this screen went away meanwhile, the list
// refreshes once it is visible.
QCoro::Task<> SalesScreen::open(SaleRow sale) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    auto closed = nav->push(this, new SaleDetailScreen(container_, sale.id));
    co_await std::move(closed);
    if (!shown) co_return;
    list_->refreshWhenShown();
}

// Delegates to the returns screen's receipt lookup, with this page as its context.
QCoro::Task<> SalesScreen::findReceipt() { return returns_screen::findReceipt(this, container_); }

// --- SaleDetailScreen ---------------------------------------------------------------------------

SaleDetailScreen::SaleDetailScreen(kit::Container& container, qint64 saleId, QWidget* parent)
    : QWidget(parent), container_(container), saleId_(saleId) {
    // setUpPage gives the page its bar and vertical layout. The title becomes the receipt number
    // once the sale has loaded.
    bar_ = page_bar::setUpPage(this, QStringLiteral("Sale"));
    // Four separate groups. Print, Share and WhatsApp each run on their own, while the void steps,
    // the return and the payment share actions_.
    actions_ = new kit::ui::Actions(this);
    printing_ = new kit::ui::Actions(this);
    sharing_ = new kit::ui::Actions(this);
    whatsApp_ = new kit::ui::Actions(this);
    // The More button exists from the start but stays hidden until build() learns whether the sale
    // can be voided.
    menu_ = bar_->addAction(kit::ui::Icon::MoreVert, QStringLiteral("More"), nullptr);
    actions_->bind(menu_, [this] { return openMenu(); });
    menu_->hide();
    // Loaded fetches with the first lambda and turns each answer into the page body with build().
    // saleId is captured by value.
    loaded_ = new Loaded<SaleDetail>(
        container_, [this, saleId]() { return SalesClient(container_).sale(saleId); },
        [this](const SaleDetail& sale) { return build(sale); }, this);
    // A return, a payment or a void stored for this sale (also after their page had left) loads it again.
    loaded_->follow(record_changes::kSale, saleId);
    layout()->addWidget(loaded_);
    // The loaded body takes all the height below the bar.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(loaded_, 1);
}

// bottom_ is a QPointer, so once the bar of an earlier body is gone this returns an empty list
// instead of reading a freed widget. It is also empty when the sale has no bar.
QList<QPushButton*> SaleDetailScreen::bottomButtons() const {
    if (!bottom_) return {};
    return bottom_->findChildren<QPushButton*>();
}

// Rebuilds the body from one answer and also updates the bar title and the menu button, which
// outlive it. Inside the scroll area, top to bottom: the head card, the Print/Share/WhatsApp row,
// a returns card when there are returns, and the centred receipt. The bottom bar sits below the
// scroll area, so it stays in view.
QWidget* SaleDetailScreen::build(const SaleDetail& sale) {
    bar_->setTitle(sale.row.receiptNumber);
    menu_->setVisible(sale.canVoid);
    // Every amount on this page uses the receipt's own money format.
    const Money money = sale.receipt.money();

    auto* view = saleColumn();
    auto* cards = saleColumn();
    auto* column = static_cast<QVBoxLayout*>(cards->layout());
    column->setContentsMargins(16, 8, 16, 16);
    column->addWidget(headCard(sale, money));

    auto* actions = new QWidget(cards);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, SectionCard::kGapBelow);
    actionRow->setSpacing(8);
    // Each button becomes a child of the row widget and is added in call order: Print, Share,
    // WhatsApp.
    const auto addAction = [&](const QString& text) {
        auto* button = account_parts::barButton(text, "outlined", actions);
        actionRow->addWidget(button);
        return button;
    };
    // A print runs until its job is taken and a share until its file is saved: one press, one of
    // each, also across a redraw of the page (the groups are the page's).
    printing_->bind(addAction(QStringLiteral("Print")), [this] { return print(); });
    sharing_->bind(addAction(QStringLiteral("Share")), [this] { return share(); });
    whatsApp_->bind(addAction(QStringLiteral("WhatsApp")), [this] { return openWhatsApp(); });
    column->addWidget(actions);

    // A sale without returns gets no returns card.
    if (!sale.returns.isEmpty()) column->addWidget(returnsCard(sale, money));
    auto* receipt = new ReceiptCard(sale.receipt, cards);
    receipt->setObjectName(QStringLiteral("saleReceipt"));
    // The receipt keeps its paper width in the middle of the page, as on the after-sale page: the
    // card takes the width up to its maximum and the two ends what is left (centred by alignment,
    // it would stand at its size hint and cut its lines).
    auto* centring = new QHBoxLayout;
    centring->addStretch(1);
    centring->addWidget(receipt, 1000);
    centring->addStretch(1);
    column->addLayout(centring);
    // The trailing stretch keeps the cards at the top when they are shorter than the viewport.
    column->addStretch(1);

    auto* scroll = ui::plainScrollArea(cards, view);
    static_cast<QVBoxLayout*>(view->layout())->addWidget(scroll, 1);
    // Each build makes a new refresh control on its new scroll area; pull() finds it by this
    // object name.
    auto* refresh = new kit::ui::RefreshControl(scroll);
    refresh->setObjectName(QStringLiteral("saleRefresh"));
    connect(refresh, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pull()); });

    // Null when the sale offers no bottom action, and then nothing is added.
    bottom_ = bottomBar(sale);
    if (bottom_) static_cast<QVBoxLayout*>(view->layout())->addWidget(bottom_);
    return view;
}

// Puts the large total beside the status chip, then the sale time as the receipt gives it, then
// label and value rows. The optional rows appear only when they apply.
QWidget* SaleDetailScreen::headCard(const SaleDetail& sale, const Money& money) {
    const SaleRow& row = sale.row;
    auto* body = saleColumn(6);
    auto* column = static_cast<QVBoxLayout*>(body->layout());

    auto* top = new QHBoxLayout;
    auto* total = kit::ui::plainLabel(money(sale.receipt.total), body);
    total->setObjectName(QStringLiteral("saleTotal"));
    ui::styleText(total, 26, QFont::Bold, saleInk);
    top->addWidget(total, 1);
    top->addWidget(new StatusChip(row.chip(), row.statusLabel, body), 0, Qt::AlignVCenter);
    column->addLayout(top);
    auto* soldAt = kit::ui::plainLabel(sale.receipt.soldAt, body);
    soldAt->setObjectName(QStringLiteral("saleSoldAt"));
    ui::styleText(soldAt, 13, QFont::Normal, ui::secondaryTextColor);
    column->addWidget(soldAt);
    column->addSpacing(4);

    const auto add = [&](const QString& label, const std::optional<QString>& value) {
        column->addWidget(new InfoRow(label, value, body));
    };
    // A sale without a customer reads "Walk-in". Cashier and branch pass through as optional
    // values to InfoRow.
    add(QStringLiteral("Customer"), row.customer.value_or(QStringLiteral("Walk-in")));
    add(QStringLiteral("Cashier"), row.cashier);
    add(QStringLiteral("Branch"), row.branch);
    if (row.balanceDue > 0) add(QStringLiteral("Still owed"), money(row.balanceDue));
    // Shows "requester: reason", with empty text for any part that is missing. When only the
    // reason is known, this gives ": price typed wrong".
    if (row.voidStatus == u"pending")
        add(QStringLiteral("Void asked by"), sale.voidRequestedBy.value_or(QString()) + QStringLiteral(": ") + sale.voidReason.value_or(QString()));
    // All review reasons share one row, joined with "; ".
    if (!sale.reviewReasons.isEmpty()) add(QStringLiteral("Flagged"), sale.reviewReasons.join(QStringLiteral("; ")));
    return new SectionCard(body);
}

// Makes one tile per return, in the answer's order. Each tile shows its amount with a leading
// minus and opens that return's page when tapped; the id is captured by value per tile.
QWidget* SaleDetailScreen::returnsCard(const SaleDetail& sale, const Money& money) {
    auto* rows = saleColumn();
    for (const SaleDetail::Return& item : sale.returns) {
        auto* tile = new ActivityTile(kit::ui::Icon::AssignmentReturn, item.reference, StatusChip::label(item.status),
                                      QStringLiteral("-") + money(item.total), std::nullopt, false,
                                      [this, id = item.id] { kit::spawn(openReturn(id)); }, rows);
        tile->setObjectName(QStringLiteral("saleReturnTile"));
        rows->layout()->addWidget(tile);
    }
    return new SectionCard(QStringLiteral("Returns"), std::nullopt, {}, rows);
}

// A user who can approve the void sees only Refuse and Approve void. Otherwise Return shows when
// returns are allowed and something is left to return, and Take payment when a payment can be
// taken.
QWidget* SaleDetailScreen::bottomBar(const SaleDetail& sale) {
    QList<QPushButton*> buttons;
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("saleBottomBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 16);
    row->setSpacing(10);
    const auto add = [&](const QString& text, const char* role, std::function<QCoro::Task<>()> work) {
        auto* button = account_parts::barButton(text, role, bar);
        actions_->bind(button, std::move(work));
        row->addWidget(button);
        buttons.append(button);
        return button;
    };
    if (sale.canApproveVoid) {
        add(QStringLiteral("Refuse"), "outlined", [this] { return refuseVoid(); });
        auto* approve = add(QStringLiteral("Approve void"), "filled", [this] { return approveVoid(); });
        // The approve button takes the theme's error and onError colours, and is restyled on every
        // theme change.
        const auto paint = [approve] {
            const auto& s = ui::currentTheme().scheme;
            approve->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border-radius: 20px; padding: 10px 16px;"
                                                  " font-weight: 600; }")
                                       .arg(s.error.name(), s.onError.name()));
        };
        paint();
        ui::onThemeChanged(approve, paint);
    } else {
        if (sale.canReturn && !sale.returnable.isEmpty()) add(QStringLiteral("Return"), "outlined", [this] { return startReturn(); });
        if (sale.canReceivePayment) add(QStringLiteral("Take payment"), "filled", [this] { return takePayment(); });
    }
    // With no button to offer, the unparented bar is deleted and the caller gets null.
    if (buttons.isEmpty()) {
        delete bar;
        return nullptr;
    }
    return bar;
}

// Shows the spinner while Loaded reloads. A reload runs build() again, which makes a new control.
// The control is therefore found by name and held in a QPointer, and nothing touches it after the
// await once the page is gone.
QCoro::Task<> SaleDetailScreen::pull() {
    auto shown = kit::pageGuard(this);
    auto* refresh = loaded_->findChild<kit::ui::RefreshControl*>(QStringLiteral("saleRefresh"));
    QPointer<kit::ui::RefreshControl> control(refresh);
    if (control) control->setRefreshing(true);
    co_await loaded_->reload();
    if (!shown) co_return;
    if (control) control->setRefreshing(false);
}

// The menu has one entry, at index 0. Any other answer, a dismissed menu included, ends here.
QCoro::Task<> SaleDetailScreen::openMenu() {
    auto shown = kit::pageGuard(this);
    auto menu = menus::showMenu(this, {menus::MenuEntry{QStringLiteral("Void this sale")}});
    const std::optional<int> chosen = co_await std::move(menu);
    if (!shown || chosen != 0) co_return;
    co_await requestVoid();
}

// Asks for a reason, then sends the request with it. The loaded sale is checked before the
// question and again after it, since it may be gone by the time the answer comes. A cancelled
// question yields no reason, so nothing is sent.
QCoro::Task<> SaleDetailScreen::requestVoid() {
    auto shown = kit::pageGuard(this);
    if (!loaded_->value()) co_return;
    const QString title = QStringLiteral("Void ") + loaded_->value()->row.receiptNumber + QLatin1Char('?');
    auto question = questions::askText(this, QStringLiteral("Request void"), title, QStringLiteral("Why should it be voided?"));
    const std::optional<QString> reason = co_await std::move(question);
    if (!shown || !reason || !loaded_->value()) co_return;
    auto step = SalesClient(container_).requestVoid(*loaded_->value(), *reason, loaded_);
    co_await loaded::showStep(this, loaded_, std::move(step), QStringLiteral("Done."));
}

// Makes the same checks as requestVoid, but asks for a confirmation instead of a reason.
QCoro::Task<> SaleDetailScreen::approveVoid() {
    auto shown = kit::pageGuard(this);
    if (!loaded_->value()) co_return;
    const QString title = QStringLiteral("Void ") + loaded_->value()->row.receiptNumber + QLatin1Char('?');
    auto question = questions::confirm(this, QStringLiteral("Void sale"),
                                       QStringLiteral("Stock goes back on the shelf and the sale is reversed in the books."), title, true);
    const bool confirmed = co_await std::move(question);
    if (!shown || !confirmed || !loaded_->value()) co_return;
    auto step = SalesClient(container_).approveVoid(*loaded_->value(), loaded_);
    co_await loaded::showStep(this, loaded_, std::move(step), QStringLiteral("Done."));
}

// Unlike the other void steps, this asks first and checks the loaded sale only after the answer.
QCoro::Task<> SaleDetailScreen::refuseVoid() {
    auto shown = kit::pageGuard(this);
    auto question = questions::askText(this, QStringLiteral("Refuse void"), QStringLiteral("Keep this sale?"),
                                       QStringLiteral("Why the void is refused"));
    const std::optional<QString> reason = co_await std::move(question);
    if (!shown || !reason || !loaded_->value()) co_return;
    auto step = SalesClient(container_).refuseVoid(*loaded_->value(), *reason, loaded_);
    co_await loaded::showStep(this, loaded_, std::move(step), QStringLiteral("Done."));
}

QCoro::Task<> SaleDetailScreen::startReturn() {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav || !loaded_->value()) co_return;
    // The form is given the loaded sale detail. Only an answer of true counts as saved; Back or
    // false leaves this page as it is.
    auto form = nav->push<bool>(this, new ReturnFormScreen(container_, *loaded_->value()));
    const std::optional<bool> saved = co_await std::move(form);
    // The saved return's notice has the sale loaded again (at once when it landed after Back).
    if (!shown || saved != true) co_return;
    loaded_->refreshWhenShown();
}

QCoro::Task<> SaleDetailScreen::takePayment() {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav || !loaded_->value()) co_return;
    // This reference into loaded_ is read only before the await below.
    const SaleDetail& sale = *loaded_->value();
    // The payment form is for one customer's account: a walk-in sale has nobody to take it from.
    if (!sale.customerId) {
        toast::show(this, QStringLiteral("This sale has no customer to take a payment from."), true);
        co_return;
    }
    // The form gets the customer id, the customer's name (empty when unknown), the amount still
    // owed and the sale id.
    auto* form = new PaymentFormScreen(container_, *sale.customerId, sale.row.customer.value_or(QString()), sale.row.balanceDue, sale.row.id);
    auto closed = nav->push<bool>(this, form);
    const std::optional<bool> saved = co_await std::move(closed);
    if (!shown || saved != true) co_return;
    loaded_->refreshWhenShown();
}

// Once the return's page closes, the sale refreshes when shown, whatever happened on that page.
QCoro::Task<> SaleDetailScreen::openReturn(qint64 id) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    auto closed = nav->push(this, new ReturnDetailScreen(container_, id));
    co_await std::move(closed);
    if (!shown) co_return;
    loaded_->refreshWhenShown();
}

QCoro::Task<> SaleDetailScreen::print() {
    if (!loaded_->value()) co_return;
    // The receipt is copied out before the await, so printing goes on with these figures even if a
    // reload replaces the loaded sale.
    Receipt receipt = loaded_->value()->receipt;
    co_await receipt_screen::printReceipt(this, container_, std::move(receipt));
}

QCoro::Task<> SaleDetailScreen::share() {
    if (!loaded_->value()) co_return;
    co_await receipt_screen::shareReceipt(this, loaded_->value()->receipt);
}

// Returns a task like the other actions bound in build(). It opens the receipt's WhatsApp link
// through the platform and completes without waiting.
QCoro::Task<> SaleDetailScreen::openWhatsApp() {
    if (loaded_->value()) platform::openUrl(loaded_->value()->receipt.whatsappUri());
    co_return;
}
