// What these page tests share: a signed-in client on the fake service with the permissions a case
// needs, the fake clock, a shown window whose content is an overlay host, and readers of what the
// pages show and send.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "await.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "snapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <initializer_list>
#include <memory>

namespace adjust_hosp_test {

// GET "me" of a user with these permissions; active branch 2 of "Main" (1) and "Depot" (2).
inline boost::json::object meWith(std::initializer_list<const char*> permissions) {
    auto me = kit_test::meAnswer("Ada", 2);
    boost::json::array list;
    for (const char* p : permissions) list.emplace_back(p);
    me["permissions"] = std::move(list);
    me["business"].as_object()["currency_symbol"] = "₦";
    return me;
}

class AdjustHospUi {
public:
    explicit AdjustHospUi(boost::json::object me = meWith({"stock.view", "stock.adjust"})) {
        assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
        kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
        setDark(false);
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
    ~AdjustHospUi() {
        window.reset();
        flushDeletes();
        setDark(false);
    }

    static void setDark(bool dark) {
        ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
    }

    kit::Container& container() { return *app.container; }

    // Pushes page over a blank first page (so it can close), and lets its entry and first load run.
    template <typename P>
    P* open(P* page) {
        host->resetTo(new QWidget);
        host->push(page);
        pass(300);
        return page;
    }

    void pass(int ms) {
        app.clock.advance(ms);
        kit_test::settle();
    }
    bool waitFor(const std::function<bool()>& done, int ms = 5000) { return app.waitFor(done, ms); }
    int count(const char* method, const QString& route) { return app.service.count(method, route); }
    bool waitForCount(const char* method, const QString& route, int n) {
        return waitFor([&] { return count(method, route) >= n; });
    }
    // The body of the last request to route, written out.
    QString lastBody(const char* method, const QString& route) {
        const auto sent = app.service.requests(method, route);
        return sent.isEmpty() ? QString() : QString::fromUtf8(sent.last().body);
    }

    QWidget* find(const QString& name) { return kit_test::findByName(window.get(), name); }
    bool press(const QString& name) {
        const bool pressed = kit_test::press(window.get(), name);
        QCoreApplication::processEvents();
        return pressed;
    }
    QWidget* top() const { return host->top(); }
    QString toast() const {
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }
    // Waits for the message on screen to read text. While another message shows, the fake clock
    // moves on a little (so it can leave), never far enough for a request to time out.
    bool waitForToast(const QString& text) {
        int advanced = 0;
        return waitFor([&] {
            const QString shown = toast();
            if (shown == text) return true;
            if (!shown.isEmpty() && advanced < 5000) {
                app.clock.advance(20);
                advanced += 20;
            }
            return false;
        });
    }

    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    kit_test::AppFixture app;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    bool signedIn = false;
    bool exposed = false;
};

// The texts of the visible labels named name under root, in order.
inline QStringList textsNamed(QWidget* root, const QString& name) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root->window())) texts << label->text();
    }
    return texts;
}

// The visible buttons under root, by their texts.
inline QStringList buttonTexts(QWidget* root) {
    QStringList texts;
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root->window()) && !button->text().isEmpty()) texts << button->text();
    }
    return texts;
}

}  // namespace adjust_hosp_test
