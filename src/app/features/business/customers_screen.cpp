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
#include "app/widgets/initials_avatar.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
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

// One customer: the initials, the name, the phone and group, and what they owe (else their points).
class CustomerTile final : public kit::ui::TapCard {
public:
    CustomerTile() {
        setObjectName(QStringLiteral("customerRow"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(12);
        avatar_ = new InitialsAvatar(QStringLiteral("?"), 20, this);
        layout->addWidget(avatar_, 0, Qt::AlignVCenter);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        name_ = kit::ui::plainLabel(QString(), this);
        name_->setObjectName(QStringLiteral("customerName"));
        ui::styleText(name_, ui::kBodyTextSize + 1, QFont::DemiBold, customerInk);
        texts->addWidget(name_);
        facts_ = kit::ui::plainLabel(QString(), this);
        facts_->setObjectName(QStringLiteral("customerFacts"));
        ui::styleText(facts_, 13, QFont::Normal, ui::secondaryTextColor);
        texts->addWidget(facts_);
        layout->addLayout(texts, 1);

        owedBox_ = new QWidget(this);
        auto* end = new QVBoxLayout(owedBox_);
        end->setContentsMargins(0, 0, 0, 0);
        end->setSpacing(0);
        owed_ = kit::ui::plainLabel(QString(), owedBox_);
        owed_->setObjectName(QStringLiteral("customerOwed"));
        owed_->setAlignment(Qt::AlignRight);
        ui::setTextStyle(owed_, ui::kBodyTextSize + 1, QFont::ExtraBold, account_parts::kOwedColor);
        auto* word = kit::ui::plainLabel(QStringLiteral("owes"), owedBox_);
        word->setAlignment(Qt::AlignRight);
        ui::setTextStyle(word, 11, QFont::Normal, account_parts::kOwedColor);
        end->addWidget(owed_);
        end->addWidget(word);
        layout->addWidget(owedBox_);
        points_ = kit::ui::plainLabel(QString(), this);
        points_->setObjectName(QStringLiteral("customerPoints"));
        ui::styleText(points_, 13, QFont::Medium, ui::secondaryTextColor);
        layout->addWidget(points_);
    }

    void showCustomer(const CustomerRow& row, const Money& money) {
        const QString initials = row.initials();
        avatar_->setText(initials.isEmpty() ? QStringLiteral("?") : initials);
        name_->setText(row.name);
        const QString facts = account_parts::joinFacts({row.phone, row.group});
        facts_->setText(facts);
        facts_->setVisible(!facts.isEmpty());
        const bool owes = row.owed > 0;
        owed_->setText(owes ? money(row.owed) : QString());
        owedBox_->setVisible(owes);
        const bool points = !owes && row.loyaltyPoints >= 1;
        points_->setText(points ? QString::number(row.loyaltyPoints) + QStringLiteral(" pts") : QString());
        points_->setVisible(points);
    }

private:
    InitialsAvatar* avatar_;
    QLabel* name_;
    QLabel* facts_;
    QWidget* owedBox_;
    QLabel* owed_;
    QLabel* points_;
};

CustomersScreen::CustomersScreen(kit::Container& container, bool owing, QWidget* parent)
    : QWidget(parent), container_(container), money_(inventory_common::moneyOf(container)), owing_(owing),
      openings_(new kit::ui::Actions(this)) {
    page_bar::setUpPage(this, QStringLiteral("Customers"));
    list_ = new PagedList<CustomerRow, CustomerTile>(
        container_,
        {
            .load = [this](int page) { return load(page); },
            .header = makeHeader(),
            .emptyText = QString(),
            .rows = {.make = [this] { return makeRow(); },
                     .show = [this](CustomerTile& tile, const CustomerRow& row) { tile.showCustomer(row, money_); }},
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

CustomerTile* CustomersScreen::makeRow() {
    auto* tile = new CustomerTile;
    // One customer opens at a time, until its page has closed.
    openings_->bind(tile, [this, tile] { return openRow(tile); });
    return tile;
}

void CustomersScreen::render(const Session* session) {
    if (session && session->business.currencySymbol != money_.symbol()) {
        money_ = Money(session->business.currencySymbol);
        list_->showRowsAgain();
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

QCoro::Task<> CustomersScreen::openRow(const QWidget* tile) {
    const CustomerRow* row = list_->rowOf(tile);
    if (!row) co_return;
    co_await open(new CustomerDetailScreen(container_, row->id));
}

QCoro::Task<> CustomersScreen::open(QWidget* page) {
    auto shown = kit::pageGuard(this);
    auto closing = common::pushAndWait(this, page);
    const bool closed = co_await std::move(closing);
    if (!shown || !closed) co_return;
    list_->refreshWhenShown();
}
