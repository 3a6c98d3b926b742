/*
 * Builds the two gate pages: a lock screen and a page that requires an app update. LockScreen
 * reads the PIN and fingerprint switches once and builds its card once. It then follows the
 * signed-in session, refreshing the card's line and logo and rebuilding the surrounding
 * arrangement (business panel plus card), wide or compact by width. The card is moved, not
 * rebuilt, across arrangements, so typed digits and focus survive. Device checks share one action
 * runner, and the password route signs out through another, which pin() reuses after the last
 * wrong try. UpdateRequiredScreen shows a themed page in an overlay host and starts the update
 * with the version announced at press time.
 */
#include "app/features/auth/gate_screens.h"

#include "app/core/app_lock.h"
#include "app/core/app_update.h"
#include "app/core/assets.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/common.h"
#include "app/widgets/pin_pad.h"
#include "app/widgets/ui.h"
#include "app/widgets/update_progress_dialog.h"
#include "kit/async/clock.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/image_loader.h"
#include "kit/ui/image_view.h"
#include "kit/ui/labels.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Material Icons glyphs the gates use beyond the kit's table.
constexpr char32_t kEmailGlyph = 0xe0be;
constexpr char32_t kDownloadGlyph = 0xe2c4;

// The clock text only has minute resolution; ticking every second keeps it within a second of the
// minute change.
constexpr int kClockTickMs = 1000;
// The card grows with the page up to this width; the centring stretches take the rest.
constexpr int kCardMaxWidth = 420;
// The update page's column stops widening here; the stretches around it centre it.
constexpr int kUpdateColumnWidth = 440;

const QColor kLockPageBackground(0xEA, 0xF1, 0xFB);
const QColor kCardInk(0x1B, 0x1B, 0x1F);
const QColor kCardSecondaryInk(0x44, 0x47, 0x4F);
const QColor kPanelInk(0xFF, 0xFF, 0xFF);

// Keeps the text before the first space, or the whole name when there is none. "A B" gives "A",
// and " A" gives an empty word because the space is at index 0.
QString firstWord(const QString& name) {
    const qsizetype space = name.indexOf(u' ');
    return space < 0 ? name : name.left(space);
}

// Absent and empty count alike, so an empty value from the service falls back just as a missing
// one does.
bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Replaces the alpha rather than multiplying it, so the result has exactly the given opacity
// whatever the colour's own alpha was.
QColor dimmed(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

// Frameless, with the content resized to the viewport. Background filling is off on the area, the
// viewport and the content, so the lock page colour painted by LockScreen shows through. The
// scroll area takes the content as its widget.
QWidget* bareScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// A business logo by address: the picture (in a white rounded tile when asked), else, when there
// is no address or it cannot be loaded, the platform's logo.
class LockLogo final : public QWidget {
public:
    // With a tile set, the widget is exactly that size and the picture is inset inside it. Without
    // one, the height is fixed and the width follows the picture.
    struct Look {
        std::optional<QSize> tile;  // the white tile's size; none: the bare picture
        int pictureHeight = 64;     // without a tile
        int fallbackHeight = 44;
        bool fallbackOnDark = false;
    };

    // With no usable address the fallback is shown at once. Otherwise the widget starts empty and
    // the loader's answer decides: a null image gives the fallback, and a real one is kept and the
    // layout asked again, because sizeHint depends on it.
    LockLogo(kit::Container& container, const std::optional<QString>& address, Look look, QWidget* parent)
        : QWidget(parent), container_(container), look_(look) {
        setObjectName(QStringLiteral("lockLogo"));
        kit::ui::setAccessibleRole(this, QAccessible::Graphic);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        const auto url = common::deviceUrl(container_, address);
        if (!url) {
            showFallback();
            return;
        }
        kit::ui::ImageLoader::shared().load(QUrl(*url), this, [this](const QImage& image) {
            if (image.isNull()) {
                showFallback();
                return;
            }
            picture_ = image;
            updateGeometry();
            update();
        });
    }

    bool showsPicture() const { return !picture_.isNull(); }

    // Without a tile the width keeps the picture's aspect ratio at pictureHeight and is capped at
    // four heights. At height 64, a 300×100 picture gives 192×64, and a 1000×100 one gives 640,
    // capped to 256×64. Before the picture arrives the width is 0.
    QSize sizeHint() const override {
        if (look_.tile) return *look_.tile;
        if (fallback_) return fallback_->sizeHint();
        if (picture_.isNull() || picture_.height() <= 0) return {0, look_.pictureHeight};
        const int w = int(std::lround(double(picture_.width()) * look_.pictureHeight / picture_.height()));
        return {std::min(w, 4 * look_.pictureHeight), look_.pictureHeight};
    }
    // Reporting the same minimum stops layouts from squeezing the logo below its natural size.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF box = rect();
        if (look_.tile) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // Corners round by 22% of the height, and the picture is inset 12% on each side. A 72
            // px tile gets about 15.8 px corners and a picture box of about 54.7 px.
            p.drawRoundedRect(box, box.height() * 0.22, box.height() * 0.22);
            box = box.adjusted(box.width() * 0.12, box.height() * 0.12, -box.width() * 0.12, -box.height() * 0.12);
        }
        if (!picture_.isNull()) kit::ui::paintImage(p, box, picture_, 0, kit::ui::ImageFit::Contain);
    }

