/*
 * Builds a form that creates a customer or edits the one it is given, with two cards of fields
 * that are each bound to draft_, and save() sends that draft. The name field has its own check,
 * and save() runs validation before anything is sent. The group dropdown stays hidden until
 * loadGroups fetches the groups and renderGroups fills them in. When editing, the fields start
 * from the customer and there is no opening balance field. A saved edit closes the page with true,
 * while a new customer's form gives way to that customer's detail page, but only once the answer
 * carries the new id.
 */
#include "app/features/business/customer_form_screen.h"

#include "app/features/business/customer_detail_screen.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/section_card.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/icon_line_edit.h"
#include "kit/ui/icons.h"
#include "kit/ui/toggle_switch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Each card's body is a bare widget holding a margin-less QVBoxLayout spaced 12 apart; cardLayout
// casts back to that layout type.
QWidget* cardColumn() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return box;
}

// The static_cast is only valid for widgets built by cardColumn, whose layout is always a
// QVBoxLayout.
QVBoxLayout* cardLayout(QWidget* card) { return static_cast<QVBoxLayout*>(card->layout()); }

}  // namespace

namespace customer_form_screen {

QString limitText(double limit) { return QString::number(std::floor(limit + 0.5), 'f', 0); }

}  // namespace customer_form_screen

CustomerFormScreen::CustomerFormScreen(kit::Container& container, std::optional<CustomerDetail> customer, QWidget* parent)
    : FormPage(customer ? QStringLiteral("Edit customer") : QStringLiteral("New customer"), QStringLiteral("saveCustomer"), parent),
      container_(container), customer_(std::move(customer)) {
    column()->setSpacing(0);
    // c stays null for a new customer, so every prefill below falls back to an empty field.
    const CustomerDetail* c = customer_ ? &*customer_ : nullptr;
    auto* first = cardColumn();
    name_ = addLine(cardLayout(first), QStringLiteral("Name"), QStringLiteral("name"), c ? std::optional(c->name) : std::nullopt);
    forms::bind(name_, draft_.name);
    // The cast assumes addField parents the editor inside a FormField. A name of only spaces trims
    // to empty and fails the check.
    static_cast<FormField*>(name_->parentWidget())->check = [this]() -> std::optional<QString> {
        if (name_->text().trimmed().isEmpty()) return QStringLiteral("Enter the customer's name.");
        return std::nullopt;
    };
    auto* phone = addLine(cardLayout(first), QStringLiteral("Phone"), QStringLiteral("phone"), c ? c->phone : std::nullopt);
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phone->setLeadingIcon(kit::ui::icon(kit::ui::Icon::Phone, ui::secondaryTextColor(), 18));
    forms::bind(phone, draft_.phone);
    auto* email = addLine(cardLayout(first), QStringLiteral("Email"), QStringLiteral("email"), c ? c->email : std::nullopt);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    forms::bind(email, draft_.email);
    auto* address = addLine(cardLayout(first), QStringLiteral("Address"), QStringLiteral("address"), c ? c->address : std::nullopt);
    forms::bind(address, draft_.address);
    column()->addWidget(new SectionCard(first));

    auto* second = cardColumn();
    // The field is prefilled only when the customer has a limit, so an empty field keeps meaning
    // "no limit".
    auto* limit = addLine(cardLayout(second), QStringLiteral("Credit limit (empty for no limit)"), QStringLiteral("credit_limit"),
                          c && c->creditLimit ? std::optional(customer_form_screen::limitText(*c->creditLimit)) : std::nullopt);
    account_parts::keepDecimalDigits(limit);
    forms::bind(limit, draft_.creditLimit);

    // The dropdown sits in its own row so that the whole row, including its label, can be hidden
    // while no groups exist.
    groupRow_ = new QWidget(second);
    auto* groupLayout = new QVBoxLayout(groupRow_);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupBox_ = new QComboBox;
    groupBox_->setObjectName(QStringLiteral("customerGroup"));
    addField(QStringLiteral("Customer group"), groupBox_, QStringLiteral("customer_group_id"), groupLayout);
    // The draft's group is set before binding and before groups load, so that renderGroups can
    // select it once the options arrive.
    draft_.groupId = c ? c->customerGroupId : std::nullopt;
    forms::bind(groupBox_, draft_.groupId);
    cardLayout(second)->addWidget(groupRow_);
    groupRow_->hide();

    // An opening balance is asked for only when creating, so an edit never sends a value typed
    // here.
    if (!editing()) {
        auto* opening = addLine(cardLayout(second), QStringLiteral("Already owes you (opening balance)"), QStringLiteral("opening_balance"),
                                std::nullopt);
        opening->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        forms::bind(opening, draft_.openingBalance);
    }
    auto* notes = new kit::ui::GrowingTextInput;
    notes->setMinLines(1);
    notes->setMaxLines(3);
    notes->setObjectName(QStringLiteral("notes"));
    if (c && c->notes) notes->setText(*c->notes);
    addField(QStringLiteral("Notes"), notes, QStringLiteral("notes"), cardLayout(second));
    notes->editor()->setAccessibleName(QStringLiteral("Notes"));
    // With this set, Tab moves focus out of the notes instead of typing a tab character.
    notes->editor()->setTabChangesFocus(true);
    forms::bind(notes, draft_.notes);
    auto* active = new kit::ui::ToggleSwitch(QStringLiteral("Active"), second);
    // A new customer starts out active.
    active->setChecked(c ? c->isActive : true);
    forms::bind(active, draft_.isActive);
    cardLayout(second)->addWidget(active);
    column()->addWidget(new SectionCard(QStringLiteral("Credit and group"), std::nullopt, {}, second));
    column()->addStretch(1);

    setSaveText(editing() ? QStringLiteral("Save changes") : QStringLiteral("Add customer"));
    setFocusProxy(name_);
    // The groups load in the background, and the form is usable before they arrive.
    kit::spawn(loadGroups());
}

