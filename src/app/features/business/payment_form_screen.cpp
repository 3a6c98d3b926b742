#include "app/features/business/payment_form_screen.h"

#include "app/business/customers_client.h"
#include "app/features/business/account_parts.h"
#include "app/inventory/inventory_common.h"
#include "app/screens/page_bar.h"
#include "app/widgets/section_card.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/json/read.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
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
    : QWidget(parent), container_(container), customerId_(customerId), customerName_(std::move(customerName)), due_(due),
      saleId_(saleId), money_(inventory_common::moneyOf(container)) {
    page_bar::setUpPage(this, QStringLiteral("Take payment"));

    auto* scroll = ui::plainScrollArea(this);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);

    auto* name = kit::ui::plainLabel(customerName_, body);
    name->setObjectName(QStringLiteral("customerName"));
    ui::styleText(name, 16, QFont::Bold, paymentInk);
    column->addWidget(name);
    if (due_ > 0) {
        auto* owes = kit::ui::plainLabel(QStringLiteral("Owes ") + money_(due_), body);
        owes->setObjectName(QStringLiteral("owesLine"));
        ui::setTextStyle(owes, ui::kBodyTextSize, QFont::Medium, account_parts::kOwedColor);
        column->addWidget(owes);
    }

    amount_ = new QLineEdit;
    amount_->setObjectName(QStringLiteral("amount"));
    if (due_ > 0) amount_->setText(QString::number(due_, 'f', 2));
    account_parts::keepDecimalDigits(amount_);
    const auto paintAmount = [field = amount_] { ui::setTextStyle(field, 22, QFont::ExtraBold, paymentInk()); };
    paintAmount();
    ui::onThemeChanged(amount_, paintAmount);
    const auto amountBox = account_parts::labelled(QStringLiteral("Amount received"), amount_, QStringLiteral("amount"), body);
    column->addWidget(amountBox.box);
    creditNote_ = kit::ui::plainLabel(QString(), body);
    creditNote_->setObjectName(QStringLiteral("creditNote"));
    creditNote_->setWordWrap(true);
    ui::styleText(creditNote_, 13, QFont::Normal, [] { return account_parts::kCreditColor; });
    column->addWidget(creditNote_);
    connect(amount_, &QLineEdit::textChanged, this, &PaymentFormScreen::renderNote);
    connect(amount_, &QLineEdit::returnPressed, this, &PaymentFormScreen::onSave);

    chipRow_ = new QWidget(body);
    auto* chipLayout = new QHBoxLayout(chipRow_);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    chips_ = new QButtonGroup(chipRow_);
    chips_->setExclusive(true);
    connect(chips_, &QButtonGroup::idClicked, this, [this](int index) {
        if (index >= 0 && index < methods_.size()) choose(methods_[index].key);
    });
    column->addWidget(chipRow_);

    accountBox_ = new QComboBox;
    accountBox_->setObjectName(QStringLiteral("moneyAccount"));
    connect(accountBox_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = accountBox_->itemData(index);
        account_ = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    column->addWidget(account_parts::labelled(QStringLiteral("Money went into"), accountBox_, QStringLiteral("money_account_id"), body).box);

    reference_ = new QLineEdit;
    reference_->setObjectName(QStringLiteral("reference"));
    connect(reference_, &QLineEdit::returnPressed, this, &PaymentFormScreen::onSave);
    const auto referenceBox = account_parts::labelled(QStringLiteral("Transfer or POS reference"), reference_,
                                                      QStringLiteral("payment_reference"), body);
    referenceBox_ = referenceBox.box;
    column->addWidget(referenceBox_);
    column->addStretch(1);
    scroll->setWidget(body);
    layout()->addWidget(scroll);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(scroll, 1);

    save_ = account_parts::saveBar(this, QStringLiteral("savePayment"));
    saveAction_ = kit::ui::onPress(save_, [this] { return save(); });
    connect(saveAction_, &kit::ui::Actions::runningChanged, this, [this](bool running) { showSaving(running); });

    showSaving(false);
    renderMethods();
    renderAccounts();
    renderNote();
    setFocusProxy(amount_);
    kit::spawn(loadOptions());
}