private:
    // Guarded so that a failed load after an earlier fallback cannot add a second logo.
    void showFallback() {
        if (fallback_) return;
        // In a tile the platform logo stands on white; bare it stands on the page around it.
        fallback_ = look_.tile ? new BrandLogo(container_, false, std::min(32, look_.tile->height() - 12), this)
                               : new BrandLogo(container_, look_.fallbackOnDark, look_.fallbackHeight, this);
        // The constructor installed a QHBoxLayout, so the cast holds.
        static_cast<QHBoxLayout*>(layout())->addWidget(fallback_, 0, Qt::AlignCenter);
        // The fallback's accessible name is copied so the graphic still announces something.
        setAccessibleName(fallback_->accessibleName());
        updateGeometry();
        update();
    }

    kit::Container& container_;
    Look look_;
    QImage picture_;
    BrandLogo* fallback_ = nullptr;
};

// The business's side of the lock screen: its picture under a dark-blue veil, and over them in
// white its logo, the greeting, the headline, the message, the contact rows and the clock.
class LockBusinessPanel final : public QWidget {
public:
    // Without a session, a default Business and default lock settings are used. The background is
    // the service's lock image, or the bundled asset when there is no address or the load returns
    // a null image. With a logo address the logo sits in a white tile (72 or 44 px); without one,
    // the platform logo is drawn for a dark background.
    LockBusinessPanel(kit::Container& container, const std::optional<Session>& session, bool wide, QWidget* parent)
        : QWidget(parent), wide_(wide) {
        setObjectName(wide ? QStringLiteral("lockPanelWide") : QStringLiteral("lockPanelCompact"));
        const Business business = session ? session->business : Business{};
        settings_ = session ? session->business.lockScreen : LockScreenSettings{};

        const auto picture = common::deviceUrl(container, business.lockImageUrl);
        if (picture) {
            kit::ui::ImageLoader::shared().load(QUrl(*picture), this, [this](const QImage& image) {
                background_ = image.isNull() ? QImage(assets::path(LockScreen::kLockBackgroundAsset)) : image;
                update();
            });
        } else {
            background_ = QImage(assets::path(LockScreen::kLockBackgroundAsset));
        }

        LockLogo::Look look;
        if (hasText(business.logoUrl)) {
            look.tile = wide ? QSize(72, 72) : QSize(44, 44);
        } else {
            look.fallbackOnDark = true;
            look.fallbackHeight = wide ? 56 : 36;
        }
        auto* logo = new LockLogo(container, hasText(business.logoUrl) ? business.logoUrl : std::nullopt, look, this);

        // The headline falls back to the business name when the settings give none or an empty
        // one.
        const QString headline = hasText(settings_.headline) ? *settings_.headline : business.name;
        const std::optional<QString> greeting =
            session ? std::optional(QStringLiteral("Welcome back, ") + firstWord(session->user.name)) : std::nullopt;

        if (wide) buildWide(logo, headline, greeting, session, business);
        else buildCompact(logo, headline, greeting);
        // Fills the clock labels now so they are not blank until the first timer tick.
        tick();
        // clock_ holds the timer kit::repeating returns, for as long as the panel exists.
        clock_ = kit::repeating(kClockTickMs, [this] { tick(); });
    }

protected:
    // Paint order matters. A solid colour covers the page while the picture is missing, the
    // picture covers the panel, and then a left-to-right veil fades from alpha 242 to 140, darkest
    // where the text stands.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0x07, 0x31, 0x8C));
        if (!background_.isNull()) kit::ui::paintImage(p, rect(), background_, 0, kit::ui::ImageFit::Cover);
        QLinearGradient veil(rect().topLeft(), rect().topRight());
        veil.setColorAt(0.0, QColor(0x03, 0x2A, 0x7C, 242));
        veil.setColorAt(0.5, QColor(0x07, 0x31, 0x8C, 217));
        veil.setColorAt(1.0, QColor(0x07, 0x31, 0x8C, 140));
        p.fillRect(rect(), veil);
    }

