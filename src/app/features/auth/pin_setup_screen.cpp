/*
 * Walks the user through choosing a four-digit sign-in PIN, shown either as an offer with a "Not
 * now" button or with a back button. The PinPad hands each finished entry to entered(). entered()
 * keeps the first entry in firstPin_ and compares the second against it. On a match it saves the
 * PIN through the app lock notifier, then offerFingerprint() may propose biometric unlock in a
 * modal. nextStep() redraws the heading, the pad error and the pad from firstPin_ and error_, so
 * each branch sets those two fields first. The page closes with true after a save, false for "Not
 * now" and no answer on back.
 */
#include "app/features/auth/pin_setup_screen.h"

#include "app/core/app_lock.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/pin_pad.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The Material Icons glyph "pin".
constexpr int kSetupColumnWidth = 420;

// Shown on the pad after a second entry differs from the first; by then firstPin_ is cleared, so
// the heading has gone back to the create step.
const QString kMismatch = QStringLiteral("The PINs didn't match. Start again.");

// "Use your fingerprint too?": answers true for "Turn on fingerprint", false for "Just the PIN".
class FingerprintOffer final : public QWidget {
public:
    // Each button answers the enclosing modal directly, so this widget only works when shown
    // through kit::showDialog. The focus proxy puts keyboard focus on the turn-on button.
    FingerprintOffer() {
        setWindowTitle(PinSetupScreen::kOfferTitle);
        setObjectName(QStringLiteral("fingerprintOffer"));
        const auto& t = ui::currentTheme();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto* icon = new QLabel(this);
        // The icon and text colours are taken once from the theme current at construction; this
        // widget does not follow later theme changes.
        icon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Fingerprint, t.scheme.primary, 40, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        layout->addSpacing(16);

        auto* title = kit::ui::plainLabel(PinSetupScreen::kOfferTitle, this);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        ui::setTextStyle(title, 22, QFont::Bold, t.scheme.onSurface);
        layout->addWidget(title);
        layout->addSpacing(12);

        auto* text = kit::ui::plainLabel(
            QStringLiteral("Open the app with your fingerprint (or face), and use the PIN when it is not read."), this);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        ui::setTextStyle(text, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
        layout->addWidget(text);
        layout->addSpacing(24);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* justPin = new QPushButton(QStringLiteral("Just the PIN"), this);
        auto* turnOn = new QPushButton(QStringLiteral("Turn on fingerprint"), this);
        turnOn->setProperty("role", QStringLiteral("filled"));
        turnOn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        buttons->addWidget(justPin);
        buttons->addWidget(turnOn);
        layout->addLayout(buttons);
        connect(justPin, &QPushButton::clicked, this, [this] { kit::Modal::of(this)->answer(false); });
        connect(turnOn, &QPushButton::clicked, this, [this] { kit::Modal::of(this)->answer(true); });
        setFocusProxy(turnOn);
    }
};

}  // namespace

