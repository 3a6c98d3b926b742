/*
 * Lists customers in a PagedList whose load asks CustomersClient for one page, filtered by the
 * owing flag and the search text, so a change to either only needs a reload. Search edits are
 * delayed by kSearchDebounceMs through searchTimer_, and the chips call setOwing. A session watch
 * swaps the money formatter when the currency symbol changes, and it adds or removes the Add
 * customer button according to the customers.manage permission. Opening a row or the add button
 * pushes a page, and the list refreshes if that page closes with true while this screen still
 * exists.
 */
#include "app/features/business/customers_screen.h"

#include "app/business/customers_client.h"
#include "app/core/auth_controller.h"
#include "app/core/record_changes.h"
#include "app/features/business/customer_detail_screen.h"
#include "app/features/business/customer_form_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/models/session.h"
#include "app/screens/page_bar.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/common.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QColor customerInk() { return ui::currentTheme().scheme.onSurface; }

}  // namespace

CustomersScreen::CustomersScreen(kit::Container& container, bool owing, QWidget* parent)
    : QWidget(parent), container_(container), money_(inventory_common::moneyOf(container)), owing_(owing),
      openings_(new kit::ui::Actions(this)) {
    page_bar::setUpPage(this, QStringLiteral("Customers"));
    // makeHeader runs while this list is being built, and that is when search_ and chips_ are
    // created.
    list_ = new PagedList<CustomerRow, paged_list::ModelRows>(
        container_,
        {
            .load = [this](int page) { return load(page); },
            .header = makeHeader(),
            .emptyText = QString(),
            .name = QStringLiteral("Customers"),
            .look = [this](const CustomerRow& row) { return lookOf(row); },
            // One customer opens at a time, until its page has closed.
            .open = [this](CustomerRow row) { return openRow(std::move(row)); },
            .openings = openings_,
        },
        this);
    list_->setObjectName(QStringLiteral("customersList"));
    list_->follow(record_changes::kCustomer);
    layout()->addWidget(list_);

    // An empty or still-loading session reaches render as null, which removes the add button and
    // leaves the currency unchanged.
    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        const auto* value = state.valueOrNull();
        render(value && *value ? &**value : nullptr);
    });
    // search_ already exists here because makeHeader ran during the list's construction.
    setFocusProxy(search_);
}

QWidget* CustomersScreen::makeHeader() {
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 8, 16, 4);
    column->setSpacing(8);
    search_ = new kit::ui::SearchField(QStringLiteral("Name, phone or email"), header);
    search_->setAccessibleName(QStringLiteral("Search customers"));
    // Each edit schedules a reload kSearchDebounceMs later and stores its timer in searchTimer_,
    // in place of the timer before it.
    connect(search_, &QLineEdit::textEdited, this,
            [this] { searchTimer_ = kit::singleShot(kSearchDebounceMs, [this] { reload(); }); });
    // Clearing the field through its clear action reloads after the same delay.
    connect(search_->clearAction(), &QAction::triggered, this,
            [this] { searchTimer_ = kit::singleShot(kSearchDebounceMs, [this] { reload(); }); });
    column->addWidget(search_);

    auto* chipRow = new QWidget(header);
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    chips_ = new QButtonGroup(chipRow);
    chips_->setExclusive(true);
    const QStringList names{QStringLiteral("All"), QStringLiteral("Owing money")};
    for (int i = 0; i < names.size(); ++i) {
        auto* chip = new kit::ui::Chip(names[i], chipRow);
        chip->setCheckable(true);
        // Id 0 is "All" and id 1 is "Owing money". The chip whose id matches owing_ starts
        // checked: with owing_ true, only "Owing money" is checked.
        chip->setChecked((i == 1) == owing_);
        chips_->addButton(chip, i);
        chipLayout->addWidget(chip);
    }
    chipLayout->addStretch(1);
    // idClicked also fires when the chip that is already checked is clicked again, and that causes
    // another reload.
    connect(chips_, &QButtonGroup::idClicked, this, [this](int id) { setOwing(id == 1); });
    column->addWidget(chipRow);
    return header;
}

// One customer: the initials, the name, the phone and group, and what they owe (else their points).
paged_list::RowLook CustomersScreen::lookOf(const CustomerRow& row) const {
    paged_list::RowLook look;
    look.lead.shape = paged_list::RowLead::Shape::Initials;
    look.lead.size = 40;
    const QString initials = row.initials();
    // A customer without initials shows "?" in the circle.
    look.lead.initials = initials.isEmpty() ? QStringLiteral("?") : initials;
    look.texts << paged_list::RowText{row.name, ui::kBodyTextSize + 1, QFont::DemiBold, customerInk()};
    if (const QString facts = account_parts::joinFacts({row.phone, row.group}); !facts.isEmpty())
        look.texts << paged_list::RowText{facts, 13, QFont::Normal, ui::secondaryTextColor()};
    // A positive balance shows in the owed colour. Otherwise loyalty points show only when there
    // is at least 1, so a customer with 0 owed and 0 points has nothing at the row's end.
    if (row.owed > 0) {
        look.end << paged_list::RowText{money_(row.owed), ui::kBodyTextSize + 1, QFont::ExtraBold, account_parts::kOwedColor}
                 << paged_list::RowText{QStringLiteral("owes"), 11, QFont::Normal, account_parts::kOwedColor};
    } else if (row.loyaltyPoints >= 1) {
        look.end << paged_list::RowText{QString::number(row.loyaltyPoints) + QStringLiteral(" pts"), 13, QFont::Medium, ui::secondaryTextColor()};
    }
    return look;
}

void CustomersScreen::render(const Session* session) {
    // Only a changed currency symbol rebuilds money_ and redraws the rows already loaded; no fetch
    // happens.
    if (session && session->business.currencySymbol != money_.symbol()) {
        money_ = Money(session->business.currencySymbol);
        list_->showRowsAgain();
    }
    const bool manage = session && session->can(QStringLiteral("customers.manage"));
    // add_ is a QPointer, so the button is created once and then deleted again if the permission
    // goes away.
    if (manage && !add_) {
        add_ = account_parts::floatingButton(this, QStringLiteral("Add customer"), kit::ui::Icon::PersonAdd);
        connect(add_, &QPushButton::clicked, this, [this] { kit::spawn(open(new CustomerFormScreen(container_))); });
        add_->show();
    } else if (!manage && add_) {
        add_->deleteLater();
        add_ = nullptr;
    }
}

void CustomersScreen::setOwing(bool owing) {
    owing_ = owing;
    reload();
}

void CustomersScreen::reload() { kit::spawn(list_->reload()); }

QCoro::Task<PageOf<CustomerRow>> CustomersScreen::load(int page) {
    // The empty text follows the filter the page is asked for.
    list_->emptyLabel()->setText(owing_ ? QStringLiteral("Nobody owes you money.") : QStringLiteral("No customers found."));
    // The owing flag and the search text are read at load time, so each reload picks up their
    // current values.
    return CustomersClient(container_).page(CustomersFilter{owing_, search_->text()}, page);
}

QCoro::Task<> CustomersScreen::openRow(CustomerRow row) { co_await open(new CustomerDetailScreen(container_, row.id)); }

QCoro::Task<> CustomersScreen::open(QWidget* page) {
    auto shown = kit::pageGuard(this);
    // The page is pushed before the await, and closing resolves to whether it closed with true.
    auto closing = common::pushAndWait(this, page);
    const bool closed = co_await std::move(closing);
    // The list refreshes only if this screen still exists and the page closed with true.
    if (!shown || !closed) co_return;
    list_->refreshWhenShown();
}
