#include "app/pos/outbox_journal.h"

#include "app/core/api_client.h"
#include "kit/json/read.h"
#include "platform/atomic_file.h"
#include "platform/lock_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <map>

using boost::json::object;
namespace kj = kit::json;

namespace {

const QString kUploadPath = QStringLiteral("pos/sales");

OutboxList listOf(std::vector<OutboxEntry> entries) {
    return std::make_shared<const std::vector<OutboxEntry>>(std::move(entries));
}

// One step of a pass, built outside the coroutine: GCC 12 destroys the temporaries of a braced
// aggregate twice there.
OutboxJournal::PassStep stepOf(const OutboxJournal::Shown& outbox, std::optional<bool> online, bool sending,
                               std::optional<boost::json::object> taken = std::nullopt) {
    OutboxJournal::PassStep step;
    step.outbox = outbox;
    step.online = online;
    step.sending = sending;
    step.taken = std::move(taken);
    return step;
}

// The mark of a run on a till folder: letters and digits only, so it names a file.
bool runName(const QString& run) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8,64}$"));
    return form.match(run).hasMatch();
}

QString runLockName(const QString& run) { return QStringLiteral("sender-") + run + QStringLiteral(".lock"); }

// Whether the kept cart may open for that owner: its service, business and branch, and its user
// when it names one (a cart kept before carts named users opens for any user of its branch).
bool opensFor(const KeptCart& cart, const KeptOwner& owner) {
    return cart.owner.sameBranch(owner) && (!cart.owner.userId || cart.owner.userId == owner.userId);
}

// What a refusal of an upload says of the sale.
enum class Refusal {
    OfTheSale,    // 422: counted against it
    MaybeItsOwn,  // another 4xx (or 3xx): the sale's own only when the service takes a later one
    Service,      // no answer, 401, 408, 429, 5xx: the service's state; the pass ends
};

Refusal refusalOf(const ApiException& e) {
    const int status = e.status().value_or(0);
    if (status == 422) return Refusal::OfTheSale;
    if (status == 0 || status == 401 || status == 408 || status == 429 || status >= 500) return Refusal::Service;
    return Refusal::MaybeItsOwn;
}

bool tookIt(const std::optional<int>& status) { return status && *status >= 200 && *status < 300; }

QCoro::Task<bool> afterTheAnswer(std::shared_ptr<kit::Turns> answered) {
    const kit::Turns::Turn turn = co_await answered->take();
    co_return true;
}

QCoro::Task<> keptAlready() { co_return; }
QCoro::Task<> cannotKeep() {
    throw platform::FileWriteError("The till's folder could not take it.");
    co_return;
}

// Built outside the coroutine: GCC 12 destroys the temporaries of a braced aggregate twice there.
kit::PendingSaves::Save requestSave(std::shared_ptr<kit::Turns> answered, std::optional<QString> unkept) {
    return {
        .waiting = [] { return true; },
        .finish = [answered] { return afterTheAnswer(answered); },
        .keep = [unkept] { return unkept ? cannotKeep() : keptAlready(); },
        .keepNow = unkept ? std::function<bool()>([] { return false; }) : std::function<bool()>(),
        .what = [unkept] { return unkept.value_or(QString()); },
    };
}

}  // namespace

// --- the folder ----------------------------------------------------------------------------------

// The outbox's turn, first in this program, then among programs; both are let go when it goes.
struct OutboxJournal::Turn {
    explicit Turn(kit::Turns::Turn taken) : turn(std::move(taken)) {}
    kit::Turns::Turn turn;
    std::optional<till_store::HeldLock> file;
};

OutboxJournal::OutboxJournal(std::shared_ptr<TillStore> store, QString root)
    : store_(std::move(store)), root_(std::move(root)), run_(QUuid::createUuid().toString(QUuid::Id128)) {}

OutboxJournal::~OutboxJournal() = default;

