/*
 * Lets the user pick a picture through a window-modal QFileDialog that is awaited as a coroutine,
 * then scales the picture in a worker. pickImage builds the dialog, and chooseFile opens it and
 * resolves a shared AnswerState from finished or destroyed. scaledImage, run by kit::runInWorker,
 * writes a smaller JPEG into a temporary folder that the picker and each worker share, so the
 * folder lives until both let go. boxedPicture and readPicture read a picture for display: a tall
 * one is cut to its middle, then the result is fitted within bounds.
 */
#include "app/widgets/image_picker_dialog.h"

#include "kit/async/spawn.h"
#include "kit/nav/answer.h"
#include "platform/platform_services.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

FileDialogImagePicker::FileDialogImagePicker(QWidget* window)
    : window_(window), folder_(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)) {}

FileDialogImagePicker::~FileDialogImagePicker() = default;

QCoro::Task<std::optional<QString>> FileDialogImagePicker::pickImage(QString title, int maxWidth, int quality) {
    // The dialog opens in folder_, which starts as the user's Pictures location and then follows
    // the last choice.
    auto* dialog = new QFileDialog(window_, title, folder_, QStringLiteral("Pictures (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Held through a QPointer, so dialog() reads null once the dialog has deleted itself on close.
    dialog_ = dialog;
    const std::optional<QString> path = co_await image_picker_dialog::chooseFile(dialog);
    if (!path) co_return std::nullopt;
    // Remembered so that the next dialog opens where this choice was made.
    folder_ = QFileInfo(*path).absolutePath();
    // The temporary folder is made on the first chosen picture and reused by later picks.
    if (!scaled_) scaled_ = std::make_shared<QTemporaryDir>();
    const QString original = *path;
    // If the temporary folder could not be made, scaled copies go to the system temp folder
    // instead.
    const QString dir = scaled_->isValid() ? scaled_->path() : QDir::tempPath();
    // The picker may go while the worker runs: the folder is held by the worker too.
    const std::shared_ptr<QTemporaryDir> keep = scaled_;
    // Everything is captured by value, so the worker holds its own copies while the coroutine is
    // suspended.
    auto work = [original, dir, keep, maxWidth, quality] {
        return image_picker_dialog::scaledImage(original, dir, maxWidth, quality);
    };
    const QString chosen = co_await kit::runInWorker(std::move(work));
    co_return chosen;
}

namespace image_picker_dialog {

std::shared_ptr<platform::ImagePicker> pickerFor(QWidget* context) {
    // A picker registered with the platform is used first. Otherwise each call makes a new
    // file-dialog picker, with no window when context is null.
    if (auto registered = platform::registry().find<platform::ImagePicker>()) return registered;
    return std::make_shared<FileDialogImagePicker>(context ? context->window() : nullptr);
}

namespace {

// Qt's own file dialog does not make its "Look in:" and "Files of type:" labels the buddies of
// their boxes, so assistive technology finds the boxes without a name. The desktop's own dialog,
// where there is one, has none of these widgets.
void labelBoxes(QFileDialog* dialog) {
    const std::pair<const char*, const char*> boxes[] = {{"lookInLabel", "lookInCombo"}, {"fileTypeLabel", "fileTypeCombo"}};
    for (const auto& [labelName, boxName] : boxes) {
        auto* label = dialog->findChild<QLabel*>(QLatin1StringView(labelName));
        auto* box = dialog->findChild<QComboBox*>(QLatin1StringView(boxName));
        // A label that already has a buddy is left alone, and a missing label or box is skipped.
        if (label && box && !label->buddy()) label->setBuddy(box);
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> chooseFile(QFileDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With window modality, open() blocks only its window and returns at once; the result arrives
    // later through finished.
    dialog->setWindowModality(Qt::WindowModal);
    // The choice is read as the dialog finishes; a dialog destroyed with its window answers none.
    const auto answer = std::make_shared<kit::detail::AnswerState>();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [answer, dialog](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) answer->complete(std::any(files.first()));
        else answer->complete(std::nullopt);
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->complete(std::nullopt); });
    dialog->open();
    labelBoxes(dialog);  // its widgets are made by the time it shows
    co_return co_await kit::detail::awaitAnswer<QString>(answer);
}

QString scaledImage(const QString& path, const QString& dir, int maxWidth, int quality) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // If the size cannot be read, or the picture is no wider than maxWidth, the original path is
    // returned and no file is written.
    if (!size.isValid() || size.width() <= maxWidth) return path;
    const QImage image = reader.read();
    if (image.isNull()) return path;
    const QImage smaller = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    // The name is the original's base name plus eight characters of a fresh UUID, so photo.png
    // becomes something like photo-1a2b3c4d.jpg. Repeated picks of one file therefore never
    // overwrite each other.
    const QString target = QDir(dir).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('-') +
                                              QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".jpg"));
    // The copy is always re-encoded as JPEG at the given quality, whatever the source format; a
    // failed save falls back to the original.
    if (!smaller.save(target, "JPEG", quality)) return path;
    return target;
}

QImage boxedPicture(const QString& path, QSize bounds, double tallest) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Example: with tallest 1.5, a 400×1000 picture keeps a height of 600, cut from y = 200, which
    // leaves the middle band.
    if (tallest > 0 && image.height() > image.width() * tallest) {
        // At least one row is kept, so a tiny width times tallest never asks for an empty copy.
        const int height = std::max(1, int(image.width() * tallest));
        image = image.copy(0, (image.height() - height) / 2, image.width(), height);
    }
    // This only shrinks: a picture already within bounds keeps its size, and invalid bounds skip
    // scaling altogether.
    if (bounds.isValid() && (image.width() > bounds.width() || image.height() > bounds.height()))
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QCoro::Task<QImage> readPicture(QString path, QSize bounds, double tallest) {
    auto work = [path, bounds, tallest] { return boxedPicture(path, bounds, tallest); };
    co_return co_await kit::runInWorker(std::move(work));
}

}  // namespace image_picker_dialog
