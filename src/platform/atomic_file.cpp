#include "platform/atomic_file.h"

#include "kit/async/spawn.h"
#include "platform/lock_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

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

[[noreturn]] void fail(const QString& path, const char* what, int error) {
    throw FileWriteError(QStringLiteral("Could not save %1 (%2: %3).")
                             .arg(QDir::toNativeSeparators(path), QString::fromUtf8(what),
                                  QString::fromLocal8Bit(std::strerror(error)))
                             .toStdString());
}

#if !defined(_WIN32)
void writeAll(int fd, const QByteArrayList& pieces, const QString& path) {
    for (const QByteArray& content : pieces) {
        const char* p = content.constData();
        qsizetype left = content.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(path, "write", errno);
            }
            p += n;
            left -= n;
        }
    }
}
#endif

}  // namespace

void setBeforeRenameHook(std::function<void(const QString&)> hook) {
    std::lock_guard lock(hookMutex());
    beforeRenameSlot() = std::move(hook);
}

QString temporaryPathFor(const QString& path) {
    static std::atomic<quint64> serial{0};
    return path + u'.' + QString::number(QCoreApplication::applicationPid()) + u'-' + QString::number(++serial) +
           QStringLiteral(".tmp");
}

void removeLeftoverTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + u'.';
    const QDir folder = info.absoluteDir();
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& name : folder.entryList({prefix + QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden)) {
        // "<name>.<process id>-<serial>.tmp"
        const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - 4);
        const qsizetype dash = middle.indexOf(u'-');
        bool ok = false;
        const qint64 pid = dash > 0 ? middle.left(dash).toLongLong(&ok) : 0;
        if (!ok || pid == self || !processGone(pid)) continue;
        QFile::remove(folder.filePath(name));
    }
}

void writeFileAtomically(const QString& path, const QByteArray& content) {
    writeFileAtomically(path, QByteArrayList{content});
}

void writeFileAtomically(const QString& path, const QByteArrayList& content) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) fail(path, "create folder", errno ? errno : EACCES);
    removeLeftoverTemporaries(path);
    const QString tmp = temporaryPathFor(path);
#if defined(_WIN32)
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
    const QByteArray tmpName = QFile::encodeName(tmp);
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(path, "open", errno);
    try {
        writeAll(fd, content, path);
        if (::fsync(fd) != 0) fail(path, "sync", errno);
    } catch (...) {
        ::close(fd);
        ::unlink(tmpName.constData());
        throw;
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
    if (::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(tmpName.constData());
        fail(path, "rename", error);
    }
    // The rename itself must survive a power cut: sync the folder's entry.
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
#endif
}

namespace {

// The last queued write of each path; a new write waits for it.
struct PathQueue {
    std::shared_ptr<bool> busy;
    std::vector<std::coroutine_handle<>> waiting;
};

QHash<QString, std::shared_ptr<PathQueue>>& queues() {
    static QHash<QString, std::shared_ptr<PathQueue>> q;
    return q;
}

struct TurnAwaiter {
    std::shared_ptr<PathQueue> queue;
    bool await_ready() const noexcept { return !*queue->busy; }
    void await_suspend(std::coroutine_handle<> h) { queue->waiting.push_back(h); }
    void await_resume() const noexcept { *queue->busy = true; }
};

void releaseTurn(const QString& key, const std::shared_ptr<PathQueue>& queue) {
    *queue->busy = false;
    if (!queue->waiting.empty()) {
        auto next = queue->waiting.front();
        queue->waiting.erase(queue->waiting.begin());
        next.resume();
    } else if (queues().value(key) == queue) {
        queues().remove(key);
    }
}

}  // namespace

QCoro::Task<> replaceFile(QString path, QByteArray content) {
    return replaceFile(std::move(path), QByteArrayList{std::move(content)});
}

QCoro::Task<> replaceFile(QString path, QByteArrayList content) {
    const QString key = QFileInfo(path).absoluteFilePath();
    auto& q = queues()[key];
    if (!q) q = std::make_shared<PathQueue>(PathQueue{std::make_shared<bool>(false), {}});
    auto queue = q;
    TurnAwaiter turn{queue};  // a named awaiter: g++ 12 mishandles temporaries with destructors in co_await
    co_await turn;
    std::exception_ptr error;
    // The capturing lambda stays out of the co_await expression (g++ 12 destroys its captures twice).
    // The content goes with the worker, so a large file's bytes are freed there.
    auto write = [path, content = std::move(content)] { writeFileAtomically(path, content); };
    try {
        co_await kit::runInWorker(std::move(write));
    } catch (...) {
        error = std::current_exception();
    }
    releaseTurn(key, queue);
    if (error) std::rethrow_exception(error);
}

}  // namespace platform
