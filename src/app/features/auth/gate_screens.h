// The two full-window gates. LockScreen lies over every page while the app lock is engaged and
// someone is signed in: the business's own panel (picture, logo, greeting, contacts, clock) beside
// or above a card that unlocks by PIN or by the device's own check, or gives up and signs out.
// UpdateRequiredScreen stands in for the whole app while the installed version is below the
// service's minimum; its one action starts the update. The root view decides when each shows.
#pragma once

#include "app/models/session.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class PinPad;
class QLabel;
class QPushButton;
class QToolButton;

namespace kit::ui {
class Actions;
}
namespace kit {
class OverlayHost;
}

class LockScreen : public QWidget {
    Q_OBJECT
public:
    explicit LockScreen(kit::Container& container, QWidget* parent = nullptr);

    // From this width on, the panel and the card stand side by side.
    static constexpr int kWideFrom = 900;
    static inline const QString kLockBackgroundAsset = QStringLiteral("assets/brand/lock-background.jpg");

    bool isWide() const { return wide_; }
    // The device check runs.
    bool isBusy() const;
    // Null when no PIN is set.
    PinPad* pad() const { return pad_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCard();
    void restyle();
    void arrange();
    void follow(std::optional<Session> session);
    QString businessName() const;
    void startDeviceCheck();
    QCoro::Task<> unlock();
    QCoro::Task<> pin(QString digits);
    QCoro::Task<> usePassword();

    kit::Container& container_;
    bool pinEnabled_;
    bool biometricEnabled_;
    std::optional<Session> session_;
    bool wide_ = false;
    bool arranged_ = false;
    bool started_ = false;
    kit::ui::Actions* deviceCheck_ = nullptr;  // the device check, one at a time
    kit::ui::Actions* signingOut_ = nullptr;   // "Sign in with password", and the PIN's last wrong try

    QWidget* root_ = nullptr;  // the current arrangement (panel and the card's place)
    QWidget* card_ = nullptr;
    QWidget* cardLogoSlot_ = nullptr;
    QLabel* cardLine_ = nullptr;
    PinPad* pad_ = nullptr;
    QToolButton* fingerprint_ = nullptr;
    QPushButton* unlockButton_ = nullptr;
    QPushButton* passwordButton_ = nullptr;
};

class UpdateRequiredScreen : public QWidget {
    Q_OBJECT
public:
    explicit UpdateRequiredScreen(kit::Container& container, QWidget* parent = nullptr);

    QPushButton* updateButton() const { return update_; }

private:
    QCoro::Task<> runUpdate();
    void restyle();

    kit::Container& container_;
    // The gate's own host, so the progress dialog and the messages show above the gate.
    kit::OverlayHost* host_;
    QWidget* logoSlot_ = nullptr;
    QWidget* logo_ = nullptr;
    bool logoOnDark_ = false;
    QLabel* icon_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* update_ = nullptr;
};
