#include "app/features/auth/login_screen.h"

#include "app/core/api_client.h"
#include "app/core/app_lock.h"
#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/features/auth/server_dialog.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/clock.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/json/read.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/icon_line_edit.h"
#include "kit/ui/labels.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/progress_ring.h"
#include "platform/url_launcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Icons the kit's table does not name.
constexpr char32_t kArrowForwardGlyph = 0xe5c8;
constexpr char32_t kServerGlyph = 0xe875;        // "dns"
constexpr char32_t kChartGlyph = 0xe26b;         // "bar_chart"

constexpr int kLogoLongPressMs = 500;
// The light theme's page behind the card when the halves stand side by side: a light grey-blue.
const QColor kLoginPageLight(0xEE, 0xF2, 0xF8);

QColor towardBlack(const QColor& colour, double share) {
    return QColor::fromRgbF(colour.redF() * (1 - share), colour.greenF() * (1 - share), colour.blueF() * (1 - share));
}

// From the brand colour at the top left to the brand colour 45 % toward black at the bottom right.
void paintBrandGradient(QPainter& p, const QRect& box, const QColor& brand) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, brand);
    gradient.setColorAt(1, towardBlack(brand, 0.45));
    p.fillRect(box, gradient);
}

QString rgba(const QColor& colour, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(opacity);
}

// Text on the brand gradient: white at an opacity.
void setWhiteText(QWidget* w, int pixelSize, int weight, double opacity = 1.0) {
    w->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                         .arg(rgba(Qt::white, opacity))
                         .arg(pixelSize)
                         .arg(weight));
}