kit::ui::IconLineEdit* CustomerFormScreen::addLine(QVBoxLayout* card, const QString& label, const QString& key,
                                                   const std::optional<QString>& text) {
    auto* field = new kit::ui::IconLineEdit;
    field->setText(text.value_or(QString()));
    field->setObjectName(key);
    addField(label, field, key, card);
    return field;
}

// "None" sits at index 0 with no data and stands for no group. If the draft's group is missing
// from the loaded list, findData gives -1 and the selection falls back to index 0.
void CustomerFormScreen::renderGroups() {
    groupBox_->clear();
    groupBox_->addItem(QStringLiteral("None"));
    for (const IdName& g : std::as_const(groups_)) groupBox_->addItem(g.name, QVariant::fromValue(g.id));
    const int at = draft_.groupId ? groupBox_->findData(QVariant::fromValue(*draft_.groupId)) : 0;
    groupBox_->setCurrentIndex(at < 0 ? 0 : at);
    groupRow_->setVisible(!groups_.isEmpty());
}

QCoro::Task<> CustomerFormScreen::loadGroups() {
    auto shown = kit::pageGuard(this);
    auto request = CustomersClient(container_).groups();
    // The outcome is captured instead of thrown, so an API failure can be told apart from other
    // errors.
    kit::Outcome<QList<IdName>> groups = co_await kit::outcomeOf(std::move(request));
    // Without the options the form simply offers no groups.
    if (!shown || groups.failedWith<ApiException>()) co_return;
    // Failures that are not ApiException still surface here.
    groups.rethrow();
    groups_ = std::move(*groups);
    renderGroups();
}

QCoro::Task<> CustomerFormScreen::save() {
    // When a check fails, nothing is sent.
    if (!form()->validate()) co_return;
    auto shown = kit::pageGuard(this);
    // The customer's id is passed only when editing; a new customer goes without one.
    auto request = CustomersClient(container_).save(customer_ ? std::optional(customer_->id) : std::nullopt, draft_);
    std::optional<CustomerSaved> saved = co_await form()->send(std::move(request));
    if (!shown || !saved) co_return;
    if (customer_) {
        // After an edit the page closes with true, which lets the opener refresh its list.
        finish(saved->message, QStringLiteral("Saved."), true);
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
    saveDone(saved->message, QStringLiteral("Saved."));
    // The detail page takes this form's place through replace, so going back does not return to
    // the filled-in form.
    if (auto* nav = kit::Navigator::of(this)) kit::spawn(nav->replace(this, new CustomerDetailScreen(container_, *id)));
}
