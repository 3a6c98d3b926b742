// The pieces of the product form: the options of its choices, and the editable variant and
// pack-unit rows, each bound to its draft.
#pragma once

#include "app/inventory/products_client.h"

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class FormField;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kit::ui {
class TapCard;
}

namespace product_form_rows {

// One entry of a choice of the options answer.
using Option = ProductOption;

// Keeps the options and the chosen id of a combo box in step: the id stays chosen even while
// the options do not hold it (the box then shows nothing).
void fillChoice(QComboBox* box, const std::optional<QString>& emptyEntry, const QList<Option>& options,
                std::optional<qint64> chosen);
// The id of the entry shown, none for the empty entry or none shown.
std::optional<qint64> choiceOf(const QComboBox* box);

// A number field: digits and the point only, a decimal keyboard without sign.
QLineEdit* numberInput(QWidget* parent = nullptr);

}  // namespace product_form_rows

// What a row needs to know of the form to show itself.
struct ProductRowContext {
    int position = 0;
    bool hasVariants = false;
    int variantCount = 1;
    bool seeCost = false;
    bool editing = false;
    bool tracked = false;        // serial or batch tracking on
    bool stockEditable = false;
};

// One editable variant: its codes, prices and stock.
class ProductVariantRow : public QWidget {
    Q_OBJECT
public:
    // From one of the product's variants, or blank for a new one.
    explicit ProductVariantRow(const ProductVariant& loaded = {}, QWidget* parent = nullptr);

    std::function<void()> onRemove;
    std::function<void(QLineEdit*)> onScan;
    std::function<void(qint64 variantId)> onOpenStock;

    // Which fields show, and the keys of the service's errors for the row's place.
    void present(const ProductRowContext& context);
    // The fields, for the form's checks and errors.
    QList<FormField*> fields() const;
    const ProductVariantDraft& draft() const { return draft_; }

    std::optional<qint64> id() const { return draft_.id; }
    std::optional<double> stockAsLoaded() const { return draft_.stockWas; }

    QLineEdit* name;
    QLineEdit* sku;
    QLineEdit* barcode;
    QLineEdit* cost;
    QLineEdit* selling;
    QLineEdit* wholesale;
    QLineEdit* opening;
    QLineEdit* quantity;
    QToolButton* remove;

private:
    bool quantityEditable(const ProductRowContext& c) const { return c.editing && c.stockEditable && draft_.id && draft_.stockWas; }
    void restyle();

    ProductVariantDraft draft_;
    FormField* nameField_;
    FormField* skuField_;
    FormField* barcodeField_;
    FormField* costField_;
    FormField* sellingField_;
    FormField* wholesaleField_;
    FormField* openingField_;
    FormField* quantityField_;
    QLabel* quantityNote_;
    QWidget* stockBox_;
    kit::ui::TapCard* stockTap_;
    QLabel* stockValue_;
    QLabel* stockHint_;
    QLabel* stockIcon_;
    QFrame* divider_;
};

// One extra pack unit (a carton, a dozen).
class ProductUnitRow : public QWidget {
    Q_OBJECT
public:
    // From one of the product's pack units, or blank for a new one.
    explicit ProductUnitRow(const ProductUnit& loaded = {}, QWidget* parent = nullptr);

    std::function<void()> onRemove;
    std::function<void(QLineEdit*)> onScan;

    // The unit choices leave out the product's sold-by unit; a row that holds that unit keeps it,
    // and its check refuses the save until the row has another unit.
    void present(int position, const QList<product_form_rows::Option>& units, std::optional<qint64> soldBy);
    QList<FormField*> fields() const;
    // Only for a row whose unit is chosen.
    std::optional<ProductUnitDraft> draft() const;

    std::optional<qint64> unitId() const { return unitId_; }

    QComboBox* unit;
    QLineEdit* factor;
    QLineEdit* price;
    QLineEdit* barcode;
    QToolButton* remove;

private:
    std::optional<qint64> unitId_;
    ProductUnitDraft draft_;  // all but the unit
    std::optional<qint64> soldBy_;  // the product's sold-by unit, as last presented
    QString soldByName_;
    bool filling_ = false;
    FormField* unitField_;
    FormField* factorField_;
    FormField* priceField_;
    FormField* barcodeField_;
};