void OutboxJournal::openFolder() {
    if (root_.isEmpty()) return;
    outboxLock_ = till_store::folderLock(root_, "outbox.lock");
    uploaderLock_ = till_store::folderLock(root_, "uploader.lock");
    // Without it (a folder that cannot be written), another program may upload a sale this one is
    // sending: the service keeps it once all the same.
    senderLock_ = till_store::folderLock(root_, qPrintable(runLockName(run_)));
    platform::tryLockNow(*senderLock_);
    // Lock files of runs that ended, left by a kill or a power cut, go now.
    const QDir dir(root_);
    for (const QString& name : dir.entryList({QStringLiteral("sender-*.lock")}, QDir::Files)) {
        const QString mark = name.mid(7, name.size() - 12);
        if (mark != run_ && runName(mark)) senderGone(mark);
    }
    ended_.clear();  // judged again at the first read: those files are gone now
}

std::shared_ptr<OutboxJournal> OutboxJournal::of(const std::shared_ptr<TillStore>& store) {
    static std::map<QString, std::weak_ptr<OutboxJournal>> journals;
    std::erase_if(journals, [](const auto& entry) { return entry.second.expired(); });
    auto* files = dynamic_cast<FileTillStore*>(store.get());
    const QString root = files ? files->_root() : QString();
    // A store that is no folder coordinates in this program only.
    const QString key = files ? root : QStringLiteral("store:") + QString::number(quintptr(store.get()), 16);
    if (auto journal = journals[key].lock(); journal && !journal->released_) return journal;
    std::shared_ptr<OutboxJournal> journal(new OutboxJournal(store, root));
    journal->openFolder();
    journals[key] = journal;
    return journal;
}

std::shared_ptr<OutboxJournal> OutboxJournal::asAnotherProgram(const std::shared_ptr<TillStore>& store) {
    auto* files = dynamic_cast<FileTillStore*>(store.get());
    std::shared_ptr<OutboxJournal> journal(new OutboxJournal(store, files ? files->_root() : QString()));
    journal->openFolder();
    return journal;
}

void OutboxJournal::release() {
    released_ = true;
    for (auto* lock : {outboxLock_.get(), uploaderLock_.get(), senderLock_.get()})
        if (lock && lock->isLocked()) lock->unlock();
}

void OutboxJournal::refuseWhenReleased() const {
    if (released_) throw platform::FileWriteError("This copy of the program has ended: it changes nothing in the till's folder.");
}

bool OutboxJournal::sendingNow(const OutboxEntry& entry) const { return entry.sender == run_ && !stranded_.contains(entry.uuid); }

bool OutboxJournal::senderGone(const QString& mark) {
    if (mark == run_) return false;
    if (ended_.contains(mark)) return true;
    bool gone = true;
    if (!root_.isEmpty() && runName(mark)) {
        const QString path = root_ + u'/' + runLockName(mark);
        if (QFileInfo::exists(path)) {
            QLockFile probe(path);
            probe.setStaleLockTime(0);
            // Taken (and let go) only when its holder no longer holds it: a stale file goes on the way.
            gone = platform::tryLockNow(probe);
            if (gone) probe.unlock();
        }
    }
    if (gone) ended_.insert(mark);
    return gone;
}

OutboxJournal::SaleState OutboxJournal::stateOf(const OutboxEntry& entry) const {
    if (entry.refused()) return SaleState::Refused;
    if (entry.sender && *entry.sender != run_) return ended_.contains(*entry.sender) ? SaleState::InDoubt : SaleState::Sending;
    if (entry.sender && !stranded_.contains(entry.uuid)) return SaleState::Sending;
    return SaleState::Queued;
}

std::optional<QString> OutboxJournal::problem() const {
    QStringList said;
    for (const auto* why : {&cannotRead_, &cannotKeep_, &cannotUpload_})
        if (*why && !said.contains(**why)) said << **why;
    if (said.isEmpty()) return std::nullopt;
    return said.join(u' ');
}

