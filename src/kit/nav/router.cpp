/*
 * Maps location strings to RouteMatch values and keeps a root Navigator's page stack in step with
 * them. split cuts a location into path and query, matchPattern compares the path segment by
 * segment with route patterns, and resolve applies the redirect rule to what match returns until
 * it settles. go and attach pass the resolved match to show, which keeps a page or shell already
 * at the bottom of the stack when it can and otherwise builds new ones through buildPage and
 * buildShell; each built widget is recorded in built_. Every stack change ends in updateLocation,
 * which reads the topmost recorded page, looking inside shells, to set current_ and each shell's
 * location.
 */
#include "kit/nav/router.h"

#include <QLabel>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace kit {
namespace {

// resolve tries hops 0 through 10, so it follows at most 11 redirect targets before it gives up
// with an error match.
constexpr int kMaxRedirects = 10;

struct SplitLocation {
    QString path;
    QString query;
};

// "/pos/?a=1#x" -> "/pos", "a=1"; "" -> "/"; empty segments dropped.
SplitLocation split(const QString& location) {
    // The fragment is cut before the "?" is looked for, so a "?" inside the fragment is never read
    // as a query.
    QString text = location.trimmed();
    const int hash = text.indexOf(u'#');
    if (hash >= 0) text.truncate(hash);
    SplitLocation out;
    const int question = text.indexOf(u'?');
    if (question >= 0) {
        // The query is kept as written, not decoded; queryValue decodes it on demand.
        out.query = text.mid(question + 1);
        text.truncate(question);
    }
    // SkipEmptyParts drops doubled and trailing slashes, and an empty path joins to "/": "a//b/"
    // gives ["a", "b"] and then "/a/b".
    const QStringList segments = text.split(u'/', Qt::SkipEmptyParts);
    out.path = u'/' + segments.join(u'/');
    return out;
}

// Gives the same text form as RouteMatch::uri, so a redirect target can be compared with a match:
// "/pos/?a=1#x" and "/pos?a=1" both become "/pos?a=1".
QString normalised(const QString& location) {
    const auto parts = split(location);
    return parts.query.isEmpty() ? parts.path : parts.path + u'?' + parts.query;
}

// The segment counts must be equal; a ":name" segment takes the percent-decoded segment under
// "name", and any other segment must equal the decoded segment. "/agent/c/:id" against
// "/agent/c/12" gives {"id": "12"}; against "/agent/c/12/x" it fails on the count.
bool matchPattern(const QString& pattern, const QString& path, QHash<QString, QString>& params) {
    const QStringList want = pattern.split(u'/', Qt::SkipEmptyParts);
    const QStringList have = path.split(u'/', Qt::SkipEmptyParts);
    if (want.size() != have.size()) return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QString value = QUrl::fromPercentEncoding(have[i].toUtf8());
        if (want[i].startsWith(u':')) {
            found.insert(want[i].mid(1), value);
        } else if (want[i] != value) {
            return false;
        }
    }
    // params is written only when every segment matched; on failure the caller's hash stays as it
    // was.
    params = std::move(found);
    return true;
}

// The last fallback page, used when neither the route's builder nor the configured errorPage
// produced a widget.
class ErrorPage : public QWidget {
public:
    explicit ErrorPage(const RouteMatch& match) {
        setObjectName(QStringLiteral("kitRouteError"));
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Page not found"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        // Without an error text (a matched route whose builder gave no page) the label shows the
        // location's uri instead.
        auto* detail = new QLabel(match.error.isEmpty() ? match.uri() : match.error, this);
        for (QLabel* label : {title, detail}) {
            // Plain text, so a path taken from the location is shown literally rather than read as
            // rich text.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
        }
        layout->addStretch();
        layout->addWidget(title);
        layout->addWidget(detail);
        layout->addStretch();
    }
};

}  // namespace

