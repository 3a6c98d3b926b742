#include "kit/nav/nav_accessibility.h"

#include "kit/nav/navigator.h"
#include "kit/ui/live_accessible.h"

#include <QAccessible>

namespace kit::detail {

namespace {

// The direct children of a navigator that input may reach: its top entry and what lies above the
// pages (messages, the top gate); for the overlay host only the top gate while one shows.
class NavigatorAccessible final : public ui::LiveAccessible {
public:
    explicit NavigatorAccessible(Navigator* navigator) : ui::LiveAccessible(navigator, QAccessible::Client) {}

    int childCount() const override { return int(exposed().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> list = exposed();
        if (index < 0 || index >= list.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(list[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->isValid() || !child->object() || !child->object()->isWidgetType()) return -1;
        return int(exposed().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    // Live children only: none once the navigator has gone, and no page that has left (it is
    // hidden, announced, and deleted a moment later).
    QList<QWidget*> exposed() const {
        QList<QWidget*> list;
        if (!isValid()) return list;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || child->isHidden()) continue;
            if (Navigator::isTopmost(child)) list.push_back(child);
        }
        return list;
    }
};

QAccessibleInterface* navigatorFactory(const QString& className, QObject* object) {
    if (className != QLatin1StringView(Navigator::staticMetaObject.className())) return nullptr;
    auto* navigator = qobject_cast<Navigator*>(object);
    return navigator ? new NavigatorAccessible(navigator) : nullptr;
}

}  // namespace

void installNavigatorAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(navigatorFactory);
        return true;
    }();
    (void)installed;
}

void exposedChildrenChanged(QWidget* navigator) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(navigator, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

}  // namespace kit::detail
