// Painted buttons show their labels as they are: an "&" in a label from the service must not
// become a keyboard mnemonic (QAbstractButton would grab Alt+letter for it).
#pragma once

#include <QString>

namespace kit::ui::mnemonic {

inline QString escape(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1StringView("&&"));
}

inline QString unescape(const QString& text) {
    QString out = text;
    return out.replace(QLatin1StringView("&&"), QLatin1StringView("&"));
}

}  // namespace kit::ui::mnemonic
