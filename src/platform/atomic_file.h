// Durable file replacement: the content goes to a temporary file of this writer beside the target
// ("<name>.<computer>.<process id>-<serial>.tmp", so two programs writing one file, on one computer
// or on two that share the folder, never share one), is flushed and synced, then renamed over the
// old file in one step (MoveFileExW with write-through on Windows), and the folder is synced. A
// reader sees the old or the new content, never a mix, never neither. Every sync's failure fails
// the write and leaves the old file (a failed sync of the folder after the rename puts the old file
// back). Temporary files that dead writers of this computer left beside the target are removed by
// the next write. Writes of one file in this program are queued, never overlapping.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <stdexcept>

namespace platform {

// Writing failed; the old file is untouched. The text names the file and the system's reason.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Synchronous replacement (call it from a worker, or through replaceFile below). Creates the folder.
void writeFileAtomically(const QString& path, const QByteArray& content);
// The same with the content in pieces, written one after the other (no joined copy is made).
void writeFileAtomically(const QString& path, const QByteArrayList& pieces);

// A whole file as a reader of these files takes it: absent is an answer (exists false), and a file
// that is there but cannot be opened or read gives the system's reason in error, never empty bytes.
struct WholeFile {
    bool exists = false;
    QByteArray bytes;
    QString error;  // set when the file is there but could not be read
};
WholeFile readWholeFile(const QString& path);

// The next temporary file name of this process for path, never used before in this run.
QString temporaryPathFor(const QString& path);
// Removes "<name>.<computer>.<pid>-<serial>.tmp" files beside path of this computer whose process
// is gone. Those of other computers, and names of another form, are left alone.
void removeLeftoverTemporaries(const QString& path);
// This computer's name as it stands in temporary file names (letters, digits, '-' and '_').
QString hostTag();

// Test hook: runs after the temporary file is durable and before the rename.
void setBeforeRenameHook(std::function<void(const QString& path)> hook);

// The syncs of a write, for the hook below.
enum class SyncStep {
    StartWriteBack,  // a draft starts the disk on what it has written (sync_file_range)
    WaitWriteBack,   // a draft waits for what it started before
    EarlySync,       // a draft's sync once its last piece is written
    FileSync,        // the temporary file's sync before the rename
    FolderSync,      // the folder's sync after the rename
};
// Test hook: asked after each sync of a write on Linux; an error number it answers is taken as
// that sync's outcome (0: what the system said stands). Write-back errors cannot be made on demand.
void setSyncHook(std::function<int(SyncStep step)> hook);

// Queued replacement in a worker thread: a write of a path starts only after the previous write of
// that path has ended. The task fails with FileWriteError.
QCoro::Task<> replaceFile(QString path, QByteArray content);
QCoro::Task<> replaceFile(QString path, QByteArrayList pieces);

// A replacement written while its content arrives: the pieces go to the temporary file in order on
// a worker as they are appended, and commit() makes it durable and renames it over the file in the
// path's turn (as replaceFile does). Until then, and when it is abandoned or destroyed uncommitted,
// the old file stands and the temporary file is removed. Call it from one thread.
class FileDraft {
public:
    explicit FileDraft(QString path);
    ~FileDraft();
    FileDraft(const FileDraft&) = delete;
    FileDraft& operator=(const FileDraft&) = delete;

    void append(QByteArray piece);
    // No piece follows: what was appended is made durable on a worker now, so that commit has
    // little left to wait for.
    void flush();
    void abandon();
    // Fails with FileWriteError, the first failure of any piece included; the draft is then gone.
    QCoro::Task<> commit();

private:
    struct State;
    std::shared_ptr<State> state_;
    bool ended_ = false;
};

}  // namespace platform
