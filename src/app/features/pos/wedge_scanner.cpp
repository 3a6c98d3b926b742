#include "app/features/pos/wedge_scanner.h"

#include "kit/nav/navigator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool takesTyping(const QWidget* widget) {
    return widget && (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
                      qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
                      widget->testAttribute(Qt::WA_InputMethodEnabled));
}

bool isEnterKey(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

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

WedgeScanner::WedgeScanner(QWidget* page, std::function<void(const QString&)> onCode, int gapMs)
    : QObject(page), page_(page), onCode_(std::move(onCode)), gapMs_(gapMs) {
    qApp->installEventFilter(this);
}

void WedgeScanner::takeScansIn(QLineEdit* field, QWidget* area) {
    field->setProperty(kTakesScans, true);
    if (area && area != field) area->setProperty(kScansToField, true);
}

WedgeScanner::~WedgeScanner() {
    // Keys typed just before the page went still belong to their fields.
    if (!held_.empty()) release();
}

bool WedgeScanner::listensFor(const QWidget* focus) const {
    if (!page_ || !page_->isVisible() || !kit::Navigator::isOpen(page_)) return false;
    if (accepts_ && !accepts_()) return false;
    if (!focus || focus == page_ || page_->isAncestorOf(focus)) return kit::Navigator::isTopmost(page_);
    kit::ModalLayer* layer = layerAround(focus);
    return layer && kit::Navigator::isTopmost(layer) && openedFromPage(layer, page_);
}

bool WedgeScanner::closeToBurst(ulong stamp) const {
    if (burst_.isEmpty()) return false;
    const qint64 gap = qint64(stamp) - qint64(lastStamp_);
    return gap >= 0 && gap <= gapMs_;
}

bool WedgeScanner::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || replaying_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A key goes to the window, then to the focus widget and up its parents: look once.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? watched != focus : !(watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())) return false;
    if (type == QEvent::ShortcutOverride) {
        // A shortcut on Enter (a question's default button) must not take the Enter of a scan.
        if (isEnterKey(key) && key->timestamp() != 0 && burst_.size() >= kShortestCode && closeToBurst(key->timestamp()) &&
            listensFor(focus)) {
            event->accept();
            return true;
        }
        return false;
    }
    if (key->isAutoRepeat()) return false;
    return onKeyPress(focus, key);
}

bool WedgeScanner::onKeyPress(QWidget* focus, QKeyEvent* key) {
    const ulong stamp = key->timestamp();
    if (stamp == 0 || !listensFor(focus)) {
        endBurst();
        return false;
    }
    const bool close = closeToBurst(stamp);
    if (isEnterKey(key)) {
        if (close && burst_.size() >= kShortestCode) {
            const QString code = burst_;
            QLineEdit* own = codeFieldFor(focus);
            takeBack();
            if (own) giveTo(own, code);
            else onCode_(code);
            return true;
        }
        endBurst();
        return false;
    }
    if (isModifierKey(key->key())) return false;  // Shift and the like come with the characters
    const QString text = key->text();
    if (text.size() != 1 || text.at(0).unicode() < 32) {
        endBurst();
        return false;
    }
    if (!close) {
        endBurst();
        startBurst(focus);
    }
    burst_ += text;
    lastStamp_ = stamp;
    if (!takesTyping(focus)) return false;  // a button or a tile types nothing: nothing to keep from it
    // A code starts with a digit: a letter that starts a burst is typing until proven otherwise.
    if (burst_.size() == 1 && !text.at(0).isDigit()) {
        reached_ = true;
        return false;
    }
    hold(focus, key);
    return true;
}

void WedgeScanner::startBurst(QWidget* focus) {
    burst_.clear();
    reached_ = false;
    field_ = qobject_cast<QLineEdit*>(focus);
    fieldText_ = field_ ? field_->text() : QString();
    fieldCursor_ = field_ ? field_->cursorPosition() : 0;
}

void WedgeScanner::hold(QWidget* focus, const QKeyEvent* key) {
    held_.push_back({focus, key->key(), int(key->modifiers()), key->text(), key->nativeScanCode(), key->nativeVirtualKey(),
                     key->nativeModifiers(), key->timestamp()});
    // Nothing more within the gap: it was typing, and the field gets what was held.
    releaseTimer_ = kit::singleShot(gapMs_, [this] { release(); });
}

void WedgeScanner::release() {
    releaseTimer_.stop();
    std::vector<HeldKey> keys;
    keys.swap(held_);
    replaying_ = true;
    for (const HeldKey& held : keys) {
        if (!held.target) continue;
        QKeyEvent press(QEvent::KeyPress, held.key, Qt::KeyboardModifiers(held.modifiers), held.scanCode, held.virtualKey,
                        held.nativeModifiers, held.text);
        press.setTimestamp(held.stamp);
        QCoreApplication::sendEvent(held.target, &press);
        if (held.target == field_) reached_ = true;
    }
    replaying_ = false;
}

void WedgeScanner::endBurst() {
    if (!held_.empty()) release();
    burst_.clear();
    reached_ = false;
    field_.clear();
}

void WedgeScanner::takeBack() {
    releaseTimer_.stop();
    held_.clear();
    if (reached_ && field_) {
        field_->setText(fieldText_);
        field_->setCursorPosition(fieldCursor_);
    }
    burst_.clear();
    reached_ = false;
    field_.clear();
}

void WedgeScanner::giveTo(QLineEdit* field, const QString& code) {
    field->setText(code);
    if (!field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
    // Its own Enter, as if the code alone had been typed into it (the Enter key itself went to no one).
    emit field->returnPressed();
}
