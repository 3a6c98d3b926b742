/*
 * Signs a support agent in with email, password and, once the service asks for it, an
 * authenticator or recovery code. submit() validates the fields, calls the agent controller's
 * login and sorts the failures into the banner or the code field. render() rebuilds the visible
 * state from error_, codeShown_, passwordHidden_ and whether the submit action is running, and
 * restyle() reapplies theme colours before calling it. The back arrow replaces the location with
 * the business sign-in.
 */
#include "app/features/support_agent/agent_login_screen.h"

#include "app/router.h"

#include "app/core/agent_controller.h"
#include "app/core/api_client.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/chat_parts.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Maximum width of the form column in pixels; wider windows centre it.
constexpr int kSignInColumnWidth = 420;

// Style sheet rules that depend on the dynamic "error" property are matched again only after the
// widget is unpolished and polished.
void repolishField(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

AgentLoginScreen::AgentLoginScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topBar_ = new chat_parts::TopBar(QStringLiteral("Support team sign-in"), true, this);
    connect(topBar_, &chat_parts::TopBar::backPressed, this, &AgentLoginScreen::goToSignIn);
    layout->addWidget(topBar_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 16, 24, 24);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kSignInColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    // The column takes the width up to its maximum and stays in the middle of a wider window.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    form->addWidget(new BrandLogo(container_, false, 40, column), 0, Qt::AlignHCenter);
    form->addSpacing(20);
    icon_ = new QLabel(column);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFixedHeight(48);
    form->addWidget(icon_);
    form->addSpacing(12);
    intro_ = kit::ui::plainLabel(QStringLiteral("Answer customer chats from your phone. Only for the support team: business "
                                                "accounts use the normal sign-in."),
                                 column);
    intro_->setAlignment(Qt::AlignCenter);
    intro_->setWordWrap(true);
    form->addWidget(intro_);
    form->addSpacing(20);

    // Hidden by render() until error_ holds a message.
    errorBox_ = new ui::CardFrame(column);
    errorBox_->setObjectName(QStringLiteral("signInError"));
    errorBox_->setRadius(10);
    auto* errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    errorText_ = kit::ui::plainLabel(QString(), errorBox_);
    errorText_->setWordWrap(true);
    errorLayout->addWidget(errorText_);
    form->addWidget(errorBox_);
    form->addSpacing(4);

    email_ = makeField(QStringLiteral("Email"), QString());
    form->addWidget(email_.box);
    password_ = makeField(QStringLiteral("Password"), QString());
    form->addWidget(password_.box);
    // Created with the rest but kept hidden by render() until a refusal asks for a code.
    code_ = makeField(QStringLiteral("Code from your authenticator app"), QStringLiteral("Or one of your recovery codes"));
    form->addWidget(code_.box);
    form->addSpacing(12);

    email_.edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Enter in the email field moves to the password rather than submitting.
    connect(email_.edit, &QLineEdit::returnPressed, this, [this] { password_.edit->setFocus(Qt::TabFocusReason); });
    password_.edit->setEchoMode(QLineEdit::Password);
    password_.edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The eye's icon, text and tooltip are set in render() from passwordHidden_.
    eye_ = password_.edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(eye_, &QAction::triggered, this, [this] {
        passwordHidden_ = !passwordHidden_;
        render();
    });
    connect(password_.edit, &QLineEdit::returnPressed, this, [this] { actions_->trigger(submit_); });
    // The code shows as typed: it is read off another device.
    code_.edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    connect(code_.edit, &QLineEdit::returnPressed, this, [this] { actions_->trigger(submit_); });

    submit_ = new QPushButton(QStringLiteral("Open the support inbox"), column);
    submit_->setAccessibleName(QStringLiteral("Open the support inbox"));
    submit_->setProperty("role", QStringLiteral("filled"));
    // One sign-in at a time: the button and Enter in the fields press the same action.
    actions_ = kit::ui::onPress(submit_, [this] { return submit(); });
    // Re-rendered whenever the sign-in starts or ends, swapping the button label for the ring.
    connect(actions_, &kit::ui::Actions::runningChanged, this, [this] { render(); });
    // A child of the button, centred by a layout inside it, so it sits where the label was.
    ring_ = new kit::ui::ProgressRing(submit_);
    ring_->setDiameter(22);
    ring_->setStrokeWidth(2.5);
    ring_->setColor(Qt::white);
    ring_->hide();
    auto* ringPlace = new QHBoxLayout(submit_);
    ringPlace->setContentsMargins(0, 0, 0, 0);
    ringPlace->addWidget(ring_, 0, Qt::AlignCenter);
    form->addWidget(submit_);
    form->addStretch(1);

    setFocusProxy(email_.edit);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
    render();
}

