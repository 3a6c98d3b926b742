// A URL launcher that records what it was asked to open (only addresses the allow-list let through)
// and answers as the test says.
#pragma once

#include "platform/url_launcher.h"

#include <QList>

namespace kit_test {

class FakeUrlLauncher final : public platform::UrlLauncher {
public:
    // False: the system found nothing to open it with.
    bool opens = true;
    QList<QUrl> opened;

protected:
    bool launch(const QUrl& url) override {
        opened << url;
        return opens;
    }
};

}  // namespace kit_test
