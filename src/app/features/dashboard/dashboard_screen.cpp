/*
 * Builds the home dashboard from four providers: the session, the dashboard query (period and
 * branch), the dashboard data and the unread count. A ProviderView chooses between the figures, a
 * failure page and a spinner from the dashboard's load state. Any change to those providers or to
 * the theme requests a redraw, and render() rebuilds the page while keeping the scroll position.
 * Free functions stack a header and whichever sections the data holds, and their taps reach the
 * screen through a PageActions bundle of callbacks. Pure helpers for bar heights, share widths and
 * percentages close the namespace.
 */
#include "app/features/dashboard/dashboard_screen.h"

#include "app/core/auth_controller.h"
#include "app/core/money.h"
#include "app/core/roles.h"
#include "app/features/business/customers_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/features/home/branch_picker.h"
#include "app/features/home/notifications_screen.h"
#include "app/models/dashboard.h"
#include "app/models/dashboard_provider.h"
#include "app/router.h"
#include "app/screens/provider_view.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/dashboard_parts.h"
#include "app/widgets/error_view.h"
#include "app/widgets/fit_label.h"
#include "app/widgets/icon_badge.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/section_card.h"
#include "app/widgets/stat_card.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/container/watch.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/refresh_control.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace dashboard_screen {

namespace {

constexpr int kPagePadding = 20;
constexpr int kSectionGap = 14;
constexpr int kHeroRadius = 20;
// The strip height with bars, and the shorter height it keeps when there is nothing to draw.
constexpr int kBarsHeight = 56;
constexpr int kEmptyBarsHeight = 16;
constexpr int kShareBarHeight = 12;
// The lowest bar height as a share of the tallest, so a tiny or zero amount still shows. An amount
// of 1 beside a largest of 100 is drawn at 8 % of the strip.
constexpr double kMinBarShare = 0.08;

const QColor kHeroInk(0xFF, 0xFF, 0xFF);
const QColor kHeroShade(0x02, 0x06, 0x17);
const QColor kUpOnHero(0x86, 0xEF, 0xAC);
const QColor kDownOnHero(0xFC, 0xA5, 0xA5);
const QColor kOpenDot(0x4A, 0xDE, 0x80);

const QColor kRed(0xDC, 0x26, 0x26);
const QColor kOrange(0xEA, 0x58, 0x0C);
const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kBlue(0x25, 0x63, 0xEB);
const QColor kTeal(0x08, 0x91, 0xB2);
const QColor kAmber(0xD9, 0x77, 0x06);
const QColor kGreen(0x16, 0xA3, 0x4A);
const QColor kPink(0xDB, 0x27, 0x77);

// Branch colours by position; a seventh branch starts over at the first colour. The share bar and
// the legend dots both index this list by i modulo its size, so each segment matches its legend
// row.
const QList<QColor> kSharePalette{QColor(0x25, 0x63, 0xEB), QColor(0x22, 0xC5, 0x5E), QColor(0xF5, 0x9E, 0x0B),
                                  QColor(0x8B, 0x5C, 0xF6), QColor(0xEC, 0x48, 0x99), QColor(0x06, 0xB6, 0xD4)};

// Material Icons codepoints of the glyphs this page uses beyond the kit's table.
constexpr ui::Glyph kBalanceGlyph(char32_t(0xeaf6));
constexpr ui::Glyph kTrendDownGlyph(char32_t(0xe8e3));
constexpr ui::Glyph kTrendUpGlyph(char32_t(0xe8e5));
constexpr ui::Glyph kCalendarGlyph(char32_t(0xe878));
constexpr ui::Glyph kOfferGlyph(char32_t(0xe54e));
constexpr ui::Glyph kSellGlyph(char32_t(0xf05b));

// Blends channel by channel and rounds. t = 0 gives from, t = 1 gives to, and at t = 0.3 a channel
// going from 100 to 0 becomes 70. Alpha is not blended, so the result is opaque.
QColor mixColors(const QColor& from, const QColor& to, double t) {
    auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 sales".
QString plural(qint64 count, const char* one, const char* many) {
    return QString::number(count) + u' ' + QLatin1StringView(count == 1 ? one : many);
}

// Returns everything before the first space. A name with no space comes back whole; one that
// starts with a space gives an empty string.
QString firstWord(const QString& name) {
    const int blank = int(name.indexOf(u' '));
    return blank < 0 ? name : name.left(blank);
}

// Upper-cases only the first character and leaves the rest as given.
QString capitalised(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

QString timeOfDay(const QDateTime& moment) { return kit::format::date(moment, u"h:mm a"); }

QLabel* styledLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent = nullptr) {
    auto* label = kit::ui::plainLabel(text, parent);
    ui::setTextStyle(label, size, weight, color);
    return label;
}

// Secondary-coloured body text that wraps, used for the empty-section messages.
QLabel* mutedLine(const QString& text) {
    auto* label = styledLabel(text, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
    label->setWordWrap(true);
    return label;
}

// Stacks the widgets in a column with no margins; adding them to the layout makes them children of
// the new box.
QWidget* columnOf(const QList<QWidget*>& widgets, int spacing) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets) layout->addWidget(w);
    return box;
}

struct ApprovalLook {
    ui::Glyph icon;
    QColor color;
};

// Maps an approval's icon word to a glyph and a colour. Any word not listed, the empty word
// included, falls back to the pending-actions glyph in kAmber.
ApprovalLook approvalLook(const QString& word) {
    if (word == u"x-circle") return {kit::ui::Icon::Cancel, kRed};
    if (word == u"return") return {kit::ui::Icon::AssignmentReturn, kOrange};
    if (word == u"wifi-off") return {kit::ui::Icon::WifiOff, kViolet};
    if (word == u"scale") return {kBalanceGlyph, kBlue};
    if (word == u"truck") return {kit::ui::Icon::LocalShipping, kTeal};
    return {kit::ui::Icon::PendingActions, kAmber};
}

// A filled circle of a colour, `side` pixels across.
QPixmap dotPixmap(const QColor& color, int side, qreal dpr) {
    // The pixmap is side × dpr device pixels with its ratio set, so it lays out at side logical
    // pixels and stays sharp. Side 8 at dpr 2 is 16 × 16 pixels.
    QPixmap dot(QSize(side, side) * dpr);
    dot.setDevicePixelRatio(dpr);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, side, side));
    return dot;
}

