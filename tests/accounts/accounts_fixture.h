// What the customer and expense page tests share: a signed-in client on the fake service with the
// permissions a case needs, the fake clock, a shown window whose content is an overlay host, the
// links handed to the system and the toast on screen.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "await.h"
#include "fake_url_launcher.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "platform/platform_services.h"
#include "snapshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <initializer_list>
#include <memory>

namespace accounts_test {

inline void applyAccountsTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

// GET "me" of a user with these permissions; active branch 2 of "Main" (1) and "Depot" (2).
inline boost::json::object meAllowed(std::initializer_list<const char*> permissions) {
    auto me = kit_test::meAnswer("Ada", 2);
    boost::json::array list;
    for (const char* p : permissions) list.emplace_back(p);
    me["permissions"] = std::move(list);
    me["business"].as_object()["currency_symbol"] = "₦";
    return me;
}

inline boost::json::object pageOf(boost::json::array items, bool hasMore = false) {
    return {{"items", std::move(items)}, {"has_more", hasMore}, {"page", 1}};
}

class AccountsUi {
public:
    explicit AccountsUi(boost::json::object me = meAllowed({"customers.view", "customers.manage", "customer_payments.manage",
                                                            "expenses.view", "expenses.manage"})) {
        assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
        kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
        applyAccountsTheme(false);
        platform::registry().set<platform::UrlLauncher>(launcher);
        app.signedInBefore(false);
        app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
        app.start();
        signedIn = app.waitFor([this] { return app.session() != nullptr; });

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(window.get());
        layout->addWidget(host);
        window->resize(420, 760);
        window->show();
        window->activateWindow();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }
    ~AccountsUi() {
        window.reset();
        flushDeletes();
        platform::registry().reset<platform::UrlLauncher>();
    }

    kit::Container& container() { return *app.container; }

    // Pushes page over a plain one, so it can close, and lets its entrance finish.
    template <typename P>
    P* open(P* page) {
        host->resetTo(new QWidget);
        host->push(page);
        pass(300);
        return page;
    }

    // Lets time pass on the fake clock (animations, debounce timers), then the event loop run.
    void pass(int ms) {
        app.clock.advance(ms);
        kit_test::settle();
    }

    bool waitFor(const std::function<bool()>& done, int ms = 5000) { return app.waitFor(done, ms); }
    int count(const char* method, const char* route) { return app.service.count(method, QString::fromUtf8(route)); }
    bool waitForRequests(const char* method, const char* route, int n) {
        return waitFor([&] { return count(method, route) >= n; });
    }
    // The body of the last request to the route, as sent.
    QString lastBody(const char* method, const char* route) {
        const auto sent = app.service.requests(method, QString::fromUtf8(route));
        return sent.isEmpty() ? QString() : QString::fromUtf8(sent.last().body);
    }

    QWidget* find(const QString& name) { return kit_test::findByName(window.get(), name); }
    bool press(const QString& name) {
        const bool pressed = kit_test::press(window.get(), name);
        QCoreApplication::processEvents();
        return pressed;
    }
    QWidget* top() const { return host->top(); }

    // The toast on screen, once the one it cut short has left.
    // The message on screen; an answer still on its way gets a moment to arrive first.
    QString toast() {
        pass(200);
        waitFor([this] { return host->messages()->current() != nullptr; }, 1000);
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }

    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<kit_test::FakeUrlLauncher> launcher = std::make_shared<kit_test::FakeUrlLauncher>();
    kit_test::AppFixture app;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    bool signedIn = false;
    bool exposed = false;
};

// The text of the named label under root, or "<none>".
inline QString textOf(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Replaces the field's text as a user typing it would (the change signals fire).
inline void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
    } else {
        QTest::keyClicks(field, text);
    }
}

}  // namespace accounts_test