QCoro::Task<OutboxJournal::Turn> OutboxJournal::turn() {
    refuseWhenReleased();
    kit::Turns::Turn taken = co_await outboxTurn_.take();
    refuseWhenReleased();
    Turn held(std::move(taken));
    if (!outboxLock_) co_return held;
    till_store::beforeWrite(outboxLock_->fileName());
    const auto outcome = co_await platform::takeLock(outboxLock_.get(), till_store::kLockPollMs, till_store::kLockTries);
    if (outcome != platform::LockOutcome::Taken)
        throw platform::FileWriteError(outcome == platform::LockOutcome::Held
                                           ? "The till's outbox is being changed by another copy of the program. Try again."
                                           : "Could not lock the till's outbox for a change.");
    if (released_) {
        outboxLock_->unlock();
        refuseWhenReleased();
    }
    held.file.emplace(outboxLock_.get());
    // Kept carts whose removal failed go now, when the folder takes it again.
    const QSet<QString> pending = forgetting_;
    for (const QString& uuid : pending) {
        bool gone = true;
        try {
            co_await removeKept(uuid);
        } catch (const std::exception&) {
            gone = false;
        }
        if (gone) forgetting_.remove(uuid);
    }
    co_return held;
}

// --- reading ------------------------------------------------------------------------------------

QCoro::Task<std::vector<OutboxEntry>> OutboxJournal::readEntries() {
    std::optional<OutboxFile> file;
    std::optional<QString> problem;
    try {
        file = co_await store_->readOutboxFile();
    } catch (const till_store::FileUnreadable& e) {
        problem = e.message();
    }
    cannotRead_ = problem;
    if (problem) throw till_store::FileUnreadable(*problem);
    unreadable_ = file->unreadable;
    co_return std::move(file->entries);
}

OutboxJournal::Shown OutboxJournal::shown(OutboxList entries) {
    Shown out;
    if (!entries) entries = listOf({});
    const bool hiding = std::any_of(entries->begin(), entries->end(), [this](const OutboxEntry& e) { return sendingNow(e); });
    if (hiding) {
        std::vector<OutboxEntry> listed;
        for (const OutboxEntry& e : *entries)
            if (!sendingNow(e)) listed.push_back(e);
        entries = listOf(std::move(listed));
    }
    for (const OutboxEntry& e : *entries)
        if (e.sender && senderGone(*e.sender)) out.inDoubt.insert(e.uuid);
    out.entries = std::move(entries);
    return out;
}

QCoro::Task<OutboxJournal::Shown> OutboxJournal::read() {
    std::vector<OutboxEntry> entries = co_await readEntries();
    co_return shown(listOf(std::move(entries)));
}

QCoro::Task<OutboxJournal::Shown> OutboxJournal::readInTurn() {
    const kit::Turns::Turn taken = co_await outboxTurn_.take();
    co_return co_await read();
}

QCoro::Task<OutboxList> OutboxJournal::write(std::vector<OutboxEntry> entries) {
    refuseWhenReleased();
    OutboxList list = listOf(std::move(entries));
    co_await store_->writeOutbox(list);
    co_return list;
}

QCoro::Task<OutboxJournal::Shown> OutboxJournal::edit(std::function<void(std::vector<OutboxEntry>&)> change) {
    const Turn held = co_await turn();
    std::vector<OutboxEntry> entries = co_await readEntries();
    change(entries);
    OutboxList list = co_await write(std::move(entries));
    co_return shown(std::move(list));
}

// --- a sale -------------------------------------------------------------------------------------

QCoro::Task<std::optional<OutboxJournal::Queued>> OutboxJournal::markSending(OutboxEntry sending) {
    std::optional<Queued> earlier;
    std::exception_ptr failure;
    try {
        const Turn held = co_await turn();
        // A read that failed refuses the mark: it is never the base of a write.
        std::vector<OutboxEntry> entries = co_await readEntries();
        const QString uuid = sending.uuid;
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const OutboxEntry& e) { return e.uuid == uuid; });
        if (same != entries.end() && !same->sender && kj::isTrue(same->payload, "offline")) {
            Queued queued;  // member by member: see stepOf
            queued.body = same->payload;
            queued.outbox = shown(listOf(std::move(entries)));
            earlier = std::move(queued);
        } else {
            // An earlier try that could not be written down, or another program's: sent now by this run.
            if (same != entries.end()) *same = std::move(sending);
            else entries.push_back(std::move(sending));
            co_await write(std::move(entries));
            stranded_.remove(uuid);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        cannotKeep_ = QStringLiteral("Sales cannot be kept on this computer just now: ") + kit::errorText(failure) +
                      QStringLiteral(" They are sent to the service only, and a sale it does not take is not recorded.");
        std::rethrow_exception(failure);
    }
    cannotKeep_.reset();
    co_return earlier;
}

