#pragma once

#include <QAccessibleWidget>

namespace kit::ui {

// The base of the kit's accessible interfaces: a widget's interface that answers for a live widget
// only. Once the widget has gone, or while it is being deleted (isValid() is false; a reader may
// still hold the interface and ask), it tells nothing: no text, place, children, focus, relations
// or actions, the state goneState(), and it does nothing it is asked. What an interface adds on it
// checks isValid() before it reads its widget.
class LiveAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match = QAccessible::AllRelations) const override;
    QColor foregroundColor() const override;
    QColor backgroundColor() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString& action) const override;
};

}  // namespace kit::ui
