/*
 * Walks a window's accessibility tree depth first, starting from the window's own interface, and
 * builds every query in the file on that walk. Each interface gets a slash-joined way from the
 * window made of object names, or class names where a name is empty. A set of unique ids keeps an
 * interface reached twice from being visited twice, and a depth cap of 64 bounds the walk. Some
 * queries collect interfaces, such as the whole tree, the focused ones or a match by role and
 * name. Others report problems as text lines ending in the way. reportedFocus instead follows
 * focusChild() down from the window.
 */
#include "accessible_tree.h"

#include "kit/nav/navigator.h"

#include <QMetaEnum>
#include <QSet>
#include <QWidget>
#include <functional>

namespace kit_test {
namespace {

// Depth cap shared by walk and reportedFocus, so a tree that keeps producing fresh interfaces
// cannot recurse or loop forever.
constexpr int kDeepest = 64;

// Walks the tree, calling visit with each interface and its way from the window.
void walk(QAccessibleInterface* iface, const QString& way, int depth, QSet<QAccessible::Id>& seen,
          const std::function<void(QAccessibleInterface*, const QString&)>& visit) {
    // A null, invalid or too-deep interface is dropped together with everything under it.
    if (!iface || !iface->isValid() || depth > kDeepest) return;
    const QAccessible::Id id = QAccessible::uniqueId(iface);
    // An interface reachable from two parents, or from a cycle back up, is visited only under the
    // way it was first met.
    if (seen.contains(id)) return;
    seen.insert(id);
    QString step = iface->object() ? iface->object()->objectName() : QString();
    // The step is the object name, else the class name, else empty when there is no object: an
    // unnamed QPushButton in a window named "main" gives "main/QPushButton".
    if (step.isEmpty() && iface->object()) step = QString::fromLatin1(iface->object()->metaObject()->className());
    const QString here = way.isEmpty() ? step : way + u'/' + step;
    // Visiting before the children makes the order preorder, so lookups return the match nearest
    // the window first.
    visit(iface, here);
    for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), here, depth + 1, seen, visit);
}

void walkWindow(QWidget* window, const std::function<void(QAccessibleInterface*, const QString&)>& visit) {
    // A fresh id set for each walk, so separate queries never share what was seen.
    QSet<QAccessible::Id> seen;
    walk(QAccessible::queryAccessibleInterface(window), QString(), 0, seen, visit);
}

// The roles counted as controls a user operates; unnamedControls and picturesHoldingControls both
// judge by this list.
bool takesInput(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString roleName(QAccessible::Role role) {
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char* key = roles.valueToKey(role);
    // A role the enum has no key for, such as a custom one, is shown as its number.
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

QList<QAccessibleInterface*> accessibleTree(QWidget* window) {
    QList<QAccessibleInterface*> all;
    walkWindow(window, [&](QAccessibleInterface* iface, const QString&) { all << iface; });
    return all;
}

QAccessibleInterface* findAccessible(QWidget* window, const QString& name) {
    for (QAccessibleInterface* iface : accessibleTree(window))
        if (iface->text(QAccessible::Name) == name) return iface;
    return nullptr;
}

QAccessibleInterface* findAccessible(QWidget* window, QAccessible::Role role, const QString& name) {
    for (QAccessibleInterface* iface : accessibleTree(window))
        if (iface->role() == role && iface->text(QAccessible::Name) == name) return iface;
    return nullptr;
}

QStringList actionsOf(QAccessibleInterface* iface) {
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    return actions ? actions->actionNames() : QStringList();
}

bool activate(QAccessibleInterface* iface) {
    const QStringList names = actionsOf(iface);
    if (names.isEmpty()) return false;
    // names is non-empty only when actionsOf found an action interface, so this dereference never
    // sees null.
    iface->actionInterface()->doAction(names.first());
    return true;
}

QAccessibleInterface* reportedFocus(QWidget* window) {
    QAccessibleInterface* at = QAccessible::queryAccessibleInterface(window);
    for (int depth = 0; at && depth < kDeepest; ++depth) {
        QAccessibleInterface* next = at->focusChild();
        // The chain ends at a node with no focus child or one naming itself; that end counts only
        // if its own state says focused.
        if (!next || next == at) return at->state().focused ? at : nullptr;
        at = next;
    }
    // After 64 steps, the node reached is returned without checking its focused state.
    return at;
}

QList<QAccessibleInterface*> focusedInTree(QWidget* window) {
    QList<QAccessibleInterface*> focused;
    for (QAccessibleInterface* iface : accessibleTree(window))
        if (iface->state().focused) focused << iface;
    return focused;
}

QStringList unnamedControls(QWidget* window) {
    QStringList found;
    walkWindow(window, [&](QAccessibleInterface* iface, const QString& way) {
        // Hidden controls are ignored, and a name of only whitespace counts as no name.
        if (!takesInput(iface->role()) || iface->state().invisible) return;
        if (iface->text(QAccessible::Name).trimmed().isEmpty()) found << roleName(iface->role()) + QStringLiteral(" without a name at ") + way;
    });
    return found;
}

QStringList exposedUnderCover(QWidget* window) {
    QStringList found;
    walkWindow(window, [&](QAccessibleInterface* iface, const QString& way) {
        QObject* object = iface->object();
        // Interfaces without a widget behind them are skipped; every widget-backed one that
        // kit::Navigator::isTopmost rejects is reported.
        if (!object || !object->isWidgetType()) return;
        if (kit::Navigator::isTopmost(static_cast<QWidget*>(object))) return;
        found << roleName(iface->role()) + u' ' + iface->text(QAccessible::Name) + QStringLiteral(" at ") + way;
    });
    return found;
}

QStringList picturesHoldingControls(QWidget* window) {
    QStringList found;
    walkWindow(window, [&](QAccessibleInterface* iface, const QString& way) {
        if (iface->role() != QAccessible::Graphic) return;
        bool holdsControl = false;
        QSet<QAccessible::Id> seen;
        // A nested walk with its own id set looks under each Graphic; the outer walk still goes on
        // into the same children afterwards.
        walk(iface, QString(), 0, seen, [&](QAccessibleInterface* inner, const QString&) {
            // The picture itself is excluded, so only a control beneath it counts.
            if (inner != iface && takesInput(inner->role())) holdsControl = true;
        });
        if (holdsControl) found << iface->text(QAccessible::Name) + QStringLiteral(" at ") + way;
    });
    return found;
}

}  // namespace kit_test
