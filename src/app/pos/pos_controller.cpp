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
const QString kResuming = QStringLiteral("A held sale is being resumed. Wait for it to finish.");
const QString kMayBeRecorded = QStringLiteral(
    "The service's answer could not be read: the sale may have been recorded. Trying again will not charge twice.");

OutboxList share(std::vector<OutboxEntry> entries) {
    return std::make_shared<const std::vector<OutboxEntry>>(std::move(entries));
}

// The sender's mark of this program on a till folder: letters and digits only, so it names a file.
bool senderName(const QString& sender) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8,64}$"));
    return form.match(sender).hasMatch();
}

QString senderLockName(const QString& sender) { return QStringLiteral("sender-") + sender + QStringLiteral(".lock"); }

}  // namespace

namespace pos_controller {

// What every controller and every program working on one till folder coordinate on. It lives while
// a controller or an operation on the folder does, so in the application for the whole run: the
// uploader's lock is not given back before the program ends.
struct TillFolder {
    QString root;                             // empty for a store that is no folder
    kit::Turns outboxTurn;                    // changes of the outbox in this program, in order
    std::unique_ptr<QLockFile> outboxLock;    // "outbox.lock": held while the outbox is read and replaced
    std::unique_ptr<QLockFile> uploaderLock;  // "uploader.lock": held for the run by the uploading program
    // This run's mark on the sales it is sending, and "sender-<mark>.lock", held for the run: a
    // sale marked by a program whose lock nobody holds was left behind when that program ended.
    QString sender;
    std::unique_ptr<QLockFile> senderLock;
    // Sales this program marked whose answer it could not write down: later passes upload them
    // like any queued sale.
    QSet<QString> stranded;
    bool passRunning = false;                 // an upload pass of this program runs on the folder
    std::optional<QString> cannotUpload;      // why the uploader's lock could not be taken, last time

    // Whether the entry is one this program is sending right now (nobody else's to show or send).
    bool sendingNow(const OutboxEntry& entry) const {
        return entry.sender == sender && !stranded.contains(entry.uuid);
    }
    // Whether the program that marked the entry has ended (closed, killed, the power cut): its lock
    // file is gone or nobody holds it. A stale lock file goes on the way.
    bool senderGone(const QString& mark) const {
        if (mark == sender) return false;
        if (root.isEmpty() || !senderName(mark)) return true;  // no lock can stand for it
        const QString path = root + u'/' + senderLockName(mark);
        if (!QFileInfo::exists(path)) return true;
        QLockFile probe(path);
        probe.setStaleLockTime(0);
        if (!platform::tryLockNow(probe)) return false;  // it lives, or it cannot be told: it may still answer
        probe.unlock();
        return true;
    }
};

}  // namespace pos_controller

