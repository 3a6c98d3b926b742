#include "kit/ui/keyed_column.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kit::ui {

namespace {

// The height a row is taken to have before anything was measured.
constexpr int kFirstGuess = 48;
// A view this close to its end counts as at its end.
constexpr int kEndSlack = 8;
// Rows without a control that Tab passes over, making each, before it leaves the list.
constexpr int kRowsPassedOver = 32;

// The controls of a part that Tab stops at: itself first when it is one, then its children in the
// order they were made.
QList<QWidget*> stopsOf(QWidget* part) {
    QList<QWidget*> stops;
    if (!part) return stops;
    if (part->focusPolicy() & Qt::TabFocus) stops << part;
    for (QWidget* child : part->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) stops << child;
    return stops;
}

// Those a user can reach now.
QList<QWidget*> reachableStopsOf(QWidget* part) {
    QList<QWidget*> stops;
    if (!part || part->isHidden()) return stops;
    for (QWidget* stop : stopsOf(part))
        if (stop->isEnabled() && (stop == part || stop->isVisibleTo(part))) stops << stop;
    return stops;
}

// The stop that is or holds widget.
qsizetype indexOfStop(const QList<QWidget*>& stops, const QWidget* widget) {
    for (qsizetype i = stops.size(); i-- > 0;)
        if (stops[i] == widget || stops[i]->isAncestorOf(widget)) return i;
    return -1;
}

bool holds(const QWidget* holder, const QWidget* widget) { return widget && (widget == holder || holder->isAncestorOf(widget)); }

bool takesTab(QWidget* widget) {
    while (widget->focusProxy()) widget = widget->focusProxy();
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible();
}

}  // namespace

KeyedColumnBase::KeyedColumnBase(Options options, QWidget* parent) : QScrollArea(parent), options_(options), canvas_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab reaches the list, which hands the focus to the first control in view (or keeps it, to
    // scroll by keys, while no row has one); a click on a row's text takes no focus.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setAutoFillBackground(false);
    canvas_->setAutoFillBackground(false);
    canvas_->setObjectName(QStringLiteral("keyedColumnRows"));
    setWidget(canvas_);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

KeyedColumnBase::~KeyedColumnBase() {
    // The rows go after this part of the list: the focus they hand on must not reach it.
    disconnect(focusWatch_);
}

int KeyedColumnBase::built() const {
    return int(std::count_if(places_.begin(), places_.end(), [](const Place& p) { return p.widget != nullptr; }));
}

QWidget* KeyedColumnBase::widgetAt(qsizetype place) const {
    return place >= 0 && place < count() ? places_[std::size_t(place)].widget : nullptr;
}

qsizetype KeyedColumnBase::placeOf(const QWidget* inside) const {
    qsizetype place = -1;
    return partOf(inside, &place) == Part::Row ? place : -1;
}

KeyedColumnBase::Part KeyedColumnBase::partOf(const QWidget* widget, qsizetype* at) const {
    if (!widget) return Part::None;
    if (widget == this) return Part::List;
    for (const QWidget* w = widget; w && w != canvas_; w = w->parentWidget()) {
        if (w->parentWidget() != canvas_) continue;
        if (w == header_) return Part::Header;
        if (w == footer_) return Part::Footer;
        for (std::size_t i = 0; i < places_.size(); ++i) {
            if (places_[i].widget == w) {
                *at = qsizetype(i);
                return Part::Row;
            }
        }
        return Part::None;  // a spare row, or one let go
    }
    return Part::None;
}

void KeyedColumnBase::setHeader(QWidget* header) { setEnd(header_, headerHeight_, header); }

void KeyedColumnBase::setFooter(QWidget* footer) { setEnd(footer_, footerHeight_, footer); }

void KeyedColumnBase::setEnd(QPointer<QWidget>& end, int& height, QWidget* widget) {
    if (end) end->deleteLater();
    end = widget;
    if (widget) {
        widget->setParent(canvas_);
        widget->installEventFilter(this);
        widget->show();
    }
    height = -1;
    place();
}

bool KeyedColumnBase::atEnd() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum() - kEndSlack;
}

