// What the inventory page tests share: a signed-in client on the fake service (with the
// permissions a case needs), the fake clock, and a shown window whose content is an overlay host.
#pragma once

#include <QLineEdit>

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/features/pos/scanner_screen.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "await.h"
#include "kit/nav/navigator.h"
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

namespace inventory_ui_test {

inline void useBundleFont() {
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void applyTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

// GET "me" of a user with these permissions; active branch 2 of "Main" (1) and "Depot" (2).
inline boost::json::object meWith(std::initializer_list<const char*> permissions, const char* currency = "₦", qint64 branch = 2) {
    auto me = kit_test::meAnswer("Ada", branch);
    boost::json::array list;
    for (const char* p : permissions) list.emplace_back(p);
    me["permissions"] = std::move(list);
    me["business"].as_object()["currency_symbol"] = currency;
    return me;
}

// A stock line as the service sends it.
inline boost::json::object stockLine(qint64 id, const char* name, double quantity, const char* level = "in") {
    return {{"id", id}, {"product_id", id * 10}, {"name", name}, {"quantity", quantity}, {"level", level},
            {"selling_price", 1500.0}, {"unit", "pcs"}};
}

class InventoryUi {
public:
    explicit InventoryUi(boost::json::object me = meWith({"stock.view"})) {
        useBundleFont();
        applyTheme(false);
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
    ~InventoryUi() {
        window.reset();
        flushDeletes();
    }

    kit::Container& container() { return *app.container; }

    // Makes page the window's only page.
    template <typename P>
    P* show(P* page) {
        host->resetTo(page);
        QCoreApplication::processEvents();
        return page;
    }

    // Lets time pass on the fake clock (animations, debounce timers), then the event loop run.
    void pass(int ms) {
        app.clock.advance(ms);
        kit_test::settle();
    }

    bool waitFor(const std::function<bool()>& done, int ms = 5000) { return app.waitFor(done, ms); }
    int count(const char* route) { return app.service.count("GET", QString::fromUtf8(route)); }
    bool waitForRequests(const char* route, int n) { return waitFor([&] { return count(route) >= n; }); }

    QWidget* find(const QString& name) { return kit_test::findByName(window.get(), name); }
    bool press(const QString& name) {
        const bool pressed = kit_test::press(window.get(), name);
        QCoreApplication::processEvents();
        return pressed;
    }
    QWidget* top() const { return host->top(); }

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

// Types a code into the scanner page as a keyboard-wedge scanner does: the code, then Enter.
inline void scanCode(ScannerScreen* scanner, const QString& code) {
    auto* field = scanner->findChild<QLineEdit*>();
    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Return);
}

// The texts of the visible labels under root, in order.
inline QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

}  // namespace inventory_ui_test