void repolish(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// "Manage Your" / "Business Smarter", white and heavy, "Smarter" painted with an orange gradient.
class LoginHeadline : public QWidget {
public:
    explicit LoginHeadline(QWidget* parent) : QWidget(parent) {
        kit::ui::setAccessibleRole(this, QAccessible::Graphic);
        setAccessibleName(QStringLiteral("Manage Your Business Smarter"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setPixelSize(int size) {
        size_ = size;
        updateGeometry();
        update();
    }
    int pixelSize() const { return size_; }
    // How wide the headline is at that size.
    static int widthAt(int size, QFont f) {
        f.setPixelSize(size);
        f.setWeight(QFont::Black);
        const QFontMetrics m(f);
        return std::max(m.horizontalAdvance(kFirst), m.horizontalAdvance(kSecond + kAccent));
    }
    QSize sizeHint() const override {
        const QFontMetrics m(headlineFont());
        const int width = std::max(m.horizontalAdvance(kFirst), m.horizontalAdvance(kSecond + kAccent));
        return {width, m.lineSpacing() + m.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = headlineFont();
        const QFontMetrics m(font);
        p.setFont(font);
        p.setPen(Qt::white);
        const int first = m.ascent();
        const int second = m.lineSpacing() + m.ascent();
        p.drawText(0, first, kFirst);
        p.drawText(0, second, kSecond);
        const qreal x = m.horizontalAdvance(kSecond);
        QPainterPath accent;
        accent.addText(x, second, font, kAccent);
        QLinearGradient orange(x, second - m.ascent(), x + m.horizontalAdvance(kAccent), second);
        orange.setColorAt(0, QColor(0xFD, 0xBA, 0x74));
        orange.setColorAt(1, QColor(0xF9, 0x73, 0x16));
        p.fillPath(accent, orange);
    }

private:
    QFont headlineFont() const {
        QFont f = font();
        f.setPixelSize(size_);
        f.setWeight(QFont::Black);
        return f;
    }

    static inline const QString kFirst = QStringLiteral("Manage Your");
    static inline const QString kSecond = QStringLiteral("Business ");
    static inline const QString kAccent = QStringLiteral("Smarter");
    int size_ = 44;
};

// The logo as the hidden way to the server address dialog: a long press opens it. From the keyboard
// (Tab comes to it after the form's last control) and for assistive technology it is a button
// named "Server address".
class LogoLongPress : public QAbstractButton {
public:
    LogoLongPress(kit::Container& container, std::function<void()> onLongPress, QWidget* parent)
        : QAbstractButton(parent), onLongPress_(std::move(onLongPress)) {
        setObjectName(QStringLiteral("serverLogo"));
        setAccessibleName(QStringLiteral("Server address"));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        wide_ = new BrandLogo(container, true, 52, this);
        compact_ = new BrandLogo(container, true, 40, this);
        for (auto* logo : {wide_, compact_}) {
            logo->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(logo, 0, Qt::AlignLeft | Qt::AlignVCenter);
        }
        // Space, Enter and the accessible press action.
        connect(this, &QAbstractButton::clicked, this, [this] { onLongPress_(); });
        setWide(true);
    }
    void setWide(bool wide) {
        wide_->setVisible(wide);
        compact_->setVisible(!wide);
        updateGeometry();
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        event->accept();
        hold_ = kit::singleShot(kLogoLongPressMs, [this] { onLongPress_(); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        hold_.stop();  // a short tap does nothing
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) hold_.stop();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

private:
    std::function<void()> onLongPress_;
    BrandLogo* wide_;
    BrandLogo* compact_;
    kit::Timer hold_;
};

// The brand panel: logo, headline, tagline and, when wide, three feature rows on the brand gradient.
class LoginBrandPanel : public QWidget {
public:
    LoginBrandPanel(kit::Container& container, std::function<void()> onLogoLongPress, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("brandPanel"));
        layout_ = new QVBoxLayout(this);
        layout_->setSpacing(0);
        top_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        layout_->addSpacerItem(top_);

        logo_ = new LogoLongPress(container, std::move(onLogoLongPress), this);
        layout_->addWidget(logo_, 0, Qt::AlignLeft);
        logoGap_ = new QSpacerItem(0, 32, QSizePolicy::Minimum, QSizePolicy::Fixed);
        layout_->addSpacerItem(logoGap_);

        headline_ = new LoginHeadline(this);
        layout_->addWidget(headline_);
        layout_->addSpacing(14);

        tagline_ = kit::ui::plainLabel(QStringLiteral("All-in-one inventory and POS solution for every retail business."), this);
        tagline_->setWordWrap(true);
        layout_->addWidget(tagline_);

        features_ = new QWidget(this);
        auto* rows = new QVBoxLayout(features_);
        rows->setContentsMargins(0, 36, 0, 0);
        rows->setSpacing(16);
        addFeature(rows, char32_t(kit::ui::Icon::PointOfSale), QStringLiteral("Sell anywhere, even offline"));
        addFeature(rows, char32_t(kit::ui::Icon::Inventory2), QStringLiteral("Stock that is always right"));
        addFeature(rows, kChartGlyph, QStringLiteral("Know your numbers every day"));
        layout_->addWidget(features_);

        bottom_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        layout_->addSpacerItem(bottom_);
        setWide(true);
    }

    void setWide(bool wide) {
        wide_ = wide;
        logo_->setWide(wide);
        features_->setVisible(wide);
        headline_->setPixelSize(wide ? kHeadlineSize : 30);
        setWhiteText(tagline_, wide ? 18 : 15, QFont::Normal, 0.85);
        // Wide: centred on its own gradient. Compact: from the top, on the page's gradient.
        layout_->setContentsMargins(wide ? 64 : 24, wide ? 48 : 40, wide ? 64 : 24, wide ? 48 : 24);
        top_->changeSize(0, 0, QSizePolicy::Minimum, wide ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        bottom_->changeSize(0, 0, QSizePolicy::Minimum, wide ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        logoGap_->changeSize(0, wide ? 40 : 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // Wide, the panel is one half whatever its content would ask: the content fits the half.
        setSizePolicy(wide ? QSizePolicy::Ignored : QSizePolicy::Preferred, wide ? QSizePolicy::Ignored : QSizePolicy::Fixed);
        fit();
        layout_->invalidate();
        update();
    }
    void setBrand(const QColor& brand) {
        brand_ = brand;
        update();
    }
    QWidget* logo() const { return logo_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fit();
    }
    void paintEvent(QPaintEvent*) override {
        if (!wide_) return;
        QPainter p(this);
        paintBrandGradient(p, rect(), brand_);
    }

private:
    // A half narrower than the content at its full size gets narrower margins and a smaller
    // headline; a short window, tighter gaps. Nothing is cut, at any scale.
    void fit() {
        if (!wide_) return;
        const int side = std::clamp(width() / 10, 24, 64);
        const bool tight = height() < kRoomyHeight;
        const int ends = tight ? 24 : 48;
        const QMargins margins(side, ends, side, ends);
        if (layout_->contentsMargins() != margins) layout_->setContentsMargins(margins);
        const int room = width() - 2 * side;
        const int natural = LoginHeadline::widthAt(kHeadlineSize, headline_->font());
        const int size = natural > room && natural > 0 ? std::max(20, kHeadlineSize * room / natural) : kHeadlineSize;
        if (headline_->pixelSize() != size) headline_->setPixelSize(size);
        const int gap = tight ? 20 : 40;
        if (logoGap_->sizeHint().height() != gap) {
            logoGap_->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
            layout_->invalidate();
        }
        auto* rows = static_cast<QVBoxLayout*>(features_->layout());
        rows->setContentsMargins(0, tight ? 16 : 36, 0, 0);
        rows->setSpacing(tight ? 8 : 16);
    }

    void addFeature(QVBoxLayout* rows, char32_t glyph, const QString& text) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        auto* box = new QLabel(features_);
        box->setFixedSize(44, 44);
        box->setAlignment(Qt::AlignCenter);
        box->setPixmap(kit::ui::iconPixmap(glyph, Qt::white, 24, devicePixelRatioF()));
        box->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 12px;").arg(rgba(Qt::white, 0.16)));
        row->addWidget(box);
        auto* label = kit::ui::plainLabel(text, features_);
        setWhiteText(label, 16, QFont::Medium);
        row->addWidget(label, 1);
        rows->addLayout(row);
    }

    QVBoxLayout* layout_;
    QSpacerItem* top_;
    QSpacerItem* logoGap_;
    QSpacerItem* bottom_;
    LogoLongPress* logo_;
    LoginHeadline* headline_;
    QLabel* tagline_;
    QWidget* features_;
    QColor brand_ = Platform::defaults().brandColor;
    bool wide_ = true;
    static constexpr int kHeadlineSize = 44;
    // Below this height the wide panel's gaps close up.
    static constexpr int kRoomyHeight = 680;
};

// The device-lock offer after a sign-in: answers true for "Turn on", false for "Not now".
class BiometricOfferForm : public QWidget {
public:
    BiometricOfferForm() {
        setWindowTitle(QStringLiteral("Unlock with your fingerprint?"));
        setAccessibleName(windowTitle());
        setMinimumWidth(360);
        const auto& t = ui::currentTheme();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 16);
        layout->setSpacing(0);
        auto* icon = new QLabel(this);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Fingerprint, t.scheme.primary, 40, devicePixelRatioF()));
        layout->addWidget(icon);
        layout->addSpacing(16);
        auto* title = kit::ui::plainLabel(windowTitle(), this);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        ui::setTextStyle(title, 20, QFont::DemiBold, t.scheme.onSurface);
        layout->addWidget(title);
        layout->addSpacing(12);
        auto* text = kit::ui::plainLabel(
            QStringLiteral("Next time, open the app with your fingerprint, face or phone PIN instead of typing your password. "
                           "You can change this in your profile."),
            this);
        text->setWordWrap(true);
        ui::setTextStyle(text, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
        layout->addWidget(text);
        layout->addSpacing(20);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* notNow = new QPushButton(QStringLiteral("Not now"), this);
        auto* turnOn = new QPushButton(QStringLiteral("Turn on"), this);
        buttons->addWidget(notNow);
        buttons->addWidget(turnOn);
        layout->addLayout(buttons);
        connect(notNow, &QPushButton::clicked, this, [this] { kit::Modal::of(this)->answer(false); });
        connect(turnOn, &QPushButton::clicked, this, [this] { kit::Modal::of(this)->answer(true); });
        setFocusProxy(turnOn);
    }
};

// Offered once per device, right after a sign-in: the flag is stored before anything shows. The
// route table replaces the sign-in page as soon as the session arrives, so the question is asked
// over the whole window, over whatever page is shown by then, while that session lasts.
QCoro::Task<> offerDeviceLock(QPointer<kit::Navigator> window, kit::Container* container) {
    auto same = container->notifier(auth_controller::authProvider).sameSession();
    auto storage = container->read(providers::storageProvider);
    if (storage->biometricAsked() || storage->biometricLock()) co_return;
    auto biometrics = container->read(app_lock::biometricsProvider);
    auto ask = biometrics->available();
    const bool available = co_await std::move(ask);
    // Not supported: the question stays open for a later sign-in.
    if (!available) co_return;
    try {
        auto mark = storage->setBiometricAsked();
        co_await std::move(mark);
    } catch (const kit::UserError&) {
        // The preference store keeps the flag in memory and saves it with its next write.
    }
    // The move to the signed-in page is made first: it would close a question shown before it.
    co_await kit::nextTurn();
    if (!window || !same) co_return;
    auto question = kit::showDialog<bool>(window, new BiometricOfferForm);
    const std::optional<bool> answer = co_await std::move(question);
    if (!answer || !*answer || !window || !same) co_return;
    std::optional<QString> failure;
    try {
        auto turnOn = container->notifier(app_lock::appLockProvider).setEnabled(true);
        co_await std::move(turnOn);  // a refused device check is not shown here
    } catch (const kit::UserError& e) {
        failure = e.message();
    }
    if (failure && window) toast::show(window, *failure, true);
}

}  // namespace

LoginScreen::LoginScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("loginScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    platform_ = container_.read(providers::platformProvider);

    root_ = new QHBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);

    brand_ = new LoginBrandPanel(container_, [this] { changeServer(); }, this);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The fields and buttons are the tab stops; the area follows the focus to keep it in view.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    column_ = new QWidget;
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(0);
    scroll_->setWidget(column_);
    // The page's own background shows through (setWidget turns the filling on).
    column_->setAutoFillBackground(false);

    // The card takes the width up to its maximum and stays in the middle.
    cardRow_ = new QWidget(column_);
    auto* cardRowLayout = new QHBoxLayout(cardRow_);
    cardRowLayout->setContentsMargins(0, 0, 0, 0);
    cardRowLayout->addStretch(1);
    auto* cardFrame = new ui::CardFrame(cardRow_);
    cardFrame->setObjectName(QStringLiteral("signInCard"));
    cardFrame->setRadius(24);
    card_ = cardFrame;
    card_->setMaximumWidth(kCardMaxWidth);
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    cardRowLayout->addWidget(card_, 1000);
    cardRowLayout->addStretch(1);

    auto* form = new QVBoxLayout(card_);
    form->setContentsMargins(28, 32, 28, 24);
    form->setSpacing(0);

    heading_ = kit::ui::plainLabel(QStringLiteral("Sign In to Your Account"), card_);
    heading_->setWordWrap(true);
    form->addWidget(heading_);
    form->addSpacing(8);
    intro_ = kit::ui::plainLabel({}, card_);
    intro_->setWordWrap(true);
    form->addWidget(intro_);
    form->addSpacing(24);

    // The banner and the space under it come and go together.
    banner_ = new QWidget(card_);
    banner_->setObjectName(QStringLiteral("failureBanner"));
    auto* bannerOuter = new QVBoxLayout(banner_);
    bannerOuter->setContentsMargins(0, 0, 0, 16);
    bannerSurface_ = new ui::CardFrame(banner_);
    bannerSurface_->setRadius(12);
    bannerOuter->addWidget(bannerSurface_);
    auto* bannerLayout = new QVBoxLayout(bannerSurface_);
    bannerLayout->setContentsMargins(14, 12, 14, 10);
    bannerLayout->setSpacing(6);
    auto* bannerRow = new QHBoxLayout;
    bannerRow->setSpacing(10);
    bannerIcon_ = new QLabel(bannerSurface_);
    bannerIcon_->setFixedSize(22, 22);
    bannerRow->addWidget(bannerIcon_, 0, Qt::AlignTop);
    bannerText_ = kit::ui::plainLabel({}, bannerSurface_);
    bannerText_->setObjectName(QStringLiteral("failureText"));
    bannerText_->setWordWrap(true);
    bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bannerRow->addWidget(bannerText_, 1);
    bannerLayout->addLayout(bannerRow);
    changeServer_ = new QPushButton(QStringLiteral("Change server"), bannerSurface_);
    changeServer_->setObjectName(QStringLiteral("changeServerButton"));
    bannerLayout->addWidget(changeServer_, 0, Qt::AlignLeft);
    banner_->hide();
    form->addWidget(banner_);

    login_ = makeField(QStringLiteral("Email or phone number"), QStringLiteral("loginField"), card_, form);
    login_.edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    login_.edit->setText(container_.read(providers::storageProvider)->lastLogin().value_or(QString()));
    form->addSpacing(12);

    password_ = makeField(QStringLiteral("Password"), QStringLiteral("passwordField"), card_, form);
    password_.edit->setEchoMode(QLineEdit::Password);
    password_.edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The eye sits inside the field at its end, and is reached by Tab after it.
    passwordToggle_ = new QToolButton(password_.edit);
    passwordToggle_->setObjectName(QStringLiteral("passwordToggle"));
    passwordToggle_->setCursor(Qt::PointingHandCursor);
    passwordToggle_->setFocusPolicy(Qt::TabFocus);
    passwordToggle_->setAutoRaise(true);
    passwordToggle_->setIconSize(QSize(20, 20));
    passwordToggle_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    auto* inField = new QHBoxLayout(password_.edit);
    inField->setContentsMargins(0, 0, 10, 0);
    inField->addStretch(1);
    inField->addWidget(passwordToggle_);
    password_.edit->setTextMargins(0, 0, 28, 0);
    form->addSpacing(4);

    forgot_ = new QPushButton(QStringLiteral("Forgot password?"), card_);
    forgot_->setObjectName(QStringLiteral("forgotPasswordButton"));
    form->addWidget(forgot_, 0, Qt::AlignRight);
    form->addSpacing(12);

    signInButton_ = new QPushButton(QStringLiteral("Sign In"), card_);
    signInButton_->setObjectName(QStringLiteral("signInButton"));
    signInButton_->setAccessibleName(QStringLiteral("Sign In"));
    signInButton_->setProperty("role", QStringLiteral("filled"));
    // The arrow follows the text.
    signInButton_->setLayoutDirection(Qt::RightToLeft);
    busyRing_ = new kit::ui::ProgressRing(signInButton_);
    busyRing_->setDiameter(22);
    busyRing_->setStrokeWidth(2.5);
    busyRing_->setColor(Qt::white);
    busyRing_->setIndeterminate(true);
    busyRing_->hide();
    auto* ringLayout = new QHBoxLayout(signInButton_);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(busyRing_, 0, Qt::AlignCenter);
    form->addWidget(signInButton_);
    form->addSpacing(20);

    // One line where it fits, else the link under the question.
    signUpRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    signUpRow_->setSpacing(0);
    signUpLead_ = kit::ui::plainLabel(QStringLiteral("Don't have an account? "), card_);
    signUpRow_->addWidget(signUpLead_, 0, Qt::AlignCenter);
    signUp_ = new QPushButton(QStringLiteral("Sign up on the website"), card_);
    signUp_->setObjectName(QStringLiteral("signUpButton"));
    signUpRow_->addWidget(signUp_, 0, Qt::AlignCenter);
    auto* signUpCentre = new QHBoxLayout;
    signUpCentre->addStretch(1);
    signUpCentre->addLayout(signUpRow_);
    signUpCentre->addStretch(1);
    form->addLayout(signUpCentre);
    form->addSpacing(8);

    agentSignIn_ = new QPushButton(QStringLiteral("Support team sign-in"), card_);
    agentSignIn_->setObjectName(QStringLiteral("agentSignInButton"));
    form->addWidget(agentSignIn_, 0, Qt::AlignHCenter);

    footer_ = kit::ui::plainLabel({}, column_);
    footer_->setAlignment(Qt::AlignCenter);

    connect(login_.edit, &QLineEdit::returnPressed, this, [this] { password_.edit->setFocus(Qt::TabFocusReason); });
    // One sign-in at a time, from the press (or Enter) until it has ended.
    signIn_ = kit::ui::onPress(signInButton_, [this] { return this->signIn(); });
    connect(password_.edit, &QLineEdit::returnPressed, signIn_, [this] { signIn_->trigger(signInButton_); });
    connect(signIn_, &kit::ui::Actions::runningChanged, this, [this](bool running) {
        if (!running) showSigningIn(false);
    });
    connect(passwordToggle_, &QToolButton::clicked, this, &LoginScreen::togglePassword);
    connect(changeServer_, &QPushButton::clicked, this, &LoginScreen::changeServer);
    connect(forgot_, &QPushButton::clicked, this, [this] { openWeb(QStringLiteral("forgot-password")); });
    connect(signUp_, &QPushButton::clicked, this, [this] { openWeb(QStringLiteral("/register")); });
    connect(agentSignIn_, &QPushButton::clicked, this, [this] { emit goRequested(QStringLiteral("/agent/login")); });

    // The keyboard starts in the field still to be filled. The page hands its focus on only until a
    // control of it has had the focus: kept for good, Tab coming round to the page would jump to
    // that field past the ones before it, and the page would report the focus as its own.
    setFocusProxy(login_.edit->text().isEmpty() ? login_.edit : password_.edit);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (focusProxy() && now && isAncestorOf(now)) setFocusProxy(nullptr);
    });

    applyLayout(width() >= kWideFrom);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
    kit::watch(this, container_, providers::platformProvider, [this](const Platform& platform) { follow(platform); });
    // A sign-out that could not finish is told here, where it leads.
    kit::watch(this, container_, auth_controller::signOutProblemProvider, [this](const std::optional<QString>& problem) {
        if (problem) showFailure(*problem, false);
    });
}

LoginScreen::~LoginScreen() = default;

LoginScreen::Field LoginScreen::makeField(const QString& label, const QString& objectName, QWidget* parent, QVBoxLayout* into) {
    Field field;
    field.label = kit::ui::plainLabel(label, parent);
    field.edit = new kit::ui::IconLineEdit(parent);
    field.edit->setObjectName(objectName);
    field.edit->setAccessibleName(label);
    field.label->setBuddy(field.edit);
    field.error = kit::ui::plainLabel({}, parent);
    field.error->setWordWrap(true);
    field.error->setObjectName(objectName + QStringLiteral("Error"));
    field.error->setContentsMargins(4, 4, 0, 0);
    field.error->hide();
    into->addWidget(field.label);
    into->addSpacing(6);
    into->addWidget(field.edit);
    into->addWidget(field.error);
    return field;
}

void LoginScreen::setFieldError(Field& field, const std::optional<QString>& error) {
    kit::ui::setPlainText(field.error, error.value_or(QString()));
    field.error->setVisible(error.has_value());
    field.edit->setAccessibleDescription(error.value_or(QString()));
    if (field.edit->property("error").toBool() != error.has_value()) {
        field.edit->setProperty("error", error.has_value());
        repolish(field.edit);
    }
}

bool LoginScreen::validate() {
    const bool loginOk = !login_.edit->text().trimmed().isEmpty();
    // A password of spaces is a password: it is sent as typed.
    const bool passwordOk = !password_.edit->text().isEmpty();
    setFieldError(login_, loginOk ? std::nullopt : std::optional(QStringLiteral("Enter your email address or phone number.")));
    setFieldError(password_, passwordOk ? std::nullopt : std::optional(QStringLiteral("Enter your password.")));
    if (!loginOk) {
        login_.edit->setFocus(Qt::OtherFocusReason);
    } else if (!passwordOk) {
        password_.edit->setFocus(Qt::OtherFocusReason);
    }
    return loginOk && passwordOk;
}

QCoro::Task<> LoginScreen::signIn() {
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    if (!validate()) co_return;
    showSigningIn(true);
    showFailure(std::nullopt, false);

    auto shown = kit::pageGuard(this);
    // The window's own stack: it stays when the route table replaces this page.
    QPointer<kit::Navigator> window = kit::Navigator::rootOf(this);
    kit::Container* container = &container_;
    auto api = container_.read(providers::apiClientProvider);
    std::optional<QString> failure;
    bool unreachable = false;
    auto login = container_.notifier(auth_controller::authProvider).login(login_.edit->text(), password_.edit->text());
    const kit::Outcome<void> outcome = co_await kit::outcomeOf(std::move(login));
    if (const auto refusal = outcome.failure<ApiException>()) {
        unreachable = !refusal->status().has_value();
        failure = unreachable ? QStringLiteral("Can't reach the server at ") + api->serverUrl() +
                                    QStringLiteral(". Check that this computer is online and the address is right.")
                              : refusal->message();
    } else if (const auto unkept = outcome.failure<kit::UserError>()) {
        // The token or the last login could not be kept: the sign-in did not take.
        failure = unkept->message();
    } else if (const auto unread = outcome.failure<kit::RecordError>()) {
        // The service answered something that is not a sign-in.
        failure = QStringLiteral("Something went wrong. ") + QString::fromUtf8(unread->what());
    } else {
        outcome.rethrow();
    }
    if (failure) {
        if (!shown) co_return;
        showFailure(failure, unreachable);
        (unreachable ? static_cast<QWidget*>(changeServer_) : password_.edit)->setFocus(Qt::OtherFocusReason);
        co_return;
    }

    container->notifier(app_lock::appLockProvider).release();
    auto offer = offerDeviceLock(window, container);
    co_await std::move(offer);
}

bool LoginScreen::isBusy() const { return signIn_->running(); }

void LoginScreen::showSigningIn(bool busy) {
    busyRing_->setVisible(busy);
    if (busy) {
        signInButton_->setText(QString());
        signInButton_->setIcon(QIcon());
        // Disabled, but still in the brand colour so the white ring shows.
        const auto& s = ui::currentTheme().scheme;
        signInButton_->setStyleSheet(QStringLiteral("QPushButton:disabled { background-color: %1; }").arg(rgba(s.primary, 0.7)));
    } else {
        signInButton_->setText(QStringLiteral("Sign In"));
        signInButton_->setStyleSheet(QString());
        signInButton_->setIcon(kit::ui::icon(kArrowForwardGlyph, ui::currentTheme().scheme.onPrimary, 20));
    }
}

void LoginScreen::showFailure(std::optional<QString> text, bool offerServer) {
    failure_ = std::move(text);
    offerServer_ = failure_ && offerServer;
    kit::ui::setPlainText(bannerText_, failure_.value_or(QString()));
    bannerText_->setAccessibleName(failure_.value_or(QString()));
    changeServer_->setVisible(offerServer_);
    banner_->setVisible(failure_.has_value());
}

void LoginScreen::changeServer() {
    // Not while a sign-in runs: its answer would come from the address given up, and be taken.
    if (signIn_->running()) return;
    kit::spawn(changeServerThenClear());
}

QCoro::Task<> LoginScreen::changeServerThenClear() {
    auto shown = kit::pageGuard(this);
    auto dialog = server_dialog::showServerDialog(this, container_);
    co_await std::move(dialog);
    if (!shown) co_return;
    // Whatever the answer, the old sentence no longer holds.
    if (failure_) showFailure(std::nullopt, false);
}

void LoginScreen::openWeb(const QString& path) {
    // A browser that does not open is not reported.
    platform::openUrl(container_.read(providers::apiClientProvider)->webUrl(path));
}

void LoginScreen::togglePassword() {
    passwordHidden_ = !passwordHidden_;
    showPasswordState();
}

void LoginScreen::showPasswordState() {
    password_.edit->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
    const QString tip = passwordHidden_ ? QStringLiteral("Show password") : QStringLiteral("Hide password");
    passwordToggle_->setToolTip(tip);
    passwordToggle_->setAccessibleName(tip);
    passwordToggle_->setIcon(kit::ui::icon(passwordHidden_ ? kit::ui::Icon::Visibility : kit::ui::Icon::VisibilityOff,
                                           ui::secondaryTextColor(), 20));
}

void LoginScreen::fitSignUpRow() {
    // Measured on the page's width, so the card's own width (which the row widens) does not decide.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int column = wide_ ? width() - width() / 2 - 80 : width() - 32;
    const QMargins inside = card_->layout()->contentsMargins();
    const int room = std::min(column - scrollBar, int(kCardMaxWidth)) - inside.left() - inside.right();
    const bool fits = signUpLead_->sizeHint().width() + signUp_->sizeHint().width() <= room;
    const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (signUpRow_->direction() != direction) signUpRow_->setDirection(direction);
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout(width() >= kWideFrom);
    fitSignUpRow();
}

void LoginScreen::applyLayout(bool wide) {
    if (layoutApplied_ && wide == wide_) return;
    layoutApplied_ = true;
    wide_ = wide;
    auto* brand = static_cast<LoginBrandPanel*>(brand_);
    while (root_->count() > 0) delete root_->takeAt(0);
    while (columnLayout_->count() > 0) delete columnLayout_->takeAt(0);
    brand->setWide(wide);
    if (wide) {
        // Two halves: the brand panel on its gradient, the card centred on the page beside it.
        scroll_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        root_->addWidget(brand, 1);
        root_->addWidget(scroll_, 1);
        columnLayout_->setContentsMargins(40, 40, 40, 40);
        columnLayout_->addStretch(1);
        columnLayout_->addWidget(cardRow_);
        columnLayout_->addStretch(1);
        cardRow_->layout()->setContentsMargins(0, 0, 0, 0);
        card_->layout()->setContentsMargins(28, 32, 28, 24);
        footer_->hide();
    } else {
        // One column on the brand gradient, at least as tall as the window, the card in its middle.
        scroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        root_->addWidget(scroll_, 1);
        columnLayout_->setContentsMargins(0, 0, 0, 20);
        columnLayout_->addWidget(brand);
        columnLayout_->addStretch(1);
        columnLayout_->addWidget(cardRow_);
        columnLayout_->addStretch(1);
        columnLayout_->addSpacing(20);
        columnLayout_->addWidget(footer_);
        cardRow_->layout()->setContentsMargins(16, 0, 16, 0);
        card_->layout()->setContentsMargins(20, 24, 20, 20);
        footer_->show();
    }
    brand->show();
    // Tab follows what the eye reads: the logo (the way to the server address) at the top or on the
    // left, then the card from its banner's "Change server" down. Moving the brand panel between
    // layouts moves it in the focus chain, so the order is set after each move.
    QWidget* order[] = {brand->logo(), changeServer_, login_.edit, password_.edit, passwordToggle_,
                        forgot_,       signInButton_, signUp_,     agentSignIn_};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    update();
}

void LoginScreen::follow(const Platform& platform) {
    platform_ = platform;
    kit::ui::setPlainText(intro_, QStringLiteral("Enter your login details to access your ") + platform.name.toUpper() +
                                      QStringLiteral(" account and manage your business."));
    kit::ui::setPlainText(footer_, QStringLiteral("© ") + QString::number(kit::now().date().year()) + u' ' + platform.name);
    static_cast<LoginBrandPanel*>(brand_)->setBrand(platform.brandColor);
    update();
}

void LoginScreen::restyle() {
    const auto& t = ui::currentTheme();
    const auto& s = t.scheme;
    auto* card = static_cast<ui::CardFrame*>(card_);
    card->setBackground(ui::cardColor());
    card->setBorder(ui::thinBorderColor());
    ui::setTextStyle(heading_, 24, QFont::Bold, s.onSurface);
    ui::setTextStyle(intro_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
    for (Field* field : {&login_, &password_}) {
        ui::setTextStyle(field->label, 13, QFont::DemiBold, s.onSurfaceVariant);
        ui::setTextStyle(field->error, 12, QFont::Normal, s.error);
    }
    // Pictures in the fields, not buttons: nothing for the keyboard or a screen reader to stop at.
    login_.edit->setLeadingIcon(kit::ui::icon(kit::ui::Icon::Person, ui::secondaryTextColor(), 20));
    password_.edit->setLeadingIcon(kit::ui::icon(kit::ui::Icon::Lock, ui::secondaryTextColor(), 20));
    showPasswordState();

    bannerSurface_->setBackground(s.errorContainer);
    bannerIcon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Error, s.onErrorContainer, 22, devicePixelRatioF()));
    ui::setTextStyle(bannerText_, ui::kBodyTextSize, QFont::Medium, s.onErrorContainer);
    // On the banner's colour, in the banner's text colour.
    changeServer_->setIcon(kit::ui::icon(kServerGlyph, s.onErrorContainer, 18));
    changeServer_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; font-weight: %2; } QPushButton:hover { background-color: %3; }")
            .arg(s.onErrorContainer.name(), QString::number(int(QFont::DemiBold)), rgba(s.onErrorContainer, 0.08)));

    if (busyRing_->isHidden()) signInButton_->setIcon(kit::ui::icon(kArrowForwardGlyph, s.onPrimary, 20));
    ui::setTextStyle(signUpLead_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
    agentSignIn_->setIcon(kit::ui::icon(kit::ui::Icon::SupportAgent, s.primary, 18));
    setWhiteText(footer_, 12, QFont::Normal, 0.85);
    update();
}

void LoginScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (wide_) {
        const auto& t = ui::currentTheme();
        p.fillRect(rect(), t.isDark() ? t.pageBackground : kLoginPageLight);
    } else {
        paintBrandGradient(p, rect(), platform_.brandColor);
    }
}
