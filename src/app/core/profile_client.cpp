/*
 * Sends the signed-in user's own account changes to the service. Each public method hands its
 * arguments to a free coroutine in this file, which builds the JSON body, awaits the PUT or POST,
 * and returns whatever area_client::messageOf reads from the answer. Each coroutine takes the
 * ApiClient pointer by value, so its frame keeps its own copy of the client until the answer
 * lands.
 */
#include "app/core/profile_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<std::optional<QString>> putDetails(std::shared_ptr<ApiClient> api, ProfileDetails details) {
    boost::json::object body;
    // Only the details are trimmed. The password texts below are sent exactly as typed, so leading
    // or trailing spaces stay part of the password.
    body["name"] = kit::json::fromQString(details.name.trimmed());
    body["email"] = kit::json::fromQString(details.email.trimmed());
    body["phone"] = kit::json::fromQString(details.phone.trimmed());
    const boost::json::object answer = co_await api->put(QStringLiteral("me"), body);
    co_return area_client::messageOf(answer);
}

QCoro::Task<std::optional<QString>> putPassword(std::shared_ptr<ApiClient> api, PasswordChange change) {
    boost::json::object body;
    body["current_password"] = kit::json::fromQString(change.current);
    body["password"] = kit::json::fromQString(change.password);
    body["password_confirmation"] = kit::json::fromQString(change.confirmation);
    const boost::json::object answer = co_await api->put(QStringLiteral("me/password"), body);
    co_return area_client::messageOf(answer);
}

QCoro::Task<std::optional<QString>> postDeletionRequest(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->post(QStringLiteral("me/deletion-request"));
    co_return area_client::messageOf(answer);
}

}  // namespace

// This is not a coroutine itself: it returns the free coroutine's task, which holds copies of api_
// and the details rather than this.
QCoro::Task<std::optional<QString>> ProfileClient::saveDetails(ProfileDetails details) const { return putDetails(api_, std::move(details)); }

QCoro::Task<std::optional<QString>> ProfileClient::changePassword(PasswordChange change) const {
    return putPassword(api_, std::move(change));
}

QCoro::Task<std::optional<QString>> ProfileClient::requestDeletion() const { return postDeletionRequest(api_); }
