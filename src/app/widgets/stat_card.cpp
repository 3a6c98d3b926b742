/*
 * Builds a figure card on the surface from fillWithSurface, which is a tappable card when onTap is
 * set and a plain frame otherwise. The badge, label, value and sub text stack on that surface in
 * this order, with fixed gaps between them. restyle sets the surface and each text's size, weight
 * and colour from the theme in force, and runs again on every theme change. The sub colour depends
 * on up_, which is fixed at construction.
 */
#include "app/widgets/stat_card.h"

#include "app/widgets/fit_label.h"
#include "app/widgets/icon_badge.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/labels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kValueSize = 17;
constexpr int kSmallSize = 12;

}  // namespace

StatCard::StatCard(ui::Glyph icon, const QColor& color, const QString& label, const QString& value,
                   std::optional<QString> sub, std::optional<bool> up, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), up_(up) {
    surface_ = ui::fillWithSurface(this, std::move(onTap));

    auto* layout = new QVBoxLayout(surface_);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(0);
    badge_ = new IconBadge(icon, color, 34, surface_);
    layout->addWidget(badge_, 0, Qt::AlignLeft);
    layout->addSpacing(12);

    label_ = new kit::ui::ElidedLabel(label, 1, surface_);
    label_->setObjectName(QStringLiteral("statLabel"));
    layout->addWidget(label_);
    layout->addSpacing(2);

    value_ = new FitLabel(value, surface_);
    value_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    value_->setObjectName(QStringLiteral("statValue"));
    layout->addWidget(value_);
    layout->addSpacing(2);

    // Without sub text the line stays, empty, so the cards of a row keep one height.
    sub_ = kit::ui::plainLabel(sub.value_or(QString()), surface_);
    sub_->setObjectName(QStringLiteral("statSub"));
    layout->addWidget(sub_);

    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

QColor StatCard::subColor() const {
    // With no direction the sub text takes the muted secondary colour. True and false pick the
    // fixed green and red, which do not follow the theme.
    if (!up_) return ui::secondaryTextColor();
    return *up_ ? kUpColor : kDownColor;
}

void StatCard::restyle() {
    const auto& t = ui::currentTheme();
    ui::styleSurface(surface_, kRadius, ui::cardColor(), ui::thinBorderColor());
    ui::setTextStyle(label_, kSmallSize, QFont::Normal, ui::secondaryTextColor());
    ui::setTextStyle(value_, kValueSize, QFont::ExtraBold, t.scheme.onSurface);
    ui::setTextStyle(sub_, kSmallSize, QFont::DemiBold, subColor());
    // Polishing first applies the style sheet just set, so the font measured next has the new
    // pixel size. A minimum of one line's height keeps an empty sub line from collapsing.
    sub_->ensurePolished();
    sub_->setMinimumHeight(QFontMetrics(sub_->font()).height());
}