namespace {

using pos_controller::TillFolder;

// Lock files of senders that ended, left by a kill or a power cut: they go when the folder is
// first used in a run.
void removeEndedSenders(const TillFolder& folder) {
    const QDir dir(folder.root);
    for (const QString& name : dir.entryList({QStringLiteral("sender-*.lock")}, QDir::Files)) {
        const QString mark = name.mid(7, name.size() - 12);
        if (mark != folder.sender && senderName(mark)) folder.senderGone(mark);
    }
}

std::shared_ptr<TillFolder> folderOf(const std::shared_ptr<TillStore>& store) {
    static std::map<QString, std::weak_ptr<TillFolder>> folders;
    std::erase_if(folders, [](const auto& entry) { return entry.second.expired(); });
    auto* files = dynamic_cast<FileTillStore*>(store.get());
    const QString root = files ? files->_root() : QString();
    // A store that is no folder coordinates in this program only.
    const QString key = files ? root : QStringLiteral("store:") + QString::number(quintptr(store.get()), 16);
    if (auto folder = folders[key].lock()) return folder;
    auto folder = std::make_shared<TillFolder>();
    folder->sender = QUuid::createUuid().toString(QUuid::Id128);
    if (files) {
        folder->root = root;
        folder->outboxLock = till_store::folderLock(root, "outbox.lock");
        folder->uploaderLock = till_store::folderLock(root, "uploader.lock");
        // Without it (a folder that cannot be written), another program may upload a sale this one
        // is sending: the service keeps it once all the same.
        folder->senderLock = till_store::folderLock(root, qPrintable(senderLockName(folder->sender)));
        platform::tryLockNow(*folder->senderLock);
        removeEndedSenders(*folder);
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

// The turn to change the outbox, first in this program, then among programs; both are let go when
// it goes.
struct OutboxTurn {
    kit::Turns::Turn turn;
    std::optional<till_store::HeldLock> file;
};

QCoro::Task<OutboxTurn> lockOutbox(std::shared_ptr<TillFolder> folder) {
    kit::Turns::Turn turn = co_await folder->outboxTurn.take();
    OutboxTurn held{std::move(turn), std::nullopt};
    if (!folder->outboxLock) co_return held;
    const auto outcome = co_await platform::takeLock(folder->outboxLock.get(), till_store::kLockPollMs, till_store::kLockTries);
    if (outcome != platform::LockOutcome::Taken)
        throw platform::FileWriteError(outcome == platform::LockOutcome::Held
                                           ? "The till's outbox is being changed by another copy of the program. Try again."
                                           : "Could not lock the till's outbox for a change.");
    held.file.emplace(folder->outboxLock.get());
    co_return held;
}

// While a request that carries what the cashier made is out (a sale, a hold, a resume), the
// program's end waits for its answer, within the closing's bounded wait. What it carries is in the
// till folder already: that is its keep.
struct RequestOut {
    std::shared_ptr<kit::Turns> answered;
    kit::Turns::Turn turn;  // let go once the answer is written down
    kit::PendingSaves::Registration registration;
};

QCoro::Task<bool> afterTheAnswer(std::shared_ptr<kit::Turns> answered) {
    const kit::Turns::Turn turn = co_await answered->take();
    co_return true;
}

QCoro::Task<> keptAlready() { co_return; }

QCoro::Task<RequestOut> requestOut() {
    auto answered = std::make_shared<kit::Turns>();
    kit::Turns::Turn turn = co_await answered->take();
    kit::PendingSaves::Registration registration = kit::pendingSaves().add({
        .waiting = [] { return true; },
        .finish = [answered] { return afterTheAnswer(answered); },
        .keep = [] { return keptAlready(); },
        .keepNow = {},
    });
    co_return RequestOut{std::move(answered), std::move(turn), std::move(registration)};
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
    if (changes.resuming) next.resuming = *changes.resuming;
    if (changes.unreadSales) next.unreadSales = std::move(*changes.unreadSales);
    if (changes.outboxProblem) next.outboxProblem = std::move(changes.outboxProblem);
    if (changes.clearError) next.error.reset();
    if (changes.clearOutboxProblem) next.outboxProblem.reset();
    next.revision = revision + 1;
    return next;
}

int PosState::waiting() const {
    return int(std::count_if(outbox->begin(), outbox->end(),
                             [this](const OutboxEntry& e) { return !e.refused() && e.soldFor(server, businessId); }));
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

struct PosController::Queued {
    object body;
    OutboxList outbox;
};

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

std::optional<qint64> PosController::_businessId() const {
    const auto auth = ref().read(auth_controller::authProvider);
    const auto* session = auth.valueOrNull();
    return session && *session ? std::optional((*session)->business.id) : std::nullopt;
}

KeptCart PosController::_kept(const QString& uuid, object cart) const {
    return KeptCart{uuid, std::move(cart), _api()->serverUrl(), _businessId(), _branchId()};
}

void PosController::_publish(PosState::Changes changes) {
    if (changes.outbox && folder_ &&
        std::any_of(changes.outbox->begin(), changes.outbox->end(), [this](const OutboxEntry& e) { return folder_->sendingNow(e); })) {
        std::vector<OutboxEntry> shown;
        for (const OutboxEntry& e : *changes.outbox)
            if (!folder_->sendingNow(e)) shown.push_back(e);
        changes.outbox = share(std::move(shown));
    }
    setState(state().copyWith(std::move(changes)));
}

PosState PosController::build() {
    auto r = ref();
    using Pair = std::pair<std::optional<qint64>, std::optional<qint64>>;
    r.watch(auth_controller::authProvider, [](const kit::AsyncValue<std::optional<Session>>& auth) {
        const auto* session = auth.valueOrNull();
        return session && *session ? Pair{(*session)->user.id, (*session)->branchId} : Pair{};
    });
    // The first till of this program becomes the folder's uploader, if no other program is.
    folder_ = folderOf(_store());
    mayUpload(*folder_);
    // What an earlier build knew of its loads and its kept cart is not this one's.
    loads_ = kit::Newest();
    soldMeanwhile_.clear();
    keptUuid_.reset();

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
    PosState initial;
    initial.server = _api()->serverUrl();
    initial.businessId = _businessId();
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

// Whether a queued sale takes from this catalogue: sold for this service, business and branch (an
// entry from before entries said whom for counts wherever it is).
bool takesFrom(const OutboxEntry& entry, const QString& server, std::optional<qint64> business, qint64 branch) {
    return entry.soldFor(server, business) && (!entry.branchId || *entry.branchId == branch);
}

}  // namespace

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
    auto folder = folder_;
    const QString server = api->serverUrl();
    const auto business = _businessId();
    // The sales the service takes from now on may be missing from the answer: they are taken off
    // it as the queued ones are.
    auto sold = std::make_shared<SoldMeanwhile>();
    std::erase_if(soldMeanwhile_, [](const auto& w) { return w.expired(); });
    soldMeanwhile_.push_back(sold);
    // An outbox that cannot be read just now is said (PosState.outboxProblem); the till sells on.
    std::optional<std::vector<OutboxEntry>> queued;
    try {
        queued = co_await _readOutbox(store);
    } catch (const till_store::FileUnreadable&) {
    }
    if (!live) co_return;
    OutboxList outbox = queued ? share(std::move(*queued)) : state().outbox;
    // What the catalogue's reading takes off: the queued sales of this catalogue, not those this
    // program is sending (their answer takes them off the catalogue shown then).
    QSet<QString> counted;
    for (const OutboxEntry& e : *outbox)
        if (!folder->sendingNow(e) && takesFrom(e, server, business, *branch)) counted.insert(e.uuid);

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
            outbox = co_await _outboxNow(store);
            if (live && loads_.apply(ticket)) _publish({.loading = false, .error = failure->message(), .outbox = outbox});
            co_return;
        }
        answer = co_await store->readCatalog(*branch);
        if (!live) co_return;
        if (!answer) {
            outbox = co_await _outboxNow(store);
            if (live && loads_.apply(ticket))
                _publish({.loading = false, .error = kFirstTime, .online = false, .outbox = outbox});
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
    outbox = co_await _outboxNow(store);
    if (!live) co_return;
    for (const OutboxEntry& e : *outbox)
        if (!counted.contains(e.uuid) && !folder->sendingNow(e) && takesFrom(e, server, business, *branch)) {
            counted.insert(e.uuid);
            _applySale(*catalog, e.payload);
        }
    for (const object& body : sold->bodies) {
        const QString uuid = kj::textFormOf(body, "uuid");
        if (counted.contains(uuid)) continue;
        counted.insert(uuid);
        _applySale(*catalog, body);
    }

    // The first load of a till opens with the cart it kept, for this service and branch.
    std::shared_ptr<Cart> restored;
    if (!state().cart) {
        restored = co_await _restoreKept(catalog, outbox);
        if (!live) co_return;
    }
    // Asked before a load that has been applied: that one's catalogue stands.
    if (!loads_.apply(ticket)) co_return;
    const auto& current = state().cart;
    auto cart = current && !current->isEmpty() ? _carryOver(*current, catalog)
                : !current && restored         ? restored
                                               : std::make_shared<Cart>(catalog);
    _publish({.catalog = catalog, .cart = cart, .loading = false, .online = online, .outbox = outbox,
              .clearError = true});
    if (online && !outbox->empty()) kit::spawn(sync());
}

QCoro::Task<std::shared_ptr<Cart>> PosController::_restoreKept(std::shared_ptr<Catalog> catalog, OutboxList outbox) {
    auto live = this->live();
    auto store = _store();
    const std::optional<KeptCart> kept = co_await store->readCart();
    if (!live || !kept) co_return std::shared_ptr<Cart>();
    const KeptCart here = _kept(kept->uuid, {});
    if (kept->server != here.server || kept->businessId != here.businessId || kept->branchId != here.branchId)
        co_return std::shared_ptr<Cart>();  // another service's or branch's: it waits for a till of theirs
    // Sold already (its sale is in the outbox): not a cart any more.
    if (std::any_of(outbox->begin(), outbox->end(), [&](const OutboxEntry& e) { return e.uuid == kept->uuid; })) {
        co_await _forgetKept(kept->uuid);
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
        std::fprintf(stderr, "moxalune: the cart kept in the till folder could not be read: %s\n", qPrintable(*unreadable));
        co_return std::shared_ptr<Cart>();
    }
    cart->uuid = kept->uuid;
    keptUuid_ = kept->uuid;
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
    auto store = _store();
    auto folder = folder_;
    const QString uuid = cart->uuid;
    const object body = cart->payload(false);
    // Whom it is sold for, and who sends it.
    OutboxEntry sent;
    sent.uuid = uuid;
    sent.payload = body;
    sent.queuedAt = kit::now().toLocalTime();
    sent.server = api->serverUrl();
    sent.businessId = _businessId();
    sent.branchId = _branchId();
    sent.sender = folder->sender;

    // In the outbox before it is on the wire: a program that ends while the request is out leaves
    // the sale there, and the next pass uploads it with its UUID.
    std::optional<Queued> earlier;
    std::optional<QString> notKept;
    try {
        earlier = co_await _markSending(store, sent);
    } catch (const std::exception&) {
        notKept = kit::errorText(std::current_exception());
    }
    if (notKept)
        throw SaleNotSaved(QStringLiteral("The sale could not be kept on this computer, so it was not sent. ") + *notKept +
                           QStringLiteral(" The cart is kept; completing it again will not charge twice."));
    if (earlier) {
        // Queued already by an earlier try of this cart: the same sale, not a second one.
        Receipt receipt = Receipt::local(*cart, earlier->body, cart->catalog->cashier.name);
        if (live) _publish({.cart = _afterSale(*cart, earlier->body, receipt), .online = false, .outbox = earlier->outbox});
        if (live) co_await _forgetKept(uuid);
        co_return SaleResult{std::move(receipt), true, false};
    }

    // The program's end waits for the answer (a few seconds at most: the sale is on disk).
    const RequestOut out = co_await requestOut();
    std::optional<object> answer;
    std::optional<ApiException> failure;
    std::exception_ptr other;
    try {
        answer = co_await api->post(kSalesPath, body);
    } catch (const ApiException& e) {
        failure = e;
    } catch (...) {
        other = std::current_exception();
    }
    if (other) {
        folder->stranded.insert(uuid);  // a later pass sends it
        std::rethrow_exception(other);
    }

    // A success whose body cannot be read (an HTML page, a cut-off answer) may have stored the sale.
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
    const bool unread = (answer && !receipt) || (status && *status >= 200 && *status < 300);
    if (receipt) {
        const bool needsReview = kj::isTrue(*answer, "needs_review");
        const std::optional<OutboxList> left = co_await _dropSent(store, uuid);
        _soldOnline(body);
        if (live) {
            _publish({.cart = _afterSale(*cart, body, *receipt), .online = true, .outbox = left.value_or(OutboxList())});
            co_await _forgetKept(uuid);
        }
        co_return SaleResult{std::move(*receipt), false, needsReview};
    }
    if (!unread && status && *status < 500 && *status != 401) {
        // Refused: nothing is queued and the cart stays for correction.
        const std::optional<OutboxList> left = co_await _dropSent(store, uuid);
        if (live && left) _publish({.outbox = *left});
        throw CartProblem(failure->message());
    }

    // Out of reach, failing or signed out, or taken with an answer that cannot be read: the sale
    // waits in the outbox, where it stands, whatever happens to this controller meanwhile (an
    // answer that was not read may have stored it: the service keeps one sale per UUID).
    std::optional<Queued> queued;
    try {
        queued = co_await _queueInPlace(store, sent);
    } catch (const std::exception&) {
        notKept = kit::errorText(std::current_exception());
    }
    if (notKept) {
        folder->stranded.insert(uuid);  // on disk as it was sent: a later pass sends it again
        throw SaleNotSaved(QStringLiteral("The sale could not be kept on this computer, so it is not finished. ") +
                           *notKept + QStringLiteral(" The cart is kept; completing it again will not charge twice."));
    }
    Receipt local = Receipt::local(*cart, queued->body, cart->catalog->cashier.name);
    if (live) {
        _publish({.cart = _afterSale(*cart, queued->body, local), .online = unread ? std::optional<bool>() : std::optional(false),
                  .outbox = queued->outbox});
        co_await _forgetKept(uuid);
    }
    co_return SaleResult{std::move(local), true, false, unread};
}

QCoro::Task<std::optional<PosController::Queued>> PosController::_markSending(std::shared_ptr<TillStore> store,
                                                                            OutboxEntry marked) {
    auto folder = folderOf(store);
    const OutboxTurn turn = co_await lockOutbox(folder);
    // A read that failed refuses the sale (its cart kept): it is never the base of a write.
    std::vector<OutboxEntry> entries = co_await _readOutbox(store);
    const QString uuid = marked.uuid;
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const OutboxEntry& e) { return e.uuid == uuid; });
    if (same != entries.end() && !same->sender && kj::isTrue(same->payload, "offline")) {
        object queued = same->payload;
        co_return Queued{std::move(queued), share(std::move(entries))};
    }
    // An earlier try that could not be written down, or another program's: this one sends it now.
    if (same != entries.end()) *same = std::move(marked);
    else entries.push_back(std::move(marked));
    folder->stranded.remove(uuid);
    co_await store->writeOutbox(share(std::move(entries)));
    co_return std::nullopt;
}

QCoro::Task<PosController::Queued> PosController::_queueInPlace(std::shared_ptr<TillStore> store, OutboxEntry sent) {
    auto folder = folderOf(store);
    const QString number = co_await store->nextOfflineNumber();
    // The body as it was sent, sold at the press, with the offline number.
    OutboxEntry entry = std::move(sent);
    entry.payload["offline"] = true;
    entry.payload["client_reference"] = kj::fromQString(number);
    entry.sender.reset();
    object offline = entry.payload;
    const OutboxTurn turn = co_await lockOutbox(folder);
    std::vector<OutboxEntry> entries = co_await _readOutbox(store);
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const OutboxEntry& e) { return e.uuid == entry.uuid; });
    if (same != entries.end()) {
        entry.queuedAt = same->queuedAt;  // queued at the press
        *same = std::move(entry);
    } else {
        entries.push_back(std::move(entry));
    }
    OutboxList list = share(std::move(entries));
    co_await store->writeOutbox(list);
    co_return Queued{std::move(offline), std::move(list)};
}

