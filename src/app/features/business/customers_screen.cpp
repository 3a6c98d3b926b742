#include "app/features/business/customers_screen.h"

#include "app/business/customers_client.h"
#include "app/core/auth_controller.h"
#include "app/core/record_changes.h"
#include "app/features/business/account_parts.h"
#include "app/features/business/customer_detail_screen.h"
#include "app/features/business/customer_form_screen.h"
#include "app/models/session.h"
#include "app/widgets/common.h"
#include "app/widgets/initials_avatar.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/ui/chip.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QColor customerInk() { return ui::currentTheme().scheme.onSurface; }

}  // namespace

CustomersScreen::CustomersScreen(kit::Container& container, bool owing, QWidget* parent)
    : QWidget(parent), container_(container), money_(inventory_common::moneyOf(container)), owing_(owing) {
    inventory_common::setUpPage(this, QStringLiteral("Customers"));
    list_ = new inventory_common::PagedList<CustomerRow>(
        container_,
        {
            .load = [this](std::shared_ptr<ApiClient>, int page) { return load(page); },
            .itemBuilder = [this](const CustomerRow& row) { return makeRow(row); },
            .header = makeHeader(),
            .emptyText = QString(),
        },
        this);
    list_->setObjectName(QStringLiteral("customersList"));
    list_->follow(record_changes::kCustomer);
    layout()->addWidget(list_);

    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        const auto* value = state.valueOrNull();
        render(value && *value ? &**value : nullptr);
    });
    setFocusProxy(search_);
}

QWidget* CustomersScreen::makeHeader() {
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 8, 16, 4);
    column->setSpacing(8);
    search_ = new kit::ui::SearchField(QStringLiteral("Name, phone or email"), header);
    search_->setAccessibleName(QStringLiteral("Search customers"));
    connect(search_, &QLineEdit::textEdited, this,
            [this] { searchTimer_ = kit::singleShot(kSearchDebounceMs, [this] { reload(); }); });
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
        chip->setChecked((i == 1) == owing_);
        chips_->addButton(chip, i);
        chipLayout->addWidget(chip);
    }
    chipLayout->addStretch(1);
    connect(chips_, &QButtonGroup::idClicked, this, [this](int id) { setOwing(id == 1); });
    column->addWidget(chipRow);
    return header;
}

QWidget* CustomersScreen::makeRow(const CustomerRow& row) {
    auto* tile = new kit::ui::TapCard;
    tile->setObjectName(QStringLiteral("customerRow"));
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    const QString initials = row.initials();
    layout->addWidget(new InitialsAvatar(initials.isEmpty() ? QStringLiteral("?") : initials, 20, tile), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = kit::ui::plainLabel(row.name, tile);
    name->setObjectName(QStringLiteral("customerName"));
    inventory_common::styleText(name, ui::kBodyTextSize + 1, QFont::DemiBold, customerInk);
    texts->addWidget(name);
    const QString facts = account_parts::joinFacts({row.phone, row.group});
    if (!facts.isEmpty()) {
        auto* sub = kit::ui::plainLabel(facts, tile);
        sub->setObjectName(QStringLiteral("customerFacts"));
        inventory_common::styleText(sub, 13, QFont::Normal, inventory_common::mutedColor);
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);

    if (row.owed > 0) {
        auto* end = new QVBoxLayout;
        end->setSpacing(0);
        auto* owed = kit::ui::plainLabel(money_(row.owed), tile);
        owed->setObjectName(QStringLiteral("customerOwed"));
        owed->setAlignment(Qt::AlignRight);
        ui::setTextStyle(owed, ui::kBodyTextSize + 1, QFont::ExtraBold, account_parts::kOwedColor);
        auto* word = kit::ui::plainLabel(QStringLiteral("owes"), tile);
        word->setAlignment(Qt::AlignRight);
        ui::setTextStyle(word, 11, QFont::Normal, account_parts::kOwedColor);
        end->addWidget(owed);
        end->addWidget(word);
        layout->addLayout(end);
    } else if (row.loyaltyPoints >= 1) {
        auto* points = kit::ui::plainLabel(QString::number(row.loyaltyPoints) + QStringLiteral(" pts"), tile);
        points->setObjectName(QStringLiteral("customerPoints"));
        inventory_common::styleText(points, 13, QFont::Medium, inventory_common::mutedColor);
        layout->addWidget(points);
    }
    connect(tile, &kit::ui::TapCard::clicked, this,
            [this, id = row.id] { kit::spawn(open(new CustomerDetailScreen(container_, id))); });
    return tile;
}

void CustomersScreen::render(const Session* session) {
    if (session && session->business.currencySymbol != money_.symbol()) {
        money_ = Money(session->business.currencySymbol);
        list_->rebuildRows();
    }
    const bool manage = session && session->can(QStringLiteral("customers.manage"));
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
    return CustomersClient(container_).page(CustomersFilter{owing_, search_->text()}, page);
}

QCoro::Task<> CustomersScreen::open(QWidget* page) {
    auto shown = kit::pageGuard(this);
    auto closing = common::pushAndWait(this, page);
    const bool closed = co_await std::move(closing);
    if (!shown || !closed) co_return;
    list_->refreshWhenShown();
}
