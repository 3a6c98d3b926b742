// The desktop's PDF sharing: a save dialog (opened without a nested event loop) in which the user
// picks the folder and may change the offered name; the PDF is then written there.
#pragma once

#include "platform/pdf_share.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QFileDialog>  // a QPointer member needs the whole type where the owner is destroyed

class FileDialogPdfShare final : public platform::PdfShare {
public:
    // The dialog opens over `window` (the main window); the first folder offered is `folder`, then
    // the one last saved in. Without one (or once it is gone): the user's Documents folder when it
    // exists, else the home folder; never the folder the program was started in.
    explicit FileDialogPdfShare(QWidget* window, QString folder = QString());

    QCoro::Task<std::optional<QString>> share(QByteArray pdf, QString fileName) override;

    // The dialog while one is open (tests drive it).
    QFileDialog* dialog() const { return dialog_; }

private:
    QString startFolder() const;

    QPointer<QWidget> window_;
    QString folder_;
    QPointer<QFileDialog> dialog_;
};
