// What these page tests share: the page fixture of tests/support/gui (a signed-in client on the
// fake service with the permissions a case needs, the fake clock and a shown window whose content
// is an overlay host), put back in the light theme at the end, and readers of what the pages show.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "app_look.h"
#include "await.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "page_fixture.h"
#include "snapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <initializer_list>
#include <memory>

namespace adjust_hosp_test {

// GET "me" of a user with these permissions; active branch 2 of "Main" (1) and "Depot" (2).
inline boost::json::object meWith(std::initializer_list<const char*> permissions) {
    return kit_test::meWithPermissions(permissions);
}

class AdjustHospUi : public kit_test::PageFixture {
public:
    explicit AdjustHospUi(boost::json::object me = meWith({"stock.view", "stock.adjust"})) : PageFixture(std::move(me)) {
        atTeardown([] { setDark(false); });
    }

    bool waitForCount(const char* method, const QString& route, int n) { return waitForRequests(method, route, n); }
};

// The texts of the visible labels named name under root, in order.
inline QStringList textsNamed(QWidget* root, const QString& name) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root->window())) texts << label->text();
    }
    return texts;
}

}  // namespace adjust_hosp_test
