/*
 * Keeps a stack of page widgets per navigator, each held in an Entry with its answer, its entrance
 * tween and the focus to return to. Pushes go through addEntry and an optional slide; every
 * removal goes through takeEntry, after which the widget is either disposed at once or moved to
 * leaving_ until its exit has played. Most closing paths update visibility and emit stackChanged
 * before completing answers, and they close layers opened from the removed pages last, rechecking
 * that the navigator still exists. isTopmost and isOpen walk a widget's ancestors and ask each
 * navigator about the child directly under it.
 */
#include "kit/nav/navigator.h"

#include "kit/nav/nav_accessibility.h"

#include <QApplication>
#include <QDebug>
#include <QResizeEvent>

#include <algorithm>
#include <string_view>
#include <utility>

namespace kit {
namespace {

// Slide durations in milliseconds: the entrance over a covered page, then the exit.
constexpr int kPageEnterMs = 250;
constexpr int kExitMs = 200;

// The page around w: w itself or the ancestor that a navigator holds (or held, while it leaves).
const QWidget* pageAround(const QWidget* w) {
    // Stops at the first widget whose parent is any Navigator, without checking that navigator's
    // stack, so a leaving page is found too; a null w, or one with no navigator above, comes back
    // as is.
    for (const QWidget* child = w; child; child = child->parentWidget())
        if (qobject_cast<const Navigator*>(child->parentWidget())) return child;
    return w;
}

std::string_view sourceFileName(std::string_view path) {
    // Keeps what follows the last slash or backslash, e.g. "src/kit/nav/navigator.cpp" gives
    // "navigator.cpp"; a path with neither comes back whole.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    detail::installNavigatorAccessibility();
    // Every push, pop, replace and reset emits stackChanged, so each one also refreshes what
    // assistive technology is told.
    connect(this, &Navigator::stackChanged, this, [this] { detail::exposedChildrenChanged(this); });
}

Navigator::~Navigator() {
    // Children are deleted by ~QWidget after this body: stop listening to them first.
    std::vector<std::shared_ptr<detail::AnswerState>> answers;
    // Without the disconnect, each child deleted later would reach onDestroyed and takeEntry on a
    // navigator already being torn down.
    for (auto& entry : entries_) {
        disconnect(entry->destroyed);
        answers.push_back(entry->answer);
    }
    entries_.clear();
    leaving_.clear();
    // Completed only once both lists are empty, so anything that runs on completion finds no
    // entries here.
    for (auto& answer : answers) answer->complete(std::nullopt);
}

std::unique_ptr<Navigator::Entry> Navigator::makeEntry(QWidget* page, Transition transition) {
    auto entry = std::make_unique<Entry>();
    entry->widget = page;
    // raw keeps the identity for onDestroyed, where the QPointer may already read null; the
    // connection is kept so takeEntry can cut it.
    entry->raw = page;
    entry->answer = std::make_shared<detail::AnswerState>();
    entry->transition = transition;
    entry->modal = qobject_cast<ModalLayer*>(page) != nullptr;
    entry->destroyed = connect(page, &QObject::destroyed, this, &Navigator::onDestroyed);
    return entry;
}

Navigator::Entry* Navigator::addEntry(QWidget* page, Transition transition) {
    entries_.push_back(makeEntry(page, transition));
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    page->raise();
    // The page is raised first and overlays after it, so a subclass's overlays stay above every
    // pushed page.
    raiseOverlays();
    return entries_.back().get();
}

std::shared_ptr<detail::AnswerState> Navigator::pushFor(const QWidget* from, QWidget* page, Transition transition,
                                                      const std::source_location& where) {
    if (!mayActFor(from, "push", where)) {
        // A refused page is deleted because ownership was handed over; a page already on this
        // stack is left alone.
        if (page && !contains(page)) delete page;
        return detail::noAnswer();
    }
    return pushEntry(page, transition);
}

std::shared_ptr<detail::AnswerState> Navigator::pushEntry(QWidget* page, Transition transition) {
    // The current focus widget becomes the entry's focusBefore, where closeFrom tries to send the
    // focus back.
    return pushInternal(page, transition, QApplication::focusWidget(), {});
}

std::shared_ptr<detail::AnswerState> Navigator::pushInternal(QWidget* page, Transition transition,
                                                             QWidget* focusBefore,
                                                             std::function<void()> afterEntrance) {
    // A page that is this navigator or one of its ancestors would make a parent cycle;
    // afterEntrance still runs so a replace ends the page waiting under it.
    if (!page || contains(page) || page == this || page->isAncestorOf(this)) {
        if (afterEntrance) afterEntrance();
        return detail::noAnswer();
    }
    // Only a page that covers another slides: the first page of a stack appears at once.
    const bool covers = !entries_.empty();
    Entry* entry = addEntry(page, transition);
    entry->focusBefore = focusBefore;

    if (entry->modal) {
        auto* layer = static_cast<ModalLayer*>(page);
        layer->enter();
        if (isTopmost(layer)) layer->takeFocus();
        // A modal layer plays its own entrance, so what follows the entrance runs at once.
        if (afterEntrance) afterEntrance();
    } else {
        if (isTopmost(page)) page->setFocus(Qt::OtherFocusReason);
        // Zero width leaves nowhere to slide from. With width 400, p = 0.25 moves the page to x =
        // 300 and p = 1 to x = 0.
        if (transition == Transition::Slide && covers && width() > 0) {
            entry->afterEntrance = std::move(afterEntrance);
            entry->tween = std::make_unique<Tween>();
            page->move(width(), 0);
            QPointer<QWidget> guard(page);
            entry->tween->start(
                kPageEnterMs,
                [this, guard](double p) {
                    if (guard) guard->move(int((1.0 - p) * width()), 0);
                },
                [this, entry] {
                    // During the slide the entering entry does not hide those below it; once done,
                    // updateVisibility hides them, and exchange makes afterEntrance run at most
                    // once even if takeEntry reaches it too.
                    updateVisibility();
                    if (auto after = std::exchange(entry->afterEntrance, nullptr)) after();
                });
        } else if (afterEntrance) {
            afterEntrance();
        }
    }
    updateVisibility();
    emit stackChanged();
    return entry->answer;
}

std::shared_ptr<detail::AnswerState> Navigator::replaceEntry(QWidget* page, Transition transition) {
    // An empty stack or an unusable page falls back to a push, which refuses the page itself.
    if (entries_.empty() || !page || contains(page)) return pushEntry(page, transition);
    auto old = takeEntry(entries_.size() - 1);
    // The replaced page stays under the new one until the entrance has played.
    Leaving* under = old->widget ? addLeaving(old->widget) : nullptr;
    QPointer<Navigator> self(this);
    // The new entry takes over the old entry's focusBefore, and the old page is disposed only when
    // the entrance ends or is cut short.
    auto answer = pushInternal(page, transition, old->focusBefore, [self, under] {
        if (self && under) self->endLeaving(under);
    });
    old->answer->complete(std::nullopt);
    if (QWidget* widget = old->widget) closeOpenedFrom(widget);
    return answer;
}

std::shared_ptr<detail::AnswerState> Navigator::replaceHolder(const QWidget* old, QWidget* page, Transition transition,
                                                            const std::source_location& where) {
    // A refusal and an old widget held by no entry both end here with -1.
    const int index = mayActFor(old, "replace", where) ? holderIndex(old) : -1;
    if (index < 0 || !page || contains(page)) {
        if (page && !contains(page)) delete page;
        return detail::noAnswer();
    }
    std::vector<std::shared_ptr<detail::AnswerState>> answers;
    std::vector<QPointer<QWidget>> dropped;
    // Everything above the holder is disposed at once, leaving the holder on top for replaceEntry.
    // With four entries and index 1, entries 3 and 2 go, then 1 is replaced.
    while (entries_.size() > std::size_t(index) + 1) {
        auto entry = takeEntry(entries_.size() - 1);
        answers.push_back(entry->answer);
        dropped.push_back(entry->widget);
        if (entry->widget) dispose(entry->widget);
    }
    auto answer = replaceEntry(page, transition);
    // Completions and closing layers may delete widgets or this navigator, so both are rechecked
    // through QPointers.
    for (auto& closed : answers) closed->complete(std::nullopt);
    QPointer<Navigator> self(this);
    for (const auto& widget : dropped)
        if (self && widget) closeOpenedFrom(widget);
    return answer;
}

void Navigator::resetTo(QWidget* page) {
    if (!page || page == this || page->isAncestorOf(this)) return;
    const QWidget* focused = QApplication::focusWidget();
    std::vector<std::shared_ptr<detail::AnswerState>> answers;
    std::vector<QPointer<QWidget>> removed;
    // Walks from the top down so erasing does not shift the indexes still to visit; an entry for
    // page itself is kept where it is.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i]->raw == page) continue;
        auto entry = takeEntry(i);
        answers.push_back(entry->answer);
        removed.push_back(entry->widget);
        if (entry->widget) dispose(entry->widget);
    }
    // Only when page was not already on the stack is it added, without animation.
    if (entries_.empty()) addEntry(page, Transition::None);
    updateVisibility();
    // Take the focus only where it was ours (or nobody's): a dialog above keeps it.
    if (!focused || isAncestorOf(focused) || !focused->isVisible()) focusTop();
    emit stackChanged();
    for (auto& answer : answers) answer->complete(std::nullopt);
    QPointer<Navigator> self(this);
    for (const auto& widget : removed)
        if (self && widget) closeOpenedFrom(widget);
}

bool Navigator::finishTop(std::optional<std::any> result) {
    if (entries_.empty()) return false;
    const auto& top = entries_.back();
    // A modal layer may close even alone on the stack; a single plain page never does.
    if (!top->modal && entries_.size() == 1) return false;
    closeFrom(entries_.size() - 1, std::move(result));
    return true;
}

bool Navigator::finish(const QWidget* w, std::optional<std::any> result) {
    const int index = holderIndex(w);
    if (index < 0) return false;
    // The last page stays, as with pop: the navigator would be left empty.
    if (index == 0 && !entries_.front()->modal) return false;
    closeFrom(std::size_t(index), std::move(result));
    return true;
}

bool Navigator::closeIn(const QWidget* w, std::optional<std::any> result) {
    // of(w) is the nearest navigator around w; with none, nothing closes.
    Navigator* nav = of(w);
    return nav && nav->finish(w, std::move(result));
}

void Navigator::closeFrom(std::size_t index, std::optional<std::any> result) {
    // What lies above goes at once; the entry itself plays its exit over the page it uncovers.
    std::vector<std::unique_ptr<Entry>> above;
    while (entries_.size() > index + 1) above.push_back(takeEntry(entries_.size() - 1));
    auto entry = takeEntry(index);
    // Visibility and the stack are updated before choosing the focus, so isTopmost already judges
    // without the closing entry.
    updateVisibility();
    QWidget* page = entry->widget;
    QWidget* back = entry->focusBefore;
    // The focus returns to focusBefore only when it is neither the closing page nor inside it and
    // nothing covers it; otherwise the new top takes it.
    if (back && page && back != page && !page->isAncestorOf(back) && isTopmost(back))
        back->setFocus(Qt::OtherFocusReason);
    else
        focusTop();

    std::vector<std::shared_ptr<detail::AnswerState>> answers;
    std::vector<QPointer<QWidget>> closed;
    for (auto& covering : above) {
        answers.push_back(covering->answer);
        closed.push_back(covering->widget);
        if (covering->widget) dispose(covering->widget);
    }
    // The entry's own widget is listed too, so layers opened from it elsewhere close with it.
    closed.push_back(entry->widget);
    auto answer = entry->answer;
    playExit(std::move(entry));
    emit stackChanged();
    for (auto& covering : answers) covering->complete(std::nullopt);
    // The entries above answer none first, then the closed entry answers result.
    answer->complete(std::move(result));
    QPointer<Navigator> self(this);
    for (const auto& widget : closed)
        if (self && widget) closeOpenedFrom(widget);
}

void Navigator::closeOpenedFrom(const QWidget* page) {
    // Walks outward from the navigator around this one; in each, closing from the lowest matching
    // layer also closes every entry above it, and the loop stops because the indexes have shifted.
    for (QPointer<Navigator> nav = of(this); nav; nav = of(nav)) {
        for (std::size_t i = 0; i < nav->entries_.size(); ++i) {
            const auto& entry = nav->entries_[i];
            auto* layer = entry->modal ? static_cast<ModalLayer*>(entry->widget.data()) : nullptr;
            if (layer && layer->openedFrom(page)) {
                nav->closeFrom(i, std::nullopt);
                break;
            }
        }
    }
}

int Navigator::holderIndex(const QWidget* w) const {
    // First w as an entry itself, then the ancestor of w that is a direct child of this navigator;
    // that child may be a leaving widget, which gives -1.
    if (const int index = indexOf(w); index >= 0) return index;
    for (const QWidget* child = w; child; child = child->parentWidget())
        if (child->parentWidget() == this) return indexOf(child);
    return -1;
}

std::unique_ptr<Navigator::Entry> Navigator::takeEntry(std::size_t index) {
    auto entry = std::move(entries_[index]);
    // The entry is off the stack before any callback runs, so afterEntrance sees the stack without
    // it.
    entries_.erase(entries_.begin() + std::ptrdiff_t(index));
    disconnect(entry->destroyed);
    // Cut an entrance short, but still do what was to follow it.
    if (entry->tween) entry->tween->stop();
    if (auto after = std::exchange(entry->afterEntrance, nullptr)) after();
    return entry;
}

Navigator::Leaving* Navigator::addLeaving(QWidget* widget) {
    // A leaving widget ignores the mouse, so clicks during its exit go to what lies beneath it.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto leaving = std::make_unique<Leaving>();
    leaving->widget = widget;
    Leaving* raw = leaving.get();
    leaving_.push_back(std::move(leaving));
    return raw;
}

void Navigator::endLeaving(Leaving* leaving) {
    auto it = std::find_if(leaving_.begin(), leaving_.end(), [leaving](const auto& l) { return l.get() == leaving; });
    // An entry already ended, or cleared by the destructor, is ignored, so a second call does
    // nothing.
    if (it == leaving_.end()) return;
    // Copied first because erasing destroys the Leaving that holds it.
    QPointer<QWidget> widget = (*it)->widget;
    leaving_.erase(it);  // may destroy the tween that calls this: Tween allows that from its done
    if (widget) dispose(widget);
}

void Navigator::playExit(std::unique_ptr<Entry> entry) {
    QWidget* widget = entry->widget;
    if (!widget) return;
    Leaving* leaving = addLeaving(widget);
    if (entry->modal) {
        QPointer<Navigator> self(this);
        static_cast<ModalLayer*>(widget)->leave([self, leaving] {
            if (self) self->endLeaving(leaving);
        });
        return;
    }
    // Without a slide, or with no width, the widget is disposed at once.
    if (entry->transition != Transition::Slide || width() <= 0) {
        endLeaving(leaving);
        return;
    }
    leaving->tween = std::make_unique<Tween>();
    // The exit starts from the current x, which may be mid-entrance: with startX 100 and width
    // 400, p = 0.5 places it at 250.
    const int startX = widget->x();
    QPointer<QWidget> guard(widget);
    leaving->tween->start(
        kExitMs,
        [this, guard, startX](double p) {
            if (guard) guard->move(startX + int(p * (width() - startX)), 0);
        },
        [this, leaving] { endLeaving(leaving); });
}

void Navigator::dispose(QWidget* widget) {
    // Gone for assistive technology before it is deleted: hidden (announced as such) and out of
    // what the navigator exposes, so a reader never reaches into a page that is about to go.
    widget->hide();
    detail::exposedChildrenChanged(this);
    widget->deleteLater();
}

void Navigator::updateVisibility() {
    bool visible = true;
    // From the top down, entries stay visible until the first plain page that is not sliding in;
    // every entry below that is hidden. For [A, B, dialog] the dialog and B show and A hides;
    // while B slides in, A shows too.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        const auto& entry = entries_[i];
        if (entry->widget && entry->widget->isVisibleTo(this) != visible) entry->widget->setVisible(visible);
        const bool entering = entry->tween && entry->tween->isRunning();
        if (!entry->modal && !entering) visible = false;
    }
}

