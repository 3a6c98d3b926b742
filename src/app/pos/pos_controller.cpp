#include "app/pos/pos_controller.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/pos/pricing.h"
#include "kit/async/pending_saves.h"
#include "kit/async/spawn.h"
#include "kit/async/turns.h"
#include "kit/json/read.h"
#include "platform/atomic_file.h"
#include "platform/connectivity.h"
#include "platform/lock_file.h"
#include "platform/platform_services.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using boost::json::object;
using boost::json::value;
namespace kj = kit::json;

namespace pos_controller {

QString tillFolder() {
    const auto version = platform::registry().find<platform::VersionInfo>();
    // The window program registers its version block; without it, the application's own names.
    const platform::VersionInfo info = version ? *version
                                               : platform::VersionInfo{QCoreApplication::organizationName(),
                                                                       QCoreApplication::applicationName(), {}};
    return QDir(platform::appSupportDir(info)).filePath(QStringLiteral("till"));
}

std::optional<QString> outboxNotice(const PosState& state) {
    QStringList said;
    if (!state.unreadSales.isEmpty()) {
        QStringList files;
        for (const QString& path : state.unreadSales) files << QDir::toNativeSeparators(path);
        said << (files.size() == 1 ? QStringLiteral("Some queued sales could not be read. They are kept in %1.")
                                   : QStringLiteral("Some queued sales could not be read. They are kept in these files: %1."))
                    .arg(files.join(QStringLiteral(", ")));
    }
    if (state.outboxProblem) said << *state.outboxProblem;
    if (state.notTaken) said << *state.notTaken;
    // First: a cashier who never saw their receipts must not ring them again.
    if (state.inDoubt == 1) said.prepend(QStringLiteral("1 sale from before the restart is being uploaded."));
    else if (state.inDoubt > 1)
        said.prepend(QStringLiteral("%1 sales from before the restart are being uploaded.").arg(state.inDoubt));
    if (said.isEmpty()) return std::nullopt;
    return said.join(u' ');
}

}  // namespace pos_controller

namespace {

const QString kNoBranch = QStringLiteral("You are not assigned to a branch. Ask your manager.");
const QString kFirstTime = QStringLiteral("Make Sales needs internet the first time it is opened on this computer.");

QString unreadableAnswer(const QString& why) {
    return QStringLiteral("The product list from the server could not be read, so the copy on this computer is kept. ") + why;
}
const QString kSalesPath = QStringLiteral("pos/sales");
const QString kCompleting = QStringLiteral("This sale is being completed. Wait for it to finish.");
const QString kHolding = QStringLiteral("This sale is being held. Wait for it to finish.");
const QString kResuming = QStringLiteral("A held sale is being resumed. Wait for it to finish.");

bool answeredWithSuccess(const std::optional<int>& status) { return status && *status >= 200 && *status < 300; }

}  // namespace

// --- PosState ----------------------------------------------------------------------------------

PosState PosState::copyWith() const { return copyWith(Changes{}); }

PosState PosState::copyWith(Changes changes) const {
    PosState next = *this;
    if (changes.catalog) next.catalog = std::move(changes.catalog);
    if (changes.cart) next.cart = std::move(changes.cart);
    if (changes.loading) next.loading = *changes.loading;
    if (changes.error) next.error = std::move(changes.error);
    if (changes.online) next.online = *changes.online;
    if (changes.outbox) next.outbox = std::move(changes.outbox);
    if (changes.syncing) next.syncing = *changes.syncing;
    if (changes.busy) next.busy = *changes.busy;
    if (changes.holding) next.holding = *changes.holding;
    if (changes.resuming) next.resuming = *changes.resuming;
    if (changes.unreadSales) next.unreadSales = std::move(*changes.unreadSales);
    if (changes.outboxProblem) next.outboxProblem = std::move(changes.outboxProblem);
    if (changes.notTaken) next.notTaken = std::move(changes.notTaken);
    if (changes.inDoubt) next.inDoubt = *changes.inDoubt;
    if (changes.clearError) next.error.reset();
    if (changes.clearOutboxProblem) next.outboxProblem.reset();
    if (changes.clearNotTaken) next.notTaken.reset();
    next.revision = revision + 1;
    return next;
}

int PosState::waiting() const {
    return int(std::count_if(outbox->begin(), outbox->end(),
                             [this](const OutboxEntry& e) { return !e.refused() && e.goesWith(owner); }));
}

std::vector<OutboxEntry> PosState::refused() const {
    std::vector<OutboxEntry> out;
    for (const OutboxEntry& e : *outbox)
        if (e.refused()) out.push_back(e);
    return out;
}

std::optional<QString> PosState::frozen() const {
    if (holding) return kHolding;
    if (resuming) return kResuming;
    if (busy) return kCompleting;
    return std::nullopt;
}

// --- HeldSale ----------------------------------------------------------------------------------

HeldSale HeldSale::fromJson(const object& json) {
    HeldSale held;
    held.uuid = kj::requireString(json, "uuid");
    held.label = kj::optString(json, "label");
    held.total = kj::lenientNumber(json, "total");
    held.cart = kj::requireObject(json, "cart");
    held.by = kj::optString(json, "by");
    held.at = kj::optString(json, "at");
    return held;
}

// --- PosController -----------------------------------------------------------------------------

// The sales the service took while one load was under way (asked before they were answered).
struct PosController::SoldMeanwhile {
    std::vector<object> bodies;
};

std::shared_ptr<ApiClient> PosController::_api() const { return ref().read(providers::apiClientProvider); }

std::shared_ptr<TillStore> PosController::_store() const { return ref().read(pos_controller::tillStoreProvider); }

std::optional<qint64> PosController::_branchId() const {
    const auto auth = ref().read(auth_controller::authProvider);
    const auto* session = auth.valueOrNull();
    return session && *session ? (*session)->branchId : std::nullopt;
}

