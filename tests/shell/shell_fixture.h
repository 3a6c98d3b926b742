// The application's root view over the usual test wiring (fake clock, fake service, in-memory
// stores): a window at a chosen size, where the router is, and the pages and gates on screen.
#pragma once

#include "app/core/app_storage.h"
#include "app/core/assets.h"
#include "app/features/auth/splash_screen.h"
#include "app/features/home/home_shell.h"
#include "app/moxalune_app.h"
#include "app_fixture.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "platform/platform_services.h"
#include "platform/system_theme.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace shell_test {

inline void useBundleData() {
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The toolkit's test-run marker for the length of a scope (the splash time passes at once, no
// PIN offer).
class TestRunMarker {
public:
    TestRunMarker() { qputenv(splash_screen::kTestEnvironment, "1"); }
    ~TestRunMarker() { qunsetenv(splash_screen::kTestEnvironment); }
};

// A GET "me" answer for user "Ada Lovelace" (id 7) with the given permissions and active branch.
inline boost::json::object meWith(QStringList permissions, qint64 branchId = 2, bool owner = false) {
    auto me = kit_test::meAnswer("Ada Lovelace", branchId);
    boost::json::array list;
    for (const QString& p : permissions) list.emplace_back(p.toStdString());
    me["permissions"] = list;
    me["user"].as_object()["is_owner"] = owner;
    return me;
}

class ShellApp {
public:
    kit_test::AppFixture f;
    std::shared_ptr<platform::SystemTheme> systemTheme = std::make_shared<platform::SystemTheme>(false);
    std::shared_ptr<platform::VersionInfo> version = std::make_shared<platform::VersionInfo>();
    std::unique_ptr<MoxaluneApp> app;
    // The till folder of the sales page goes here, not into the user's own folders.
    QTemporaryDir appSupport;

    ShellApp() {
        useBundleData();
        platform::setAppSupportDirOverride(appSupport.path());
        platform::registry().set<platform::SystemTheme>(systemTheme);
        version->companyName = QStringLiteral("Moxalune Test");
        version->productName = QStringLiteral("Moxalune");
        version->productVersion = QStringLiteral("1.0.0+1");
        platform::registry().set<platform::VersionInfo>(version);
        // The PIN offer only where a test asks for it.
        f.prefs->values[QStringLiteral("pin_asked")] = true;
    }
    ~ShellApp() {
        app.reset();
        flushDeletes();
        platform::registry().reset<platform::SystemTheme>();
        platform::registry().reset<platform::VersionInfo>();
        platform::setAppSupportDirOverride(QString());
    }

    // A stored token and cached session from an earlier run; GET "me" answers me.
    void signedIn(const boost::json::object& me = meWith({QStringLiteral("pos.access")})) {
        f.signedInBefore(true);
        f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
    }

    void start(QSize size = {1100, 720}) {
        f.start();
        app = std::make_unique<MoxaluneApp>(*f.container);
        app->resize(size);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
    }

    kit::Container& container() { return *f.container; }
    QString location() const { return app->router()->location().path; }
    bool reach(const QString& path) {
        return f.waitFor([&] { return location() == path; });
    }
    // The session of the service's answer is shown (not the cached one of signedInBefore).
    bool freshSession() {
        return f.waitFor([&] {
            return f.session() && !f.session()->fromCache && f.session()->user.name != QStringLiteral("Cached");
        });
    }
    // At "/" with the session from the service (the background refresh has ended).
    bool reachHome() { return reach(QStringLiteral("/")) && freshSession(); }
    void passSplash() { f.clock.advance(splash_screen::kSplashMs); }

    HomeShell* shell() const { return qobject_cast<HomeShell*>(app->host()->pages().value(0)); }
    // The page on top: inside the shell when the shell is the root's top page.
    QWidget* page() const {
        QWidget* top = app->host()->top();
        if (auto* s = qobject_cast<HomeShell*>(top)) return s->navigator()->top();
        return top;
    }
    // The page's class; the route error page has only its object name.
    QString pageName() const {
        if (!page()) return {};
        const QString cls = QString::fromLatin1(page()->metaObject()->className());
        return cls == QLatin1StringView("QWidget") ? page()->objectName() : cls;
    }
};

}  // namespace shell_test
