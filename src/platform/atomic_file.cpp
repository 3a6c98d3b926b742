#include "platform/atomic_file.h"

#include "kit/async/spawn.h"
#include "kit/async/turns.h"
#include "platform/lock_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThreadPool>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#if defined(_WIN32)
#include "platform/win32/durable_files.h"

#include <io.h>
#include <string>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Set from the UI thread, called from workers.
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const QString&)>& beforeRenameSlot() {
    static std::function<void(const QString&)> hook;
    return hook;
}
std::function<void(const QString&)> beforeRename() {
    std::lock_guard lock(hookMutex());
    return beforeRenameSlot();
}
std::function<int(SyncStep)>& syncSlot() {
    static std::function<int(SyncStep)> hook;
    return hook;
}

FileWriteError writeError(const QString& path, const char* what, int error) {
    return FileWriteError(QStringLiteral("Could not save %1 (%2: %3).")
                              .arg(QDir::toNativeSeparators(path), QString::fromUtf8(what),
                                   QString::fromLocal8Bit(std::strerror(error)))
                              .toStdString());
}

[[noreturn]] void fail(const QString& path, const char* what, int error) { throw writeError(path, what, error); }

#if !defined(_WIN32)
// 0, or the error of a sync whose call answered `result` (errno is read here, right after it).
int syncError(SyncStep step, int result) {
    const int error = result != 0 ? errno : 0;
    std::function<int(SyncStep)> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = syncSlot();
    }
    if (hook)
        if (const int pretended = hook(step)) return pretended;
    return error;
}

// A file system that cannot do this kind of sync has nothing for it to wait for.
bool notSupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == ESPIPE;
}

// 0, or the errno of the write that failed.
int writePiece(int fd, const QByteArray& piece) {
    const char* p = piece.constData();
    qsizetype left = piece.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}

void writeAll(int fd, const QByteArrayList& pieces, const QString& path) {
    for (const QByteArray& content : pieces)
        if (const int error = writePiece(fd, content)) fail(path, "write", error);
}

// A new temporary file of this writer beside path, open for writing.
int openTemporary(const QString& path, QByteArray& tmpName) {
    tmpName = QFile::encodeName(temporaryPathFor(path));
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(path, "open", errno);
    return fd;
}

// Makes the written temporary file durable, closes it and renames it over path; on failure it is
// removed and the old file stands.
void replaceWithTemporary(int fd, const QByteArray& tmpName, const QString& path) {
    if (const int error = syncError(SyncStep::FileSync, ::fsync(fd))) {
        ::close(fd);
        ::unlink(tmpName.constData());
        fail(path, "sync", error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tmpName.constData());
        fail(path, "close", error);
    }
    try {
        if (const auto hook = beforeRename()) hook(path);
    } catch (...) {
        ::unlink(tmpName.constData());
        throw;
    }
    const QByteArray target = QFile::encodeName(path);
    // The old file stays reachable until the rename is known to be on the disk.
    const QByteArray keep = QFile::encodeName(temporaryPathFor(path));
    const bool kept = ::link(target.constData(), keep.constData()) == 0;
    const bool hadOld = kept || errno != ENOENT;
    if (::rename(tmpName.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(tmpName.constData());
        if (kept) ::unlink(keep.constData());
        fail(path, "rename", error);
    }
    // The rename itself must survive a power cut: sync the folder's entry.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = dir < 0 ? errno : syncError(SyncStep::FolderSync, ::fsync(dir));
    if (dir >= 0) ::close(dir);
    if (notSupported(error)) error = 0;
    if (error) {
        // Not known to be written: the old file comes back (or none, when there was none).
        if (kept) ::rename(keep.constData(), target.constData());
        else if (!hadOld) ::unlink(target.constData());
        fail(path, "sync folder", error);
    }
    if (kept) ::unlink(keep.constData());
}
#endif

}  // namespace

void setBeforeRenameHook(std::function<void(const QString&)> hook) {
    std::lock_guard lock(hookMutex());
    beforeRenameSlot() = std::move(hook);
}

void setSyncHook(std::function<int(SyncStep)> hook) {
    std::lock_guard lock(hookMutex());
    syncSlot() = std::move(hook);
}

QString hostTag() {
    static const QString tag = [] {
        QString out;
        for (const QChar c : QSysInfo::machineHostName())
            out += (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'_' ? c : u'_';
        return out.isEmpty() ? QStringLiteral("host") : out;
    }();
    return tag;
}

QString temporaryPathFor(const QString& path) {
    static std::atomic<quint64> serial{0};
    return path + u'.' + hostTag() + u'.' + QString::number(QCoreApplication::applicationPid()) + u'-' +
           QString::number(++serial) + QStringLiteral(".tmp");
}

void removeLeftoverTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + u'.' + hostTag() + u'.';
    const QDir folder = info.absoluteDir();
    const qint64 self = QCoreApplication::applicationPid();
    // Only this computer's: a process id says nothing of a writer on another computer.
    for (const QString& name : folder.entryList({prefix + QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden)) {
        // "<name>.<computer>.<process id>-<serial>.tmp"
        const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - 4);
        const qsizetype dash = middle.indexOf(u'-');
        bool ok = false;
        const qint64 pid = dash > 0 ? middle.left(dash).toLongLong(&ok) : 0;
        if (!ok || pid == self || !processGone(pid)) continue;
        QFile::remove(folder.filePath(name));
    }
}

