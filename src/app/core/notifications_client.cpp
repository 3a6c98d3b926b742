/*
 * Reads pages of notifications and marks notifications read on the service. Each client method
 * hands its ApiClient to a free coroutine, which keeps its own shared_ptr copy for as long as the
 * request runs. Answers are read with strict readers, so a malformed field fails the whole read.
 * The one exception is the unread count after marking a single notification read.
 */
#include "app/core/notifications_client.h"

#include "kit/json/read.h"

namespace {

QCoro::Task<NotificationsPage> fetchNotifications(std::shared_ptr<ApiClient> api, bool unreadOnly, int page) {
    // The page number is always sent, while show=unread is added only when unreadOnly is true.
    ApiClient::Query query{{QStringLiteral("page"), page}};
    if (unreadOnly) query.append({QStringLiteral("show"), QStringLiteral("unread")});
    const boost::json::object answer = co_await api->get(QStringLiteral("notifications"), query);
    NotificationsPage read;
    // A bad unread count fails the page just as a bad row does.
    read.unread = kit::json::strictInt(answer, "unread");
    read.rows = PageOf<AppNotification>::fromJson(answer, &AppNotification::fromJson);
    co_return read;
}

QCoro::Task<std::optional<qint64>> postMarkRead(std::shared_ptr<ApiClient> api, QString id) {
    const boost::json::object answer =
        co_await api->post(QStringLiteral("notifications/") + api_client::pathSegment(id) + QStringLiteral("/read"));
    std::optional<qint64> unread;
    try {
        // The count stays empty when the answer lacks a usable one.
        unread = kit::json::strictInt(answer, "unread");
    } catch (const kit::RecordError&) {
        // Marked read all the same; the count stays as it was.
    }
    co_return unread;
}

// Whatever the answer holds is ignored; only a failed request reaches the caller.
QCoro::Task<> postMarkAllRead(std::shared_ptr<ApiClient> api) { co_await api->post(QStringLiteral("notifications/read")); }

}  // namespace

// Every field except level and url goes through a strict reader: level falls back to "info" and
// url may be absent. The id is read in its text form.
AppNotification AppNotification::fromJson(const boost::json::object& json) {
    namespace j = kit::json;
    AppNotification n;
    n.id = j::textFormOf(json, "id");
    n.title = j::strictString(json, "title");
    n.message = j::strictString(json, "message");
    n.level = j::strictString(json, "level", QStringLiteral("info"));
    n.url = j::optString(json, "url");
    n.read = j::strictFlag(json, "read");
    n.createdAt = j::localDateTime(json, "created_at");
    return n;
}

QCoro::Task<NotificationsPage> NotificationsClient::page(bool unreadOnly, int page) const { return fetchNotifications(api_, unreadOnly, page); }

QCoro::Task<std::optional<qint64>> NotificationsClient::markRead(QString id) const { return postMarkRead(api_, std::move(id)); }

QCoro::Task<> NotificationsClient::markAllRead() const { return postMarkAllRead(api_); }
