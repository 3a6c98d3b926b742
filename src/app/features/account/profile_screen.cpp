/*
 * Builds the profile page: the user's avatar and role, then cards for the user's details, the
 * password, the sign-in PIN and fingerprint unlock, and account deletion. Each form's button runs
 * a coroutine through its form's kit::ui::Actions. showBusy relabels both buttons when either form
 * starts or stops running. renderSecurity rebuilds the security rows after each PIN or device-lock
 * change, and again once the device has said whether biometrics are available. Every coroutine
 * takes a page guard and checks it after each wait before it touches the page again.
 */
#include "app/features/account/profile_screen.h"

#include "app/core/app_lock.h"
#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "app/core/profile_client.h"
#include "app/core/providers.h"
#include "app/features/auth/pin_setup_screen.h"
#include "app/screens/form_page.h"
#include "app/screens/page_frame.h"
#include "app/screens/questions.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/menu_icons.h"
#include "app/widgets/section_card.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One row of the security card: an icon, a title with its subtitle, and a control at the end.
QWidget* profileSecurityRow(QWidget* parent, ui::Glyph icon, const QString& title, const QString& subtitle, QWidget* trailing) {
    // The caller makes trailing without a parent, and the row takes it here. The icon sits at the
    // top, beside the title, and the control is centred vertically.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    auto* mark = new QLabel(row);
    mark->setPixmap(kit::ui::iconPixmap(icon.codepoint, ui::currentTheme().scheme.primary, 24, row->devicePixelRatioF()));
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = kit::ui::plainLabel(title, row);
    ui::setTextStyle(heading, 15, QFont::DemiBold, ui::currentTheme().scheme.onSurface);
    texts->addWidget(heading);
    auto* sub = page_frame::mutedLabel(subtitle, 12, row);
    sub->setObjectName(QStringLiteral("securitySubtitle"));
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    // Reparenting makes the row own the control, so the control is deleted with the row when
    // renderSecurity replaces the rows.
    trailing->setParent(row);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

// The choices behind the PIN row's menu button.
enum class PinChoice { Change, TurnOff };

// Each item answers the surrounding modal with its PinChoice. A sheet closed without a choice
// gives no answer, and pinOptions then does nothing.
QWidget* pinOptionsMenu() {
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Sign-in PIN"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(4);
    const auto add = [&](const QString& text, PinChoice choice) {
        auto* item = new QPushButton(text, content);
        item->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px 8px; }"));
        QObject::connect(item, &QPushButton::clicked, content, [content, choice] { kit::Modal::of(content)->answer(choice); });
        layout->addWidget(item);
        return item;
    };
    // Change PIN is the focus proxy, so it takes the focus before Turn off PIN.
    content->setFocusProxy(add(QStringLiteral("Change PIN"), PinChoice::Change));
    add(QStringLiteral("Turn off PIN"), PinChoice::TurnOff);
    return content;
}

}  // namespace

ProfileScreen::ProfileScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    // The user as the page opened: later session changes do not reach the fields.
    const auto auth = container_.read(auth_controller::authProvider);
    // When there is no loaded, signed-in session, user_ keeps the value it was built with.
    if (const auto* held = auth.valueOrNull(); held && *held) user_ = (*held)->user;
    // One Actions object serves the PIN and fingerprint controls. It must exist before
    // renderSecurity binds them.
    changingLock_ = new kit::ui::Actions(this);
    // details_ and password_ must exist before the cards are built, because addField registers
    // every field in one of them.
    details_ = new forms::Form(this);
    password_ = new forms::Form(this);

    const page_frame::Frame frame = page_frame::build(this, QStringLiteral("My profile"));
    QVBoxLayout* column = frame.column;
    column->addSpacing(8);
    column->addWidget(new InitialsAvatar(user_.initials(), 36, this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* role = page_frame::mutedLabel(user_.role, 14, this);
    role->setObjectName(QStringLiteral("profileRole"));
    role->setAlignment(Qt::AlignCenter);
    column->addWidget(role);
    column->addSpacing(16);

    column->addWidget(new SectionCard(QStringLiteral("My details"), std::nullopt, nullptr, detailsCard()));
    column->addWidget(new SectionCard(QStringLiteral("Password"), std::nullopt, nullptr, passwordCard()));

    auto* security = new QWidget;
    securityLayout_ = new QVBoxLayout(security);
    securityLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SectionCard(QStringLiteral("Security"), std::nullopt, nullptr, security));
    column->addWidget(new SectionCard(QStringLiteral("Delete my account"), std::nullopt, nullptr, deletionCard()));
    column->addStretch(1);

    // name_ is only set by detailsCard, so the focus proxy can be set only after the cards are
    // built.
    setFocusProxy(name_);
    // The two form buttons are made without text, and showBusy gives them their first labels.
    showBusy();
    renderSecurity();
    // Biometric availability is learned in the background. Until the answer comes,
    // deviceLockAvailable_ is unset and the fingerprint row is left out.
    kit::spawn(checkDeviceLock());
}

