/*
 * Implements platform::PdfShare with a save dialog. share opens the dialog in startFolder with the
 * name passed through platform::safeFileName and awaits the path through
 * image_picker_dialog::chooseFile. It then writes the bytes with platform::savePdf and remembers
 * that path's folder for the next share. dialog_ exposes the dialog to callers while it exists.
 */
#include "app/widgets/pdf_share_dialog.h"

#include "app/widgets/image_picker_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

FileDialogPdfShare::FileDialogPdfShare(QWidget* window, QString folder) : window_(window), folder_(std::move(folder)) {}

QString FileDialogPdfShare::startFolder() const {
    // Fallback order: the remembered folder while it is still a directory, then Documents, then
    // the home folder.
    if (!folder_.isEmpty() && QFileInfo(folder_).isDir()) return folder_;
    // Asked at each share: the folder may have been made (or removed) since the start.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QCoro::Task<std::optional<QString>> FileDialogPdfShare::share(QByteArray pdf, QString fileName) {
    auto* dialog = new QFileDialog(window_, QStringLiteral("Save the receipt"), QDir(startFolder()).filePath(platform::safeFileName(fileName)),
                                   QStringLiteral("PDF documents (*.pdf)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    // dialog_ is a QPointer, so it reads null once the dialog object is deleted.
    dialog_ = dialog;
    const std::optional<QString> path = co_await image_picker_dialog::chooseFile(dialog);
    // A cancelled choice returns nullopt, writes nothing and leaves the remembered folder
    // unchanged.
    if (!path) co_return std::nullopt;
    co_await platform::savePdf(*path, pdf);
    // The folder is remembered only after the await on savePdf returns.
    folder_ = QFileInfo(*path).absolutePath();
    co_return path;
}
