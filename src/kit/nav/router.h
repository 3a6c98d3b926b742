// Locations to pages: a route table of path patterns ("/agent/c/:id"), a redirect rule that runs
// on every navigation and again whenever a refresh source fires, and shell routes whose pages are
// shown inside a shell widget that keeps a page stack of its own.
#pragma once

#include "kit/nav/answer.h"
#include "kit/nav/navigator.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace kit {

// A location and what it matched.
struct RouteMatch {
    QString path;                    // "/agent/c/12": no query, no trailing slash
    QString query;                   // the text after "?", as written
    QString pattern;                 // "/agent/c/:id"; empty when no route matched
    QHash<QString, QString> params;  // path parameters, percent-decoded: {"id": "12"}
    int shell = -1;                  // index in the route table of the shell route around it, or -1
    QString error;                   // why nothing matched (shown by the error page)

    bool matched() const { return !pattern.isEmpty(); }
    QString uri() const { return query.isEmpty() ? path : path + u'?' + query; }
    QString param(const QString& name) const { return params.value(name); }
    QString queryValue(const QString& name) const;
};

using PageBuilder = std::function<QWidget*(const RouteMatch&)>;

class Shell;
using ShellBuilder = std::function<Shell*(const RouteMatch&)>;

struct Route {
    QString pattern;  // absolute; ":name" segments are parameters
    PageBuilder build;
};

// Pages of these routes are shown inside one shell widget; a go between them keeps the shell and
// swaps its page without animation.
struct ShellRoute {
    ShellBuilder build;
    std::vector<Route> routes;
};

using RouteEntry = std::variant<Route, ShellRoute>;

struct RouterConfig {
    QString initialLocation = QStringLiteral("/");
    std::vector<RouteEntry> routes;  // the first match wins
    // Where to go instead of the given location, or none to stay. Runs on every go and push and
    // on every refresh, for the current location.
    std::function<std::optional<QString>(const RouteMatch&)> redirect;
    // The page for a location that matches no route; a plain page naming the path when empty.
    PageBuilder errorPage;
};

// The frame around the pages of a shell route. A subclass places navigator() in its layout and
// follows the location (tabs, titles) in locationChanged.
class Shell : public QWidget {
    Q_OBJECT
public:
    explicit Shell(QWidget* parent = nullptr);
    Navigator* navigator() const { return navigator_; }
    // The location of the page showing inside the shell.
    const RouteMatch& location() const { return location_; }

protected:
    virtual void locationChanged(const RouteMatch& location) {}

private:
    friend class Router;
    void setLocation(const RouteMatch& location);

    Navigator* navigator_;
    RouteMatch location_;
};

// A counter that app code bumps when something the redirect rule reads has changed.
class RefreshCounter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return value_; }
    void bump() { emit changed(++value_); }

signals:
    void changed(int value);

private:
    int value_ = 0;
};

class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    // Shows the current location in root (the window's outermost navigator) from now on.
    void attach(Navigator* root);
    Navigator* root() const { return root_; }

    // Replaces the location: everything pushed is dropped. Within one shell the shell stays and
    // only its page changes.
    void go(const QString& location);

    // Pushes the page of a location over the current one and answers what it is closed with.
    // A page of the shell that is on top goes on the shell's own stack.
    template <typename R>
    QCoro::Task<std::optional<R>> push(const QString& location) {
        return detail::awaitAnswer<R>(pushLocation(location));
    }
    QCoro::Task<> push(const QString& location) { return detail::awaitClosed(pushLocation(location)); }

    // The location of the topmost page that the router built.
    const RouteMatch& location() const { return current_; }
    // What a location matches, without redirects.
    RouteMatch match(const QString& location) const;

    // Runs the redirect rule again for the current location, on the next turn of the event loop
    // (several calls in one turn run it once). Any hook may call it.
    void refresh();
    void refreshOn(RefreshCounter* counter);

signals:
    void locationChanged();

private:
    struct Built {
        QPointer<QWidget> widget;
        RouteMatch match;
        bool shell = false;
    };

    RouteMatch resolve(const QString& location) const;
    void show(const RouteMatch& target);
    QWidget* buildPage(const RouteMatch& target);
    Shell* buildShell(const RouteMatch& target);
    std::shared_ptr<detail::AnswerState> pushLocation(const QString& location);
    const Built* builtFor(const QWidget* widget) const;
    std::optional<RouteMatch> topMatchIn(const Navigator* navigator) const;
    void updateLocation();
    void runRefresh();

    RouterConfig config_;
    QPointer<Navigator> root_;
    RouteMatch base_;     // where the last go went
    RouteMatch current_;  // the topmost page's
    std::vector<Built> built_;
    bool navigating_ = false;
    std::optional<QString> pendingGo_;
    bool refreshPending_ = false;
};

}  // namespace kit