QLineEdit* ProfileScreen::addField(forms::Form* form, QVBoxLayout* layout, const QString& label, const QString& key,
                                   const std::optional<QString>& hint, QWidget* trailing, bool errorsShow) {
    // The edit's object name is the field key. The same key is the field's error key, unless
    // errorsShow is false, in which case an empty key is passed.
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    auto* field = form->add(new FormField(label, edit, errorsShow ? key : QString(), layout->parentWidget()));
    if (hint) field->setHint(*hint);
    if (trailing) field->addTrailing(trailing);
    // Each field is followed by 12 px of space, including the last field before the card's button.
    layout->addWidget(field);
    layout->addSpacing(12);
    return edit;
}

QWidget* ProfileScreen::detailsCard() {
    auto* card = new QWidget;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    name_ = addField(details_, layout, QStringLiteral("Full name"), QStringLiteral("name"), std::nullopt);
    // Each detail field starts from the user's current value and is bound to detailsDraft_, which
    // saveDetails sends.
    name_->setText(user_.name);
    forms::bind(name_, detailsDraft_.name);
    email_ = addField(details_, layout, QStringLiteral("Email"), QStringLiteral("email"),
                      QStringLiteral("Changing it asks you to confirm the new address."));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // A missing email or phone starts as an empty field.
    email_->setText(user_.email.value_or(QString()));
    forms::bind(email_, detailsDraft_.email);
    phone_ = addField(details_, layout, QStringLiteral("Phone (you can sign in with it)"), QStringLiteral("phone"), std::nullopt);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phone_->setText(user_.phone.value_or(QString()));
    forms::bind(phone_, detailsDraft_.phone);

    saveButton_ = new QPushButton(card);
    saveButton_->setProperty("role", QStringLiteral("filled"));
    // Save runs saveDetails through details_'s actions. Their runningChanged signal makes showBusy
    // switch the label to "Saving…" and back.
    details_->actions()->bind(saveButton_, [this] { return saveDetails(); });
    connect(details_->actions(), &kit::ui::Actions::runningChanged, this, [this] { showBusy(); });
    layout->addWidget(saveButton_);
    return card;
}

QWidget* ProfileScreen::passwordCard() {
    auto* card = new QWidget;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    currentPassword_ = addField(password_, layout, QStringLiteral("Current password"), QStringLiteral("current_password"), std::nullopt);
    forms::bind(currentPassword_, passwordDraft_.current);

    // The eye button is made before its field and handed to addField as the new password's
    // trailing control. This one button shows or hides all three password fields together.
    eye_ = new QToolButton(card);
    eye_->setObjectName(QStringLiteral("showPasswords"));
    eye_->setFixedSize(40, 40);
    eye_->setIconSize(QSize(22, 22));
    eye_->setAutoRaise(true);
    connect(eye_, &QToolButton::clicked, this, [this] { togglePasswords(); });
    newPassword_ = addField(password_, layout, QStringLiteral("New password"), QStringLiteral("password"),
                            QStringLiteral("At least 8 characters, with letters and numbers."), eye_);
    forms::bind(newPassword_, passwordDraft_.password);
    // The repeat shows none of the service's sentences.
    confirmPassword_ = addField(password_, layout, QStringLiteral("New password again"), QStringLiteral("password_confirmation"),
                                std::nullopt, nullptr, false);
    forms::bind(confirmPassword_, passwordDraft_.confirmation);
    // hidePasswords_ is set to false first so that the toggle below flips it to true. That call
    // also gives the eye its icon, tooltip and accessible name.
    hidePasswords_ = false;
    togglePasswords();  // hidden at first

    passwordButton_ = new QPushButton(card);
    passwordButton_->setProperty("role", QStringLiteral("outlined"));
    // Change password runs changePassword through password_'s actions, and showBusy relabels the
    // button to "Changing…" while it runs.
    password_->actions()->bind(passwordButton_, [this] { return changePassword(); });
    connect(password_->actions(), &kit::ui::Actions::runningChanged, this, [this] { showBusy(); });
    layout->addWidget(passwordButton_);
    layout->addSpacing(8);
    layout->addWidget(page_frame::mutedLabel(QStringLiteral("Your other phones are signed out; this one stays signed in."),
                                             12, card));
    return card;
}

