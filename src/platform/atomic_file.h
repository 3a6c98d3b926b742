// Durable file replacement: the content goes to the same name + ".tmp", is flushed and synced, then
// renamed over the old file, and the folder is synced. A reader sees the old or the new content,
// never a mix. Writes of one file are queued, never overlapping.
#pragma once

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <stdexcept>

namespace platform {

// Writing failed; the old file is untouched. The text names the file and the system's reason.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Synchronous replacement (call it from a worker, or through AtomicFiles below). Creates the folder.
void writeFileAtomically(const QString& path, const QByteArray& content);

// Test hook: runs after the temporary file is durable and before the rename.
void setBeforeRenameHook(std::function<void(const QString& path)> hook);

// Queued replacement in a worker thread: a write of a path starts only after the previous write of
// that path has ended. The task fails with FileWriteError.
QCoro::Task<> replaceFile(QString path, QByteArray content);

}  // namespace platform
