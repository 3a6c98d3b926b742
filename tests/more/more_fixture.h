// What the menu and account page tests share: a signed-in client on the fake service, shown in a
// window whose content is the overlay host; the links handed to the system; the toast on screen.
#pragma once

#include "platform/url_launcher.h"
#include "app/core/app_lock.h"
#include "app/core/assets.h"
#include "app/core/providers.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/section_card.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "await.h"
#include "fake_clock.h"
#include "kit/json/json.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "kit/ui/tap_card.h"
#include "platform/platform_services.h"
#include "platform/version_info.h"
#include "snapshot.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace more_test {

inline bool useBundleData() {
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    return kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void applyTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(QColor(0x0A, 0x7A, 0x3B), dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

// A GET "me" answer with the given permissions (the fixture's user, business and two branches).
inline boost::json::object meWith(const QStringList& permissions) {
    boost::json::object me = kit_test::meAnswer();
    boost::json::array list;
    for (const QString& p : permissions) list.emplace_back(kit::json::fromQString(p));
    me["permissions"] = list;
    return me;
}

// Catches the links the pages hand to the system (web, telephone and WhatsApp links).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "tel", "whatsapp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "tel", "whatsapp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// The client signed in with a session (its cache and its fresh GET "me" both `me`), shown in a window.
class SignedIn {
public:
    explicit SignedIn(const boost::json::object& me = kit_test::meAnswer()) {
        app.secure->values[QStringLiteral("auth_token")] = QStringLiteral("tok-1");
        app.prefs->values[QStringLiteral("session_json")] = QString::fromUtf8(kit::json::write(me));
        app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
        app.service.on("POST", QStringLiteral("auth/logout"), kit_test::Answer::json(200, boost::json::object{}));
    }
    ~SignedIn() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::registry().reset<platform::VersionInfo>();
        platform::registry().reset<platform::DeviceAuth>();
        platform::registry().reset<platform::UrlLauncher>();
    }

    // The installed version the window program would give ("1.0.6+17").
    void installVersion(const QString& productVersion) {
        platform::registry().set<platform::VersionInfo>(std::make_shared<platform::VersionInfo>(
            platform::VersionInfo{QStringLiteral("Moxa"), QStringLiteral("Moxalune"), productVersion}));
    }

    // Makes the container, waits for the fresh session and shows the window.
    bool start(QSize size = {900, 1500}, std::vector<kit::Override> extra = {}) {
        platform::registry().set<platform::UrlLauncher>(platform::makeSystemUrlLauncher());
        app.start(std::move(extra));
        if (!app.waitFor([&] { return app.session() && !app.session()->fromCache; })) return false;
        const Platform platform = app.session()->platform;
        if (!app.waitFor([&] { return app.container->read(providers::platformProvider) == platform; })) return false;
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(window.get());
        layout->addWidget(host);
        window->resize(size);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    kit::Container& container() { return *app.container; }

    // A picture of the window at a height, the window then back at its size (so clicks still land).
    void snapshot(const QString& name, int height) {
        const QSize size = window->size();
        kit_test::snapshot(window.get(), {size.width(), height}, name);
        window->resize(size);
        kit_test::settle();
    }

    template <typename Page>
    Page* show(Page* page) {
        host->resetTo(page);
        settle();
        return page;
    }

    // Lets animations (on the fake clock) and queued work finish.
    void settle(qint64 ms = 400) {
        kit_test::settle();
        app.clock.advance(ms);
        kit_test::settle();
    }

    // The toast on screen, once the one it cut short has left.
    QString toast() {
        settle(200);
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }

    kit_test::AppFixture app;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
};

// The menu tiles inside root, as "Section/Title" in the order shown.
inline QStringList tilesOf(QWidget* root) {
    QStringList out;
    for (auto* card : root->findChildren<SectionCard*>()) {
        if (!card->isVisible()) continue;
        const QString section = card->titleLabel() ? card->titleLabel()->text() : QString();
        for (auto* tile : card->findChildren<MenuTile*>()) out << section + u'/' + tile->titleText()->text();
    }
    return out;
}

inline MenuTile* tileTitled(QWidget* root, const QString& title) {
    for (auto* tile : root->findChildren<MenuTile*>())
        if (tile->isVisible() && tile->titleText()->text() == title) return tile;
    return nullptr;
}

// Presses a tile the way a user does: scrolled into view, clicked through the window.
inline bool pressTile(QWidget* root, const QString& title) {
    MenuTile* tile = tileTitled(root, title);
    if (!tile) return false;
    if (auto* scroll = root->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(tile);
    kit_test::clickAt(tile->card(), tile->card()->rect().center());
    return true;
}

}  // namespace more_test
