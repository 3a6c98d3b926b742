// What the till's screen tests share: the signed-in till (user 7, branch 2) over the fake service
// with its folder in a temporary folder, the catalogue answer of tests/pos/data, and a window whose
// overlay host holds a shell with its own page area (so sheets rise inside it, dialogs above
// everything).
//
//   struct MyTill : kit_test::TillFixture {
//       MyTill() : TillFixture(kit_test::meAnswer("Ada", 2), kit_test::tillCatalogJson()) {
//           provide<platform::Feedback>(feedback);
//       }
//   };
//   MyTill till;
//   QVERIFY(till.startTill() && till.loadTill());
//   QVERIFY(till.showShell(page, {1000, 760}, /*withBar=*/true));
#pragma once

#include "app/pos/pos_controller.h"
#include "app/pos/till_store.h"
#include "app_fixture.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "platform/platform_services.h"

#include <QSize>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace kit_test {

// The catalogue answer of tests/pos/data/till_catalog.json, changed by edit when given.
boost::json::object tillCatalogJson(const std::function<void(boost::json::object&)>& edit = {});

struct TillFixture : AppFixture {
    QTemporaryDir dir;
    std::shared_ptr<FileTillStore> store = std::make_shared<FileTillStore>(dir.path());
    kit::Subscription posSubscription;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    kit::Navigator* shellArea = nullptr;

    // A token and a cached session from an earlier run; GET "me" and GET "pos/catalog" answer these.
    TillFixture(const boost::json::object& me, const boost::json::object& catalog);
    ~TillFixture();
    TillFixture(const TillFixture&) = delete;
    TillFixture& operator=(const TillFixture&) = delete;

    // Registers a platform service for the test; it goes at teardown.
    template <typename Service>
    void provide(std::shared_ptr<Service> service) {
        platform::registry().set<Service>(std::move(service));
        atTeardown([] { platform::registry().reset<Service>(); });
    }
    // Points the client's data folder at the bundle's until teardown.
    void useBundleData();
    // Runs fn once the window, the till and the session have gone (in the order given).
    void atTeardown(std::function<void()> fn) { teardown_.push_back(std::move(fn)); }

    // The container with the till folder bound (and extra); true once there is a session (one
    // fresh from the service when asked).
    bool startTill(std::vector<kit::Override> extra = {}, bool fresh = false);
    // True once the till has loaded its catalogue and has a cart.
    bool waitForTill();
    // Keeps the till alive for the test and waits for it to load.
    bool loadTill();
    PosController& pos();
    const PosState& state();
    Cart& cart();

    // Shows the window: host > shell (a 48 px bar "Shell" when asked, above its own page area) >
    // page. True once the window is exposed (and active when asked).
    bool showShell(QWidget* page, QSize size, bool withBar, bool activate = false);
    // Pages still open answer their pushers, then the window, the till and the session go.
    void closeAll();

    // Lets entrances and exits play to their end.
    void settle(qint64 ms = 400);

    QWidget* find(const QString& name);
    template <typename T>
    T* findAs(const QString& name) { return qobject_cast<T*>(find(name)); }
    // Presses the control through the window, then lets the press be handled.
    bool press(const QString& name);
    // The text of the named label, button or field, or "<no name>".
    QString textOf(const QString& name);
    // The open dialog or sheet, or null.
    kit::Modal* topModal();
    // The text of the message on screen, or empty.
    QString toast();

    // The product grid of the sales page ("productGrid") as a user meets it: what a reader hears
    // of the tile of that product (found by its name), or empty when it is not listed; and a click
    // on that tile through the window.
    QString tileOf(qint64 productId);
    bool tapProduct(qint64 productId);

private:
    std::vector<std::function<void()>> teardown_;
};

}  // namespace kit_test
