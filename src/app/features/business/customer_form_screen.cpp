#include "app/features/business/customer_form_screen.h"

#include "app/business/customers_client.h"
#include "app/features/business/account_parts.h"
#include "app/features/business/customer_detail_screen.h"
#include "app/screens/page_bar.h"
#include "app/widgets/section_card.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/json/read.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/icon_line_edit.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/toggle_switch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The trimmed text, or null when it is empty.
boost::json::value textOrNull(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return nullptr;
    return boost::json::value(boost::json::string_view(trimmed.toStdString()));
}

QWidget* cardColumn() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return box;
}

}  // namespace

namespace customer_form_screen {

QString limitText(double limit) { return QString::number(std::floor(limit + 0.5), 'f', 0); }

}  // namespace customer_form_screen

CustomerFormScreen::CustomerFormScreen(kit::Container& container, std::optional<CustomerDetail> customer, QWidget* parent)
    : QWidget(parent), container_(container), customer_(std::move(customer)) {
    page_bar::setUpPage(this, editing() ? QStringLiteral("Edit customer") : QStringLiteral("New customer"));
    if (customer_) group_ = customer_->customerGroupId;

    auto* scroll = ui::plainScrollArea(this);
    auto* cards = new QWidget(scroll);
    cards->setAutoFillBackground(false);
    auto* cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(16, 8, 16, 16);

    const CustomerDetail* c = customer_ ? &*customer_ : nullptr;
    auto* first = cardColumn();
    name_ = addLine(first, QStringLiteral("Name"), QStringLiteral("name"), c ? std::optional(c->name) : std::nullopt);
    phone_ = addLine(first, QStringLiteral("Phone"), QStringLiteral("phone"), c ? c->phone : std::nullopt);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phone_->setLeadingIcon(kit::ui::icon(kit::ui::Icon::Phone, ui::secondaryTextColor(), 18));
    email_ = addLine(first, QStringLiteral("Email"), QStringLiteral("email"), c ? c->email : std::nullopt);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    address_ = addLine(first, QStringLiteral("Address"), QString(), c ? c->address : std::nullopt);
    cardsLayout->addWidget(new SectionCard(first));

    auto* second = cardColumn();
    limit_ = addLine(second, QStringLiteral("Credit limit (empty for no limit)"), QStringLiteral("credit_limit"),
                     c && c->creditLimit ? std::optional(customer_form_screen::limitText(*c->creditLimit)) : std::nullopt);
    account_parts::keepDecimalDigits(limit_);

    groupRow_ = new QWidget(second);
    auto* groupLayout = new QVBoxLayout(groupRow_);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupBox_ = new QComboBox;
    groupBox_->setObjectName(QStringLiteral("customerGroup"));
    const auto group = account_parts::labelled(QStringLiteral("Customer group"), groupBox_, QStringLiteral("customer_group_id"), groupRow_);
    groupLayout->addWidget(group.box);
    connect(groupBox_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = groupBox_->itemData(index);
        group_ = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    static_cast<QVBoxLayout*>(second->layout())->addWidget(groupRow_);
    groupRow_->hide();

    if (!editing()) {
        opening_ = addLine(second, QStringLiteral("Already owes you (opening balance)"), QStringLiteral("opening_balance"), std::nullopt);
        opening_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    notes_ = new kit::ui::GrowingTextInput;
    notes_->setMinLines(1);
    notes_->setMaxLines(3);
    notes_->setObjectName(QStringLiteral("notes"));
    if (c && c->notes) notes_->setText(*c->notes);
    const auto notes = account_parts::labelled(QStringLiteral("Notes"), notes_, QStringLiteral("notes"), second);
    notes_->editor()->setAccessibleName(QStringLiteral("Notes"));
    notes_->editor()->setTabChangesFocus(true);
    static_cast<QVBoxLayout*>(second->layout())->addWidget(notes.box);
    active_ = new kit::ui::ToggleSwitch(QStringLiteral("Active"), second);
    active_->setChecked(c ? c->isActive : true);
    static_cast<QVBoxLayout*>(second->layout())->addWidget(active_);
    cardsLayout->addWidget(new SectionCard(QStringLiteral("Credit and group"), std::nullopt, {}, second));
    cardsLayout->addStretch(1);
    scroll->setWidget(cards);
    layout()->addWidget(scroll);

    save_ = account_parts::saveBar(this, QStringLiteral("saveCustomer"));
    saveAction_ = kit::ui::onPress(save_, [this] { return save(); });
    connect(saveAction_, &kit::ui::Actions::runningChanged, this, [this](bool running) { showSaving(running); });
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(scroll, 1);
    showSaving(false);

    setFocusProxy(name_);
    kit::spawn(loadGroups());
}

kit::ui::IconLineEdit* CustomerFormScreen::addLine(QWidget* card, const QString& label, const QString& key, const std::optional<QString>& text) {
    auto* field = new kit::ui::IconLineEdit;
    field->setText(text.value_or(QString()));
    field->setObjectName(key.isEmpty() ? label : key);
    const auto labelled = account_parts::labelled(label, field, key.isEmpty() ? label : key, card);
    static_cast<QVBoxLayout*>(card->layout())->addWidget(labelled.box);
    if (!key.isEmpty()) errorLines_.append({key, field, labelled.error});
    connect(field, &QLineEdit::returnPressed, this, &CustomerFormScreen::onSave);
    return field;
}

void CustomerFormScreen::renderGroups() {
    groupBox_->clear();
    groupBox_->addItem(QStringLiteral("None"));
    for (const IdName& g : std::as_const(groups_)) groupBox_->addItem(g.name, QVariant::fromValue(g.id));
    const int at = group_ ? groupBox_->findData(QVariant::fromValue(*group_)) : 0;
    groupBox_->setCurrentIndex(at < 0 ? 0 : at);
    groupRow_->setVisible(!groups_.isEmpty());
}

boost::json::object CustomerFormScreen::body() const {
    boost::json::object body;
    body["name"] = boost::json::string_view(name_->text().trimmed().toStdString());
    body["phone"] = textOrNull(phone_->text());
    body["email"] = textOrNull(email_->text());
    body["address"] = textOrNull(address_->text());
    body["customer_group_id"] = group_ ? boost::json::value(*group_) : boost::json::value(nullptr);
    const std::optional<double> limit = account_parts::readNumber(limit_->text());
    body["credit_limit"] = limit ? boost::json::value(*limit) : boost::json::value(nullptr);
    body["notes"] = textOrNull(notes_->text());
    body["is_active"] = active_->isChecked();
    if (opening_) {
        if (const std::optional<double> opening = account_parts::readNumber(opening_->text())) body["opening_balance"] = *opening;
    }
    return body;
}

void CustomerFormScreen::showErrors(const ApiException::FieldErrors& errors) {
    account_parts::showFieldErrors(errorLines_, errors);
}

void CustomerFormScreen::showSaving(bool saving) {
    save_->setText(saving ? QStringLiteral("Saving…") : editing() ? QStringLiteral("Save changes") : QStringLiteral("Add customer"));
}

void CustomerFormScreen::onSave() { saveAction_->trigger(save_); }

QCoro::Task<> CustomerFormScreen::loadGroups() {
    auto shown = kit::pageGuard(this);
    auto request = CustomersClient(container_).groups();
    kit::Outcome<QList<IdName>> groups = co_await kit::outcomeOf(std::move(request));
    // Without the options the form simply offers no groups.
    if (!shown || groups.failedWith<ApiException>()) co_return;
    groups.rethrow();
    groups_ = std::move(*groups);
    renderGroups();
}

QCoro::Task<> CustomerFormScreen::save() {
    if (name_->text().trimmed().isEmpty()) {
        // Only the name's line changes: what the service said under the other fields stays.
        const QString key = QStringLiteral("name");
        const ApiException::FieldErrors rule({{key, {QStringLiteral("Enter the customer's name.")}}});
        for (const account_parts::ErrorLine& line : std::as_const(errorLines_))
            if (line.key == key) account_parts::showFieldError(line.line, line.field, rule, key);
        name_->setFocus();
        co_return;
    }
    auto shown = kit::pageGuard(this);
    showErrors({});
    auto request = CustomersClient(container_).save(customer_ ? std::optional(customer_->id) : std::nullopt, body());
    kit::Outcome<CustomerSaved> saved = co_await kit::outcomeOf(std::move(request));
    if (!shown) co_return;
    if (const auto refusal = saved.failure<ApiException>()) {
        showErrors(refusal->fieldErrors());
        toast::show(this, refusal->message(), true);
        co_return;
    }
    saved.rethrow();
    if (customer_) {
        toast::show(this, saved->message.value_or(QStringLiteral("Saved.")));
        kit::Navigator::close(this, true);
        co_return;
    }
    // An answer without the new customer is no success to report.
    const std::optional<qint64> id = saved->id;
    if (!id) {
        toast::show(this, QStringLiteral("The answer could not be read. The customer may have been added: look in "
                                         "the customers list before you save again."),
                    true);
        co_return;
    }
    toast::show(this, saved->message.value_or(QStringLiteral("Saved.")));
    if (auto* nav = kit::Navigator::of(this)) kit::spawn(nav->replace(this, new CustomerDetailScreen(container_, *id)));
}
