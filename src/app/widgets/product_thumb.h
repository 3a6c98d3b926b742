// A product's picture in a rounded square, or a box sign on a plain square when there is none or
// it cannot be loaded.
#pragma once

#include "kit/container/container.h"
#include "kit/ui/image_view.h"

#include <optional>

class ProductThumb : public kit::ui::ImageView {
    Q_OBJECT
public:
    // The address goes through common::deviceUrl; nothing (or the empty text) shows the
    // placeholder without any request.
    ProductThumb(kit::Container& container, const std::optional<QString>& url, int size, QWidget* parent = nullptr);

    static constexpr qreal kRadius = 10;
    // The box sign shown without a picture, in the theme's colours, for painters that draw
    // thumbnails themselves (over surfaceContainerHighest).
    static QPixmap placeholder(int size, qreal devicePixelRatio);

    // Shows another picture (a list row shown another product); the same address loads nothing.
    void setImage(const std::optional<QString>& url);

private:
    void restyle();

    kit::Container& container_;
    int size_;
    std::optional<QString> image_;
};