void Navigator::onDestroyed(QObject* object) {
    // Deleted by someone else while on the stack: it answers none.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->raw != object) continue;
        const bool wasTop = i + 1 == entries_.size();
        auto entry = takeEntry(i);
        updateVisibility();
        if (wasTop) focusTop();
        emit stackChanged();
        entry->answer->complete(std::nullopt);
        return;
    }
}

void Navigator::focusTop() {
    QWidget* t = top();
    // A covered navigator leaves the focus where it is, for example with a dialog open on an outer
    // navigator.
    if (!t || !isTopmost(t)) return;
    if (auto* layer = qobject_cast<ModalLayer*>(t)) {
        layer->takeFocus();
        return;
    }
    // A sheet open in a navigator inside the page (a shell's) is where the keyboard belongs.
    for (auto* inner : t->findChildren<Navigator*>())
        if (auto* layer = qobject_cast<ModalLayer*>(inner->top()); layer && isTopmost(layer)) {
            layer->takeFocus();
            return;
        }
    t->setFocus(Qt::OtherFocusReason);
}

QWidget* Navigator::top() const { return entries_.empty() ? nullptr : entries_.back()->widget.data(); }

QList<QWidget*> Navigator::pages() const {
    QList<QWidget*> list;
    for (const auto& entry : entries_)
        if (entry->widget) list.push_back(entry->widget);
    return list;
}

