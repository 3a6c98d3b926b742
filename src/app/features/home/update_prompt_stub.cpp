#include "app/features/home/update_prompt_stub.h"

#include "app/core/app_update.h"
#include "kit/overlay/messages.h"

namespace app_updater_stub {

// Says what the updater says when there is nothing to download; the download itself comes with it.
QCoro::Task<> run(QWidget* context, kit::Container& c) {
    const std::optional<LatestApp> latest = c.read(app_update::latestAppProvider);
    if (!latest || !latest->windowsUrl)
        kit::showToast(context, QStringLiteral("No update is available to download right now."), 2000);
    co_return;
}

}  // namespace app_updater_stub
