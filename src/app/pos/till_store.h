// The till folder: the last catalogue of each branch, the outbox of sales waiting for upload, and the
// settings file (offline receipt numbering and the receipt-printer keys).
//
// Every write replaces its file atomically (platform::replaceFile); writes of one file keep the
// order in which they were asked for. Reading, decoding, encoding and checking files all run in
// workers: nothing here blocks the UI thread. The store must outlive the operations it runs (one
// store serves the whole run).
//
// A file that is absent and a file that cannot be read are different answers: an outbox or a
// settings file that is there but cannot be read (an I/O error, too many open files, another
// program holding it) fails the read, and is never the base of a write. A damaged outbox gives the
// entries that can be read, and its bytes are kept in a file of the folder, which every later read
// names until someone takes it away.
#pragma once

#include "app/core/kept_owner.h"
#include "app/core/piece_sink.h"
#include "kit/async/turns.h"
#include "kit/container/errors.h"
#include "kit/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLockFile;

namespace till_store {
// Why no offline receipt number can be given: the settings file's counter is not a whole number.
inline const QString kOfflineCounterUnreadable = QStringLiteral(
    "The till's offline receipt counter cannot be read, so this sale cannot get an offline receipt "
    "number. Try again when the till is online.");

// A file of the till folder is there but could not be read just now; nothing in it was changed.
class FileUnreadable : public kit::UserError {
public:
    using kit::UserError::UserError;
};

// Test hook: runs in the worker right before a file of a till folder is read (the path given).
void setBeforeReadHook(std::function<void(const QString& path)> hook);
// Test hook: runs on the thread that asked, once its turn has come, right before a file of a till
// folder is written or removed or one of its locks is taken (the path given). What it throws fails
// that step, as a disk that fails there would.
void setBeforeWriteHook(std::function<void(const QString& path)> hook);
// Runs that hook for path (a no-op without one).
void beforeWrite(const QString& path);

// How a change of a shared file waits for another program that is changing it (about 5 s).
inline constexpr int kLockPollMs = 50;
inline constexpr int kLockTries = 100;
// A lock file of a till folder ("outbox.lock", "settings.lock", "uploader.lock", a program's
// "sender-<id>.lock"). Never stale by age (the uploader holds its lock for hours): only a holder
// that no longer holds it is (platform::tryLockNow).
std::unique_ptr<QLockFile> folderLock(const QString& folder, const char* name);

// A lock file taken: let go when this goes.
class HeldLock {
public:
    explicit HeldLock(QLockFile* lock) : lock_(lock) {}
    HeldLock(HeldLock&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    HeldLock& operator=(HeldLock&&) = delete;
    ~HeldLock();

private:
    QLockFile* lock_;
};
}  // namespace till_store

// One sale waiting in the outbox, or on its way to the service.
struct OutboxEntry {
    QString uuid;                  // the sale's UUID, as inside the payload
    boost::json::object payload;   // the sale body exactly as it will be sent
    QDateTime queuedAt;            // local time
    std::optional<QString> error;  // the service's last refusal message
    qint64 attempts = 0;           // refusals of the sale itself (422, or another 4xx when it was the sale's)
    // Whom it was sold for: "server", "business_id", "branch_id" and "user_id", written after the
    // five keys above. None in entries of files from before they were written (no "server").
    std::optional<KeptOwner> owner;
    // "sender": the run of a program that is sending it now, from the press of "Complete sale"
    // until the service answers; its payload is then the online sale body.
    std::optional<QString> sender;

    // Refused three times: skipped until retried or discarded.
    bool refused() const { return error && attempts >= 3; }
    // Whether it goes up under a session of that owner: the same service and business, and the
    // same user when the entry names one. An entry that names a business never goes with a session
    // that names none. Entries from before they named a user go with any user of their business,
    // those from before they named a business with any session of their service, and those from
    // before they named anyone with the first session that takes them.
    bool goesWith(const KeptOwner& session) const;
    // The payload's "client_reference" when it is text, else the first 8 characters of the UUID.
    QString reference() const;
    // The payments' amounts plus the store credit used.
    double total() const;

    boost::json::object toJson() const;
    // Fails with kit::RecordError without a text "uuid" or an object "payload".
    static OutboxEntry fromJson(const boost::json::object& json);
    // As above, with the time that an entry without a readable "queued_at" takes.
    static OutboxEntry fromJson(const boost::json::object& json, const QDateTime& now);
};

// The outbox as last read or written; shared, so that passing it on never copies the sales.
using OutboxList = std::shared_ptr<const std::vector<OutboxEntry>>;

// What a read of the outbox found.
struct OutboxFile {
    std::vector<OutboxEntry> entries;  // every entry that could be read, in file order
    // Files of the till folder that keep queued sales the till could not read (the bytes of a
    // damaged outbox), oldest first.
    QStringList unreadable;
};

// A cart the till keeps on this computer while it is being held and once it was resumed, so that
// the sale is on disk before its request goes out (a held sale lives on the service only). One
// file per sale ("cart-<id>.json"); "cart.json" of older runs is read as one of them.
struct KeptCart {
    QString uuid;
    boost::json::object cart;  // the held-cart form
    KeptOwner owner;
    // "sequence": the order in which the carts of the folder were kept (the newest highest).
    qint64 sequence = 0;
    // "run": the run of the program that shows it (as an outbox entry's "sender"): while that run
    // lives no other program opens it. None in files of older runs.
    std::optional<QString> run;

