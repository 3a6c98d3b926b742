/*
 * Sends key presses through the window as a keyboard does: each key moves a running time stamp on,
 * is first offered to the focused widget's shortcuts and, only when none takes it, goes to the
 * window as a press and a release.
 */
#include "scanner_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

// qt_sendShortcutOverrideEvent, what QTest uses too: a ShortcutOverride to the focus, then the window's shortcuts.
#include <QTest>

namespace kit_test {

namespace {

int keyOf(QChar c) {
    // Digits and letters become their Qt key codes ('b' gives Key_A + 1, which is Key_B); any
    // other character uses its Unicode value as the key.
    if (c.isDigit()) return Qt::Key_0 + (c.unicode() - u'0');
    if (c.isLetter()) return Qt::Key_A + (c.toUpper().unicode() - u'A');
    return c.unicode();
}

}  // namespace

void ScannerKeys::key(int key, const QString& text, int afterMs) {
    stamp_ += ulong(afterMs);
    QWidget* top = window_->window();
    QObject* focus = QApplication::focusWidget();
    if (!focus) focus = top;
    if (qt_sendShortcutOverrideEvent(focus, stamp_, key, Qt::NoModifier, text)) return;  // a shortcut took it
    QObject* receiver = top->windowHandle() ? static_cast<QObject*>(top->windowHandle()) : static_cast<QObject*>(top);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    press.setTimestamp(stamp_);
    QCoreApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    release.setTimestamp(stamp_ + 1);
    QCoreApplication::sendEvent(receiver, &release);
}

void ScannerKeys::character(QChar c, int afterMs) { key(keyOf(c), QString(c), afterMs); }

void ScannerKeys::scan(const QString& code, int gapMs, const std::function<void()>& between) {
    for (qsizetype i = 0; i < code.size(); ++i) {
        // The first key comes five typing gaps (1000 ms) after the key before, so the code stands
        // apart from earlier keys however small gapMs is.
        character(code.at(i), i == 0 ? kTypingGapMs * 5 : gapMs);
        if (between) between();
    }
    enter(gapMs);
}

void ScannerKeys::type(const QString& text, int gapMs) {
    for (const QChar c : text) character(c, gapMs);
}

}  // namespace kit_test
