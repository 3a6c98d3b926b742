#include "platform/process_start.h"

#include <QProcess>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

class SystemProcessStart final : public ProcessStart {
public:
    bool startDetached(const QString& program) override { return QProcess::startDetached(program, QStringList()); }

    [[noreturn]] void exitProcess(int code) override {
        // At once: no destructor, exit handler or event of the application may run after the
        // hand-over, so the setup program finds the client gone.
        std::fflush(nullptr);
        std::_Exit(code);
    }
};

}  // namespace

std::shared_ptr<ProcessStart> makeSystemProcessStart() { return std::make_shared<SystemProcessStart>(); }

}  // namespace platform