WholeFile readWholeFile(const QString& path) {
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (!opened && !QFile::exists(path)) return {};
    WholeFile whole;
    whole.exists = true;
    if (opened) whole.bytes = file.readAll();
    if (!opened || file.error() != QFileDevice::NoError) {
        whole.bytes.clear();
        whole.error = file.errorString();
        if (whole.error.isEmpty()) whole.error = QStringLiteral("unknown error");
    }
    return whole;
}

void writeFileAtomically(const QString& path, const QByteArray& content) {
    writeFileAtomically(path, QByteArrayList{content});
}

namespace {

// The target's folder made, and what dead writers left beside the target removed.
void prepareFolderOf(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) fail(path, "create folder", errno ? errno : EACCES);
    removeLeftoverTemporaries(path);
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArrayList& content) {
    prepareFolderOf(path);
#if defined(_WIN32)
    const QString tmp = temporaryPathFor(path);
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) fail(path, "open", EACCES);
    bool written = true;
    for (const QByteArray& piece : content) written = written && file.write(piece) == piece.size();
    if (!written || !file.flush() || _commit(file.handle()) != 0) {
        file.close();
        QFile::remove(tmp);
        fail(path, "write", ENOSPC);
    }
    file.close();
    try {
        if (const auto hook = beforeRename()) hook(path);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
    // One step: there is never a moment without the old or the new file.
    const std::wstring from = tmp.toStdWString();
    const std::wstring to = path.toStdWString();
    if (const unsigned long error = durable_files::replace(from.c_str(), to.c_str())) {
        QFile::remove(tmp);
        throw FileWriteError(QStringLiteral("Could not save %1 (replace: Windows error %2).")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(error)
                                 .toStdString());
    }
#else
    QByteArray tmpName;
    const int fd = openTemporary(path, tmpName);
    try {
        writeAll(fd, content, path);
    } catch (...) {
        ::close(fd);
        ::unlink(tmpName.constData());
        throw;
    }
    replaceWithTemporary(fd, tmpName, path);
#endif
}

namespace {

// This program's writes of each path take turns; a path's entry goes once nobody uses it.
struct PathTurns {
    kit::Turns turns;
    int users = 0;
};

QHash<QString, std::shared_ptr<PathTurns>>& pathTurns() {
    static QHash<QString, std::shared_ptr<PathTurns>> turns;
    return turns;
}

// Runs work on a worker in the path's turn among this program's writes of it.
QCoro::Task<> inTurnOf(QString path, std::function<void()> work) {
    const QString key = QFileInfo(path).absoluteFilePath();
    std::shared_ptr<PathTurns>& entry = pathTurns()[key];
    if (!entry) entry = std::make_shared<PathTurns>();
    const std::shared_ptr<PathTurns> mine = entry;
    ++mine->users;
    // Declared before the turn, so it runs after the turn has passed on.
    const auto leave = qScopeGuard([key, mine] {
        if (--mine->users == 0 && pathTurns().value(key) == mine) pathTurns().remove(key);
    });
    auto turn = co_await mine->turns.take();
    co_await kit::runInWorker(std::move(work));
}

}  // namespace

QCoro::Task<> replaceFile(QString path, QByteArray content) {
    return replaceFile(std::move(path), QByteArrayList{std::move(content)});
}

QCoro::Task<> replaceFile(QString path, QByteArrayList content) {
    // The content goes with the worker, so a large file's bytes are freed there.
    std::function<void()> write = [path, content = std::move(content)] { writeFileAtomically(path, content); };
    auto inTurn = inTurnOf(path, std::move(write));
    co_await std::move(inTurn);
}

struct FileDraft::State {
    QString path;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<QByteArray> queue;
    bool busy = false;       // a worker is writing the queue
    bool started = false;    // a worker is on its way to it: a piece queued meanwhile needs no other
    bool syncWanted = false;  // once the queue is written
    bool abandoned = false;
    std::exception_ptr failure;  // the first: later pieces are dropped and commit reports it
#if defined(_WIN32)
    QByteArrayList pieces;  // written whole at commit
#else
    QByteArray tmpName;
    int fd = -1;
    qint64 written = 0, flushed = 0;
#endif

