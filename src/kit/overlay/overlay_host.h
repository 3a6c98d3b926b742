// The root of the window's content: the root navigator (pages, and above them the sheets and
// dialogs pushed on it), then the message area, then two gates that cover everything: the lock
// screen and, above it, the update gate. While a gate shows nothing below it takes input or focus.
#pragma once

#include "kit/nav/navigator.h"

#include <QPointer>
#include <memory>

namespace kit {

class MessageArea;

enum class Gate {
    Lock,    // the lock screen
    Update,  // the update gate, above the lock
};

class OverlayHost : public Navigator {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget* parent = nullptr);
    ~OverlayHost() override;

    // The host around w (w itself included), or null.
    static OverlayHost* of(const QWidget* w);

    MessageArea* messages() const { return messages_.get(); }

    // Lays widget over everything in its gate's layer (taking ownership); null removes the gate's
    // widget (deleting it). The focus moves into the top gate and comes back when the gates go.
    void setGate(Gate gate, QWidget* widget);
    QWidget* gate(Gate gate) const { return gates_[int(gate)]; }
    // The gate that lies on top, or null.
    QWidget* topGate() const;

protected:
    bool admitsInput(const QWidget* child) const override;
    bool holdsOpen(const QWidget* child) const override;
    void raiseOverlays() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class MessageArea;
    void onFocusChanged(QWidget* old, QWidget* now);
    bool blocked(const QWidget* w) const;

    std::unique_ptr<MessageArea> messages_;
    QPointer<QWidget> gates_[2];
    QPointer<QWidget> focusBeforeGate_;
};

}  // namespace kit
