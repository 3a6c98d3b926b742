// The signed-in till of the till tests: the client of kit_test::AppFixture with a real till folder
// in a temporary folder, and the helpers those tests share.
#pragma once

#include "app/pos/pos_controller.h"
#include "app_fixture.h"
#include "await.h"
#include "pos_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pos_test {

using JsonObject = boost::json::object;
using kit_test::Answer;
using kit_test::await;

inline const QString kTillSales = QStringLiteral("pos/sales");
inline const QString kTillCatalog = QStringLiteral("pos/catalog");

// The service's answer to a sale: its UUID back, a receipt number and the points balance.
Answer saleAnswer(const kit_test::Request& request);
// The text of a key, or an empty text.
QString text(const JsonObject& json, const char* key);
// A file's bytes, or "<missing>".
QByteArray storedBytes(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// A queued sale of `quantity` bags of rice and, optionally, phone serial S1.
OutboxEntry queuedSale(const QString& uuid, double quantity, bool phone = false);

// GET "me" of meAnswer with another business, user and active branch.
JsonObject meOf(qint64 business, qint64 user, qint64 branch, const char* userName = "Ada");

// The signed-in till: user 7 on branch 2, the till folder in a temporary folder.
struct Till : kit_test::AppFixture {
    QTemporaryDir dir;
    std::shared_ptr<FileTillStore> store = std::make_shared<FileTillStore>(dir.path());
    std::shared_ptr<FileTillStore> firstRun;  // the store of the run before reopenAsTheNextRun
    kit::Subscription posSubscription;
    long storeHolders = 0;  // the test and the container, while nothing runs

    Till() {
        signedInBefore(true);
        service.on("GET", QStringLiteral("me"), Answer::json(200, kit_test::meAnswer("Ada", 2)));
    }
    ~Till() {
        // Passes and loads that the test did not wait for end first: each holds the store.
        if (storeHolders) waitFor([&] { return store.use_count() <= storeHolders; });
        if (firstRun) waitFor([&] { return firstRun.use_count() <= 1; });
        posSubscription.cancel();
        authSubscription.cancel();
        container.reset();
    }

    void answerCatalogue(const std::function<void(JsonObject&)>& edit = {}) {
        JsonObject json = pos_test::catalogJson();
        if (edit) edit(json);
        service.on("GET", kTillCatalog, Answer::json(200, json));
    }
    // The container with the till folder bound, once the session shows; the till is opened.
    bool open() {
        start({pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store))});
        container->read(pos_controller::tillStoreProvider);
        container->read(pos_controller::journalProvider);  // the folder's journal holds the store too
        storeHolders = store.use_count();
        if (!waitFor([&] { return session() != nullptr; })) return false;
        posSubscription = container->listen(pos_controller::posProvider, [](const PosState&) {});
        return waitFor([&] { return !state().loading; });
    }
    // The next run of the program on the till folder as it is now, as a kill leaves it: a fresh
    // till on a copy of the folder, on the same service. Nothing of this run acts on the copy.
    bool reopenAsTheNextRun(const QTemporaryDir& next) {
        const QDir from(dir.path());
        for (const QString& name : from.entryList(QDir::Files | QDir::Hidden))
            if (!QFile::copy(from.filePath(name), next.filePath(name))) return false;
        posSubscription.cancel();
        authSubscription.cancel();
        container.reset();
        firstRun = std::exchange(store, std::make_shared<FileTillStore>(next.path()));
        return open();
    }
    PosController& pos() { return container->notifier(pos_controller::posProvider); }
    const PosState& state() { return pos().state(); }
    // Loads again with the service out of reach.
    void loadOffline() {
        service.clear("GET", kTillCatalog);
        service.on("GET", kTillCatalog, Answer::drop());
        await(pos().load());
    }
    std::shared_ptr<PosProduct> product(qint64 id) { return state().catalog->product(id); }
    std::vector<OutboxEntry> outbox() { return await(store->readOutbox()); }
    std::vector<KeptCart> keptCarts() { return await(store->readKeptCarts()).carts; }
    std::optional<KeptCart> keptCart(const QString& uuid) {
        for (KeptCart& cart : keptCarts())
            if (cart.uuid == uuid) return std::move(cart);
        return std::nullopt;
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // Bags of rice (product 101, price 100), paid in cash; with a customer, only half in cash.
    void fillCart(int bags = 1, qint64 customerId = 0) {
        const auto problem = pos().change([&](Cart& cart) {
            if (customerId) cart.setCustomer(cart.catalog->customerById(customerId));
            for (int i = 0; i < bags; ++i) cart.add(*cart.catalog->product(101), QStringLiteral("base"));
            cart.startPayment();
            if (customerId) cart.payments.front()->amount = cart.totals().total / 2;
        });
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
    }
    // Runs the event loop until the till has nothing left to do but wait for `held` answers the
    // service holds: no worker runs, no other request is under way, and a few rounds change nothing.
    bool quiet(int held = 0);
    // Signs in (POST "auth/login" answered with the token) and waits for the till of that session.
    bool signIn(const QString& token);
    // The active branch becomes that one (GET "me" answers for the branch asked), and its till shows.
    bool switchBranch(qint64 branch);

    // Queues n sales while the service answers 503.
    void queueOffline(int n) {
        service.on("POST", kTillSales, Answer::json(503, JsonObject{{"message", "Down for maintenance."}}));
        for (int i = 0; i < n; ++i) {
            fillCart();
            QVERIFY(await(pos().complete()).offline);
        }
        service.clear("POST", kTillSales);
        service.clearRequests();
    }
};

}  // namespace pos_test