// The query is parsed again on each call and fully decoded; a name that is absent gives an empty
// string.
QString RouteMatch::queryValue(const QString& name) const {
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

Shell::Shell(QWidget* parent) : QWidget(parent), navigator_(new Navigator(this)) {}

// Only a change of uri or pattern counts, so locationChanged runs once per real change and not on
// every stack update.
void Shell::setLocation(const RouteMatch& location) {
    if (location.uri() == location_.uri() && location.pattern == location_.pattern) return;
    location_ = location;
    locationChanged(location_);
}

// The initial location is resolved, redirects included, before any navigator is attached; attach
// later shows base_.
Router::Router(RouterConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    base_ = resolve(config_.initialLocation);
    current_ = base_;
}

Router::~Router() = default;

// Entries are tried in table order, and a shell route's children in their own order; the first
// match wins. shell is set to the index of the enclosing ShellRoute entry in config_.routes. With
// no match, pattern stays empty and error reads "No page at /x".
RouteMatch Router::match(const QString& location) const {
    const auto parts = split(location);
    RouteMatch result;
    result.path = parts.path;
    result.query = parts.query;
    // result is changed only on success, so a failed attempt leaves the path and query for the
    // next one.
    auto tryRoute = [&](const Route& route, int shell) {
        QHash<QString, QString> params;
        if (!matchPattern(route.pattern, parts.path, params)) return false;
        result.pattern = route.pattern;
        result.params = std::move(params);
        result.shell = shell;
        return true;
    };
    for (std::size_t i = 0; i < config_.routes.size(); ++i) {
        const auto& entry = config_.routes[i];
        if (const auto* route = std::get_if<Route>(&entry)) {
            if (tryRoute(*route, -1)) return result;
        } else {
            for (const auto& child : std::get<ShellRoute>(entry).routes)
                if (tryRoute(child, int(i))) return result;
        }
    }
    result.error = QStringLiteral("No page at ") + result.path;
    return result;
}

// Each hop matches the location and asks the redirect rule; it stops at no answer or at a target
// equal to the current uri. Redirecting "/" to "/login" and "/login" to nothing: hop 0 matches "/"
// and moves to "/login", hop 1 matches it and returns.
RouteMatch Router::resolve(const QString& location) const {
    QString next = location;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        RouteMatch m = match(next);
        if (!config_.redirect) return m;
        const std::optional<QString> to = config_.redirect(m);
        if (!to || normalised(*to) == m.uri()) return m;
        next = *to;
    }
    // A rule that never settles: show the error page rather than loop.
    RouteMatch m = match(next);
    // An empty pattern makes matched() false, so show and buildPage use the error page, and shell
    // -1 keeps that page out of any shell.
    m.pattern.clear();
    m.params.clear();
    m.shell = -1;
    m.error = QStringLiteral("Too many redirects from ") + normalised(location);
    return m;
}

// The old root is disconnected first so its stack changes no longer move the location; a null root
// only detaches.
void Router::attach(Navigator* root) {
    if (root_) disconnect(root_, nullptr, this, nullptr);
    root_ = root;
    if (!root_) return;
    connect(root_, &Navigator::stackChanged, this, &Router::updateLocation);
    show(base_);
}

// A go that arrives while show runs (from a page builder or a locationChanged handler) is
// deferred; only the latest one is kept, and it runs once this one has finished.
void Router::go(const QString& location) {
    if (navigating_) {
        pendingGo_ = location;
        return;
    }
    navigating_ = true;
    base_ = resolve(location);
    // With no root there is no stack, so updateLocation just takes base_ as the current location.
    if (root_) show(base_);
    else updateLocation();
    navigating_ = false;
    if (auto next = std::exchange(pendingGo_, std::nullopt)) go(*next);
}

// Called only with root_ set. A target outside any shell replaces the root stack; one in the same
// shell as the bottom page keeps that shell and replaces its inner stack; any other shell target
// gets a new shell.
void Router::show(const RouteMatch& target) {
    const bool inShell = target.matched() && target.shell >= 0;
    const auto pages = root_->pages();
    const Built* bottom = pages.isEmpty() ? nullptr : builtFor(pages.front());
    // The shell at the bottom of the stack stays when the target is one of its pages.
    Shell* shell = inShell && bottom && bottom->shell && bottom->match.shell == target.shell
                       ? static_cast<Shell*>(pages.front())
                       : nullptr;

    // Already at that location: only drop what was pushed above it.
    QWidget* current = shell ? shell->navigator()->pages().value(0) : (bottom && !inShell ? pages.front() : nullptr);
    // Comparing uris means that a different query counts as a different location; a shell's own
    // Built entry never counts as the page.
    if (const Built* b = builtFor(current); b && !b->shell && b->match.uri() == target.uri()) {
        if (shell) {
            root_->resetTo(shell);
            shell->navigator()->resetTo(current);
        } else {
            root_->resetTo(current);
        }
        updateLocation();
        return;
    }

    // The page is built before the stack is touched, so buildPage's record is in built_ when
    // updateLocation runs.
    QWidget* page = buildPage(target);
    if (!inShell) {
        root_->resetTo(page);
    } else if (shell) {
        root_->resetTo(shell);
        shell->navigator()->resetTo(page);
    } else {
        shell = buildShell(target);
        // The page goes into the new shell's navigator before the shell goes onto the root, so the
        // shell arrives with its page in place.
        shell->navigator()->resetTo(page);
        root_->resetTo(shell);
    }
    updateLocation();
}

