/*
 * Shows one customer's account page. A Loaded<CustomerDetail> fetches the customer through
 * CustomersClient and calls build() for each result, and it also reloads when a stored change for
 * this customer is announced. The auth watch sets the permissions and the currency, then rebuilds
 * the loaded page so buttons and amounts follow them. build() adds cards only for the data present
 * and adds a payment bar only with permission. Pages pushed through openPage cause a refresh when
 * they close with true, and takePayment first makes sure the balance is fresh.
 */
#include "app/features/business/customer_detail_screen.h"

#include "app/business/customers_client.h"
#include "app/core/auth_controller.h"
#include "app/core/record_changes.h"
#include "app/features/business/customer_form_screen.h"
#include "app/features/business/payment_form_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/models/session.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/info_row.h"
#include "app/widgets/section_card.h"
#include "app/widgets/stat_card.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/labels.h"
#include "kit/ui/refresh_control.h"
#include "platform/url_launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr char32_t kStarGlyph = 0xe838;      // star

const QColor kOrdersColor{0x25, 0x63, 0xEB};
const QColor kPointsColor{0xD9, 0x77, 0x06};

// Money within this of zero counts as settled.
constexpr double kSettled = 0.004;

QColor accountInk() { return ui::currentTheme().scheme.onSurface; }

// A missing moment gives none, so joinFacts and the info rows can leave the date out.
std::optional<QString> dayOf(const std::optional<QDateTime>& moment) {
    if (!moment) return std::nullopt;
    return kit::format::date(moment->toLocalTime(), u"d MMM y");
}

QWidget* stackOf(QWidget* parent = nullptr, int spacing = 0) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// Only valid for boxes made by stackOf, whose layout is a QVBoxLayout.
void addTo(QWidget* box, QWidget* child) { static_cast<QVBoxLayout*>(box->layout())->addWidget(child); }

// An outlined button whose icon is redrawn in the theme's primary colour on each theme change.
QPushButton* linkButton(const QString& text, char32_t glyph, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("role", QStringLiteral("outlined"));
    const auto paint = [button, glyph] { button->setIcon(kit::ui::icon(glyph, ui::currentTheme().scheme.primary, 18)); };
    paint();
    ui::onThemeChanged(button, paint);
    return button;
}

}  // namespace

namespace customer_detail_screen {

QCoro::Task<> openLink(QUrl url) {
    // Wrapped as a coroutine so onPress can take it as a task. It finishes right after handing the
    // link over.
    platform::openUrl(url);
    co_return;
}

QString dialable(const std::optional<QString>& phone) {
    QString kept;
    // For example, "+12 (34) 56-78" gives "+12345678", and a missing phone gives an empty string.
    for (const QChar c : phone.value_or(QString())) {
        if ((c >= u'0' && c <= u'9') || c == u'+') kept += c;
    }
    return kept;
}

}  // namespace customer_detail_screen

CustomerDetailScreen::CustomerDetailScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id), money_(inventory_common::moneyOf(container)) {
    bar_ = page_bar::setUpPage(this, QStringLiteral("Customer"));
    edit_ = bar_->addAction(kit::ui::Icon::Edit, QStringLiteral("Edit"), [this] {
        // The action does nothing until a customer is loaded, and it stays hidden until render or
        // build decides.
        if (loaded_->value()) kit::spawn(openPage(new CustomerFormScreen(container_, *loaded_->value())));
    });
    edit_->hide();
    // loaded_ must exist before the auth watch below, because render reads it.
    loaded_ = new Loaded<CustomerDetail>(
        container_, [this, id]() { return CustomersClient(container_).customer(id); },
        [this](const CustomerDetail& customer) { return build(customer); }, this);
    // A payment, an edit or a sale's change stored for this customer (also after its page had left)
    // loads the account again.
    loaded_->follow(record_changes::kCustomer, id);
    paying_ = new kit::ui::Actions(this);
    layout()->addWidget(loaded_);

    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        // A state that is still loading, failed or signed out gives a null session, which turns
        // both permissions off.
        const auto* value = state.valueOrNull();
        render(value && *value ? &**value : nullptr);
    });
}

