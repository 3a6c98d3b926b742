/*
 * Drives the main window through scripted steps, in test builds. start() splits MOXA_TEST_STEPS
 * into lines and makes a Runner, which is deleted with the window. Polling every 25 ms begins only
 * once the window emits shown. On each tick, turn() tries the current step: tryStep finds shown,
 * enabled widgets by their text, accessible name or accessible interface name, and clicks, focuses
 * or sends keys to them. A step that succeeds is reported, and the next one gets a fresh time
 * limit; one still unmet past the limit reports the visible labels and closes the window.
 */
#include "test_steps.h"

#if defined(MOXA_TEST_HOOKS)

#include "host_window.h"
#include "program_end.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// The limit applies to each step, not to the whole run, because waited restarts after every
// success.
constexpr int kStepLimitMs = 30000;
constexpr int kPollMs = 25;

// Only labels and buttons have a text here; for any other widget, named() relies on the accessible
// names.
QString textOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

// Its name as assistive technology reads it (the application's own interfaces name its painted
// controls), else its text.
bool named(QWidget* widget, const QString& text) {
    // Checked in order: the widget's own text, its accessibleName, then the name its accessible
    // interface reports.
    if (textOf(widget) == text || widget->accessibleName() == text) return true;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face && face->text(QAccessible::Name) == text;
}

// Button requires a QAbstractButton, and Focusable requires a widget that accepts focus by click.
enum class Kind { Any, Button, Focusable };

// A shown, enabled widget under root named (or reading) text, of that kind.
QWidget* findShown(QWidget* root, const QString& text, Kind kind) {
    // findChildren searches every descendant but not root itself; among duplicates, the first in
    // its order wins.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled()) continue;
        if (kind == Kind::Button && !qobject_cast<QAbstractButton*>(widget)) continue;
        // StrongFocus and ClickFocus pass this test; TabFocus or NoFocus alone do not.
        if (kind == Kind::Focusable && !(widget->focusPolicy() & Qt::ClickFocus)) continue;
        if (named(widget, text)) return widget;
    }
    return nullptr;
}

// A shown list's row named (or reading) text, as a screen reader hears it; made current.
QAbstractItemView* currentRowNamed(QWidget* root, const QString& text) {
    // Only the top-level rows of column 0 under each view's root index are searched, so nested
    // rows are never found.
    for (auto* view : root->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->isEnabled() || !view->model()) continue;
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            if (index.data(Qt::AccessibleTextRole).toString() != text && index.data(Qt::DisplayRole).toString() != text)
                continue;
            // The row is made current so that the Return sent by tryStep acts on it.
            view->setCurrentIndex(index);
            return view;
        }
    }
    return nullptr;
}

void say(const QString& line) {
    std::fprintf(stderr, "moxalune-test: %s\n", qPrintable(line));
    // Flushed so the test sees each line at once, even if the process is ended right after.
    std::fflush(stderr);
}

// The QPointers let turn() find out that the window has gone, rather than touch a deleted one.
struct Runner {
    QPointer<HostWindow> window;
    QPointer<ProgramEnd> programEnd;
    QStringList steps;
    int next = 0;
    QElapsedTimer waited;
    QTimer poll;