void KeyedColumnBase::scrollToEnd() {
    atEnd_ = true;
    place();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void KeyedColumnBase::remeasure() {
    for (Place& p : places_) p.measured = false;
    headerHeight_ = footerHeight_ = -1;
    place();
}

void KeyedColumnBase::showRowsAgain() {
    for (qsizetype at = 0; at < count(); ++at) rebind(at);
    place();
}

void KeyedColumnBase::applyDiff(const kit::lists::KeyedDiff& diff) {
    updating_ = true;
    const auto oldCount = qsizetype(places_.size());
    // The kept row nearest after old in the new list (else the new end).
    const auto keptFrom = [&diff, oldCount](qsizetype old) -> qsizetype {
        for (qsizetype i = old; i < oldCount; ++i)
            if (diff.newPlace[std::size_t(i)] >= 0) return diff.newPlace[std::size_t(i)];
        return qsizetype(diff.oldPlace.size());
    };
    const qsizetype focusedOld = focusedPlace();
    if (anchorPlace_ >= 0 && anchorPlace_ < oldCount) {
        const qsizetype kept = keptFrom(anchorPlace_);
        anchorPlace_ = kept < qsizetype(diff.oldPlace.size()) ? kept : -1;
    }
    if (resumePlace_ >= 0) resumePlace_ = resumePlace_ < oldCount ? keptFrom(resumePlace_) : qsizetype(diff.oldPlace.size());

    std::vector<Place> next(diff.oldPlace.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
        const qsizetype old = diff.oldPlace[i];
        if (old < 0) continue;
        next[i] = places_[std::size_t(old)];
        places_[std::size_t(old)].widget = nullptr;
    }
    for (qsizetype old = 0; old < oldCount; ++old) {
        if (!places_[std::size_t(old)].widget) continue;
        if (old == focusedOld) {
            // Not to the next control Qt would pick (another record's): the list holds the focus,
            // and Tab goes on from the row that took this one's place.
            resumePlace_ = keptFrom(old);
            setFocus(Qt::OtherFocusReason);
        }
        release(old);
    }
    places_ = std::move(next);
    for (const qsizetype changed : diff.changed) rebind(changed);
    updating_ = false;
    place();
}

void KeyedColumnBase::rowChanged(qsizetype at) {
    rebind(at);
    place();
}

void KeyedColumnBase::rebind(qsizetype at) {
    Place& p = places_[std::size_t(at)];
    p.measured = false;
    if (!p.widget) return;
    const bool held = holds(p.widget, QApplication::focusWidget());
    bindRow(p.widget, at);
    // A control the record hid or disabled gave the focus up (focusNextPrevChild keeps it in the
    // row); should it have gone anywhere else, the row, or the list, takes it back.
    QWidget* now = QApplication::focusWidget();
    if (held && !holds(p.widget, now) && now != this) {
        const QList<QWidget*> stops = reachableStopsOf(p.widget);
        if (!stops.isEmpty()) stops.front()->setFocus(Qt::OtherFocusReason);
        else setFocus(Qt::OtherFocusReason);
    }
}

qsizetype KeyedColumnBase::focusedPlace() const {
    qsizetype place = -1;
    return partOf(QApplication::focusWidget(), &place) == Part::Row ? place : -1;
}

int KeyedColumnBase::measure(QWidget* widget) const {
    widget->ensurePolished();
    const int forWidth = widget->hasHeightForWidth() ? widget->heightForWidth(width_) : -1;
    return std::max(forWidth >= 0 ? forWidth : widget->sizeHint().height(), widget->minimumHeight());
}

void KeyedColumnBase::build(qsizetype at) {
    Place& p = places_[std::size_t(at)];
    QWidget* widget = nullptr;
    if (!spare_.empty()) {
        widget = spare_.back();
        spare_.pop_back();
    } else {
        widget = makeRowWidget();
        widget->setParent(canvas_);
        widget->installEventFilter(this);
        ++made_;
    }
    p.widget = widget;
    bindRow(widget, at);
    p.measured = false;
}

void KeyedColumnBase::release(qsizetype at) {
    QWidget* widget = std::exchange(places_[std::size_t(at)].widget, nullptr);
    widget->hide();
    if (int(spare_.size()) < options_.spareRows) {
        spare_.push_back(widget);
    } else {
        widget->removeEventFilter(this);
        widget->deleteLater();  // later: it may be the sender of the press that led here
    }
}

void KeyedColumnBase::layOut() {
    tops_.resize(places_.size() + 1);
    const int spacing = options_.spacing;
    int rowsHeight = 0;
    for (const Place& p : places_) rowsHeight += p.height + spacing;
    if (!places_.empty()) rowsHeight -= spacing;
    const int content = headerHeight_ + rowsHeight + footerHeight_;
    const int view = viewport()->height();
    lead_ = options_.anchor == Anchor::Bottom && content < view ? view - content : 0;
    int y = lead_ + headerHeight_;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        tops_[i] = y;
        y += places_[i].height + spacing;
    }
    tops_.back() = places_.empty() ? y : y - spacing;
    const QSize size(std::max(1, width_), std::max(1, lead_ + content));
    if (canvas_->size() != size) canvas_->resize(size);
}

