// Finding one product variant of the active branch by name, SKU or barcode, typed or scanned.
#pragma once

#include "app/inventory/models.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace kit {
class Navigator;
}

namespace product_picker {

// What the user chose: the variant, and how many base units one pick or scan of it stands for
// (the matched code's unit for an exact lookup, else 1 and no unit name).
struct PickedProduct {
    double factor = 1;
    LookupResult product;
    std::optional<QString> unitName;
};

// The search sheet ("Add a product"), 80 % of the page area high; none when closed without a choice.
QCoro::Task<std::optional<PickedProduct>> pickProduct(const QWidget* context, kit::Container& container);

// Pushes the scanner page on nav for from and looks up every code it reads (serials and batches when
// withDetails). The first exact lookup with rows closes the scanner and answers its first row;
// any other code is reported on the scanner as "No product with the code <code>.", which stays
// open. None when the scanner was left without a match.
QCoro::Task<std::optional<PickedProduct>> scanForProduct(const QWidget* from, kit::Navigator* nav, kit::Container& container,
                                                         bool withDetails);

}  // namespace product_picker