// Up to 24 bars on the bottom of a strip, white at 80 %, their heights read as values by assistive
// technology.
class MiniBars : public QWidget {
public:
    // The fractions come from miniBarFractions. The strip is kBarsHeight tall with bars and
    // kEmptyBarsHeight without.
    explicit MiniBars(const QList<double>& amounts) : fractions_(miniBarFractions(amounts)) {
        setObjectName(QStringLiteral("heroBars"));
        setFixedHeight(fractions_.isEmpty() ? kEmptyBarsHeight : kBarsHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QStringList values;
        // The description lists the same last kMaxBars amounts the bars draw, so what is read
        // aloud matches what is shown.
        const auto shown = amounts.mid(std::max<qsizetype>(0, amounts.size() - kMaxBars));
        for (double v : shown) values << kit::format::number(v, u"#,##0.##");
        setAccessibleDescription(values.join(QStringLiteral(", ")));
        kit::ui::setAccessibleRole(this, QAccessible::Graphic);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (fractions_.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Each bar gets an equal slot, starts 2 px into it and is slot minus 4 wide, never under 1
        // px. A 240 px strip with 24 bars has 10 px slots and 6 px bars at x = 2, 12, 22 and so
        // on. Bars stand on the bottom edge.
        const qreal slot = width() / qreal(fractions_.size());
        for (qsizetype i = 0; i < fractions_.size(); ++i) {
            const qreal h = fractions_.at(i) * height();
            const QRectF bar(i * slot + 2, height() - h, std::max<qreal>(1, slot - 4), h);
            // The corner radius is at most 3 px and never more than half the bar's width or
            // height, so thin or short bars still get a valid rounded shape.
            const qreal r = std::min({3.0, bar.width() / 2, bar.height() / 2});
            QPainterPath shape;
            shape.addRoundedRect(bar, r, r);
            p.fillPath(shape, ui::withOpacity(kHeroInk, 0.8));
        }
    }

private:
    QList<double> fractions_;
};

// The large coloured card: shaded from the primary colour toward a very dark blue, white text.
class HeroCard : public QWidget {
public:
    // Stacks the title, the value, then one extra line: the change against the previous period
    // when given, otherwise the note. The mini bars and the caption follow. A badge passed in is
    // reparented to the card and set at the top right.
    HeroCard(const QString& title, const QString& value, std::optional<double> change, const QString& previousLabel,
             const std::optional<QString>& note, const QList<double>& bars, const QString& caption, QWidget* badge) {
        setObjectName(QStringLiteral("heroCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 18, 20, 16);
        layout->setSpacing(0);

        auto* top = new QHBoxLayout;
        top->setSpacing(12);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(4);
        auto* titleLabel = styledLabel(title, 13, QFont::DemiBold, ui::withOpacity(kHeroInk, 0.8), this);
        titleLabel->setObjectName(QStringLiteral("heroTitle"));
        titles->addWidget(titleLabel);
        auto* valueLabel = new FitLabel(value, this);
        valueLabel->setObjectName(QStringLiteral("heroValue"));
        ui::setTextStyle(valueLabel, 30, QFont::ExtraBold, kHeroInk);
        titles->addWidget(valueLabel);
        if (change) {
            QString text = money::formatChange(*change);
            if (!previousLabel.isEmpty()) text += QStringLiteral(" vs ") + previousLabel;
            // A change of zero or more uses kUpOnHero and a fall uses kDownOnHero; a note always
            // uses kUpOnHero.
            auto* line = styledLabel(text, 13, QFont::DemiBold, *change >= 0 ? kUpOnHero : kDownOnHero, this);
            line->setObjectName(QStringLiteral("heroChange"));
            titles->addWidget(line);
        } else if (note) {
            auto* line = styledLabel(*note, 13, QFont::DemiBold, kUpOnHero, this);
            line->setObjectName(QStringLiteral("heroNote"));
            titles->addWidget(line);
        }
        top->addLayout(titles, 1);
        if (badge) {
            badge->setParent(this);
            top->addWidget(badge, 0, Qt::AlignTop);
        }
        layout->addLayout(top);
        layout->addSpacing(14);
        layout->addWidget(new MiniBars(bars));
        layout->addSpacing(8);
        auto* captionLabel = styledLabel(caption, 12, QFont::Normal, ui::withOpacity(kHeroInk, 0.6), this);
        captionLabel->setObjectName(QStringLiteral("heroCaption"));
        layout->addWidget(captionLabel);
    }

protected:
    // Paints a diagonal gradient inside a kHeroRadius rounded rectangle. It runs from the theme's
    // primary colour at the top left to a mix 30 % of the way toward kHeroShade at the bottom
    // right. The primary colour is read on every paint, so the card follows theme changes.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = ui::currentTheme().scheme.primary;
        QLinearGradient shade(rect().topLeft(), rect().bottomRight());
        shade.setColorAt(0, primary);
        shade.setColorAt(1, mixColors(primary, kHeroShade, 0.3));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kHeroRadius, kHeroRadius);
        p.fillPath(shape, shade);
    }
};

// "Sales open" with a green dot, or "Sales closed" with a clock-and-lock sign, on the hero card.
class StatusBadge : public QWidget {
public:
    // An open badge shows an 8 px kOpenDot dot, a closed one the lock-clock icon. Both pixmaps use
    // the device pixel ratio known when the badge is made.
    explicit StatusBadge(bool open) {
        setObjectName(QStringLiteral("salesStatus"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 5, 12, 5);
        layout->setSpacing(6);
        auto* mark = new QLabel(this);
        if (open) {
            mark->setPixmap(dotPixmap(kOpenDot, 8, devicePixelRatioF()));
        } else {
            mark->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::LockClock, kHeroInk, 14, devicePixelRatioF()));
        }
        layout->addWidget(mark);
        auto* text = styledLabel(open ? QStringLiteral("Sales open") : QStringLiteral("Sales closed"), 12, QFont::DemiBold,
                                 kHeroInk, this);
        layout->addWidget(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius of half the height makes both ends fully round.
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(shape, ui::withOpacity(kHeroInk, 0.16));
    }
};

// The branches' shares of the sales as one rounded bar of coloured segments.
class ShareBar : public QWidget {
public:
    // Holds the per-mille widths from shareFlex, not the raw sales.
    explicit ShareBar(const QList<double>& sales) : flex_(shareFlex(sales)) {
        setObjectName(QStringLiteral("shareBar"));
        setFixedHeight(kShareBarHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        int total = 0;
        for (int f : flex_) total += f;
        // With no positive share, the bar shows as one empty track in the theme's
        // surfaceContainerHighest colour.
        if (total <= 0) {
            p.fillPath(shape, ui::currentTheme().scheme.surfaceContainerHighest);
            return;
        }
        // The segments are plain rectangles clipped to the rounded shape, so only the outer ends
        // are round. They go left to right; a zero entry is skipped but still uses up its colour
        // index.
        p.setClipPath(shape);
        qreal x = 0;
        for (qsizetype i = 0; i < flex_.size(); ++i) {
            if (flex_.at(i) <= 0) continue;
            // Flex values [750, 250] on a 200 px bar give segments of 150 px and 50 px.
            const qreal w = width() * flex_.at(i) / qreal(total);
            p.fillRect(QRectF(x, 0, w, height()), kSharePalette.at(i % kSharePalette.size()));
            x += w;
        }
    }

private:
    QList<int> flex_;
};

// The legend mark of a branch.
QLabel* dotLabel(const QColor& color, qreal dpr) {
    auto* label = new QLabel;
    label->setPixmap(dotPixmap(color, 10, dpr));
    label->setFixedSize(10, 10);
    return label;
}

// The notifications button with the unread count in a red pill on its corner.
class NotificationsButton : public QToolButton {
public:
    // The unread count is fixed when the button is made; a new count arrives with a new button on
    // the next redraw.
    explicit NotificationsButton(qint64 unread) : unread_(unread) {
        setObjectName(QStringLiteral("notificationsButton"));
        setAccessibleName(QStringLiteral("Notifications"));
        setToolTip(QStringLiteral("Notifications"));
        if (unread_ > 0) setAccessibleDescription(QStringLiteral("%1 unread").arg(unread_));
        setIcon(kit::ui::icon(kit::ui::Icon::Notifications, ui::currentTheme().scheme.onSurface, 24));
        setIconSize(QSize(24, 24));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }
    bool badgeShown() const { return unread_ > 0; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        if (unread_ <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        // Counts above 99 read "99+". The pill is the text width plus 8, but at least 16 px, and
        // sits 2 px from the right edge and 4 px from the top.
        const QString text = unread_ > 99 ? QStringLiteral("99+") : QString::number(unread_);
        const qreal w = std::max<qreal>(16, QFontMetricsF(f).horizontalAdvance(text) + 8);
        const QRectF pill(width() - w - 2, 4, w, 16);
        QPainterPath shape;
        shape.addRoundedRect(pill, 8, 8);
        p.fillPath(shape, MenuTile::kBadgeColor);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text);
    }

private:
    qint64 unread_;
};

// A 44 × 44 auto-raised icon button whose accessible name doubles as its tooltip. The icon takes
// the onSurface colour current when the button is made.
QToolButton* headerButton(ui::Glyph glyph, const QString& name) {
    auto* button = new QToolButton;
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setIcon(kit::ui::icon(glyph.codepoint, ui::currentTheme().scheme.onSurface, 24));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(44, 44);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

// salesRep breaks out of the switch, so it, and any value not listed, reads "Sales Rep".
QString roleName(AppRole role) {
    switch (role) {
    case AppRole::owner: return QStringLiteral("CEO / Owner");
    case AppRole::manager: return QStringLiteral("Manager");
    case AppRole::salesRep: break;
    }
    return QStringLiteral("Sales Rep");
}

// True when one of the tabs has exactly this path.
bool hasTab(const QList<HomeTab>& tabs, const QString& path) {
    return std::any_of(tabs.begin(), tabs.end(), [&](const HomeTab& t) { return t.path == path; });
}

// statColumns picks the column count from the grid's width; the gaps are 10 px.
QWidget* statGrid(const QList<QWidget*>& cards) {
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("statGrid"));
    auto* layout = new dashboard_parts::ColumnGrid(grid, statColumns, 10);
    for (QWidget* card : cards) layout->addWidget(card);
    return grid;
}

// A row of the money position: a badge, a title with an optional second line, an amount.
QWidget* moneyRow(ui::Glyph icon, const QColor& color, const QString& title, const std::optional<QString>& second,
                  const QString& amount, std::function<void()> onTap) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("moneyRow"));
    // onTap goes to the surface that fills the row; callers pass an empty function for rows that
    // do nothing when tapped.
    QWidget* surface = ui::fillWithSurface(row, std::move(onTap));
    ui::styleSurface(surface, 12, QColor(), QColor());
    auto* layout = new QHBoxLayout(surface);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    layout->addWidget(new IconBadge(icon, color, 36, surface), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new kit::ui::ElidedLabel(title, 1, surface);
    ui::setTextStyle(titleLabel, ui::kBodyTextSize, QFont::DemiBold, ui::currentTheme().scheme.onSurface);
    texts->addWidget(titleLabel);
    if (second) texts->addWidget(styledLabel(*second, 12, QFont::Normal, ui::secondaryTextColor(), surface));
    layout->addLayout(texts, 1);
    layout->setAlignment(texts, Qt::AlignVCenter);
    layout->addWidget(styledLabel(amount, ui::kBodyTextSize, QFont::Bold, ui::currentTheme().scheme.onSurface, surface), 0,
                      Qt::AlignVCenter);
    return row;
}

}  // namespace

// What the page's parts can do: the screen fills these in.
struct PageActions {
    // DashboardScreen::actions() fills these in fresh for each page. The parts copy the callbacks
    // they need into their widgets, so the struct itself is never kept.
    std::function<void(const QString&)> go;
    std::function<void()> openNotifications;
    std::function<void()> switchBranch;
    std::function<void()> openOwingCustomers;
    std::function<void(qint64)> openSale;
    std::function<void(const QString&)> choosePeriod;
    // std::nullopt stands for all branches.
    std::function<void(std::optional<qint64>)> chooseBranch;
};

namespace {

// Lays out the avatar, a greeting with the first word of the user's name, and a role and place
// line, then the branch switch and the bell. The place is the active branch's name, or the
// business name when no branch is active.
QWidget* header(const Session& session, qint64 unread, const PageActions& act) {
    const auto& t = ui::currentTheme();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("dashboardHeader"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);
    layout->addWidget(new InitialsAvatar(session.user.initials(), 22, row), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* welcome = styledLabel(QStringLiteral("WELCOME BACK"), 11, QFont::DemiBold, ui::secondaryTextColor(), row);
    QFont spaced = welcome->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    welcome->setFont(spaced);
    texts->addWidget(welcome);
    auto* name = styledLabel(firstWord(session.user.name), 22, QFont::ExtraBold, t.scheme.onSurface, row);
    name->setObjectName(QStringLiteral("greetingName"));
    texts->addWidget(name);
    const Branch* branch = session.branch();
    const QString place = branch ? branch->name : session.business.name;
    auto* roleLine = new kit::ui::ElidedLabel(roleName(roles::roleOf(session)) + QStringLiteral(" \u00B7 ") + place, 1, row);
    roleLine->setObjectName(QStringLiteral("roleLine"));
    ui::setTextStyle(roleLine, 13, QFont::Normal, ui::secondaryTextColor());
    texts->addWidget(roleLine);
    layout->addLayout(texts, 1);

    // The switch button appears only when the session has two or more branches.
    if (session.branches.size() >= 2) {
        auto* swap = headerButton(kit::ui::Icon::SwapHoriz, QStringLiteral("Switch branch"));
        swap->setParent(row);
        swap->setObjectName(QStringLiteral("switchBranchButton"));
        QObject::connect(swap, &QToolButton::clicked, row, act.switchBranch);
        layout->addWidget(swap, 0, Qt::AlignVCenter);
    }
    auto* bell = new NotificationsButton(unread);
    bell->setParent(row);
    QObject::connect(bell, &QToolButton::clicked, row, act.openNotifications);
    layout->addWidget(bell, 0, Qt::AlignVCenter);
    return row;
}

// One pill per period the data offers, in its order; the pill whose key equals the query's period
// is selected.
QWidget* periodPills(const DashboardData& data, const DashboardQuery& query, const PageActions& act) {
    auto* row = new dashboard_parts::PillRow;
    row->setObjectName(QStringLiteral("periodPills"));
    row->setAccessibleName(QStringLiteral("Period"));
    for (const auto& [key, label] : data.periods) {
        row->addPill(label, key == query.period, [choose = act.choosePeriod, key = key] { choose(key); });
    }
    return row;
}

// "All branches" is selected when the query has no branch id. Each branch pill carries its own id
// and is selected when it matches.
QWidget* branchPills(const Session& session, const DashboardQuery& query, const PageActions& act) {
    auto* row = new dashboard_parts::PillRow;
    row->setObjectName(QStringLiteral("branchPills"));
    row->setAccessibleName(QStringLiteral("Branch"));
    row->addPill(QStringLiteral("All branches"), !query.branchId, [choose = act.chooseBranch] { choose(std::nullopt); });
    for (const Branch& branch : session.branches) {
        const qint64 id = branch.id;
        row->addPill(branch.name, query.branchId == id, [choose = act.chooseBranch, id] { choose(id); });
    }
    return row;
}

// canOpen tells whether the user has the approvals tab; without it the card has no Open link.
QWidget* attention(const Overview& overview, bool canOpen, const PageActions& act) {
    auto openInbox = [go = act.go] { go(QStringLiteral("/approvals")); };
    QList<QWidget*> tiles;
    // Counts are clamped into int range for the tile, so a negative count shows 0 and one beyond
    // the int maximum shows that maximum.
    for (const Approval& approval : overview.approvals) {
        const auto look = approvalLook(approval.icon);
        // Without the inbox a tap does nothing.
        tiles << new MenuTile(look.icon, look.color, capitalised(approval.label), std::nullopt,
                              int(std::clamp<qint64>(approval.count, 0, std::numeric_limits<int>::max())), false,
                              canOpen ? std::function<void()>(openInbox) : std::function<void()>([] {}));
    }
    auto* card = canOpen ? new SectionCard(QStringLiteral("Needs your attention"), QStringLiteral("Open"), openInbox,
                                           columnOf(tiles, 4))
                         : new SectionCard(QStringLiteral("Needs your attention"), std::nullopt, {}, columnOf(tiles, 4));
    card->setObjectName(QStringLiteral("attentionCard"));
    return card;
}

// Sums the sales for the percentages, draws the share bar, then adds one legend row per label:
// dot, name, amount and share.
QWidget* branchShare(const Series& branches, const Money& money, qreal dpr) {
    const auto& t = ui::currentTheme();
    double total = 0;
    for (double v : branches.sales) total += v;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new ShareBar(branches.sales));
    layout->addSpacing(4);
    for (qsizetype i = 0; i < branches.labels.size(); ++i) {
        // A label without an amount at its position counts as no sales.
        const double sales = i < branches.sales.size() ? branches.sales.at(i) : 0;
        const QColor color = kSharePalette.at(i % kSharePalette.size());
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("shareRow"));
        line->setProperty("color", color);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* dot = dotLabel(color, dpr);
        dot->setParent(line);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        auto* name = new kit::ui::ElidedLabel(branches.labels.at(i), 1, line);
        ui::setTextStyle(name, ui::kBodyTextSize, QFont::Normal, t.scheme.onSurface);
        row->addWidget(name, 1);
        row->addWidget(styledLabel(money(sales), ui::kBodyTextSize, QFont::Bold, t.scheme.onSurface, line));
        // Percent of the summed sales: 300 of a total of 400 reads "75%".
        auto* share = styledLabel(sharePercent(sales, total), 12, QFont::DemiBold, ui::secondaryTextColor(), line);
        share->setObjectName(QStringLiteral("sharePercent"));
        // A minimum width with right alignment keeps the percentages in one column across rows.
        share->setMinimumWidth(40);
        share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(share);
        layout->addWidget(line);
    }
    auto* card = new SectionCard(QStringLiteral("Branch share"), std::nullopt, {}, content);
    card->setObjectName(QStringLiteral("branchShareCard"));
    return card;
}

// Lists the rows in the given order, numbered from 1. With no rows, a muted message stands in
// their place, and the object name tells the staff card from the best sellers card.
QWidget* ranked(const QString& title, const QList<RankedRow>& rows, const Money& money, bool staff) {
    const auto& t = ui::currentTheme();
    QWidget* content = nullptr;
    if (rows.isEmpty()) {
        content = mutedLine(QStringLiteral("No sales yet in this period."));
    } else {
        QList<QWidget*> lines;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const RankedRow& r = rows.at(i);
            QString sub;
            if (staff) {
                // A staff count is cut to a whole number of sales: 2.9 reads "2 sales" and 1 reads
                // "1 sale". Product counts keep their quantity form and read "sold".
                const double whole = std::trunc(r.count);
                sub = QString::number(qint64(whole)) + (whole == 1 ? QStringLiteral(" sale") : QStringLiteral(" sales"));
            } else {
                sub = money::formatQuantity(r.count) + QStringLiteral(" sold");
            }
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("rankedRow"));
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            auto* place = styledLabel(QString::number(i + 1), ui::kBodyTextSize, QFont::ExtraBold, t.scheme.onSurface, line);
            place->setFixedWidth(24);
            row->addWidget(place, 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* name = new kit::ui::ElidedLabel(r.name, 1, line);
            name->setObjectName(QStringLiteral("rankedName"));
            ui::setTextStyle(name, ui::kBodyTextSize, QFont::DemiBold, t.scheme.onSurface);
            texts->addWidget(name);
            auto* subLabel = styledLabel(sub, 12, QFont::Normal, ui::secondaryTextColor(), line);
            subLabel->setObjectName(QStringLiteral("rankedSub"));
            texts->addWidget(subLabel);
            row->addLayout(texts, 1);
            row->addWidget(styledLabel(money(r.sales), ui::kBodyTextSize, QFont::Bold, t.scheme.onSurface, line));
            lines << line;
        }
        content = columnOf(lines, 12);
    }
    auto* card = new SectionCard(title, std::nullopt, {}, content);
    card->setObjectName(staff ? QStringLiteral("staffCard") : QStringLiteral("bestSellersCard"));
    return card;
}

