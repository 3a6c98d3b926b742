// What the dashboard and report tests share: the bundle's icon font, the themes, a signed-in client
// on the fake service, and a window whose router shows the home shell with the dashboard at "/".
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/models/session.h"
#include "app/router.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "await.h"
#include "kit/nav/router.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/chip.h"
#include "kit/ui/icons.h"
#include "snapshot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <memory>

namespace dashboard_test {

inline bool useBundleData() {
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    return kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void applyTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

enum class Who { Owner, Manager, SalesRep };

// A GET "me" answer for "Ada Obi" in branch 1 of "Main" and "Depot", with the role's permissions.
inline boost::json::object meFor(Who who, bool twoBranches = true) {
    boost::json::object me = kit_test::meAnswer("Ada Obi", 1);
    boost::json::array permissions{"pos.access", "stock.view"};
    if (who == Who::Owner) {
        me["user"].as_object()["is_owner"] = true;
        permissions.emplace_back("sales.void.approve");
    }
    if (who == Who::Manager) permissions.emplace_back("dashboard.branch");
    if (who == Who::SalesRep) permissions.emplace_back("sales.view_own");
    me["permissions"] = permissions;
    if (!twoBranches) me["branches"] = boost::json::array{{{"id", 1}, {"name", "Main"}}};
    return me;
}

// A signed-in client, a window (the overlay host) and a router whose home shell holds the
// dashboard at "/" and plain named pages at "/approvals", "/stock" and "/pos".
struct ScreenFixture : kit_test::AppFixture {
    std::shared_ptr<kit::Router> router;
    std::unique_ptr<kit::OverlayHost> host;

    ScreenFixture() {
        clock.setNow(QDateTime(QDate(2026, 3, 14), QTime(14, 0), Qt::LocalTime));
        (void)useBundleData();
    }
    ~ScreenFixture() {
        host.reset();
        router.reset();
        // The pages' pushers hear that they closed on a later turn.
        kit_test::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Signs in with the me answer (no cached session) and waits for the session.
    bool signIn(const boost::json::object& me) {
        service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
        signedInBefore(false);
        start({router::routerProvider.overrideWith([this](kit::Ref) { return router; })});
        return waitFor([this] { return session() != nullptr; });
    }

    static QWidget* namedPage(const char* name) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1StringView(name));
        return page;
    }

    void makeWindow(QSize size) {
        kit::RouterConfig config;
        config.initialLocation = QStringLiteral("/");
        config.routes = {kit::ShellRoute{
            nullptr,
            {kit::Route{QStringLiteral("/"), [this](const kit::RouteMatch&) -> QWidget* { return new DashboardScreen(*container); }},
             kit::Route{QStringLiteral("/approvals"), [](const kit::RouteMatch&) { return namedPage("approvalsPage"); }},
             kit::Route{QStringLiteral("/stock"), [](const kit::RouteMatch&) { return namedPage("stockPage"); }},
             kit::Route{QStringLiteral("/pos"), [](const kit::RouteMatch&) { return namedPage("posPage"); }}}}};
        router = std::make_shared<kit::Router>(config);
        host = std::make_unique<kit::OverlayHost>();
        host->resize(size);
        router->attach(host.get());
        host->show();
        kit_test::settle();
    }

    // A window without routes, for pages pushed on it directly.
    void makeBareWindow(QSize size) {
        host = std::make_unique<kit::OverlayHost>();
        host->resize(size);
        host->show();
    }
    void push(QWidget* page) {
        kit::spawn(host->push(page, kit::Transition::None));
        kit_test::settle();
    }

    DashboardScreen* dashboard() const { return host ? host->findChild<DashboardScreen*>() : nullptr; }
    QString location() const { return router->location().path; }
    int requests(const char* route) { return service.count("GET", QString::fromUtf8(route)); }

    // The visible widget of that type whose accessible name, object name or text is name.
    template <typename W = QWidget>
    W* find(const QString& name) const {
        for (W* w : host->findChildren<W*>()) {
            if (!w->isVisible()) continue;
            if (w->objectName() == name || w->accessibleName() == name) return w;
            if (auto* label = qobject_cast<QLabel*>(w); label && label->text() == name) return w;
            if (auto* chip = qobject_cast<kit::ui::Chip*>(w); chip && chip->text() == name) return w;
        }
        return nullptr;
    }
    // Brings the widget into view in its scroll area and clicks it through the window.
    bool tap(QWidget* w) {
        if (!w) return false;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w)) {
                area->ensureWidgetVisible(w);
            }
        }
        QCoreApplication::processEvents();
        kit_test::clickAt(w, w->rect().center());
        return true;
    }
    bool tap(const QString& name) { return tap(find(name)); }
};

}  // namespace dashboard_test
