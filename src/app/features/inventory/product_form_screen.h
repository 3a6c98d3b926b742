// Placeholder of the product form until it is built: a page with its title.
#pragma once

#include "kit/container/container.h"

#include <QWidget>
#include <optional>

// What the form closes with: Saved after a successful save, Deleted after the product was deleted;
// nothing when it is left without either.
enum class ProductFormResult { Saved, Deleted };

class ProductFormScreen : public QWidget {
    Q_OBJECT
public:
    // Without an id: a new product.
    explicit ProductFormScreen(kit::Container& container, std::optional<qint64> id = std::nullopt, QWidget* parent = nullptr);

    std::optional<qint64> productId() const { return id_; }

private:
    std::optional<qint64> id_;
};
