// What the back-office page tests share: a signed-in client on the fake service (with the
// permissions a case needs), the fake clock, and a shown window whose content is an overlay host.
//
//   kit_test::PageFixture ui(kit_test::meWithPermissions({"stock.view"}));
//   QVERIFY(ui.signedIn && ui.exposed);
//   auto* page = ui.open(new SomeScreen(ui.container()));   // pushed over a blank first page
//   QVERIFY(ui.press("save"));
//   QVERIFY(ui.waitForRequests("POST", "things", 1));
#pragma once

#include "app_fixture.h"
#include "fake_service.h"
#include "kit/overlay/overlay_host.h"
#include "platform/platform_services.h"

#include <QCoreApplication>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class ScannerScreen;

namespace kit_test {

// GET "me" of user 7 holding exactly these permissions; active branch (2) of "Main" (1) and
// "Depot" (2); the business's currency symbol unless currency is null.
boost::json::object meWithPermissions(std::initializer_list<const char*> permissions, const char* currency = "₦",
                                      qint64 branch = 2);

// Types a code into the scanner page as a keyboard-wedge scanner does: the code, then Enter.
void scanCode(ScannerScreen* scanner, const QString& code);

// The texts of the labels under root that show and say something, in order.
QStringList visibleTexts(QWidget* root);

// The titles of the section cards that show on page, in order.
QStringList sectionTitles(QWidget* page);
// The accessible names of the rows that show in the section card of that title, in order.
QStringList sectionRows(QWidget* page, const QString& title);

class PageFixture {
public:
    // Signs in with the GET "me" answer me (no token from before) and shows a window of that size
    // in the light or dark theme.
    explicit PageFixture(boost::json::object me, QSize size = {420, 760}, bool dark = false);
    ~PageFixture();
    PageFixture(const PageFixture&) = delete;
    PageFixture& operator=(const PageFixture&) = delete;

    // Registers a platform service for the test; it goes once the window has.
    template <typename Service>
    void provide(std::shared_ptr<Service> service) {
        platform::registry().set<Service>(std::move(service));
        atTeardown([] { platform::registry().reset<Service>(); });
    }
    // Runs fn once the window has gone (in the order given).
    void atTeardown(std::function<void()> fn) { teardown_.push_back(std::move(fn)); }

    static void setDark(bool dark);
    kit::Container& container() { return *app.container; }

    // Makes page the window's only page.
    template <typename P>
    P* show(P* page) {
        host->resetTo(page);
        QCoreApplication::processEvents();
        return page;
    }
    // Pushes page over a blank first page (so it can close), and lets its entrance and first load run.
    template <typename P>
    P* open(P* page) {
        host->resetTo(new QWidget);
        host->push(page);
        pass(300);
        return page;
    }

    // Lets time pass on the fake clock (animations, debounce timers), then the event loop run.
    void pass(int ms);
    bool waitFor(const std::function<bool()>& done, int ms = kWaitLimitMs) { return app.waitFor(done, ms); }

    int count(const char* method, const QString& route) { return app.service.count(method, route); }
    bool waitForRequests(const char* method, const QString& route, int n);
    QList<Request> requests(const char* method, const QString& route) { return app.service.requests(method, route); }
    // The body of the last request to route, as sent.
    QString lastBody(const char* method, const QString& route);
    // Returns once the client has handled every answer the service let go before the call: a
    // request of the test's own, sent now, comes back only after them. Use it after a release to
    // see that the answer changed nothing.
    bool settleAnswers();

    QWidget* find(const QString& name);
    // Presses the control through the window, then lets the press be handled.
    bool press(const QString& name);
    QWidget* top() const { return host->top(); }
    // The text of the message on screen, or empty.
    QString toast() const;
    // Waits for the message on screen to read text. While another message shows, the fake clock
    // moves on a little (so it can leave), never far enough for a request to time out.
    bool waitForToast(const QString& text);

    static void flushDeletes();

    AppFixture app;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    bool signedIn = false;
    bool exposed = false;

private:
    std::vector<std::function<void()>> teardown_;
};

}  // namespace kit_test
