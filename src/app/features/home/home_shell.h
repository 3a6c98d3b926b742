// The frame around the pages of the signed-in user's main area: the home tabs of the user's role
// (a rail on wide windows, a bottom bar on narrow ones), the offline or update banner above the
// page, the page stack of its own, the update prompt once per published build and the PIN offer
// once between sign-outs.
#pragma once

#include "app/core/app_update.h"
#include "app/core/roles.h"
#include "app/models/session.h"
#include "kit/container/container.h"
#include "kit/nav/router.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class BrandLogo;
class OfflineBanner;
class QBoxLayout;
class QButtonGroup;
class QFrame;
class QLabel;
class QToolButton;

namespace kit::ui {
class TapCard;
}

class HomeShell : public kit::Shell {
    Q_OBJECT
public:
    // At this logical width and above the tabs stand in a rail on the left.
    static constexpr int kRailFromWidth = 720;
    static constexpr int kRailWidth = 96;
    static constexpr int kBarHeight = 68;

    explicit HomeShell(kit::Container& container, QWidget* parent = nullptr);

    const QList<HomeTab>& tabs() const { return tabs_; }
    // The position of the highlighted tab.
    int activeIndex() const { return active_; }
    bool showsRail() const { return rail_; }
    QList<QToolButton*> tabButtons() const { return buttons_; }
    OfflineBanner* offlineBanner() const { return offlineBanner_; }
    kit::ui::TapCard* updateBanner() const { return updateBanner_; }

protected:
    void locationChanged(const kit::RouteMatch& location) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void makeLogo();
    void rebuildTabs(const QList<HomeTab>& tabs);
    void applyLayout(bool rail);
    void placeTabs();
    void paintTabIcons();
    void updateBanners();
    void selectActiveTab();
    void chooseTab(int index);
    void onUpdateAvailability(bool available);
    QCoro::Task<> offerPin();

    kit::Container& container_;
    // What the shell last heard; the tabs and banners are worked out from these together.
    std::optional<Session> session_;
    bool updateAvailable_ = false;
    std::optional<LatestApp> latest_;
    QList<HomeTab> tabs_;
    QList<QToolButton*> buttons_;
    QButtonGroup* group_;
    int active_ = 0;
    bool rail_ = false;
    bool layoutMade_ = false;
    bool pinOfferQueued_ = false;

    QBoxLayout* root_;
    QWidget* nav_;
    QBoxLayout* navLayout_;
    BrandLogo* logo_ = nullptr;
    QFrame* divider_;
    QWidget* content_;
    OfflineBanner* offlineBanner_;
    kit::ui::TapCard* updateBanner_;
    QLabel* updateIcon_;
    QLabel* updateText_;
    QLabel* updateAction_;
};

namespace home_shell {

inline const QString kOfflineText = QStringLiteral("You're offline. Showing the last saved information.");

// The update dialog: "Later" closes it; "Update" closes it and starts the update. Completes when
// the dialog has closed (and the update, when chosen, has given up).
QCoro::Task<> showUpdatePrompt(QWidget* context, LatestApp latest);

}  // namespace home_shell
