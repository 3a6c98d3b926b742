// The till folder's journal of sales: every sale from the press of "Complete sale" to the service's
// answer ("outbox.json"), and every cart kept on this computer while it is held or once it was
// resumed ("cart-<id>.json"). PosController asks it and shows what it says.
//
// A sale's states (an entry of the outbox):
//
//   Sending   marked with the "sender" of a run that lives: that run's request is out and the run
//             writes its answer down. Nobody else sends it, and this run does not list it.
//   InDoubt   marked by a run that ended (closed, killed, the power cut) before it wrote the answer
//             down, so nobody may have seen its receipt: uploaded like a queued sale, and named on
//             the till until it is.
//   Queued    waits for an upload: an offline sale (its offline number in the body), or a sale sent
//             whose answer could not be used (the body as sent; the receipt shows its own reference).
//   Refused   the service refused this sale itself three times: skipped until retried or deleted.
//
// Its changes, each one edit of the folder in the outbox's turn (this program's Turns, then
// "outbox.lock" across programs):
//
//   press ───────────────► Sending ── 2xx (read or not, at the press or by a pass) ──► gone
//     │ (folder unwritable:  │  ├──── refused at the press (4xx but 401) ─────────────► gone, cart kept
//     │  sent, not kept)     │  ├──── no answer, 5xx, 401 ──► Queued (offline number, or the body as
//     │                      │  │                              sent when no number can be had)
//     │                      │  ├──── the answer (a refusal too) cannot be written down ──► stays
//     │                      │  │          Sending, and is the sale: finished as saved on this
//     │                      │  │          computer, this run's passes send it like a Queued one
//     │                      │  └──── the run ends ──► InDoubt ──► (a pass) as Queued
//     └─ queued before under the same UUID: that entry is the sale (nothing is sent)
//   Queued/InDoubt ── pass 422 ──► attempts + 1 ── third ──► Refused ── retry ──► Queued
//                 ── pass, another 4xx ──► skipped; counted as the 422 is once a later sale of the
//                    same pass is taken, else not counted (the refusal was the service's, not its)
//   any ── discard ──► gone
//
// A kept cart belongs to one sale's UUID and one owner (service, business, branch, user), and is
// opened only under that owner, and only by the run that shows it: another program opens it once
// that run has ended, and makes it its own. An outbox entry of the same UUID supersedes it: the
// cart goes before the entry does (a taken sale), and a cart found beside its entry is removed. A
// cart whose removal failed is never opened again by this program, and goes when the folder
// takes changes again; a cart whose hold or resume is on its way opens in no other till.
#pragma once

#include "app/core/auth_controller.h"
#include "app/pos/till_store.h"
#include "kit/async/pending_saves.h"
#include "kit/async/turns.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class QLockFile;

class OutboxJournal {
public:
    enum class SaleState { Sending, InDoubt, Queued, Refused };

    // The outbox as the till lists it: in file order, without the sales this run is sending now.
    struct Shown {
        OutboxList entries;
        QSet<QString> inDoubt;  // UUIDs of listed entries that a run that ended was sending
    };

    // A sale the outbox holds for a cart that was completed.
    struct Queued {
        boost::json::object body;  // as it waits (with its offline number, when it has one)
        Shown outbox;
    };

    // What one step of an upload pass leaves to show.
    struct PassStep {
        Shown outbox;
        std::optional<bool> online;  // set when an answer (or its absence) says so
        bool sending = false;        // the pass sends; false once it has ended (or sends nothing)
        std::optional<boost::json::object> taken;  // the body of the sale the service just took
    };
    // The session a pass may send under now; none ends the pass.
    using SessionNow = std::function<std::optional<ConfirmedSession>()>;
    // Shows a step; answers false to end the pass (the till that asked for it went).
    using ShowStep = std::function<bool(const PassStep&)>;

    // The journal of that store's folder in this program (one per folder, shared by every till of
    // the program while one lives).
    static std::shared_ptr<OutboxJournal> of(const std::shared_ptr<TillStore>& store);
    // A journal of the same folder that acts as another program would (its own run, locks and
    // turns): for tests that run two programs on one folder in one process.
    static std::shared_ptr<OutboxJournal> asAnotherProgram(const std::shared_ptr<TillStore>& store);
    ~OutboxJournal();
    OutboxJournal(const OutboxJournal&) = delete;
    OutboxJournal& operator=(const OutboxJournal&) = delete;

    // This run's mark on the sales it sends.
    const QString& run() const { return run_; }
    SaleState stateOf(const OutboxEntry& entry) const;

    // Files that keep queued sales the till could not read (a damaged outbox's bytes), oldest first.
    const QStringList& unreadable() const { return unreadable_; }
    // Why the outbox cannot be read, kept or uploaded just now; none once it can.
    std::optional<QString> problem() const;
    // Why the last pass that the service answered took none of the sales it could have taken.
    const std::optional<QString>& notTaken() const { return notTaken_; }

    // The outbox as the file holds it; FileUnreadable when it cannot be read (problem() says so).
    QCoro::Task<Shown> read();
    // The same in the outbox's turn: no change of this program lands between the read and what the
    // caller does right after it.
    QCoro::Task<Shown> readInTurn();
    // What the till lists of entries.
    Shown shown(OutboxList entries);

