#include "tab_order.h"

#include "kit/nav/navigator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace kit_test {
namespace {

// A button's text as it shows: "&&" is an ampersand, a lone "&" marks the mnemonic.
QString shownText(const QAbstractButton* button) {
    QString text;
    const QString raw = button->text();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'&' && i + 1 < raw.size()) ++i;
        text += raw[i];
    }
    return text;
}

bool isAction(QWidget* stop, const QString& action) {
    auto* button = qobject_cast<QAbstractButton*>(stop);
    return button && (shownText(button) == action || stopName(button) == action);
}

// The scroll areas whose content holds w, innermost first.
QList<QScrollArea*> areasAround(QWidget* w) {
    QList<QScrollArea*> areas;
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (area && area->widget() && (area->widget() == w || area->widget()->isAncestorOf(w))) areas << area;
    }
    return areas;
}

// Where a and b stand against each other on screen, unmoved by scrolling: in the content of the
// innermost scroll area holding both (or the window), where a stop inside another scroll area is
// represented by that area.
std::pair<QRect, QRect> placesOf(QWidget* a, QWidget* b) {
    const QList<QScrollArea*> aroundA = areasAround(a);
    const QList<QScrollArea*> aroundB = areasAround(b);
    QScrollArea* common = nullptr;
    for (QScrollArea* area : aroundA) {
        if (aroundB.contains(area)) {
            common = area;
            break;
        }
    }
    QWidget* frame = common ? common->widget() : a->window();
    const auto place = [&](QWidget* w, const QList<QScrollArea*>& around) {
        QWidget* standing = w;
        for (QScrollArea* area : around) {
            if (area == common) break;
            standing = area;
        }
        return QRect(standing->mapTo(frame, QPoint()), standing->size());
    };
    return {place(a, aroundA), place(b, aroundB)};
}

// Down the form, or right within its row (the two overlap from top to bottom).
bool forward(QWidget* from, QWidget* to) {
    const auto [a, b] = placesOf(from, to);
    const bool sameRow = a.top() <= b.bottom() && b.top() <= a.bottom();
    return sameRow ? b.left() > a.left() : b.top() > a.top();
}

// Every stop Tab may reach in the window: shown, enabled, not covered by a page or a question.
QList<QWidget*> shownStops(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
            kit::Navigator::isTopmost(w))
            stops << w;
    }
    return stops;
}

}  // namespace

QString stopName(QWidget* stop) {
    if (!stop) return QStringLiteral("<none>");
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(stop)) {
        const QString name = iface->text(QAccessible::Name);
        if (!name.isEmpty()) return name;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(stop); button && !button->text().isEmpty()) return shownText(button);
    if (!stop->objectName().isEmpty()) return stop->objectName();
    return QString::fromLatin1(stop->metaObject()->className());
}

QWidget* tabStopNamed(QWidget* root, const QString& name) {
    for (QWidget* w : shownStops(root))
        if (stopName(w) == name || w->objectName() == name) return w;
    return nullptr;
}

QString tabToAction(QWidget* first, const QString& action, int mostSteps) {
    if (!first) return QStringLiteral("no first field");
    first->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != first) return u"the focus did not go to "_qs + stopName(first);
    QStringList passed{stopName(first)};
    QSet<QWidget*> seen{first};
    QWidget* previous = first;
    for (int i = 0; i < mostSteps; ++i) {
        QTest::keyClick(previous, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        const QString way = u" in "_qs + passed.join(u" → "_qs);
        if (!now || now->window() != first->window()) return u"Tab left the window after "_qs + stopName(previous) + way;
        if (seen.contains(now)) return u"Tab came round to "_qs + stopName(now) + way;
        passed << stopName(now);
        if (!forward(previous, now)) return u"back from "_qs + stopName(previous) + u" to "_qs + stopName(now) + way;
        if (isAction(now, action)) {
            // Nothing shown between the first field and the button was passed over.
            QStringList skipped;
            for (QWidget* stop : shownStops(first->window()))
                if (!seen.contains(stop) && stop != now && forward(first, stop) && forward(stop, now)) skipped << stopName(stop);
            if (!skipped.isEmpty()) return u"Tab passed over "_qs + skipped.join(u", "_qs) + u" in "_qs + passed.join(u" → "_qs);
            return {};
        }
        seen.insert(now);
        previous = now;
    }
    return u"never reached "_qs + action + u" in "_qs + passed.join(u" → "_qs);
}

}  // namespace kit_test