QWidget* ProfileScreen::deletionCard() {
    auto* card = new QWidget;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The note depends on whether the user owns the business.
    const QString text =
        user_.isOwner ? QStringLiteral("Closing the account deletes your business and its records, except what the law "
                                       "requires us to keep.")
                      : QStringLiteral("Your sign-in and personal details are removed. The sales and records you made stay "
                                       "with the business, without your details. Your owner is told.");
    auto* note = page_frame::mutedLabel(text, 13, card);
    note->setObjectName(QStringLiteral("deletionText"));
    layout->addWidget(note);
    deleteButton_ = new QPushButton(QStringLiteral("Request account deletion"), card);
    deleteButton_->setProperty("role", QStringLiteral("outlined"));
    const QColor red = ui::currentTheme().scheme.error;
    deleteButton_->setIcon(kit::ui::icon(menu_icons::deleteForever.codepoint, red, 20));
    // One style sheet puts the error colour on both the text and the border, since arg fills every
    // "%1" with the same colour name.
    deleteButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(red.name()));
    requestingDeletion_ = kit::ui::onPress(deleteButton_, [this] { return requestDeletion(); });
    layout->addWidget(deleteButton_);
    return card;
}

void ProfileScreen::showBusy() {
    // Both forms are read on every call, so the runningChanged signal of either form can call it.
    saveButton_->setText(details_->actions()->running() ? QStringLiteral("Saving\u2026") : QStringLiteral("Save details"));
    passwordButton_->setText(password_->actions()->running() ? QStringLiteral("Changing\u2026") : QStringLiteral("Change password"));
}

void ProfileScreen::togglePasswords() {
    // The icon offers the opposite state: visibility while the fields are hidden, visibility-off
    // while they are shown.
    hidePasswords_ = !hidePasswords_;
    for (QLineEdit* edit : {currentPassword_, newPassword_, confirmPassword_})
        edit->setEchoMode(hidePasswords_ ? QLineEdit::Password : QLineEdit::Normal);
    const QString name = hidePasswords_ ? QStringLiteral("Show passwords") : QStringLiteral("Hide passwords");
    eye_->setAccessibleName(name);
    eye_->setToolTip(name);
    eye_->setIcon(kit::ui::icon((hidePasswords_ ? menu_icons::visibility : menu_icons::visibilityOff).codepoint,
                                ui::secondaryTextColor(), 22));
}