// "Customers owe you" always shows and is the only tappable row; it carries the customer count
// only when at least one customer owes. Supplier debt and the two stock values show only when
// present.
QWidget* moneyPosition(const Overview& overview, const Money& money, const PageActions& act) {
    QList<QWidget*> rows;
    const std::optional<QString> owing =
        overview.customers >= 1 ? std::optional(plural(overview.customers, "customer", "customers")) : std::nullopt;
    rows << moneyRow(kit::ui::Icon::People, kGreen, QStringLiteral("Customers owe you"), owing, money(overview.customersOwe),
                     act.openOwingCustomers);
    if (overview.owedToSuppliers)
        rows << moneyRow(kit::ui::Icon::LocalShipping, kRed, QStringLiteral("You owe suppliers"), std::nullopt,
                         money(*overview.owedToSuppliers), {});
    if (overview.stockCost)
        rows << moneyRow(kit::ui::Icon::Inventory2, kTeal, QStringLiteral("Stock at cost"), std::nullopt,
                         money(*overview.stockCost), {});
    if (overview.stockSelling)
        rows << moneyRow(kSellGlyph, kViolet, QStringLiteral("Stock at selling price"), std::nullopt,
                         money(*overview.stockSelling), {});
    auto* card = new SectionCard(QStringLiteral("Money position"), std::nullopt, {}, columnOf(rows, 2));
    card->setObjectName(QStringLiteral("moneyPositionCard"));
    return card;
}

