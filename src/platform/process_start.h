// Starting another program and ending this one: what the updater needs to hand over to a
// downloaded setup program. Tests register a fake, so nothing is started and the test goes on.
#pragma once

#include <QString>
#include <memory>

namespace platform {

class ProcessStart {
public:
    virtual ~ProcessStart() = default;

    // Starts the program as a process of its own, with no arguments, and waits until it has
    // started; false when it could not be started.
    virtual bool startDetached(const QString& program) = 0;
    // Ends this process at once with the code: nothing of the application runs afterwards. Only a
    // fake returns.
    virtual void exitProcess(int code) = 0;
};

// This system's processes (QProcess::startDetached, then an immediate exit).
std::shared_ptr<ProcessStart> makeSystemProcessStart();

}  // namespace platform