AgentLoginScreen::~AgentLoginScreen() = default;

// Stacks a caption, the line edit, an optional helper line (only when helper is non-empty) and a
// hidden error line. The caption is the edit's buddy and its accessible name.
AgentLoginScreen::Field AgentLoginScreen::makeField(const QString& caption, const QString& helper) {
    Field field;
    field.box = new QWidget(this);
    auto* column = new QVBoxLayout(field.box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    auto* label = kit::ui::plainLabel(caption, field.box);
    label->setObjectName(QStringLiteral("fieldCaption"));
    column->addWidget(label);
    field.edit = new QLineEdit(field.box);
    field.edit->setAccessibleName(caption);
    label->setBuddy(field.edit);
    column->addWidget(field.edit);
    if (!helper.isEmpty()) {
        auto* help = kit::ui::plainLabel(helper, field.box);
        help->setProperty("role", QStringLiteral("secondary"));
        column->addWidget(help);
    }
    field.error = kit::ui::plainLabel(QString(), field.box);
    field.error->setObjectName(QStringLiteral("fieldError"));
    field.error->setWordWrap(true);
    field.error->hide();
    column->addWidget(field.error);
    return field;
}

// Returns the error text of the matching field only while it is visible; a hidden error or an
// unknown edit gives an empty string.
QString AgentLoginScreen::fieldError(const QLineEdit* field) const {
    for (const Field* f : {&email_, &password_, &code_})
        if (f->edit == field) return f->error->isHidden() ? QString() : f->error->text();
    return {};
}

// An empty sentence clears the error. The property is stored as "true" or "false", and QVariant
// reads the string "false" as false. Repolishing runs only when the flag changes.
void AgentLoginScreen::setFieldError(const Field& field, const QString& sentence) {
    field.error->setText(sentence);
    field.error->setVisible(!sentence.isEmpty());
    const bool flagged = !sentence.isEmpty();
    if (field.edit->property("error").toBool() != flagged) {
        field.edit->setProperty("error", flagged ? QStringLiteral("true") : QStringLiteral("false"));
        repolishField(field.edit);
    }
    field.edit->setAccessibleDescription(sentence);
}

// The code is checked only while its field is shown. Focus goes to the first wrong field in the
// order email, password, code: an empty password and an empty shown code flag both and focus the
// password.
bool AgentLoginScreen::validate() {
    const QString emailError = email_.edit->text().trimmed().isEmpty() ? QStringLiteral("Enter your email address.") : QString();
    // A password is taken as typed: spaces are characters of it.
    const QString passwordError = password_.edit->text().isEmpty() ? QStringLiteral("Enter your password.") : QString();
    const QString codeError =
        codeShown_ && code_.edit->text().trimmed().isEmpty() ? QStringLiteral("Enter the code.") : QString();
    setFieldError(email_, emailError);
    setFieldError(password_, passwordError);
    setFieldError(code_, codeError);
    QLineEdit* firstWrong = !emailError.isEmpty()      ? email_.edit
                            : !passwordError.isEmpty() ? password_.edit
                            : !codeError.isEmpty()     ? code_.edit
                                                       : nullptr;
    if (firstWrong) firstWrong->setFocus(Qt::OtherFocusReason);
    return !firstWrong;
}

bool AgentLoginScreen::isBusy() const { return actions_ && actions_->running(); }

QCoro::Task<> AgentLoginScreen::submit() {
    // Invalid fields stop the sign-in before any request.
    if (!validate()) co_return;
    auto shown = kit::pageGuard(this);
    // The banner from an earlier attempt is cleared while the new one runs.
    error_.reset();
    render();
    auto& controller = container_.notifier(agent_controller::agentProvider);
    std::optional<QString> code;
    // The code is sent untrimmed, and only once its field is shown; otherwise no code is passed.
    if (codeShown_) code = code_.edit->text();
    auto signIn = controller.login(email_.edit->text(), password_.edit->text(), code);
    // outcomeOf holds a thrown exception instead of letting it escape, so the failure kinds can be
    // told apart below.
    const kit::Outcome<void> outcome = co_await kit::outcomeOf(std::move(signIn));
    const std::optional<ApiException> refusal = outcome.failure<ApiException>();
    std::optional<QString> failure;
    bool other = false;
    if (refusal) {
    } else if (const auto unkept = outcome.failure<kit::UserError>()) {
        // The token could not be kept on this computer: the sign-in did not take.
        failure = unkept->message();
    } else if (const auto unread = outcome.failure<kit::RecordError>()) {
        // The service answered something that is not a sign-in.
        failure = QStringLiteral("Something went wrong. ") + QString::fromUtf8(unread->what());
    } else {
        // Any other failure is kept aside and rethrown once the page has shown its state.
        other = !outcome.ok();
    }
    // The page is gone, so nothing on it is touched; only an unexpected failure still propagates.
    if (!shown) {
        if (other) outcome.rethrow();
        co_return;
    }
    if (refusal) {
        // A refusal about the code reveals the code field and shows the reason in the banner.
        // Focus moves to it only the first time it appears.
        if (const auto codeError = refusal->fieldError(QStringLiteral("code"))) {
            const bool firstTime = !codeShown_;
            codeShown_ = true;
            error_ = *codeError;
            render();
            if (firstTime) code_.edit->setFocus(Qt::OtherFocusReason);
        } else {
            error_ = refusal->message();
        }
    }
    // Storage and record failures replace any refusal text in the banner.
    if (failure) error_ = failure;
    render();
    if (other) outcome.rethrow();
}

void AgentLoginScreen::goToSignIn() {
    // Back to the business sign-in, whichever way this page was reached: the location is replaced.
    container_.read(router::routerProvider)->go(QStringLiteral("/login"));
}

// Draws the whole page from state, so it can run any number of times.
void AgentLoginScreen::render() {
    errorBox_->setVisible(error_.has_value());
    errorText_->setText(error_.value_or(QString()));
    code_.box->setVisible(codeShown_);
    password_.edit->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
    const QString eyeTip = passwordHidden_ ? QStringLiteral("Show password") : QStringLiteral("Hide password");
    eye_->setToolTip(eyeTip);
    eye_->setText(eyeTip);
    eye_->setIcon(kit::ui::icon(passwordHidden_ ? kit::ui::Icon::Visibility : kit::ui::Icon::VisibilityOff,
                                ui::secondaryTextColor(), 20));
    const bool busy = isBusy();
    // The label is emptied while busy so that only the ring shows in the button.
    submit_->setText(busy ? QString() : QStringLiteral("Open the support inbox"));
    ring_->setVisible(busy);
}

// Theme colours for the icon, intro, banner and field errors; render() then redraws the eye icon
// in the current secondary text colour.
void AgentLoginScreen::restyle() {
    const auto& t = ui::currentTheme();
    icon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::SupportAgent, t.scheme.primary, 48, devicePixelRatioF()));
    ui::setTextStyle(intro_, ui::kBodyTextSize, QFont::Normal, t.secondaryTextColor);
    errorBox_->setBackground(t.scheme.errorContainer);
    ui::setTextStyle(errorText_, ui::kBodyTextSize, QFont::Normal, t.scheme.onErrorContainer);
    for (const Field* f : {&email_, &password_, &code_}) ui::setTextStyle(f->error, 12, QFont::Normal, t.scheme.error);
    render();
}