void CustomerDetailScreen::render(const Session* session) {
    // Rebuilding the loaded page applies the new permissions and currency to the cards and
    // buttons. Before the first load there is nothing to rebuild.
    canManage_ = session && session->can(QStringLiteral("customers.manage"));
    canTakePayments_ = session && session->can(QStringLiteral("customer_payments.manage"));
    if (session) money_ = Money(session->business.currencySymbol);
    edit_->setVisible(canManage_ && loaded_->value());
    if (loaded_->value()) loaded_->rebuild();
}

QWidget* CustomerDetailScreen::build(const CustomerDetail& customer) {
    // build runs for each loaded result. A value now exists, so the edit action depends only on
    // canManage_.
    bar_->setTitle(customer.name);
    edit_->setVisible(canManage_);

    auto* view = stackOf();
    auto* scroll = ui::plainScrollArea(view);
    auto* cards = stackOf(scroll);
    cards->layout()->setContentsMargins(16, 8, 16, 16);
    addTo(cards, balanceCard(customer));
    addTo(cards, figuresRow(customer));
    // The details card appears only with store credit or a last purchase, but it then lists all
    // the other details too.
    if (customer.storeCredit > 0 || customer.lastPurchase) addTo(cards, detailsCard(customer));
    if (!customer.openSales.isEmpty()) addTo(cards, openSalesCard(customer));
    if (!customer.recentSales.isEmpty()) addTo(cards, recentSalesCard(customer));
    if (!customer.payments.isEmpty()) addTo(cards, paymentsCard(customer));
    // The trailing stretch keeps the cards at the top when they are shorter than the view.
    static_cast<QVBoxLayout*>(cards->layout())->addStretch(1);
    scroll->setWidget(cards);
    cards->setAutoFillBackground(false);
    static_cast<QVBoxLayout*>(view->layout())->addWidget(scroll, 1);

    // The refresh control belongs to this build's scroll area. pull gets a QPointer to it because
    // a rebuild during the reload can delete it.
    auto* refresh = new kit::ui::RefreshControl(scroll);
    connect(refresh, &kit::ui::RefreshControl::refreshRequested, this,
            [this, refresh] { kit::spawn(pull(QPointer<kit::ui::RefreshControl>(refresh))); });

    // Reset on every build, so paymentButton() returns null when the user may not take payments.
    pay_ = nullptr;
    if (canTakePayments_) {
        auto* bottom = new QWidget(view);
        auto* row = new QVBoxLayout(bottom);
        row->setContentsMargins(16, 8, 16, 16);
        // Only a balance above kSettled adds the amount to the label, as in "Take payment (" +
        // amount + ")".
        const bool owes = customer.balance > kSettled;
        pay_ = new QPushButton(owes ? QStringLiteral("Take payment (") + money_(customer.balance) + QLatin1Char(')')
                                    : QStringLiteral("Take payment"),
                               bottom);
        pay_->setObjectName(QStringLiteral("takePayment"));
        pay_->setProperty("role", QStringLiteral("filled"));
        const auto paint = [button = pay_.data()] {
            button->setIcon(kit::ui::icon(kit::ui::Icon::Payments, ui::currentTheme().scheme.onPrimary, 20));
        };
        paint();
        ui::onThemeChanged(pay_, paint);
        // Each build binds its new button to the same Actions object.
        paying_->bind(pay_, [this] { return takePayment(); });
        row->addWidget(pay_);
        static_cast<QVBoxLayout*>(view->layout())->addWidget(bottom);
    }
    return view;
}