    boost::json::object toJson() const;
    // None without a text "uuid" and an object "cart".
    static std::optional<KeptCart> fromJson(const boost::json::object& json);
};

// What a read of the kept carts found.
struct KeptCarts {
    std::vector<KeptCart> carts;  // in no particular order
    // Files of kept carts that could not be read; they are left where they are.
    QStringList unreadable;
};

// A branch's stored catalogue written while its answer arrives. Committed once the answer is read,
// it replaces the stored one as writeCatalog does (and fails as it does); dropped, or let go
// uncommitted, it leaves the stored one as it was.
class CatalogDraft : public PieceSink {
public:
    bool dropped() const { return dropped_; }
    void drop() override { dropped_ = true; }
    virtual QCoro::Task<> commit() = 0;

private:
    bool dropped_ = false;
};

class TillStore {
public:
    TillStore();
    virtual ~TillStore();

    // The stored answer of that branch (an object), or null when absent or unreadable; valid JSON
    // that is no object fails with kit::RecordError.
    virtual QCoro::Task<std::shared_ptr<const kit::json::Document>> readCatalog(qint64 branchId) = 0;
    virtual QCoro::Task<> writeCatalog(qint64 branchId, std::shared_ptr<const kit::json::Document> answer) = 0;
    QCoro::Task<> writeCatalog(qint64 branchId, boost::json::object answer);
    // A draft of that branch's catalogue to feed an answer to as it arrives; none where the store
    // cannot write one (the answer is then stored with writeCatalog once it is read).
    virtual std::shared_ptr<CatalogDraft> draftCatalog(qint64 branchId);
    // In file order; an absent file gives an empty list. A damaged file (cut short, not a list, an
    // entry without "uuid" or "payload") gives the entries that can be read, and its bytes are kept
    // aside; a file that cannot be read at all fails with till_store::FileUnreadable.
    virtual QCoro::Task<OutboxFile> readOutboxFile() = 0;
    // The entries of readOutboxFile.
    QCoro::Task<std::vector<OutboxEntry>> readOutbox();
    virtual QCoro::Task<> writeOutbox(OutboxList entries) = 0;
    QCoro::Task<> writeOutbox(std::vector<OutboxEntry> entries);
    // The settings object; empty when absent, unreadable or not an object.
    virtual QCoro::Task<boost::json::object> readSettings() = 0;
    // Replaces the whole settings file. Prefer updateSettings, which keeps the other owners' keys.
    virtual QCoro::Task<> writeSettings(boost::json::object settings) = 0;
    // Every cart kept in the folder.
    virtual QCoro::Task<KeptCarts> readKeptCarts() = 0;
    // Replaces the kept cart of its UUID. Writes and removals of one cart land in the order asked for.
    virtual QCoro::Task<> writeKeptCart(KeptCart cart) = 0;
    // Removes the kept cart of that UUID (none there: nothing to do); done once the removal is on
    // the disk, as a write is.
    virtual QCoro::Task<> removeKeptCart(QString uuid) = 0;

    // Reads the settings, lets `change` edit them and writes them back, one update at a time (in
    // this program, and for a folder also across programs), so that keys of other owners survive
    // and no two updates interleave. A settings file that cannot be read fails the update.
    virtual QCoro::Task<> updateSettings(std::function<void(boost::json::object&)> change);
    // "OFF-" + the device code + "-" + the counter padded to 4 digits; numbers are never reused.
    // A counter that is not a whole number from 0 fails with till_store::kOfflineCounterUnreadable.
    QCoro::Task<QString> nextOfflineNumber();

    // 4 characters of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" from the secure random source.
    static QString _deviceCode();

private:
    std::shared_ptr<kit::Turns> settingsTurns_;
};

// The till folder on disk: "catalog-<branch>.json", "outbox.json", "settings.json" and the kept
// carts in the folder given (the caller passes the application-support folder joined with "till").
class FileTillStore : public TillStore {
public:
    explicit FileTillStore(QString folder);
    ~FileTillStore() override;

    using TillStore::writeCatalog;
    using TillStore::writeOutbox;

    QCoro::Task<std::shared_ptr<const kit::json::Document>> readCatalog(qint64 branchId) override;
    QCoro::Task<> writeCatalog(qint64 branchId, std::shared_ptr<const kit::json::Document> answer) override;
    std::shared_ptr<CatalogDraft> draftCatalog(qint64 branchId) override;
    // A damaged outbox is kept as "outbox-unreadable-<time>.json" (once for the same bytes).
    QCoro::Task<OutboxFile> readOutboxFile() override;
    // A damaged outbox that no read has kept aside yet is kept aside first, so that a sale queued
    // in it is never overwritten.
    QCoro::Task<> writeOutbox(OutboxList entries) override;
    // A file that is no JSON object (broken, a list, null) reads as empty, and is kept aside as
    // "settings-unreadable-<time>.json" before it is first replaced.
    QCoro::Task<boost::json::object> readSettings() override;
    QCoro::Task<> writeSettings(boost::json::object settings) override;
    // Across programs too, through "settings.lock" in the folder.
    QCoro::Task<> updateSettings(std::function<void(boost::json::object&)> change) override;
    QCoro::Task<KeptCarts> readKeptCarts() override;
    QCoro::Task<> writeKeptCart(KeptCart cart) override;
    QCoro::Task<> removeKeptCart(QString uuid) override;

    // The folder, created with its parents on first use.
    QString _root();

private:
    struct State;
    // Takes the file's turn among this store's writes, encodes in a worker and replaces the file.
    static QCoro::Task<> writeInTurn(std::shared_ptr<State> state, kit::Turns* turns, QString path,
                                     std::function<QByteArrayList()> encode);
    std::shared_ptr<State> state_;
};
