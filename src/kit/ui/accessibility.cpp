#include "kit/ui/accessibility.h"

#include "kit/nav/navigator.h"
#include "kit/ui/button_support.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/image_view.h"
#include "kit/ui/keyed_list_accessible.h"
#include "kit/ui/keyed_list_frame.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/live_accessible.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/segmented_choice.h"
#include "kit/ui/tap_card.h"
#include "kit/ui/toggle_switch.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>

namespace kit::ui {

namespace {

// The property that carries a role given by setAccessibleRole.
constexpr char kRoleProperty[] = "kitAccessibleRole";

std::optional<QAccessible::Role> givenRole(const QObject* object) {
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return std::nullopt;
    return QAccessible::Role(role.toInt());
}

// A Qt button's label without its mnemonic marks: "&Save" reads "Save", "A && B" reads "A & B".
QString withoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') out += u'&';
            ++i;
            if (i < text.size() && text[i] != u'&') out += text[i];
            continue;
        }
        out += text[i];
    }
    return out;
}

QString labelOf(const QAbstractButton* button) {
    if (auto* chip = qobject_cast<const Chip*>(button)) return chip->text();
    if (auto* segment = qobject_cast<const SegmentButton*>(button)) return segment->text();
    if (auto* toggle = qobject_cast<const ToggleSwitch*>(button)) return toggle->text();
    if (auto* card = qobject_cast<const TapCard*>(button)) return card->contentText();
    return withoutMnemonic(button->text());
}

// Every interface here is a LiveAccessible: a reader may ask an interface it was handed earlier
// after its widget has gone, and then it gets nothing, never a dead pointer.

// Chips, segments, switches, tap cards and the Qt buttons given a role: buttons that can be
// pressed and, when checkable, toggled; both actions click them.
class PaintedButton final : public LiveAccessible {
public:
    explicit PaintedButton(QAbstractButton* button) : LiveAccessible(button, roleOf(button)) {}

    static QAccessible::Role roleOf(const QAbstractButton* button) {
        if (const auto given = givenRole(button)) return *given;
        if (qobject_cast<const ToggleSwitch*>(button)) return QAccessible::CheckBox;
        if (!button->isCheckable()) return QAccessible::Button;
        const bool exclusive = button->autoExclusive() || (button->group() && button->group()->exclusive());
        return exclusive ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QAccessible::Role role() const override { return isValid() ? roleOf(button()) : QAccessible::NoRole; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) {
            const QString name = button()->accessibleName();
            return name.isEmpty() ? labelOf(button()) : name;
        }
        if (t == QAccessible::Description && button()->accessibleDescription().isEmpty()) return button()->toolTip();
        return LiveAccessible::text(t);
    }

    QAccessible::State state() const override {
        if (!isValid()) return goneState();
        QAccessible::State s = LiveAccessible::state();
        const QAbstractButton* b = button();
        if (role() == QAccessible::PageTab) {
            // A tab is selected, not checked.
            s.selectable = true;
            s.selected = b->isChecked();
        } else if (b->isCheckable()) {
            s.checkable = true;
            s.checked = b->isChecked();
        }
        if (b->isDown()) s.pressed = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (!isValid() || !button()->isEnabled()) return names;
        names << pressAction();
        if (button()->isCheckable() && role() != QAccessible::PageTab) names << toggleAction();
        return names + LiveAccessible::actionNames();
    }

    void doAction(const QString& action) override {
        if (!isValid() || !button()->isEnabled()) return;
        if (action == pressAction() || action == toggleAction()) {
            // What lies under a page, a question or a gate takes no input from anywhere.
            if (Navigator::isTopmost(button())) button()->click();
            return;
        }
        LiveAccessible::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() || action == toggleAction()) return {QStringLiteral("Space")};
        return LiveAccessible::keyBindingsForAction(action);
    }
};

