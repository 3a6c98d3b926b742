#include "app/widgets/stat_card.h"

#include "app/widgets/icon_badge.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/labels.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kValueSize = 17;
constexpr int kSmallSize = 12;

// One line of text that keeps its size when it fits and is scaled down as a whole when it does not.
class FittedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box = contentsRect();
        const QFontMetricsF metrics(font());
        const qreal natural = metrics.horizontalAdvance(text());
        const qreal scale = natural > box.width() && natural > 0 ? box.width() / natural : 1.0;
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        p.setFont(font());
        // Scaled about the left end of the line's middle, as a shrunk picture of the text.
        p.translate(box.left(), box.center().y());
        p.scale(scale, scale);
        const qreal baseline = (metrics.ascent() - metrics.descent()) / 2;
        p.drawText(QPointF(0, baseline), text());
    }
};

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

    value_ = new FittedLabel(surface_);
    kit::ui::setPlainText(value_, value);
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
    if (!up_) return ui::secondaryTextColor();
    return *up_ ? kUpColor : kDownColor;
}

void StatCard::restyle() {
    const auto& t = ui::currentTheme();
    ui::styleSurface(surface_, kRadius, ui::cardColor(), ui::thinBorderColor());
    ui::setTextStyle(label_, kSmallSize, QFont::Normal, ui::secondaryTextColor());
    ui::setTextStyle(value_, kValueSize, QFont::ExtraBold, t.scheme.onSurface);
    ui::setTextStyle(sub_, kSmallSize, QFont::DemiBold, subColor());
    sub_->ensurePolished();
    sub_->setMinimumHeight(QFontMetrics(sub_->font()).height());
}
