// The desktop's picture picker: an open dialog over the main window (without a nested event
// loop); a picture wider than asked is scaled down in a worker into a folder the picker keeps.
#pragma once

#include "platform/image_picker.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

#include <QFileDialog>  // a QPointer member needs the whole type where the owner is destroyed

class QTemporaryDir;

class FileDialogImagePicker final : public platform::ImagePicker {
public:
    explicit FileDialogImagePicker(QWidget* window);
    ~FileDialogImagePicker() override;

    QCoro::Task<std::optional<QString>> pickImage(QString title, int maxWidth, int quality) override;

    // The dialog while one is open (tests drive it).
    QFileDialog* dialog() const { return dialog_; }

private:
    QPointer<QWidget> window_;
    QString folder_;
    QPointer<QFileDialog> dialog_;
    std::shared_ptr<QTemporaryDir> scaled_;
};

namespace image_picker_dialog {

// The registered picker, else one over the context's window.
std::shared_ptr<platform::ImagePicker> pickerFor(QWidget* context);

// Opens the dialog (it deletes itself on close) and answers the first file chosen, or none when
// it was cancelled or destroyed with its window.
QCoro::Task<std::optional<QString>> chooseFile(QFileDialog* dialog);

// The picture at path, scaled down into dir when wider than maxWidth; the path itself otherwise
// (also when it cannot be read as a picture: the service then judges the file).
QString scaledImage(const QString& path, const QString& dir, int maxWidth, int quality);

// The picture at path as a page shows it, read in a worker: first cut to its middle part no taller
// than `tallest` times its width (0: uncut; a box that crops a picture to its own shape never
// needs more), then scaled down to fit within bounds. Null when it cannot be read.
QImage boxedPicture(const QString& path, QSize bounds, double tallest = 0);
QCoro::Task<QImage> readPicture(QString path, QSize bounds, double tallest = 0);

}  // namespace image_picker_dialog