QWidget* CustomerDetailScreen::balanceCard(const CustomerDetail& customer) {
    // Both flags are false within kSettled of zero. A balance of -20 shows "In credit", 20 in the
    // credit colour, because the amount is always shown as an absolute value.
    const bool owes = customer.balance > kSettled;
    const bool inCredit = customer.balance < -kSettled;
    auto* body = stackOf(nullptr, 4);
    auto* label = kit::ui::plainLabel(owes ? QStringLiteral("Owes you") : inCredit ? QStringLiteral("In credit") : QStringLiteral("Balance"), body);
    label->setObjectName(QStringLiteral("balanceLabel"));
    ui::styleText(label, 13, QFont::Normal, ui::secondaryTextColor);
    addTo(body, label);
    auto* amount = kit::ui::plainLabel(money_(std::fabs(customer.balance)), body);
    amount->setObjectName(QStringLiteral("balanceAmount"));
    ui::styleText(amount, 28, QFont::ExtraBold, [owes, inCredit] {
        return owes ? account_parts::kOwedColor : inCredit ? account_parts::kCreditColor : accountInk();
    });
    addTo(body, amount);
    if (customer.creditLimit) {
        auto* limit = kit::ui::plainLabel(QStringLiteral("Credit limit ") + money_(*customer.creditLimit), body);
        limit->setObjectName(QStringLiteral("creditLimit"));
        ui::styleText(limit, 12, QFont::Normal, ui::secondaryTextColor);
        addTo(body, limit);
    }
    const QString number = customer_detail_screen::dialable(customer.phone);
    // The call and chat links appear only when the phone keeps at least one digit or "+".
    if (!number.isEmpty()) {
        auto* links = new QWidget(body);
        auto* row = new QHBoxLayout(links);
        row->setContentsMargins(0, 8, 0, 0);
        row->setSpacing(10);
        auto* call = linkButton(QStringLiteral("Call"), char32_t(kit::ui::Icon::Phone), links);
        kit::ui::onPress(call, [number] { return customer_detail_screen::openLink(QUrl(QStringLiteral("tel:") + number)); });
        auto* chat = linkButton(QStringLiteral("WhatsApp"), char32_t(kit::ui::Icon::Chat), links);
        // The chat address takes digits only, so "+12345678" becomes 12345678.
        QString digits = number;
        digits.remove(QLatin1Char('+'));
        kit::ui::onPress(chat, [digits] { return customer_detail_screen::openLink(QUrl(QStringLiteral("https://wa.me/") + digits)); });
        row->addWidget(call, 1);
        row->addWidget(chat, 1);
        addTo(body, links);
    }
    return new SectionCard(body);
}

QWidget* CustomerDetailScreen::figuresRow(const CustomerDetail& customer) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // The bottom margin matches the gap SectionCard leaves below itself, so this row spaces like a
    // card.
    layout->setContentsMargins(0, 0, 0, SectionCard::kGapBelow);
    layout->setSpacing(10);
    layout->addWidget(new StatCard(kit::ui::Icon::Receipt, kOrdersColor, QStringLiteral("Orders"), QString::number(customer.orders)), 1);
    layout->addWidget(new StatCard(kit::ui::Icon::Savings, account_parts::kCreditColor, QStringLiteral("Spent"),
                                   money_.compact(customer.lifetimeValue)),
                      1);
    layout->addWidget(new StatCard(ui::Glyph(kStarGlyph), kPointsColor, QStringLiteral("Points"), QString::number(customer.loyaltyPoints)), 1);
    return row;
}

QWidget* CustomerDetailScreen::detailsCard(const CustomerDetail& customer) {
    auto* rows = stackOf();
    const auto add = [rows](const QString& label, const std::optional<QString>& value) {
        addTo(rows, new InfoRow(label, value, rows));
    };
    // Store credit is listed only when it is positive. The other rows are always passed, with an
    // optional value.
    if (customer.storeCredit > 0) add(QStringLiteral("Store credit"), money_(customer.storeCredit));
    add(QStringLiteral("Average basket"), money_(customer.averageBasket));
    add(QStringLiteral("Last visit"), dayOf(customer.lastPurchase));
    add(QStringLiteral("Group"), customer.group);
    add(QStringLiteral("Email"), customer.email);
    add(QStringLiteral("Address"), customer.address);
    add(QStringLiteral("Notes"), customer.notes);
    return new SectionCard(QStringLiteral("Details"), std::nullopt, {}, rows);
}

