/*
 * Builds an ESC/POS byte stream for a receipt in one growing buffer. text() compares each line's
 * style with the one it last sent and emits only the commands that differ. initialise() resets the
 * printer and the remembered style together, so they agree before the first line.
 */
#include "app/pos/escpos.h"

namespace escpos {

void Generator::initialise() {
    bytes_.append("\x1B\x40", 2);
    current_ = kPlain;
}

void Generator::text(const QString& line, LineStyle style) {
    bytes_.append("\x1B\x24\x00\x00", 4);
    if (style.centre != current_.centre) bytes_.append(style.centre ? "\x1B\x61\x31" : "\x1B\x61\x30", 3);
    if (style.bold != current_.bold) bytes_.append(style.bold ? "\x1B\x45\x01" : "\x1B\x45\x00", 3);
    if (style.doubleHeight != current_.doubleHeight) bytes_.append(style.doubleHeight ? "\x1D\x21\x01" : "\x1D\x21\x00", 3);
    // Remembered only after the changes are appended, so the next line is compared with what the
    // printer now uses.
    current_ = style;
    bytes_.append("\x1C\x2E", 2);
    bytes_.append(line.toLatin1());
    bytes_.append('\n');
}

void Generator::separator(int columns) { text(QString(columns, u'-'), kPlain); }

// Only the low byte of lines is sent as n.
void Generator::feed(int lines) { bytes_.append("\x1B\x64", 2).append(char(lines)); }

void Generator::cut() { bytes_.append("\n\n\n\n\n\x1D\x56\x30", 8); }

void Generator::drawerKick() { bytes_.append("\x1B\x70\x30\x33\x30", 5); }

void Generator::raw(const QByteArray& bytes) { bytes_.append(bytes); }

}  // namespace escpos
