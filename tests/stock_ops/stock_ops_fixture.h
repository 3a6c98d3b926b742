// What the stock-operation page tests share: a signed-in client on the fake service (with the
// permissions a case needs), the fake clock, a shown window whose content is an overlay host, and
// the requests and messages the pages produce.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/features/pos/scanner_screen.h"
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

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <initializer_list>
#include <memory>

namespace stock_ops_test {

// GET "me" of a user with these permissions; branches 1 "Main" and 2 "Depot", the active one 2.
inline boost::json::object meHolding(std::initializer_list<const char*> permissions) {
    auto me = kit_test::meAnswer("Ada", 2);
    boost::json::array list;
    for (const char* p : permissions) list.emplace_back(p);
    me["permissions"] = std::move(list);
    return me;
}

class StockOpsUi {
public:
    explicit StockOpsUi(boost::json::object me = meHolding({"stock.take", "stock.transfer"}), bool dark = false) {
        assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
        kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
        ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
        app.signedInBefore(false);
        app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
        app.start();
        signedIn = app.waitFor([this] { return app.session() != nullptr; });

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(window.get());
        layout->addWidget(host);
        window->resize(420, 800);
        window->show();
        window->activateWindow();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }
    ~StockOpsUi() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    kit::Container& container() { return *app.container; }

    // Pushes page over an empty first page, so it has a way back.
    template <typename P>
    P* open(P* page) {
        host->resetTo(new QWidget);
        host->push(page);
        pass(300);
        return page;
    }

    // Lets time pass on the fake clock (animations, timers), then the event loop run.
    void pass(int ms) {
        app.clock.advance(ms);
        kit_test::settle();
    }

    bool waitFor(const std::function<bool()>& done, int ms = 5000) { return app.waitFor(done, ms); }
    int count(const char* method, const QString& route) { return app.service.count(method, route); }
    bool waitForCount(const char* method, const QString& route, int n) {
        return waitFor([&] { return count(method, route) >= n; });
    }
    QList<kit_test::Request> requests(const char* method, const QString& route) { return app.service.requests(method, route); }

    QWidget* find(const QString& name) { return kit_test::findByName(window.get(), name); }
    // Presses the control and lets its animation end.
    bool press(const QString& name) {
        const bool pressed = kit_test::press(window.get(), name);
        QCoreApplication::processEvents();
        pass(300);
        return pressed;
    }
    QWidget* top() const { return host->top(); }

    // The message on screen (waiting for one to come), once the one it cut short has left.
    QString toast() {
        waitFor([this] { return host->messages()->current() != nullptr; });
        pass(200);
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }

    void snapshot(const QString& name, int height = 800) {
        pass(300);
        QVERIFY(!kit_test::snapshot(window.get(), {420, height}, name).isEmpty());
    }

    kit_test::AppFixture app;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    bool signedIn = false;
    bool exposed = false;
};

// Types a code into the scanner page as a keyboard-wedge scanner does: the code, then Enter.
inline void typeScan(ScannerScreen* scanner, const QString& code) {
    auto* field = scanner->findChild<QLineEdit*>(QStringLiteral("barcode"));
    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Return);
    kit_test::settle();
}

// Texts of the labels with this object name under root, in order.
inline QStringList textsNamed(QWidget* root, const QString& name) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root)) texts << label->text();
    }
    return texts;
}

inline QByteArray bodyOf(const kit_test::Request& request) { return request.body; }

}  // namespace stock_ops_test
