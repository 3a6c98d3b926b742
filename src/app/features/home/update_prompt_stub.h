// Stands in for AppUpdater::run (download the setup program with a progress dialog, start it and
// end the client) until the updater is merged; the shell's update banner and prompt call it.
#pragma once

#include "app/core/app_update.h"

#include <QCoroTask>
#include <optional>

class QWidget;

namespace update_prompt_stub {

inline QCoro::Task<> runAppUpdater(QWidget* context, std::optional<LatestApp> latest) {
    (void)context;
    (void)latest;
    co_return;
}

}  // namespace update_prompt_stub
