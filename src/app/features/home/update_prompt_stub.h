// The update action (AppUpdater::run with the LatestApp read at the call) until the updater is merged.
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>

class QWidget;

namespace app_updater_stub { QCoro::Task<> run(QWidget* context, kit::Container& c); }
