#include "platform/lock_file.h"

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

Found judge(const QString& path) {
    if (!QFile::exists(path)) return Found::Absent;
    const std::optional<Holder> holder = holderOf(path);
    if (!holder) return QFile::exists(path) ? Found::Stale : Found::Absent;
    // A holder on another computer (a shared folder) cannot be judged from here.
    if (!holder->host.isEmpty() && holder->host != QSysInfo::machineHostName()) return Found::Held;
    return processGone(holder->pid) ? Found::Stale : Found::Held;
}

// Deletes the file unless a live program holds it.
bool removeUnheld(const QString& path) {
#if defined(_WIN32)
    // The holder keeps its lock file open without delete sharing: deleting it fails while it lives.
    return QFile::remove(path) || !QFile::exists(path);
#else
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    bool removed = false;
    // Every QLockFile holder keeps flock on its file for as long as it holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the file that was judged, not a fresh lock made since under the same name.
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && ::stat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
    }
    ::close(fd);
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

}  // namespace platform