QList<AccountOption> PaymentFormScreen::accountsForMethod() const {
    std::optional<QString> sought;
    for (const PaymentMethod& m : methods_) {
        if (m.key == method_) {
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
    for (QAbstractButton* chip : chips_->buttons()) {
        chips_->removeButton(chip);
        chip->deleteLater();
    }
    auto* row = static_cast<QHBoxLayout*>(chipRow_->layout());
    while (QLayoutItem* item = row->takeAt(0)) delete item;
    for (int i = 0; i < methods_.size(); ++i) {
        auto* chip = new kit::ui::Chip(methods_[i].label, chipRow_);
        chip->setCheckable(true);
        chip->setChecked(methods_[i].key == method_);
        chips_->addButton(chip, i);
        row->addWidget(chip);
    }
    row->addStretch(1);
    chipRow_->setVisible(!methods_.isEmpty());
    referenceBox_->setVisible(method_ != u"cash");
}

void PaymentFormScreen::renderAccounts() {
    accountBox_->clear();
    const QList<AccountOption> offered = accountsForMethod();
    for (const AccountOption& a : offered) accountBox_->addItem(a.name, QVariant::fromValue(a.id));
    const int at = account_ ? accountBox_->findData(QVariant::fromValue(*account_)) : -1;
    accountBox_->setCurrentIndex(at);
}

void PaymentFormScreen::renderNote() {
    const double amount = account_parts::readNumber(amount_->text()).value_or(0);
    const bool over = due_ > 0 && amount > due_;
    creditNote_->setText(over ? money_(amount - due_) + QStringLiteral(" more than they owe is kept as store credit.") : QString());
    creditNote_->setVisible(over);
}

void PaymentFormScreen::choose(const QString& key) {
    method_ = key;
    const QList<AccountOption> offered = accountsForMethod();
    account_ = offered.isEmpty() ? std::nullopt : std::optional(offered.first().id);
    referenceBox_->setVisible(method_ != u"cash");
    renderAccounts();
}

void PaymentFormScreen::showSaving(bool saving) {
    save_->setText(saving ? QStringLiteral("Saving…") : QStringLiteral("Save payment"));
}

void PaymentFormScreen::onSave() { saveAction_->trigger(save_); }

QCoro::Task<> PaymentFormScreen::loadOptions() {
    auto shown = kit::pageGuard(this);
    auto request = CustomersClient(container_).paymentOptions();
    std::optional<PaymentOptions> options = co_await toast::answerOrToast(this, std::move(request));
    if (!shown || !options) co_return;
    methods_ = std::move(options->methods);
    accounts_ = std::move(options->accounts);
    const QList<AccountOption> offered = accountsForMethod();
    account_ = offered.isEmpty() ? std::nullopt : std::optional(offered.first().id);
    renderMethods();
    renderAccounts();
}

QCoro::Task<> PaymentFormScreen::save() {
    const std::optional<double> amount = account_parts::readNumber(amount_->text());
    if (!amount || *amount <= 0) {
        toast::show(this, QStringLiteral("Enter the amount received."), true);
        co_return;
    }
    if (!account_) {
        toast::show(this, QStringLiteral("Choose where the money went."), true);
        co_return;
    }
    auto shown = kit::pageGuard(this);
    const CustomerPayment payment{*account_, method_, *amount, saleId_, reference_->text()};
    auto request = CustomersClient(container_).takePayment(customerId_, payment);
    const std::optional<std::optional<QString>> saved = co_await toast::answerOrToast(this, std::move(request));
    if (!shown || !saved) co_return;
    toast::show(this, saved->value_or(QStringLiteral("Payment saved.")));
    kit::Navigator::close(this, true);
}
