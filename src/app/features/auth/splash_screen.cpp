/*
 * Shows the start-up splash: a brand gradient with a logo, a welcome heading and a spinner, or a
 * failure card with a retry when loading the session fails. SplashTimer is a notifier whose value
 * starts false and turns true when a single-shot timer of kSplashMs fires; under the test marker
 * it is true at once. SplashScreen holds two pages in a QStackedLayout, the welcome page and the
 * error card. It watches the platform provider for the heading and the gradient colour, and the
 * auth provider to choose a page. The error view is rebuilt only when a different exception
 * arrives, and its retry invalidates the auth provider.
 */
#include "app/features/auth/splash_screen.h"

#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/error_view.h"
#include "app/widgets/ui.h"
#include "kit/container/watch.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

// The return value is the notifier's first state. The timer is kept in timer_ so it lasts as long
// as the notifier and can later set the state to true. Under the test marker no timer is started
// and the state is true from the start.
bool SplashTimer::build() {
    if (qEnvironmentVariableIsSet(splash_screen::kTestEnvironment)) return true;
    timer_ = kit::singleShot(splash_screen::kSplashMs, [this] { setState(true); });
    return false;
}

namespace {

const QColor kSplashNight(0x02, 0x06, 0x17);
constexpr double kSplashNightShare = 0.45;

// Blends each RGB channel in a straight line: t = 0 gives from and t = 1 gives to, and alpha is
// not carried over. For example, a red of 0.8 mixed toward 2/255 (about 0.008) at t = 0.45 gives
// 0.8 − 0.792 × 0.45 ≈ 0.44.
QColor mixed(const QColor& from, const QColor& to, double t) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

QColor whiteAt(double opacity) { return ui::withOpacity(Qt::white, opacity); }

}  // namespace

// brandColor_ starts from the platform defaults, so paintEvent has a colour before the platform
// watch delivers one.
SplashScreen::SplashScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), brandColor_(Platform::defaults().brandColor) {
    setObjectName(QStringLiteral("SplashScreen"));
    // The first widget added to the stack, welcome_, is the page that shows first.
    stack_ = new QStackedLayout(this);

    welcome_ = new QWidget(this);
    auto* column = new QVBoxLayout(welcome_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // This stretch and the one at the end of the column have the same factor, so the content sits
    // in the vertical middle.
    column->addStretch(1);
    auto* logo = new BrandLogo(container_, true, 64, welcome_);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    heading_ = kit::ui::plainLabel(QString(), welcome_);
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);
    ui::setTextStyle(heading_, 20, QFont::ExtraBold, Qt::white);
    // The font is read back after setTextStyle, so the letter spacing is added to the styled font
    // instead of being replaced by it.
    QFont spaced = heading_->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading_->setFont(spaced);
    column->addWidget(heading_);
    column->addSpacing(8);
    auto* tagline = kit::ui::plainLabel(QStringLiteral("Inventory · POS · Business management"), welcome_);
    tagline->setAlignment(Qt::AlignCenter);
    ui::setTextStyle(tagline, 13, QFont::Normal, whiteAt(0.75));
    column->addWidget(tagline);
    column->addSpacing(32);
    auto* ring = new kit::ui::ProgressRing(welcome_);
    ring->setDiameter(30);
    ring->setStrokeWidth(3);
    ring->setColor(Qt::white);
    ring->setAccessibleName(QStringLiteral("Loading"));
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* loading = kit::ui::plainLabel(QStringLiteral("Loading…"), welcome_);
    loading->setAlignment(Qt::AlignCenter);
    ui::setTextStyle(loading, 13, QFont::Normal, whiteAt(0.8));
    column->addWidget(loading);
    column->addStretch(1);
    stack_->addWidget(welcome_);

    // The failure sits on a card 24 from the edges, over the gradient.
    errorCard_ = new QWidget(this);
    auto* margin = new QVBoxLayout(errorCard_);
    margin->setContentsMargins(24, 24, 24, 24);
    auto* card = new ui::CardFrame(errorCard_);
    card->setObjectName(QStringLiteral("splashErrorCard"));
    // The panel's column is at most 420 wide within margins of 24: it stays in the middle.
    errorRow_ = new QHBoxLayout(card);
    errorRow_->setContentsMargins(0, 0, 0, 0);
    // The two stretches stay empty until showSession inserts the error view at index 1, between
    // them.
    errorRow_->addStretch(1);
    errorRow_->addStretch(1);
    margin->addWidget(card);
    stack_->addWidget(errorCard_);

    kit::watch(this, container_, providers::platformProvider,
               [this](const Platform& platform) { showPlatform(platform.name, platform.brandColor); });
    // Only the error is passed on: a loading state or a loaded state gives a null pointer, and
    // showSession then shows the welcome page.
    kit::watch(this, container_, auth_controller::authProvider,
               [this](const kit::AsyncValue<std::optional<Session>>& state) { showSession(state.error()); });
    // The card's colours are set once now and again on each theme change, because the card was
    // created before any theme signal.
    ui::onThemeChanged(this, [this, card] {
        card->setBackground(ui::cardColor());
        card->setBorder(ui::currentTheme().cardBorder);
    });
    card->setBackground(ui::cardColor());
    card->setBorder(ui::currentTheme().cardBorder);
}

void SplashScreen::showPlatform(const QString& name, const QColor& brandColor) {
    // A platform named "shop" gives "WELCOME TO SHOP POINT OF SALES". update() repaints the
    // gradient with the new brand colour.
    kit::ui::setPlainText(heading_, QStringLiteral("WELCOME TO ") + name.toUpper() + QStringLiteral(" POINT OF SALES"));
    heading_->setAccessibleName(heading_->text());
    brandColor_ = brandColor;
    update();
}

// The failure of the first session load shows (also while the container retries it) until a
// build succeeds; a new failure replaces the one shown.
void SplashScreen::showSession(std::exception_ptr error) {
    // Clearing shownError_ lets the same exception build a fresh view if it comes back after a
    // success.
    if (!error) {
        shownError_ = nullptr;
        dropErrorView();
        stack_->setCurrentWidget(welcome_);
        return;
    }
    // The same exception pointer keeps the view already shown, so repeated notifications do not
    // rebuild it.
    if (error != shownError_) {
        shownError_ = error;
        dropErrorView();
        errorView_ = new ErrorView(error, [this] { container_.invalidate(auth_controller::authProvider); });
        // 420 + 2 × 24 = 468, which is the 420 column plus a 24 margin on each side. The stretch
        // factor of 1000 lets the view take width up to that cap, and the two empty stretches
        // split the rest equally.
        errorView_->setMaximumWidth(420 + 2 * 24);
        errorRow_->insertWidget(1, errorView_, 1000);
    }
    stack_->setCurrentWidget(errorCard_);
}

// Later: the view may be the one whose "Try again" is being handled.
void SplashScreen::dropErrorView() {
    if (!errorView_) return;
    // Hiding first removes the view from sight at once. The deferred delete only happens once
    // control is back in the event loop.
    errorView_->hide();
    errorView_->deleteLater();
    errorView_ = nullptr;
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient runs from the brand colour at the top to the brand colour moved 45% toward
    // kSplashNight at the bottom, over the whole height.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, brandColor_);
    gradient.setColorAt(1, mixed(brandColor_, kSplashNight, kSplashNightShare));
    p.fillRect(rect(), gradient);
}
