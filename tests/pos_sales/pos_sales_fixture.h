// What the sales page tests share: the till fixture of tests/support/gui (the signed-in till, its
// folder, the catalogue answer and a window with a shell), with haptics recorded and the sales page
// as the page.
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
#include "list_rows.h"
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
#include <algorithm>
#include <functional>
#include <memory>

namespace pos_sales_test {

using JsonObject = boost::json::object;

inline JsonObject salesCatalogJson() { return kit_test::tillCatalogJson(); }
inline bool loadSalesIconFont() { return kit_test::loadAppIconFont(); }
inline void applySalesTheme(bool dark) { kit_test::applyAppTheme(dark); }

// Rice (101) with enough stock for a carton of 6.
inline void plentyOfRice(JsonObject& json) { json["products"].as_array()[0].as_object()["stock"] = 20; }

// One sale waiting in the outbox; refused after three refusals with a message.
inline OutboxEntry queuedSale(const QString& uuid, qint64 attempts = 0) {
    OutboxEntry entry;
    entry.uuid = uuid;
    entry.payload = JsonObject{{"uuid", kit::json::fromQString(uuid)}, {"payments", boost::json::array{}}};
    entry.queuedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::LocalTime);
    if (attempts > 0) {
        entry.error = QStringLiteral("Stock changed.");
        entry.attempts = attempts;
    }
    return entry;
}

// The shared till (user 7, branch 2) with a window: host > shell (its own page area) > PosScreen.
struct SalesTill : kit_test::TillFixture {
    std::shared_ptr<kit_test::FakeFeedback> feedback = std::make_shared<kit_test::FakeFeedback>();
    PosScreen* screen = nullptr;

    // edit changes the catalogue answer.
    explicit SalesTill(const std::function<void(JsonObject&)>& edit = {})
        : TillFixture(kit_test::meAnswer("Ada", 2), kit_test::tillCatalogJson(edit)) {
        provide<platform::Feedback>(feedback);
    }

    // The container with the till folder bound, and the page in a window of that size. True once
    // the session is there (the till may still be loading).
    bool open(QSize size = {1200, 760}) {
        if (!startTill()) return false;
        screen = new PosScreen(*container);
        return showShell(screen, size, false, true);
    }
    // open() and the catalogue loaded.
    bool openLoaded(QSize size = {1200, 760}) { return open(size) && waitForTill(); }

    void resize(int width) {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
    }

    // Lets entrances and exits play to their end, and the pages they closed go.
    void settle(qint64 ms = 400) {
        TillFixture::settle(ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The class name of the top page of the host (pushed full screen) and of the shell's area.
    QString rootTop() { return host->top() ? QString::fromLatin1(host->top()->metaObject()->className()) : QString(); }
    QWidget* areaTop() { return shellArea->top(); }
    // The names of the products the grid lists, in its order.
    QStringList tileNames() {
        QStringList names;
        for (const QString& row : kit_test::listRows(window.get(), QStringLiteral("productGrid"))) names << row.section(u", "_qs, 0, 0);
        return names;
    }
    // A part of what the tile of a product says: "tilePrice", "tileStock" ("3 pcs left", "Out of
    // stock"), "tileInCart" (the badge's number); "<none>" for a part it does not have.
    QString tileText(qint64 productId, const char* part) {
        const QString said = tileOf(productId);
        if (said.isEmpty()) return QStringLiteral("<no tile>");
        const QStringList parts = said.split(u", "_qs);
        const QLatin1StringView which(part);
        if (which == "tilePrice") return parts.value(1);
        for (const QString& text : parts) {
            if (which == "tileStock" && (text.endsWith(u" left") || text == u"Out of stock")) return text;
            if (which == "tileInCart" && text.endsWith(u" in the cart")) return text.chopped(12);
        }
        return QStringLiteral("<none>");
    }
};

}  // namespace pos_sales_test
