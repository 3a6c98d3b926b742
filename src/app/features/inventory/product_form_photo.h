// Where the product form gets a picture: a picture file of the computer (through a picker that
// tests replace), or a photo found online by the product's name.
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include <QFileDialog>  // a QPointer member needs the whole type where the owner is destroyed

class QTemporaryDir;

// Asks the user for one picture file.
class ProductPhotoPicker {
public:
    // A wider picture comes back scaled down to this width.
    static constexpr int kMaxWidth = 1200;
    static constexpr int kQuality = 80;

    virtual ~ProductPhotoPicker() = default;
    // The path of the picture chosen, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickPhoto(QWidget* context) = 0;
};

// The desktop's picker: an open dialog over the context's window (without a nested event loop).
// A picture wider than kMaxWidth is scaled down into a JPEG of its own, kept as long as the picker.
class FileDialogPhotoPicker final : public ProductPhotoPicker {
public:
    FileDialogPhotoPicker();
    ~FileDialogPhotoPicker() override;

    QCoro::Task<std::optional<QString>> pickPhoto(QWidget* context) override;

    // The dialog while one is open.
    QFileDialog* dialog() const { return dialog_; }

private:
    QPointer<QFileDialog> dialog_;
    std::shared_ptr<QTemporaryDir> scaled_;
    QString folder_;
};

namespace product_form_photo {

inline const kit::Provider<std::shared_ptr<ProductPhotoPicker>> photoPickerProvider{
    "product_form_photo.photoPickerProvider",
    [](kit::Ref) -> std::shared_ptr<ProductPhotoPicker> { return std::make_shared<FileDialogPhotoPicker>(); }};

// A photo chosen from the online search.
struct OnlinePhoto {
    QString url;
    QString thumb;
    std::optional<QString> credit;
};

// The sheet of photos found online for name (GET "inventory/products/image-search"); the photo
// tapped, or none when the sheet was closed without one.
QCoro::Task<std::optional<OnlinePhoto>> findPhotosOnline(QWidget* context, kit::Container& container, QString name);

}  // namespace product_form_photo