bool Navigator::contains(const QWidget* page) const { return indexOf(page) >= 0; }

int Navigator::indexOf(const QWidget* widget) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->raw == widget) return int(i);
    return -1;
}

// leaving_ is not consulted, so a page playing its exit is no longer open.
bool Navigator::holdsOpen(const QWidget* child) const { return indexOf(child) >= 0; }

bool Navigator::admitsInput(const QWidget* child) const {
    // The top entry admits input; a covered entry or a leaving widget does not; any other direct
    // child does.
    if (!entries_.empty() && entries_.back()->raw == child) return true;
    if (indexOf(child) >= 0) return false;
    for (const auto& leaving : leaving_)
        if (leaving->widget == child) return false;
    return true;
}

Navigator* Navigator::of(const QWidget* w) {
    // Starts at the parent, so w itself is never the answer; the nearest navigator ancestor is
    // returned without checking its stack.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(p)) return nav;
    return nullptr;
}

Navigator* Navigator::rootOf(const QWidget* w) {
    Navigator* found = nullptr;
    for (QWidget* p = const_cast<QWidget*>(w); p; p = p->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(p)) found = nav;
    return found;
}

bool Navigator::allTheWayUp(const QWidget* w, bool (Navigator::*rule)(const QWidget*) const) {
    if (!w) return false;
    const QWidget* child = w;
    // Each navigator ancestor is asked about the child directly under it: for w in page P of
    // navigator N, in page Q of navigator R, N judges P and R judges Q. A null w is false; no
    // navigator above means true.
    for (const QWidget* p = w->parentWidget(); p; child = p, p = p->parentWidget())
        if (auto* nav = qobject_cast<const Navigator*>(p); nav && !(nav->*rule)(child)) return false;
    return true;
}