private:
    // Panel labels are white at the given opacity and wrap, so long business texts grow downward
    // instead of widening the panel.
    QLabel* text(const QString& value, int size, int weight, double opacity, const QString& name) {
        auto* label = kit::ui::plainLabel(value, this);
        label->setObjectName(name);
        label->setWordWrap(true);
        ui::setTextStyle(label, size, weight, dimmed(kPanelInk, opacity));
        return label;
    }

    // Two stretches of equal weight place the text block mid-panel, with the logo at the top and
    // the clock at the bottom.
    void buildWide(LockLogo* logo, const QString& headline, const std::optional<QString>& greeting,
                   const std::optional<Session>& session, const Business& business) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(56, 48, 56, 48);
        layout->setSpacing(0);
        layout->addWidget(logo, 0, Qt::AlignLeft);
        layout->addStretch(1);
        if (greeting) {
            layout->addWidget(text(*greeting, 18, QFont::Medium, 0.85, QStringLiteral("lockGreeting")));
            layout->addSpacing(8);
        }
        layout->addWidget(text(headline, 40, QFont::Black, 1.0, QStringLiteral("lockHeadline")));
        if (hasText(settings_.message)) {
            layout->addSpacing(12);
            layout->addWidget(text(*settings_.message, 16, QFont::Normal, 0.85, QStringLiteral("lockMessage")));
        }
        layout->addSpacing(24);
        // Adds a row only when its setting is on and the value has text, so switched-on rows with
        // missing data leave no gap.
        const auto row = [&](bool on, const std::optional<QString>& value, char32_t glyph, const QString& label,
                             const QString& name) {
            if (!on || !hasText(value)) return;
            layout->addWidget(contactRow(glyph, label, *value, name));
            layout->addSpacing(12);
        };
        row(settings_.showAddress, business.address, char32_t(kit::ui::Icon::Place), QStringLiteral("Address"), QStringLiteral("lockRowAddress"));
        row(settings_.showPhone, business.phone, char32_t(kit::ui::Icon::Phone), QStringLiteral("Phone"), QStringLiteral("lockRowPhone"));
        row(settings_.showEmail, business.email, kEmailGlyph, QStringLiteral("Email"), QStringLiteral("lockRowEmail"));
        // The user row needs a session to name anyone.
        if (session)
            row(settings_.showUser, session->user.name, char32_t(kit::ui::Icon::Person), QStringLiteral("Signed in as"),
                QStringLiteral("lockRowUser"));
        layout->addStretch(1);
        // The time and date labels exist only with the clock on; tick() returns early otherwise,
        // so they are never touched while null.
        if (settings_.showClock) {
            time_ = text(QString(), 64, QFont::Light, 1.0, QStringLiteral("lockClockTime"));
            date_ = text(QString(), 18, QFont::Medium, 0.85, QStringLiteral("lockClockDate"));
            layout->addWidget(time_);
            layout->addWidget(date_);
        }
    }

    // Maximum vertical policy keeps the compact panel only as tall as its content, so the card
    // below stays in view.
    void buildCompact(LockLogo* logo, const QString& headline, const std::optional<QString>& greeting) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 16, 20, 16);
        layout->setSpacing(12);
        auto* top = new QHBoxLayout;
        top->setSpacing(14);
        top->addWidget(logo, 0, Qt::AlignVCenter);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        // The headline is elided to two lines here, since the compact panel has no room for a long
        // wrap. The full text stays as the accessible name.
        auto* title = new kit::ui::ElidedLabel(headline, 2, this);
        title->setObjectName(QStringLiteral("lockHeadline"));
        title->setAccessibleName(headline);
        ui::setTextStyle(title, 20, QFont::ExtraBold, kPanelInk);
        words->addWidget(title);
        if (greeting) words->addWidget(text(*greeting, 14, QFont::Medium, 0.85, QStringLiteral("lockGreeting")));
        top->addLayout(words, 1);
        layout->addLayout(top);
        if (settings_.showClock) {
            line_ = text(QString(), 14, QFont::Medium, 0.9, QStringLiteral("lockClockLine"));
            layout->addWidget(line_);
        }
    }

    // The accessible name joins caption and value, such as "Phone: " plus the number, so a screen
    // reader reads the row as one. The value label's object name is the row's name plus "Value".
    QWidget* contactRow(char32_t glyph, const QString& label, const QString& value, const QString& name) {
        auto* row = new QWidget(this);
        row->setObjectName(name);
        row->setAccessibleName(label + QStringLiteral(": ") + value);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto* tile = new QLabel(row);
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setPixmap(kit::ui::iconPixmap(glyph, kPanelInk, 20, devicePixelRatioF()));
        tile->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 36); border-radius: 10px;"));
        layout->addWidget(tile, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        auto* caption = kit::ui::plainLabel(label, row);
        ui::setTextStyle(caption, 12, QFont::Normal, dimmed(kPanelInk, 0.7));
        auto* shown = kit::ui::plainLabel(value, row);
        shown->setObjectName(name + QStringLiteral("Value"));
        shown->setWordWrap(true);
        ui::setTextStyle(shown, 15, QFont::Bold, kPanelInk);
        words->addWidget(caption);
        words->addWidget(shown);
        layout->addLayout(words, 1);
        return row;
    }

    // Wide panels fill separate time and date labels; compact ones fill one line joined by " · "
    // with a shorter date. Each branch matches the labels its builder created.
    void tick() {
        if (!settings_.showClock) return;
        const QDateTime now = kit::now().toLocalTime();
        const QString time = kit::format::date(now, u"h:mm a");
        if (wide_) {
            time_->setText(time);
            date_->setText(kit::format::date(now, u"EEEE, d MMMM y"));
        } else {
            line_->setText(time + QStringLiteral("  ·  ") + kit::format::date(now, u"EEE, d MMM y"));
        }
    }

    bool wide_;
    LockScreenSettings settings_;
    QImage background_;
    QLabel* time_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* line_ = nullptr;
    kit::Timer clock_;
};

