// The one entry of a 4-digit PIN: four boxes that fill as digits come (the digits are never shown),
// an error line, and a keypad; digits and Backspace also come from the keyboard. The four digits go
// to the caller's callback, which may take its time; the pad waits for it and then starts afresh.
//
//   auto* pad = new PinPad([this](QString pin) { return checkPin(pin); });   // checkPin: a coroutine
//   pad->setError(u"Wrong PIN. 4 tries left."_qs);
//   pad->reset();   // a fresh pad: nothing entered (after a wrong PIN, at a new step)
#pragma once

#include "kit/async/newest.h"
#include "kit/nav/tween.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QLabel;

// One key of the pad: a digit, or Delete (a backspace sign). Painted; a real button for the
// keyboard (Tab, Space, Enter) and for assistive technology.
class PinKey : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Digit, Delete };
    PinKey(Kind kind, const QString& digit, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    // The pad draws its keys smaller when it has to shrink.
    void setScale(double scale);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Kind kind_;
    double scale_ = 1.0;
};

class PinPad : public QWidget {
    Q_OBJECT
public:
    using OnComplete = std::function<QCoro::Task<>(QString)>;

    static constexpr int kLength = 4;
    // The fourth box is seen filled for this long before the digits go to the callback.
    static constexpr int kCompleteDelayMs = 120;
    static constexpr int kBoxAnimationMs = 120;

    explicit PinPad(OnComplete onComplete, QWidget* parent = nullptr);

    // Shown under the boxes, and every box border in the error colour; none clears it.
    void setError(const std::optional<QString>& error);
    std::optional<QString> error() const { return error_; }
    // A button right of "0" (the pad takes it); without one that place stays empty.
    void setTrailing(QWidget* button);
    // A fresh pad: nothing entered, not waiting; a callback still running no longer touches it.
    void reset();

    int entered() const { return int(digits_.size()); }
    // The four digits are with the callback.
    bool isWaiting() const { return waiting_; }
    PinKey* key(const QString& name) const;  // "0".."9" or "Delete"
    QLabel* errorLabel() const { return errorLabel_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tap(QChar digit);
    void back();
    QCoro::Task<> complete(QString digits, kit::Newest::Ticket round);
    void changed();
    void animateBoxes();
    void placeChildren();
    double scale() const;
    QRectF contentRect() const;

    OnComplete onComplete_;
    QString digits_;
    bool waiting_ = false;
    kit::Newest rounds_;  // each four digits handed on; a reset starts a new round
    bool focusAsked_ = false;
    std::optional<QString> error_;
    std::array<double, kLength> fill_{};  // 0 empty .. 1 filled, animated
    kit::Tween boxTween_;
    QList<PinKey*> keys_;  // "1".."9", Delete, "0"
    QPointer<QWidget> trailing_;
    QLabel* errorLabel_;
};
