// What the till's screen tests share: the signed-in till over the fake service with its folder in a
// temporary folder, the catalogue answer of tests/pos/data, and a window whose overlay host holds
// a shell with its own page area (so sheets rise inside it, dialogs above everything).
#pragma once

#include "app/core/theme.h"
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
#include <functional>
#include <memory>

namespace till_ui_test {

using JsonObject = boost::json::object;

inline JsonObject catalogJson() {
    QFile file(QStringLiteral(POS_TEST_DATA "/till_catalog.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing tests/pos/data/till_catalog.json");
    return kit::json::parse(file.readAll()).as_object();
}

inline bool loadIconFont() {
    return kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void applyTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

// The signed-in till (user 7, branch 2) and a window: host > shell (a bar above its own page area)
// > page. Dialogs anchored on the page cover the window; sheets cover the shell's page area.
struct TillUi : kit_test::AppFixture {
    QTemporaryDir dir;
    std::shared_ptr<FileTillStore> store = std::make_shared<FileTillStore>(dir.path());
    std::shared_ptr<kit_test::FakeFeedback> feedback = std::make_shared<kit_test::FakeFeedback>();
    kit::Subscription posSubscription;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    kit::Navigator* shellArea = nullptr;
    QWidget* page = nullptr;

    explicit TillUi(const std::function<void(JsonObject&)>& edit = {}) {
        signedInBefore(true);
        service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
        JsonObject json = catalogJson();
        if (edit) edit(json);
        service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::json(200, json));
        platform::registry().set<platform::Feedback>(feedback);
    }
    ~TillUi() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        posSubscription.cancel();
        authSubscription.cancel();
        container.reset();
        platform::registry().reset<platform::Feedback>();
    }

    // The container with the till folder bound; true once the till has loaded.
    bool open() {
        start({pos_controller::tillStoreProvider.overrideWithValue(std::shared_ptr<TillStore>(store))});
        if (!waitFor([&] { return session() != nullptr; })) return false;
        posSubscription = container->listen(pos_controller::posProvider, [](const PosState&) {});
        return waitFor([&] { return !state().loading && state().cart; });
    }
    PosController& pos() { return container->notifier(pos_controller::posProvider); }
    const PosState& state() { return pos().state(); }
    Cart& cart() { return *state().cart; }

    // Shows the window; content (when given) becomes the page.
    void show(QWidget* content = nullptr, QSize size = {1000, 760}) {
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
        auto* bar = new QLabel(QStringLiteral("Shell"), shell);
        bar->setObjectName(QStringLiteral("shellBar"));
        bar->setFixedHeight(48);
        column->addWidget(bar);
        shellArea = new kit::Navigator(shell);
        column->addWidget(shellArea, 1);
        host->resetTo(shell);
        page = content ? content : new QWidget;
        page->setProperty("role", QStringLiteral("page"));
        page->setAttribute(Qt::WA_StyledBackground);
        shellArea->resetTo(page);
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Lets entrances and exits play to their end.
    void settle(qint64 ms = 400) {
        clock.advance(ms);
        QCoreApplication::processEvents();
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
    // The open dialog or sheet, or null.
    kit::Modal* topModal() {
        for (kit::Navigator* nav : {static_cast<kit::Navigator*>(host), shellArea})
            if (auto* m = qobject_cast<kit::Modal*>(nav->top())) return m;
        return nullptr;
    }
    // The text of the message on screen, or empty.
    QString toast() {
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }
};

}  // namespace till_ui_test