void KeyedColumnBase::takeAnchor() {
    const QScrollBar* bar = verticalScrollBar();
    placedScroll_ = bar->value();
    atEnd_ = atEnd();
    anchorPlace_ = -1;
    // At the top of a top-anchored list the view stays at the top (rows coming above show).
    if (places_.empty() || tops_.size() != places_.size() + 1) return;
    if (options_.anchor == Anchor::Top && placedScroll_ == 0) return;
    const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, placedScroll_);
    anchorPlace_ = std::max<qsizetype>(0, qsizetype(after - tops_.begin()) - 1);
    anchorOffset_ = placedScroll_ - tops_[std::size_t(anchorPlace_)];
}

void KeyedColumnBase::keepAnchor() {
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar's range follows the canvas now, not on the layout's later turn.
    const int maximum = std::max(0, canvas_->height() - viewport()->height());
    if (bar->maximum() != maximum) bar->setRange(0, maximum);
    int want = bar->value();
    if (options_.anchor == Anchor::Bottom && atEnd_) {
        want = maximum;
    } else if (anchorPlace_ >= 0 && anchorPlace_ < count()) {
        want = tops_[std::size_t(anchorPlace_)] + anchorOffset_;
    } else if (options_.anchor == Anchor::Top && placedScroll_ == 0) {
        want = 0;
    }
    want = std::clamp(want, 0, maximum);
    if (want != bar->value()) bar->setValue(want);
}

