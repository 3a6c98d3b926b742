/*
 * Keeps the theme in force in a function-local optional and announces each change through one
 * hidden signal object, and components subscribe with onThemeChanged to restyle themselves. Text
 * helpers write style sheets only when they differ from the current one. CardFrame paints a
 * rounded fill and border, and fillWithSurface and styleSurface build and style either a TapCard
 * or a CardFrame. The rest are frameless scroll areas and helpers that take widgets out of layouts
 * with deferred deletion.
 */
#include "app/widgets/ui.h"

#include "app/models/session.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

namespace {

// A QObject that holds only the changed signal, so each connection can take a context object that
// ends it when that object is destroyed.
class ThemeSignals : public QObject {
    Q_OBJECT
signals:
    void changed();
};

ThemeSignals& themeSignals() {
    static ThemeSignals instance;
    return instance;
}

std::optional<theme::Theme>& themeInForce() {
    static std::optional<theme::Theme> current;
    return current;
}

}  // namespace

const theme::Theme& currentTheme() {
    auto& current = themeInForce();
    // The fallback is built on first read, from the platform defaults in force at that moment.
    if (!current) current = theme::buildTheme(Platform::defaults().brandColor, theme::Brightness::Light);
    return *current;
}

void applyTheme(const theme::Theme& theme) {
    themeInForce() = theme;
    // Palette and style sheet are set only under a QApplication; under a plain QCoreApplication
    // the theme is still stored and announced.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(theme.palette);
        qApp->setStyleSheet(theme.styleSheet);
    }
    emit themeSignals().changed();
}

QMetaObject::Connection onThemeChanged(const QObject* context, std::function<void()> fn) {
    return QObject::connect(&themeSignals(), &ThemeSignals::changed, context, std::move(fn));
}

QColor cardColor() { return currentTheme().cardColor; }

QColor secondaryTextColor() { return currentTheme().secondaryTextColor; }

QColor thinBorderColor() { return currentTheme().thinBorderColor; }

QColor withOpacity(QColor color, double opacity) {
    // Opacity is clamped to 0..1, then scaled and rounded: 0.5 gives lround(127.5) = 128.
    color.setAlpha(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
    return color;
}

void setTextStyle(QWidget* widget, int pixelSize, int weight, const QColor& color) {
    const QString css = QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                            .arg(color.name(QColor::HexRgb).toUpper())
                            .arg(pixelSize)
                            .arg(weight);
    // Setting the same sheet again would re-polish the widget for nothing.
    if (widget->styleSheet() != css) widget->setStyleSheet(css);
}

void styleText(QLabel* label, int pixelSize, int weight, std::function<QColor()> color) {
    setTextStyle(label, pixelSize, weight, color());
    // The label is the connection's context, so the hook ends with the label. color is called
    // again each time, so it reads the new theme.
    onThemeChanged(label, [label, pixelSize, weight, color = std::move(color)] {
        setTextStyle(label, pixelSize, weight, color());
    });
}

QLabel* textLabel(const QString& text, int pixelSize, int weight, QWidget* parent, bool muted) {
    auto* label = kit::ui::plainLabel(text, parent);
    label->setWordWrap(true);
    styleText(label, pixelSize, weight, [muted] { return muted ? secondaryTextColor() : currentTheme().scheme.onSurface; });
    return label;
}

CardFrame::CardFrame(QWidget* parent) : QWidget(parent) {}

void CardFrame::setRadius(qreal radius) {
    radius_ = std::max<qreal>(0, radius);
    update();
}

void CardFrame::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void CardFrame::setBorder(const QColor& color) {
    border_ = color;
    update();
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on pixel centres, so the whole line falls
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the smaller side: a 40 by 30 widget with radius 20 gets (30 −
    // 1) / 2 = 14.5.
    const qreal r = std::min({radius_, box.width() / 2, box.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(box, r, r);
    if (background_.isValid()) p.fillPath(shape, background_);
    if (border_.isValid()) {
        p.setPen(QPen(border_, 1));
        p.drawPath(shape);
    }
}

QWidget* fillWithSurface(QWidget* owner, std::function<void()> onTap) {
    QWidget* surface = nullptr;
    if (onTap) {
        auto* card = new kit::ui::TapCard(owner);
        QObject::connect(card, &kit::ui::TapCard::clicked, card, [onTap = std::move(onTap)] { onTap(); });
        surface = card;
    } else {
        surface = new CardFrame(owner);
    }
    // The layout is installed on owner, so owner must not already have one; the surface then fills
    // it edge to edge.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface);
    return surface;
}

void styleSurface(QWidget* surface, qreal radius, const QColor& background, const QColor& border) {
    if (auto* card = qobject_cast<kit::ui::TapCard*>(surface)) {
        card->setRadius(radius);
        card->setBackground(background);
        card->setBorder(border);
    } else if (auto* frame = qobject_cast<CardFrame*>(surface)) {
        frame->setRadius(radius);
        frame->setBackground(background);
        frame->setBorder(border);
    }
}

QScrollArea* plainScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QScrollArea* plainScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = plainScrollArea(parent);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    return scroll;
}

void clearLayout(QLayout* layout) {
    // takeAt(0) removes items from the front until none are left. Only widget items are hidden and
    // scheduled for deletion, while every item object is deleted at once.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void retireWidget(QLayout* layout, QWidget* widget) {
    if (!widget) return;
    layout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

// The weight is cast directly to QFont::Weight, so callers pass the same numeric weights that
// setTextStyle writes into its style sheet.
QFont sizedFont(const QFont& base, int pixelSize, int weight) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

}  // namespace ui

#include "ui.moc"
