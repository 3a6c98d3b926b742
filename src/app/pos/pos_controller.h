// The till's state holder and its providers.
//
// PosController loads the active branch's catalogue (from the service, else from the till folder),
// keeps the current cart, completes sales on the service or queues them in the outbox with an
// offline number, uploads the outbox in the background (every 30 s, when a connection comes up,
// after a load that reached the service), and runs the till's other service calls.
//
// A sale is never lost and never uploaded as a different sale: the queued entry keeps the cart's
// UUID and its payload is sent unchanged. Every change of the outbox file re-reads it and applies
// only that change, one change at a time per till folder (also across programs, through a lock
// file), so an upload pass never writes back a list without a sale queued meanwhile. Only one
// program uploads a till folder: the first to take "uploader.lock" keeps it for its run.
#pragma once

#include "app/pos/cart.h"
#include "app/pos/catalog.h"
#include "app/pos/receipt.h"
#include "app/pos/till_store.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;

namespace pos_controller {

// The till folder: "till" in the application-support folder.
QString tillFolder();

// One till folder store for the whole run.
inline const kit::Provider<std::shared_ptr<TillStore>> tillStoreProvider{
    "pos_controller.tillStoreProvider",
    [](kit::Ref) -> std::shared_ptr<TillStore> { return std::make_shared<FileTillStore>(tillFolder()); }};

}  // namespace pos_controller

struct PosState {
    std::shared_ptr<Catalog> catalog;
    std::shared_ptr<Cart> cart;
    bool loading = true;
    std::optional<QString> error;  // why the till cannot work
    bool online = true;
    OutboxList outbox = std::make_shared<const std::vector<OutboxEntry>>();  // never null
    bool syncing = false;  // an upload pass runs
    bool busy = false;     // the cart is being saved: a sale completed, or the sale held
    bool holding = false;  // the cart is being held (busy too)
    // Files of the till folder that keep queued sales the till could not read.
    QStringList unreadSales;
    // Why the outbox could not be read or uploaded just now; none once it could.
    std::optional<QString> outboxProblem;
    qint64 revision = 0;

    // A field given replaces it; an absent one (or a null catalogue or cart) keeps it.
    struct Changes {
        std::shared_ptr<Catalog> catalog = {};
        std::shared_ptr<Cart> cart = {};
        std::optional<bool> loading = {};
        std::optional<QString> error = {};
        std::optional<bool> online = {};
        OutboxList outbox = {};
        std::optional<bool> syncing = {};
        std::optional<bool> busy = {};
        std::optional<bool> holding = {};
        std::optional<QStringList> unreadSales = {};
        std::optional<QString> outboxProblem = {};
        bool clearError = false;          // the error becomes none, whatever `error` says
        bool clearOutboxProblem = false;  // the same for outboxProblem
    };
    // Always one revision higher than this state, so a change inside the cart still shows.
    PosState copyWith(Changes changes) const;
    PosState copyWith() const;

    // Entries that are not refused.
    int waiting() const;
    // Entries with an error and at least 3 attempts.
    std::vector<OutboxEntry> refused() const;
    // Why the cart cannot change now (it is being completed or held), or none.
    std::optional<QString> frozen() const;
};

// A completed sale, for the after-sale page.
struct SaleResult {
    Receipt sale;
    bool offline = false;      // queued in the outbox
    bool needsReview = false;  // the service flagged it
};

// A sale that could not be completed for another reason than the till's rules or a refusal of the
// service: it could not be kept on this computer, or the service's answer could not be read. The
// cart stays as it was, and completing it again sends the same sale (the same UUID), which the
// service keeps once.
class SaleNotSaved : public kit::UserError {
public:
    using kit::UserError::UserError;
};

// A sale parked on the service.
struct HeldSale {
    QString uuid;
    std::optional<QString> label;
    double total = 0;
    boost::json::object cart;  // the held-cart form
    std::optional<QString> by;
    std::optional<QString> at;

    // Fails with kit::RecordError without a text "uuid" or an object "cart".
    static HeldSale fromJson(const boost::json::object& json);
};

