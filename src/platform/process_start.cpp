/*
 * Backs ProcessStart with QProcess: the program runs detached with an empty argument list,
 * answering whether it started.
 */
#include "platform/process_start.h"

#include <QProcess>

namespace platform {

namespace {

class SystemProcessStart final : public ProcessStart {
public:
    bool startDetached(const QString& program) override { return QProcess::startDetached(program, QStringList()); }
};

}  // namespace

std::shared_ptr<ProcessStart> makeSystemProcessStart() { return std::make_shared<SystemProcessStart>(); }

}  // namespace platform
