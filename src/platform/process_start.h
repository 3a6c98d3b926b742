// Starting another program: how the updater hands over to a downloaded setup program (the program
// then ends through its closing, as every end does). Tests register a fake, so nothing is started.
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
};

// This system's processes (QProcess::startDetached).
std::shared_ptr<ProcessStart> makeSystemProcessStart();

}  // namespace platform
