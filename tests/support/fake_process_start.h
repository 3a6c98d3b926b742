// Process start that records what would have been started, and can be told that the program cannot
// be started. Nothing is started and the test process goes on.
#pragma once

#include "platform/process_start.h"

#include <QStringList>
#include <optional>

namespace kit_test {

class FakeProcessStart final : public platform::ProcessStart {
public:
    bool starts = true;
    QStringList started;

    bool startDetached(const QString& program) override {
        if (!starts) return false;
        started << program;
        return true;
    }
};

}  // namespace kit_test