// offered decides the title and the exit: a back button that closes with no answer, or a "Not now"
// button that closes with false. nextStep() runs before restyle() so the heading already has its
// first text, and restyle() runs again on each theme change.
PinSetupScreen::PinSetupScreen(kit::Container& container, bool offered, QWidget* parent)
    : QWidget(parent), container_(container), offered_(offered) {
    setObjectName(QStringLiteral("pinSetupScreen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    barLayout->setSpacing(4);
    if (!offered_) {
        auto* backButton = new QToolButton(bar);
        backButton->setObjectName(QStringLiteral("backButton"));
        backButton->setAccessibleName(QStringLiteral("Back"));
        backButton->setToolTip(QStringLiteral("Back"));
        backButton->setIconSize(QSize(24, 24));
        backButton->setFixedSize(40, 40);
        connect(backButton, &QToolButton::clicked, this, [this] { close(std::nullopt); });
        barLayout->addWidget(backButton);
        backButton_ = backButton;
    } else {
        barLayout->addSpacing(8);
    }
    auto* title = kit::ui::plainLabel(offered_ ? QStringLiteral("Quick sign-in") : QStringLiteral("Sign-in PIN"), bar);
    title->setObjectName(QStringLiteral("topBarTitle"));
    barLayout->addWidget(title, 1);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Neither the viewport nor the body paints, so the page's styled background shows through the
    // scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 16, 24, 24);
    bodyLayout->addStretch(1);

    auto* column = new QWidget(body);
    column->setMaximumWidth(kSetupColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The logo itself is created in restyle(), because it is rebuilt when the theme switches
    // between light and dark; this slot keeps its place in the column.
    logoSlot_ = new QWidget(column);
    new QHBoxLayout(logoSlot_);
    logoSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logoSlot_, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    icon_ = new QLabel(column);
    icon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_);
    layout->addSpacing(16);

    heading_ = kit::ui::plainLabel(QString(), column);
    heading_->setObjectName(QStringLiteral("pinSetupHeading"));
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);
    layout->addWidget(heading_);
    layout->addSpacing(8);

    line_ = kit::ui::plainLabel(
        QStringLiteral("Open the app with this PIN instead of your password. It is kept only on this device."), column);
    line_->setAlignment(Qt::AlignCenter);
    line_->setWordWrap(true);
    layout->addWidget(line_);
    layout->addSpacing(24);

    // The lambda returns entered()'s task to the pad for each completed entry.
    pad_ = new PinPad([this](QString digits) { return entered(std::move(digits)); }, column);
    layout->addWidget(pad_, 0, Qt::AlignHCenter);

    if (offered_) {
        layout->addSpacing(8);
        auto* notNow = new QPushButton(QStringLiteral("Not now"), column);
        notNow->setObjectName(QStringLiteral("notNow"));
        connect(notNow, &QPushButton::clicked, this, [this] { close(false); });
        layout->addWidget(notNow, 0, Qt::AlignHCenter);
    }

    // Centred between stretches rather than by alignment, so the wrapped lines get their height.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With stretch factors 1, 100 and 1, the column takes nearly all the width up to its 420-pixel
    // cap, and the two stretches split whatever is left evenly. For example, a 1000-wide body has
    // 952 inside its margins: 420 go to the column and 266 to each side.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    bodyLayout->addLayout(row);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Focus given to the page goes to the pad, so digits can be typed at once.
    setFocusProxy(pad_);
    nextStep();
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

void PinSetupScreen::restyle() {
    const auto& t = ui::currentTheme();
    // The logo for a light page; on a dark page its variant for dark backgrounds, or it vanishes.
    if (!logo_ || logoOnDark_ != t.isDark()) {
        // On the first run logo_ is null and the delete does nothing; a replaced logo drops out of
        // the slot's layout and the new one takes its place.
        delete logo_;
        logoOnDark_ = t.isDark();
        logo_ = new BrandLogo(container_, logoOnDark_, 32, logoSlot_);
        logoSlot_->layout()->addWidget(logo_);
    }
    // backButton_ is only set when the page was not offered, so offered pages skip this line.
    if (auto* back = static_cast<QToolButton*>(backButton_))
        back->setIcon(kit::ui::icon(kit::ui::Icon::ArrowBack, t.topBarForeground, 24));
    icon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Pin, t.scheme.primary, 48, devicePixelRatioF()));
    ui::setTextStyle(heading_, 22, QFont::Bold, t.scheme.onSurface);
    ui::setTextStyle(line_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
}

QString PinSetupScreen::heading() const { return heading_->text(); }

// The whole step is derived from state: no first PIN means the create step. error_ is passed to
// the pad as it stands, and the pad is emptied for the next entry.
void PinSetupScreen::nextStep() {
    heading_->setText(firstPin_ ? QStringLiteral("Enter the PIN again") : QStringLiteral("Create a 4-digit PIN"));
    pad_->setError(error_);
    pad_->reset();
}

// Back closes without a value, so the caller can tell it apart from "Not now", which answers
// false.
void PinSetupScreen::close(std::optional<bool> answer) {
    if (answer) kit::Navigator::close(this, *answer);
    else kit::Navigator::close(this);
}

// For example, 1234 is kept as the first PIN and the heading asks again. Then 1243 fails the
// comparison, drops 1234 and shows kMismatch at the create step. Entering 1234 twice reaches the
// save.
QCoro::Task<> PinSetupScreen::entered(QString digits) {
    if (!firstPin_) {
        firstPin_ = digits;
        error_.reset();
        nextStep();
        co_return;
    }
    if (digits != *firstPin_) {
        firstPin_.reset();
        error_ = kMismatch;
        nextStep();
        co_return;
    }

    // The guard is tested after each await, so nothing touches the page if it was closed while the
    // save or the offer ran.
    auto shown = kit::pageGuard(this);
    std::optional<QString> failure;
    try {
        // Only kit::UserError is caught, and its message becomes the toast.
        auto saving = container_.notifier(app_lock::appLockProvider).setPin(digits);
        co_await std::move(saving);
    } catch (const kit::UserError& e) {
        failure = e.message();
    }
    if (!shown) co_return;
    if (failure) {
        // Nothing was kept: the user starts again.
        toast::show(this, *failure, true);
        // Dropping firstPin_ sends nextStep() back to the create step. error_ is already empty
        // here, because the toast carries the message.
        firstPin_.reset();
        nextStep();
        co_return;
    }
    // The fingerprint offer runs before the page closes with true, and its outcome does not change
    // that answer.
    auto offering = offerFingerprint();
    co_await std::move(offering);
    if (!shown) co_return;
    close(true);
}

// Returns without asking when biometric unlock is already on, when the device reports it
// unavailable, or when the page is gone.
QCoro::Task<> PinSetupScreen::offerFingerprint() {
    auto shown = kit::pageGuard(this);
    if (container_.notifier(app_lock::appLockProvider).biometricEnabled()) co_return;
    const auto biometrics = container_.read(app_lock::biometricsProvider);
    auto asking = biometrics->available();
    const bool available = co_await std::move(asking);
    if (!shown || !available) co_return;

    // The dialog answers true, false, or nothing when dismissed; only an explicit true goes on to
    // enabling.
    auto question = kit::showDialog<bool>(this, new FingerprintOffer);
    const std::optional<bool> yes = co_await std::move(question);
    if (!shown || !yes || !*yes) co_return;

    std::optional<QString> failure;
    try {
        // Asks the device check itself; whether it passed is not this page's to say.
        auto turning = container_.notifier(app_lock::appLockProvider).setEnabled(true);
        co_await std::move(turning);
    } catch (const kit::UserError& e) {
        failure = e.message();
    }
    // A failure here only shows a toast. The PIN stays saved, and entered() still closes with
    // true.
    if (shown && failure) toast::show(this, *failure, true);
}
