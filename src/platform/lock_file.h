// Lock files that programs sharing a folder coordinate on (QLockFile), and the leftovers a killed
// program leaves behind.
//
// A lock on this computer is judged by the kernel's own lock on the file, never by the process id
// it names: every holder keeps that lock (flock on Linux; on Windows the holder keeps the file open
// without delete sharing) for as long as it holds, and the kernel ends it with the holder. So a
// lock file whose kernel lock can be taken is stale at once, whatever it says: one left empty by a
// kill between creating and writing it, and one naming a process id that a new process carries
// since (after a reboot, in a container, in another PID namespace; often the till's own id). Qt's
// own lock judges by the id and the program name, and its helper "<lock>.rmlock" by age only.
// A lock named by another computer (a shared folder) is never judged from here. Where the file
// system has no kernel lock to ask (flock fails for another reason than a holder), the id judges.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

class QLockFile;

namespace platform {

// Whether the process of that id on this computer has ended (false when it cannot be told).
bool processGone(qint64 pid);

// Removes the lock file when it is stale and no live program holds it; true when it was removed.
// A stale helper "<path>.rmlock" is removed first, and the removal itself takes that helper, as
// Qt's removers do, so two removers never delete a fresh lock.
bool removeStaleLock(const QString& path);

// QLockFile::tryLock(0), after removing a stale lock that stands in its way.
bool tryLockNow(QLockFile& lock);

enum class LockOutcome {
    Taken,
    Held,    // another program still held it after the last try
    Failed,  // it cannot be taken (the folder cannot be written); lock->error() says why
};
// Takes the lock, trying again every pollMs of kit::clock() while another program holds it, for
// `tries` tries at most. The lock must outlive the task.
QCoro::Task<LockOutcome> takeLock(QLockFile* lock, int pollMs, int tries);

}  // namespace platform