KeptOwner PosController::_owner() const {
    const auto auth = ref().read(auth_controller::authProvider);
    const auto* session = auth.valueOrNull();
    const QString server = _api()->serverUrl();
    return session && *session ? KeptOwner::of(server, **session) : KeptOwner::onServer(server);
}

std::optional<ConfirmedSession> PosController::_confirmed() const {
    return ref().notifier(auth_controller::authProvider).confirmed();
}

void PosController::_publish(PosState::Changes changes) { setState(state().copyWith(std::move(changes))); }

void PosController::_show(const OutboxJournal::Shown& outbox, PosState::Changes changes) {
    const KeptOwner owner = state().owner;
    int inDoubt = 0;
    for (const OutboxEntry& e : *outbox.entries)
        if (outbox.inDoubt.contains(e.uuid) && !e.refused() && e.goesWith(owner)) ++inDoubt;
    changes.outbox = outbox.entries;
    changes.inDoubt = inDoubt;
    changes.unreadSales = journal_->unreadable();
    const auto problem = journal_->problem();
    changes.outboxProblem = problem;
    changes.clearOutboxProblem = !problem;
    changes.notTaken = journal_->notTaken();
    changes.clearNotTaken = !journal_->notTaken();
    _publish(std::move(changes));
}

void PosController::_showFolder() {
    const auto problem = journal_->problem();
    if (journal_->unreadable() == state().unreadSales && problem == state().outboxProblem &&
        journal_->notTaken() == state().notTaken)
        return;
    _publish({.unreadSales = journal_->unreadable(),
              .outboxProblem = problem,
              .notTaken = journal_->notTaken(),
              .clearOutboxProblem = !problem,
              .clearNotTaken = !journal_->notTaken()});
}

PosState PosController::build() {
    auto r = ref();
    using Pair = std::pair<std::optional<qint64>, std::optional<qint64>>;
    const Pair signedIn = r.watch(auth_controller::authProvider, [](const kit::AsyncValue<std::optional<Session>>& auth) {
        const auto* session = auth.valueOrNull();
        return session && *session ? Pair{(*session)->user.id, (*session)->branchId} : Pair{};
    });
    // The first till of this program becomes the folder's uploader, if no other program is.
    journal_ = r.read(pos_controller::journalProvider);
    journal_->mayUpload();
    // What an earlier build knew of its loads and its kept cart is not this one's.
    loads_ = kit::Newest();
    soldMeanwhile_.clear();
    keptUuid_.reset();
    keptMayBeHeld_ = false;
    lastKinds_.reset();
    confirmedBefore_ = false;

    // Signed out, nothing is uploaded: no timer, no connectivity listener.
    if (signedIn.first) {
        syncTimer_ = kit::repeating(kSyncMs, [this] { kit::spawn(sync()); });
        if (auto connectivity = platform::registry().find<platform::Connectivity>())
            connectivityListener_ = QObject::connect(connectivity.get(), &platform::Connectivity::changed, this,
                                                     [this](const QStringList& kinds) { _onConnectivity(kinds); });
        // The service confirming the session lets the sales waiting for it go up.
        r.listen(auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>&) {
            const bool confirmed = _confirmed().has_value();
            if (confirmed && !confirmedBefore_ && state().waiting() > 0) kit::spawn(sync());
            confirmedBefore_ = confirmed;
        });
    }
    r.onDispose([this] {
        syncTimer_.stop();
        QObject::disconnect(connectivityListener_);
        connectivityListener_ = {};
    });
    r.afterBuild([this] { kit::spawn(load()); });
    PosState initial;
    initial.owner = _owner();
    return initial;
}

void PosController::_onConnectivity(const QStringList& kinds) {
    if (lastKinds_ && *lastKinds_ == kinds) return;
    lastKinds_ = kinds;
    if (!kinds.contains(QStringLiteral("none"))) kit::spawn(sync());
}

std::optional<QString> PosController::change(const std::function<void(Cart&)>& apply) {
    const auto cart = state().cart;
    if (!cart) return std::nullopt;
    // The cart being completed or held is the sale on its way: a change now would be lost with it.
    if (auto why = state().frozen()) return why;
    std::optional<QString> problem;
    try {
        apply(*cart);
    } catch (const CartProblem& e) {
        problem = e.message();
    } catch (...) {
        _publish({});
        throw;
    }
    _publish({});
    return problem;
}

// --- loading -----------------------------------------------------------------------------------

