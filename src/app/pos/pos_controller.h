// The till's state holder and its providers.
//
// PosController loads the active branch's catalogue (from the service, else from the till folder),
// keeps the current cart, completes sales on the service or queues them in the outbox with an
// offline number, uploads the outbox in the background (every 30 s, when a connection comes up,
// after a load that reached the service), and runs the till's other service calls.
//
// A sale's life from the press of "Complete sale" to the service's answer is the outbox journal's
// (app/pos/outbox_journal.h): the controller asks it, and shows what it says. A queued entry keeps
// the cart's UUID and its payload is sent unchanged, only under a session the service confirmed
// for the business and user it was sold for.
#pragma once

#include "app/pos/cart.h"
#include "app/pos/catalog.h"
#include "app/pos/outbox_journal.h"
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

// The till folder: "till" in the application-support folder.
QString tillFolder();

// One till folder store for the whole run.
inline const kit::Provider<std::shared_ptr<TillStore>> tillStoreProvider{
    "pos_controller.tillStoreProvider",
    [](kit::Ref) -> std::shared_ptr<TillStore> { return std::make_shared<FileTillStore>(tillFolder()); }};

// The journal of that folder in this program. Tests that run two programs on one folder bind one
// made with OutboxJournal::asAnotherProgram.
inline const kit::Provider<std::shared_ptr<OutboxJournal>> journalProvider{
    "pos_controller.journalProvider",
    [](kit::Ref ref) { return OutboxJournal::of(ref.watch(tillStoreProvider)); }};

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
    // Who is signed in: the outbox's entries sold for others wait for them.
    KeptOwner owner;
    // Files of the till folder that keep queued sales the till could not read.
    QStringList unreadSales;
    // Why the outbox could not be read, kept or uploaded just now; none once it could.
    std::optional<QString> outboxProblem;
    // Why the last upload took none of the sales the service could have taken.
    std::optional<QString> notTaken;
    // Sales of this owner that a run that ended was sending: nobody may have seen their receipt.
    int inDoubt = 0;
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
        std::optional<QString> notTaken = {};
        std::optional<int> inDoubt = {};
        bool clearError = false;          // the error becomes none, whatever `error` says
        bool clearOutboxProblem = false;  // the same for outboxProblem
        bool clearNotTaken = false;       // and for notTaken
    };
    // Always one revision higher than this state, so a change inside the cart still shows.
    PosState copyWith(Changes changes) const;
    PosState copyWith() const;

    // Entries that are not refused and go up under the owner signed in.
    int waiting() const;
    // Entries with an error and at least 3 attempts.
    std::vector<OutboxEntry> refused() const;
    // Why the cart cannot change now (it is being completed, held or replaced by a resumed sale), or none.
    std::optional<QString> frozen() const;
};

// A completed sale, for the after-sale page.
struct SaleResult {
    Receipt sale;
    bool offline = false;       // waits in the outbox
    bool needsReview = false;   // the service flagged it
    bool answerUnread = false;  // the service answered with a success that could not be read
};

// A sale that could not be completed for another reason than the till's rules or a refusal of the
// service: it could not be kept on this computer, and, when it was sent, the service did not take
// it. The cart stays as it was, and completing it again sends the same sale (the same UUID), which
// the service keeps once. A hold or a resume that could not be kept first throws it too.
class SaleNotSaved : public kit::UserError {
public:
    explicit SaleNotSaved(QString message, bool mayBeRecorded = false)
        : kit::UserError(std::move(message)), mayBeRecorded_(mayBeRecorded) {}
    // Its request went out and no answer came: the service may have it (under the cart's UUID).
    bool mayBeRecorded() const { return mayBeRecorded_; }

private:
    bool mayBeRecorded_;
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
    struct SoldMeanwhile;

    std::shared_ptr<ApiClient> _api() const;
    std::shared_ptr<TillStore> _store() const;
    std::optional<qint64> _branchId() const;
    // Whom what the till keeps now belongs to: the session shown (the service alone without one).
    KeptOwner _owner() const;
    // The session the service confirmed, while it is the one signed in.
    std::optional<ConfirmedSession> _confirmed() const;
    // A sold cart that may be held on the service as well: its held copy is deleted there, in the
    // background (a failure only printed).
    // Only while the client still holds the token the sale went with: a sale's answer outlives a
    // sign-out, and its held copy is no business of the next session.
    static void _dropHeldCopy(std::shared_ptr<ApiClient> api, QString uuid, std::optional<QString> token);
    // Lowers the stock and the customer's balances after a sale; answers the next cart.
    std::shared_ptr<Cart> _afterSale(const Cart& cart, const boost::json::object& body, const Receipt& receipt);
    QCoro::Task<SaleResult> _completeSale(std::shared_ptr<Cart> cart);
    QCoro::Task<> _holdCart(std::shared_ptr<Cart> cart, boost::json::object body);
    QCoro::Task<> _resumeCart(std::shared_ptr<Cart> cart, HeldSale held);
    // The kept cart of that UUID goes; a failure is only printed: the cart shown is not lost by it.
    QCoro::Task<> _forgetKept(QString uuid);
    // The outbox as the journal shows it, with what the journal says of the folder.
    void _show(const OutboxJournal::Shown& outbox, PosState::Changes changes = {});
    // What the journal says of the folder, when it changed.
    void _showFolder();
    void _publish(PosState::Changes changes);
    QCoro::Task<> _load(kit::Newest::Ticket ticket);
    // The cart to open with on the first load: the newest kept for the owner signed in whose sale is
    // not in the outbox.
    QCoro::Task<std::shared_ptr<Cart>> _restoreKept(std::shared_ptr<Catalog> catalog);
    // The outbox read, the folder's word published; FileUnreadable when it cannot be read.
    QCoro::Task<OutboxJournal::Shown> _readOutbox();
    // The outbox now, read in its turn; the one known when it cannot be read.
    QCoro::Task<OutboxJournal::Shown> _outboxNow();
    // A sale the service took: the loads under way were asked before it.
    void _soldOnline(const boost::json::object& body);
    void _onConnectivity(const QStringList& kinds);

    kit::Timer syncTimer_;
    QMetaObject::Connection connectivityListener_;
    std::optional<QStringList> lastKinds_;
    // The till folder's journal, held while this controller lives.
    std::shared_ptr<OutboxJournal> journal_;
    // Catalogue loads: an older one that lands after a newer one is dropped.
    kit::Newest loads_;
    // Per load under way, the sales the service took since it was asked.
    std::vector<std::weak_ptr<SoldMeanwhile>> soldMeanwhile_;
    // The UUID of the cart shown when it is one kept in the till folder.
    std::optional<QString> keptUuid_;
    // That cart may be held on the service as well (a hold or a resume that got no answer, or one
    // opened while the held sales could not be asked): once it is sold, its held copy is deleted.
    bool keptMayBeHeld_ = false;
    // Whether the session was confirmed when it was last looked at (a confirmation asks for a pass).
    bool confirmedBefore_ = false;
};

namespace pos_controller {

// Built again whenever the signed-in user or the active branch changes (signing out included).
inline const kit::NotifierProvider<PosController> posProvider{"pos_controller.posProvider"};

// What the till says of sales from before a restart that are being uploaded, of queued sales it
// could not read (and which files keep them), of an outbox it cannot read, keep or upload just now,
// and of uploads the service did not take; none when there is nothing to say.
std::optional<QString> outboxNotice(const PosState& state);

}  // namespace pos_controller
