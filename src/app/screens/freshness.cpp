/*
 * Ties a view to the shared record-change notices and decides when its load runs. hear counts each
 * followed change and marks the view stale, and schedule posts at most one queued load per turn of
 * the event loop. The show filter counts showings and schedules a load left stale while the view
 * was hidden. The view brackets each load with began and ended, so fresh() can compare the changes
 * heard with those known to the last applied load.
 */
#include "app/screens/freshness.h"

#include "kit/nav/navigator.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <algorithm>

Freshness::Freshness(QWidget* view, kit::Container& container, std::function<void()> load)
    : QObject(view), view_(view), load_(std::move(load)), changes_(container.read(record_changes::changesProvider)) {
    view_->installEventFilter(this);
}

void Freshness::follow(const QString& kind, std::optional<qint64> id) {
    followed_.append({kind, id});
    // Connecting once matters because follow may be called several times, and a second connect
    // would call hear twice for each notice.
    if (listening_) return;
    listening_ = true;
    connect(changes_.get(), &RecordChanges::changed, this, &Freshness::hear);
}

void Freshness::hear(const RecordChange& change) {
    // The view itself showed this change's answer, so loading again would fetch nothing new.
    if (change.shownBy == view_) return;
    const bool followed = std::any_of(followed_.begin(), followed_.end(), [&change](const Followed& f) {
        // A new record (no id) is no record a view of one id shows.
        return f.kind == change.kind && (!f.id || (change.id && *f.id == *change.id));
    });
    if (!followed) return;
    ++heard_;
    stale_ = true;
    if (view_->isVisible()) schedule();
}

void Freshness::schedule() {
    if (queued_) return;
    queued_ = true;
    // The notices of one turn (a payment tells its customer and its sale) make one load.
    QMetaObject::invokeMethod(
        this,
        [this] {
            queued_ = false;
            // Checked again at the turn: the view may have hidden or closed meanwhile, and a load
            // begun since then has cleared stale_.
            if (stale_ && view_->isVisible() && kit::Navigator::isOpen(view_)) load_();
        },
        Qt::QueuedConnection);
}

void Freshness::refreshWhenShown() {
    // Example: with shows_ 3, loadShow_ 3 and running_ 1, a load begun during this showing is on
    // its way, so nothing more is asked.
    if (queued_ || (running_ > 0 && loadShow_ == shows_)) return;
    stale_ = true;
    if (view_->isVisible() && kit::Navigator::isOpen(view_)) load_();
}

quint64 Freshness::began() {
    stale_ = false;
    loadShow_ = shows_;
    if (++running_ == 1) emit loadingChanged(true);
    return heard_;
}

void Freshness::ended(quint64 knows, bool applied) {
    // max keeps shownUpTo_ from going back when an older load applies after a newer one.
    if (applied) shownUpTo_ = std::max(shownUpTo_, knows);
    // The running_ > 0 test keeps an unmatched ended from driving the count below zero.
    if (running_ > 0 && --running_ == 0) emit loadingChanged(false);
}

bool Freshness::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Show) {
        ++shows_;
        if (stale_) schedule();
    }
    return QObject::eventFilter(watched, event);
}
