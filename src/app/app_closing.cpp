#include "app/app_closing.h"

#include "app/widgets/ui.h"
#include "kit/async/pending_saves.h"
#include "kit/async/spawn.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

namespace {

enum class Phase { Open, Saving, Closed };

// Over the whole window while the saves run: a scrim, and a card with a ring and "Saving…". Input
// meant for the pages below (keys, shortcuts, the wheel) stops here.
class ClosingCover : public QWidget {
public:
    explicit ClosingCover(QWidget* window) : QWidget(window), window_(window) {
        setObjectName(QStringLiteral("closingCover"));
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::StrongFocus);
        auto* outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        card_ = new QWidget(this);
        auto* row = new QHBoxLayout(card_);
        row->setContentsMargins(24, 20, 28, 20);
        row->setSpacing(16);
        auto* ring = new kit::ui::ProgressRing(card_);
        ring->setDiameter(28);
        ring->setAccessibleName(QStringLiteral("Saving…"));
        row->addWidget(ring);
        auto* label = kit::ui::plainLabel(QStringLiteral("Saving…"), card_);
        label->setObjectName(QStringLiteral("closingSaving"));
        const auto& theme = ui::currentTheme();
        ui::setTextStyle(label, 16, QFont::Medium, theme.scheme.onSurface);
        row->addWidget(label);
        outer->addWidget(card_);
        setAccessibleName(QStringLiteral("Saving…"));
        window->installEventFilter(this);
        qApp->installEventFilter(this);
        // A screen reader presses a control without any event the filter could stop; a disabled
        // one it cannot press.
        for (QWidget* below : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (below != this && !below->isWindow() && below->isEnabled()) {
                below->setEnabled(false);
                disabled_.append(below);
            }
        setGeometry(window->rect());
        raise();
        show();
        setFocus(Qt::OtherFocusReason);
    }
    ~ClosingCover() override {
        if (qApp) qApp->removeEventFilter(this);
        for (const QPointer<QWidget>& below : disabled_)
            if (below) below->setEnabled(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize) setGeometry(window_->rect());
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel: {
            auto* widget = qobject_cast<QWidget*>(watched);
            // Shortcuts are sent to their QShortcut or QAction, which are no widgets.
            if (!widget || (window_ && window_->isAncestorOf(widget) && widget != this && !isAncestorOf(widget))) return true;
            break;
        }
        default: break;
        }
        return QWidget::eventFilter(watched, event);
    }
    void keyPressEvent(QKeyEvent*) override {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& theme = ui::currentTheme();
        QColor scrim = theme.scheme.scrim;
        scrim.setAlphaF(0.32f);
        p.fillRect(rect(), scrim);
        QPainterPath card;
        card.addRoundedRect(QRectF(card_->geometry()), 20, 20);
        p.fillPath(card, theme.cardColor);
    }

private:
    QPointer<QWidget> window_;
    QWidget* card_;
    QList<QPointer<QWidget>> disabled_;  // what the cover disabled, enabled again when it goes
};

Phase phase = Phase::Open;
QPointer<QWidget> shownCover;
// A close was asked while the update's saves ran: the window closes whatever the hand-over does.
bool closeAsked = false;

QCoro::Task<> finishWaitingSaves() {
    auto finishing = kit::pendingSaves().finishAll(app_closing::kSendWithinMs, app_closing::kKeepWithinMs);
    const kit::PendingSaves::Outcome outcome = co_await std::move(finishing);
    if (outcome.lost > 0)
        std::fprintf(stderr, "moxalune: %d unsaved change(s) could not be sent or kept on this computer\n", outcome.lost);
}

void closeForGood(const QPointer<QWidget>& window) {
    phase = Phase::Closed;
    if (shownCover) shownCover->deleteLater();
    if (window) window->close();
}

QCoro::Task<> finishThenClose(QPointer<QWidget> window) {
    co_await finishWaitingSaves();
    closeForGood(window);
}

// From here pages start no work of their own as they go: what is unsaved is finished here. True
// when something waits, and the cover is up.
bool beginSaving(QWidget* window) {
    kit::pendingSaves().setEnding(true);
    if (!window || !kit::pendingSaves().anyWaiting()) return false;
    phase = Phase::Saving;
    shownCover = new ClosingCover(window);
    return true;
}

}  // namespace

namespace app_closing {

bool requestClose(QWidget* window) {
    switch (phase) {
    case Phase::Closed: return true;
    case Phase::Saving: closeAsked = true; return false;
    case Phase::Open: break;
    }
    if (!beginSaving(window)) {
        phase = Phase::Closed;
        return true;
    }
    kit::spawn(finishThenClose(window));
    return false;
}

bool sessionEnding(QWidget* window) {
    // Kept before anything is sent: the session may not wait for the answers. A save that is sent
    // afterwards removes what was kept of it.
    if (phase != Phase::Closed) {
        if (const int unkept = kit::pendingSaves().keepAllNow(); unkept > 0)
            std::fprintf(stderr, "moxalune: %d unsaved change(s) could not be kept on this computer\n", unkept);
    }
    return requestClose(window);
}

QCoro::Task<bool> endForUpdate(QWidget* window, std::function<bool()> handOver) {
    if (phase != Phase::Open) co_return false;  // the program is ending already
    QPointer<QWidget> guarded(window);
    closeAsked = false;
    phase = Phase::Saving;
    if (beginSaving(window)) co_await finishWaitingSaves();
    bool handedOver = false;
    std::exception_ptr failure;
    try {
        handedOver = handOver && handOver();
    } catch (...) {
        failure = std::current_exception();
    }
    if (handedOver || closeAsked) {
        closeForGood(guarded);
        if (failure) std::rethrow_exception(failure);
        co_return handedOver;
    }
    // The program goes on: pages save as they go again.
    phase = Phase::Open;
    if (shownCover) shownCover->deleteLater();
    kit::pendingSaves().setEnding(false);
    if (failure) std::rethrow_exception(failure);
    co_return false;
}

QWidget* cover() { return shownCover; }

void reset() {
    phase = Phase::Open;
    closeAsked = false;
    if (shownCover) delete shownCover;
    kit::pendingSaves().setEnding(false);
}

}  // namespace app_closing
