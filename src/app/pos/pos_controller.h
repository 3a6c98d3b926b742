// The till's state holder and its providers.
//
// PosController loads the active branch's catalogue (from the service, else from the till folder),
// keeps the current cart, completes sales on the service or queues them in the outbox with an
// offline number, uploads the outbox in the background (every 30 s, when a connection comes up,
// after a load that reached the service), and runs the till's other service calls.
//
// A sale is never lost and never uploaded as a different sale. From the press of "Complete sale"
// it is in the outbox, marked as being sent by this run of the program; the service's answer only
// removes it (taken, or refused with a sentence for the cashier) or turns it into a queued offline
// sale. A program that ends while the request is out leaves it there, and the next pass uploads it
// with its UUID, which the service keeps once. A queued entry keeps the cart's UUID and its payload
// is sent unchanged, to the service and business it was sold for. Every change of the outbox file
// re-reads it and applies only that change, one change at a time per till folder (also across
// programs, through a lock file), so an upload pass never writes back a list without a sale queued
// meanwhile. Only one program uploads a till folder: the first to take "uploader.lock" keeps it for
// its run. A cart being held, and a held sale once resumed, are kept in "cart.json" the same way.
#pragma once

#include "app/pos/cart.h"
#include "app/pos/catalog.h"
#include "app/pos/receipt.h"
#include "app/pos/till_store.h"
#include "kit/async/clock.h"
#include "kit/async/newest.h"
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

struct TillFolder;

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
    bool busy = false;      // the cart is being saved: a sale completed, the sale held, or a held one resumed
    bool holding = false;   // the cart is being held (busy too)
    bool resuming = false;  // a held sale is being resumed over the cart (busy too)
    // The service and business signed in: the outbox's entries sold for others wait for them.
    QString server;
    std::optional<qint64> businessId;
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
        std::optional<bool> resuming = {};
        std::optional<QStringList> unreadSales = {};
        std::optional<QString> outboxProblem = {};
        bool clearError = false;          // the error becomes none, whatever `error` says
        bool clearOutboxProblem = false;  // the same for outboxProblem
    };
    // Always one revision higher than this state, so a change inside the cart still shows.
    PosState copyWith(Changes changes) const;
    PosState copyWith() const;

    // Entries that are not refused and go to the service signed in.
    int waiting() const;
    // Entries with an error and at least 3 attempts.
    std::vector<OutboxEntry> refused() const;
    // Why the cart cannot change now (it is being completed, held or replaced by a resumed sale), or none.
    std::optional<QString> frozen() const;
};

// A completed sale, for the after-sale page.
struct SaleResult {
    Receipt sale;
    bool offline = false;      // queued in the outbox
    bool needsReview = false;  // the service flagged it
    bool answerUnread = false; // queued after a success whose answer could not be read
};

// A sale that could not be completed for another reason than the till's rules or a refusal of the
// service: it could not be kept on this computer. The cart stays as it was, and completing it again sends the same sale (the same UUID), which the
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
    // SaleNotSaved when it could not be kept here. A success whose answer cannot be read queues it.
    QCoro::Task<SaleResult> complete();
    // Nothing happens while a sale completes or is held: that starts the next cart. A cart kept in
    // the till folder (a resumed one) is let go.
    void newSale();
    // The cart stays frozen (PosState.busy and holding) until the service has answered; it is in
    // the till folder before the request goes out. Hold, resume and addCustomer throw CartProblem
    // while the cart is frozen; SaleNotSaved when the cart could not be kept on this computer.
    QCoro::Task<> hold(QString label);
    QCoro::Task<std::vector<HeldSale>> heldSales();
    // The held sale's cart is kept in the till folder before the service is asked to let go of it,
    // and stays there until it is sold, held again or cleared; the cart shown stays frozen
    // (PosState.busy and resuming) until the service has answered. An answer of the service that
    // refuses leaves the cart shown; no answer at all (the service may have let go) shows the
    // resumed cart.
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
    // The stock, the serial numbers and the store credit that a sale not in the catalogue yet took.
    static void _applySale(Catalog& catalog, const boost::json::object& body);
    static void _withOutbox(Catalog& catalog, const std::vector<OutboxEntry>& entries);
    static std::shared_ptr<Cart> _carryOver(const Cart& old, std::shared_ptr<Catalog> catalog);

