// A stack of page widgets. Covered pages stay alive (hidden, their timers running); a page that
// leaves the stack is deleted once its exit has played. Whoever pushes a page may await its answer.
//
// A page's coroutine acts only while the page is open, and a page closes itself by identity:
//
//   auto shown = kit::pageGuard(this);             // before the first co_await
//   const auto answer = co_await api->post(...);
//   if (!shown) co_return;                         // popped, replaced, reset away, leaving or deleted
//   kit::Navigator::close(this, true);             // this page and what it opened above it
//
// Every call that opens something names the page it acts for (push(this, page), replace(this,
// page), showDialog(this, ...)); for a page that has left it does nothing, whatever the page's
// code checked, and a debug build logs it with the place it was asked from.
#pragma once

#include "kit/nav/answer.h"
#include "kit/nav/tween.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <vector>

namespace kit {

enum class Transition {
    None,   // the page appears at once (pages inside a shell, the router's go)
    Slide,  // the page slides in from the right and out to the right
};

// A layer pushed over the top page without hiding it: a dialog or a sheet. It plays its own
// entrance and exit and says where the keyboard focus goes when it is on top.
class ModalLayer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void enter() {}
    // Plays the exit, then calls done (which deletes the layer).
    virtual void leave(std::function<void()> done) { done(); }
    virtual void takeFocus() { setFocus(Qt::OtherFocusReason); }

