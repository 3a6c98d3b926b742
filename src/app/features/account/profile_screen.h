// The signed-in user's own page: name, email and phone, the password, the sign-in PIN and the
// device lock, and the request to delete the account.
#pragma once

#include "app/core/profile_client.h"
#include "app/models/session.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class FormField;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace kit::ui {
class Actions;
}
namespace forms {
class Form;
}

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(kit::Container& container, QWidget* parent = nullptr);

    // Whether the password fields show their text.
    bool passwordsShown() const { return !hidePasswords_; }

private:
    QWidget* detailsCard();
    QWidget* passwordCard();
    QWidget* deletionCard();
    // A field of form in layout, its line edit named key, with trailing at its end; key also names
    // the service's errors that show under it (unless errorsShow is false).
    QLineEdit* addField(forms::Form* form, QVBoxLayout* layout, const QString& label, const QString& key,
                        const std::optional<QString>& hint, QWidget* trailing = nullptr, bool errorsShow = true);
    // An action of the details or the password form begins: the field errors of both go.
    void beginForm();
    void showBusy();
    void togglePasswords();
    void renderSecurity();

    QCoro::Task<> saveDetails();
    QCoro::Task<> changePassword();
    QCoro::Task<> setUpPin(bool change);
    QCoro::Task<> pinOptions();
    QCoro::Task<> turnOffPin();
    QCoro::Task<> switchDeviceLock(bool on);
    QCoro::Task<> checkDeviceLock();
    QCoro::Task<> requestDeletion();

    kit::Container& container_;
    AppUser user_;
    // The two forms and the drafts their fields write.
    forms::Form* details_ = nullptr;
    forms::Form* password_ = nullptr;
    ProfileDetails detailsDraft_;
    PasswordChange passwordDraft_;
    QLineEdit* name_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* currentPassword_ = nullptr;
    QLineEdit* newPassword_ = nullptr;
    QLineEdit* confirmPassword_ = nullptr;
    QToolButton* eye_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* passwordButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QVBoxLayout* securityLayout_ = nullptr;
    QPointer<QWidget> securityRows_;
    // One press, one action, for each form (its group's running state is the busy look), for the
    // deletion request and for the security settings.
    kit::ui::Actions* requestingDeletion_ = nullptr;
    kit::ui::Actions* changingLock_ = nullptr;
    bool hidePasswords_ = true;
    std::optional<bool> deviceLockAvailable_;  // none until the device has answered
};
