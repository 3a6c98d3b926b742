// One press, one action. A control bound to an action is disabled from the press until its work
// has ended (its request answered, its print job taken, the page it opened closed); a second press,
// Enter or accessible action meanwhile does nothing. Controls of one group take turns: while one
// runs, every control of the group is disabled (Approve and Reject of one record, the close and the
// open form of a shift).
//
//   auto* actions = new kit::ui::Actions(this);
//   actions->bind(printButton, [this] { return print(); });     // print() is a QCoro::Task<>
//   actions->bind(saveButton, [this] { return save(); });
//   connect(field, &QLineEdit::returnPressed, actions, [=] { actions->trigger(saveButton); });
//
// While work runs, a setEnabled() on a bound control is remembered, not shown: a screen that
// enables its buttons again in a busy(false) before its work has ended cannot open a second press.
// Once the work has ended each control shows what it was last asked to show, and the control that
// had the keyboard gets it back, unless the work moved it elsewhere (a page it opened, a field).
#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace kit::ui {

class Actions : public QObject {
    Q_OBJECT

public:
    using Work = std::function<QCoro::Task<>()>;

    explicit Actions(QObject* parent);
    ~Actions() override;

    // A press of control (a click, Space or Enter, its accessible press) runs work, unless work of
    // this group runs. The control stays in the group until it is destroyed.
    void bind(QAbstractButton* control, Work work);
    // What a press of control does, for code that presses on the user's behalf (Enter in a field).
    void trigger(QAbstractButton* control);
    // Runs work under the group's turn without a control (a keyboard shortcut, a page's own save):
    // does nothing and answers false while another runs.
    bool run(Work work);

    bool running() const { return running_; }

signals:
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bound {
        const QObject* key = nullptr;  // compared only: the control may be half destroyed
        QPointer<QAbstractButton> control;
        Work work;
    };

    QCoro::Task<> runWork(Work work);
    void setRunning(bool running);
    void hold(QAbstractButton* control);
    Bound* find(const QObject* control);

    std::vector<Bound> bound_;
    // The pressed control kept the keyboard until Qt moved it on for the disabled control; it gets
    // it back at the end unless something else took it meanwhile.
    QPointer<QWidget> focused_;
    QPointer<QWidget> movedTo_;
    bool running_ = false;
    bool applying_ = false;
};

// A control that is a group of its own: `kit::ui::onPress(button, [this] { return send(); });`
Actions* onPress(QAbstractButton* control, Actions::Work work);

}  // namespace kit::ui