// The white card the lock screen's controls stand on.
class LockCard final : public QWidget {
public:
    // Expands sideways up to kCardMaxWidth and is only as tall as its content. The drop shadow is
    // a graphics effect, so it draws outside the rounded shape.
    explicit LockCard(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("lockCard"));
        setMaximumWidth(kCardMaxWidth);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(36);
        shadow->setOffset(0, 10);
        shadow->setColor(QColor(16, 24, 40, 40));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }
};

// A large fingerprint in a pale disc: the card's picture when no PIN is set.
class FingerprintBadge final : public QWidget {
public:
    // A fixed 112 px disc. The glyph is inset 26 px on each side, drawing it in a 60 px square.
    explicit FingerprintBadge(QWidget* parent) : QWidget(parent) {
        setFixedSize(112, 112);
        setAccessibleName(QStringLiteral("Fingerprint"));
        kit::ui::setAccessibleRole(this, QAccessible::Graphic);
    }

protected:
    // The theme is read at paint time, so the badge takes a new primary colour on its next
    // repaint.
    void paintEvent(QPaintEvent*) override {
        const QColor primary = ui::currentTheme().scheme.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(primary, 0.12));
        p.drawEllipse(QRectF(rect()));
        kit::ui::paintIcon(p, QRectF(rect()).adjusted(26, 26, -26, -26), kit::ui::Icon::Fingerprint, primary);
    }
};

}  // namespace

