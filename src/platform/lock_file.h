// Lock files that programs sharing a folder coordinate on (QLockFile), and the leftovers a killed
// program leaves behind.
//
// A lock file is stale at once when its holder cannot be read (the program was killed between
// creating the file and writing its process id into it) or when the process it names on this
// computer is gone. Qt's own lock only judges a readable holder, and its helper "<lock>.rmlock"
// (taken while a stale lock is removed) is judged by age only, so a kill at the wrong moment
// would block the lock for good, or for half a minute. A lock that a live program holds is never
// removed: removal needs the file's own lock (flock on Unix; on Windows the holder keeps the file
// open, so it cannot be deleted).
#pragma once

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

}  // namespace platform
