// Sharing a PDF as a file: the bytes are saved in a place the user chooses, under a suggested name
// that every file system accepts. The interface is here; the backend that asks the user (a file
// dialog) lives with the screens (app/widgets/pdf_share_dialog.h), since this layer has no widgets.
// Tests register their own.
#pragma once

#include "kit/container/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace platform {

// The file could not be saved: one sentence for the user.
class PdfShareError : public kit::UserError {
public:
    using kit::UserError::UserError;
};

class PdfShare {
public:
    virtual ~PdfShare() = default;
    // Saves the PDF where the user chooses, offering `fileName` (made safe first). Answers the path
    // it was saved at, or nothing when the user cancelled. Throws PdfShareError when writing fails.
    virtual QCoro::Task<std::optional<QString>> share(QByteArray pdf, QString fileName) = 0;
};

// A file name every file system here and on Windows accepts: path separators, control characters
// and the characters Windows refuses (: * ? " < > |) become "_", trailing dots and spaces go, a
// Windows device name (CON, NUL, COM1, ...) gets a "_" before it, and a name longer than 200
// characters is cut before its extension. Nothing left gives "_".
QString safeFileName(const QString& name);

// Writes the PDF at the path (atomically: the old file stays whole until the new one is complete).
// Throws PdfShareError.
QCoro::Task<> savePdf(QString path, QByteArray pdf);

}  // namespace platform