// ---- LockScreen ----

LockScreen::LockScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    // pinEnabled_ and biometricEnabled_ are read once here, and the card is built from them once.
    // Later changes to the lock's settings do not alter this page.
    setObjectName(QStringLiteral("lockScreen"));
    auto& lock = container_.notifier(app_lock::appLockProvider);
    pinEnabled_ = lock.pinEnabled();
    biometricEnabled_ = lock.biometricEnabled();
    // The device check takes its turn whoever starts it (the fingerprint, "Unlock", the lock's own start).
    deviceCheck_ = new kit::ui::Actions(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = buildCard();
    // A loading or failed session state counts as no session.
    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        const std::optional<Session>* value = state.valueOrNull();
        follow(value ? *value : std::nullopt);
    });
    // follow() ends with arrange(). If the watch has not delivered a value yet, arranged_ is still
    // false, and the page is laid out here without a session so it is never empty.
    if (!arranged_) arrange();
    // Keyboard focus goes to the PIN pad when there is one, else to the Unlock button.
    setFocusProxy(pad_ ? static_cast<QWidget*>(pad_) : unlockButton_);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

// Only buttons that were built get recoloured; the other pointers stay null.
void LockScreen::restyle() {
    const auto& s = ui::currentTheme().scheme;
    if (fingerprint_) fingerprint_->setIcon(kit::ui::icon(kit::ui::Icon::Fingerprint, s.primary, 32));
    if (unlockButton_) unlockButton_->setIcon(kit::ui::icon(kit::ui::Icon::LockOpen, s.onPrimary, 20));
    update();
}

