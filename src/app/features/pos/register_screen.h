// The cash register page: opens and closes the signed-in user's shift in the active branch, and
// shows the over or short once a shift is closed. After every change the till catalogue is loaded
// again, since its open shift decides whether the till may sell.
#pragma once

#include "app/pos/register_client.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class AffixField;
class FormField;
class QComboBox;
class QLabel;
class QPushButton;
class ProviderView;
struct LoadState;
class QVBoxLayout;

namespace ui {
class CardFrame;
}
namespace kit::ui {
class Actions;
}

namespace register_screen {

// GET "register" (RegisterClient::current): the open shift, or the cash accounts to open one on.
// Fetched again when the active branch changes (signing out included); dropped when no page
// watches it.
QCoro::Task<RegisterState> loadRegister(kit::Ref ref);
inline const kit::FutureProvider<RegisterState> registerProvider{"register_screen.registerProvider", loadRegister,
                                                                 kit::AutoDispose};

}  // namespace register_screen

class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    explicit RegisterScreen(kit::Container& container, QWidget* parent = nullptr);

    // What the body shows now.
    enum class View { Spinner, Failure, OpenForm, OpenShift, Closed };
    View view() const { return view_; }
    // A change is being sent (and the till reloaded after it).
    bool isBusy() const;

private:
    void render();
    // What the register's answer lets the page show (see render).
    LoadState bodyState() const;
    // Shows the answer (or the closed shift) on its page and answers the page.
    QWidget* showAnswer();
    void showOpenForm(const RegisterState& answer);
    void showOpenShift(const OpenShift& shift);
    void showClosed();
    // "Opening…" and "Closing…" while a change runs.
    void showBusy();
    void setPageError(std::optional<QString> error);
    QCoro::Task<> openShift();
    QCoro::Task<> closeShift();
    // Sends one change and follows it: the closed shift it answers (if any) shows, the register
    // answer is fetched again and the till loaded.
    QCoro::Task<> send(QCoro::Task<std::optional<ClosedShift>> change);

    kit::Container& container_;
    // Opening and closing, one at a time, each until the register answer is in again after it: its
    // running state is the busy look, and while it runs a fetch of the register keeps the page.
    kit::ui::Actions* actions_ = nullptr;
    // The page's state.
    AffixField* floatField_ = nullptr;
    AffixField* countedField_ = nullptr;
    std::optional<qint64> tillChoice_;
    std::optional<QString> pageError_;
    std::optional<ClosedShift> closed_;

    View view_ = View::Spinner;
    ProviderView* body_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QWidget* failurePage_ = nullptr;
    QWidget* formPage_ = nullptr;
    QWidget* shiftPage_ = nullptr;
    QWidget* closedPage_ = nullptr;
    QLabel* failure_ = nullptr;
    // Open form.
    QLabel* formIcon_ = nullptr;
    QComboBox* tills_ = nullptr;
    QWidget* tillsRow_ = nullptr;
    FormField* floatRow_ = nullptr;
    QPushButton* openButton_ = nullptr;
    // Open shift.
    ui::CardFrame* shiftCardFrame_ = nullptr;
    QVBoxLayout* shiftCard_ = nullptr;
    QPointer<QWidget> shiftContent_;
    FormField* countedRow_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    // Closed.
    QLabel* closedIcon_ = nullptr;
    QLabel* closedText_ = nullptr;
    QLabel* closedAmounts_ = nullptr;
    QPushButton* doneButton_ = nullptr;
};