QCoro::Task<std::optional<OutboxList>> PosController::_dropSent(std::shared_ptr<TillStore> store, QString uuid) {
    auto folder = folderOf(store);
    std::function<void(std::vector<OutboxEntry>&)> dropIt = [uuid](std::vector<OutboxEntry>& list) {
        std::erase_if(list, [&](const OutboxEntry& e) { return e.uuid == uuid; });
    };
    std::optional<OutboxList> left;
    try {
        left = co_await _editOutbox(store, std::move(dropIt));
    } catch (const std::exception& e) {
        folder->stranded.insert(uuid);
        std::fprintf(stderr, "moxalune: a sale the service answered for stays in the outbox: %s\n", e.what());
    }
    co_return left;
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
    const OutboxTurn turn = co_await lockOutbox(folder);
    std::vector<OutboxEntry> read = co_await _readOutbox(store);
    edit(read);
    OutboxList entries = share(std::move(read));
    co_await store->writeOutbox(entries);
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

QCoro::Task<std::vector<OutboxEntry>> PosController::_readOutboxInTurn(std::shared_ptr<TillStore> store) {
    auto folder = folderOf(store);
    const kit::Turns::Turn turn = co_await folder->outboxTurn.take();
    co_return co_await _readOutbox(store);
}

QCoro::Task<OutboxList> PosController::_outboxNow(std::shared_ptr<TillStore> store) {
    std::optional<std::vector<OutboxEntry>> now;
    try {
        now = co_await _readOutboxInTurn(store);
    } catch (const till_store::FileUnreadable&) {
        // Said in PosState.outboxProblem: the list known stands.
    }
    co_return now ? share(std::move(*now)) : state().outbox;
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

namespace {

// A refusal of the sale itself: the entry keeps the message and counts it, and the pass goes on.
// No answer, a server error, a sign-out (401), a time-out (408) and too many requests (429) are
// not the sale's fault: the pass ends there and the entries wait for the next one.
bool refusesTheSale(const ApiException& e) {
    const int status = e.status().value_or(0);
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

}  // namespace

QCoro::Task<int> PosController::_pass(std::shared_ptr<TillStore> store) {
    auto live = this->live();
    auto api = _api();
    auto folder = folderOf(store);
    // Only the sales of the service and business signed in go up; the others wait for them.
    const QString server = api->serverUrl();
    const auto business = _businessId();
    const OutboxList entries = share(co_await _readOutbox(store));
    if (!live) co_return 0;
    if (entries->empty()) {
        if (!state().outbox->empty()) _publish({.outbox = share({})});
        co_return 0;
    }
    // A sale being sent is not sent again while its sender lives: this program's, until its answer
    // is written down; another's, while that program holds its lock.
    QSet<QString> goUp;
    for (const OutboxEntry& e : *entries) {
        if (e.refused() || !e.soldFor(server, business)) continue;
        if (e.sender && (*e.sender == folder->sender ? !folder->stranded.contains(e.uuid) : !folder->senderGone(*e.sender)))
            continue;
        goUp.insert(e.uuid);
    }
    // Nothing goes up, so no pass shows; the list is the file's.
    if (goUp.isEmpty()) {
        _publish({.outbox = entries});
        co_return 0;
    }
    _publish({.syncing = true});
    OutboxList latest = entries;
    int uploaded = 0;
    std::exception_ptr failure;
    for (const OutboxEntry& entry : *entries) {
        if (!goUp.contains(entry.uuid)) continue;
        const QString uuid = entry.uuid;
        std::optional<ApiException> refusal;
        try {
            co_await api->post(kSalesPath, entry.payload);  // exactly as queued, with the cart's UUID
            std::function<void(std::vector<OutboxEntry>&)> removeIt = [uuid](std::vector<OutboxEntry>& list) {
                std::erase_if(list, [&](const OutboxEntry& e) { return e.uuid == uuid; });
            };
            latest = co_await _editOutbox(store, std::move(removeIt));
            folder->stranded.remove(uuid);
            ++uploaded;
        } catch (const ApiException& e) {
            refusal = e;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) break;
        if (!refusal) {
            if (!live) co_return uploaded;
            _soldOnline(entry.payload);
            _publish({.online = true, .outbox = latest});
            continue;
        }
        if (refusesTheSale(*refusal)) {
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
            _publish({.outbox = latest});
            continue;
        }
        if (!refusal->status() && live) _publish({.online = false});
        break;  // no answer, or a failure that is not the sale's: the rest waits for the next pass
    }
    // The outbox as the file holds it now: a sale queued while the pass ran is in it even when the
    // pass changed nothing.
    std::optional<std::vector<OutboxEntry>> now;
    if (live) {
        try {
            now = co_await _readOutboxInTurn(store);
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
    const auto catalog = state().catalog;
    if (!catalog) return;
    // Cleared by the cashier: a cart kept in the till folder goes with it.
    if (const auto cart = state().cart; cart && keptUuid_ == cart->uuid) kit::spawn(_forgetKept(cart->uuid));
    _publish({.cart = std::make_shared<Cart>(catalog)});
}

namespace {

// Removes the kept cart when it is still that UUID's. A failure is only told: the next start finds
// the file, and drops it when its sale is in the outbox.
QCoro::Task<> forgetIfStill(std::shared_ptr<TillStore> store, QString uuid) {
    try {
        const std::optional<KeptCart> kept = co_await store->readCart();
        if (kept && kept->uuid == uuid) co_await store->writeCart(std::nullopt);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moxalune: the kept cart could not be removed from the till folder: %s\n", e.what());
    }
}

}  // namespace

QCoro::Task<> PosController::_forgetKept(QString uuid) {
    if (keptUuid_ != uuid) co_return;
    keptUuid_.reset();
    co_await forgetIfStill(_store(), uuid);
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
    auto store = _store();
    const QString uuid = cart->uuid;
    // Kept before: a resumed cart, which stays kept when the hold fails.
    const bool keptBefore = keptUuid_ == uuid;
    // On this computer before it is on the wire: a program that ends meanwhile opens with it.
    std::optional<QString> notKept;
    try {
        co_await store->writeCart(_kept(uuid, kj::requireObject(body, "cart")));
    } catch (const std::exception&) {
        notKept = kit::errorText(std::current_exception());
    }
    if (notKept)
        throw SaleNotSaved(QStringLiteral("The sale could not be kept on this computer, so it was not held. ") + *notKept);
    const RequestOut out = co_await requestOut();
    std::exception_ptr failure;
    try {
        co_await api->post(QStringLiteral("pos/held"), body);
    } catch (...) {
        failure = std::current_exception();
    }
    // Held on the service (or not): the file has done its work, unless the cart is a kept one.
    if (!failure || !keptBefore) {
        if (live) {
            keptUuid_ = uuid;
            co_await _forgetKept(uuid);
        } else {
            co_await forgetIfStill(store, uuid);
        }
    }
    if (failure) std::rethrow_exception(failure);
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
    auto store = _store();
    const KeptCart resumed = _kept(held.uuid, held.cart);
    // What the folder keeps now, put back when the service refuses.
    std::optional<KeptCart> before;
    if (keptUuid_) before = co_await store->readCart();
    std::optional<QString> notKept;
    try {
        co_await store->writeCart(resumed);
    } catch (const std::exception&) {
        notKept = kit::errorText(std::current_exception());
    }
    if (notKept)
        throw SaleNotSaved(QStringLiteral("The held sale could not be kept on this computer, so it was not resumed. ") + *notKept);
    const RequestOut out = co_await requestOut();
    std::optional<ApiException> refusal;
    try {
        co_await api->del(QStringLiteral("pos/held/") + api_client::pathSegment(held.uuid));
    } catch (const ApiException& e) {
        refusal = e;
    }
    // Without an answer the service may have let go of it: the resumed cart stays kept and shown.
    if (!refusal || !refusal->status()) {
        if (live) keptUuid_ = held.uuid;
        co_return;
    }
    // Still held on the service: the folder keeps what it kept before.
    std::optional<QString> notPutBack;
    try {
        co_await store->writeCart(before);
    } catch (const std::exception&) {
        notPutBack = kit::errorText(std::current_exception());
    }
    if (notPutBack) std::fprintf(stderr, "moxalune: the till folder's kept cart could not be put back: %s\n", qPrintable(*notPutBack));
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
