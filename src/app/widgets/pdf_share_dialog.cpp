#include "app/widgets/pdf_share_dialog.h"

#include "kit/nav/answer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

FileDialogPdfShare::FileDialogPdfShare(QWidget* window, QString folder) : window_(window), folder_(std::move(folder)) {
    if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QCoro::Task<std::optional<QString>> FileDialogPdfShare::share(QByteArray pdf, QString fileName) {
    auto* dialog = new QFileDialog(window_, QStringLiteral("Save the receipt"), QDir(folder_).filePath(platform::safeFileName(fileName)),
                                   QStringLiteral("PDF documents (*.pdf)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);

    // The choice is read as the dialog finishes; a dialog destroyed with its window answers none.
    const auto answer = std::make_shared<kit::detail::AnswerState>();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [answer, dialog](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) answer->complete(std::any(files.first()));
        else answer->complete(std::nullopt);
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->complete(std::nullopt); });
    dialog_ = dialog;
    dialog->open();

    const std::optional<QString> path = co_await kit::detail::awaitAnswer<QString>(answer);
    if (!path) co_return std::nullopt;
    co_await platform::savePdf(*path, pdf);
    folder_ = QFileInfo(*path).absolutePath();
    co_return path;
}
