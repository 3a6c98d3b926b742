// Opening a link in the system's handler, until the platform's URL launcher is merged. Only web,
// telephone, mail and WhatsApp links are handed over; a link the system cannot open does nothing.
#pragma once

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace open_url_stub {

inline bool openUrl(const QUrl& url) {
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("tel"),
                                     QStringLiteral("mailto"), QStringLiteral("whatsapp")};
    if (!url.isValid() || !allowed.contains(url.scheme().toLower())) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace open_url_stub
