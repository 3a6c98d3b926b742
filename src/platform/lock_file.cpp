#include "platform/lock_file.h"

#include "kit/async/clock.h"

#include <QFile>
#include <QList>
#include <QLockFile>
#include <QSysInfo>
#include <limits>
#include <optional>

#if defined(_WIN32)
#include "platform/win32/durable_files.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// What QLockFile writes: the holder's process id, its program name and the computer's name, one
// a line. Anything shorter or unreadable names no holder.
struct Holder {
    qint64 pid = 0;
    QString host;
};

std::optional<Holder> holderOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0) return std::nullopt;
    return Holder{pid, QString::fromUtf8(lines.value(2).trimmed())};
}

enum class Found { Absent, Stale, Held };

// What the kernel says of the file's lock: nobody holds it, a holder does, or it cannot tell.
enum class KernelLock { Free, Held, Unknown };

#if !defined(_WIN32)
// Deletes the file while its kernel lock is ours, and only when it is still the file opened.
KernelLock removeIfFree(const QString& path, bool remove, bool* removed) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? KernelLock::Free : KernelLock::Unknown;
    KernelLock found = KernelLock::Free;
    // Every QLockFile holder keeps flock on its file for as long as it holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        found = errno == EWOULDBLOCK ? KernelLock::Held : KernelLock::Unknown;
    } else if (remove) {
        // Still the file that was judged, not a fresh lock made since under the same name.
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && ::stat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            *removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
    }
    ::close(fd);
    return found;
}
#endif

Found judge(const QString& path) {
    if (!QFile::exists(path)) return Found::Absent;
    const std::optional<Holder> holder = holderOf(path);
    // A holder on another computer (a shared folder) cannot be judged from here.
    if (holder && !holder->host.isEmpty() && holder->host != QSysInfo::machineHostName()) return Found::Held;
#if defined(_WIN32)
    // The kernel is asked by the removal itself: a holder keeps the file open without delete sharing.
    return Found::Stale;
#else
    switch (removeIfFree(path, false, nullptr)) {
    case KernelLock::Free: return QFile::exists(path) ? Found::Stale : Found::Absent;
    case KernelLock::Held: return Found::Held;
    case KernelLock::Unknown: break;
    }
    // No kernel lock to ask: an unreadable holder (a kill before it was written) or a gone process.
    if (!holder) return QFile::exists(path) ? Found::Stale : Found::Absent;
    return processGone(holder->pid) ? Found::Stale : Found::Held;
#endif
}

// Deletes the file unless a live program holds it.
bool removeUnheld(const QString& path) {
#if defined(_WIN32)
    // The holder keeps its lock file open without delete sharing: deleting it fails while it lives.
    return QFile::remove(path) || !QFile::exists(path);
#else
    bool removed = false;
    if (removeIfFree(path, true, &removed) == KernelLock::Unknown) {
        // No kernel lock on this file system: judged by its holder, so deleted as it stands.
        removed = QFile::remove(path) || !QFile::exists(path);
    }
    return removed;
#endif
}

}  // namespace

bool processGone(qint64 pid) {
    if (pid <= 0) return false;
#if defined(_WIN32)
    return durable_files::processState(static_cast<unsigned long>(pid)) == durable_files::ProcessState::Ended;
#else
    if (pid > std::numeric_limits<pid_t>::max()) return true;  // no such process can exist
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#endif
}

bool removeStaleLock(const QString& path) {
    const QString helper = path + QStringLiteral(".rmlock");
    // A remover killed while it removed: its helper names no holder or a dead one.
    if (judge(helper) == Found::Stale) removeUnheld(helper);
    if (judge(path) != Found::Stale) return false;
    QLockFile removal(helper);
    if (!removal.tryLock(0)) return false;  // another program is removing it right now
    return judge(path) == Found::Stale && removeUnheld(path);
}

bool tryLockNow(QLockFile& lock) {
    if (lock.tryLock(0)) return true;
    if (lock.error() != QLockFile::LockFailedError) return false;
    return removeStaleLock(lock.fileName()) && lock.tryLock(0);
}

QCoro::Task<LockOutcome> takeLock(QLockFile* lock, int pollMs, int tries) {
    for (int tried = 1;; ++tried) {
        if (tryLockNow(*lock)) co_return LockOutcome::Taken;
        if (lock->error() != QLockFile::LockFailedError) co_return LockOutcome::Failed;
        if (tried >= tries) co_return LockOutcome::Held;
        co_await kit::sleep(pollMs);
    }
}

}  // namespace platform
