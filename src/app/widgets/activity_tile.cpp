/*
 * Shows one row of an activity list: a tinted circle with an icon, a title, an optional subtitle,
 * and an amount with a note at the end. There are two ways to make it. The first constructor
 * creates only the labels its arguments need and fills them once. The second creates every part up
 * front and hides the optional ones, so that showContent can reuse the tile for one record after
 * another. build lays the parts out on the surface. restyle takes its colours from the optional
 * positive flag and the current theme, and it runs again on each theme change and whenever
 * showContent changes that flag.
 */
#include "app/widgets/activity_tile.h"

#include "kit/ui/elided_label.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// The leading circle: the accent at 12 % with the icon in the accent.
class ActivityTile::Circle : public QWidget {
public:
    // The size is fixed at 42×42; paintEvent's 11-pixel inset centres the 20×20 icon (11 + 20 + 11
    // = 42).
    Circle(ui::Glyph icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(42, 42); }
    void setIcon(ui::Glyph icon) {
        // Skips the repaint when the glyph is unchanged, since showContent calls this for every
        // record.
        if (icon == icon_) return;
        icon_ = icon;
        update();
    }
    void setAccent(const QColor& accent) {
        accent_ = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The circle is filled with the accent at 12 % opacity; the icon on top is drawn in the
        // full accent.
        p.setBrush(ui::withOpacity(accent_, 0.12));
        p.drawEllipse(QRectF(rect()));
        const QRectF box(QPointF(11, 11), QSizeF(20, 20));
        kit::ui::paintIcon(p, box, icon_.codepoint, accent_);
    }

private:
    ui::Glyph icon_;
    QColor accent_;
};

ActivityTile::ActivityTile(ui::Glyph icon, const QString& title, const QString& subtitle, std::optional<QString> amountLabel,
                           std::optional<QString> note, std::optional<bool> positive, std::function<void()> onTap,
                           QWidget* parent)
    : QWidget(parent), positive_(positive) {
    // Every part is built inside the surface returned here, and onTap is passed through to it.
    surface_ = ui::fillWithSurface(this, std::move(onTap));
    // A note is only built when there is also an amount, because it sits in the amount's column
    // under it.
    build(icon, !subtitle.isEmpty(), amountLabel.has_value(), amountLabel && note);
    title_->setText(title);
    // subtitle_, amount_ and note_ exist only when build was asked for them, so each one is
    // null-checked before use.
    if (subtitle_) subtitle_->setText(subtitle);
    if (amount_) amount_->setText(*amountLabel);
    if (note_) note_->setText(*note);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

ActivityTile::ActivityTile(bool tappable, QWidget* parent) : QWidget(parent) {
    // A tappable tile uses a TapCard as its surface, which tapTarget can then hand out as a
    // button. Otherwise the surface gets no tap handler.
    if (tappable) {
        surface_ = new kit::ui::TapCard(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(surface_);
    } else {
        surface_ = ui::fillWithSurface(this, {});
    }
    // All optional parts are built so that showContent can use them without null checks. The glyph
    // given here is replaced by the first content shown.
    build(ui::Glyph(char32_t(0)), true, true, true);
    subtitle_->hide();
    amount_->hide();
    note_->hide();
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

void ActivityTile::build(ui::Glyph icon, bool subtitle, bool amount, bool note) {
    auto* row = new QHBoxLayout(surface_);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(0);
    circle_ = new Circle(icon, surface_);
    row->addWidget(circle_, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new kit::ui::ElidedLabel(QString(), 1, surface_);
    title_->setObjectName(QStringLiteral("activityTitle"));
    texts->addWidget(title_);
    if (subtitle) {
        subtitle_ = new kit::ui::ElidedLabel(QString(), 1, surface_);
        subtitle_->setObjectName(QStringLiteral("activitySubtitle"));
        texts->addWidget(subtitle_);
    }
    // A stretch of 1 lets the text column take all the spare width, which keeps the amount column
    // against the right edge.
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignVCenter);

    if (amount) {
        row->addSpacing(12);
        auto* end = new QVBoxLayout;
        end->setSpacing(2);
        amount_ = kit::ui::plainLabel(QString(), surface_);
        amount_->setObjectName(QStringLiteral("activityAmount"));
        amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        end->addWidget(amount_);
        if (note) {
            note_ = kit::ui::plainLabel(QString(), surface_);
            note_->setObjectName(QStringLiteral("activityNote"));
            note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            end->addWidget(note_);
        }
        row->addLayout(end);
        row->setAlignment(end, Qt::AlignVCenter);
    }
}

void ActivityTile::showContent(const Content& content) {
    circle_->setIcon(content.icon);
    title_->setText(content.title);
    subtitle_->setText(content.subtitle);
    subtitle_->setVisible(!content.subtitle.isEmpty());
    // A note is only shown together with an amount. Content with a note but no amount shows
    // neither.
    const QString note = content.amount ? content.note.value_or(QString()) : QString();
    amount_->setText(content.amount.value_or(QString()));
    amount_->setVisible(content.amount.has_value());
    note_->setText(note);
    note_->setVisible(content.amount && content.note);
    // Restyling happens only when the sign changes, because restyle re-applies every label's
    // style.
    if (positive_ != content.positive) {
        positive_ = content.positive;
        restyle();
    }
}

// qobject_cast gives null when the surface is not a TapCard, which is the case for every tile made
// without tapping.
QAbstractButton* ActivityTile::tapTarget() const { return qobject_cast<kit::ui::TapCard*>(surface_); }

QColor ActivityTile::accentColor() const {
    // Unset gives the theme's primary colour, true gives green and false gives red.
    if (!positive_) return ui::currentTheme().scheme.primary;
    return *positive_ ? kPositiveColor : kNegativeColor;
}

// When positive is unset, the amount keeps the normal text colour rather than the primary accent.
QColor ActivityTile::amountColor() const { return positive_ ? accentColor() : ui::currentTheme().scheme.onSurface; }

void ActivityTile::restyle() {
    const auto& t = ui::currentTheme();
    ui::styleSurface(surface_, 12, QColor(), QColor());
    circle_->setAccent(accentColor());
    ui::setTextStyle(title_, ui::kBodyTextSize, QFont::DemiBold, t.scheme.onSurface);
    // These labels are null-checked because the first constructor may not create them.
    if (subtitle_) ui::setTextStyle(subtitle_, 12, QFont::Normal, ui::secondaryTextColor());
    if (amount_) ui::setTextStyle(amount_, ui::kBodyTextSize, QFont::Bold, amountColor());
    if (note_) ui::setTextStyle(note_, 11, QFont::Normal, ui::secondaryTextColor());
}