void ProfileScreen::renderSecurity() {
    // Reads the stored lock settings again on every call, so the rows always match what storage
    // holds after a change.
    QVBoxLayout* layout = page_frame::replaceContent(securityRows_, securityLayout_);
    QWidget* rows = securityRows_;

    const auto storage = container_.read(providers::storageProvider);
    const bool pinLock = storage->pinLock();
    QWidget* pinControl = nullptr;
    if (pinLock) {
        auto* menu = new QToolButton;
        menu->setObjectName(QStringLiteral("pinOptions"));
        menu->setAccessibleName(QStringLiteral("PIN options"));
        menu->setToolTip(QStringLiteral("PIN options"));
        menu->setAutoRaise(true);
        menu->setFixedSize(40, 40);
        menu->setIcon(kit::ui::icon(menu_icons::moreVert.codepoint, ui::currentTheme().scheme.onSurface, 22));
        // The PIN menu, the Set PIN button and the fingerprint switch are all bound to
        // changingLock_.
        changingLock_->bind(menu, [this] { return pinOptions(); });
        pinControl = menu;
    } else {
        auto* set = new QPushButton(QStringLiteral("Set PIN"));
        set->setProperty("role", QStringLiteral("filled"));
        // false means a new PIN, so a successful save gets the "PIN saved" toast.
        changingLock_->bind(set, [this] { return setUpPin(false); });
        pinControl = set;
    }
    layout->addWidget(profileSecurityRow(
        rows, menu_icons::pin, QStringLiteral("Sign-in PIN"),
        pinLock ? QStringLiteral("On. Open the app with your 4-digit PIN (asked when it opens and after 2 minutes away).")
                : QStringLiteral("Open the app with a 4-digit PIN instead of your password."),
        pinControl));

    if (deviceLockAvailable_.value_or(false)) {
        auto* toggle = new kit::ui::ToggleSwitch;
        toggle->setObjectName(QStringLiteral("deviceLock"));
        toggle->setAccessibleName(QStringLiteral("Unlock with fingerprint"));
        toggle->setCheckable(true);
        // The switch starts at the stored setting. Because switchDeviceLock calls renderSecurity,
        // a change that is refused shows the old state again.
        toggle->setChecked(storage->biometricLock());
        // Disabled until the device has answered.
        changingLock_->bind(toggle, [this, toggle] { return switchDeviceLock(toggle->isChecked()); });
        layout->addWidget(profileSecurityRow(rows, menu_icons::fingerprint, QStringLiteral("Unlock with fingerprint"),
                                      QStringLiteral("Or face, or the phone's PIN. Asked when the app opens and after 2 "
                                                     "minutes away."),
                                      toggle));
    }
    // The rows made anew here come after the deletion card in the order they were made, and the
    // password's eye was made before the field it sits beside: Tab follows the page as it shows.
    kit::ui::orderTabsAsLaidOut(this);
}

void ProfileScreen::beginForm() {
    // The two forms share the page: either one starting clears the errors of both.
    details_->clearErrors();
    password_->clearErrors();
}

QCoro::Task<> ProfileScreen::saveDetails() {
    beginForm();
    auto shown = kit::pageGuard(this);
    // The session is reloaded even when this page has closed meanwhile.
    AuthController& auth = container_.notifier(auth_controller::authProvider);
    // sameSession is taken before the request and checked after it. The session is refreshed only
    // when it still holds and the save succeeded.
    const auto sameSession = auth.sameSession();
    auto request = ProfileClient(container_).saveDetails(detailsDraft_);
    // Waits for the save and holds its result or failure as an Outcome, which settle reads later.
    kit::Outcome<std::optional<QString>> outcome = co_await kit::outcomeOf(std::move(request));
    if (outcome && sameSession) {
        // The new details for the rest of the client; its failure keeps the old session and is not shown.
        co_await kit::outcomeOf(auth.refresh());
    }
    if (!shown) co_return;
    // settle gives a value only on success, with the service's message inside it when there is
    // one. The toast shows that message trimmed, or "Saved.".
    const std::optional<std::optional<QString>> saved = details_->settle(outcome);
    if (saved) toast::show(this, saved->value_or(QStringLiteral("Saved.")).trimmed());
}

QCoro::Task<> ProfileScreen::changePassword() {
    beginForm();
    auto shown = kit::pageGuard(this);
    auto request = ProfileClient(container_).changePassword(passwordDraft_);
    kit::Outcome<std::optional<QString>> outcome = co_await kit::outcomeOf(std::move(request));
    if (!shown) co_return;
    const std::optional<std::optional<QString>> changed = password_->settle(outcome);
    if (!changed) co_return;
    // The three password fields are cleared only after a success. On failure they keep what was
    // typed.
    for (QLineEdit* edit : {currentPassword_, newPassword_, confirmPassword_}) edit->clear();
    toast::show(this, changed->value_or(QStringLiteral("Password changed.")).trimmed());
}