void KeyedColumnBase::place() {
    if (placing_ || updating_) return;
    placing_ = true;
    const int width = std::max(1, viewport()->width());
    if (width != width_) {
        width_ = width;
        for (Place& p : places_) p.measured = false;
        headerHeight_ = footerHeight_ = -1;
    }
    // A scroll since the last placing: the view holds on to the row now at its top.
    if (verticalScrollBar()->value() != placedScroll_ && tops_.size() == places_.size() + 1) takeAnchor();
    if (headerHeight_ < 0) headerHeight_ = header_ ? measure(header_) : 0;
    if (footerHeight_ < 0) footerHeight_ = footer_ ? measure(footer_) : 0;

    int lastMeasured = kFirstGuess;
    for (const Place& p : places_)
        if (p.measured) lastMeasured = p.height;
    const qsizetype focused = focusedPlace();
    bool builtChanged = false;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < places_.size(); ++i) {
            Place& p = places_[i];
            if (p.measured || p.widget) continue;
            const int guess = guessHeight(qsizetype(i), width_);
            p.height = guess >= 0 ? guess : lastMeasured;
        }
        layOut();
        keepAnchor();
        // The rows in view and around it have widgets; the others let theirs go, the focused one
        // excepted (the keyboard stays on it wherever the view is).
        const int value = verticalScrollBar()->value();
        const int around = int(std::lround(viewport()->height() * options_.screensAround));
        const int top = value - around;
        const int bottom = value + viewport()->height() + around;
        for (std::size_t i = 0; i < places_.size(); ++i) {
            Place& p = places_[i];
            const bool wanted = options_.buildAll || (tops_[i] + p.height > top && tops_[i] < bottom);
            if (!wanted && p.widget && qsizetype(i) != focused) {
                release(qsizetype(i));
                builtChanged = true;
            } else if (wanted && !p.widget) {
                build(qsizetype(i));
                builtChanged = true;
            }
        }
        bool moved = false;
        for (std::size_t i = 0; i < places_.size(); ++i) {
            Place& p = places_[i];
            if (!p.widget || p.measured) continue;
            // Placed and shown before it is measured, so its style and layout are those it shows with.
            const QRect box(0, tops_[i], width_, std::max(1, p.height));
            if (p.widget->geometry() != box) p.widget->setGeometry(box);
            if (p.widget->isHidden()) p.widget->show();
            const int h = measure(p.widget);
            p.measured = true;
            lastMeasured = h;
            if (h != p.height) {
                p.height = h;
                moved = true;
            }
        }
        if (!moved) break;
    }
    layOut();
    keepAnchor();
    if (header_) header_->setGeometry(0, lead_, width_, headerHeight_);
    if (footer_) footer_->setGeometry(0, tops_.back(), width_, footerHeight_);
    for (std::size_t i = 0; i < places_.size(); ++i) {
        const Place& p = places_[i];
        if (!p.widget) continue;
        const QRect box(0, tops_[i], width_, p.height);
        if (p.widget->geometry() != box) p.widget->setGeometry(box);
        if (p.widget->isHidden()) p.widget->show();
    }
    takeAnchor();
    if (builtChanged || chained_.empty()) chainTabs();
    placing_ = false;
}

void KeyedColumnBase::placeSoon() {
    if (placeQueued_) return;
    placeQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            placeQueued_ = false;
            place();
        },
        Qt::QueuedConnection);
}

void KeyedColumnBase::chainTabs() {
    // Qt's own Tab chain passes the rows right after the list, in the order listed, so a Tab from
    // anywhere else never lands inside a row.
    std::vector<QPointer<QWidget>> order;
    for (QWidget* stop : stopsOf(header_)) order.emplace_back(stop);
    for (const Place& p : places_)
        for (QWidget* stop : stopsOf(p.widget)) order.emplace_back(stop);
    for (QWidget* stop : stopsOf(footer_)) order.emplace_back(stop);
    if (order == chained_) return;
    QWidget* previous = this;
    for (const QPointer<QWidget>& stop : order) {
        QWidget::setTabOrder(previous, stop);
        stop->installEventFilter(this);
        previous = stop;
    }
    chained_ = std::move(order);
}

QWidget* KeyedColumnBase::revealRow(qsizetype at) {
    if (at < 0 || at >= count()) return nullptr;
    QScrollBar* bar = verticalScrollBar();
    // A few passes: a row made is measured, which can move it.
    for (int pass = 0; pass < 4; ++pass) {
        place();
        const Place& p = places_[std::size_t(at)];
        const int top = tops_[std::size_t(at)];
        const int bottom = top + p.height;
        int want = bar->value();
        if (top < want || bottom - top > viewport()->height()) want = top;
        else if (bottom > want + viewport()->height()) want = bottom - viewport()->height();
        want = std::clamp(want, bar->minimum(), bar->maximum());
        if (want == bar->value() && p.widget && p.measured) break;
        bar->setValue(want);
    }
    return places_[std::size_t(at)].widget;
}

qsizetype KeyedColumnBase::firstRowEndingAfter(int y) const {
    if (places_.empty() || tops_.size() != places_.size() + 1) return -1;
    const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
    qsizetype row = std::max<qsizetype>(0, qsizetype(after - tops_.begin()) - 1);
    while (row < count() && tops_[std::size_t(row)] + places_[std::size_t(row)].height <= y) ++row;
    return row < count() ? row : -1;
}