    // The widget that asked the question: when a page around it closes, the layer closes with it,
    // whichever navigator the layer is on (a dialog sits on the root one).
    void setOpener(const QWidget* opener);
    // Whether page was open around the opener when the opener was set.
    bool openedFrom(const QWidget* page) const;

private:
    std::vector<QPointer<QWidget>> openerPages_;  // the entries around the opener, innermost first
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Pushes a page on behalf of from (a widget of the page that asks; the navigator takes
    // ownership of page) and answers what it is closed with: the value given to pop/close, or
    // none. The push happens at once, whether or not the answer is awaited. A ModalLayer keeps the
    // pages below it visible. Once from's page has left (or from is null), page is deleted and
    // answers none.
    template <typename R>
    QCoro::Task<std::optional<R>> push(const QWidget* from, QWidget* page, Transition transition = Transition::Slide,
                                       std::source_location where = std::source_location::current()) {
        return detail::awaitAnswer<R>(pushFor(from, page, transition, where));
    }
    // The same for a page whose answer does not matter: completes when it is closed.
    QCoro::Task<> push(const QWidget* from, QWidget* page, Transition transition = Transition::Slide,
                       std::source_location where = std::source_location::current()) {
        return detail::awaitClosed(pushFor(from, page, transition, where));
    }
    // A push on the navigator's own behalf (its owner, the router, tests): refused once the
    // navigator itself is no longer open. Page code names itself as above.
    template <typename R>
    QCoro::Task<std::optional<R>> push(QWidget* page, Transition transition = Transition::Slide,
                                       std::source_location where = std::source_location::current()) {
        return detail::awaitAnswer<R>(pushFor(this, page, transition, where));
    }
    QCoro::Task<> push(QWidget* page, Transition transition = Transition::Slide,
                       std::source_location where = std::source_location::current()) {
        return detail::awaitClosed(pushFor(this, page, transition, where));
    }

    // Puts page in place of the entry that holds old (a page replaces itself: replace(this, page)),
    // closing what lies above it and what it opened elsewhere first (those and old answer none).
    // When old's page has left, or is not on this stack, page is deleted and answers none.
    template <typename R>
    QCoro::Task<std::optional<R>> replace(const QWidget* old, QWidget* page, Transition transition = Transition::Slide,
                                          std::source_location where = std::source_location::current()) {
        return detail::awaitAnswer<R>(replaceHolder(old, page, transition, where));
    }
    QCoro::Task<> replace(const QWidget* old, QWidget* page, Transition transition = Transition::Slide,
                          std::source_location where = std::source_location::current()) {
        return detail::awaitClosed(replaceHolder(old, page, transition, where));
    }

    // Makes page the only one, without animation; every page removed answers none.
    void resetTo(QWidget* page);

    // Closes the top entry (a page or a modal layer) with a result or none. The last page is never
    // popped: false then. For the back action of the top page only: anything else closes by identity.
    bool pop() { return finishTop(std::nullopt); }
    template <typename T>
    bool pop(T result) {
        return finishTop(std::any(std::move(result)));
    }
    // Closes the entry that holds w (w itself, or the page or layer around it) together with every
    // entry above it and the layers opened from it elsewhere; that entry answers result, the others
    // none. False, and nothing closes, when w is in no open entry of this navigator, or when that
    // entry is the navigator's only page (as pop keeps it).
    bool closePage(const QWidget* w) { return finish(w, std::nullopt); }
    template <typename T>
    bool closePage(const QWidget* w, T result) {
        return finish(w, std::any(std::move(result)));
    }
    // The same in the navigator around w: how a page closes itself (kit::Navigator::close(this, true)).
    static bool close(const QWidget* w) { return closeIn(w, std::nullopt); }
    template <typename T>
    static bool close(const QWidget* w, T result) {
        return closeIn(w, std::any(std::move(result)));
    }
    using QWidget::close;

    QWidget* top() const;
    int depth() const { return int(entries_.size()); }
    QList<QWidget*> pages() const;  // bottom first
    bool contains(const QWidget* page) const;

    // The nearest navigator whose stack holds w (w itself excluded).
    static Navigator* of(const QWidget* w);
    // The outermost navigator around w: the place for full-screen pages and dialogs.
    static Navigator* rootOf(const QWidget* w);
    // True when nothing lies over w: in every navigator around it, w is inside the top entry,
    // and no gate of the window covers it.
    static bool isTopmost(const QWidget* w);
    // True while w exists and the page holding it is open: in every navigator around w, the entry
    // on w's way up is still on the stack (not popped, replaced, reset away or playing its exit).
    // Covered pages are open. A widget in no navigator is open as long as it exists.
    static bool isOpen(const QWidget* w);

signals:
    // The stack changed (push, pop, replace, reset).
    void stackChanged();

protected:
    // Whether input may reach a direct child of this navigator: the top entry only. Subclasses
    // that hold more than pages (the overlay host) widen or narrow this.
    virtual bool admitsInput(const QWidget* child) const;
    // Keeps what a subclass draws above the pages on top after a push.
    virtual void raiseOverlays() {}
    // Whether a direct child counts as open: an entry of the stack. Subclasses that hold more than
    // pages (the overlay host's gates) widen this.
    virtual bool holdsOpen(const QWidget* child) const;
    // Gives the keyboard focus to the top entry (or a sheet open inside it), unless covered.
    void focusTop();
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class Router;  // pushes the pages it builds and awaits them for its callers
    struct Entry {
        QPointer<QWidget> widget;
        QWidget* raw = nullptr;  // identity, also once the widget is being destroyed
        std::shared_ptr<detail::AnswerState> answer;
        Transition transition = Transition::None;
        bool modal = false;
        QPointer<QWidget> focusBefore;  // where the focus was when this entry came on top
        QMetaObject::Connection destroyed;
        std::unique_ptr<Tween> tween;   // its entrance
        std::function<void()> afterEntrance;
    };
    // A widget playing its exit (or waiting under its replacement); deleted when that ends.
    struct Leaving {
        QPointer<QWidget> widget;
        std::unique_ptr<Tween> tween;
    };

    std::shared_ptr<detail::AnswerState> pushFor(const QWidget* from, QWidget* page, Transition transition,
                                                 const std::source_location& where);
    std::shared_ptr<detail::AnswerState> pushEntry(QWidget* page, Transition transition);
    std::shared_ptr<detail::AnswerState> replaceEntry(QWidget* page, Transition transition);
    std::shared_ptr<detail::AnswerState> pushInternal(QWidget* page, Transition transition, QWidget* focusBefore,
                                                      std::function<void()> afterEntrance);
    std::shared_ptr<detail::AnswerState> replaceHolder(const QWidget* old, QWidget* page, Transition transition,
                                                       const std::source_location& where);
    bool finishTop(std::optional<std::any> result);
    bool finish(const QWidget* w, std::optional<std::any> result);
    static bool closeIn(const QWidget* w, std::optional<std::any> result);
    // Closes the entry at index and what lies above it; the entry answers result, the others none.
    void closeFrom(std::size_t index, std::optional<std::any> result);
    // Closes the layers of the navigators around this one that were opened from page.
    void closeOpenedFrom(const QWidget* page);
    // The index of the entry that is w or holds it, or -1.
    int holderIndex(const QWidget* w) const;
    // Whether every navigator around w says yes to the child on w's way up.
    static bool allTheWayUp(const QWidget* w, bool (Navigator::*rule)(const QWidget*) const);
    std::unique_ptr<Entry> makeEntry(QWidget* page, Transition transition);
    Entry* addEntry(QWidget* page, Transition transition);  // on top, shown
    std::unique_ptr<Entry> takeEntry(std::size_t index);
    void playExit(std::unique_ptr<Entry> entry);
    Leaving* addLeaving(QWidget* widget);
    void endLeaving(Leaving* leaving);
    void dispose(QWidget* widget);
    void updateVisibility();
    void onDestroyed(QObject* object);
    int indexOf(const QWidget* widget) const;

    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Leaving>> leaving_;
};

// The guard of a page's coroutine (or of one of a widget inside a page): take it before the first
// co_await and test it after every one. It turns false for good once the page has been popped,
// replaced or reset away (already while its exit plays) or deleted; a covered page stays shown.
// Objects that are not pages keep kit::aliveGuard.
class PageGuard {
public:
    explicit PageGuard(const QWidget* w) : widget_(const_cast<QWidget*>(w)) {}
    explicit operator bool() const { return Navigator::isOpen(widget_.data()); }
    QWidget* get() const { return widget_.data(); }

private:
    QPointer<QWidget> widget_;
};

inline PageGuard pageGuard(const QWidget* w) { return PageGuard(w); }

// Whether a call may act for from: true while from's page is open (what kit::pageGuard tests).
// Otherwise (a page that has left, or no widget at all) false, and a debug build logs what was
// refused (what), for which page, and where it was asked. The kit's calls that open something
// use it; so do helpers that open what the kit does not draw (a system dialog) or send requests
// on behalf of a page.
bool mayActFor(const QWidget* from, const char* what, std::source_location where = std::source_location::current());

// Hears every refusal of mayActFor in every build (a release build logs none): what was refused
// and the line a debug build logs for it. Tests count them (tests/support/gui/refusals.h). One
// observer at a time; an empty one removes it. GUI thread only.
using RefusalObserver = std::function<void(const char* what, const QString& line)>;
void setRefusalObserver(RefusalObserver observer);

}  // namespace kit