QCoro::Task<OutboxJournal::Queued> OutboxJournal::queueInPlace(OutboxEntry sent, std::optional<QString> number) {
    OutboxEntry entry = std::move(sent);
    if (number) {
        // The body as it was sent, sold at the press, with the offline number.
        entry.payload["offline"] = true;
        entry.payload["client_reference"] = kj::fromQString(*number);
    }
    entry.sender.reset();
    object body = entry.payload;
    const QString uuid = entry.uuid;
    std::function<void(std::vector<OutboxEntry>&)> queue = [entry = std::move(entry)](std::vector<OutboxEntry>& list) mutable {
        const auto same = std::find_if(list.begin(), list.end(), [&](const OutboxEntry& e) { return e.uuid == entry.uuid; });
        if (same == list.end()) {
            list.push_back(std::move(entry));
            return;
        }
        entry.queuedAt = same->queuedAt;  // queued at the press
        *same = std::move(entry);
    };
    Queued queued;
    queued.outbox = co_await edit(std::move(queue));
    queued.body = std::move(body);
    stranded_.remove(uuid);
    co_return queued;
}

void OutboxJournal::strand(const QString& uuid) { stranded_.insert(uuid); }

QCoro::Task<OutboxJournal::Shown> OutboxJournal::taken(QString uuid) {
    const Turn held = co_await turn();
    // The cart first: a cart left without its entry would open again as a sale not sold.
    co_await forgetInTurn(uuid);
    std::vector<OutboxEntry> entries = co_await readEntries();
    std::erase_if(entries, [&](const OutboxEntry& e) { return e.uuid == uuid; });
    OutboxList list = co_await write(std::move(entries));
    stranded_.remove(uuid);
    co_return shown(std::move(list));
}

QCoro::Task<OutboxJournal::Shown> OutboxJournal::dropped(QString uuid) {
    std::function<void(std::vector<OutboxEntry>&)> drop = [uuid](std::vector<OutboxEntry>& list) {
        std::erase_if(list, [&](const OutboxEntry& e) { return e.uuid == uuid; });
    };
    Shown outbox = co_await edit(std::move(drop));
    stranded_.remove(uuid);
    co_return outbox;
}

QCoro::Task<OutboxJournal::Shown> OutboxJournal::retry(QString uuid) {
    std::function<void(std::vector<OutboxEntry>&)> clear = [uuid](std::vector<OutboxEntry>& list) {
        for (OutboxEntry& e : list)
            if (e.uuid == uuid) {
                e.error.reset();
                e.attempts = 0;
            }
    };
    co_return co_await edit(std::move(clear));
}

QCoro::Task<OutboxJournal::Shown> OutboxJournal::discard(QString uuid) { co_return co_await dropped(std::move(uuid)); }

// --- kept carts ---------------------------------------------------------------------------------

QCoro::Task<> OutboxJournal::removeKept(QString uuid) {
    auto remove = store_->removeKeptCart(std::move(uuid));
    co_await std::move(remove);
}

QCoro::Task<> OutboxJournal::keep(KeptCart cart) {
    forgetting_.remove(cart.uuid);  // kept again (a held sale resumed once more)
    cart.run = run_;                // shown by this run: no other program opens it meanwhile
    const Turn held = co_await turn();
    auto write = store_->writeKeptCart(std::move(cart));
    co_await std::move(write);
}

QCoro::Task<> OutboxJournal::forgetInTurn(QString uuid) {
    std::exception_ptr failure;
    try {
        co_await removeKept(uuid);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        forgetting_.remove(uuid);
        co_return;
    }
    waitToForget(uuid);
    std::rethrow_exception(failure);
}

void OutboxJournal::waitToForget(const QString& uuid) {
    forgetting_.insert(uuid);
    if (forgettingSave_) return;
    // The end of the program takes a turn, which removes what waits, when the folder lets it.
    auto finish = [](OutboxJournal* journal) -> QCoro::Task<bool> {
        try {
            const Turn held = co_await journal->turn();
        } catch (const std::exception&) {
        }
        co_return journal->forgetting_.isEmpty();
    };
    forgettingSave_.emplace(kit::pendingSaves().add({
        .waiting = [this] { return !forgetting_.isEmpty() && !released_; },
        .finish = [this, finish] { return finish(this); },
        .keep = [] { return keptAlready(); },  // the file stays where it is: nothing else to keep
        .keepNow = {},
    }));
}

