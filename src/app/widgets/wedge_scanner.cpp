#include "app/widgets/wedge_scanner.h"

#include "kit/nav/navigator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Enter, the keypad's Enter or Tab: what a scanner ends a code with.
bool endsCode(const QKeyEvent* key) {
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    return held == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab);
}

// The line edit that takes what is typed into focus, if it has one.
QLineEdit* lineOf(QWidget* focus) {
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return line;
    if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(focus)) return focus->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

QTextCursor cursorOf(QWidget* edit) {
    if (auto* rich = qobject_cast<QTextEdit*>(edit)) return rich->textCursor();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) return plain->textCursor();
    return {};
}

void setCursorOf(QWidget* edit, const QTextCursor& cursor) {
    if (auto* rich = qobject_cast<QTextEdit*>(edit)) rich->setTextCursor(cursor);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) plain->setTextCursor(cursor);
}

// A field that takes scans as its own input, and a part whose scans go to such a field inside it.
constexpr char kTakesScans[] = "moxaTakesScans";
constexpr char kScansToField[] = "moxaScansToField";

// The field that a scan made with the focus there is for, if any.
QLineEdit* codeFieldFor(QWidget* focus) {
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* field = qobject_cast<QLineEdit*>(w); field && field->property(kTakesScans).toBool()) return field;
        if (w->property(kScansToField).toBool()) {
            for (auto* field : w->findChildren<QLineEdit*>())
                if (field->property(kTakesScans).toBool()) return field;
        }
        if (w->isWindow()) break;
    }
    return nullptr;
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The question (dialog or sheet) that w is in, if any.
kit::ModalLayer* layerAround(const QWidget* w) {
    for (QWidget* p = const_cast<QWidget*>(w); p; p = p->parentWidget())
        if (auto* layer = qobject_cast<kit::ModalLayer*>(p)) return layer;
    return nullptr;
}

// Whether layer was opened from page, or from a question that was, and so on.
bool openedFromPage(const kit::ModalLayer* layer, const QWidget* page, int depth = 0) {
    if (!layer || depth > 8) return false;
    if (layer->openedFrom(page)) return true;
    const QWidget* window = layer->window();
    for (auto* other : window->findChildren<kit::ModalLayer*>())
        if (other != layer && layer->openedFrom(other) && openedFromPage(other, page, depth + 1)) return true;
    return false;
}

}  // namespace

WedgeScanner::WedgeScanner(QWidget* page, std::function<void(const QString&)> onCode)
    : QObject(page), page_(page), onCode_(std::move(onCode)) {
    qApp->installEventFilter(this);
}

void WedgeScanner::takeScansIn(QLineEdit* field, QWidget* area) {
    field->setProperty(kTakesScans, true);
    if (area && area != field) area->setProperty(kScansToField, true);
}

bool WedgeScanner::listensFor(const QWidget* focus) const {
    if (!page_ || !page_->isVisible() || !kit::Navigator::isOpen(page_)) return false;
    if (accepts_ && !accepts_()) return false;
    if (!focus || focus == page_ || page_->isAncestorOf(focus)) return kit::Navigator::isTopmost(page_);
    kit::ModalLayer* layer = layerAround(focus);
    return layer && kit::Navigator::isTopmost(layer) && openedFromPage(layer, page_);
}

bool WedgeScanner::quick(ulong stamp) const {
    if (!stamped_) return false;
    const qint64 gap = qint64(stamp) - qint64(lastStamp_);
    return gap >= 0 && gap <= kGapMs;
}

bool WedgeScanner::endsScan(ulong stamp) const { return runMayScan_ && run_.size() >= kShortestCode && quick(stamp); }

bool WedgeScanner::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A key goes to the window, then to the focus widget and up its parents: look once.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? watched != focus : !(watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())) return false;
    if (type == QEvent::ShortcutOverride) {
        // A shortcut on Enter (a question's default button) must not take the Enter of a scan.
        if (endsCode(key) && key->timestamp() != 0 && !key->isAutoRepeat() && endsScan(key->timestamp()) && listensFor(focus)) {
            event->accept();
            return true;
        }
        return false;
    }
    return onKeyPress(focus, key);
}

