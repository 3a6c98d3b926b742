// Where the product form gets a picture besides the image picker: a photo found online by the
// product's name.
#pragma once

#include "app/inventory/products_client.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace product_form_photo {

// What a picked photo may be: wider pictures come back scaled down.
inline constexpr int kPhotoMaxWidth = 1200;
inline constexpr int kPhotoQuality = 80;

// A photo chosen from the online search.
using OnlinePhoto = FoundPhoto;

// The sheet of photos found online for name (GET "inventory/products/image-search"); the photo
// tapped, or none when the sheet was closed without one.
QCoro::Task<std::optional<OnlinePhoto>> findPhotosOnline(QWidget* context, kit::Container& container, QString name);

}  // namespace product_form_photo
