// What the till's screen tests share: the till fixture of tests/support/gui (the signed-in till,
// its folder, the catalogue answer and a window with a shell), with haptics recorded.
#pragma once

#include "app/core/theme.h"
#include "app/features/pos/pos_screen.h"
#include "app/models/session.h"
#include "app/pos/pos_controller.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "app_look.h"
#include "await.h"
#include "fake_feedback.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "platform/platform_services.h"
#include "snapshot.h"
#include "till_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace till_ui_test {

using JsonObject = boost::json::object;

inline bool loadIconFont() { return kit_test::loadAppIconFont(); }
inline void applyTheme(bool dark) { kit_test::applyAppTheme(dark); }

// The shared till with haptics recorded; the page sits in the shell's page area, below a bar.
// Dialogs anchored on the page cover the window; sheets cover the shell's page area.
struct TillUi : kit_test::TillFixture {
    std::shared_ptr<kit_test::FakeFeedback> feedback = std::make_shared<kit_test::FakeFeedback>();
    QWidget* page = nullptr;

    explicit TillUi(const std::function<void(JsonObject&)>& edit = {})
        : TillFixture(kit_test::meAnswer("Ada", 2), kit_test::tillCatalogJson(edit)) {
        provide<platform::Feedback>(feedback);
    }

    // The container with the till folder bound; true once the till has loaded.
    bool open() { return startTill() && loadTill(); }

    // Shows the window; content (when given) becomes the page.
    void show(QWidget* content = nullptr, QSize size = {1000, 760}) {
        page = content ? content : new QWidget;
        page->setProperty("role", QStringLiteral("page"));
        page->setAttribute(Qt::WA_StyledBackground);
        QVERIFY(showShell(page, size, true));
    }
};

// The till with its sales page open in the shell.
struct SalesTill : TillUi {
    PosScreen* screen = nullptr;

    using TillUi::TillUi;

    bool openSales() {
        if (!open()) return false;
        screen = new PosScreen(*container);
        if (!showShell(screen, {1200, 760}, false, true)) return false;
        settle();
        return true;
    }
    // How many of the product the cart holds, over all its lines.
    double quantityOf(qint64 productId) {
        double q = 0;
        for (const auto& line : cart().lines)
            if (line->productId == productId) q += line->quantity;
        return q;
    }
};

}  // namespace till_ui_test