    // The press: the sale goes into the outbox as Sending by this run, before its request goes out.
    // Answers the entry an earlier try of the cart queued under the same UUID (nothing is to be
    // sent then). Fails when the outbox cannot be read or written (problem() says why, until a
    // later change of the outbox works).
    QCoro::Task<std::optional<Queued>> markSending(OutboxEntry sending);
    // The sale that was being sent becomes Queued where it stands: with the offline number in its
    // body, or, without one, with the body as it was sent.
    QCoro::Task<Queued> queueInPlace(OutboxEntry sent, std::optional<QString> number);
    // This run could not write the answer down: its later passes send the entry like a queued one.
    void strand(const QString& uuid);
    // The service took the sale: its kept cart goes, then its entry.
    QCoro::Task<Shown> taken(QString uuid);
    // The service refused the sale at the press: its entry goes (the cart stays on screen). When
    // that cannot be written, the entry stays: it is the sale.
    QCoro::Task<Shown> dropped(QString uuid);
    // Clears the entry's refusals.
    QCoro::Task<Shown> retry(QString uuid);
    // The entry goes: its sale is not recorded.
    QCoro::Task<Shown> discard(QString uuid);

    // Keeps the cart in its own file (the sequence is the folder's next).
    QCoro::Task<> keep(KeptCart cart);
    // The kept cart of that UUID goes; done once that is on the disk. When it cannot go now, it is
    // never opened again, and goes at the next change of the folder that works, or when the
    // program ends (it waits for that as for a save).
    QCoro::Task<> forget(QString uuid);
    // Whether the kept cart of that UUID waits to be removed so.
    bool removing(const QString& uuid) const { return forgetting_.contains(uuid); }
    // The newest cart kept for that owner whose sale is not in the outbox; carts whose sale is in
    // the outbox go on the way. A cart whose hold or resume is on its way is not one of them.
    QCoro::Task<std::optional<KeptCart>> keptFor(KeptOwner owner);
    // While the token lives, the kept cart of that UUID is on its way to the service (a hold or a
    // resume waits for its answer): no other till of this program opens it meanwhile. Keep the
    // journal alive longer than the token.
    [[nodiscard]] std::shared_ptr<void> cartOut(const QString& uuid);

    // Whether this program uploads the folder: it holds "uploader.lock", or takes it now. When the
    // lock cannot be taken for another reason than another program holding it, problem() says why.
    bool mayUpload();
    bool passRunning() const { return passRunning_; }
    // One upload pass under the session signed in (checked again before each request); answers the
    // number uploaded. A pass asked for while one runs, or without a confirmed session, answers 0.
    QCoro::Task<int> pass(std::shared_ptr<ApiClient> api, SessionNow session, ShowStep show);

    // While a request that carries what the cashier made is out (a sale, a hold, a resume), the
    // program's end waits for its answer within the closing's bounded wait; what it carries is in
    // the folder already. The wait ends when this goes.
    class RequestOut {
    public:
        RequestOut(RequestOut&&) = default;
        ~RequestOut();

    private:
        friend class OutboxJournal;
        RequestOut() = default;
        std::shared_ptr<kit::Turns> answered_;
        std::optional<kit::Turns::Turn> turn_;
        std::optional<kit::PendingSaves::Registration> registration_;
    };
    // `unkept` names a request whose cargo the folder could not take (a sale sent while the outbox
    // could not be written): an end that comes before its answer says that it is lost.
    static QCoro::Task<RequestOut> requestOut(std::optional<QString> unkept = std::nullopt);

    // The end of this program's hold on the folder, as when the program ends: its locks go, and it
    // changes nothing in the folder any more (every later change fails).
    void release();
    bool released() const { return released_; }

private:
    struct Turn;
    OutboxJournal(std::shared_ptr<TillStore> store, QString root);
    void openFolder();
    QCoro::Task<Turn> turn();
    QCoro::Task<std::vector<OutboxEntry>> readEntries();
    QCoro::Task<Shown> edit(std::function<void(std::vector<OutboxEntry>&)> change);
    // Writes the outbox in the caller's turn.
    QCoro::Task<OutboxList> write(std::vector<OutboxEntry> entries);
    QCoro::Task<> removeKept(QString uuid);
    // removeKept in the caller's turn; a failure leaves it to forgetting_.
    QCoro::Task<> forgetInTurn(QString uuid);
    // A removal failed: the program's end tries the waiting ones once more.
    void waitToForget(const QString& uuid);
    bool sendingNow(const OutboxEntry& entry) const;
    bool senderGone(const QString& mark);
    void refuseWhenReleased() const;

    std::shared_ptr<TillStore> store_;
    QString root_;  // empty for a store that is no folder
    QString run_;
    kit::Turns outboxTurn_;
    std::unique_ptr<QLockFile> outboxLock_;    // held while the outbox or a kept cart is read and changed
    std::unique_ptr<QLockFile> uploaderLock_;  // held for the run by the uploading program
    std::unique_ptr<QLockFile> senderLock_;    // "sender-<run>.lock", held for the run
    // Sales this run marked whose answer it could not write down: its passes send them.
    QSet<QString> stranded_;
    // Kept carts of sales taken or carts cleared whose file could not be removed yet: never opened,
    // and removed at the next turn that can.
    QSet<QString> forgetting_;
    std::optional<kit::PendingSaves::Registration> forgettingSave_;  // the program's end tries again
    // Kept carts whose hold or resume is on its way, and how many tokens name each.
    QHash<QString, int> cartsOut_;
    // Runs found ended since the last read (their marks are not tried again).
    QSet<QString> ended_;
    bool passRunning_ = false;
    bool released_ = false;
    QStringList unreadable_;
    std::optional<QString> cannotRead_;    // the outbox could not be read just now
    std::optional<QString> cannotKeep_;    // the outbox could not be changed just now
    std::optional<QString> cannotUpload_;  // the uploader's lock could not be taken
    std::optional<QString> notTaken_;
};
