// ESC/POS byte streams as readable lines (commands named, text shown), and the fixture files that
// keep expected streams as hexadecimal: one command a line, "#" starts a comment.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace receipts_test {

inline QString hexOf(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

// One entry a command: "init", "text +centre +bold +tall |CAF SOLEIL|", "feed 3", "cut",
// "drawer kick", "raster 72x112", or "?? 1B" for a byte that starts nothing known.
struct Decoded {
    QStringList lines;
    QList<QByteArray> commands;  // the bytes of each line
};

inline Decoded decodeEscPos(const QByteArray& bytes) {
    Decoded out;
    qsizetype at = 0;
    const auto u = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : 0x100; };
    const auto take = [&](qsizetype length, QString line) {
        out.commands << bytes.mid(at, length);
        out.lines << std::move(line);
        at += length;
    };
    while (at < bytes.size()) {
        if (u(at) == 0x1B && u(at + 1) == 0x40) {
            take(2, u"init"_qs);
        } else if (bytes.mid(at, 4) == QByteArray("\x1B\x24\x00\x00", 4)) {
            qsizetype i = at + 4;
            QString styles;
            while (true) {
                if (u(i) == 0x1B && u(i + 1) == 0x61) styles += u(i + 2) == 0x31 ? u" +centre"_qs : u" +left"_qs;
                else if (u(i) == 0x1B && u(i + 1) == 0x45) styles += u(i + 2) == 1 ? u" +bold"_qs : u" -bold"_qs;
                else if (u(i) == 0x1D && u(i + 1) == 0x21) styles += u(i + 2) == 1 ? u" +tall"_qs : u" -tall"_qs;
                else break;
                i += 3;
            }
            if (!(u(i) == 0x1C && u(i + 1) == 0x2E)) {
                take(i - at, u"text without FS ."_qs + styles);
                continue;
            }
            const qsizetype end = bytes.indexOf('\n', i + 2);
            const qsizetype stop = end < 0 ? bytes.size() : end + 1;
            take(stop - at, u"text"_qs + styles + u" |"_qs + QString::fromLatin1(bytes.mid(i + 2, (end < 0 ? stop : end) - i - 2)) + u'|');
        } else if (u(at) == 0x1B && u(at + 1) == 0x64) {
            take(3, u"feed "_qs + QString::number(u(at + 2)));
        } else if (bytes.mid(at, 8) == QByteArray("\n\n\n\n\n\x1D\x56\x30", 8)) {
            take(8, u"cut"_qs);
        } else if (bytes.mid(at, 5) == QByteArray("\x1B\x70\x30\x33\x30", 5)) {
            take(5, u"drawer kick"_qs);
        } else if (bytes.mid(at, 4) == QByteArray("\x1D\x76\x30\x00", 4) && at + 8 <= bytes.size()) {
            const int rowBytes = u(at + 4) | (u(at + 5) << 8);
            const int rows = u(at + 6) | (u(at + 7) << 8);
            take(8 + qsizetype(rowBytes) * rows, u"raster "_qs + QString::number(rowBytes) + u'x' + QString::number(rows));
        } else {
            take(1, u"?? "_qs + QString::number(u(at), 16).toUpper().rightJustified(2, u'0'));
        }
    }
    return out;
}

// The fixture format: each command's hex, then its reading as a comment.
inline QString fixtureText(const QByteArray& bytes) {
    const Decoded decoded = decodeEscPos(bytes);
    QString out;
    for (qsizetype i = 0; i < decoded.lines.size(); ++i) out += hexOf(decoded.commands[i]) + u"  # "_qs + decoded.lines[i] + u'\n';
    return out;
}

inline QByteArray fixtureBytes(const QByteArray& text) {
    QByteArray bytes;
    for (QByteArray line : text.split('\n')) {
        if (const qsizetype hash = line.indexOf('#'); hash >= 0) line.truncate(hash);
        bytes += QByteArray::fromHex(line.simplified().replace(' ', ""));
    }
    return bytes;
}

}  // namespace receipts_test
