#include "app/inventory/pending_counts.h"

#include "app/pos/pos_controller.h"
#include "kit/async/clock.h"
#include "kit/async/spawn.h"
#include "kit/format/format.h"
#include "kit/json/json.h"
#include "platform/atomic_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {

struct KeptFile {
    bool exists = false;
    QByteArray bytes;
};

// Absent is an answer; a file that is there but cannot be read is a failure.
KeptFile readKeptFile(const QString& path) {
    platform::WholeFile file = platform::readWholeFile(path);
    if (!file.error.isEmpty())
        throw KeptCountsUnreadable(QStringLiteral("Counts kept on this computer could not be read from %1 (%2).")
                                       .arg(QDir::toNativeSeparators(path), file.error));
    return {file.exists, std::move(file.bytes)};
}

QByteArray keptText(const QString& server, qint64 takeId, const boost::json::object& counts, const QDateTime& at) {
    boost::json::object file;
    file["server"] = kit::json::fromQString(server);
    file["stock_take_id"] = takeId;
    file["kept_at"] = kit::json::fromQString(at.toString(Qt::ISODateWithMs));
    file["counts"] = counts;
    return kit::json::write(file);
}

// A damaged file goes aside under a name of its own, never overwritten, and is said.
[[noreturn]] void setAside(const QString& path) {
    const QString stamp = kit::format::date(kit::now(), u"yyyyMMdd-HHmmss-SSS");
    const QString stem = path.chopped(int(qstrlen(".json"))) + QStringLiteral("-unreadable-") + stamp;
    QString aside = stem + QStringLiteral(".json");
    for (int n = 2; QFile::exists(aside); ++n) aside = stem + u'-' + QString::number(n) + QStringLiteral(".json");
    if (!QFile::rename(path, aside))
        throw KeptCountsUnreadable(QStringLiteral("Counts kept on this computer in %1 could not be read.")
                                       .arg(QDir::toNativeSeparators(path)));
    throw KeptCountsUnreadable(QStringLiteral("Counts kept on this computer could not be read. They are kept in %1.")
                                   .arg(QDir::toNativeSeparators(aside)));
}

}  // namespace

PendingCounts::PendingCounts(QString folder) : folder_(std::move(folder)) {}

QString PendingCounts::pathOf(const QString& server, qint64 takeId) const {
    const QByteArray tag = QCryptographicHash::hash(server.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return QDir(folder_).filePath(QStringLiteral("pending-counts-%1-%2.json").arg(takeId).arg(QString::fromLatin1(tag)));
}

kit::Turns& PendingCounts::turnsOf(const QString& path) {
    auto& turns = turns_[path];
    if (!turns) turns = std::make_shared<kit::Turns>();
    return *turns;
}

QCoro::Task<std::optional<PendingCounts::Kept>> PendingCounts::read(QString server, qint64 takeId) {
    const QString path = pathOf(server, takeId);
    auto turn = co_await turnsOf(path).take();
    auto reading = kit::runInWorker([path, server, takeId]() -> std::optional<Kept> {
        const KeptFile file = readKeptFile(path);
        if (!file.exists) return std::nullopt;
        const auto json = kit::json::tryParseObject(file.bytes);
        const boost::json::value* counts = json ? json->if_contains("counts") : nullptr;
        const boost::json::value* id = json ? json->if_contains("stock_take_id") : nullptr;
        const boost::json::value* from = json ? json->if_contains("server") : nullptr;
        const bool readable = counts && counts->is_object() && id && id->is_int64() && id->get_int64() == takeId && from &&
                              from->is_string() && kit::json::toQString(from->get_string()) == server;
        if (!readable) setAside(path);
        Kept kept;
        kept.counts = counts->get_object();
        if (const boost::json::value* at = json->if_contains("kept_at"); at && at->is_string())
            kept.keptAt = QDateTime::fromString(kit::json::toQString(at->get_string()), Qt::ISODateWithMs);
        return kept;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<> PendingCounts::write(QString server, qint64 takeId, boost::json::object counts) {
    const QString path = pathOf(server, takeId);
    auto turn = co_await turnsOf(path).take();
    const QDateTime at = kit::now();
    auto encoding = kit::runInWorker([server, takeId, counts = std::move(counts), at] { return keptText(server, takeId, counts, at); });
    const QByteArray text = co_await std::move(encoding);
    co_await platform::replaceFile(path, text);
}

QCoro::Task<> PendingCounts::remove(QString server, qint64 takeId) {
    const QString path = pathOf(server, takeId);
    auto turn = co_await turnsOf(path).take();
    auto removing = kit::runInWorker([path] { QFile::remove(path); });
    co_await std::move(removing);
}

void PendingCounts::writeNow(const QString& server, qint64 takeId, const boost::json::object& counts) {
    platform::writeFileAtomically(pathOf(server, takeId), keptText(server, takeId, counts, kit::now()));
}

namespace pending_counts {

std::shared_ptr<PendingCounts> tillFolderStore() { return std::make_shared<PendingCounts>(pos_controller::tillFolder()); }

}  // namespace pending_counts
