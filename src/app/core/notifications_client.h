// The signed-in user's notifications on the service: pages of them with the unread count, and
// marking one or all of them read.
#pragma once

#include "app/core/area_client.h"
#include "app/core/page_of.h"

#include <QDateTime>
#include <QString>
#include <optional>

struct AppNotification {
    QString id;       // the "id" value in its text form, whatever its JSON type ("null" when absent)
    QString title;
    QString message;
    QString level = QStringLiteral("info");  // "info", "success", "warning" or "danger"
    std::optional<QString> url;
    bool read = false;  // the one field that changes: opening the notification sets it
    std::optional<QDateTime> createdAt;  // local time; none when absent or not a date-time text

    QString key() const { return id; }
    friend bool operator==(const AppNotification&, const AppNotification&) = default;

    // A key of the wrong JSON type fails with kit::RecordError.
    static AppNotification fromJson(const boost::json::object& json);
};

struct NotificationsPage {
    PageOf<AppNotification> rows;
    qint64 unread = 0;  // the answer's "unread"
};

class NotificationsClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "notifications" with "page" and "show" "unread" (only when asked); the whole answer is
    // read (a malformed one fails).
    QCoro::Task<NotificationsPage> page(bool unreadOnly, int page) const;
    // POST "notifications/<id>/read": the unread count it answers (none when it answers none).
    QCoro::Task<std::optional<qint64>> markRead(QString id) const;
    // POST "notifications/read".
    QCoro::Task<> markAllRead() const;
};
