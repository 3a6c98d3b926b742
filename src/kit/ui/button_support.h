// What the kit's painted buttons share.
#pragma once

#include <QAbstractButton>
#include <QKeyEvent>
#include <QString>

namespace kit::ui::button_support {

// Painted buttons show their labels as they are: an "&" in a label from the service must not
// become a keyboard mnemonic (QAbstractButton would grab Alt+letter for it).
inline QString escape(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1StringView("&&"));
}

inline QString unescape(const QString& text) {
    QString out = text;
    return out.replace(QLatin1StringView("&&"), QLatin1StringView("&"));
}

// Enter presses a painted button as Space does (held keys press it once); true when handled.
inline bool clickOnEnter(QAbstractButton* button, QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if (!event->isAutoRepeat()) button->click();
    event->accept();
    return true;
}

}  // namespace kit::ui::button_support