QCoro::Task<> PosController::load() {
    auto live = this->live();
    const kit::Newest::Ticket ticket = loads_.ask();
    std::exception_ptr failure;
    try {
        co_await _load(ticket);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // A local failure (a folder that cannot be written, a catalogue that does not read) is shown
    // with "Try again" rather than leaving the page loading; a load asked before one that has
    // been applied says nothing.
    if (live && loads_.isCurrent(ticket)) _publish({.loading = false, .error = kit::errorText(failure)});
    std::rethrow_exception(failure);
}

namespace {

// Whether a queued sale takes from this catalogue: it goes up under this owner, and was sold at
// this branch (an entry from before entries said whom for counts wherever it is).
bool takesFrom(const OutboxEntry& entry, const KeptOwner& owner) {
    return entry.goesWith(owner) && (!entry.owner || !entry.owner->branchId || entry.owner->branchId == owner.branchId);
}

}  // namespace

QCoro::Task<OutboxJournal::Shown> PosController::_readOutbox() {
    auto live = this->live();
    auto journal = journal_;
    std::optional<OutboxJournal::Shown> shown;
    try {
        shown = co_await journal->read();
    } catch (const till_store::FileUnreadable&) {
    }
    if (live) _showFolder();
    if (!shown) throw till_store::FileUnreadable(journal->problem().value_or(QString()));
    co_return std::move(*shown);
}

QCoro::Task<OutboxJournal::Shown> PosController::_outboxNow() {
    auto live = this->live();
    auto journal = journal_;
    std::optional<OutboxJournal::Shown> now;
    try {
        now = co_await journal->readInTurn();
    } catch (const till_store::FileUnreadable&) {
        // Said in PosState.outboxProblem: the list known stands.
    }
    if (live) _showFolder();
    if (now) co_return std::move(*now);
    co_return journal->shown(state().outbox);
}

QCoro::Task<> PosController::_load(kit::Newest::Ticket ticket) {
    auto live = this->live();
    if (!live) co_return;
    const auto branch = _branchId();
    if (!branch) {
        if (loads_.apply(ticket)) _publish({.loading = false, .error = kNoBranch});
        co_return;
    }
    auto store = _store();
    auto api = _api();
    auto journal = journal_;
    const KeptOwner owner = _owner();
    // The sales the service takes from now on may be missing from the answer: they are taken off
    // it as the queued ones are.
    auto sold = std::make_shared<SoldMeanwhile>();
    std::erase_if(soldMeanwhile_, [](const auto& w) { return w.expired(); });
    soldMeanwhile_.push_back(sold);
    // An outbox that cannot be read just now is said (PosState.outboxProblem); the till sells on.
    std::optional<OutboxJournal::Shown> queued;
    try {
        queued = co_await _readOutbox();
    } catch (const till_store::FileUnreadable&) {
    }
    if (!live) co_return;
    OutboxList outbox = queued ? queued->entries : state().outbox;
    // What the catalogue's reading takes off: the queued sales of this catalogue (the list holds
    // none that this run is sending: their answer takes them off the catalogue shown then).
    QSet<QString> counted;
    for (const OutboxEntry& e : *outbox)
        if (takesFrom(e, owner)) counted.insert(e.uuid);

    std::shared_ptr<const kj::Document> answer;
    std::optional<ApiException> failure;
    // The answer goes to the stored copy while it arrives; let go uncommitted, the old copy stands.
    std::shared_ptr<CatalogDraft> draft = store->draftCatalog(*branch);
    // The products are read in workers while the rest of the answer is still on its way.
    auto products = std::make_shared<Catalog::ProductReader>();
    std::shared_ptr<kj::ElementReader> lift = products;
    const ApiClient::Query everything;  // a named local: see ApiClient
    try {
        answer = co_await api->getDocument(QStringLiteral("pos/catalog"), everything, draft, lift, api_client::kCatalogue);
    } catch (const ApiException& e) {
        failure = e;
    }
    const bool online = answer != nullptr;
    // An answer stored without a draft is kept for that write; a draft holds its own text.
    std::shared_ptr<const kj::Document> toStore;
    if (online) {
        // A body of another kind (a list, null, only blanks) comes wrapped, without the products.
        const bool catalogue = answer->root().is_object() && answer->root().get_object().contains("products");
        if (!catalogue) {
            if (draft) draft->drop();
            kit::freeInWorker(std::move(answer));
            throw kit::UserError(unreadableAnswer(QStringLiteral("It holds no list of products.")));
        }
        if (!draft || draft->dropped()) toStore = answer;
    } else {
        if (!live) co_return;
        if (failure->status() == 403) {
            const OutboxJournal::Shown now = co_await _outboxNow();
            if (live && loads_.apply(ticket)) _show(now, {.loading = false, .error = failure->message()});
            co_return;
        }
        answer = co_await store->readCatalog(*branch);
        if (!live) co_return;
        if (!answer) {
            const OutboxJournal::Shown now = co_await _outboxNow();
            if (live && loads_.apply(ticket)) _show(now, {.loading = false, .error = kFirstTime, .online = false});
            co_return;
        }
    }

    // Read with its indexes in a worker, which also lets the tree go; only the finished catalogue
    // comes back.
    if (!answer->lifted()) products.reset();  // a stored copy, or an answer read after its end
    auto read = [answer = std::move(answer), products = std::move(products), outbox, counted]() mutable {
        const auto& root = answer->root().as_object();
        auto catalog = Catalog::share(products ? Catalog::fromJson(root, *products) : Catalog::fromJson(root));
        answer.reset();
        products.reset();
        for (const OutboxEntry& e : *outbox)
            if (counted.contains(e.uuid)) _applySale(*catalog, e.payload);
        return catalog;
    };
    std::shared_ptr<Catalog> catalog;
    std::exception_ptr readFailure;
    try {
        catalog = co_await kit::runInWorker(std::move(read));
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (readFailure) {
        // Only an answer that reads as a catalogue replaces the stored copy, which the till needs offline.
        kit::freeInWorker(std::move(toStore));
        if (!online) std::rethrow_exception(readFailure);
        if (draft) draft->drop();
        throw kit::UserError(unreadableAnswer(kit::errorText(readFailure)));
    }
    // Stored as received, once it has read; a write that fails fails the load.
    if (online) {
        auto write = toStore ? store->writeCatalog(*branch, std::move(toStore)) : draft->commit();
        co_await std::move(write);
    }
    if (!live) co_return;

    // The outbox as it is now, not as it was when the load began: a sale queued meanwhile stays
    // listed and takes its stock off this catalogue too, as does one the service took meanwhile.
    std::optional<OutboxJournal::Shown> now;
    try {
        now = co_await journal->readInTurn();
    } catch (const till_store::FileUnreadable&) {
    }
    if (!live) co_return;
    _showFolder();
    OutboxJournal::Shown listed;
    if (now) listed = std::move(*now);
    else listed.entries = outbox;
    for (const OutboxEntry& e : *listed.entries)
        if (!counted.contains(e.uuid) && takesFrom(e, owner)) {
            counted.insert(e.uuid);
            _applySale(*catalog, e.payload);
        }
    for (const object& body : sold->bodies) {
        const QString uuid = kj::textFormOf(body, "uuid");
        if (counted.contains(uuid)) continue;
        counted.insert(uuid);
        _applySale(*catalog, body);
    }

    // The first load of a till opens with the cart it kept for this owner.
    std::shared_ptr<Cart> restored;
    if (!state().cart) {
        restored = co_await _restoreKept(catalog);
        if (!live) co_return;
    }
    // Asked before a load that has been applied: that one's catalogue stands.
    if (!loads_.apply(ticket)) co_return;
    const auto& current = state().cart;
    auto cart = current && !current->isEmpty() ? _carryOver(*current, catalog)
                : !current && restored         ? restored
                                               : std::make_shared<Cart>(catalog);
    _show(listed, {.catalog = catalog, .cart = cart, .loading = false, .online = online, .clearError = true});
    if (online && !listed.entries->empty()) kit::spawn(sync());
}

QCoro::Task<std::shared_ptr<Cart>> PosController::_restoreKept(std::shared_ptr<Catalog> catalog) {
    auto live = this->live();
    auto journal = journal_;
    auto api = _api();
    const KeptOwner owner = _owner();
    std::optional<KeptCart> kept;
    std::optional<QString> notRead;
    // A kept cart that the service holds (a hold whose answer or whose file's removal was lost, a
    // resume whose deletion did not go through) is not opened: it is resumed from the held sales,
    // and opening it too would sell it twice. The held sales are asked once; without them the
    // cart opens.
    std::optional<QSet<QString>> held;
    bool heldUnknown = false;
    for (int tried = 0; tried < 8; ++tried) {
        try {
            kept = co_await journal->keptFor(owner);
        } catch (const std::exception&) {
            notRead = kit::errorText(std::current_exception());
        }
        if (!live || !kept) break;
        if (!held) {
            held.emplace();
            try {
                const object answer = co_await api->get(QStringLiteral("pos/held"));
                if (const auto* list = kj::optArray(answer, "held"))
                    for (const value& item : *list)
                        if (const auto* uuid = item.is_object() ? kj::find(item.get_object(), "uuid") : nullptr; uuid && uuid->is_string())
                            held->insert(kj::toQString(uuid->get_string()));
            } catch (const std::exception& e) {
                heldUnknown = true;
                std::fprintf(stderr, "moxalune: the held sales could not be asked for: %s\n", e.what());
            }
            if (!live) co_return std::shared_ptr<Cart>();
        }
        if (!held->contains(kept->uuid)) break;
        std::optional<QString> notForgotten;
        try {
            co_await journal->forget(kept->uuid);
        } catch (const std::exception&) {
            notForgotten = kit::errorText(std::current_exception());
        }
        if (!live || notForgotten) {
            if (notForgotten) std::fprintf(stderr, "moxalune: a kept cart held on the service stays in the till folder: %s\n", qPrintable(*notForgotten));
            co_return std::shared_ptr<Cart>();
        }
        kept.reset();
    }
    if (!live || !kept) {
        if (notRead) std::fprintf(stderr, "moxalune: the carts kept in the till folder could not be looked at: %s\n", qPrintable(*notRead));
        co_return std::shared_ptr<Cart>();
    }
    std::shared_ptr<Cart> cart;
    std::optional<QString> unreadable;
    try {
        cart = Cart::fromHeld(catalog, kept->cart);
    } catch (const std::exception& e) {
        unreadable = kit::errorText(std::current_exception());
    }
    if (unreadable) {
        // Left where it is for a person to look at; the till opens with a new cart.
        std::fprintf(stderr, "moxalune: a cart kept in the till folder could not be read: %s\n", qPrintable(*unreadable));
        co_return std::shared_ptr<Cart>();
    }
    cart->uuid = kept->uuid;
    keptUuid_ = kept->uuid;
    keptMayBeHeld_ = heldUnknown;
    co_return cart;
}

void PosController::_soldOnline(const object& body) {
    for (const auto& weak : soldMeanwhile_)
        if (auto sold = weak.lock()) sold->bodies.push_back(body);
}

void PosController::_withOutbox(Catalog& catalog, const std::vector<OutboxEntry>& entries) {
    for (const OutboxEntry& entry : entries) _applySale(catalog, entry.payload);
}

void PosController::_applySale(Catalog& catalog, const object& body) {
    _applyStock(catalog, body);
    // What it paid of the customer's store credit: spent once, not again after a reload.
    const double used = kj::lenientNumber(body, "store_credit");
    const value* id = kj::find(body, "customer_id");
    if (!(used > 0) || !id || !kj::isInteger(*id)) return;
    if (const auto customer = catalog.customerById(kj::integerOf(*id)))
        customer->storeCredit = std::max(pricing::money(customer->storeCredit - used), 0.0);
}

void PosController::_applyStock(Catalog& catalog, const object& body) {
    const value* items = kj::find(body, "items");
    if (!items || !items->is_array()) return;
    for (const value& item : items->get_array()) {
        if (!item.is_object()) continue;
        const object& line = item.get_object();
        const value* id = kj::find(line, "product_variant_id");
        if (!id || !id->is_number()) continue;
        const double variant = id->to_number<double>();
        if (variant != std::trunc(variant) || std::fabs(variant) > 9.0e18) continue;
        const auto product = catalog.product(qint64(variant));
        if (!product) continue;
        if (product->stock) {
            const double quantity = kj::lenientNumber(line, "quantity");
            const double factor = kj::lenientNumber(line, "unit_factor", 1);
            product->stock = pricing::money(*product->stock - quantity * factor);
        }
        if (const value* serials = kj::find(line, "serials"); serials && serials->is_array())
            for (const value& serial : serials->get_array()) product->serials.removeAll(kj::textForm(serial));
    }
}

std::shared_ptr<Cart> PosController::_carryOver(const Cart& old, std::shared_ptr<Catalog> catalog) {
    auto cart = Cart::fromHeld(catalog, old.toHeldJson());
    cart->uuid = old.uuid;
    cart->discountApproval = old.discountApproval;
    cart->dueDate = old.dueDate;
    cart->notes = old.notes;
    for (const auto& payment : old.payments) cart->payments.push_back(payment);
    if (old.customer)
        if (auto customer = catalog->customerById(old.customer->id)) cart->customer = customer;
    return cart;  // a back-dated time is not carried over
}

// --- completing a sale -------------------------------------------------------------------------

QCoro::Task<SaleResult> PosController::complete() {
    auto live = this->live();
    const auto cart = state().cart;
    if (!cart) throw CartProblem(QStringLiteral("The cart is empty."));
    if (auto problem = cart->problem(state().online)) throw CartProblem(*problem);
    // A sale on its way to the held list, or about to be replaced by a held one, is not sold.
    if (state().holding) throw CartProblem(kHolding);
    if (state().resuming) throw CartProblem(kResuming);
    // One completion at a time: a second one would queue or receipt the same sale twice.
    if (state().busy) throw CartProblem(QStringLiteral("This sale is already being completed."));
    _publish({.busy = true});
    std::optional<SaleResult> result;
    std::exception_ptr failure;
    try {
        result = co_await _completeSale(cart);
    } catch (...) {
        failure = std::current_exception();
    }
    if (live) _publish({.busy = false});
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<SaleResult> PosController::_completeSale(std::shared_ptr<Cart> cart) {
    auto live = this->live();
    auto api = _api();
    const std::optional<QString> sentWith = api->token();
    auto store = _store();
    auto journal = journal_;
    const QString uuid = cart->uuid;
    const object body = cart->payload(false);
    const bool mayBeHeld = keptUuid_ == uuid && keptMayBeHeld_;
    // Whom it is sold for, and who sends it.
    OutboxEntry sent;
    sent.uuid = uuid;
    sent.payload = body;
    sent.queuedAt = kit::now().toLocalTime();
    sent.owner = _owner();
    sent.sender = journal->run();

    // In the outbox before it is on the wire: a program that ends while the request is out leaves
    // the sale there, and the next run uploads it with its UUID. A folder that cannot be written
    // does not stop the sale: it goes to the service only, and is not recorded when it does not
    // reach it.
    std::optional<OutboxJournal::Queued> earlier;
    std::optional<QString> notKept;
    try {
        earlier = co_await journal->markSending(sent);
    } catch (const std::exception&) {
        notKept = kit::errorText(std::current_exception());
    }
    if (live) _showFolder();
    if (earlier) {
        // Queued already by an earlier try of this cart: the same sale, not a second one.
        Receipt receipt = Receipt::local(*cart, earlier->body, cart->catalog->cashier.name);
        if (live) _show(earlier->outbox, {.cart = _afterSale(*cart, earlier->body, receipt), .online = false});
        co_await _forgetKept(uuid);
        co_return SaleResult{std::move(receipt), true, false};
    }

    // The program's end waits for the answer (a few seconds at most: the sale is on disk).
    // Named for the end when nothing of it is on this computer. A local, not a temporary of the
    // co_await: GCC 12 destroys those twice.
    std::optional<QString> unkept;
    if (notKept) unkept = QStringLiteral("the sale %1 (sent, not answered yet: the service may have it)").arg(uuid.left(8));
    // While it is out no other till of this program opens its kept cart (a resumed one): the sale
    // may be taken, and the outbox may not know of it.
    const auto onItsWay = journal->cartOut(uuid);
    const OutboxJournal::RequestOut out = co_await OutboxJournal::requestOut(std::move(unkept));
    std::optional<object> answer;
    std::optional<ApiException> failure;
    bool unexpected = false;
    try {
        answer = co_await api->post(kSalesPath, body, api_client::kTillChange);
    } catch (const ApiException& e) {
        failure = e;
    } catch (...) {
        // Whether it went out cannot be told: handled as a sale without an answer.
        unexpected = true;
        std::fprintf(stderr, "moxalune: sending a sale failed: %s\n", qPrintable(kit::errorText(std::current_exception())));
    }

    // A success whose body cannot be read (an HTML page, a cut-off answer) stored the sale.
    const auto status = failure ? failure->status() : std::nullopt;
    std::optional<Receipt> receipt;
    if (answer) {
        try {
            const value* sale = kj::find(*answer, "sale");
            if (!sale || !sale->is_object())
                throw kit::RecordError("sale", "an object", sale ? kj::kindName(*sale) : "missing");
            receipt = Receipt::fromServer(sale->get_object());
        } catch (const std::exception&) {
        }
    }
    if (receipt) {
        const bool needsReview = kj::isTrue(*answer, "needs_review");
        std::optional<OutboxJournal::Shown> left;
        if (!notKept) {
            try {
                left = co_await journal->taken(uuid);
            } catch (const std::exception& e) {
                journal->strand(uuid);  // a later pass sends it again: the service keeps one sale per UUID
                std::fprintf(stderr, "moxalune: a sale the service took stays in the outbox: %s\n", e.what());
            }
        } else {
            co_await _forgetKept(uuid);
        }
        _soldOnline(body);
        if (mayBeHeld) _dropHeldCopy(api, uuid, sentWith);
        if (live) {
            PosState::Changes changes{.cart = _afterSale(*cart, body, *receipt), .online = true};
            if (left) _show(*left, std::move(changes));
            else _publish(std::move(changes));
        }
        co_return SaleResult{std::move(*receipt), false, needsReview};
    }
    const bool unread = (answer && !receipt) || answeredWithSuccess(status);
    if (unread && mayBeHeld) _dropHeldCopy(api, uuid, sentWith);
    bool refusalUnwritten = false;
    if (!unread && !unexpected && status && *status < 500 && *status != 401) {
        // Refused: nothing is queued and the cart stays for correction.
        std::optional<OutboxJournal::Shown> left;
        if (!notKept) {
            try {
                left = co_await journal->dropped(uuid);
            } catch (const std::exception& e) {
                // Still in the outbox, where a later run would find it: it is the sale now, and
                // is finished as one saved on this computer (a pass sends it, and shows a refusal
                // that stays).
                refusalUnwritten = true;
                std::fprintf(stderr, "moxalune: a refused sale stays in the outbox: %s\n", e.what());
            }
        }
        if (!refusalUnwritten) {
            if (live && left) _show(*left);
            throw CartProblem(failure->message());
        }
    }

    if (notKept && !unread) {
        // Not on this computer, and not taken by the service, as far as the answer says: the cart
        // stays, tied to its UUID. A failure that went out may have been taken all the same: the
        // network layer sends a request again by itself when its connection drops before any
        // answer, and the answer heard is the last try's.
        const QString why = notKept->trimmed();
        throw SaleNotSaved(QStringLiteral("This sale may not have been recorded: ") +
                               (status ? QStringLiteral("the service did not take it (") + failure->message() + u')'
                                       : QStringLiteral("the service did not answer")) +
                               QStringLiteral(", and this computer cannot keep it offline just now (") + why +
                               QStringLiteral("). The cart is kept: completing it again sends the same sale, which the "
                                              "service keeps once."),
                           true);
    }

    // From here on the entry is the sale: it finishes as saved on this computer and uploads by
    // itself (a success whose answer was not read goes up again; the service keeps it once).
    object waiting = body;
    if (notKept) {
        // Taken by the service, but nothing of it could be kept here: its receipt names it.
        co_await _forgetKept(uuid);
    } else {
        // An offline number only for a sale the service did not take: the service never learns a
        // number given after it took the sale.
        std::optional<QString> number;
        if (!unread && !refusalUnwritten) {
            try {
                number = co_await store->nextOfflineNumber();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "moxalune: a queued sale gets no offline number: %s\n", e.what());
            }
        }
        std::optional<OutboxJournal::Queued> queued;
        try {
            queued = co_await journal->queueInPlace(sent, number);
        } catch (const std::exception& e) {
            // On disk as it was sent: this run's passes send it, and the next run if this one ends.
            journal->strand(uuid);
            std::fprintf(stderr, "moxalune: a sale waits in the outbox as it was sent: %s\n", e.what());
        }
        if (queued) waiting = queued->body;
        if (live && queued) _show(queued->outbox);
        co_await _forgetKept(uuid);
    }
    Receipt local = Receipt::local(*cart, waiting, cart->catalog->cashier.name);
    // Without an offline number the receipt shows the sale's own reference, as the outbox page does.
    if (!local.clientReference) local.clientReference = uuid.left(8);
    if (live)
        _publish({.cart = _afterSale(*cart, waiting, local),
                  .online = unread || refusalUnwritten ? std::optional<bool>() : std::optional(false)});
    co_return SaleResult{std::move(local), !notKept, false, unread};
}

void PosController::_dropHeldCopy(std::shared_ptr<ApiClient> api, QString uuid, std::optional<QString> token) {
    if (!token || api->token() != token) return;  // the held copy stays among the held sales
    auto drop = [](std::shared_ptr<ApiClient> client, QString id) -> QCoro::Task<> {
        try {
            co_await client->del(QStringLiteral("pos/held/") + api_client::pathSegment(id));
        } catch (const std::exception& e) {
            // A held copy that stays is offered among the held sales; resuming it sends the
            // same sale again, which the service keeps once.
            std::fprintf(stderr, "moxalune: the held copy of a sold cart stays on the service: %s\n", e.what());
        }
    };
    kit::spawn(drop(std::move(api), std::move(uuid)));
}

std::shared_ptr<Cart> PosController::_afterSale(const Cart& cart, const object& body, const Receipt& receipt) {
    const auto catalog = state().catalog ? state().catalog : cart.catalog;
    _applyStock(*catalog, body);
    if (cart.customer) {
        if (receipt.balance) cart.customer->loyaltyPoints = *receipt.balance;
        cart.customer->storeCredit = std::max(pricing::money(cart.customer->storeCredit - cart.storeCreditUse()), 0.0);
    }
    return std::make_shared<Cart>(catalog);
}

// --- the outbox --------------------------------------------------------------------------------

QCoro::Task<int> PosController::sync() {
    auto live = this->live();
    if (!live || state().syncing) co_return 0;
    auto journal = journal_;
    auto api = _api();
    // One pass per folder at a time, also across a rebuild; another program may be the uploader.
    if (journal->passRunning()) co_return 0;
    if (!journal->mayUpload()) {
        // Not silent when no program can upload: a folder that cannot be written. The next read
        // of the outbox clears it once the lock is no longer the trouble.
        _showFolder();
        co_return 0;
    }
    std::weak_ptr<kit::NotifierBase> auth = ref().notifier(auth_controller::authProvider).weak_from_this();
    OutboxJournal::SessionNow session = [auth]() -> std::optional<ConfirmedSession> {
        const auto controller = std::static_pointer_cast<AuthController>(auth.lock());
        return controller ? controller->confirmed() : std::nullopt;
    };
    OutboxJournal::ShowStep show = [this, live](const OutboxJournal::PassStep& step) {
        if (step.taken) _soldOnline(*step.taken);
        if (!live) return false;
        _show(step.outbox, {.online = step.online, .syncing = step.sending});
        return true;
    };
    int uploaded = 0;
    std::exception_ptr failure;
    try {
        uploaded = co_await journal->pass(api, std::move(session), std::move(show));
    } catch (const till_store::FileUnreadable&) {
        // Said in PosState.outboxProblem; the next pass reads the outbox again.
    } catch (...) {
        failure = std::current_exception();
    }
    if (live) {
        if (state().syncing) _publish({.syncing = false});
        _showFolder();
    }
    if (failure) std::rethrow_exception(failure);
    if (uploaded > 0 && live && (!state().cart || state().cart->isEmpty())) co_await load();
    co_return uploaded;
}

QCoro::Task<> PosController::retry(OutboxEntry entry) {
    auto live = this->live();
    auto journal = journal_;
    const OutboxJournal::Shown entries = co_await journal->retry(entry.uuid);
    if (!live) co_return;
    _show(entries);
    co_await sync();
}

QCoro::Task<> PosController::discard(OutboxEntry entry) {
    auto live = this->live();
    auto journal = journal_;
    const OutboxJournal::Shown entries = co_await journal->discard(entry.uuid);
    if (!live) co_return;
    _show(entries);
    co_await load();
}

// --- the other till calls ----------------------------------------------------------------------

void PosController::newSale() {
    if (state().busy) return;  // the completion starts the next cart itself
    const auto catalog = state().catalog;
    if (!catalog) return;
    // Cleared by the cashier: a cart kept in the till folder goes with it.
    if (const auto cart = state().cart) kit::spawn(_forgetKept(cart->uuid));
    keptUuid_.reset();
    keptMayBeHeld_ = false;
    _publish({.cart = std::make_shared<Cart>(catalog)});
}

QCoro::Task<> PosController::_forgetKept(QString uuid) {
    auto journal = journal_;
    std::optional<QString> failure;
    try {
        co_await journal->forget(uuid);
    } catch (const std::exception&) {
        failure = kit::errorText(std::current_exception());
    }
    // Not opened while it stays: the journal removes it at its next change that works.
    if (failure) std::fprintf(stderr, "moxalune: a kept cart could not be removed from the till folder: %s\n", qPrintable(*failure));
}

QCoro::Task<> PosController::hold(QString label) {
    auto live = this->live();
    const auto cart = state().cart;
    if (!cart) co_return;
    if (auto why = state().frozen()) throw CartProblem(*why);
    const QString trimmed = label.trimmed();
    object body;
    body["uuid"] = kj::fromQString(cart->uuid);
    body["label"] = trimmed.isEmpty() ? value(nullptr) : value(kj::fromQString(trimmed));
    body["customer_id"] = cart->customer ? value(cart->customer->id) : value(nullptr);
    body["total"] = cart->totals().total;
    body["cart"] = cart->toHeldJson();
    // Frozen as it is sent: what is held is what the cart holds, and it is not sold as well.
    _publish({.busy = true, .holding = true});
    std::exception_ptr failure;
    try {
        co_await _holdCart(cart, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (live && failure) _publish({.busy = false, .holding = false});
    if (failure) std::rethrow_exception(failure);
    if (!live) co_return;
    const auto catalog = state().catalog;
    _publish({.cart = catalog ? std::make_shared<Cart>(catalog) : nullptr, .busy = false, .holding = false});
}

QCoro::Task<> PosController::_holdCart(std::shared_ptr<Cart> cart, object body) {
    auto live = this->live();
    auto api = _api();
    auto journal = journal_;
    const QString uuid = cart->uuid;
    // Kept before: a resumed or restored cart, which stays kept when the hold fails.
    const bool keptBefore = keptUuid_ == uuid;
    // On this computer before it is on the wire: a program that ends meanwhile, or a till of
    // another branch by the time the answer comes, leaves it for this owner's till to open.
    std::optional<QString> notKept;
    // Built member by member: a braced aggregate with temporaries is miscompiled in coroutines
    // by GCC 12 (the temporaries are destroyed twice).
    KeptCart kept;
    kept.uuid = uuid;
    kept.cart = kj::requireObject(body, "cart");
    kept.owner = _owner();
    try {
        co_await journal->keep(std::move(kept));
    } catch (const std::exception&) {
        notKept = kit::errorText(std::current_exception());
    }
    if (notKept)
        throw SaleNotSaved(QStringLiteral("The sale could not be kept on this computer, so it was not held. ") + *notKept);
    const auto onItsWay = journal->cartOut(uuid);  // no other till of this program opens it meanwhile
    const OutboxJournal::RequestOut out = co_await OutboxJournal::requestOut();
    std::optional<ApiException> refusal;
    std::exception_ptr other;
    try {
        co_await api->post(QStringLiteral("pos/held"), body, api_client::kTillChange);
    } catch (const ApiException& e) {
        refusal = e;
    } catch (...) {
        other = std::current_exception();
    }
    if (!refusal && !other) {
        // Held on the service: the file has done its work.
        if (live && keptUuid_ == uuid) {
            keptUuid_.reset();
            keptMayBeHeld_ = false;
        }
        co_await _forgetKept(uuid);
        co_return;
    }
    // Refused, the cart is on screen as it was; without an answer it may be held, and stays kept
    // until it is sold, held again or cleared. A till that went meanwhile leaves the file for the
    // next one of this owner.
    if (live) {
        if (refusal && refusal->status() && !keptBefore) {
            co_await _forgetKept(uuid);
        } else {
            keptUuid_ = uuid;
            if (!refusal || !refusal->status()) keptMayBeHeld_ = true;
        }
    }
    if (other) std::rethrow_exception(other);
    throw *refusal;
}

QCoro::Task<std::vector<HeldSale>> PosController::heldSales() {
    const object answer = co_await _api()->get(QStringLiteral("pos/held"));
    std::vector<HeldSale> held;
    if (const auto* list = kj::optArray(answer, "held"))
        for (const value& item : *list)
            if (item.is_object()) held.push_back(HeldSale::fromJson(item.get_object()));
    co_return held;
}

QCoro::Task<> PosController::resume(HeldSale held) {
    auto live = this->live();
    const auto catalog = state().catalog;
    if (!catalog) co_return;
    if (auto why = state().frozen()) throw CartProblem(*why);
    auto cart = Cart::fromHeld(catalog, held.cart);
    cart->uuid = held.uuid;
    // Frozen until the service has answered: nothing is added to, or sold from, the cart it replaces.
    _publish({.busy = true, .resuming = true});
    std::exception_ptr failure;
    try {
        co_await _resumeCart(cart, std::move(held));
    } catch (...) {
        failure = std::current_exception();
    }
    if (live && failure) _publish({.busy = false, .resuming = false});
    if (failure) std::rethrow_exception(failure);
    if (!live) co_return;
    _publish({.cart = cart, .busy = false, .resuming = false});  // the cart shown until now is dropped, not held
}

QCoro::Task<> PosController::_resumeCart(std::shared_ptr<Cart> cart, HeldSale held) {
    auto live = this->live();
    auto api = _api();
    auto journal = journal_;
    const QString uuid = held.uuid;
    const bool keptBefore = keptUuid_ == uuid;
    std::optional<QString> notKept;
    KeptCart kept;  // member by member, as in _holdCart
    kept.uuid = uuid;
    kept.cart = held.cart;
    kept.owner = _owner();
    try {
        co_await journal->keep(std::move(kept));
    } catch (const std::exception&) {
        notKept = kit::errorText(std::current_exception());
    }
    if (notKept)
        throw SaleNotSaved(QStringLiteral("The held sale could not be kept on this computer, so it was not resumed. ") + *notKept);
    const auto onItsWay = journal->cartOut(uuid);
    const OutboxJournal::RequestOut out = co_await OutboxJournal::requestOut();
    std::optional<ApiException> refusal;
    try {
        co_await api->del(QStringLiteral("pos/held/") + api_client::pathSegment(uuid), api_client::kTillChange);
    } catch (const ApiException& e) {
        refusal = e;
    }
    // Without an answer the service may have let go of it: the resumed cart stays kept (and shown,
    // while this till lives; else the next till of this owner opens it).
    if (!refusal || !refusal->status()) {
        if (!live) co_return;
        const std::optional<QString> replaced = std::exchange(keptUuid_, uuid);
        keptMayBeHeld_ = refusal.has_value();  // no answer: the service may hold it still
        // The cart it replaces is dropped, not held: its kept file goes with it.
        if (replaced && *replaced != uuid) co_await _forgetKept(*replaced);
        co_return;
    }
    // Still held on the service: only the file this resume wrote goes.
    if (!keptBefore) co_await _forgetKept(uuid);
    throw *refusal;
}

std::shared_ptr<PosProduct> PosController::scan(const QString& code) {
    const auto catalog = state().catalog;
    const std::optional<CodeMatch> match = catalog ? catalog->byCode(code) : std::nullopt;
    if (!match) throw CartProblem(QStringLiteral("No product with code ") + code.trimmed() + u'.');
    const auto product = match->product;
    if (product->trackSerials) return product;  // the page asks for its serial numbers
    const QString unitKey = match->unitKey;
    if (auto problem = change([&](Cart& cart) { cart.add(*product, unitKey); })) throw CartProblem(*problem);
    return product;
}

QCoro::Task<std::shared_ptr<PosCustomer>> PosController::addCustomer(QString name, QString phone) {
    auto live = this->live();
    if (auto why = state().frozen()) throw CartProblem(*why);
    object body;
    body["name"] = kj::fromQString(name.trimmed());
    if (const QString p = phone.trimmed(); !p.isEmpty()) body["phone"] = kj::fromQString(p);
    const object answer = co_await _api()->post(QStringLiteral("pos/customers"), body);
    auto customer = std::make_shared<PosCustomer>(PosCustomer::fromJson(kj::requireObject(answer, "customer")));
    if (!live) co_return customer;
    if (const auto catalog = state().catalog) {
        auto& list = catalog->customers;
        std::erase_if(list, [&](const auto& c) { return c->id == customer->id; });
        list.push_back(customer);
        std::vector<std::pair<QString, std::shared_ptr<PosCustomer>>> keyed;
        keyed.reserve(list.size());
        for (auto& c : list) keyed.emplace_back(c->name.toLower(), std::move(c));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) list[i] = std::move(keyed[i].second);
    }
    // Frozen meanwhile: the customer exists now, but this cart does not take them.
    if (auto why = state().frozen()) throw CartProblem(*why);
    change([&](Cart& cart) { cart.setCustomer(customer); });
    co_return customer;
}

QCoro::Task<> PosController::approveDiscount(QString login, QString password) {
    auto live = this->live();
    const auto cart = state().cart;
    if (!cart) co_return;
    // The one percent the approval rule compares: what the manager approves is what the cart asks.
    const double percent = cart->discountPercent();
    object body;
    body["uuid"] = kj::fromQString(cart->uuid);
    body["login"] = kj::fromQString(login.trimmed());
    body["password"] = kj::fromQString(password);
    body["percent"] = percent;
    const object answer = co_await _api()->post(QStringLiteral("pos/discount-approval"), body);
    const QString token = kj::requireString(answer, "token");
    if (!live) co_return;
    // A discount changed while the manager answered is not what was approved.
    if (cart->discountPercent() != percent) co_return;
    cart->discountApproval = token;
    _publish({});
}