qsizetype KeyedColumnBase::lastRowStartingBefore(int y) const {
    if (places_.empty() || tops_.size() != places_.size() + 1) return -1;
    const auto at = std::lower_bound(tops_.begin(), tops_.end() - 1, y);
    return qsizetype(at - tops_.begin()) - 1;
}

bool KeyedColumnBase::enterRowsFrom(qsizetype from, bool forward) {
    int passed = 0;
    for (qsizetype p = from; p >= 0 && p < count(); p += forward ? 1 : -1) {
        QWidget* widget = places_[std::size_t(p)].widget;
        const bool made = widget == nullptr;
        if (made && passed >= kRowsPassedOver) return false;
        if (made) widget = revealRow(p);
        const QList<QWidget*> stops = reachableStopsOf(widget);
        if (stops.isEmpty()) {
            if (made) ++passed;
            continue;
        }
        revealRow(p);
        focusStop(forward ? stops.front() : stops.back(), forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool KeyedColumnBase::enter(Part part, qsizetype from, bool forward) {
    // The parts in order: header, rows, footer; part and from name where to begin.
    const auto enterEnd = [this, forward](QWidget* end) {
        const QList<QWidget*> stops = reachableStopsOf(end);
        if (stops.isEmpty()) return false;
        focusStop(forward ? stops.front() : stops.back(), forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    };
    if (forward) {
        if (part == Part::Header && enterEnd(header_)) return true;
        if ((part == Part::Header || part == Part::Row) && enterRowsFrom(part == Part::Header ? 0 : from, true)) return true;
        return enterEnd(footer_);
    }
    if (part == Part::Footer && enterEnd(footer_)) return true;
    if ((part == Part::Footer || part == Part::Row) && enterRowsFrom(part == Part::Footer ? count() - 1 : from, false)) return true;
    return enterEnd(header_);
}

bool KeyedColumnBase::leave(bool forward) {
    // Out of the list, to the next control that takes Tab before or after it in the window's chain
    // (the rows are chained right after the list, so they are passed by).
    for (QWidget* w = forward ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) || w->window() != window() || !takesTab(w)) continue;
        focusStop(w, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool KeyedColumnBase::focusNextPrevChild(bool next) {
    QWidget* focus = QApplication::focusWidget();
    qsizetype place = -1;
    const Part part = partOf(focus, &place);
    if (part == Part::None) return QScrollArea::focusNextPrevChild(next);

    if (part == Part::List) {
        // The focus came to the list when its row went: Tab goes on from the row in its place.
        if (resumePlace_ >= 0) {
            const qsizetype from = std::exchange(resumePlace_, -1);
            if (enter(Part::Row, next ? from : from - 1, next)) return true;
        }
        return leave(next);
    }

    QWidget* holder = part == Part::Header ? header_.data() : part == Part::Footer ? footer_.data() : places_[std::size_t(place)].widget;
    const bool forced = !focus->isEnabled() || !focus->isVisible();
    if (forced) {
        // A control that is being hidden or disabled gives its focus up: it stays in the same part
        // (a row's record), or goes to the list, never on to another record's control.
        for (QWidget* stop : reachableStopsOf(holder)) {
            if (stop != focus && !stop->isAncestorOf(focus)) {
                focusStop(stop, Qt::OtherFocusReason);
                return true;
            }
        }
        if (part == Part::Row) resumePlace_ = place;
        setFocus(Qt::OtherFocusReason);
        return true;
    }

    const QList<QWidget*> stops = reachableStopsOf(holder);
    const qsizetype at = indexOfStop(stops, focus);
    if (at >= 0 && (next ? at + 1 < stops.size() : at > 0)) {
        focusStop(stops[next ? at + 1 : at - 1], next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    bool entered = false;
    switch (part) {
    case Part::Header: entered = next && enter(Part::Row, 0, true); break;
    case Part::Row: entered = enter(Part::Row, next ? place + 1 : place - 1, next); break;
    case Part::Footer: entered = !next && enter(Part::Row, count() - 1, false); break;
    default: break;
    }
    return entered || leave(next);
}

void KeyedColumnBase::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    // Tab into the list enters what shows; the list keeps the focus only while nothing there takes
    // it, and then scrolls by keys.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) enterFromView(event->reason() == Qt::TabFocusReason);
}

bool KeyedColumnBase::enterFromView(bool forward) {
    const int value = verticalScrollBar()->value();
    const int end = value + viewport()->height();
    const bool headerShows = header_ && lead_ + headerHeight_ > value;
    const bool footerShows = footer_ && !tops_.empty() && tops_.back() < end;
    if (forward) {
        if (headerShows && enter(Part::Header, 0, true)) return true;
        // The first row wholly in view (a row cut at the top would scroll).
        qsizetype first = firstRowEndingAfter(value);
        if (first >= 0 && tops_[std::size_t(first)] < value && first + 1 < count() && tops_[std::size_t(first) + 1] < end) ++first;
        if (first >= 0 && enter(Part::Row, first, true)) return true;
        return footerShows && enter(Part::Footer, 0, true);
    }
    if (footerShows && enter(Part::Footer, 0, false)) return true;
    qsizetype last = lastRowStartingBefore(end);
    if (last > 0 && tops_[std::size_t(last)] + places_[std::size_t(last)].height > end && tops_[std::size_t(last) - 1] >= value) --last;
    if (last >= 0 && enter(Part::Row, last, false)) return true;
    return headerShows && enter(Part::Header, 0, false);
}

void KeyedColumnBase::focusStop(QWidget* stop, Qt::FocusReason reason) {
    const bool was = std::exchange(movingFocus_, true);
    stop->setFocus(reason);
    movingFocus_ = was;
}

bool KeyedColumnBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && !movingFocus_) {
        // Qt's own chain brought Tab into a row from outside (Shift+Tab from after the list comes to
        // the last row made, below the view): what shows takes it instead.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        qsizetype at = -1;
        const bool fromOutside = !focused_ || (focused_ != this && !isAncestorOf(focused_));
        if (fromOutside && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
            partOf(static_cast<QWidget*>(watched), &at) == Part::Row) {
            // The control gave the focus on before it heard it came: it is not told it came.
            if (enterFromView(reason == Qt::TabFocusReason)) return true;
        }
    }
    // A row, the header or the footer whose content changed size is measured again.
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
        if (watched == header_) {
            headerHeight_ = -1;
            placeSoon();
        } else if (watched == footer_) {
            footerHeight_ = -1;
            placeSoon();
        } else {
            for (Place& p : places_) {
                if (p.widget != watched) continue;
                if (p.measured && measure(p.widget) != p.height) {
                    p.measured = false;
                    placeSoon();
                }
                break;
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void KeyedColumnBase::focusChanged(QWidget* now) {
    focused_ = now;
    if (placing_ || updating_) return;
    qsizetype place = -1;
    const Part part = partOf(now, &place);
    if (part == Part::None || part == Part::List) return;
    resumePlace_ = -1;
    if (tops_.size() != places_.size() + 1) return;
    // The control the keyboard came to shows, with its row where it fits.
    if (part == Part::Row) {
        const int top = tops_[std::size_t(place)];
        const int bottom = top + places_[std::size_t(place)].height;
        const int value = verticalScrollBar()->value();
        if (top < value || bottom > value + viewport()->height()) revealRow(place);
    } else {
        ensureWidgetVisible(now, 0, 0);
    }
}

void KeyedColumnBase::keyPressEvent(QKeyEvent* event) {
    // While the list itself has the focus, the keys that move through a page scroll it.
    QScrollBar* bar = verticalScrollBar();
    if (event->key() == Qt::Key_Home) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    }
    if (event->key() == Qt::Key_End) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void KeyedColumnBase::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    place();
}

void KeyedColumnBase::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    place();
}

}  // namespace kit::ui
