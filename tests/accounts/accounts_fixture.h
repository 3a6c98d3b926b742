// What the customer and expense page tests share: the page fixture of tests/support/gui (a
// signed-in client on the fake service with the permissions a case needs, the fake clock and a
// shown window whose content is an overlay host), the links handed to the system and the toast on
// screen.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "app_look.h"
#include "await.h"
#include "fake_url_launcher.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "page_fixture.h"
#include "platform/platform_services.h"
#include "snapshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <initializer_list>
#include <memory>

namespace accounts_test {

inline void applyAccountsTheme(bool dark) { kit_test::applyAppTheme(dark); }

// GET "me" of a user with these permissions; active branch 2 of "Main" (1) and "Depot" (2).
inline boost::json::object meAllowed(std::initializer_list<const char*> permissions) {
    return kit_test::meWithPermissions(permissions);
}

inline boost::json::object pageOf(boost::json::array items, bool hasMore = false) {
    return {{"items", std::move(items)}, {"has_more", hasMore}, {"page", 1}};
}

class AccountsUi : public kit_test::PageFixture {
public:
    explicit AccountsUi(boost::json::object me = meAllowed({"customers.view", "customers.manage", "customer_payments.manage",
                                                            "expenses.view", "expenses.manage"}))
        : PageFixture(std::move(me)) {
        provide<platform::UrlLauncher>(launcher);
    }

    // The message on screen; an answer still on its way gets a moment to arrive first.
    QString toast() {
        pass(200);
        waitFor([this] { return host->messages()->current() != nullptr; });
        return PageFixture::toast();
    }

    std::shared_ptr<kit_test::FakeUrlLauncher> launcher = std::make_shared<kit_test::FakeUrlLauncher>();
};

// The text of the named label under root, or "<none>".
inline QString textOf(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Replaces the field's text as a user typing it would (the change signals fire).
inline void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
    } else {
        QTest::keyClicks(field, text);
    }
}

}  // namespace accounts_test
