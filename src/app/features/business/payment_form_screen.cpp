/*
 * Takes a payment from one customer, optionally tied to a sale: the amount received, a method
 * chosen from chips, the money account it went into and, for any method but cash, a reference. The
 * form starts on cash with the amount set to what is owed, and fills methods and accounts once
 * loadOptions answers. The chosen method narrows the accounts to those of its type and picks the
 * first of them, while renderNote warns once the amount passes the debt. save checks the amount
 * and account, sends a copy of the draft with both set, and closes through finish.
 */
#include "app/features/business/payment_form_screen.h"

#include "app/business/customers_client.h"
#include "app/inventory/inventory_common.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/section_card.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/chip.h"
#include "kit/ui/labels.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QColor paymentInk() { return ui::currentTheme().scheme.onSurface; }

}  // namespace

PaymentFormScreen::PaymentFormScreen(kit::Container& container, qint64 customerId, QString customerName, double due,
                                     std::optional<qint64> saleId, QWidget* parent)
    : FormPage(QStringLiteral("Take payment"), QStringLiteral("savePayment"), parent), container_(container), customerId_(customerId),
      customerName_(std::move(customerName)), due_(due), saleId_(saleId), money_(inventory_common::moneyOf(container)) {
    // Cash is the method until options load, so the reference box starts hidden; saleId goes into
    // every payment this form sends.
    draft_.method = QStringLiteral("cash");
    draft_.saleId = saleId_;
    auto* body = this->body();
    auto* name = kit::ui::plainLabel(customerName_, body);
    name->setObjectName(QStringLiteral("customerName"));
    ui::styleText(name, 16, QFont::Bold, paymentInk);
    column()->addWidget(name);
    if (due_ > 0) {
        auto* owes = kit::ui::plainLabel(QStringLiteral("Owes ") + money_(due_), body);
        owes->setObjectName(QStringLiteral("owesLine"));
        ui::setTextStyle(owes, ui::kBodyTextSize, QFont::Medium, account_parts::kOwedColor);
        column()->addWidget(owes);
    }

    amountField_ = new QLineEdit;
    amountField_->setObjectName(QStringLiteral("amount"));
    // Prefilled with the debt to two decimals, so 12.5 owed gives "12.50"; with nothing owed the
    // field starts empty.
    if (due_ > 0) amountField_->setText(QString::number(due_, 'f', 2));
    account_parts::keepDecimalDigits(amountField_);
    const auto paintAmount = [field = amountField_] { ui::setTextStyle(field, 22, QFont::ExtraBold, paymentInk()); };
    paintAmount();
    ui::onThemeChanged(amountField_, paintAmount);
    addField(QStringLiteral("Amount received"), amountField_, QStringLiteral("amount"));
    forms::bind(amountField_, amount_);
    creditNote_ = kit::ui::plainLabel(QString(), body);
    creditNote_->setObjectName(QStringLiteral("creditNote"));
    creditNote_->setWordWrap(true);
    ui::styleText(creditNote_, 13, QFont::Normal, [] { return account_parts::kCreditColor; });
    column()->addWidget(creditNote_);
    connect(amountField_, &QLineEdit::textChanged, this, &PaymentFormScreen::renderNote);

    chipRow_ = new QWidget(body);
    auto* chipLayout = new QHBoxLayout(chipRow_);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    chips_ = new QButtonGroup(chipRow_);
    chips_->setExclusive(true);
    // Chip ids are indexes into methods_; the range check drops a click whose index no longer fits
    // the list.
    connect(chips_, &QButtonGroup::idClicked, this, [this](int index) {
        if (index >= 0 && index < methods_.size()) choose(methods_[index].key);
    });
    column()->addWidget(chipRow_);

    accountBox_ = new QComboBox;
    accountBox_->setObjectName(QStringLiteral("moneyAccount"));
    addField(QStringLiteral("Money went into"), accountBox_, QStringLiteral("money_account_id"));
    forms::bind(accountBox_, account_);

    reference_ = new QLineEdit;
    reference_->setObjectName(QStringLiteral("reference"));
    referenceBox_ = addField(QStringLiteral("Transfer or POS reference"), reference_, QStringLiteral("payment_reference"));
    forms::bind(reference_, draft_.reference);
    column()->addStretch(1);

    setSaveText(QStringLiteral("Save payment"));
    renderMethods();
    renderAccounts();
    renderNote();
    setFocusProxy(amountField_);
    kit::spawn(loadOptions());
}