bool Navigator::isTopmost(const QWidget* w) { return allTheWayUp(w, &Navigator::admitsInput); }

bool Navigator::isOpen(const QWidget* w) { return allTheWayUp(w, &Navigator::holdsOpen); }

namespace {
RefusalObserver& refusalObserver() {
    // One observer for the process, created on first use.
    static RefusalObserver observer;
    return observer;
}
}  // namespace

void setRefusalObserver(RefusalObserver observer) { refusalObserver() = std::move(observer); }

bool mayActFor(const QWidget* from, const char* what, std::source_location where) {
    // A null from is always refused.
    if (from && Navigator::isOpen(from)) return true;
#ifdef NDEBUG
    // Nothing to log and nobody listening: a refusal costs nothing more.
    if (!refusalObserver()) return false;
#endif
    QString page = QStringLiteral("no widget");
    if (const QWidget* around = pageAround(from)) {
        page = QString::fromLatin1(around->metaObject()->className());
        if (!around->objectName().isEmpty()) page += QStringLiteral(" \"%1\"").arg(around->objectName());
    }
    const std::string_view file = sourceFileName(where.file_name());
    const QString line = QStringLiteral("kit: %1 for %2 refused: that page has left; asked at %3:%4 in %5")
                             .arg(QString::fromLatin1(what), page, QString::fromUtf8(file.data(), qsizetype(file.size())),
                                  QString::number(where.line()), QString::fromUtf8(where.function_name()));
#ifndef NDEBUG
    qWarning().noquote() << line;
#endif
    // The observer hears refusals in every build; only a debug build also writes the line to the
    // log.
    if (refusalObserver()) refusalObserver()(what, line);
    return false;
}

void ModalLayer::setOpener(const QWidget* opener) {
    openerPages_.clear();
    // Records every ancestor, innermost first, that its parent navigator holds on its stack; a
    // leaving page is not recorded.
    for (const QWidget* child = opener; child; child = child->parentWidget())
        if (auto* nav = qobject_cast<const Navigator*>(child->parentWidget()); nav && nav->contains(child))
            openerPages_.emplace_back(const_cast<QWidget*>(child));
}

bool ModalLayer::openedFrom(const QWidget* page) const {
    // A recorded page already deleted reads null and no longer matches; a null page never matches.
    return page && std::any_of(openerPages_.begin(), openerPages_.end(),
                               [page](const QPointer<QWidget>& p) { return p.data() == page; });
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const auto& entry : entries_) {
        if (!entry->widget) continue;
        // A page sliding in keeps the x its tween gives it and only gets the new size; settled
        // pages fill the navigator, and leaving widgets are only resized.
        if (entry->tween && entry->tween->isRunning()) entry->widget->resize(size());
        else entry->widget->setGeometry(rect());
    }
    for (const auto& leaving : leaving_)
        if (leaving->widget) leaving->widget->resize(size());
}

}  // namespace kit
