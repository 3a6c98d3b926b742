#include "app/pos/pos_controller.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/pos/pricing.h"
#include "kit/async/spawn.h"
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
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <deque>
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
    if (said.isEmpty()) return std::nullopt;
    return said.join(u' ');
}

}  // namespace pos_controller

namespace {

const QString kNoBranch = QStringLiteral("You are not assigned to a branch. Ask your manager.");
const QString kFirstTime = QStringLiteral("Make Sales needs internet the first time it is opened on this phone.");

QString unreadableAnswer(const QString& why) {
    return QStringLiteral("The product list from the server could not be read, so the copy on this computer is kept. ") + why;
}
const QString kSalesPath = QStringLiteral("pos/sales");
const QString kCompleting = QStringLiteral("This sale is being completed. Wait for it to finish.");
const QString kHolding = QStringLiteral("This sale is being held. Wait for it to finish.");
const QString kMayBeRecorded = QStringLiteral(
    "The service's answer could not be read: the sale may have been recorded. Trying again will not charge twice.");

OutboxList share(std::vector<OutboxEntry> entries) {
    return std::make_shared<const std::vector<OutboxEntry>>(std::move(entries));
}

// One holder at a time, the others served in the order they asked.
struct AsyncMutex {
    bool held = false;
    std::deque<std::coroutine_handle<>> waiting;

    struct Turn {
        AsyncMutex& mutex;
        bool await_ready() noexcept {
            if (mutex.held) return false;
            mutex.held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { mutex.waiting.push_back(handle); }
        void await_resume() noexcept {}
    };

