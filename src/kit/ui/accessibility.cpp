#include "kit/ui/accessibility.h"

#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/image_view.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/segmented_choice.h"
#include "kit/ui/tap_card.h"
#include "kit/ui/toggle_switch.h"

#include <QAccessibleWidget>
#include <QButtonGroup>

namespace kit::ui {

namespace {

QString labelOf(const QAbstractButton* button) {
    if (auto* chip = qobject_cast<const Chip*>(button)) return chip->text();
    if (auto* segment = qobject_cast<const SegmentButton*>(button)) return segment->text();
    if (auto* toggle = qobject_cast<const ToggleSwitch*>(button)) return toggle->text();
    if (auto* card = qobject_cast<const TapCard*>(button)) return card->contentText();
    return button->text();
}

// Chips, segments and switches: buttons that can be pressed and, when checkable, toggled.
class PaintedButton final : public QAccessibleWidget {
public:
    explicit PaintedButton(QAbstractButton* button) : QAccessibleWidget(button, roleOf(button)) {}

    static QAccessible::Role roleOf(const QAbstractButton* button) {
        if (qobject_cast<const ToggleSwitch*>(button)) return QAccessible::CheckBox;
        if (!button->isCheckable()) return QAccessible::Button;
        const bool exclusive = button->autoExclusive() || (button->group() && button->group()->exclusive());
        return exclusive ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QAccessible::Role role() const override { return roleOf(button()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = button()->accessibleName();
            return name.isEmpty() ? labelOf(button()) : name;
        }
        if (t == QAccessible::Description && button()->accessibleDescription().isEmpty()) return button()->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QAbstractButton* b = button();
        if (b->isCheckable()) {
            s.checkable = true;
            s.checked = b->isChecked();
        }
        if (b->isDown()) s.pressed = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (!button()->isEnabled()) return names;
        names << pressAction();
        if (button()->isCheckable()) names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (!button()->isEnabled()) return;
        if (action == pressAction() || action == toggleAction()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() || action == toggleAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

class Ring final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit Ring(ProgressRing* ring) : QAccessibleWidget(ring, QAccessible::ProgressBar) {}
    ProgressRing* ring() const { return static_cast<ProgressRing*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // An indeterminate ring reports a range of 0..0, as a busy progress bar does.
    QVariant currentValue() const override { return ring()->isIndeterminate() ? 0.0 : ring()->value() * 100; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return ring()->isIndeterminate() ? 0.0 : 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

// Text that is painted: its whole text is its name, also where the screen shows it cut.
class StaticText final : public QAccessibleWidget {
public:
    explicit StaticText(ElidedLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        auto* label = static_cast<ElidedLabel*>(widget());
        if (t == QAccessible::Name && label->accessibleName().isEmpty()) return label->text();
        if (t == QAccessible::Value) return label->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto is = [&](const QMetaObject& meta) { return className == QLatin1StringView(meta.className()); };
    if (is(Chip::staticMetaObject) || is(SegmentButton::staticMetaObject) || is(ToggleSwitch::staticMetaObject) ||
        is(TapCard::staticMetaObject)) {
        return new PaintedButton(static_cast<QAbstractButton*>(object));
    }
    if (is(ProgressRing::staticMetaObject)) return new Ring(static_cast<ProgressRing*>(object));
    if (is(ElidedLabel::staticMetaObject)) return new StaticText(static_cast<ElidedLabel*>(object));
    if (is(SegmentedChoice::staticMetaObject)) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    }
    if (is(ImageView::staticMetaObject)) return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

}  // namespace kit::ui