QWidget* CustomerDetailScreen::openSalesCard(const CustomerDetail& customer) {
    auto* rows = stackOf();
    for (const CustomerDetail::OpenSale& sale : customer.openSales) {
        // A due date becomes the fact "due <date>", shown after the sale day.
        const std::optional<QString> due = sale.dueDate ? std::optional(QStringLiteral("due ") + *sale.dueDate) : std::nullopt;
        addTo(rows, new ActivityTile(kit::ui::Icon::Schedule, sale.receiptNumber, account_parts::joinFacts({dayOf(sale.soldAt), due}),
                                     money_(sale.balanceDue), QStringLiteral("of ") + money_(sale.total), false,
                                     [this, id = sale.id] { kit::spawn(openPage(new SaleDetailScreen(container_, id))); }, rows));
    }
    return new SectionCard(QStringLiteral("Unpaid sales"), std::nullopt, {}, rows);
}

QWidget* CustomerDetailScreen::recentSalesCard(const CustomerDetail& customer) {
    auto* rows = stackOf();
    for (const CustomerDetail::RecentSale& sale : customer.recentSales) {
        addTo(rows, new ActivityTile(kit::ui::Icon::SouthWest, sale.receiptNumber,
                                     account_parts::joinFacts({dayOf(sale.soldAt), sale.statusLabel}), money_(sale.total),
                                     std::nullopt, true,
                                     [this, id = sale.id] { kit::spawn(openPage(new SaleDetailScreen(container_, id))); }, rows));
    }
    return new SectionCard(QStringLiteral("Recent sales"), std::nullopt, {}, rows);
}

QWidget* CustomerDetailScreen::paymentsCard(const CustomerDetail& customer) {
    auto* rows = stackOf();
    for (const PaymentRow& payment : customer.payments) {
        // A voided payment gets the fact "voided" and an empty flag instead of true.
        const std::optional<QString> voided = payment.voided ? std::optional(QStringLiteral("voided")) : std::nullopt;
        addTo(rows, new ActivityTile(kit::ui::Icon::Payments, payment.reference,
                                     account_parts::joinFacts({payment.paidOn, payment.method, voided}),
                                     QStringLiteral("+") + money_(payment.amount), std::nullopt,
                                     payment.voided ? std::nullopt : std::optional(true), {}, rows));
    }
    return new SectionCard(QStringLiteral("Payments received"), std::nullopt, {}, rows);
}

QCoro::Task<> CustomerDetailScreen::pull(QPointer<kit::ui::RefreshControl> refresh) {
    // shown turns false once the page is gone. It is checked after the await, before anything else
    // is done.
    auto shown = kit::pageGuard(this);
    if (refresh) refresh->setRefreshing(true);
    co_await loaded_->reload();
    if (!shown) co_return;
    if (refresh) refresh->setRefreshing(false);
}

QCoro::Task<> CustomerDetailScreen::takePayment() {
    auto shown = kit::pageGuard(this);
    // The form starts from the balance stored last: after a change heard (a payment that landed
    // after its form had left, say) the account is loaded first.
    if (!loaded_->fresh()) {
        co_await loaded_->reload();
        if (!shown) co_return;
        if (!loaded_->fresh()) {
            // Shows the load error's text when there is one, or a fixed hint otherwise.
            toast::show(this, loaded_->error() ? kit::errorText(loaded_->error())
                                                          : QStringLiteral("The account could not be loaded again. Pull down to try again."),
                                   true);
            co_return;
        }
    }
    if (!loaded_->value()) co_return;
    const CustomerDetail& customer = *loaded_->value();
    // A credit balance gives 0 as the amount due. For example, -5 gives 0 and 30 gives 30.
    const double due = customer.balance > 0 ? customer.balance : 0;
    co_await openPage(new PaymentFormScreen(container_, customer.id, customer.name, due));
}

QCoro::Task<> CustomerDetailScreen::openPage(QWidget* page) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    // Without a navigator the page is never shown, so it is deleted here instead of being left
    // without a parent.
    if (!nav) {
        delete page;
        co_return;
    }
    auto closed = nav->push<bool>(this, page);
    const std::optional<bool> result = co_await std::move(closed);
    // Only a close with true marks the account to refresh. None or false leaves the account as it
    // is.
    if (!shown || result != true) co_return;
    loaded_->refreshWhenShown();
}
