// The signed-in user's own page: name, email and phone, the password, the sign-in PIN and the
// device lock, and the request to delete the account.
#pragma once

#include "app/core/api_client.h"
#include "app/models/session.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace kit::ui {
class Actions;
}

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(kit::Container& container, QWidget* parent = nullptr);

    // Whether the password fields show their text.
    bool passwordsShown() const { return !hidePasswords_; }

private:
    struct Field {
        QLineEdit* edit = nullptr;
        QLabel* hint = nullptr;   // the helper line, hidden while an error shows
        QLabel* error = nullptr;  // null for a field without an error line
    };

    QWidget* detailsCard();
    QWidget* passwordCard();
    QWidget* deletionCard();
    QLineEdit* addField(QVBoxLayout* layout, const QString& label, const QString& key, const std::optional<QString>& hint,
                        QWidget* trailing = nullptr, bool errorLine = true);
    void showFieldErrors();
    // An action of the details or the password form begins: the field errors go.
    void beginForm();
    // The refusal's field errors under their fields and its message as a toast.
    void endForm(const std::optional<ApiException>& refusal);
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
    QMap<QString, Field> fields_;  // by the service's key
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
    ApiException::FieldErrors fieldErrors_;
    // One press, one action, for each form and for the security settings (their running state is
    // the busy look).
    kit::ui::Actions* savingDetails_ = nullptr;
    kit::ui::Actions* changingPassword_ = nullptr;
    kit::ui::Actions* requestingDeletion_ = nullptr;
    kit::ui::Actions* changingLock_ = nullptr;
    bool hidePasswords_ = true;
    std::optional<bool> deviceLockAvailable_;  // none until the device has answered
};