// A combo box is named by its label (its accessible name, else the label whose buddy it is) and
// tells its current entry as its value. Qt's own names it by the entry on Linux.
class LabelledComboBox final : public LiveAccessible {
public:
    explicit LabelledComboBox(QComboBox* box) : LiveAccessible(box, QAccessible::ComboBox) {}
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    int childCount() const override { return !isValid() ? 0 : box()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (!isValid()) return nullptr;
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !isValid()) return -1;
        if (child->object() == box()->view()) return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit()) return 1;
        return -1;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Value) return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        return LiveAccessible::text(t);
    }

    QAccessible::State state() const override {
        if (!isValid()) return goneState();
        QAccessible::State s = LiveAccessible::state();
        s.expandable = true;
        s.expanded = box()->isVisible() && box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        if (!isValid() || !box()->isEnabled()) return {};
        return QStringList{showMenuAction(), pressAction()} + LiveAccessible::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            if (!isValid() || !box()->isEnabled() || !Navigator::isTopmost(box())) return;
            if (box()->view()->isVisible()) box()->hidePopup();
            else box()->showPopup();
            return;
        }
        LiveAccessible::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction()) return {QStringLiteral("Alt+Down")};
        return LiveAccessible::keyBindingsForAction(action);
    }
};

// A plain container (a page, a card, a row). One that hands its keyboard focus to a child (its
// focus proxy) does not claim the focus itself: QWidget::hasFocus() answers true for it while the
// child has the focus, and a screen reader would announce the whole page as focused.
class PlainWidget final : public LiveAccessible {
public:
    explicit PlainWidget(QWidget* widget) : LiveAccessible(widget, QAccessible::Client) {}
    QAccessible::State state() const override {
        if (!isValid()) return goneState();
        QAccessible::State s = LiveAccessible::state();
        if (s.focused && widget()->focusProxy() && QApplication::focusWidget() != widget()) s.focused = false;
        return s;
    }
};

class Ring final : public LiveAccessible, public QAccessibleValueInterface {
public:
    explicit Ring(ProgressRing* ring) : LiveAccessible(ring, QAccessible::ProgressBar) {}
    ProgressRing* ring() const { return static_cast<ProgressRing*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return LiveAccessible::interface_cast(t);
    }
    // An indeterminate ring reports a range of 0..0, as a busy progress bar does.
    QVariant currentValue() const override { return !isValid() || ring()->isIndeterminate() ? 0.0 : ring()->value() * 100; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return !isValid() || ring()->isIndeterminate() ? 0.0 : 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

// Text that is painted: its whole text is its name, also where the screen shows it cut.
class StaticText final : public LiveAccessible {
public:
    explicit StaticText(ElidedLabel* label) : LiveAccessible(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        auto* label = static_cast<ElidedLabel*>(widget());
        if (t == QAccessible::Name && label->accessibleName().isEmpty()) return label->text();
        if (t == QAccessible::Value) return label->text();
        return LiveAccessible::text(t);
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (const auto role = givenRole(object)) {
        if (auto* button = qobject_cast<QAbstractButton*>(object)) return new PaintedButton(button);
        return new LiveAccessible(widget, *role);
    }
    auto is = [&](const QMetaObject& meta) { return className == QLatin1StringView(meta.className()); };
    if (is(Chip::staticMetaObject) || is(SegmentButton::staticMetaObject) || is(ToggleSwitch::staticMetaObject) ||
        is(TapCard::staticMetaObject)) {
        return new PaintedButton(static_cast<QAbstractButton*>(object));
    }
    if (is(QComboBox::staticMetaObject)) return new LabelledComboBox(static_cast<QComboBox*>(object));
    if (is(KeyedListView::staticMetaObject)) return makeKeyedListAccessible(static_cast<KeyedListView*>(object));
    if (is(KeyedListFrame::staticMetaObject)) return makeKeyedListFrameAccessible(static_cast<KeyedListFrame*>(object));
    if (is(ProgressRing::staticMetaObject)) return new Ring(static_cast<ProgressRing*>(object));
    if (is(ElidedLabel::staticMetaObject)) return new StaticText(static_cast<ElidedLabel*>(object));
    if (is(SegmentedChoice::staticMetaObject)) return new LiveAccessible(widget, QAccessible::Grouping);
    if (is(ImageView::staticMetaObject)) return new LiveAccessible(widget, QAccessible::Graphic);
    if (is(QWidget::staticMetaObject) && !widget->isWindow()) return new PlainWidget(widget);
    return nullptr;
}

}  // namespace

QAccessible::State goneState() {
    QAccessible::State s;
    s.invalid = true;
    s.invisible = true;
    return s;
}

QString LiveAccessible::text(QAccessible::Text t) const { return isValid() ? QAccessibleWidget::text(t) : QString(); }
QAccessible::State LiveAccessible::state() const { return isValid() ? QAccessibleWidget::state() : goneState(); }
QRect LiveAccessible::rect() const { return isValid() ? QAccessibleWidget::rect() : QRect(); }
int LiveAccessible::childCount() const { return isValid() ? QAccessibleWidget::childCount() : 0; }
QAccessibleInterface* LiveAccessible::child(int index) const {
    return isValid() ? QAccessibleWidget::child(index) : nullptr;
}
int LiveAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return isValid() && child && child->isValid() ? QAccessibleWidget::indexOfChild(child) : -1;
}
QAccessibleInterface* LiveAccessible::focusChild() const { return isValid() ? QAccessibleWidget::focusChild() : nullptr; }
QList<QPair<QAccessibleInterface*, QAccessible::Relation>> LiveAccessible::relations(QAccessible::Relation match) const {
    if (!isValid()) return {};
    return QAccessibleWidget::relations(match);
}
QColor LiveAccessible::foregroundColor() const { return isValid() ? QAccessibleWidget::foregroundColor() : QColor(); }
QColor LiveAccessible::backgroundColor() const { return isValid() ? QAccessibleWidget::backgroundColor() : QColor(); }
QStringList LiveAccessible::actionNames() const { return isValid() ? QAccessibleWidget::actionNames() : QStringList(); }
void LiveAccessible::doAction(const QString& action) {
    if (isValid()) QAccessibleWidget::doAction(action);
}
QStringList LiveAccessible::keyBindingsForAction(const QString& action) const {
    return isValid() ? QAccessibleWidget::keyBindingsForAction(action) : QStringList();
}

void installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

namespace {

// A control whose parts Qt keeps in order itself (a combo box and its field, a text box and its
// viewport): it moves as one.
bool isUnit(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w));
}