// Requires data.overview. Adds the period pills, the branch pills (executive level with two or
// more branches only), the net sales hero card with its trend, the stat grid, and then the cards
// the data has content for.
void addOverview(QVBoxLayout* column, const Session& session, const DashboardData& data, const DashboardQuery& query,
                 const Money& money, const PageActions& act, qreal dpr) {
    const Overview& overview = *data.overview;
    const Headline& headline = overview.headline;
    const AppRole role = roles::roleOf(session);
    const auto tabs = roles::tabsFor(&session);

    column->addWidget(periodPills(data, query, act));
    column->addSpacing(12);
    if (data.level == u"executive" && session.branches.size() >= 2) {
        column->addWidget(branchPills(session, query, act));
        column->addSpacing(12);
    }

    column->addWidget(new HeroCard(QStringLiteral("Net sales \u00B7 ") + overview.label, money(headline.netSales),
                                   headline.changeSales, headline.previousLabel, std::nullopt, overview.trend,
                                   QStringLiteral("Last 30 days"), nullptr));
    column->addSpacing(kSectionGap);

    // An absent change stays absent in both helpers, so those cards show no change line.
    auto change = [](const std::optional<double>& c) { return c ? std::optional(money::formatChange(*c)) : std::nullopt; };
    auto rose = [](const std::optional<double>& c) { return c ? std::optional(*c >= 0) : std::nullopt; };
    QList<QWidget*> cards;
    cards << new StatCard(kit::ui::Icon::ReceiptLong, kBlue, QStringLiteral("Orders"), QString::number(headline.orders),
                          change(headline.changeOrders), rose(headline.changeOrders));
    cards << new StatCard(kit::ui::Icon::Payments, kViolet, QStringLiteral("Average sale"), money(headline.average));
    // Gross profit, when present, takes the place of Discounts.
    if (!headline.profit) {
        cards << new StatCard(kOfferGlyph, kAmber, QStringLiteral("Discounts"), money(headline.discounts));
    } else {
        cards << new StatCard(kTrendUpGlyph, kGreen, QStringLiteral("Gross profit"), money(*headline.profit),
                              change(headline.changeProfit), rose(headline.changeProfit));
    }
    // Only owners get Expenses, Net profit and Returns. Net profit turns kRed below zero.
    if (role == AppRole::owner) {
        if (headline.expenses)
            cards << new StatCard(kit::ui::Icon::AccountBalanceWallet, kOrange, QStringLiteral("Expenses"), money(*headline.expenses));
        if (headline.netProfit)
            cards << new StatCard(kit::ui::Icon::Savings, *headline.netProfit >= 0 ? kTeal : kRed, QStringLiteral("Net profit"),
                                  money(*headline.netProfit));
        cards << new StatCard(kit::ui::Icon::AssignmentReturn, kPink, QStringLiteral("Returns"), money(headline.returns));
    }
    column->addWidget(statGrid(cards));
    column->addSpacing(kSectionGap);

    // The attention card appears only when approvals are waiting, and it links to the inbox only
    // for users with the approvals tab.
    if (!overview.approvals.isEmpty())
        column->addWidget(attention(overview, hasTab(tabs, QStringLiteral("/approvals")), act));
    // Branch share needs at least two branch labels.
    if (overview.branches && !overview.branches->isEmpty() && overview.branches->labels.size() >= 2)
        column->addWidget(branchShare(*overview.branches, money, dpr));
    column->addWidget(ranked(QStringLiteral("Best sellers"), overview.topProducts, money, false));
    // Owners see the staff ranking as "Top staff", everyone else as "Your team".
    if (!overview.staff.isEmpty())
        column->addWidget(ranked(role == AppRole::owner ? QStringLiteral("Top staff") : QStringLiteral("Your team"),
                                 overview.staff, money, true));
    column->addWidget(moneyPosition(overview, money, act));
}