QWidget* LockScreen::buildCard() {
    auto* card = new LockCard(this);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 32, 28, 24);
    layout->setSpacing(0);

    cardLogoSlot_ = new QWidget(card);
    auto* slotLayout = new QHBoxLayout(cardLogoSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cardLogoSlot_, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto* heading = kit::ui::plainLabel(pinEnabled_ ? QStringLiteral("Enter Your PIN") : QStringLiteral("Locked"), card);
    heading->setObjectName(QStringLiteral("lockHeading"));
    heading->setAlignment(Qt::AlignCenter);
    ui::setTextStyle(heading, 24, QFont::ExtraBold, kCardInk);
    layout->addWidget(heading);
    layout->addSpacing(8);

    cardLine_ = kit::ui::plainLabel(QString(), card);
    cardLine_->setObjectName(QStringLiteral("lockLine"));
    cardLine_->setAlignment(Qt::AlignCenter);
    cardLine_->setWordWrap(true);
    ui::setTextStyle(cardLine_, ui::kBodyTextSize, QFont::Normal, kCardSecondaryInk);
    layout->addWidget(cardLine_);
    layout->addSpacing(20);

    if (pinEnabled_) {
        // Each completed entry of digits runs pin().
        pad_ = new PinPad([this](QString digits) { return pin(std::move(digits)); }, card);
        if (biometricEnabled_) {
            // Created without a parent; the pad takes it as its trailing control.
            fingerprint_ = new QToolButton;
            fingerprint_->setObjectName(QStringLiteral("lockFingerprint"));
            fingerprint_->setToolTip(QStringLiteral("Use fingerprint"));
            fingerprint_->setAccessibleName(QStringLiteral("Use fingerprint"));
            fingerprint_->setFocusPolicy(Qt::TabFocus);
            fingerprint_->setAutoRaise(true);
            fingerprint_->setCursor(Qt::PointingHandCursor);
            fingerprint_->setIconSize(QSize(32, 32));
            fingerprint_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
            // Bound to the same runner as Unlock and the automatic start, so a press while a check
            // runs cannot start a second one.
            deviceCheck_->bind(fingerprint_, [this] { return unlock(); });
            pad_->setTrailing(fingerprint_);
        }
        layout->addWidget(pad_, 0, Qt::AlignHCenter);
    } else {
        layout->addWidget(new FingerprintBadge(card), 0, Qt::AlignHCenter);
        layout->addSpacing(24);
        unlockButton_ = new QPushButton(QStringLiteral("Unlock"), card);
        unlockButton_->setObjectName(QStringLiteral("lockUnlock"));
        unlockButton_->setProperty("role", QStringLiteral("filled"));
        unlockButton_->setIconSize(QSize(20, 20));
        deviceCheck_->bind(unlockButton_, [this] { return unlock(); });
        layout->addWidget(unlockButton_);
    }
    layout->addSpacing(12);

    passwordButton_ = new QPushButton(
        pinEnabled_ ? QStringLiteral("Forgot PIN? Sign in with password") : QStringLiteral("Sign in with password instead"), card);
    passwordButton_->setObjectName(QStringLiteral("lockUsePassword"));
    // signingOut_ is kept so pin() can run the same sign-out through the same runner.
    signingOut_ = kit::ui::onPress(passwordButton_, [this] { return usePassword(); });
    layout->addWidget(passwordButton_, 0, Qt::AlignHCenter);
    return card;
}

QString LockScreen::businessName() const {
    if (session_ && !session_->business.name.isEmpty()) return session_->business.name;
    return QStringLiteral("your business");
}

