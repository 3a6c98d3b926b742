/*
 * Every hand-off to the system goes through isLaunchable first. UrlLauncher::open checks the
 * address before calling a subclass's launch, and openUrl uses whichever launcher the registry
 * holds.
 */
#include "platform/url_launcher.h"

#include "platform/platform_services.h"

#include <QDesktopServices>

namespace platform {

namespace {

class DesktopUrlLauncher final : public UrlLauncher {
protected:
    bool launch(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

}  // namespace

bool isLaunchable(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") return !url.host().isEmpty();
    if (scheme == u"tel") return url.host().isEmpty() && !url.path().trimmed().isEmpty();
    if (scheme == u"whatsapp") return url.host().compare(u"send", Qt::CaseInsensitive) == 0;
    return false;
}

bool UrlLauncher::open(const QUrl& url) { return isLaunchable(url) && launch(url); }

std::shared_ptr<UrlLauncher> makeSystemUrlLauncher() { return std::make_shared<DesktopUrlLauncher>(); }

bool openUrl(const QUrl& url) {
    auto launcher = registry().find<UrlLauncher>();
    return launcher && launcher->open(url);
}

}  // namespace platform