QList<AccountOption> PaymentFormScreen::accountsForMethod() const {
    std::optional<QString> sought;
    // Finds the chosen method's account type, then keeps only accounts of that type. If no account
    // matches, every account is offered instead.
    for (const PaymentMethod& m : methods_) {
        if (m.key == draft_.method) {
            sought = m.type;
            break;
        }
    }
    QList<AccountOption> matching;
    for (const AccountOption& a : accounts_) {
        if (a.type == sought) matching.append(a);
    }
    return matching.isEmpty() ? accounts_ : matching;
}

void PaymentFormScreen::renderMethods() {
    // Old chips leave the group and are deleted later; the layout items, the old stretch included,
    // are deleted directly so the row is rebuilt from empty.
    for (QAbstractButton* chip : chips_->buttons()) {
        chips_->removeButton(chip);
        chip->deleteLater();
    }
    auto* row = static_cast<QHBoxLayout*>(chipRow_->layout());
    while (QLayoutItem* item = row->takeAt(0)) delete item;
    for (int i = 0; i < methods_.size(); ++i) {
        auto* chip = new kit::ui::Chip(methods_[i].label, chipRow_);
        chip->setCheckable(true);
        chip->setChecked(methods_[i].key == draft_.method);
        // The chip's id is its index in methods_, which the idClicked handler relies on.
        chips_->addButton(chip, i);
        row->addWidget(chip);
    }
    row->addStretch(1);
    chipRow_->setVisible(!methods_.isEmpty());
    referenceBox_->setVisible(draft_.method != u"cash");
}

void PaymentFormScreen::renderAccounts() {
    accountBox_->clear();
    const QList<AccountOption> offered = accountsForMethod();
    for (const AccountOption& a : offered) accountBox_->addItem(a.name, QVariant::fromValue(a.id));
    // An account_ that is unset or not among the offered accounts leaves the box with no selection
    // (index -1).
    const int at = account_ ? accountBox_->findData(QVariant::fromValue(*account_)) : -1;
    accountBox_->setCurrentIndex(at);
}

void PaymentFormScreen::renderNote() {
    const double amount = amount_.value_or(0);
    // Only a positive debt can be overpaid: with 50 owed and 80 entered the note shows money_(30)
    // as store credit; with nothing owed it stays hidden.
    const bool over = due_ > 0 && amount > due_;
    creditNote_->setText(over ? money_(amount - due_) + QStringLiteral(" more than they owe is kept as store credit.") : QString());
    creditNote_->setVisible(over);
}

void PaymentFormScreen::choose(const QString& key) {
    draft_.method = key;
    const QList<AccountOption> offered = accountsForMethod();
    // Switching method always resets the account to the first one offered for it, dropping any
    // earlier choice.
    account_ = offered.isEmpty() ? std::nullopt : std::optional(offered.first().id);
    referenceBox_->setVisible(draft_.method != u"cash");
    renderAccounts();
}

QCoro::Task<> PaymentFormScreen::loadOptions() {
    auto shown = kit::pageGuard(this);
    auto request = CustomersClient(container_).paymentOptions();
    std::optional<PaymentOptions> options = co_await toast::answerOrToast(this, std::move(request));
    // A failed load, or a page closed meanwhile, leaves cash and the empty lists in place.
    if (!shown || !options) co_return;
    methods_ = std::move(options->methods);
    accounts_ = std::move(options->accounts);
    const QList<AccountOption> offered = accountsForMethod();
    // A default account is picked for the current method before both renders, so the box opens
    // with it selected.
    account_ = offered.isEmpty() ? std::nullopt : std::optional(offered.first().id);
    renderMethods();
    renderAccounts();
}

QCoro::Task<> PaymentFormScreen::save() {
    // An empty or non-positive amount and a missing account are both rejected before anything is
    // sent.
    if (!amount_ || *amount_ <= 0) {
        toast::show(this, QStringLiteral("Enter the amount received."), true);
        co_return;
    }
    if (!account_) {
        toast::show(this, QStringLiteral("Choose where the money went."), true);
        co_return;
    }
    auto shown = kit::pageGuard(this);
    // The draft carries method, sale and reference; account and amount are held outside it and set
    // on the copy.
    CustomerPayment payment = draft_;
    payment.accountId = *account_;
    payment.amount = *amount_;
    auto request = CustomersClient(container_).takePayment(customerId_, std::move(payment));
    std::optional<std::optional<QString>> saved = co_await form()->send(std::move(request));
    // An empty outer result stops here without closing; the inner value is passed to finish as
    // given.
    if (!shown || !saved) co_return;
    finish(*saved, QStringLiteral("Payment saved."), true);
}