// The route is looked up again by pattern within the shell entry or among top-level routes. The
// fallbacks run in order: the route's builder, then config_.errorPage, then ErrorPage, so a
// missing or null-returning builder also gets an error page.
QWidget* Router::buildPage(const RouteMatch& target) {
    QWidget* page = nullptr;
    if (target.matched()) {
        const Route* route = nullptr;
        if (target.shell >= 0) {
            for (const auto& child : std::get<ShellRoute>(config_.routes[std::size_t(target.shell)]).routes)
                if (child.pattern == target.pattern) route = &child;
        } else {
            for (const auto& entry : config_.routes)
                if (const auto* r = std::get_if<Route>(&entry); r && r->pattern == target.pattern) route = r;
        }
        if (route && route->build) page = route->build(target);
    }
    if (!page) page = config_.errorPage ? config_.errorPage(target) : nullptr;
    if (!page) page = new ErrorPage(target);
    // Entries whose widget has been destroyed are dropped each time a page is built, so built_
    // does not grow with every navigation.
    std::erase_if(built_, [](const Built& b) { return !b.widget; });
    built_.push_back({page, target, false});
    return page;
}

// When the shell route has no builder, or it returns null, a plain Shell is made whose navigator
// fills it with no margins.
Shell* Router::buildShell(const RouteMatch& target) {
    const auto& route = std::get<ShellRoute>(config_.routes[std::size_t(target.shell)]);
    Shell* shell = route.build ? route.build(target) : nullptr;
    if (!shell) {
        shell = new Shell;
        auto* layout = new QVBoxLayout(shell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shell->navigator());
    }
    shell->setLocation(target);
    // Pushes and pops inside the shell's own stack also update the router's location.
    connect(shell->navigator(), &Navigator::stackChanged, this, &Router::updateLocation);
    built_.push_back({shell, target, true});
    return shell;
}

// Redirects apply to pushes too; with no root the target is still resolved, but nothing is built
// and no answer comes.
std::shared_ptr<detail::AnswerState> Router::pushLocation(const QString& location) {
    const RouteMatch target = resolve(location);
    if (!root_) return detail::noAnswer();
    QWidget* page = buildPage(target);
    Navigator* into = root_;
    if (target.matched() && target.shell >= 0) {
        const Built* top = builtFor(root_->top());
        // A shell page joins the shell on top of the root only when that shell has the same route
        // index; otherwise it is wrapped in a new shell, which is what gets pushed.
        if (top && top->shell && top->match.shell == target.shell) {
            into = static_cast<Shell*>(root_->top())->navigator();
        } else {
            // Not inside its shell now: the page comes with a shell of its own.
            Shell* shell = buildShell(target);
            shell->navigator()->resetTo(page);
            page = shell;
        }
    }
    // Pushing is not a go: the stack below stays.
    return into->pushEntry(page, Transition::Slide);
}

// Linear search; widgets the router did not build give null, which topMatchIn skips.
const Router::Built* Router::builtFor(const QWidget* widget) const {
    if (!widget) return nullptr;
    for (const auto& b : built_)
        if (b.widget == widget) return &b;
    return nullptr;
}

// Walks from the top of the stack down, skipping widgets the router did not build and looking
// inside shells; a shell with no router page inside lets the walk go on below it.
std::optional<RouteMatch> Router::topMatchIn(const Navigator* navigator) const {
    const auto pages = navigator->pages();
    for (qsizetype i = pages.size(); i-- > 0;) {
        const Built* b = builtFor(pages[i]);
        if (!b) continue;
        if (!b->shell) return b->match;
        if (auto inner = topMatchIn(static_cast<Shell*>(pages[i])->navigator())) return inner;
    }
    return std::nullopt;
}

void Router::updateLocation() {
    for (const auto& b : built_)
        if (b.shell && b.widget)
            if (auto inner = topMatchIn(static_cast<Shell*>(b.widget.data())->navigator()))
                static_cast<Shell*>(b.widget.data())->setLocation(*inner);
    // With no root, or no router-built page on the stack, the location falls back to where the
    // last go went.
    RouteMatch next = root_ ? topMatchIn(root_).value_or(base_) : base_;
    const bool changed = next.uri() != current_.uri() || next.pattern != current_.pattern;
    current_ = std::move(next);
    if (changed) emit locationChanged();
}

// Runs are coalesced: refreshPending_ stays set until the queued runRefresh starts, so several
// calls in one turn of the event loop run the rule once.
void Router::refresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &Router::runRefresh, Qt::QueuedConnection);
}

void Router::refreshOn(RefreshCounter* counter) {
    connect(counter, &RefreshCounter::changed, this, &Router::refresh);
}

void Router::runRefresh() {
    // Cleared first, so a refresh requested while the redirect rule runs schedules another run.
    refreshPending_ = false;
    if (!config_.redirect) return;
    // A copy, since go replaces current_; go runs only when the target differs from the current
    // uri.
    const RouteMatch here = current_;
    const std::optional<QString> to = config_.redirect(here);
    if (to && normalised(*to) != here.uri()) go(*to);
}

}  // namespace kit
