// The signed-in user's own account on the service: the details, the password, and the request to
// delete the account.
#pragma once

#include "app/core/area_client.h"

#include <QString>
#include <optional>

struct ProfileDetails {
    QString name;
    QString email;
    QString phone;  // each sent trimmed
};

struct PasswordChange {
    QString current;
    QString password;
    QString confirmation;
};

class ProfileClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // PUT "me" with {"name", "email", "phone"}; answers the service's sentence.
    QCoro::Task<std::optional<QString>> saveDetails(ProfileDetails details) const;
    // PUT "me/password" with {"current_password", "password", "password_confirmation"}.
    QCoro::Task<std::optional<QString>> changePassword(PasswordChange change) const;
    // POST "me/deletion-request".
    QCoro::Task<std::optional<QString>> requestDeletion() const;
};
