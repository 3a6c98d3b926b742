#include "app/app_closing.h"

#include "app/widgets/ui.h"
#include "kit/async/clock.h"
#include "kit/async/pending_saves.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

namespace {

enum class Phase { Open, Saving, Closed };

// Over the whole window while the saves run: a scrim, and a card with a ring and "Saving…"; when
// something could not be saved, the card names it with "Close now". Input meant for the pages
// below (keys, shortcuts, the wheel) stops here.
class ClosingCover : public QWidget {
public:
    explicit ClosingCover(QWidget* window) : QWidget(window), window_(window) {
        setObjectName(QStringLiteral("closingCover"));
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::StrongFocus);
        auto* outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        card_ = new QWidget(this);
        card_->setMaximumWidth(480);
        auto* column = new QVBoxLayout(card_);
        column->setContentsMargins(24, 20, 28, 20);
        column->setSpacing(16);
        saving_ = new QWidget(card_);
        auto* row = new QHBoxLayout(saving_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto* ring = new kit::ui::ProgressRing(saving_);
        ring->setDiameter(28);
        ring->setAccessibleName(QStringLiteral("Saving…"));
        row->addWidget(ring);
        auto* label = kit::ui::plainLabel(QStringLiteral("Saving…"), saving_);
        label->setObjectName(QStringLiteral("closingSaving"));
        const auto& theme = ui::currentTheme();
        ui::setTextStyle(label, 16, QFont::Medium, theme.scheme.onSurface);
        row->addWidget(label);
        column->addWidget(saving_);
        lost_ = kit::ui::plainLabel(QString(), card_);
        lost_->setObjectName(QStringLiteral("closingLost"));
        lost_->setWordWrap(true);
        ui::setTextStyle(lost_, 15, QFont::Medium, theme.scheme.error);
        lost_->hide();
        column->addWidget(lost_);
        closeNow_ = new QPushButton(QStringLiteral("Close now"), card_);
        closeNow_->setObjectName(QStringLiteral("closingCloseNow"));
        closeNow_->setProperty("role", QStringLiteral("filled"));
        closeNow_->hide();
        column->addWidget(closeNow_, 0, Qt::AlignRight);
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

    // What could not be saved, until the window closes; "Close now" runs close.
    void showLost(const QString& text, std::function<void()> close) {
        saving_->hide();
        kit::ui::setPlainText(lost_, text);
        lost_->show();
        setAccessibleName(text);
        closeNow_->show();
        QObject::connect(closeNow_, &QPushButton::clicked, this, [close = std::move(close)] { close(); });
        closeNow_->setFocus(Qt::OtherFocusReason);
        update();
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
    QWidget* saving_;
    QLabel* lost_;
    QPushButton* closeNow_;
    QList<QPointer<QWidget>> disabled_;  // what the cover disabled, enabled again when it goes
};

Phase phase = Phase::Open;
QPointer<QWidget> shownCover;
// A close was asked while the update's saves ran: the update is cancelled, and the window closes.
bool closeAsked = false;
// What could not be saved shows on the cover; a close asked now closes at once.
bool lostShown = false;
bool lostAtEnd = false;
kit::Timer lostTimer;

// "the counts of ST-0005 (Cola 50cl); and 1 unsaved change"
QString lostWhat(const kit::PendingSaves::Outcome& outcome) {
    QStringList what = outcome.lostWhat;
    const int unnamed = outcome.lost - int(what.size());
    if (unnamed > 0) {
        const QString more = unnamed == 1 ? QStringLiteral("1 unsaved change") : QStringLiteral("%1 unsaved changes").arg(unnamed);
        what << (what.isEmpty() ? more : QStringLiteral("and ") + more);
    }
    return what.join(QStringLiteral("; "));
}

QString lostSentence(const kit::PendingSaves::Outcome& outcome) {
    return QStringLiteral("Lost when the program closes, as it could be neither sent nor kept on this computer: ") + lostWhat(outcome) +
           u'.';
}

// What waits is kept at once, before any request: the system may end the process at any moment
// after it asked, and a save that is sent afterwards takes out what was kept of it.
void keepAtOnce() {
    QStringList unkept;
    if (const int failed = kit::pendingSaves().keepAllNow(&unkept); failed > 0)
        std::fprintf(stderr, "moxalune: %d unsaved change(s) could not be kept on this computer at once: %s\n", failed,
                     qPrintable(unkept.join(QStringLiteral("; "))));
}

QCoro::Task<kit::PendingSaves::Outcome> finishWaitingSaves() {
    auto finishing = kit::pendingSaves().finishAll(app_closing::kSendWithinMs, app_closing::kKeepWithinMs);
    kit::PendingSaves::Outcome outcome = co_await std::move(finishing);
    if (outcome.lost > 0)
        std::fprintf(stderr, "moxalune: %d unsaved change(s) could not be sent or kept on this computer: %s\n", outcome.lost,
                     qPrintable(outcome.lostWhat.join(QStringLiteral("; "))));
    co_return outcome;
}

void closeForGood(const QPointer<QWidget>& window) {
    if (phase == Phase::Closed) return;
    phase = Phase::Closed;
    lostShown = false;
    lostTimer.stop();
    if (shownCover) shownCover->deleteLater();
    if (window) window->close();
}

// What is lost is said on the cover for a few seconds at most, then the window closes.
void closeAfterSaying(const QPointer<QWidget>& window, const kit::PendingSaves::Outcome& outcome) {
    lostAtEnd = true;
    if (!shownCover) {
        closeForGood(window);
        return;
    }
    lostShown = true;
    static_cast<ClosingCover*>(shownCover.data())->showLost(lostSentence(outcome), [window] { closeForGood(window); });
    lostTimer = kit::singleShot(app_closing::kLostShownMs, [window] { closeForGood(window); });
}

QCoro::Task<> finishThenClose(QPointer<QWidget> window) {
    auto finishing = finishWaitingSaves();
    const kit::PendingSaves::Outcome outcome = co_await std::move(finishing);
    if (outcome.lost > 0) {
        closeAfterSaying(window, outcome);
        co_return;
    }
    closeForGood(window);
}

// From here pages start no work of their own as they go: what is unsaved is kept at once, then
// finished here. True when something waits, and the cover is up.
bool beginSaving(QWidget* window) {
    kit::pendingSaves().setEnding(true);
    if (!kit::pendingSaves().anyWaiting()) return false;
    keepAtOnce();
    if (!window) return false;
    phase = Phase::Saving;
    shownCover = new ClosingCover(window);
    return true;
}

}  // namespace

namespace app_closing {

bool requestClose(QWidget* window) {
    switch (phase) {
    case Phase::Closed: return true;
    case Phase::Saving:
        if (lostShown) {
            // It was said: a close now closes.
            phase = Phase::Closed;
            lostShown = false;
            lostTimer.stop();
            if (shownCover) shownCover->deleteLater();
            return true;
        }
        closeAsked = true;
        return false;
    case Phase::Open: break;
    }
    if (!beginSaving(window)) {
        phase = Phase::Closed;
        return true;
    }
    kit::spawn(finishThenClose(window));
    return false;
}

bool sessionEnding(QWidget* window) { return requestClose(window); }

QCoro::Task<bool> endForUpdate(QWidget* window, std::function<bool()> handOver) {
    if (phase != Phase::Open) co_return false;  // the program is ending already
    QPointer<QWidget> guarded(window);
    closeAsked = false;
    phase = Phase::Saving;
    kit::PendingSaves::Outcome outcome;
    if (beginSaving(window)) {
        auto finishing = finishWaitingSaves();
        outcome = co_await std::move(finishing);
    }
    // The program was asked to end meanwhile (a signal, the session's end, a close): it ends, and
    // the setup program does not start behind the user's back.
    if (closeAsked) {
        if (outcome.lost > 0) {
            closeAfterSaying(guarded, outcome);
        } else {
            closeForGood(guarded);
        }
        co_return true;
    }
    const auto goOn = [] {
        // The program goes on: pages save as they go again.
        phase = Phase::Open;
        if (shownCover) shownCover->deleteLater();
        kit::pendingSaves().setEnding(false);
    };
    if (outcome.lost > 0) {
        // Replaced now, the program would lose it: the update waits until it is saved.
        goOn();
        throw kit::UserError(QStringLiteral("The update was not started, as this could be neither sent nor kept on this computer: ") +
                             lostWhat(outcome) + QStringLiteral(". Try again once it is saved."));
    }
    bool handedOver = false;
    std::exception_ptr failure;
    try {
        handedOver = handOver && handOver();
    } catch (...) {
        failure = std::current_exception();
    }
    if (handedOver) {
        closeForGood(guarded);
        if (failure) std::rethrow_exception(failure);
        co_return true;
    }
    goOn();
    if (failure) std::rethrow_exception(failure);
    co_return false;
}

int exitCode() { return lostAtEnd ? kLostExitCode : 0; }

QWidget* cover() { return shownCover; }

void reset() {
    phase = Phase::Open;
    closeAsked = false;
    lostShown = false;
    lostAtEnd = false;
    lostTimer.stop();
    if (shownCover) delete shownCover;
    kit::pendingSaves().setEnding(false);
}

}  // namespace app_closing
