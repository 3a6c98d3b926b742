// The root view: the application's title and light or dark theme from the platform settings and the
// system, the router's pages inside the window's overlay host, and the two gates over every page
// (the update gate, and the lock screen while locked with someone signed in).
#pragma once

#include "app/core/app_lock.h"
#include "app/core/app_storage.h"
#include "kit/container/container.h"
#include "kit/nav/router.h"
#include "kit/nav/tween.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace kit {
class MessageArea;
class OverlayHost;
}  // namespace kit
namespace platform {
class SystemTheme;
}

class MoxaluneApp : public QWidget {
    Q_OBJECT
public:
    // A change of theme fades from the old picture to the new one.
    static constexpr int kThemeFadeMs = 200;

    // The container must outlive the view unless it is handed over with adoptContainer.
    explicit MoxaluneApp(kit::Container& container, QWidget* parent = nullptr);
    ~MoxaluneApp() override;

    // The view keeps the container and lets it go after every page.
    void adoptContainer(std::unique_ptr<kit::Container> container);

    kit::OverlayHost* host() const { return host_; }
    // Where messages outside any page appear (the greeting, the updater's sentences).
    kit::MessageArea* messages() const;
    const std::shared_ptr<kit::Router>& router() const { return router_; }
    // The application's title: the platform's name (the main window keeps the program's own).
    QString title() const { return title_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followPlatform(const QString& name, const QColor& brandColor);
    void applyTheme();
    void fadeFromCurrentPicture();
    void updateGates();
    void greet(AppLockController::Duration away);

    kit::Container& container_;
    std::unique_ptr<kit::Container> owned_;
    kit::OverlayHost* host_;
    std::shared_ptr<kit::Router> router_;
    std::shared_ptr<platform::SystemTheme> systemTheme_;
    QString title_;
    QColor brandColor_;
    bool updateRequired_ = false;
    bool locked_ = false;
    bool signedIn_ = false;
    bool themeApplied_ = false;
    QColor appliedBrand_;
    bool appliedDark_ = false;
    QPointer<QWidget> fadeCover_;
    kit::Tween fade_;
};

namespace moxalune_app {

// The one container of the run, with only the storage bound, and the root view inside it; the
// container lives as long as the view.
MoxaluneApp* start(std::shared_ptr<AppStorage> storage, QWidget* parent = nullptr);

}  // namespace moxalune_app
