// The sign-in page ("/login"): a login and a password signed in through the session controller,
// links to the service's registration and password pages, the way to the support team's sign-in,
// and the server address dialog (a long press on the logo, or "Change server" when the service could
// not be reached). Right after a sign-in it offers the device lock once per device.
//
// The page never leaves by itself after a sign-in: the route table's redirect moves a signed-in
// user on, so everything that follows the sign-in checks that the page is still there; the
// device-lock offer is asked over the whole window, over whatever page is shown by then. A
// sign-out that could not finish is told in the failure banner.
#pragma once

#include "app/models/session.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kit::ui {
class Actions;
class IconLineEdit;
class ProgressRing;
}
namespace ui {
class CardFrame;
}

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(kit::Container& container, QWidget* parent = nullptr);
    ~LoginScreen() override;

    // From this width on the brand panel and the card stand side by side.
    static constexpr int kWideFrom = 840;
    static constexpr int kCardMaxWidth = 480;

    bool isWide() const { return wide_; }
    // A sign-in runs, from the press until it has ended.
    bool isBusy() const;
    // The failure banner's sentence; none while no banner shows.
    std::optional<QString> failureText() const { return failure_; }
    bool offersChangeServer() const { return offerServer_; }

signals:
    // Replace the current location with this one (the route table connects it to its router).
    void goRequested(const QString& location);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Field {
        QLabel* label = nullptr;
        kit::ui::IconLineEdit* edit = nullptr;
        QLabel* error = nullptr;
    };

    Field makeField(const QString& label, const QString& objectName, QWidget* parent, QVBoxLayout* into);
    void setFieldError(Field& field, const std::optional<QString>& error);

    QCoro::Task<> signIn();
    bool validate();
    // The sign-in button's look while the sign-in runs: a ring in place of its text.
    void showSigningIn(bool busy);
    void showFailure(std::optional<QString> text, bool offerServer);
    void changeServer();
    QCoro::Task<> changeServerThenClear();
    void openWeb(const QString& path);
    void togglePassword();
    void showPasswordState();
    void applyLayout(bool wide);
    void fitSignUpRow();
    void follow(const Platform& platform);
    void restyle();

    kit::Container& container_;
    Platform platform_;
    bool wide_ = false;
    bool layoutApplied_ = false;
    bool passwordHidden_ = true;
    std::optional<QString> failure_;
    bool offerServer_ = false;

    QHBoxLayout* root_ = nullptr;
    QWidget* brand_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QWidget* cardRow_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* footer_ = nullptr;

    QLabel* heading_ = nullptr;
    QLabel* intro_ = nullptr;
    QWidget* banner_ = nullptr;
    ui::CardFrame* bannerSurface_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QPushButton* changeServer_ = nullptr;
    Field login_;
    Field password_;
    QToolButton* passwordToggle_ = nullptr;
    QPushButton* forgot_ = nullptr;
    QPushButton* signInButton_ = nullptr;
    kit::ui::Actions* signIn_ = nullptr;
    kit::ui::ProgressRing* busyRing_ = nullptr;
    QBoxLayout* signUpRow_ = nullptr;
    QLabel* signUpLead_ = nullptr;
    QPushButton* signUp_ = nullptr;
    QPushButton* agentSignIn_ = nullptr;
};