// Requires data.mySales. With alone true (no overview), the day gets its own hero card and stat
// grid above the list, and the list card is titled "Recent activity". With an overview, only the
// list shows, titled "My sales today".
void addMyDay(QVBoxLayout* column, const DashboardData& data, const Money& money, bool alone, const PageActions& act) {
    const MySales& mine = *data.mySales;
    // With no sales the average is 0 rather than a division by zero; 3 sales totalling 90 give 30.
    const double average = mine.count == 0 ? 0 : mine.total / double(mine.count);
    if (alone) {
        QString note = plural(mine.count, "sale", "sales");
        // When the shift knows when it opened, the note reads e.g. "4 sales · open since 9:05 AM".
        if (data.shift && data.shift->openedAt) note += QStringLiteral(" \u00B7 open since ") + timeOfDay(*data.shift->openedAt);
        const QList<double> hourly = data.hourly ? data.hourly->sales : QList<double>();
        // The badge reads open whenever a shift is present; the hourly bars are empty without
        // hourly data.
        column->addWidget(new HeroCard(QStringLiteral("My sales today"), money(mine.total), std::nullopt, QString(), note,
                                       hourly, QStringLiteral("Sales by hour"), new StatusBadge(data.shift.has_value())));
        column->addSpacing(kSectionGap);
        QList<QWidget*> cards;
        cards << new StatCard(kit::ui::Icon::ReceiptLong, kBlue, QStringLiteral("Sales"), QString::number(mine.count));
        cards << new StatCard(kit::ui::Icon::Payments, kViolet, QStringLiteral("Average sale"), money(average));
        // Without a shift the float shows a dash; the card taps through to /pos either way.
        cards << new StatCard(kit::ui::Icon::PointOfSale, kTeal, QStringLiteral("Opening float"),
                              data.shift ? money(data.shift->openingFloat) : QStringLiteral("\u2014"), std::nullopt,
                              std::nullopt, [go = act.go] { go(QStringLiteral("/pos")); });
        column->addWidget(statGrid(cards));
        column->addSpacing(kSectionGap);
    }

    QWidget* content = nullptr;
    if (mine.recent.isEmpty()) {
        content = mutedLine(QStringLiteral("Your sales will show here as you sell."));
    } else {
        QList<QWidget*> tiles;
        for (const RecentSale& sale : mine.recent) {
            QString subtitle = sale.receiptNumber;
            if (sale.soldAt) subtitle += QStringLiteral(" \u00B7 ") + timeOfDay(*sale.soldAt);
            // Each tile captures its own sale id and opens that sale's detail page.
            const qint64 id = sale.id;
            tiles << new ActivityTile(kit::ui::Icon::Receipt, sale.customer.value_or(QStringLiteral("Walk-in sale")), subtitle,
                                      QStringLiteral("+") + money(sale.total), std::nullopt, true,
                                      [openSale = act.openSale, id] { openSale(id); });
        }
        content = columnOf(tiles, 4);
    }
    auto* card = new SectionCard(alone ? QStringLiteral("Recent activity") : QStringLiteral("My sales today"), std::nullopt,
                                 {}, content);
    card->setObjectName(QStringLiteral("myDayCard"));
    column->addWidget(card);
}

