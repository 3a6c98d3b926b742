// Handing an address to the system: web pages in the browser, telephone links and WhatsApp's
// click-to-chat links in whatever handles them. Only those kinds leave the application: an address
// that names a file, a script or another program's scheme is refused before the system sees it, so
// a link taken from the service can never start anything else.
#pragma once

#include <QUrl>
#include <memory>

namespace platform {

// Whether the address may be handed to the system: http and https addresses with a host, "tel:"
// followed by a number, and WhatsApp's own "whatsapp://send" form. Anything else is refused.
bool isLaunchable(const QUrl& url);

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Opens the address in an external application. False when it is refused (see isLaunchable)
    // or nothing on the system took it.
    bool open(const QUrl& url);

protected:
    // Hands an allowed address to the system.
    virtual bool launch(const QUrl& url) = 0;
};

// The desktop's handlers (QDesktopServices).
std::shared_ptr<UrlLauncher> makeSystemUrlLauncher();

// Through the registered launcher; false when none is registered or the launcher refused it.
bool openUrl(const QUrl& url);

}  // namespace platform
