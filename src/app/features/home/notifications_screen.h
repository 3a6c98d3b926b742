// The signed-in user's notifications: the list page, the shared unread count, and the pages of the
// client that a notification's link opens.
#pragma once

#include "app/core/notifications_client.h"
#include "app/screens/paged_list.h"
#include "kit/async/newest.h"
#include "kit/container/container.h"
#include "kit/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ApiClient;
class PageTopBar;
class QButtonGroup;
class QToolButton;
namespace kit::ui {
class Actions;
class Chip;
}

// The unread count, started from the session's count at every change of session. Requests that
// answer a count take a ticket of newest() when they go out; a count asked before the newest one
// applied (a page asked before "Mark all read") is dropped.
class UnreadController : public kit::Notifier<qint64> {
public:
    qint64 build() override;
    void set(qint64 count) { setState(count); }
    kit::Newest& newest() { return newest_; }

private:
    kit::Newest newest_;
};

namespace notifications_screen {

inline const kit::NotifierProvider<UnreadController> unreadProvider{"notifications_screen.unreadProvider"};

// Where a link of the service points inside the client: "/sales/12" (also as a full address of
// the web app) is {"sales", 12}.
struct LinkTarget {
    QString kind;  // "sales", "stock-adjustments", "transfers", "returns", "expenses", "customers", "stock-takes"
    qint64 id = 0;
    bool operator==(const LinkTarget&) const = default;
};
std::optional<LinkTarget> linkTarget(const std::optional<QString>& link);

// The page for a link (the caller owns it), or null when the link names no page of the client.
QWidget* screenForLink(kit::Container& container, const std::optional<QString>& link);

}  // namespace notifications_screen

class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsScreen(kit::Container& container, QWidget* parent = nullptr);
    ~NotificationsScreen() override;

    bool unreadOnly() const { return unreadOnly_; }
    PagedList<AppNotification, paged_list::ModelRows>* list() const { return list_; }

private:
    QCoro::Task<PageOf<AppNotification>> loadPage(int page);
    void chooseFilter(bool unreadOnly);
    void showUnread(qint64 count);
    QCoro::Task<> open(AppNotification item);
    QCoro::Task<> markAllRead();

    kit::Container& container_;
    bool unreadOnly_ = false;
    kit::ui::Actions* openings_;  // a notification's opening, until the page it opened has closed
    PageTopBar* bar_;
    QToolButton* markAll_;
    kit::ui::Chip* allChip_;
    kit::ui::Chip* unreadChip_;
    PagedList<AppNotification, paged_list::ModelRows>* list_;
};
