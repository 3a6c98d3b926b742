// The pieces of the product form: a labelled field with its hint and error lines, the options of
// its choices, the editable variant and pack-unit rows, and how numbers go into and out of text.
#pragma once

#include "app/core/api_client.h"
#include "app/inventory/products_client.h"

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QWidget>
#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string_view>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kit::ui {
class TapCard;
}

namespace product_form_rows {

// A number as a field shows it: empty for none, else money::formatQuantity.
QString num(std::optional<double> value);
// A field's text read back: trimmed and parsed as a decimal number; none when it does not parse.
std::optional<double> read(const QString& text);
// Shows a number the service sent (as num shows it) and keeps the number itself: the text may
// hold fewer decimals than the number, and a field the user left alone sends what it loaded.
void setLoadedNumber(QLineEdit* field, std::optional<double> value);
// The field's number: the loaded one while the field shows the text it was loaded with, else its
// text read back.
std::optional<double> numberOf(const QLineEdit* field);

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

// A field under its label, with an optional hint line below it and an error line that shows the
// check's sentence, else the service's sentence for the field's key.
class ProductField : public QWidget {
    Q_OBJECT
public:
    // The control goes beside any trailing buttons added later; the label names it.
    ProductField(const QString& label, QWidget* control, QWidget* parent = nullptr);

    QWidget* control() const { return control_; }
    QLabel* caption() const { return caption_; }
    QLabel* errorLabel() const { return error_; }
    // A small button at the end of the control's row.
    QToolButton* addTrailingButton(char32_t glyph, const QString& name, std::function<void()> onPress);
    void setLabel(const QString& label);
    void setHint(const QString& hint);

    // The key of the service's field errors that show here; empty for none.
    QString errorKey;
    // The check run when saving; answers the sentence when it fails.
    std::function<std::optional<QString>()> check;

    // Runs the check (when visible and there is one); false when it failed.
    bool validate();
    void clearCheck();
    void showServiceErrors(const ApiException::FieldErrors& errors);
    // The sentence shown now, empty for none.
    QString errorText() const;

private:
    void present();
    void restyle();

    QWidget* control_;
    QLabel* caption_;
    QLabel* hint_;
    QLabel* error_;
    QList<std::pair<QToolButton*, char32_t>> trailing_;
    QString checkError_;
    QString serviceError_;
};

// What a row needs to know of the form to show itself and build its entry.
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
    // From one entry of the product answer's "variants", or blank without one. Throws
    // kit::RecordError for a value of the wrong type.
    explicit ProductVariantRow(const boost::json::object* entry, QWidget* parent = nullptr);

    std::function<void()> onRemove;
    std::function<void(QLineEdit*)> onScan;
    std::function<void(qint64 variantId)> onOpenStock;

    void present(const ProductRowContext& context);
    bool validate();
    void clearChecks();
    void showServiceErrors(const ApiException::FieldErrors& errors);
    boost::json::object entry(const ProductRowContext& context) const;

    std::optional<qint64> id() const { return id_; }
    std::optional<double> stockAsLoaded() const { return stockWas_; }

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
    bool quantityEditable(const ProductRowContext& c) const { return c.editing && c.stockEditable && id_ && stockWas_; }
    QList<ProductField*> fields() const;
    void restyle();

    std::optional<qint64> id_;
    std::optional<double> stockWas_;
    bool active_ = true;
    ProductField* nameField_;
    ProductField* skuField_;
    ProductField* barcodeField_;
    ProductField* costField_;
    ProductField* sellingField_;
    ProductField* wholesaleField_;
    ProductField* openingField_;
    ProductField* quantityField_;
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
    explicit ProductUnitRow(const boost::json::object* entry, QWidget* parent = nullptr);

    std::function<void()> onRemove;
    std::function<void(QLineEdit*)> onScan;

    // The unit choices leave out the product's sold-by unit; a row that holds that unit keeps it,
    // and its check refuses the save until the row has another unit.
    void present(int position, const QList<product_form_rows::Option>& units, std::optional<qint64> soldBy);
    bool validate();
    void clearChecks();
    void showServiceErrors(const ApiException::FieldErrors& errors);
    // Only for a row whose unit is chosen.
    std::optional<boost::json::object> entry() const;

    std::optional<qint64> unitId() const { return unitId_; }

    QComboBox* unit;
    QLineEdit* factor;
    QLineEdit* price;
    QLineEdit* barcode;
    QToolButton* remove;

private:
    QList<ProductField*> fields() const;

    std::optional<qint64> unitId_;
    std::optional<qint64> soldBy_;  // the product's sold-by unit, as last presented
    QString soldByName_;
    bool filling_ = false;
    ProductField* unitField_;
    ProductField* factorField_;
    ProductField* priceField_;
    ProductField* barcodeField_;
};