// The first call always proceeds because arranged_ starts false. Afterwards an unchanged session
// is ignored. A changed one refreshes the line and logo and rebuilds the arrangement, since the
// business panel is built from the session.
void LockScreen::follow(std::optional<Session> session) {
    if (arranged_ && session == session_) return;
    session_ = std::move(session);

    const QString name = businessName();
    QString line;
    if (!pinEnabled_) line = QStringLiteral("Unlock to open ") + name + u'.';
    else if (!biometricEnabled_) line = QStringLiteral("Enter your PIN (4 digits) to open ") + name + u'.';
    else line = QStringLiteral("Use your fingerprint or enter your PIN (4 digits) to open ") + name + u'.';
    cardLine_->setText(line);

    const std::optional<QString> logoUrl = session_ && hasText(session_->business.logoUrl) ? session_->business.logoUrl : std::nullopt;
    // The old logo is deleted before the new one is added, so the slot never holds two.
    qDeleteAll(cardLogoSlot_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    LockLogo::Look look;
    look.pictureHeight = 64;
    look.fallbackHeight = 44;
    cardLogoSlot_->layout()->addWidget(new LockLogo(container_, logoUrl, look, cardLogoSlot_));

    arrange();
}

// Rebuilds everything except the card.
void LockScreen::arrange() {
    arranged_ = true;
    wide_ = width() >= kWideFrom;
    // The card moves to the new arrangement and keeps what was entered, and the keyboard focus.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Focus is restored only if it was inside the card, since widgets outside it are about to be
    // deleted.
    if (focused && !card_->isAncestorOf(focused)) focused = nullptr;
    // Taking the card back to this widget before deleting the old root keeps it, and what was
    // typed into it, from being deleted with that root.
    card_->setParent(this);
    delete root_;

    root_ = new QWidget(this);
    auto* panel = new LockBusinessPanel(container_, session_, wide_, nullptr);
    // Stretch weights of 1, 100 and 1 give the card nearly the whole width up to its maximum, with
    // the rest split evenly on both sides.
    const auto centred = [](QWidget* w) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(w, 100);
        row->addStretch(1);
        return row;
    };
    // Wide: panel and card side by side, shared 56 to 44, with only the card side scrolling.
    // Compact: panel above card in one scroll area.
    if (wide_) {
        auto* layout = new QHBoxLayout(root_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        panel->setParent(root_);
        layout->addWidget(panel, 56);
        auto* side = new QWidget;
        auto* sideLayout = new QVBoxLayout(side);
        sideLayout->setContentsMargins(24, 24, 24, 24);
        sideLayout->addStretch(1);
        sideLayout->addLayout(centred(card_));
        sideLayout->addStretch(1);
        layout->addWidget(bareScrollArea(side, root_), 44);
    } else {
        auto* layout = new QVBoxLayout(root_);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* column = new QWidget;
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        panel->setParent(column);
        columnLayout->addWidget(panel);
        auto* cardPlace = new QVBoxLayout;
        cardPlace->setContentsMargins(16, 16, 16, 16);
        cardPlace->addLayout(centred(card_));
        columnLayout->addLayout(cardPlace);
        columnLayout->addStretch(1);
        layout->addWidget(bareScrollArea(column, root_));
    }
    // Reparenting hides a widget, so the card must be shown again.
    card_->show();
    static_cast<QVBoxLayout*>(this->layout())->addWidget(root_);
    root_->show();
    if (focused) focused->setFocus(Qt::OtherFocusReason);
}

void LockScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only crossing kWideFrom rebuilds, so resizing within one arrangement keeps the current
    // widgets.
    if ((width() >= kWideFrom) != wide_) arrange();
}

void LockScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // started_ makes the automatic check run only on the first show of this page.
    if (started_) return;
    started_ = true;
    // The device check starts by itself at every lock, once the first frame is up.
    if (biometricEnabled_) QMetaObject::invokeMethod(this, &LockScreen::startDeviceCheck, Qt::QueuedConnection);
}

void LockScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kLockPageBackground);
}

// Busy only while a device check runs; PIN checks and sign-out are not counted.
bool LockScreen::isBusy() const { return deviceCheck_->running(); }

void LockScreen::startDeviceCheck() {
    // Going through deviceCheck_ makes the automatic check and the buttons take turns.
    deviceCheck_->run([this] { return unlock(); });
}

QCoro::Task<> LockScreen::unlock() {
    // Passed: the root view takes the page away. Refused or cancelled: the page stays as it was.
    auto checking = container_.notifier(app_lock::appLockProvider).unlock();
    co_await std::move(checking);
}

// left being none means nothing more to show. Above zero, the pad shows the count and clears: 2
// gives "Wrong PIN. 2 tries left.", 1 gives "1 try left.". Zero falls through to sign-out.
QCoro::Task<> LockScreen::pin(QString digits) {
    // The guard is checked after the wait, so a page closed during the PIN check is not touched.
    auto shown = kit::pageGuard(this);
    auto checking = container_.notifier(app_lock::appLockProvider).unlockWithPin(std::move(digits));
    const std::optional<int> left = co_await std::move(checking);
    if (!left || !shown) co_return;
    if (*left > 0) {
        pad_->setError(QStringLiteral("Wrong PIN. ") + QString::number(*left) + u' ' +
                       (*left == 1 ? QStringLiteral("try") : QStringLiteral("tries")) + QStringLiteral(" left."));
        pad_->reset();
        co_return;
    }
    // The last wrong try gives up as "Sign in with password" does, in its turn.
    signingOut_->run([this] { return usePassword(); });
}