class PosController : public kit::Notifier<PosState> {
public:
    static constexpr int kSyncMs = 30'000;

    PosState build() override;

    // Runs a change on the cart; answers the CartProblem's sentence, or none. Other errors are
    // thrown on after the state is published. While a sale completes or is held (PosState.busy)
    // its cart cannot change: the answer is PosState::frozen(), and nothing runs.
    std::optional<QString> change(const std::function<void(Cart&)>& apply);
    // Errors other than ApiException propagate; they also end in PosState.error.
    QCoro::Task<> load();
    // One upload pass: the number uploaded. A pass asked for while one runs answers 0 at once.
    QCoro::Task<int> sync();
    // Throws CartProblem for a sale the service refused (or that cannot be completed yet), and
    // SaleNotSaved when it could not be kept here or the answer could not be read.
    QCoro::Task<SaleResult> complete();
    // Nothing happens while a sale completes or is held: that starts the next cart.
    void newSale();
    // The cart stays frozen (PosState.busy and holding) until the service has answered. Hold,
    // resume and addCustomer throw CartProblem while the cart is frozen.
    QCoro::Task<> hold(QString label);
    QCoro::Task<std::vector<HeldSale>> heldSales();
    QCoro::Task<> resume(HeldSale held);
    // The product of the code; throws CartProblem when there is none or it cannot be added.
    std::shared_ptr<PosProduct> scan(const QString& code);
    QCoro::Task<std::shared_ptr<PosCustomer>> addCustomer(QString name, QString phone);
    QCoro::Task<> approveDiscount(QString login, QString password);
    // Clears the entry's refusals and runs a pass.
    QCoro::Task<> retry(OutboxEntry entry);
    // Drops the entry and reloads, so that its stock returns.
    QCoro::Task<> discard(OutboxEntry entry);

    // Shown through PosState; public for the tests and the pages that explain a refusal.
    static void _applyStock(Catalog& catalog, const boost::json::object& body);
    static void _withOutbox(Catalog& catalog, const std::vector<OutboxEntry>& entries);
    static std::shared_ptr<Cart> _carryOver(const Cart& old, std::shared_ptr<Catalog> catalog);

private:
    std::shared_ptr<ApiClient> _api() const;
    std::shared_ptr<TillStore> _store() const;
    std::optional<qint64> _branchId() const;
    // Lowers the stock and the customer's balances after a sale; answers the next cart.
    std::shared_ptr<Cart> _afterSale(const Cart& cart, const boost::json::object& body, const Receipt& receipt);
    QCoro::Task<SaleResult> _completeSale(std::shared_ptr<Cart> cart);
    // Steps of one upload pass after the checks of sync().
    QCoro::Task<int> _pass(std::shared_ptr<TillStore> store);
    void _publish(PosState::Changes changes);
    QCoro::Task<> _load();
    // Re-reads the outbox, applies edit and writes it back, one change at a time per folder.
    QCoro::Task<OutboxList> _editOutbox(std::shared_ptr<TillStore> store,
                                                      std::function<void(std::vector<OutboxEntry>&)> edit);
    // The outbox file as read: the state learns which files keep sales that could not be read.
    QCoro::Task<std::vector<OutboxEntry>> _readOutbox(std::shared_ptr<TillStore> store);
    struct Queued;
    QCoro::Task<Queued> _queue(std::shared_ptr<TillStore> store, std::shared_ptr<Cart> cart);
    void _onConnectivity(const QStringList& kinds);

    kit::Timer syncTimer_;
    QMetaObject::Connection connectivityListener_;
    std::optional<QStringList> lastKinds_;
    std::shared_ptr<const void> keepFolder_;  // the till folder's locks, held while this controller lives
};

namespace pos_controller {

// Built again whenever the signed-in user or the active branch changes (signing out included).
inline const kit::NotifierProvider<PosController> posProvider{"pos_controller.posProvider"};

// What the till says of queued sales it could not read (and which files keep them) or cannot read
// or upload just now; none when there is nothing to say.
std::optional<QString> outboxNotice(const PosState& state);

}  // namespace pos_controller