QCoro::Task<> OutboxJournal::forget(QString uuid) {
    waitToForget(uuid);  // never opened again, also when the turn cannot be had
    const Turn held = co_await turn();
    co_await forgetInTurn(std::move(uuid));
}

QCoro::Task<std::optional<KeptCart>> OutboxJournal::keptFor(KeptOwner owner) {
    const Turn held = co_await turn();
    KeptCarts kept = co_await store_->readKeptCarts();
    if (kept.carts.empty()) co_return std::nullopt;
    // Without the outbox no cart can be told unsold: none opens (the folder keeps them).
    std::vector<OutboxEntry> entries = co_await readEntries();
    QSet<QString> sold;
    for (const OutboxEntry& e : entries) sold.insert(e.uuid);
    std::optional<KeptCart> newest;
    for (KeptCart& cart : kept.carts) {
        if (sold.contains(cart.uuid)) {
            co_await removeKept(cart.uuid);  // its sale is in the outbox: not a cart any more
            continue;
        }
        if (forgetting_.contains(cart.uuid)) continue;  // sold or cleared: it goes when it can
        if (cartsOut_.contains(cart.uuid)) continue;    // another till of this program is holding it
        if (cart.run && *cart.run != run_ && !senderGone(*cart.run)) continue;  // another program shows it
        if (opensFor(cart, owner) && (!newest || cart.sequence > newest->sequence)) newest = std::move(cart);
    }
    // One of a run that ended is this run's from now on, so that no other program opens it too;
    // when that cannot be written it stays where it is, unopened.
    if (newest && newest->run != run_) {
        newest->run = run_;
        auto write = store_->writeKeptCart(*newest);
        co_await std::move(write);
    }
    co_return newest;
}

std::shared_ptr<void> OutboxJournal::cartOut(const QString& uuid) {
    ++cartsOut_[uuid];
    return std::shared_ptr<void>(nullptr, [this, uuid](void*) {
        if (--cartsOut_[uuid] <= 0) cartsOut_.remove(uuid);
    });
}

// --- uploading ----------------------------------------------------------------------------------

bool OutboxJournal::mayUpload() {
    if (released_) return false;
    if (!uploaderLock_ || uploaderLock_->isLocked()) return true;
    const bool taken = platform::tryLockNow(*uploaderLock_);
    const auto reason = uploaderLock_->error();
    cannotUpload_.reset();
    if (taken || reason == QLockFile::LockFailedError) return taken;
    const QString where = QDir::toNativeSeparators(QFileInfo(uploaderLock_->fileName()).absolutePath());
    cannotUpload_ = reason == QLockFile::PermissionError
                        ? QStringLiteral("Sales waiting on this computer cannot be uploaded: the till may not "
                                         "write in its folder (%1).")
                              .arg(where)
                        : QStringLiteral("Sales waiting on this computer cannot be uploaded: the till could not "
                                         "write in its folder (%1). The disk may be full.")
                              .arg(where);
    return false;
}