    void write(const QByteArray& piece) {
#if defined(_WIN32)
        pieces.append(piece);
#else
        try {
            if (fd < 0) {
                prepareFolderOf(path);
                fd = openTemporary(path, tmpName);
            }
            if (const int error = writePiece(fd, piece)) fail(path, "write", error);
        } catch (...) {
            failure = std::current_exception();
            return;
        }
        written += piece.size();
#if defined(__linux__)
        // Start the disk on what is written so far, so that the sync at the end has little left.
        constexpr qint64 kFlushEvery = 1 << 20;
        if (written - flushed >= kFlushEvery) {
            // The range before this one is waited for here, on the worker, so little is in flight.
            // Linux tells a write-back error once per open file: one seen here fails the draft.
            int error = 0;
            if (flushed > 0)
                error = syncError(SyncStep::WaitWriteBack, ::sync_file_range(fd, 0, flushed, SYNC_FILE_RANGE_WAIT_BEFORE));
            if (!error)
                error = syncError(SyncStep::StartWriteBack,
                                  ::sync_file_range(fd, flushed, written - flushed, SYNC_FILE_RANGE_WRITE));
            if (error && !notSupported(error)) {
                failure = std::make_exception_ptr(writeError(path, "sync", error));
                return;
            }
            flushed = written;
        }
#endif
#endif
    }
    // Early, so the sync of the commit finds little to do. Its error is not told again to the
    // sync of the commit (Linux reports it once per open file), so it fails the draft here.
    void sync() {
#if defined(__linux__)
        if (fd < 0) return;
        if (const int error = syncError(SyncStep::EarlySync, ::fsync(fd)))
            failure = std::make_exception_ptr(writeError(path, "sync", error));
#endif
    }
    void drop() {
#if defined(_WIN32)
        pieces.clear();
#else
        if (fd >= 0) {
            ::close(fd);
            ::unlink(tmpName.constData());
            fd = -1;
        }
#endif
    }
    // Writes what is queued, unless another worker is at it; the last one out wakes the waiters.
    static void drain(const std::shared_ptr<State>& state) {
        std::unique_lock lock(state->mutex);
        state->started = false;
        if (state->busy) return;
        state->busy = true;
        while (!state->queue.empty() || state->syncWanted) {
            const bool skip = state->abandoned || state->failure;
            if (state->queue.empty()) {
                state->syncWanted = false;
                lock.unlock();
                if (!skip) state->sync();
                lock.lock();
                continue;
            }
            QByteArray piece = std::move(state->queue.front());
            state->queue.pop_front();
            lock.unlock();
            if (!skip) state->write(piece);
            piece = QByteArray();  // freed here, not on the caller's thread
            lock.lock();
        }
        state->busy = false;
        state->idle.notify_all();
    }
    // Drains the queue here and waits for any worker still writing: then nothing else touches it.
    static void settle(const std::shared_ptr<State>& state) {
        drain(state);
        std::unique_lock lock(state->mutex);
        state->idle.wait(lock, [&] { return !state->busy && state->queue.empty(); });
    }
};

FileDraft::FileDraft(QString path) : state_(std::make_shared<State>()) { state_->path = std::move(path); }

FileDraft::~FileDraft() {
    if (!ended_) abandon();
}

// Pieces come on the GUI thread as an answer arrives: a worker is started only when none is at the
// queue or on its way to it, so the thread pool's lock is seldom taken there.
void FileDraft::append(QByteArray piece) {
    if (ended_ || piece.isEmpty()) return;
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(piece));
        start = !state_->busy && !state_->started;
        state_->started = state_->started || start;
    }
    if (start) QThreadPool::globalInstance()->start([state = state_] { State::drain(state); });
}

void FileDraft::flush() {
    if (ended_) return;
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->syncWanted = true;
        start = !state_->busy && !state_->started;
        state_->started = state_->started || start;
    }
    if (start) QThreadPool::globalInstance()->start([state = state_] { State::drain(state); });
}

void FileDraft::abandon() {
    if (ended_) return;
    ended_ = true;
    {
        std::lock_guard lock(state_->mutex);
        state_->abandoned = true;
    }
    QThreadPool::globalInstance()->start([state = state_] {
        State::settle(state);
        state->drop();
    });
}

QCoro::Task<> FileDraft::commit() {
    if (ended_) throw FileWriteError("Could not save " + QDir::toNativeSeparators(state_->path).toStdString() +
                                     " (the draft was already ended).");
    ended_ = true;
    const std::shared_ptr<State> state = state_;
    std::function<void()> finish = [state] {
        State::settle(state);
        if (state->failure) {
            state->drop();
            std::rethrow_exception(state->failure);
        }
#if defined(_WIN32)
        const QByteArrayList pieces = std::exchange(state->pieces, {});
        writeFileAtomically(state->path, pieces);
#else
        if (state->fd < 0) {
            state->write(QByteArray());  // an empty answer: the file is made empty
            if (state->failure) std::rethrow_exception(state->failure);
        }
        const int fd = std::exchange(state->fd, -1);
        replaceWithTemporary(fd, state->tmpName, state->path);
#endif
    };
    auto inTurn = inTurnOf(state->path, std::move(finish));
    co_await std::move(inTurn);
}

}  // namespace platform
