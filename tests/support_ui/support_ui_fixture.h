// What the help chat and console tests share: the signed-in business client and the agent's own
// client on one fake service, the fake clock, a window with an overlay host to show pages in, and
// the theme with the icon font.
#pragma once

#include "app/core/agent_controller.h"
#include "app/core/api_client.h"
#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/features/support_agent/agent_conversation_screen.h"
#include "app/router.h"
#include "app/widgets/chat_parts.h"
#include "app/widgets/error_view.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "await.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/nav/router.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "snapshot.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace support_ui_test {

inline const QString kAgentMeRoute = QStringLiteral("support/agent/me");

inline boost::json::object agentMe(const char* name = "Grace") {
    return {{"agent", {{"id", 9}, {"name", name}, {"email", "grace@support.example"}}}};
}

// The bubble a chat shows at place; one out of view is shown first (the list scrolls to it).
inline chat_parts::ChatBubble* bubbleAt(chat_parts::ChatColumn* list, qsizetype place) {
    QWidget* row = list->widgetOf(place) ? list->widgetOf(place) : list->revealRow(place);
    return row ? static_cast<chat_parts::ChatRowView*>(row)->bubble() : nullptr;
}

// Whether a page shows a failed load's panel.
inline bool showsError(const QWidget* page) {
    for (auto* error : page->findChildren<ErrorView*>())
        if (error->isVisible()) return true;
    return false;
}

// The brand of the snapshots and the icon font from the bundle.
inline void applyLook(bool dark) {
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
    ui::applyTheme(theme::buildTheme(QColor(0x0A, 0x7A, 0x3B), dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

class SupportUiFixture {
public:
    kit_test::AppFixture app;
    QWidget window;
    kit::OverlayHost* host;
    kit::Subscription agentSubscription;
    // The console's own locations, without the sign-in redirects, shown in the host.
    std::shared_ptr<kit::Router> router;

    explicit SupportUiFixture(bool dark = false) {
        applyLook(dark);
        // Both clients are built on this address; the business one also carries a token and branch.
        app.prefs->values[QStringLiteral("server_url")] = app.service.url();
        app.prefs->values[QStringLiteral("server_url_build")] = api_client::defaultServerUrl();
        app.prefs->values[QStringLiteral("platform_json")] =
            QStringLiteral("{\"name\":\"Shopwise\",\"brand_color\":\"#0A7A3B\",\"support_chat\":true}");
        app.api->setToken(QStringLiteral("business-token"));
        app.api->setBranchId(2);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(&window);
        layout->addWidget(host);
        window.resize(480, 800);
    }
    ~SupportUiFixture() {
        // The pages go first; whatever they still await (a menu left open) ends on the next turn.
        if (router) router->attach(nullptr);
        delete host;
        kit_test::settle();
        agentSubscription.cancel();
    }

    // The container; with agentToken, an agent restored from the store (GET "support/agent/me"
    // answered with me), else nobody.
    void start(bool agentToken = false, kit_test::Answer me = kit_test::Answer::json(200, agentMe())) {
        if (agentToken) app.secure->values[QStringLiteral("support_agent_token")] = QStringLiteral("agent-token");
        app.service.on("GET", kAgentMeRoute, me);
        kit::RouterConfig config;
        config.routes = {
            kit::Route{QStringLiteral("/login"), [](const kit::RouteMatch&) -> QWidget* { return new QWidget; }},
            kit::Route{QStringLiteral("/agent/c/:id"), [this](const kit::RouteMatch& m) -> QWidget* {
                           return new AgentConversationScreen(*app.container, m.param(QStringLiteral("id")).toLongLong());
                       }},
        };
        router = std::make_shared<kit::Router>(std::move(config));
        router->attach(host);
        app.start({router::routerProvider.overrideWithValue(router)});
        agentSubscription = app.container->listen(agent_controller::agentProvider, [](const auto&) {});
        QVERIFY(app.waitFor([&] { return !app.container->read(agent_controller::agentProvider).isLoading(); }));
        kit_test::settle();
        app.service.clearRequests();
    }

    kit::Container& container() { return *app.container; }
    AgentController& agent() { return app.container->notifier(agent_controller::agentProvider); }
    kit_test::FakeService& service() { return app.service; }
    void advance(qint64 ms) { app.clock.advance(ms); }
    bool waitFor(const std::function<bool()>& done) { return app.waitFor(done); }
    // Until both clients have handed every answer to its caller (a released late answer dealt with).
    bool waitForAnswers() {
        return app.waitForAnswers() && kit_test::waitUntilAnswered(*app.container->read(agent_controller::agentApiProvider));
    }

    // Makes page the window's only page and shows the window.
    template <typename Page>
    Page* show(Page* page) {
        host->resetTo(page);
        window.show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
        return page;
    }

    // Lets a sheet or a page finish its entrance or exit, and deletes what has closed.
    void finishAnimations() {
        advance(400);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kit_test::settle();
    }

    // The text of the toast or snack bar on screen, empty when none.
    QString message() const {
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }
};

}  // namespace support_ui_test