QCoro::Task<int> OutboxJournal::pass(std::shared_ptr<ApiClient> api, SessionNow session, ShowStep show) {
    // Nothing goes up without a session the service confirmed, and only its own sales.
    const std::optional<ConfirmedSession> start = session();
    if (!start || passRunning_ || !mayUpload()) co_return 0;
    const KeptOwner owner = start->owner;
    const QString token = start->token;
    const auto stillTheSession = [&session, &owner, &token, &api] {
        const auto now = session();
        return now && now->token == token && now->owner.sameUser(owner) && api->token() == token;
    };
    passRunning_ = true;
    struct Running {
        bool* flag;
        ~Running() { *flag = false; }
    } running{&passRunning_};

    std::vector<OutboxEntry> read = co_await readEntries();
    Shown latest = shown(listOf(std::move(read)));
    // A sale being sent is not sent again while its sender lives: this run's, until its answer is
    // written down; another program's, while that program holds its lock.
    std::vector<OutboxEntry> goUp;
    for (const OutboxEntry& e : *latest.entries) {
        if (e.refused() || !e.goesWith(owner)) continue;
        if (e.sender && *e.sender != run_ && !senderGone(*e.sender)) continue;
        goUp.push_back(e);
    }
    // Nothing goes up, so no pass shows; the list is the file's.
    if (goUp.empty()) {
        show(stepOf(latest, std::nullopt, false));
        co_return 0;
    }
    if (!show(stepOf(latest, std::nullopt, true))) co_return 0;

    int uploaded = 0;
    bool asked = false;
    // Sales refused with a 4xx that may be the service's (a user without the till's right, a plan,
    // a proxy): their own only once the service takes a later sale of this pass.
    std::vector<std::pair<QString, QString>> skipped;
    std::exception_ptr failure;
    for (const OutboxEntry& entry : goUp) {
        if (!stillTheSession() || released_) break;
        const QString uuid = entry.uuid;
        std::optional<ApiException> refusal;
        asked = true;
        try {
            co_await api->post(kUploadPath, entry.payload);  // exactly as queued, with the cart's UUID
        } catch (const ApiException& e) {
            refusal = e;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) break;
        if (!refusal || tookIt(refusal->status())) {
            // Taken, whatever its answer holds: the pass reads nothing of it.
            std::vector<std::pair<QString, QString>> theirs = std::exchange(skipped, {});
            std::function<void(std::vector<OutboxEntry>&)> count = [theirs](std::vector<OutboxEntry>& list) {
                for (const auto& [refusedUuid, message] : theirs)
                    for (OutboxEntry& e : list)
                        if (e.uuid == refusedUuid) {
                            e.error = message;
                            ++e.attempts;
                        }
            };
            try {
                const Turn held = co_await turn();
                co_await forgetInTurn(uuid);
                std::vector<OutboxEntry> entries = co_await readEntries();
                std::erase_if(entries, [&](const OutboxEntry& e) { return e.uuid == uuid; });
                count(entries);
                OutboxList list = co_await write(std::move(entries));
                stranded_.remove(uuid);
                latest = shown(std::move(list));
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) break;
            ++uploaded;
            if (!show(stepOf(latest, true, true, entry.payload))) co_return uploaded;
            continue;
        }
        switch (refusalOf(*refusal)) {
        case Refusal::OfTheSale: {
            const QString message = refusal->message();
            std::function<void(std::vector<OutboxEntry>&)> countIt = [uuid, message](std::vector<OutboxEntry>& list) {
                for (OutboxEntry& e : list)
                    if (e.uuid == uuid) {
                        e.error = message;
                        ++e.attempts;
                    }
            };
            try {
                latest = co_await edit(std::move(countIt));
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) break;
            if (!show(stepOf(latest, true, true))) co_return uploaded;
            continue;
        }
        case Refusal::MaybeItsOwn:
            skipped.emplace_back(uuid, refusal->message());
            continue;
        case Refusal::Service:
            break;
        }
        if (failure) break;
        if (!refusal->status()) show(stepOf(latest, false, true));
        break;  // the rest waits for the next pass
    }
    if (asked) {
        notTaken_ = skipped.empty() ? std::nullopt
                                    : std::optional(QStringLiteral("The service did not take the sales: ") + skipped.front().second);
    }
    // The outbox as the file holds it now: a sale queued while the pass ran is in it even when the
    // pass changed nothing.
    std::optional<Shown> now;
    try {
        now = co_await readInTurn();
    } catch (...) {
        // Unreadable now: the list of the pass's last change stands.
    }
    show(stepOf(now ? *now : latest, std::nullopt, false));
    if (failure) std::rethrow_exception(failure);
    co_return uploaded;
}

// --- requests out -------------------------------------------------------------------------------

OutboxJournal::RequestOut::~RequestOut() = default;

QCoro::Task<OutboxJournal::RequestOut> OutboxJournal::requestOut(std::optional<QString> unkept) {
    RequestOut out;
    out.answered_ = std::make_shared<kit::Turns>();
    out.turn_.emplace(co_await out.answered_->take());
    out.registration_.emplace(kit::pendingSaves().add(requestSave(out.answered_, std::move(unkept))));
    co_return out;
}
