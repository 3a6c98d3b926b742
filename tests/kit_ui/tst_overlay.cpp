/*
 * Drives the kit's overlay layer through a Screen fixture and checks it from outside. Dialogs and
 * sheets shown from a page return a task that yields the answer, or an empty optional when
 * dismissed. Toasts and snack bars go through the host's message area, and gates lie above
 * everything. Most tests install a FakeClock first, so enter and exit animations move only when
 * the test advances it, and advance by 300 ms to let an entry finish before acting. Content is
 * watched through QPointer, and Screen::flushDeletes runs before checking it is gone.
 */
#include "accessible_tree.h"
#include "await.h"
#include "fake_clock.h"
#include "refusals.h"
#include "snapshot.h"
#include "test_registry.h"
#include "ui_fixture.h"

#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QPointer>
#include <QShortcut>
#include <QTest>

using kit::Modal;
using kit::Navigator;
using kit_ui_test::Page;
using kit_ui_test::Question;
using kit_ui_test::Screen;
using kit_ui_test::TestShell;

namespace {

// Which modal a row of questionsAnswerOrDismiss opens: Dialog through showDialog, Sheet through
// showSheet.
enum class Kind { Dialog, Sheet };
// What a page asks of the kit, and how it had left before it asked.
enum class Ask { Dialog, Sheet, Toast, SnackBar, Push, PushFullScreen, ReplaceItself };
// How the asking page left before a row of aPageThatHasLeftGetsNothing asks for something. All but
// Deleted leave the page alive and playing its exit, because the clock is not advanced.
enum class Gone { Popped, Replaced, ResetAway, ShellPopped, Deleted };
// How a row of questionsAnswerOrDismiss acts on the open modal. Scrim, Escape, Cancel, DragDown
// and Handle dismiss; Confirm answers. ShortDrag and ClickOnPanel must leave it open.
enum class Way { Scrim, Escape, Cancel, DragDown, Handle, Confirm, ShortDrag, ClickOnPanel };

// Wires a question's buttons the way real content does: Confirm answers 42, Cancel dismisses.
Question* wired(Question* q) {
    // The lambdas capture q itself and are connected with q as context, so the connections go when
    // q is deleted. Modal::of must find the modal wrapping q at click time, so a question is only
    // usable once shown.
    QObject::connect(q->confirm, &QPushButton::clicked, q, [q] { Modal::of(q)->answer(42); });
    QObject::connect(q->cancel, &QPushButton::clicked, q, [q] { Modal::of(q)->dismiss(); });
    return q;
}

// Sends the key to the window's QWindow, as a real key press would arrive, then drains the event
// queue so any handling the kit posts has run before the caller checks focus or results.
void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), k, mods);
    QCoreApplication::processEvents();
}

// Precondition: q is shown in a Dialog or a Sheet. Anything that is not a Dialog is cast to Sheet
// without a check. Returns the visible box (card or sheet panel) whose geometry the tests compare
// and click into.
QWidget* panelOf(Question* q) {
    auto* modal = Modal::of(q);
    if (auto* dialog = qobject_cast<kit::Dialog*>(modal)) return dialog->card();
    return static_cast<kit::Sheet*>(modal)->sheetPanel();
}

// Centre of w, in the coordinates of the widget `in`, which must be an ancestor of w for mapTo to
// work.
QPoint centreIn(QWidget* w, QWidget* in) { return w->mapTo(in, w->rect().center()); }

// True when w is the container itself or any widget below it; a null w gives false, so a failed
// childAt or an empty focus fails the check.
bool inside(const QWidget* container, const QWidget* w) { return w && (w == container || container->isAncestorOf(w)); }

// Text of the message now on screen, or an empty string when none shows, so timing checks can
// compare against QString().
QString barText(kit::OverlayHost* host) {
    auto* bar = host->messages()->current();
    return bar ? bar->text() : QString();
}

}  // namespace

// These registrations let QTest::addColumn and QFETCH carry the enums through QVariant; without
// them the _data tables do not compile.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Ask)
Q_DECLARE_METATYPE(Gone)
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(kit::MessageKind)

