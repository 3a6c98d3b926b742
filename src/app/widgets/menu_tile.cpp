/*
 * Builds a menu row once inside a tap card, from left to right: a badge, the title with an
 * optional description, an optional count pill and a trailing arrow. The colours that follow the
 * theme are set in restyle. restyle runs at construction and again on each theme change, so the
 * title, description and arrow pick up a new scheme without the row being rebuilt. The pill paints
 * its own red rounded background beneath the label's text.
 */
#include "app/widgets/menu_tile.h"

#include "app/widgets/icon_badge.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The count in a red pill: white bold text, ends as round as the pill is high.
class Pill : public QLabel {
public:
    Pill(const QString& text, QWidget* parent) : QLabel(parent) {
        kit::ui::setPlainText(this, text);
        setAlignment(Qt::AlignCenter);
        ui::setTextStyle(this, 12, QFont::Bold, Qt::white);
        setContentsMargins(7, 1, 7, 1);
    }
    QSize sizeHint() const override {
        const QSize text = QLabel::sizeHint();
        // The width is at least the height, so a one-digit count is a circle and longer counts
        // stretch into a pill.
        return {std::max(text.width(), text.height()), text.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(MenuTile::kBadgeColor);
            // A radius of half the height makes both ends semicircles.
            const qreal r = height() / 2.0;
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

MenuTile::MenuTile(ui::Glyph icon, const QColor& color, const QString& title, std::optional<QString> description,
                   std::optional<int> badge, bool external, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      arrow_(external ? kit::ui::Icon::OpenInNew : kit::ui::Icon::ChevronRight),
      arrowSize_(external ? 18 : 22) {
    // Always a button, also while the action is still to be given.
    if (!onTap) onTap = [] {};
    card_ = static_cast<kit::ui::TapCard*>(ui::fillWithSurface(this, std::move(onTap)));

    // The row's widgets are laid into the card, not into this widget, so taps anywhere on them
    // reach the card.
    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(0);
    badge_ = new IconBadge(icon, color, 38, card_);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    row->addSpacing(14);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = kit::ui::plainLabel(title, card_);
    title_->setObjectName(QStringLiteral("menuTitle"));
    texts->addWidget(title_);
    if (description) {
        description_ = kit::ui::plainLabel(*description, card_);
        description_->setObjectName(QStringLiteral("menuDescription"));
        description_->setWordWrap(true);
        texts->addWidget(description_);
    }
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignVCenter);

    // The count is shown as given, with no cap: 120 shows as "120".
    if (badge && *badge >= 1) {
        row->addSpacing(8);
        pill_ = new Pill(QString::number(*badge), card_);
        pill_->setObjectName(QStringLiteral("menuBadge"));
        row->addWidget(pill_, 0, Qt::AlignVCenter);
    }

    row->addSpacing(8);
    arrowLabel_ = new QLabel(card_);
    arrowLabel_->setFixedSize(arrowSize_, arrowSize_);
    row->addWidget(arrowLabel_, 0, Qt::AlignVCenter);

    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

void MenuTile::restyle() {
    const auto& t = ui::currentTheme();
    ui::styleSurface(card_, 12, QColor(), QColor());
    ui::setTextStyle(title_, ui::kBodyTextSize, QFont::DemiBold, t.scheme.onSurface);
    if (description_) ui::setTextStyle(description_, 12, QFont::Normal, ui::secondaryTextColor());
    // The arrow is a pixmap drawn at the device pixel ratio with a fixed colour, so it has to be
    // redrawn here to follow the theme.
    arrowLabel_->setPixmap(kit::ui::iconPixmap(arrow_.codepoint, ui::secondaryTextColor(), arrowSize_, devicePixelRatioF()));
}
