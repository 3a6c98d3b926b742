// The support team's sign-in: email, password and, once the service asks for it, a code from the
// authenticator app. It never navigates: a signed-in agent makes the route table move to the inbox.
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QAction;

namespace kit::ui {
class Actions;
class ProgressRing;
}  // namespace kit::ui
namespace ui {
class CardFrame;
}
namespace chat_parts {
class TopBar;
}

class AgentLoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit AgentLoginScreen(kit::Container& container, QWidget* parent = nullptr);
    ~AgentLoginScreen() override;

    // The sign-in runs.
    bool isBusy() const;
    bool codeShown() const { return codeShown_; }
    std::optional<QString> errorMessage() const { return error_; }

    QLineEdit* emailField() const { return email_.edit; }
    QLineEdit* passwordField() const { return password_.edit; }
    QLineEdit* codeField() const { return code_.edit; }
    // The sentence under a field, empty when it passed.
    QString fieldError(const QLineEdit* field) const;
    QAction* passwordToggle() const { return eye_; }
    QPushButton* submitButton() const { return submit_; }

private:
    struct Field {
        QWidget* box = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* error = nullptr;
    };

    Field makeField(const QString& caption, const QString& helper);
    static void setFieldError(const Field& field, const QString& sentence);
    bool validate();
    QCoro::Task<> submit();
    void goToSignIn();
    void render();
    void restyle();

    kit::Container& container_;
    chat_parts::TopBar* topBar_;
    QLabel* icon_;
    QLabel* intro_;
    ui::CardFrame* errorBox_;
    QLabel* errorText_;
    Field email_;
    Field password_;
    Field code_;
    QAction* eye_;
    QPushButton* submit_;
    kit::ui::Actions* actions_ = nullptr;
    kit::ui::ProgressRing* ring_;

    bool codeShown_ = false;
    bool passwordHidden_ = true;
    std::optional<QString> error_;
};
