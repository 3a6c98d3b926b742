// Short messages near the bottom of the window, one at a time, in turn: toasts (a new one cuts
// short the one showing) and snack bars (text with an optional action).
#pragma once

#include "kit/async/clock.h"
#include "kit/nav/tween.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <source_location>

class QLabel;
class QPushButton;

namespace kit {

class OverlayHost;

enum class MessageKind { Plain, Error };

struct Message {
    QString text;
    int durationMs = 4000;  // on screen, entrance included
    MessageKind kind = MessageKind::Plain;
    QString actionLabel = {};  // none when empty
    std::function<void()> onAction = {};
};

// One message on screen; its accessible role is an alert.
class MessageBar : public QWidget {
    Q_OBJECT
public:
    MessageBar(const Message& message, QColor background, QColor text, QWidget* parent);
    QString text() const;
    QPushButton* actionButton() const { return action_; }

signals:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QLabel* label_;
    QPushButton* action_ = nullptr;
};

// The message area of an overlay host.
class MessageArea : public QObject {
    Q_OBJECT
public:
    explicit MessageArea(OverlayHost* host);
    ~MessageArea() override;

    // Queues a message behind those already waiting.
    void show(Message message);
    // The message on screen leaves now (with its exit); the waiting ones keep their turn.
    void hideCurrent();

    // The message on screen (also while it enters or leaves), or null.
    MessageBar* current() const { return bar_; }
    int waiting() const { return int(queue_.size()); }

    // The colours of each kind; the theme sets them (the error kind takes the error colour).
    void setColors(MessageKind kind, QColor background, QColor text);

    bool owns(const QWidget* widget) const;
    void raise();
    void relayout();

private:
    void showNext();
    void leave();

    OverlayHost* host_;
    std::deque<Message> queue_;
    QPointer<MessageBar> bar_;
    bool leaving_ = false;
    Timer timer_;
    Tween tween_;
    QColor background_[2] = {QColor(0x31, 0x30, 0x33), QColor(0xB3, 0x26, 0x1E)};
    QColor text_[2] = {QColor(0xF4, 0xEF, 0xF4), QColor(0xFF, 0xFF, 0xFF)};
};

// Shows text as a toast in the message area around anchor: the message on screen leaves at once
// and this one follows it (after any already waiting). False, and nothing shows, when anchor has
// no message area or its page has left.
bool showToast(const QWidget* anchor, const QString& text, int durationMs, MessageKind kind = MessageKind::Plain,
               std::source_location where = std::source_location::current());
// Queues a snack bar in the message area around anchor. False when there is none or anchor's page
// has left.
bool showSnackBar(const QWidget* anchor, Message message, std::source_location where = std::source_location::current());

}  // namespace kit