// Puts the low-stock items first, then the expiring ones, in a single column.
QWidget* stockAlerts(const InventoryAlerts& alerts, bool canViewAll, const PageActions& act) {
    QList<QWidget*> tiles;
    for (const StockAlert& item : alerts.low) {
        // Quantity and unit are joined and trimmed, so a missing unit leaves no trailing space.
        const QString amount = (money::formatQuantity(item.quantity) + u' ' + item.unit.value_or(QString())).trimmed();
        // A quantity above zero counts as running low; zero or less is out of stock.
        if (item.quantity > 0) {
            QString subtitle = QStringLiteral("Running low");
            if (item.sku && !item.sku->isEmpty()) subtitle += QStringLiteral(" \u00B7 ") + *item.sku;
            tiles << new ActivityTile(kTrendDownGlyph, item.name, subtitle, amount, std::nullopt, false);
        } else {
            tiles << new ActivityTile(kit::ui::Icon::RemoveShoppingCart, item.name, QStringLiteral("Out of stock"), amount, std::nullopt, false);
        }
    }
    for (const StockAlert& item : alerts.expiring) {
        // A missing or empty batch reads as a dash.
        const QString batch = item.batch && !item.batch->isEmpty() ? *item.batch : QStringLiteral("\u2014");
        const QString subtitle = QStringLiteral("Batch ") + batch + QStringLiteral(" \u00B7 ") +
                                 money::formatQuantity(item.quantity) + QStringLiteral(" left");
        std::optional<QString> date;
        std::optional<QString> note;
        // Without an expiry date, the tile shows neither a date nor the word "expires".
        if (item.expiryDate) {
            date = kit::format::date(*item.expiryDate, u"d MMM");
            note = QStringLiteral("expires");
        }
        tiles << new ActivityTile(kCalendarGlyph, item.name, subtitle, date, note, std::nullopt);
    }
    // The "View all" link appears only for users with the stock tab.
    auto* card = canViewAll ? new SectionCard(QStringLiteral("Stock alerts"), QStringLiteral("View all"),
                                              [go = act.go] { go(QStringLiteral("/stock")); }, columnOf(tiles, 4))
                            : new SectionCard(QStringLiteral("Stock alerts"), std::nullopt, {}, columnOf(tiles, 4));
    card->setObjectName(QStringLiteral("stockAlertsCard"));
    return card;
}

