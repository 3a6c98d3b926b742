// Asking the user for one picture file of the computer (a product's photo, a receipt's picture).
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace platform {

class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // The path of the picture chosen, or none when the user cancelled. A picture wider than
    // maxWidth comes back scaled down to that width, as a JPEG of the given quality (0 to 100).
    virtual QCoro::Task<std::optional<QString>> pickImage(QString title, int maxWidth, int quality) = 0;
};

}  // namespace platform
