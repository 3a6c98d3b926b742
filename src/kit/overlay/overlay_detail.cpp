/*
 * Keeps the keyboard inside one part of the window and fades and names overlay widgets. tabStops
 * walks the focus chain once round from container, and firstTabStop and cycleFocus both work from
 * that fresh list, so a widget hidden or disabled since the last call simply drops out. setOpacity
 * and opacityOf share one opacity effect per widget.
 */
#include "kit/overlay/overlay_detail.h"

#include "kit/ui/live_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace kit::detail {

QList<QWidget*> tabStops(QWidget* container) {
    QList<QWidget*> stops;
    QWidget* w = container;
    do {
        const bool inside = w == container || container->isAncestorOf(w);
        // Widgets outside container that sit in its chain are skipped, not stopped at; a widget
        // with a focus proxy is left out so that only its proxy counts as the stop.
        if (inside && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            stops.append(w);
        w = w->nextInFocusChain();
    } while (w && w != container);
    return stops;
}

QWidget* firstTabStop(QWidget* container) {
    const auto stops = tabStops(container);
    return stops.isEmpty() ? nullptr : stops.front();
}

bool cycleFocus(QWidget* container, bool next) {
    const auto stops = tabStops(container);
    if (stops.isEmpty()) return true;
    const qsizetype n = stops.size();
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    // With 3 stops and the focus on the last (at 2), next gives (2+1)%3 = 0 and previous from 0
    // gives (0+2)%3 = 2; a focus outside the list starts at the first or the last stop.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void setOpacity(QWidget* widget, double opacity) {
    // At full opacity the effect is removed, and Qt deletes it, so an opaque widget paints without
    // one.
    if (opacity >= 1.0) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

double opacityOf(const QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QString titleOf(const QWidget* content) {
    return content->accessibleName().isEmpty() ? content->windowTitle() : content->accessibleName();
}

namespace {

QAccessibleInterface* overlayRoles(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (className == QLatin1String("kit::DialogCard") || className == QLatin1String("kit::SheetPanel"))
        return new ui::LiveAccessible(widget, QAccessible::Dialog);
    if (className == QLatin1String("kit::MessageBar")) return new ui::LiveAccessible(widget, QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

void installAccessibleRoles() {
    // The static initializer runs once, so the factory is installed only once however often this
    // is called.
    static const bool installed = [] {
        QAccessible::installFactory(overlayRoles);
        return true;
    }();
    (void)installed;
}

}  // namespace kit::detail