// The header and every section the answer has parts for.
void addBody(QVBoxLayout* column, const Session& session, const DashboardData& data, const DashboardQuery& query,
             qint64 unread, const PageActions& act, qreal dpr) {
    // One Money, built from the business's currency symbol, serves every section.
    const Money money(session.business.currencySymbol);
    column->addWidget(header(session, unread, act));
    if (data.overview) addOverview(column, session, data, query, money, act, dpr);
    // The day section counts as alone exactly when no overview came.
    if (data.mySales) addMyDay(column, data, money, !data.overview, act);
    // Stock alerts appear only when the inventory part is present and not empty.
    if (data.inventory && !data.inventory->isEmpty())
        column->addWidget(stockAlerts(*data.inventory, hasTab(roles::tabsFor(&session), QStringLiteral("/stock")), act));
}

}  // namespace

// Keeps the last kMaxBars amounts and scales each against the largest of them, clamped to
// [kMinBarShare, 1]; [0, 50, 100] gives [0.08, 0.5, 1]. When no amount is above zero, every bar
// gets kMinBarShare. An empty list gives an empty list.
QList<double> miniBarFractions(const QList<double>& amounts) {
    const auto shown = amounts.mid(std::max<qsizetype>(0, amounts.size() - kMaxBars));
    double largest = 0;
    for (double v : shown) largest = std::max(largest, v);
    QList<double> out;
    for (double v : shown) out << (largest > 0 ? std::clamp(v / largest, kMinBarShare, 1.0) : kMinBarShare);
    return out;
}

// Columns by width: 720 px and up gives 4, 340 to 719 gives 3, anything narrower gives 2.
int statColumns(int width) {
    if (width >= 720) return 4;
    if (width >= 340) return 3;
    return 2;
}

// Turns sales into per-mille widths for the share bar. The output has one entry per input, so
// indices line up with the legend rows.
QList<int> shareFlex(const QList<double>& sales) {
    double total = 0;
    for (double v : sales) total += v;
    QList<int> out;
    for (double v : sales) {
        // Zero, negative and NaN amounts, or a total that is not positive, get width 0; !(v > 0)
        // is what catches NaN.
        if (total <= 0 || !(v > 0)) {
            out << 0;
            continue;
        }
        // Any positive amount gets at least 1, so a tiny branch keeps a sliver: [10000, 1] gives
        // [1000, 1] rather than [1000, 0].
        out << int(std::clamp<double>(std::round(v / total * 1000), 1, 1000));
    }
    return out;
}

// Shows no decimal places, so 1 of 3 reads "33%". A total that is not positive, NaN included,
// reads "0%".
QString sharePercent(double sales, double total) {
    if (!(total > 0)) return QStringLiteral("0%");
    return kit::format::number(sales / total * 100, u"0") + u'%';
}

}  // namespace dashboard_screen


// ---------------------------------------------------------------------------------------------

DashboardScreen::DashboardScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The whole page scrolls; the refresh control on the scroll area starts pullToRefresh.
    scroll_ = ui::plainScrollArea(this);
    scroll_->setObjectName(QStringLiteral("dashboardScroll"));
    layout->addWidget(scroll_);
    refresh_ = new kit::ui::RefreshControl(scroll_);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, &DashboardScreen::onRefreshRequested);

    ProviderView::Options panel;
    // A failed reload shows the failure page rather than keeping the old figures.
    panel.failedReload = ProviderView::FailedReload::ShowFailure;
    panel.state = [this] {
        // Signed out, the page is empty: nothing to load.
        if (!session()) return LoadState{.loading = false, .hasValue = true, .error = nullptr};
        // When signed in, the dashboard provider's own load state decides what shows.
        LoadState state = LoadState::of(container_, dashboard_provider::dashboardProvider);
        // The old figures stay while a pull turns.
        if (!state.error && refresh_->isRefreshing()) state.loading = false;
        return state;
    };
    panel.content = [this] { return figures(); };
    panel.failure = [this](std::exception_ptr error) { return failure(error); };
    panel.spinner = [this] { return spinner(); };
    // view_ records what is on screen; a signed-out page counts as Empty even though the panel
    // shows content.
    panel.shown = [this](ProviderView::Shows shows, bool) {
        if (!session()) view_ = View::Empty;
        else if (shows == ProviderView::Shows::Content) view_ = View::Figures;
        else if (shows == ProviderView::Shows::Failure) view_ = View::Failed;
        else view_ = View::Loading;
    };
    panel_ = new ProviderView(std::move(panel));
    scroll_->setWidget(panel_);
    panel_->setAutoFillBackground(false);  // setWidget turns it on; the page shows through

    // Drawn now, and again on the turn after any change.
    auto changed = [this](const auto&) { redraw_.request(); };
    kit::listen(this, container_, auth_controller::authProvider, changed);
    kit::listen(this, container_, dashboard_provider::dashboardQueryProvider, changed);
    kit::listen(this, container_, dashboard_provider::dashboardProvider, changed);
    kit::listen(this, container_, notifications_screen::unreadProvider, changed);
    // A theme change needs a rebuild because the parts take theme colours when they are made.
    ui::onThemeChanged(this, [this] { redraw_.request(); });
    // The first draw happens here, without waiting for a change.
    render();
}

// Null when signed out.
const Session* DashboardScreen::session() const { return container_.notifier(auth_controller::authProvider).session(); }