// Every widget under root in the order the layouts lay them out, each before what it holds:
// hidden and disabled ones too, so each keeps its place for when it shows or can be used (a
// control added to a shown form stays hidden until its layout shows it a turn later).
void collectLaidOut(QWidget* w, const QWidget* root, QList<QWidget*>& order, QSet<QWidget*>& seen);

void collectFromLayout(QLayout* layout, const QWidget* root, QList<QWidget*>& order, QSet<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget()) collectLaidOut(child, root, order, seen);
        else if (QLayout* inner = item->layout()) collectFromLayout(inner, root, order, seen);
    }
}

void collectLaidOut(QWidget* w, const QWidget* root, QList<QWidget*>& order, QSet<QWidget*>& seen) {
    // Another window (a popup, a dialog) has a chain of its own; root may be a page not placed yet.
    if (!w || seen.contains(w) || (w != root && w->isWindow())) return;
    seen.insert(w);
    if (w != root) order.push_back(w);
    if (isUnit(w)) return;
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        collectLaidOut(scroll->widget(), root, order, seen);
        return;
    }
    if (QLayout* layout = w->layout()) collectFromLayout(layout, root, order, seen);
    // Children placed by hand (a field's trailing button), in the order they were made.
    for (QObject* object : w->children())
        if (auto* child = qobject_cast<QWidget*>(object)) collectLaidOut(child, root, order, seen);
}

}  // namespace

void orderTabsAsLaidOut(QWidget* root) {
    QList<QWidget*> order;
    QSet<QWidget*> seen;
    collectLaidOut(root, root, order, seen);
    // The whole chain follows the layout, not only the controls: Tab also stops at a widget that
    // hands its focus on (a field's box) and sends the focus to its control from wherever the box
    // stands, so each box must stand just before what it holds. setTabOrder moves no widget
    // without a focus policy, and moves one that hands its focus to a part of it together with
    // its parts: for the moves every widget (but a unit) is a plain stop, then what it was.
    struct Kept {
        QWidget* widget;
        Qt::FocusPolicy policy;
        QWidget* proxy;
    };
    QList<Kept> kept;
    kept.reserve(order.size());
    for (QWidget* w : std::as_const(order)) {
        kept.push_back({w, w->focusPolicy(), w->focusProxy()});
        if (isUnit(w)) continue;
        w->setFocusProxy(nullptr);
        if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::TabFocus);
    }
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    // The policy first: a widget with a proxy hands a new policy on to it.
    for (const Kept& k : std::as_const(kept)) {
        if (isUnit(k.widget)) continue;
        k.widget->setFocusPolicy(k.policy);
        k.widget->setFocusProxy(k.proxy);
    }
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installAccessibility();
    widget->setProperty(kRoleProperty, int(role));
    // An interface made before (setAccessibleName makes one) goes, so the next query builds ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace kit::ui