private:
    struct Queued;
    struct SoldMeanwhile;

    std::shared_ptr<ApiClient> _api() const;
    std::shared_ptr<TillStore> _store() const;
    std::optional<qint64> _branchId() const;
    std::optional<qint64> _businessId() const;
    // Where the cart is kept for: the service, business and branch signed in.
    KeptCart _kept(const QString& uuid, boost::json::object cart) const;
    // Lowers the stock and the customer's balances after a sale; answers the next cart.
    std::shared_ptr<Cart> _afterSale(const Cart& cart, const boost::json::object& body, const Receipt& receipt);
    QCoro::Task<SaleResult> _completeSale(std::shared_ptr<Cart> cart);
    // Puts the sale in the outbox as being sent by this program (the online body); answers the
    // entry when an earlier try of the cart queued it offline already, and nothing is to be sent.
    QCoro::Task<std::optional<Queued>> _markSending(std::shared_ptr<TillStore> store, OutboxEntry marked);
    // The sale that was being sent becomes a queued offline sale, where it stands in the outbox.
    QCoro::Task<Queued> _queueInPlace(std::shared_ptr<TillStore> store, OutboxEntry sent);
    // The entry of that UUID goes from the outbox (the service answered for it); a failure to write
    // it down leaves it for a later pass, which the service answers for the same UUID.
    QCoro::Task<std::optional<OutboxList>> _dropSent(std::shared_ptr<TillStore> store, QString uuid);
    QCoro::Task<> _holdCart(std::shared_ptr<Cart> cart, boost::json::object body);
    QCoro::Task<> _resumeCart(std::shared_ptr<Cart> cart, HeldSale held);
    // The kept cart leaves the till folder when the cart of that UUID was sold, held or cleared.
    QCoro::Task<> _forgetKept(QString uuid);
    // Steps of one upload pass after the checks of sync().
    QCoro::Task<int> _pass(std::shared_ptr<TillStore> store);
    // The outbox shown hides the sales this program is sending now.
    void _publish(PosState::Changes changes);
    QCoro::Task<> _load(kit::Newest::Ticket ticket);
    // The cart to open with on the first load: the one kept in the till folder for this service,
    // business and branch, unless its sale is in the outbox already.
    QCoro::Task<std::shared_ptr<Cart>> _restoreKept(std::shared_ptr<Catalog> catalog, OutboxList outbox);
    // Re-reads the outbox, applies edit and writes it back, one change at a time per folder.
    QCoro::Task<OutboxList> _editOutbox(std::shared_ptr<TillStore> store,
                                                      std::function<void(std::vector<OutboxEntry>&)> edit);
    // The outbox file as read: the state learns which files keep sales that could not be read.
    QCoro::Task<std::vector<OutboxEntry>> _readOutbox(std::shared_ptr<TillStore> store);
    // The same, in the outbox's turn: no change of this program lands between the read and what
    // the caller does with it right after.
    QCoro::Task<std::vector<OutboxEntry>> _readOutboxInTurn(std::shared_ptr<TillStore> store);
    // The outbox now, read in its turn; the one known when it cannot be read.
    QCoro::Task<OutboxList> _outboxNow(std::shared_ptr<TillStore> store);
    // A sale the service took: the loads under way were asked before it.
    void _soldOnline(const boost::json::object& body);
    void _onConnectivity(const QStringList& kinds);

    kit::Timer syncTimer_;
    QMetaObject::Connection connectivityListener_;
    std::optional<QStringList> lastKinds_;
    // The till folder's locks and what this program sends on it, held while this controller lives.
    std::shared_ptr<pos_controller::TillFolder> folder_;
    // Catalogue loads: an older one that lands after a newer one is dropped.
    kit::Newest loads_;
    // Per load under way, the sales the service took since it was asked.
    std::vector<std::weak_ptr<SoldMeanwhile>> soldMeanwhile_;
    // The UUID of the cart kept in the till folder ("cart.json"), as far as this controller knows.
    std::optional<QString> keptUuid_;
};

namespace pos_controller {

// Built again whenever the signed-in user or the active branch changes (signing out included).
inline const kit::NotifierProvider<PosController> posProvider{"pos_controller.posProvider"};

// What the till says of queued sales it could not read (and which files keep them) or cannot read
// or upload just now; none when there is nothing to say.
std::optional<QString> outboxNotice(const PosState& state);

}  // namespace pos_controller