// The callbacks capture this. Pages they open are pushed over this screen. Period and branch
// choices go to the query provider, whose change the listener above turns into a redraw.
dashboard_screen::PageActions DashboardScreen::actions() {
    dashboard_screen::PageActions act;
    act.go = [this](const QString& location) { go(location); };
    act.openNotifications = [this] { open(new NotificationsScreen(container_)); };
    act.switchBranch = [this] { kit::spawn(branch_picker::showBranchPicker(this, container_)); };
    act.openOwingCustomers = [this] { open(new CustomersScreen(container_, true)); };
    act.openSale = [this](qint64 id) { open(new SaleDetailScreen(container_, id)); };
    act.choosePeriod = [this](const QString& key) {
        container_.notifier(dashboard_provider::dashboardQueryProvider).setPeriod(key);
    };
    act.chooseBranch = [this](std::optional<qint64> id) {
        container_.notifier(dashboard_provider::dashboardQueryProvider).setBranch(id);
    };
    return act;
}

// Returns the page and hands its column back through the out-parameter; the sides use
// kPagePadding.
QWidget* DashboardScreen::newPage(QVBoxLayout** column) const {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("dashboardContent"));
    *column = new QVBoxLayout(page);
    (*column)->setContentsMargins(dashboard_screen::kPagePadding, 16, dashboard_screen::kPagePadding, 24);
    (*column)->setSpacing(0);
    return page;
}

// 60 % of the page height, counting the page as at least 400 px tall: 1000 gives 600 and 300 gives
// 240.
int DashboardScreen::boxHeight() const { return int(std::lround(std::max(height(), 400) * 0.6)); }

// Signed out, the page holds only the stretch. Signed in, it reads the unread count, the dashboard
// value and the query as they are now and lays out the body. The dashboard value is dereferenced
// without a check, so this page may only be built when state() reports a value.
QWidget* DashboardScreen::figures() {
    QVBoxLayout* column = nullptr;
    QWidget* page = newPage(&column);
    if (const Session* signedIn = session()) {
        const qint64 unread = qint64(container_.read(notifications_screen::unreadProvider));
        const auto dashboard = container_.read(dashboard_provider::dashboardProvider);
        const auto query = container_.read(dashboard_provider::dashboardQueryProvider);
        dashboard_screen::addBody(column, *signedIn, *dashboard.valueOrNull(), query, unread, actions(), devicePixelRatioF());
    }
    column->addStretch(1);
    return page;
}

// The header stays above the error, so notifications and branch switching remain reachable.
// session() is dereferenced here; while signed out, state() never reports an error.
QWidget* DashboardScreen::failure(std::exception_ptr error) {
    QVBoxLayout* column = nullptr;
    QWidget* page = newPage(&column);
    const qint64 unread = qint64(container_.read(notifications_screen::unreadProvider));
    column->addWidget(dashboard_screen::header(*session(), unread, actions()));
    // Retrying invalidates the dashboard provider.
    auto* failure = new ErrorView(error, [this] { container_.invalidate(dashboard_provider::dashboardProvider); });
    failure->setObjectName(QStringLiteral("dashboardError"));
    failure->setFixedHeight(boxHeight());
    column->addWidget(failure);
    column->addStretch(1);
    return page;
}

// Shows the same header, then a progress ring centred in a box boxHeight() tall.
QWidget* DashboardScreen::spinner() {
    QVBoxLayout* column = nullptr;
    QWidget* page = newPage(&column);
    const qint64 unread = qint64(container_.read(notifications_screen::unreadProvider));
    column->addWidget(dashboard_screen::header(*session(), unread, actions()));
    auto* box = new QWidget;
    box->setFixedHeight(boxHeight());
    auto* centre = new QVBoxLayout(box);
    auto* ring = new kit::ui::ProgressRing(box);
    ring->setObjectName(QStringLiteral("dashboardSpinner"));
    ring->setAccessibleName(QStringLiteral("Loading"));
    ring->setColor(ui::currentTheme().scheme.primary);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    column->addWidget(box);
    column->addStretch(1);
    return page;
}

void DashboardScreen::render() {
    // Back to where the user was once the new page has its height.
    const int scrolledTo = scroll_->verticalScrollBar()->value();
    panel_->redraw();
    QMetaObject::invokeMethod(
        scroll_, [bar = scroll_->verticalScrollBar(), scrolledTo] { bar->setValue(scrolledTo); }, Qt::QueuedConnection);
}

void DashboardScreen::onRefreshRequested() { kit::spawn(pullToRefresh()); }

// Refreshes the session first when it came from a cache, and refreshes the dashboard only if that
// succeeds. In both cases the spinner stops and a redraw is requested before any session error is
// rethrown.
QCoro::Task<> DashboardScreen::pullToRefresh() {
    auto shown = kit::pageGuard(this);
    // The control asks for nothing more while it turns.
    if (refresh_->isRefreshing()) co_return;
    refresh_->setRefreshing(true);
    const auto auth = container_.read(auth_controller::authProvider);
    const bool cached = auth.valueOrNull() && *auth.valueOrNull() && (*auth.valueOrNull())->fromCache;
    kit::Outcome<void> session = kit::Outcome<void>::of(true);
    // A failed session refresh is held in session rather than thrown here.
    if (cached) session = co_await kit::outcomeOf(container_.notifier(auth_controller::authProvider).refresh());
    if (!shown) co_return;
    if (session) {
        // The dashboard holds its failure and the page shows it.
        co_await kit::outcomeOf(container_.refresh(dashboard_provider::dashboardProvider));
        if (!shown) co_return;
    }
    refresh_->setRefreshing(false);
    redraw_.request();
    // Rethrows only a failed session refresh; dashboard errors stay with the provider.
    session.rethrow();
}

void DashboardScreen::go(const QString& location) { container_.read(router::routerProvider)->go(location); }

// Pushes the page without waiting for it to close. With no navigator, nothing has taken the page,
// so it is deleted here.
void DashboardScreen::open(QWidget* page) {
    if (auto* nav = kit::Navigator::of(this)) {
        kit::spawn(nav->push(this, page));
    } else {
        delete page;
    }
}
