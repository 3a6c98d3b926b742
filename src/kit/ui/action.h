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
// Once the work has ended each control shows what it was last asked to show.
//
// A pressed control that has the keyboard focus hands it to its parent while it is disabled (Qt
// would move it on to the next control, so a second Enter would press that one) and takes it back
// when the work has ended, unless the focus has gone elsewhere meanwhile.
#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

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
    void parkFocus();
    void returnFocus();
    Bound* find(const QObject* control);

    std::vector<Bound> bound_;
    bool running_ = false;
    bool applying_ = false;
    // The focused control of the press, and where its focus waits.
    QPointer<QAbstractButton> focusOwner_;
    QPointer<QWidget> focusParking_;
};

// A control that is a group of its own: `kit::ui::onPress(button, [this] { return send(); });`
Actions* onPress(QAbstractButton* control, Actions::Work work);

}  // namespace kit::ui