    // True once the step is done.
    bool tryStep(const QString& step) {
        // The verb is the text before the first space, and the argument is everything after it. So
        // "press Save all" gives the verb "press" and the argument "Save all".
        const QString verb = step.section(u' ', 0, 0);
        const QString argument = step.section(u' ', 1);
        if (verb == u"press") {
            if (auto* button = qobject_cast<QAbstractButton*>(findShown(window, argument, Kind::Button))) {
                button->click();
                return true;
            }
            // A list's row is pressed as by keys: made current, then Return.
            QAbstractItemView* list = currentRowNamed(window, argument);
            if (!list) return false;
            list->setFocus(Qt::OtherFocusReason);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(list, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(list, &release);
            return true;
        }
        // Succeeds as soon as any shown, enabled widget carries the text; a disabled one is never
        // found.
        if (verb == u"wait") return findShown(window, argument, Kind::Any) != nullptr;
        if (verb == u"focus") {
            QWidget* field = findShown(window, argument, Kind::Focusable);
            if (!field) return false;
            field->setFocus(Qt::OtherFocusReason);
            // Done only once the focus has really landed there; otherwise the step is tried again
            // on the next tick.
            return QApplication::focusWidget() == field;
        }
        if (verb == u"type") {
            QWidget* focus = QApplication::focusWidget();
            // With no focused widget, the step waits, and the whole text is typed only once one
            // exists.
            if (!focus) return false;
            for (const QChar c : argument) {
                // Qt's key codes of letters, digits and signs are their upper-case characters.
                const int key = c.toUpper().unicode();
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
                QApplication::sendEvent(focus, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
                QApplication::sendEvent(focus, &release);
            }
            // All characters are sent in one tick without checking whether the control took them.
            return true;
        }
        if (verb == u"close") {
            window->close();
            // The cover is looked for right after close() returns, so only a cover shown during
            // the close counts.
            say(QStringLiteral("cover=%1").arg(findShown(window, QStringLiteral("Saving…"), Kind::Any) ? 1 : 0));
            return true;
        }
        if (verb == u"signal") {
            // On Windows "HUP" maps to nothing and falls through to 0.
            const int number = argument == u"TERM"  ? SIGTERM
                               : argument == u"INT" ? SIGINT
#if !defined(_WIN32)
                               : argument == u"HUP" ? SIGHUP
#endif
                                                    : 0;
            if (number == 0) {
                say(QStringLiteral("unknown signal: ") + argument);
                // An unknown signal is reported but counts as done, so the run goes on.
                return true;
            }
            // On Linux the handler ProgramEnd installs turns this into a byte that the event loop
            // reads on a later turn.
            std::raise(number);
            return true;
        }
        if (verb == u"session-end") {
            if (programEnd) programEnd->sessionEnding();
            return true;
        }
        // An unknown verb is reported and skipped rather than failing the run.
        say(QStringLiteral("unknown step: ") + step);
        return true;
    }

    void turn() {
        if (!window) return;
        // After the last step polling stops but the window stays open; a step such as close has to
        // end the run.
        if (next >= steps.size()) {
            poll.stop();
            return;
        }
        const QString step = steps[next];
        if (tryStep(step)) {
            say(step);
            ++next;
            waited.restart();
            return;
        }
        // Every unmet step is retried on each tick until it succeeds or this limit passes.
        if (waited.elapsed() > kStepLimitMs) {
            // What shows instead, to tell why.
            QStringList shown;
            for (auto* label : window->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty()) shown << label->text();
            say(QStringLiteral("step failed: ") + step + QStringLiteral(" (showing: ") + shown.join(QStringLiteral(" | ")) + u')');
            poll.stop();
            // A failed step ends the run through the window's ordinary closing.
            window->close();
        }
    }
};

}  // namespace

namespace test_steps {

bool start(HostWindow& window, ProgramEnd& programEnd) {
    const QString text = qEnvironmentVariable("MOXA_TEST_STEPS");
    // main then arms the timed test exit instead.
    if (text.isEmpty()) return false;
    // The process id comes first, so the test can send signals to this process.
    say(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
    auto* runner = new Runner;
    runner->window = &window;
    runner->programEnd = &programEnd;
    // Reports each end asked by a signal or the session, with whether the cover showed right after
    // the save was handed over.
    QObject::connect(&programEnd, &ProgramEnd::endAsked, &window, [&window](const QString& what) {
        say(what + QStringLiteral(" cover=%1").arg(findShown(&window, QStringLiteral("Saving…"), Kind::Any) ? 1 : 0));
    });
    // Blank lines are dropped, so they never count as unknown steps.
    runner->steps = text.split(u'\n', Qt::SkipEmptyParts);
    QObject::connect(&window, &QObject::destroyed, [runner] { delete runner; });
    // Both the time limit and polling start only once the window has been shown maximized.
    QObject::connect(&window, &HostWindow::shown, &window, [runner] {
        runner->waited.start();
        QObject::connect(&runner->poll, &QTimer::timeout, [runner] { runner->turn(); });
        runner->poll.start(kPollMs);
    });
    return true;
}

// An unset variable or an unreadable file changes nothing; the certificates go into the default
// configuration used by later TLS connections.
void trustTestAuthority() {
    const QString path = qEnvironmentVariable("MOXA_TEST_TRUST_CA");
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(trusted);
}

}  // namespace test_steps

#else

namespace test_steps {
// Without MOXA_TEST_HOOKS no steps run, and main arms no test exit either.
bool start(HostWindow&, ProgramEnd&) { return false; }
void trustTestAuthority() {}
}  // namespace test_steps

#endif
