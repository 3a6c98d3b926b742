// The "More" tab: the signed-in user's card, the menu sections that the permissions, the business
// type and the platform allow, the account actions, the app's version and update state.
#pragma once

#include "app/screens/page_frame.h"
#include "kit/async/soon.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;
struct Session;

namespace more_screen {

// The installed version + " (" + its build number + ")", read once from the installed-version lookup.
QCoro::Task<QString> readAppVersion(kit::Ref ref);
inline const kit::FutureProvider<QString> appVersionProvider{"more_screen.appVersionProvider", readAppVersion};

// What the version text reads when the installed version cannot be read.
inline const QString kUnknownVersion = QStringLiteral("unknown");

}  // namespace more_screen

class MoreScreen : public QWidget {
    Q_OBJECT
public:
    explicit MoreScreen(kit::Container& container, QWidget* parent = nullptr);

protected:
    // The lock settings are read, not watched: each time the page shows again (back from the
    // profile page, say) it draws "Lock screen" anew when they changed meanwhile.
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* userCard(const Session& session);
    void push(QWidget* page);
    void openWeb(const QString& path);
    void updateApp();
    QCoro::Task<> confirmSignOut();
    QCoro::Task<> openBusiness();

    kit::Container& container_;
    QPointer<QWidget> content_;
    QVBoxLayout* column_;
    bool lockOffered_ = false;  // whether the last drawing offers "Lock screen"
    kit::Soon redraw_{this, [this] { render(); }};
};