    // Hands the turn to the next in line (it stays held) or frees it.
    void unlock() {
        if (waiting.empty()) {
            held = false;
            return;
        }
        auto next = waiting.front();
        waiting.pop_front();
        next.resume();
    }
};

// What every controller and every program working on one till folder coordinate on. It lives while
// a controller or an operation on the folder does, so in the application for the whole run: the
// uploader's lock is not given back before the program ends.
struct TillFolder {
    AsyncMutex outboxTurn;                    // changes of the outbox in this program, in order
    std::unique_ptr<QLockFile> outboxLock;    // "outbox.lock": held while the outbox is read and replaced
    std::unique_ptr<QLockFile> uploaderLock;  // "uploader.lock": held for the run by the uploading program
    bool passRunning = false;                 // an upload pass of this program runs on the folder
    std::optional<QString> cannotUpload;      // why the uploader's lock could not be taken, last time
};

std::shared_ptr<TillFolder> folderOf(const std::shared_ptr<TillStore>& store) {
    static std::map<QString, std::weak_ptr<TillFolder>> folders;
    std::erase_if(folders, [](const auto& entry) { return entry.second.expired(); });
    auto* files = dynamic_cast<FileTillStore*>(store.get());
    const QString root = files ? files->_root() : QString();
    // A store that is no folder coordinates in this program only.
    const QString key = files ? root : QStringLiteral("store:") + QString::number(quintptr(store.get()), 16);
    if (auto folder = folders[key].lock()) return folder;
    auto folder = std::make_shared<TillFolder>();
    if (files) {
        folder->outboxLock = till_store::folderLock(root, "outbox.lock");
        folder->uploaderLock = till_store::folderLock(root, "uploader.lock");
    }
    folders[key] = folder;
    return folder;
}

// Whether this program uploads the folder: it holds the uploader's lock, or takes it now. When the
// lock cannot be taken for another reason than another program holding it, folder.cannotUpload
// says why.
bool mayUpload(TillFolder& folder) {
    if (!folder.uploaderLock || folder.uploaderLock->isLocked()) return true;
    const bool taken = platform::tryLockNow(*folder.uploaderLock);
    const auto reason = folder.uploaderLock->error();
    folder.cannotUpload.reset();
    if (taken || reason == QLockFile::LockFailedError) return taken;
    const QString where = QDir::toNativeSeparators(QFileInfo(folder.uploaderLock->fileName()).absolutePath());
    folder.cannotUpload = reason == QLockFile::PermissionError
                              ? QStringLiteral("Sales waiting on this computer cannot be uploaded: the till may not "
                                               "write in its folder (%1).")
                                    .arg(where)
                              : QStringLiteral("Sales waiting on this computer cannot be uploaded: the till could not "
                                               "write in its folder (%1). The disk may be full.")
                                    .arg(where);
    return false;
}

// The turn to change the outbox: first in this program, then among programs.
QCoro::Task<> lockOutbox(std::shared_ptr<TillFolder> folder) {
    AsyncMutex::Turn turn{folder->outboxTurn};
    co_await turn;
    if (!folder->outboxLock) co_return;
    const auto outcome = co_await platform::takeLock(folder->outboxLock.get(), till_store::kLockPollMs, till_store::kLockTries);
    if (outcome == platform::LockOutcome::Taken) co_return;
    folder->outboxTurn.unlock();
    throw platform::FileWriteError(outcome == platform::LockOutcome::Held
                                       ? "The till's outbox is being changed by another copy of the program. Try again."
                                       : "Could not lock the till's outbox for a change.");
}

void unlockOutbox(TillFolder& folder) {
    if (folder.outboxLock) folder.outboxLock->unlock();
    folder.outboxTurn.unlock();
}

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
    if (changes.unreadSales) next.unreadSales = std::move(*changes.unreadSales);
    if (changes.outboxProblem) next.outboxProblem = std::move(changes.outboxProblem);
    if (changes.clearError) next.error.reset();
    if (changes.clearOutboxProblem) next.outboxProblem.reset();
    next.revision = revision + 1;
    return next;
}

int PosState::waiting() const {
    return int(std::count_if(outbox->begin(), outbox->end(), [](const OutboxEntry& e) { return !e.refused(); }));
}

std::vector<OutboxEntry> PosState::refused() const {
    std::vector<OutboxEntry> out;
    for (const OutboxEntry& e : *outbox)
        if (e.refused()) out.push_back(e);
    return out;
}

std::optional<QString> PosState::frozen() const {
    if (holding) return kHolding;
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

struct PosController::Queued {
    object body;
    OutboxList outbox;
};

std::shared_ptr<ApiClient> PosController::_api() const { return ref().read(providers::apiClientProvider); }

std::shared_ptr<TillStore> PosController::_store() const { return ref().read(pos_controller::tillStoreProvider); }

std::optional<qint64> PosController::_branchId() const {
    const auto auth = ref().read(auth_controller::authProvider);
    const auto* session = auth.valueOrNull();
    return session && *session ? (*session)->branchId : std::nullopt;
}

void PosController::_publish(PosState::Changes changes) { setState(state().copyWith(std::move(changes))); }

PosState PosController::build() {
    auto r = ref();
    using Pair = std::pair<std::optional<qint64>, std::optional<qint64>>;
    r.watch(auth_controller::authProvider, [](const kit::AsyncValue<std::optional<Session>>& auth) {
        const auto* session = auth.valueOrNull();
        return session && *session ? Pair{(*session)->user.id, (*session)->branchId} : Pair{};
    });
    // The first till of this program becomes the folder's uploader, if no other program is.
    auto folder = folderOf(_store());
    mayUpload(*folder);
    keepFolder_ = folder;

    syncTimer_ = kit::repeating(kSyncMs, [this] { kit::spawn(sync()); });
    lastKinds_.reset();
    if (auto connectivity = platform::registry().find<platform::Connectivity>())
        connectivityListener_ = QObject::connect(connectivity.get(), &platform::Connectivity::changed, this,
                                                 [this](const QStringList& kinds) { _onConnectivity(kinds); });
    r.onDispose([this] {
        syncTimer_.stop();
        QObject::disconnect(connectivityListener_);
        connectivityListener_ = {};
    });
    r.afterBuild([this] { kit::spawn(load()); });
    return PosState{};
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
    std::exception_ptr failure;
    try {
        co_await _load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // A local failure (a folder that cannot be written, a catalogue that does not read) is shown
    // with "Try again" rather than leaving the page loading.
    if (live) _publish({.loading = false, .error = kit::errorText(failure)});
    std::rethrow_exception(failure);
}

QCoro::Task<> PosController::_load() {
    auto live = this->live();
    if (!live) co_return;
    const auto branch = _branchId();
    if (!branch) {
        _publish({.loading = false, .error = kNoBranch});
        co_return;
    }
    auto store = _store();
    auto api = _api();
    // An outbox that cannot be read just now is said (PosState.outboxProblem); the till sells on.
    std::optional<std::vector<OutboxEntry>> queued;
    try {
        queued = co_await _readOutbox(store);
    } catch (const till_store::FileUnreadable&) {
    }
    if (!live) co_return;
    OutboxList outbox = queued ? share(std::move(*queued)) : state().outbox;

    std::shared_ptr<const kj::Document> answer;
    std::optional<ApiException> failure;
    // The answer goes to the stored copy while it arrives; let go uncommitted, the old copy stands.
    std::shared_ptr<CatalogDraft> draft = store->draftCatalog(*branch);
    // The products are read in workers while the rest of the answer is still on its way.
    auto products = std::make_shared<Catalog::ProductReader>();
    std::shared_ptr<kj::ElementReader> lift = products;
    const ApiClient::Query everything;  // a named local: see ApiClient
    try {
        answer = co_await api->getDocument(QStringLiteral("pos/catalog"), everything, draft, lift);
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
            _publish({.loading = false, .error = failure->message(), .outbox = outbox});
            co_return;
        }
        answer = co_await store->readCatalog(*branch);
        if (!live) co_return;
        if (!answer) {
            _publish({.loading = false, .error = kFirstTime, .online = false, .outbox = outbox});
            co_return;
        }
    }

    // Read with its indexes in a worker, which also lets the tree go; only the finished catalogue
    // comes back.
    if (!answer->lifted()) products.reset();  // a stored copy, or an answer read after its end
    auto read = [answer = std::move(answer), products = std::move(products), outbox]() mutable {
        const auto& root = answer->root().as_object();
        auto catalog = Catalog::share(products ? Catalog::fromJson(root, *products) : Catalog::fromJson(root));
        answer.reset();
        products.reset();
        _withOutbox(*catalog, *outbox);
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

    const auto& current = state().cart;
    auto cart = current && !current->isEmpty() ? _carryOver(*current, catalog) : std::make_shared<Cart>(catalog);
    _publish({.catalog = catalog, .cart = cart, .loading = false, .online = online, .outbox = outbox,
              .clearError = true});
    if (online && !outbox->empty()) kit::spawn(sync());
}

void PosController::_withOutbox(Catalog& catalog, const std::vector<OutboxEntry>& entries) {
    for (const OutboxEntry& entry : entries) _applyStock(catalog, entry.payload);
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
    // A sale on its way to the held list is not sold as well.
    if (state().holding) throw CartProblem(kHolding);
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
    auto store = _store();
    const object body = cart->payload(false);
    std::optional<object> answer;
    std::optional<ApiException> failure;
    try {
        answer = co_await api->post(kSalesPath, body);
    } catch (const ApiException& e) {
        failure = e;
    }

    const auto status = failure ? failure->status() : std::nullopt;
    // A success whose body cannot be read (an HTML page, a cut-off answer) may have stored the sale.
    if (status && *status >= 200 && *status < 300) throw SaleNotSaved(kMayBeRecorded);
    if (answer) {
        std::optional<Receipt> receipt;
        try {
            const value* sale = kj::find(*answer, "sale");
            if (!sale || !sale->is_object())
                throw kit::RecordError("sale", "an object", sale ? kj::kindName(*sale) : "missing");
            receipt = Receipt::fromServer(sale->get_object());
        } catch (const std::exception&) {
            throw SaleNotSaved(kMayBeRecorded);
        }
        const bool needsReview = kj::isTrue(*answer, "needs_review");
        if (live) _publish({.cart = _afterSale(*cart, body, *receipt), .online = true});
        co_return SaleResult{std::move(*receipt), false, needsReview};
    }

    if (status && *status < 500 && *status != 401) throw CartProblem(failure->message());
    // Out of reach, failing or signed out: the sale waits in the outbox, whatever happens to this
    // controller meanwhile.
    std::optional<Queued> queued;
    std::optional<QString> notKept;
    try {
        queued = co_await _queue(store, cart);
    } catch (const std::exception&) {
        notKept = kit::errorText(std::current_exception());
    }
    if (notKept)
        throw SaleNotSaved(QStringLiteral("The sale could not be kept on this computer, so it is not finished. ") +
                           *notKept + QStringLiteral(" The cart is kept; completing it again will not charge twice."));
    Receipt receipt = Receipt::local(*cart, queued->body, cart->catalog->cashier.name);
    if (live) _publish({.cart = _afterSale(*cart, queued->body, receipt), .online = false, .outbox = queued->outbox});
    co_return SaleResult{std::move(receipt), true, false};
}

QCoro::Task<PosController::Queued> PosController::_queue(std::shared_ptr<TillStore> store, std::shared_ptr<Cart> cart) {
    auto folder = folderOf(store);
    co_await lockOutbox(folder);
    std::optional<Queued> queued;
    std::exception_ptr failure;
    try {
        // A read that failed refuses the sale (its cart kept): it is never the base of a write.
        std::vector<OutboxEntry> entries = co_await _readOutbox(store);
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const OutboxEntry& e) { return e.uuid == cart->uuid; });
        if (same != entries.end()) {
            // Queued already by an earlier try of this cart: the same sale, not a second one.
            object body = same->payload;
            queued = Queued{std::move(body), share(std::move(entries))};
        } else {
            const QString number = co_await store->nextOfflineNumber();
            object body = cart->payload(true, number);
            entries.push_back(OutboxEntry{cart->uuid, body, kit::now().toLocalTime(), std::nullopt, 0});
            OutboxList list = share(std::move(entries));
            co_await store->writeOutbox(list);
            queued = Queued{std::move(body), std::move(list)};
        }
    } catch (...) {
        failure = std::current_exception();
    }
    unlockOutbox(*folder);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*queued);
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

QCoro::Task<OutboxList> PosController::_editOutbox(std::shared_ptr<TillStore> store,
                                                  std::function<void(std::vector<OutboxEntry>&)> edit) {
    auto folder = folderOf(store);
    co_await lockOutbox(folder);
    OutboxList entries;
    std::exception_ptr failure;
    try {
        std::vector<OutboxEntry> read = co_await _readOutbox(store);
        edit(read);
        entries = share(std::move(read));
        co_await store->writeOutbox(entries);
    } catch (...) {
        failure = std::current_exception();
    }
    unlockOutbox(*folder);
    if (failure) std::rethrow_exception(failure);
    co_return entries;
}

QCoro::Task<std::vector<OutboxEntry>> PosController::_readOutbox(std::shared_ptr<TillStore> store) {
    auto live = this->live();
    std::optional<OutboxFile> file;
    std::optional<QString> problem;
    try {
        file = co_await store->readOutboxFile();
    } catch (const till_store::FileUnreadable& e) {
        problem = e.message();
    }
    if (live) {
        // Read again: only the uploader's lock can still stand in the way.
        const auto stillBlocked = problem ? problem : folderOf(store)->cannotUpload;
        if (problem || file->unreadable != state().unreadSales || state().outboxProblem != stillBlocked)
            _publish({.unreadSales = file ? std::optional(file->unreadable) : std::nullopt,
                      .outboxProblem = stillBlocked,
                      .clearOutboxProblem = !stillBlocked});
    }
    if (problem) throw till_store::FileUnreadable(*problem);
    co_return std::move(file->entries);
}

QCoro::Task<int> PosController::sync() {
    auto live = this->live();
    if (!live || state().syncing) co_return 0;
    auto store = _store();
    auto folder = folderOf(store);
    // One pass per folder at a time, also across a rebuild; another program may be the uploader.
    if (folder->passRunning) co_return 0;
    if (!mayUpload(*folder)) {
        // Not silent when no program can upload: a folder that cannot be written. The next read
        // of the outbox clears it once the lock is no longer the trouble.
        if (folder->cannotUpload && folder->cannotUpload != state().outboxProblem)
            _publish({.outboxProblem = folder->cannotUpload});
        co_return 0;
    }
    folder->passRunning = true;
    int uploaded = 0;
    std::exception_ptr failure;
    try {
        uploaded = co_await _pass(store);
    } catch (const till_store::FileUnreadable&) {
        // Said in PosState.outboxProblem; the next pass reads the outbox again.
    } catch (...) {
        failure = std::current_exception();
    }
    folder->passRunning = false;
    if (failure) std::rethrow_exception(failure);
    if (uploaded > 0 && live && (!state().cart || state().cart->isEmpty())) co_await load();
    co_return uploaded;
}

QCoro::Task<int> PosController::_pass(std::shared_ptr<TillStore> store) {
    auto live = this->live();
    auto api = _api();
    const OutboxList entries = share(co_await _readOutbox(store));
    if (!live) co_return 0;
    if (entries->empty()) {
        if (!state().outbox->empty()) _publish({.outbox = share({})});
        co_return 0;
    }
    // Only refused entries: nothing goes up, so no pass shows; the list is the file's.
    if (std::all_of(entries->begin(), entries->end(), [](const OutboxEntry& e) { return e.refused(); })) {
        _publish({.outbox = entries});
        co_return 0;
    }
    _publish({.syncing = true});
    OutboxList latest = entries;
    int uploaded = 0;
    std::exception_ptr failure;
    for (const OutboxEntry& entry : *entries) {
        if (entry.refused()) continue;
        const QString uuid = entry.uuid;
        std::optional<ApiException> refusal;
        try {
            co_await api->post(kSalesPath, entry.payload);  // exactly as queued, with the cart's UUID
            std::function<void(std::vector<OutboxEntry>&)> removeIt = [uuid](std::vector<OutboxEntry>& list) {
                std::erase_if(list, [&](const OutboxEntry& e) { return e.uuid == uuid; });
            };
            latest = co_await _editOutbox(store, std::move(removeIt));
            ++uploaded;
        } catch (const ApiException& e) {
            refusal = e;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) break;
        if (!refusal) {
            if (!live) co_return uploaded;
            _publish({.online = true, .outbox = latest});
            continue;
        }
        if (refusal->status() == 422) {
            const QString message = refusal->message();
            std::function<void(std::vector<OutboxEntry>&)> countIt = [uuid, message](std::vector<OutboxEntry>& list) {
                for (OutboxEntry& e : list)
                    if (e.uuid == uuid) {
                        e.error = message;
                        ++e.attempts;
                    }
            };
            try {
                latest = co_await _editOutbox(store, std::move(countIt));
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) break;
            if (!live) co_return uploaded;
            continue;
        }
        if (!refusal->status() && live) _publish({.online = false});
        break;  // no answer, or another failure: the rest waits for the next pass
    }
    // The outbox as the file holds it now: a sale queued while the pass ran is in it even when the
    // pass changed nothing.
    std::optional<std::vector<OutboxEntry>> now;
    if (live) {
        try {
            now = co_await _readOutbox(store);
        } catch (...) {
            // Unreadable now: the list of the pass's last change stands.
        }
    }
    if (live) _publish({.outbox = now ? share(std::move(*now)) : latest, .syncing = false});
    if (failure) std::rethrow_exception(failure);
    co_return uploaded;
}

QCoro::Task<> PosController::retry(OutboxEntry entry) {
    auto live = this->live();
    const QString uuid = entry.uuid;
    std::function<void(std::vector<OutboxEntry>&)> clearIt = [uuid](std::vector<OutboxEntry>& list) {
        for (OutboxEntry& e : list)
            if (e.uuid == uuid) {
                e.error.reset();
                e.attempts = 0;
            }
    };
    auto entries = co_await _editOutbox(_store(), std::move(clearIt));
    if (!live) co_return;
    _publish({.outbox = std::move(entries)});
    co_await sync();
}

QCoro::Task<> PosController::discard(OutboxEntry entry) {
    auto live = this->live();
    const QString uuid = entry.uuid;
    std::function<void(std::vector<OutboxEntry>&)> dropIt = [uuid](std::vector<OutboxEntry>& list) {
        std::erase_if(list, [&](const OutboxEntry& e) { return e.uuid == uuid; });
    };
    auto entries = co_await _editOutbox(_store(), std::move(dropIt));
    if (!live) co_return;
    _publish({.outbox = std::move(entries)});
    co_await load();
}

// --- the other till calls ----------------------------------------------------------------------

void PosController::newSale() {
    if (state().busy) return;  // the completion starts the next cart itself
    if (const auto catalog = state().catalog) _publish({.cart = std::make_shared<Cart>(catalog)});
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
        co_await _api()->post(QStringLiteral("pos/held"), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (live && failure) _publish({.busy = false, .holding = false});
    if (failure) std::rethrow_exception(failure);
    if (!live) co_return;
    const auto catalog = state().catalog;
    _publish({.cart = catalog ? std::make_shared<Cart>(catalog) : nullptr, .busy = false, .holding = false});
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
    co_await _api()->del(QStringLiteral("pos/held/") + api_client::pathSegment(held.uuid));
    if (!live) co_return;
    _publish({.cart = cart});  // the cart shown until now is dropped, not held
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
