// Creates the sign-in PIN: entered once, then again to confirm, then stored as its salted hash;
// afterwards it may offer the fingerprint. The page answers true when a PIN was saved, false for
// "Not now" (only when offered), and none when the user went back.
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class PinPad;

class PinSetupScreen : public QWidget {
    Q_OBJECT
public:
    // offered: shown as the home shell's PIN offer ("Quick sign-in", "Not now", no way back);
    // otherwise opened from the profile ("Sign-in PIN", a back button).
    PinSetupScreen(kit::Container& container, bool offered, QWidget* parent = nullptr);

    PinPad* pad() const { return pad_; }
    QString heading() const;
    // The fingerprint question's content, while it is open.
    static inline const QString kOfferTitle = QStringLiteral("Use your fingerprint too?");

private:
    QCoro::Task<> entered(QString digits);
    QCoro::Task<> offerFingerprint();
    void nextStep();
    void close(std::optional<bool> answer);
    void restyle();

    kit::Container& container_;
    bool offered_;
    std::optional<QString> firstPin_;
    std::optional<QString> error_;
    QWidget* backButton_ = nullptr;
    QWidget* logoSlot_;
    QWidget* logo_ = nullptr;
    bool logoOnDark_ = false;
    QLabel* icon_;
    QLabel* heading_;
    QLabel* line_;
    PinPad* pad_;
};
