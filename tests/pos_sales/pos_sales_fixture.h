// What the sales page tests share: the signed-in till over the fake service with its folder in a
// temporary folder, the catalogue answer of tests/pos/data, and a window whose overlay host holds
// a shell with its own page area, where the sales page is the page.
#pragma once

#include "app/core/theme.h"
#include "app/features/pos/pos_screen.h"
#include "app/models/session.h"
#include "app/pos/pos_controller.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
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

inline JsonObject salesCatalogJson() {
    QFile file(QStringLiteral(POS_TEST_DATA "/till_catalog.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing tests/pos/data/till_catalog.json");
    return kit::json::parse(file.readAll()).as_object();
}

inline bool loadSalesIconFont() {
    return kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void applySalesTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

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

// The signed-in till (user 7, branch 2) and a window: host > shell (a bar above its own page area)
// > PosScreen.
struct SalesTill : kit_test::AppFixture {
    QTemporaryDir dir;
    std::shared_ptr<FileTillStore> store = std::make_shared<FileTillStore>(dir.path());
    std::shared_ptr<kit_test::FakeFeedback> feedback = std::make_shared<kit_test::FakeFeedback>();
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    kit::Navigator* shellArea = nullptr;
    PosScreen* screen = nullptr;

    // edit changes the catalogue answer; a null catalogue answer is not scripted.
    explicit SalesTill(const std::function<void(JsonObject&)>& edit = {}) {
        signedInBefore(true);
        service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
        JsonObject json = salesCatalogJson();
        if (edit) edit(json);
        service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::json(200, json));
        platform::registry().set<platform::Feedback>(feedback);
    }
    ~SalesTill() {
        // Pages still open answer their pushers first: a navigator that is destroyed with pages
        // on it leaves their awaiting coroutines suspended.
        if (host) {
            shellArea->resetTo(new QWidget);
            host->resetTo(new QWidget);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        authSubscription.cancel();
        container.reset();
        platform::registry().reset<platform::Feedback>();
    }

    // The container with the till folder bound, and the page in a window of that size. True once
    // the session is there (the till may still be loading).
    bool open(QSize size = {1200, 760}) {
        start({pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store))});
        if (!waitFor([&] { return session() != nullptr; })) return false;
        window = std::make_unique<QWidget>();
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(window.get());
        outer->addWidget(host);
        auto* shell = new QWidget;
        shell->setProperty("role", QStringLiteral("page"));
        shell->setAttribute(Qt::WA_StyledBackground);
        auto* column = new QVBoxLayout(shell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        shellArea = new kit::Navigator(shell);
        column->addWidget(shellArea, 1);
        host->resetTo(shell);
        screen = new PosScreen(*container);
        shellArea->resetTo(screen);
        window->resize(size);
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowExposed(window.get()) && QTest::qWaitForWindowActive(window.get());
    }
    // open() and the catalogue loaded.
    bool openLoaded(QSize size = {1200, 760}) {
        return open(size) && waitFor([&] { return !state().loading && state().cart; });
    }

    PosController& pos() { return container->notifier(pos_controller::posProvider); }
    const PosState& state() { return pos().state(); }
    Cart& cart() { return *state().cart; }
    void resize(int width) {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
    }

    // Lets entrances and exits play to their end.
    void settle(qint64 ms = 400) {
        clock.advance(ms);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget* find(const QString& name) { return kit_test::findByName(window.get(), name); }
    template <typename T>
    T* findAs(const QString& name) { return qobject_cast<T*>(find(name)); }
    bool press(const QString& name) {
        const bool ok = kit_test::press(window.get(), name);
        QCoreApplication::processEvents();
        return ok;
    }
    QString textOf(const QString& name) {
        if (auto* label = findAs<QLabel>(name)) return label->text();
        if (auto* button = findAs<QAbstractButton>(name)) return button->text();
        if (auto* field = findAs<QLineEdit>(name)) return field->text();
        return QStringLiteral("<no %1>").arg(name);
    }
    // The open dialog, sheet or menu, or null.
    kit::Modal* topModal() {
        for (kit::Navigator* nav : {static_cast<kit::Navigator*>(host), shellArea})
            if (auto* m = qobject_cast<kit::Modal*>(nav->top())) return m;
        return nullptr;
    }
    // The class name of the top page of the host (pushed full screen) and of the shell's area.
    QString rootTop() { return host->top() ? QString::fromLatin1(host->top()->metaObject()->className()) : QString(); }
    QWidget* areaTop() { return shellArea->top(); }
    // The text of the message on screen, or empty.
    QString toast() {
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }
    // The object names of the product tiles shown in the grid, row by row.
    QStringList tileNames() {
        QWidget* grid = find(QStringLiteral("productGrid"));
        if (!grid) return {QStringLiteral("<no grid>")};
        QList<QWidget*> tiles;
        for (QWidget* w : grid->findChildren<QWidget*>())
            if (w->objectName().startsWith(u"product:") && w->isVisible()) tiles.append(w);
        std::sort(tiles.begin(), tiles.end(), [](QWidget* a, QWidget* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        QStringList names;
        for (QWidget* w : tiles) names << w->objectName();
        return names;
    }
    // A text of a label inside a tile ("tileStock", "tileInCart", "tilePrice"), or "<none>".
    QString tileText(qint64 productId, const char* part) {
        QWidget* tile = find(QStringLiteral("product:") + QString::number(productId));
        if (!tile) return QStringLiteral("<no tile>");
        auto* label = tile->findChild<QLabel*>(QLatin1StringView(part));
        return label ? label->text() : QStringLiteral("<none>");
    }
};

}  // namespace pos_sales_test