// A UserError is swallowed because the sign-in page reports it. Any other failure, or success,
// goes through rethrow, which raises only on failure.
QCoro::Task<> LockScreen::usePassword() {
    auto out = container_.notifier(app_lock::appLockProvider).signOut();
    kit::Outcome<void> signedOut = co_await kit::outcomeOf(std::move(out));
    // The sign-in page follows the sign-out and tells what could not be finished.
    if (!signedOut.failedWith<kit::UserError>()) signedOut.rethrow();
}

// ---- UpdateRequiredScreen ----

UpdateRequiredScreen::UpdateRequiredScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), host_(new kit::OverlayHost(this)) {
    // Everything sits in an overlay host, so its messages can show over the page.
    setObjectName(QStringLiteral("updateRequiredScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host_);

    auto* page = new QWidget;
    page->setProperty("role", QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    pageLayout->addStretch(1);

    auto* column = new QWidget(page);
    column->setMaximumWidth(kUpdateColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    logoSlot_ = new QWidget(column);
    // The layout installs itself on the logo slot; restyle() adds the logo into it.
    new QHBoxLayout(logoSlot_);
    logoSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logoSlot_, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    icon_ = new QLabel(column);
    icon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_);
    layout->addSpacing(20);
    heading_ = kit::ui::plainLabel(QStringLiteral("Please update the app"), column);
    heading_->setObjectName(QStringLiteral("updateHeading"));
    heading_->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading_);
    layout->addSpacing(12);
    text_ = kit::ui::plainLabel(QString(), column);
    text_->setObjectName(QStringLiteral("updateText"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    layout->addSpacing(28);
    update_ = new QPushButton(QStringLiteral("Update now"), column);
    update_->setObjectName(QStringLiteral("updateNow"));
    update_->setProperty("role", QStringLiteral("filled"));
    update_->setIconSize(QSize(20, 20));
    kit::ui::onPress(update_, [this] { return runUpdate(); });
    layout->addWidget(update_);

    // Centred between stretches rather than by alignment, so the wrapped text gets its height.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
    host_->resetTo(page);
    setFocusProxy(update_);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });

    // Rewrites the text whenever the platform's name arrives or changes.
    kit::watch(this, container_, providers::platformProvider, [this](const Platform& platform) {
        text_->setText(QStringLiteral("This version of ") + platform.name +
                       QStringLiteral(" is no longer supported. Update it to keep selling and syncing."));
    });
}

void UpdateRequiredScreen::restyle() {
    const auto& t = ui::currentTheme();
    // The logo for a light page; on a dark page its variant for dark backgrounds, or it vanishes.
    if (!logo_ || logoOnDark_ != t.isDark()) {
        delete logo_;
        logoOnDark_ = t.isDark();
        logo_ = new BrandLogo(container_, logoOnDark_, 40, logoSlot_);
        logoSlot_->layout()->addWidget(logo_);
    }
    // Error messages in the overlay take the theme's error colours.
    host_->messages()->setColors(kit::MessageKind::Error, t.scheme.error, t.scheme.onError);
    icon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::SystemUpdate, t.scheme.primary, 64, devicePixelRatioF()));
    ui::setTextStyle(heading_, 24, QFont::ExtraBold, t.scheme.onSurface);
    ui::setTextStyle(text_, 15, QFont::Normal, ui::secondaryTextColor());
    update_->setIcon(kit::ui::icon(kDownloadGlyph, t.scheme.onPrimary, 20));
}

QCoro::Task<> UpdateRequiredScreen::runUpdate() {
    // The version announced at the time of the press.
    const std::optional<LatestApp> latest = container_.read(app_update::latestAppProvider);
    // The update button and that version go to the shared progress dialog; this task ends when
    // that run does.
    auto running = update_progress_dialog::runUpdate(update_, latest);
    co_await std::move(running);
}