QCoro::Task<> ProfileScreen::pinOptions() {
    auto shown = kit::pageGuard(this);
    const std::optional<PinChoice> choice = co_await kit::showSheet<PinChoice>(this, pinOptionsMenu());
    // A sheet dismissed with no choice, or a page that has closed meanwhile, ends the task here.
    if (!shown || !choice) co_return;
    if (*choice == PinChoice::Change) {
        co_await setUpPin(true);
    } else {
        co_await turnOffPin();
    }
}

QCoro::Task<> ProfileScreen::setUpPin(bool change) {
    auto* nav = kit::Navigator::of(this);
    // With no navigator above this page, nothing opens.
    if (!nav) co_return;
    auto shown = kit::pageGuard(this);
    auto* page = new PinSetupScreen(container_, false);
    // The PIN setup page is pushed and its answer awaited. No answer counts as not saved.
    const std::optional<bool> saved = co_await nav->push<bool>(this, page);
    if (!shown) co_return;
    // The rows are rebuilt whatever the answer, since the stored PIN setting may have changed.
    renderSecurity();
    // Only a first PIN gets the toast; changing an existing PIN does not.
    if (!change && saved.value_or(false)) toast::show(this, QStringLiteral("PIN saved. Use it to open the app."));
}

QCoro::Task<> ProfileScreen::turnOffPin() {
    auto shown = kit::pageGuard(this);
    // Setting the PIN to nullopt turns the PIN lock off.
    auto off = container_.notifier(app_lock::appLockProvider).setPin(std::nullopt);
    kit::Outcome<void> removed = co_await kit::outcomeOf(std::move(off));
    if (!shown) co_return;
    // Only a UserError reaches the user, as an error toast. Any other failure is rethrown out of
    // the task.
    if (!removed && !removed.failedWith<kit::UserError>()) removed.rethrow();
    // The rows are rebuilt before the toast, whether or not the removal worked.
    renderSecurity();
    if (const auto failure = removed.failure<kit::UserError>()) {
        toast::show(this, failure->message(), true);
    } else {
        toast::show(this, QStringLiteral("PIN removed. Sign in with your password next time."));
    }
}

QCoro::Task<> ProfileScreen::switchDeviceLock(bool on) {
    auto shown = kit::pageGuard(this);
    auto setting = container_.notifier(app_lock::appLockProvider).setEnabled(on);
    kit::Outcome<bool> changed = co_await kit::outcomeOf(std::move(setting));
    if (!shown) co_return;
    // As with the PIN, only a UserError is shown, and every other failure is rethrown.
    if (!changed && !changed.failedWith<kit::UserError>()) changed.rethrow();
    renderSecurity();  // the switch follows the stored setting
    if (const auto failure = changed.failure<kit::UserError>()) {
        toast::show(this, failure->message(), true);
    } else if (!*changed) {
        toast::show(this, QStringLiteral("The fingerprint check did not pass, so nothing changed."), true);
    }
}

QCoro::Task<> ProfileScreen::checkDeviceLock() {
    auto shown = kit::pageGuard(this);
    const auto biometrics = container_.read(app_lock::biometricsProvider);
    // Availability is asked once, when the page opens. The page may already be gone when the
    // answer arrives.
    const bool available = co_await biometrics->available();
    if (!shown) co_return;
    deviceLockAvailable_ = available;
    renderSecurity();
}

QCoro::Task<> ProfileScreen::requestDeletion() {
    auto shown = kit::pageGuard(this);
    const QString action = QStringLiteral("Send request");
    const QString message = QStringLiteral(
        "We will send your request to the Moxalune team, confirm it with you by email and complete it within 30 days.");
    const QString title = QStringLiteral("Delete your account?");
    // The deletion request is sent only after the user confirms.
    const bool yes = co_await questions::confirm(this, action, message, title, true);
    if (!shown || !yes) co_return;
    auto request = ProfileClient(container_).requestDeletion();
    // The request is sent only after a yes. Without an answer from answerOrToast, the task ends
    // without the success toast.
    const std::optional<std::optional<QString>> sent = co_await toast::answerOrToast(this, std::move(request));
    if (!shown || !sent) co_return;
    // The service's message is trimmed and shown, or "Request sent." when the service gave none.
    toast::show(this, sent->value_or(QStringLiteral("Request sent.")).trimmed());
}