class OverlayTest : public QObject {
    Q_OBJECT
private slots:
    // Twelve rows. answer is the value the task must end with (-1 for an empty optional).
    // staysOpen marks actions that must not close the modal; those rows then press Confirm, which
    // is why their answer is 42.
    void questionsAnswerOrDismiss_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("answer");  // -1: none
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("dialog: click on the scrim") << Kind::Dialog << Way::Scrim << -1 << false;
        QTest::newRow("dialog: Esc") << Kind::Dialog << Way::Escape << -1 << false;
        QTest::newRow("dialog: its own cancel") << Kind::Dialog << Way::Cancel << -1 << false;
        QTest::newRow("dialog: confirm") << Kind::Dialog << Way::Confirm << 42 << false;
        QTest::newRow("dialog: click on the card") << Kind::Dialog << Way::ClickOnPanel << 42 << true;
        QTest::newRow("sheet: click above it") << Kind::Sheet << Way::Scrim << -1 << false;
        QTest::newRow("sheet: Esc") << Kind::Sheet << Way::Escape << -1 << false;
        QTest::newRow("sheet: dragged down") << Kind::Sheet << Way::DragDown << -1 << false;
        QTest::newRow("sheet: handle pressed by keyboard") << Kind::Sheet << Way::Handle << -1 << false;
        QTest::newRow("sheet: confirm") << Kind::Sheet << Way::Confirm << 42 << false;
        QTest::newRow("sheet: short drag springs back") << Kind::Sheet << Way::ShortDrag << 42 << true;
        QTest::newRow("sheet: click on the panel") << Kind::Sheet << Way::ClickOnPanel << 42 << true;
    }
    void questionsAnswerOrDismiss() {
        QFETCH(Kind, kind);
        QFETCH(Way, way);
        QFETCH(int, answer);
        QFETCH(bool, staysOpen);
        kit_test::FakeClock clock;
        Screen screen;
        auto* base = new Page(QStringLiteral("base"));
        screen.host()->resetTo(base);
        // QPointer so the end of the test can see the question being deleted after its exit.
        QPointer<Question> q = wired(new Question);
        auto task = kind == Kind::Dialog ? kit::showDialog<int>(base, q) : kit::showSheet<int>(base, q, 0.5);
        // Lets the entry animation finish, so `resting` is the final on-screen geometry rather
        // than a frame of the slide or fade.
        clock.advance(300);
        QWidget* panel = panelOf(q);
        const QRect resting = panel->geometry();

        switch (way) {
        case Way::Scrim:  // right over the page's button: the scrim takes the click
            kit_test::clickAt(screen.host(), centreIn(base->button, screen.host()));
            break;
        case Way::Escape: key(screen.window(), Qt::Key_Escape); break;
        case Way::Cancel: QVERIFY(kit_test::press(screen.window(), QStringLiteral("Cancel"))); break;
        case Way::Confirm: QVERIFY(kit_test::press(screen.window(), QStringLiteral("Confirm"))); break;
        // Drag starts 8 px below the panel's top edge at its middle and moves down by half the
        // panel's height. The ShortDrag row moves only a tenth, which must spring back to
        // `resting`.
        case Way::DragDown: kit_test::dragBy(panel, {panel->width() / 2, 8}, {0, panel->height() / 2}); break;
        case Way::ShortDrag: kit_test::dragBy(panel, {panel->width() / 2, 8}, {0, panel->height() / 10}); break;
        case Way::Handle:
            // The handle is reached by keyboard: focus it, then Space activates it like a button.
            static_cast<kit::Sheet*>(Modal::of(q))->dragHandle()->setFocus();
            key(screen.window(), Qt::Key_Space);
            break;
        // Six pixels in from the panel's left edge at half height, a spot that must count as the
        // panel and not as the scrim.
        case Way::ClickOnPanel: kit_test::clickAt(panel, {6, panel->height() / 2}); break;
        }
        clock.advance(300);
        // Holds for every row: clicks on the scrim or panel and keys given to the modal must not
        // reach the page's button.
        QCOMPARE(base->presses, 0);  // nothing reached the page
        if (staysOpen) {
            QVERIFY(!task.isReady());
            // After a short drag and 300 ms, the panel must be back exactly where it rested, not
            // left partway down.
            QCOMPARE(panel->geometry(), resting);
            QVERIFY(kit_test::press(screen.window(), QStringLiteral("Confirm")));
            clock.advance(300);
        }
        // await drives the task to its end. An empty optional means dismissed, so has_value must
        // match answer >= 0, e.g. Escape gives no value and Confirm gives 42.
        const std::optional<int> got = kit_test::await(std::move(task));
        QCOMPARE(got.has_value(), answer >= 0);
        if (got) QCOMPARE(*got, answer);
        // The modal never counted as a page: only the base page is left on the host.
        QCOMPARE(screen.host()->depth(), 1);
        Screen::flushDeletes();
        QVERIFY(q.isNull());  // the content goes once its exit has played
    }

    // The task resolves as soon as Confirm is clicked, while the dialog is still fading; the
    // content survives until the clock runs the exit and deletions are flushed.
    void answerComesBeforeTheExitEnds() {
        kit_test::FakeClock clock;
        Screen screen;
        auto* base = new Page(QStringLiteral("base"));
        screen.host()->resetTo(base);
        QPointer<Question> q = wired(new Question);
        auto task = kit::showDialog<int>(base, q);
        clock.advance(300);
        q->confirm->click();
        QCOMPARE(kit_test::await(std::move(task)).value_or(-1), 42);
        QVERIFY(q && q->isVisible());  // still fading out
        clock.advance(300);
        Screen::flushDeletes();
        QVERIFY(q.isNull());
    }

    // A widget outside any host, or no widget at all, has nowhere to show: both questions resolve
    // empty at once and showToast returns false.
    void nowhereToShowAnswersNone() {
        QWidget loose;
        QVERIFY(!kit_test::await(kit::showDialog<int>(&loose, new Question)).has_value());
        QVERIFY(!kit_test::await(kit::showSheet<int>(nullptr, new Question)).has_value());
        QVERIFY(!kit::showToast(&loose, QStringLiteral("Saved."), 2000));
    }

    // Whatever its code checked, a page that has left (still playing its exit, or deleted) gets
    // no question, message, page or replacement: the content is dropped, nothing shows, and a
    // debug build says which call was refused and where it was asked.
    void aPageThatHasLeftGetsNothing_data() {
        // Seven asks times five ways gives 35 rows, each named like "push on the root, popped" and
        // carrying the call name that the refusal line must quote.
        QTest::addColumn<Ask>("ask");
        QTest::addColumn<Gone>("gone");
        QTest::addColumn<QString>("call");
        const std::pair<Ask, const char*> asks[] = {{Ask::Dialog, "showDialog"}, {Ask::Sheet, "showSheet"},
                                                    {Ask::Toast, "showToast"},   {Ask::SnackBar, "showSnackBar"},
                                                    {Ask::Push, "push"},         {Ask::PushFullScreen, "push"},
                                                    {Ask::ReplaceItself, "replace"}};
        const std::pair<Gone, const char*> ways[] = {{Gone::Popped, "popped"},
                                                     {Gone::Replaced, "replaced"},
                                                     {Gone::ResetAway, "reset away"},
                                                     {Gone::ShellPopped, "its shell popped"},
                                                     {Gone::Deleted, "deleted"}};
        for (const auto& [ask, call] : asks) {
            for (const auto& [gone, how] : ways) {
                // Both push asks log as "push"; " on the root" keeps the PushFullScreen row names
                // apart from the Push ones.
                const char* where = ask == Ask::PushFullScreen ? " on the root" : "";
                QTest::addRow("%s%s, %s", call, where, how) << ask << gone << QString::fromLatin1(call);
            }
        }
    }
    // Builds root host, then a shell pushed on it with its own navigator holding "base" under
    // "form". The form's button is the `from` widget every ask is made from, after the form has
    // left in the row's way.
    void aPageThatHasLeftGetsNothing() {
        QFETCH(Ask, ask);
        QFETCH(Gone, gone);
        QFETCH(QString, call);
        kit_test::FakeClock clock;  // exits play only when the test moves it
        Screen screen;
        Navigator* root = screen.host();
        root->resetTo(new Page(QStringLiteral("home")));
        auto* shell = new TestShell;
        root->push(shell, kit::Transition::None);
        QPointer<Navigator> nav = shell->navigator();
        nav->resetTo(new Page(QStringLiteral("base")));
        QPointer<Page> page = new Page(QStringLiteral("form"));
        nav->push(page, kit::Transition::Slide);
        // Ends the form's slide in, so it is fully on top before it is made to leave.
        clock.advance(300);
        QPointer<QPushButton> from = page->button;

        switch (gone) {
        case Gone::Popped: QVERIFY(nav->pop()); break;
        case Gone::Replaced: nav->replace(page, new Page(QStringLiteral("instead"))); break;
        case Gone::ResetAway: nav->resetTo(new Page(QStringLiteral("fresh"))); break;
        case Gone::ShellPopped: QVERIFY(root->pop()); break;
        case Gone::Deleted: delete page; break;
        }
        // Only outright deletion clears `from`; the other four ways leave the page alive and
        // exiting, which is the case a plain null check would miss.
        QCOMPARE(from.isNull(), gone == Gone::Deleted);
        const int rootDepth = root->depth();
        // The navigator is guarded, so a null one is not dereferenced; depth 0 stands in when it
        // is null.
        const int navDepth = nav ? nav->depth() : 0;

        // Collects refusal lines in every build, so the message checks below also run in release
        // builds.
        kit_test::Refusals refusals;  // told in every build: a release build logs nothing
        QPointer<QWidget> content = new Question;
        bool none = true;
        switch (ask) {
        case Ask::Dialog: none = !kit_test::await(kit::showDialog<int>(from, content)).has_value(); break;
        case Ask::Sheet: none = !kit_test::await(kit::showSheet<int>(from, content)).has_value(); break;
        case Ask::Toast: none = !kit::showToast(from, QStringLiteral("Saved."), 2000); break;
        case Ask::SnackBar: none = !kit::showSnackBar(from, {.text = QStringLiteral("Sale held.")}); break;
        case Ask::Push: none = !kit_test::await(nav->push<int>(from, content)).has_value(); break;
        // Asks the root host for a full-screen push, from a page that lives inside the shell's
        // navigator.
        case Ask::PushFullScreen: none = !kit_test::await(root->push<int>(from, content)).has_value(); break;
        case Ask::ReplaceItself: none = !kit_test::await(nav->replace<int>(from, content)).has_value(); break;
        }
        QVERIFY(none);
        // The page is named "form" while alive; after deletion `from` is null, hence the "no
        // widget" alternative. The file and line check that the refusal points back at the ask in
        // this test.
        const QRegularExpression refused(QStringLiteral("^kit: %1 for (kit_ui_test::Page \"form\"|no widget) "
                                                        "refused: that page has left; asked at tst_overlay\\.cpp:\\d+ ")
                                             .arg(call));
        QCOMPARE(refusals.lines().size(), 1);
        QVERIFY2(refused.match(refusals.lines().constFirst()).hasMatch(), qPrintable(refusals.lines().constFirst()));
        // Toasts and snack bars never took the content, so the test deletes it itself. For every
        // other ask the refused call must already have deleted what it was given.
        if (ask == Ask::Toast || ask == Ask::SnackBar) delete content;
        QVERIFY(content.isNull());
        QCOMPARE(root->depth(), rootDepth);
        if (nav) QCOMPARE(nav->depth(), navDepth);
        // A refused toast or snack bar neither shows nor waits in the queue.
        QVERIFY(!screen.host()->messages()->current());
        QCOMPARE(screen.host()->messages()->waiting(), 0);
        clock.advance(300);
        Screen::flushDeletes();
        // The exiting form must still finish leaving and be deleted; the refused asks did not keep
        // it alive.
        QVERIFY(page.isNull());
    }

    // Runs without a FakeClock, so nothing here waits on an animation.
    void focusGoesInAndComesBack() {
        Screen screen;
        auto* base = new Page(QStringLiteral("base"));
        screen.host()->resetTo(base);
        base->button->setFocus();
        auto* q = wired(new Question);
        auto task = kit::showDialog<int>(base, q);
        // Showing the dialog moves focus into it straight away, to the question's field.
        QCOMPARE(QApplication::focusWidget(), q->field);

        // Tab and Shift+Tab go round inside the card only.
        const QList<QWidget*> forward{q->cancel, q->confirm, q->field, q->cancel};
        // Tab from the field visits cancel, confirm, field and cancel again, so the order wraps
        // within the card.
        for (QWidget* expected : forward) {
            key(screen.window(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // Backtab from cancel, the last one reached, wraps back to the field.
        key(screen.window(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), q->field);

        // Page code that grabs the focus under the dialog does not get it.
        base->button->setFocus();
        // The setFocus on the page's button is overruled and focus stays in the dialog.
        QCOMPARE(QApplication::focusWidget(), q->field);

        key(screen.window(), Qt::Key_Escape);
        QVERIFY(!kit_test::await(std::move(task)).has_value());
        // Dismissing puts focus back on the widget that had it when the dialog opened.
        QCOMPARE(QApplication::focusWidget(), base->button);
    }

    // The page's own shortcuts, one of them on Escape, must not fire while a sheet covers the
    // page, and must fire again once it is gone.
    void pageShortcutsWaitUnderAModal() {
        Screen screen;
        auto* base = new Page(QStringLiteral("base"));
        screen.host()->resetTo(base);
        int refreshes = 0;
        int backs = 0;
        auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), base);
        auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), base);
        connect(refresh, &QShortcut::activated, base, [&refreshes] { ++refreshes; });
        connect(back, &QShortcut::activated, base, [&backs] { ++backs; });
        base->button->setFocus();

        auto task = kit::showSheet<int>(base, wired(new Question));
        key(screen.window(), Qt::Key_F5);
        QCOMPARE(refreshes, 0);
        // Escape reaches the sheet and dismisses it, while the page's shortcut on the same key
        // stays silent.
        key(screen.window(), Qt::Key_Escape);  // the sheet's, not the page's
        QVERIFY(!kit_test::await(std::move(task)).has_value());
        QCOMPARE(backs, 0);
        key(screen.window(), Qt::Key_F5);
        QCOMPARE(refreshes, 1);
        key(screen.window(), Qt::Key_Escape);
        QCOMPARE(backs, 1);
    }

    // A sheet asked inside a shell is scoped to the shell's navigator; a dialog asked from that
    // sheet goes to the host and covers the whole window.
    void sheetStaysInTheShellAndDialogsGoAbove() {
        kit_test::FakeClock clock;
        Screen screen;
        auto* shell = new TestShell;
        screen.host()->resetTo(shell);
        auto* page = new Page(QStringLiteral("inner"));
        shell->navigator()->resetTo(page);
        auto* first = wired(new Question(QStringLiteral("Pick")));
        auto sheet = kit::showSheet<int>(page, first, 0.6);
        clock.advance(300);

        // The sheet and its scrim cover the shell's page area; the rail beside it stays usable.
        Modal* sheetLayer = Modal::of(first);
        // The sheet layer is a child of the shell's navigator and fills exactly its rect, so the
        // scrim stops at the navigator's edge.
        QCOMPARE(sheetLayer->parentWidget(), shell->navigator());
        QCOMPARE(sheetLayer->geometry(), shell->navigator()->rect());
        // Hit-testing the rail's centre still finds the rail, so nothing of the sheet lies over
        // it.
        QVERIFY(inside(shell->rail, screen.window()->childAt(centreIn(shell->rail, screen.window()))));
        QVERIFY(Navigator::isTopmost(shell->rail));
        QVERIFY(!Navigator::isTopmost(page->button));

        // A dialog asked from the sheet lies above it and above the whole window.
        auto* second = wired(new Question(QStringLiteral("Sure?")));
        // Asked from a widget inside the sheet; the dialog must still be placed on the host, above
        // the shell.
        auto dialog = kit::showDialog<int>(first->confirm, second);
        clock.advance(300);
        Modal* dialogLayer = Modal::of(second);
        QCOMPARE(dialogLayer->parentWidget(), static_cast<QWidget*>(screen.host()));
        const QPoint middle = centreIn(static_cast<kit::Dialog*>(dialogLayer)->card(), screen.window());
        QVERIFY(inside(dialogLayer, screen.window()->childAt(middle)));
        QVERIFY(!Navigator::isTopmost(first->field));
        QVERIFY(!Navigator::isTopmost(shell->rail));
        QVERIFY(Navigator::isTopmost(second->field));

        // "Confirm" is pressed where a user can reach it: in the dialog.
        QVERIFY(kit_test::press(screen.window(), QStringLiteral("Confirm")));
        QCOMPARE(kit_test::await(std::move(dialog)).value_or(-1), 42);
        // Answering the dialog leaves the sheet under it open and still waiting.
        QVERIFY(!sheet.isReady());
        QCOMPARE(QApplication::focusWidget(), first->field);  // where it was when the dialog came

        // The shell's page changing (a tab) takes its sheets with it: they answer none.
        shell->navigator()->resetTo(new Page(QStringLiteral("other tab")));
        QVERIFY(!kit_test::await(std::move(sheet)).has_value());
    }

    void gatesCoverEverything() {
        kit_test::FakeClock clock;
        Screen screen;
        auto* base = new Page(QStringLiteral("base"));
        screen.host()->resetTo(base);
        int refreshes = 0;
        connect(new QShortcut(QKeySequence(Qt::Key_F5), base), &QShortcut::activated, base, [&] { ++refreshes; });
        auto* q = wired(new Question);
        auto task = kit::showDialog<int>(base, q);
        clock.advance(300);
        QCOMPARE(QApplication::focusWidget(), q->field);

        auto* lock = new Page(QStringLiteral("lock"));
        // The focus proxy gives the lock page a focusable target, so showing the gate can move
        // focus into it.
        lock->setFocusProxy(lock->button);
        screen.host()->setGate(kit::Gate::Lock, lock);
        // Setting the gate takes focus from the dialog's field into the lock.
        QVERIFY(inside(lock, QApplication::focusWidget()));
        QVERIFY(!Navigator::isTopmost(q->confirm));
        QVERIFY(Navigator::isTopmost(lock->button));

        // Nothing under the lock can be used: not by mouse, Esc, Tab, shortcuts or code.
        kit_test::clickAt(screen.window(), centreIn(q->confirm, screen.window()));
        key(screen.window(), Qt::Key_Escape);
        key(screen.window(), Qt::Key_F5);
        clock.advance(300);
        QVERIFY(!task.isReady());
        QCOMPARE(refreshes, 0);
        for (int i = 0; i < 3; ++i) {
            key(screen.window(), Qt::Key_Tab);
            QVERIFY(inside(lock, QApplication::focusWidget()));
        }
        // Code asking for focus under the gate is overruled too.
        q->field->setFocus();
        QVERIFY(inside(lock, QApplication::focusWidget()));

        // The update gate lies above the lock.
        auto* update = new Page(QStringLiteral("update"));
        screen.host()->setGate(kit::Gate::Update, update);
        QCOMPARE(screen.host()->topGate(), static_cast<QWidget*>(update));
        QVERIFY(!Navigator::isTopmost(lock->button));
        // press finds a button by its text. The lock's button is pressed, but the update page lies
        // over it, so the update page's button gets the click and the lock's count stays 0.
        QVERIFY(kit_test::press(screen.window(), QStringLiteral("lock action")));
        QCOMPARE(lock->presses, 0);
        QCOMPARE(update->presses, 1);  // the same place on the update page took the click

        // Once the gates go, the dialog is where it was, with the focus.
        screen.host()->setGate(kit::Gate::Update, nullptr);
        screen.host()->setGate(kit::Gate::Lock, nullptr);
        QCOMPARE(QApplication::focusWidget(), q->field);
        key(screen.window(), Qt::Key_Escape);
        QVERIFY(!kit_test::await(std::move(task)).has_value());
    }

    // duration is in ms, matching the row names. Only the Error row must show the error colours
    // set in the test.
    void toastsLastTheirTime_data() {
        QTest::addColumn<kit::MessageKind>("kind");
        QTest::addColumn<int>("duration");
        QTest::newRow("plain, 2 s") << kit::MessageKind::Plain << 2000;
        QTest::newRow("error, 4 s") << kit::MessageKind::Error << 4000;
    }
    void toastsLastTheirTime() {
        QFETCH(kit::MessageKind, kind);
        QFETCH(int, duration);
        kit_test::FakeClock clock;
        Screen screen;
        auto* page = new Page(QStringLiteral("base"));
        screen.host()->resetTo(page);
        // A known Error background, so the pixel sampled below tells an Error toast from a Plain
        // one.
        const QColor error(0xB0, 0x00, 0x20);
        screen.host()->messages()->setColors(kit::MessageKind::Error, error, Qt::white);
        QVERIFY(kit::showToast(page->button, QStringLiteral("Saved."), duration, kind));
        clock.advance(200);
        auto* bar = screen.host()->messages()->current();
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Saved."));
        const QRect area = screen.host()->rect();
        // The bar's bottom lies within 80 px of the host's bottom, and its centre matches the
        // host's centre horizontally.
        QVERIFY(bar->geometry().bottom() > area.height() - 80);  // near the bottom
        QCOMPARE(bar->geometry().center().x(), area.center().x());
        // Samples three pixels in from the left at half height, over the bar's background rather
        // than its text.
        const QColor background = bar->grab().toImage().pixelColor(3, bar->height() / 2);
        QCOMPARE(background == error, kind == kit::MessageKind::Error);
        // A message leaves the page's button topmost and usable.
        QVERIFY(Navigator::isTopmost(page->button));  // a message blocks nothing

        // Traced for 2000: 200 + 1790 = 1990 ms, 10 ms before the time is up, and the text still
        // shows. At 2190 ms the bar has gone, exit included.
        clock.advance(duration - 210);
        QCOMPARE(barText(screen.host()), QStringLiteral("Saved."));
        clock.advance(200);
        QCOMPARE(barText(screen.host()), QString());
    }

    // Second is asked 500 ms into First's 2000. First leaves at once rather than finishing its
    // time, and Second's 4000 ms count from when it shows.
    void newToastCutsTheShowingOneShort() {
        kit_test::FakeClock clock;
        Screen screen;
        auto* page = new Page(QStringLiteral("base"));
        screen.host()->resetTo(page);
        kit::showToast(page, QStringLiteral("First"), 2000);
        clock.advance(500);
        kit::showToast(page, QStringLiteral("Second"), 4000, kit::MessageKind::Error);
        // Right after the ask, First is still on screen playing its exit.
        QCOMPARE(barText(screen.host()), QStringLiteral("First"));  // leaving
        clock.advance(160);
        QCOMPARE(barText(screen.host()), QStringLiteral("Second"));
        // Second shows by 660 ms. At 4560 ms it is 3900 ms into its time and still shown; by 4860
        // ms its time and exit are over.
        clock.advance(3900);
        QCOMPARE(barText(screen.host()), QStringLiteral("Second"));  // its full time from its start
        clock.advance(300);
        QCOMPARE(barText(screen.host()), QString());
    }

    // A toast asked while others wait cuts the showing message short but does not jump ahead of
    // messages already waiting.
    void waitingMessagesKeepTheirTurn() {
        kit_test::FakeClock clock;
        Screen screen;
        auto* page = new Page(QStringLiteral("base"));
        screen.host()->resetTo(page);
        kit::showSnackBar(page, {.text = QStringLiteral("One"), .durationMs = 4000});
        kit::showSnackBar(page, {.text = QStringLiteral("Two"), .durationMs = 4000});
        // One shows, so Two waits behind it.
        QCOMPARE(screen.host()->messages()->waiting(), 1);
        kit::showToast(page, QStringLiteral("Three"), 2000);  // cuts "One"; "Two" still goes first
        clock.advance(160);
        QCOMPARE(barText(screen.host()), QStringLiteral("Two"));
        // Two's 4000 ms plus the 160 ms change give 4320 ms in all, by which point Three has taken
        // over.
        clock.advance(4160);
        QCOMPARE(barText(screen.host()), QStringLiteral("Three"));
    }

    void snackBarAction() {
        kit_test::FakeClock clock;
        Screen screen;
        auto* page = new Page(QStringLiteral("base"));
        screen.host()->resetTo(page);
        int undone = 0;
        // Fields in order: text, duration, kind, action label, and the callback the action runs.
        kit::showSnackBar(page, {QStringLiteral("Sale held."), 4000, kit::MessageKind::Plain, QStringLiteral("Undo"),
                                 [&undone] { ++undone; }});
        clock.advance(200);
        QVERIFY(kit_test::press(screen.window(), QStringLiteral("Undo")));
        // Pressing the action runs the callback once, and the bar is gone within 200 ms.
        QCOMPARE(undone, 1);
        clock.advance(200);
        QCOMPARE(barText(screen.host()), QString());
    }

    // What covers a page takes it out of the accessibility tree until it is on top again: a page
    // pushed over it, a dialog, a sheet (inside a shell only the shell's page: its rail stays) and
    // a gate. What covers it is there.
    void coveredPagesLeaveTheAccessibilityTree_data() {
        QTest::addColumn<QString>("cover");
        QTest::newRow("page pushed over it") << QStringLiteral("page");
        QTest::newRow("dialog") << QStringLiteral("dialog");
        QTest::newRow("sheet") << QStringLiteral("sheet");
        QTest::newRow("sheet inside a shell") << QStringLiteral("shell sheet");
        QTest::newRow("lock gate") << QStringLiteral("lock");
        QTest::newRow("update gate") << QStringLiteral("update");
    }
    // Six rows. Each page's button is named "<name> action", so `shown` is the button the cover
    // must expose; for dialogs and sheets it is the question's Confirm.
    void coveredPagesLeaveTheAccessibilityTree() {
        QFETCH(QString, cover);
        kit_test::FakeClock clock;
        Screen screen;
        auto* base = new Page(QStringLiteral("base"));
        TestShell* shell = nullptr;
        // Only this row puts the base page inside a shell, so the rail's button can be checked to
        // stay exposed beside the sheet.
        if (cover == u"shell sheet") {
            shell = new TestShell;
            screen.host()->resetTo(shell);
            shell->navigator()->resetTo(base);
        } else {
            screen.host()->resetTo(base);
        }
        clock.advance(300);
        QVERIFY(kit_test::findAccessible(screen.window(), QAccessible::Button, QStringLiteral("base action")));

        QString shown = QStringLiteral("Confirm");
        // Holds the task only for the dialog and sheet rows; its being set later picks the dismiss
        // path.
        std::optional<QCoro::Task<std::optional<int>>> question;
        if (cover == u"page") {
            screen.host()->push(new Page(QStringLiteral("next")));
            shown = QStringLiteral("next action");
        } else if (cover == u"dialog") {
            question.emplace(kit::showDialog<int>(base, wired(new Question)));
        } else if (cover == u"sheet" || cover == u"shell sheet") {
            question.emplace(kit::showSheet<int>(base, wired(new Question), 0.5));
        } else {
            screen.host()->setGate(cover == u"lock" ? kit::Gate::Lock : kit::Gate::Update, new Page(cover));
            shown = cover + QStringLiteral(" action");
        }
        clock.advance(300);
        QVERIFY(kit_test::findAccessible(screen.window(), QAccessible::Button, shown));
        QVERIFY(!kit_test::findAccessible(screen.window(), QAccessible::Button, QStringLiteral("base action")));
        QVERIFY(!kit_test::findAccessible(screen.window(), QStringLiteral("base")));
        // The helper must find nothing of the covered page still exposed; an empty list is a pass.
        QCOMPARE(kit_test::exposedUnderCover(screen.window()), QStringList());
        if (shell) QVERIFY(kit_test::findAccessible(screen.window(), QAccessible::Button, QStringLiteral("Rail")));

        // Each cover is undone the way it was made. The question is found among the window's
        // children, since the task's content is not kept in a variable.
        if (cover == u"page") screen.host()->pop();
        else if (question) Modal::of(screen.window()->findChild<Question*>())->dismiss();
        else screen.host()->setGate(cover == u"lock" ? kit::Gate::Lock : kit::Gate::Update, nullptr);
        // 400, rather than 300, gives the exits time to end before deletions are flushed and the
        // base is checked as exposed again.
        clock.advance(400);
        Screen::flushDeletes();
        QVERIFY(kit_test::findAccessible(screen.window(), QAccessible::Button, QStringLiteral("base action")));
        QVERIFY(!kit_test::findAccessible(screen.window(), QAccessible::Button, shown));
    }

    // A sheet, a dialog over it and a toast are shown at once; their roles and names are read from
    // the widgets the kit builds around the content.
    void accessibleRolesAndNames() {
        kit_test::FakeClock clock;
        Screen screen;
        auto* page = new Page(QStringLiteral("base"));
        screen.host()->resetTo(page);
        auto* sheetContent = wired(new Question(QStringLiteral("Work in branch")));
        auto sheet = kit::showSheet<int>(page, sheetContent);
        auto* dialogContent = wired(new Question(QStringLiteral("Sign out?")));
        auto dialog = kit::showDialog<int>(page, dialogContent);
        kit::showToast(page, QStringLiteral("Saved."), 2000);
        clock.advance(300);

        auto role = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->role(); };
        auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
        QWidget* card = static_cast<kit::Dialog*>(Modal::of(dialogContent))->card();
        QCOMPARE(role(card), QAccessible::Dialog);
        // The card's accessible name comes from the question's title, passed to its constructor.
        QCOMPARE(name(card), QStringLiteral("Sign out?"));
        auto* sheetLayer = static_cast<kit::Sheet*>(Modal::of(sheetContent));
        QCOMPARE(role(sheetLayer->sheetPanel()), QAccessible::Dialog);
        QCOMPARE(name(sheetLayer->sheetPanel()), QStringLiteral("Work in branch"));
        QCOMPARE(role(sheetLayer->dragHandle()), QAccessible::Button);
        QCOMPARE(name(sheetLayer->dragHandle()), QStringLiteral("Close sheet"));
        QCOMPARE(role(screen.host()->messages()->current()), QAccessible::AlertMessage);
        QCOMPARE(name(screen.host()->messages()->current()), QStringLiteral("Saved."));

        // Both modals are dismissed and their tasks awaited, so neither is left pending when the
        // test ends.
        Modal::of(dialogContent)->dismiss();
        Modal::of(sheetContent)->dismiss();
        kit_test::await(std::move(dialog));
        kit_test::await(std::move(sheet));
    }
};

// Because OverlayTest declares Q_OBJECT inside this .cpp file, the moc output must be included
// here for its slots and meta-object to link.
MOXA_TEST(OverlayTest);
#include "tst_overlay.moc"
