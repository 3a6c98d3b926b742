/*
 * Turns a proposed name into one that Windows and Linux folders accept, and saves a PDF by durable
 * replacement, turning a write failure into a message for the user.
 */
#include "platform/pdf_share.h"

#include "platform/atomic_file.h"

#include <QRegularExpression>

namespace platform {

namespace {

constexpr qsizetype kMaxLength = 200;

bool refused(QChar c) {
    static const QString windows = QStringLiteral("/\\:*?\"<>|");
    return c.category() == QChar::Other_Control || windows.contains(c);
}

}  // namespace

QString safeFileName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) out += refused(c) ? u'_' : c;
    while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' '))) out.chop(1);
    if (out.isEmpty()) return QStringLiteral("_");

    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Device names match with or without an extension, so "nul.txt" becomes "_nul.txt".
    if (device.match(out).hasMatch()) out.prepend(u'_');

    if (out.size() > kMaxLength) {
        const qsizetype dot = out.lastIndexOf(u'.');
        // An extension of up to ten characters, dot included, survives the cut; a dot at the start
        // counts as none.
        const QString extension = dot > 0 && out.size() - dot <= 10 ? out.mid(dot) : QString();
        out = out.left(kMaxLength - extension.size()) + extension;
    }
    return out;
}

QCoro::Task<> savePdf(QString path, QByteArray pdf) {
    bool failed = false;
    try {
        co_await replaceFile(path, pdf);
    } catch (const FileWriteError&) {
        failed = true;
    }
    if (failed) throw PdfShareError(u"The receipt could not be saved there. Choose another folder and try again."_qs);
}

}  // namespace platform