bool WedgeScanner::onKeyPress(QWidget* focus, QKeyEvent* key) {
    const ulong stamp = key->timestamp();
    if (stamp == 0 || !listensFor(focus)) {
        reset();
        stamped_ = false;
        return false;
    }
    if (isModifierKey(key->key())) return false;  // Shift and the like come with the characters
    const bool wentBack = stamped_ && stamp < lastStamp_;
    const bool close = quick(stamp);
    const bool scan = endsCode(key) && !key->isAutoRepeat() && endsScan(stamp);
    stamped_ = true;
    lastStamp_ = stamp;
    if (scan) {
        const QString code = run_;
        QLineEdit* own = codeFieldFor(focus);
        takeBack();
        reset();
        if (own) giveTo(own, code);
        else onCode_(code);
        return true;
    }
    const QString text = key->text();
    const bool printable = text.size() == 1 && text.at(0).unicode() >= 32 &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!printable || key->isAutoRepeat()) {
        reset();  // a held key, an Enter or Tab that made no scan, a key that types nothing
        return false;
    }
    if (!close || run_.isEmpty()) {
        // A new run. Where the stamps went back inside a run, what follows may be the rest of a code.
        runMayScan_ = !(wentBack && !run_.isEmpty());
        run_.clear();
        if (runMayScan_) remember(focus);
    }
    run_ += text;
    return false;  // the focused control shows it at once
}

void WedgeScanner::reset() {
    run_.clear();
    runMayScan_ = true;
    before_ = {};
}

void WedgeScanner::remember(QWidget* focus) {
    before_ = {};
    if (QLineEdit* line = lineOf(focus)) {
        before_.line = line;
        before_.text = line->text();
        before_.cursor = line->cursorPosition();
        before_.selectionStart = line->selectionStart();
        before_.selectionLength = line->selectionLength();
    } else if (auto* combo = qobject_cast<QComboBox*>(focus)) {
        // A plain combo box jumps to the entry that typed letters name.
        before_.list = combo;
        before_.index = combo->currentIndex();
    } else if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
        const QTextCursor cursor = cursorOf(focus);
        before_.document = focus;
        before_.anchor = cursor.anchor();
        before_.position = cursor.position();
        before_.selected = cursor.selection();
    }
}

void WedgeScanner::takeBack() {
    if (QLineEdit* line = before_.line) {
        if (line->text() != before_.text) line->setText(before_.text);
        if (before_.selectionLength > 0) {
            // The selection keeps its direction: the cursor at its start or at its end.
            const int end = before_.selectionStart + before_.selectionLength;
            if (before_.cursor == before_.selectionStart) line->setSelection(end, -before_.selectionLength);
            else line->setSelection(before_.selectionStart, before_.selectionLength);
        } else {
            line->setCursorPosition(before_.cursor);
        }
    } else if (QComboBox* list = before_.list) {
        if (list->currentIndex() != before_.index) list->setCurrentIndex(before_.index);
    } else if (QWidget* edit = before_.document) {
        // The run only typed at the cursor: what lies from where it began to the cursor now is
        // what it typed, in place of what was selected then.
        QTextCursor cursor = cursorOf(edit);
        const int from = std::min(before_.anchor, before_.position);
        const int to = cursor.position();
        if (to > from) {
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            if (before_.selected.isEmpty()) cursor.removeSelectedText();
            else cursor.insertFragment(before_.selected);
        }
        cursor.setPosition(before_.anchor);
        cursor.setPosition(before_.position, QTextCursor::KeepAnchor);
        setCursorOf(edit, cursor);
    }
    before_ = {};
}

void WedgeScanner::giveTo(QLineEdit* field, const QString& code) {
    field->setText(code);
    if (!field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
    // Its own Enter, as if the code alone had been typed into it (the Enter key itself went to no one).
    emit field->returnPressed();
}
