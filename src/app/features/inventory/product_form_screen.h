// The one page on which a product is created or edited: its name, choices, variants with their
// prices and codes, tax, reorder level, tracking, extra pack units and photo. A new product can
// be filled from a scanned barcode or a suggested ready-made product.
#pragma once

#include "app/features/inventory/product_form_rows.h"
#include "app/features/inventory/product_form_photo.h"
#include "app/inventory/products_client.h"
#include "app/screens/form_page.h"
#include "kit/async/clock.h"
#include "kit/async/newest.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class SectionCard;
template <typename T>
class Loaded;
namespace kit::ui {
class ImageView;
class ToggleSwitch;
}  // namespace kit::ui

// What the form closes with: Saved after a successful save, Deleted after the product was deleted;
// nothing when it is left without either.
enum class ProductFormResult { Saved, Deleted };

// The form page: its fields and rows write the product's draft, which the products client sends.
// The save bar shows once the form is built; the delete in the page bar is of the form's group.
class ProductFormScreen : public FormPage {
    Q_OBJECT
public:
    // Without an id: a new product.
    explicit ProductFormScreen(kit::Container& container, std::optional<qint64> id = std::nullopt, QWidget* parent = nullptr);
    ~ProductFormScreen() override;

    std::optional<qint64> productId() const { return id_; }
    bool isLoaded() const;
    // A save or a delete runs (from its press until its answer has been dealt with).
    bool isBusy() const;
    bool isLookingUp() const { return lookingUp_; }
    // The failure's text after a failed load, else empty.
    QString loadErrorText() const;
    // What the form would save now.
    ProductDraft draft() const;

    QLineEdit* nameInput() const { return name_; }
    // None until the form is built (while it loads, or after its load failed).
    QPushButton* saveButton() const { return built_ ? FormPage::saveButton() : nullptr; }
    QToolButton* deleteButton() const { return delete_; }
    QPushButton* scanButton() const { return scan_; }
    const QList<ProductVariantRow*>& variantRows() const { return variants_; }
    const QList<ProductUnitRow*>& unitRows() const { return units_; }
    // The names of the suggestions listed under the name field, in order.
    QStringList suggestionNames() const;

private:
    QCoro::Task<> save() override { return saveProduct(); }
    QCoro::Task<ProductOptions> load();
    void fill(const ProductOptions& options, const EditedProduct* product);
    // The form, made once the load has read the answers.
    QWidget* build();
    QWidget* firstCard();
    QWidget* variantsCard();
    QWidget* taxCard();
    QWidget* unitsCard();
    // Shows what the state says: which fields, rows, labels and switches are there.
    void refresh();
    void refreshPhoto();
    void refreshSuggestions();
    void showLookingUp();
    ProductRowContext rowContext(int position) const;
    QList<ProductVariantRow*> sentVariants() const;
    // A row made for the form (its fields join the form's checks and errors).
    void adopt(ProductVariantRow* row);
    void adopt(ProductUnitRow* row);
    void removeVariant(ProductVariantRow* row);
    void removeUnit(ProductUnitRow* row);
    std::optional<qint64> matchOption(const QList<product_form_rows::Option>& options, const QString& label) const;

    QCoro::Task<> saveProduct();
    QCoro::Task<> deleteProduct();
    QCoro::Task<> scanInto(QPointer<QLineEdit> input);
    QCoro::Task<> openStock(qint64 variantId);

    QCoro::Task<> scanToSuggest();
    QCoro::Task<> lookupBarcode(QString code);
    void nameChanged(const QString& text);
    void nameSubmitted();
    QCoro::Task<> suggest(QString text);
    void emptySuggestions();
    void pick(const ProductSuggestion& suggestion);
    QCoro::Task<> findPhotos();
    QCoro::Task<> takePhoto();

    kit::Container& container_;
    std::optional<qint64> id_;

    // Loading
    Loaded<ProductOptions>* loaded_ = nullptr;
    QPointer<QWidget> built_;  // made by the first load that went through
    QToolButton* delete_ = nullptr;

    // The options answer
    QList<product_form_rows::Option> categories_;
    QList<product_form_rows::Option> brands_;
    QList<product_form_rows::Option> unitOptions_;

    // The product: what the fields write (the rows hold their own), and what the page only shows.
    ProductDraft draft_;
    bool onlineStore_ = false;
    bool canDelete_ = false;
    std::optional<QString> image_;
    QList<ProductVariant> loadedVariants_;
    QList<ProductUnit> loadedUnits_;
    QList<ProductVariantRow*> variants_;
    QList<ProductUnitRow*> units_;

    // Photo, suggestions and lookup
    std::optional<QString> photoFile_;
    QPixmap photoPicture_;  // the picked file as its box shows it, read once
    kit::Newest photoReadings_;  // only the photo chosen last is read into its box
    std::optional<product_form_photo::OnlinePhoto> onlinePhoto_;
    QList<ProductSuggestion> suggestions_;
    std::optional<ProductSuggestion> picked_;
    bool lookingUp_ = false;
    kit::Newest lookups_;          // only the code looked up last fills the form
    kit::Timer typingTimer_;
    kit::Newest suggestionLists_;  // only the latest request's suggestions show

    // The form's widgets (built once the options are in)
    QPushButton* scan_ = nullptr;
    QLineEdit* name_ = nullptr;
    FormField* nameField_ = nullptr;
    QWidget* suggestionList_ = nullptr;
    QComboBox* categoryBox_ = nullptr;
    QComboBox* brandBox_ = nullptr;
    QComboBox* soldByBox_ = nullptr;
    FormField* soldByField_ = nullptr;
    SectionCard* variantsCard_ = nullptr;
    kit::ui::ToggleSwitch* hasVariantsSwitch_ = nullptr;
    QVBoxLayout* variantsLayout_ = nullptr;
    QPushButton* addVariant_ = nullptr;
    QComboBox* taxBox_ = nullptr;
    QLineEdit* taxRateInput_ = nullptr;
    FormField* taxRateField_ = nullptr;
    QLineEdit* reorderInput_ = nullptr;
    QLabel* reorderSuffix_ = nullptr;
    kit::ui::ToggleSwitch* serialsSwitch_ = nullptr;
    kit::ui::ToggleSwitch* batchesSwitch_ = nullptr;
    kit::ui::ToggleSwitch* activeSwitch_ = nullptr;
    kit::ui::ToggleSwitch* storeSwitch_ = nullptr;
    QWidget* storeRow_ = nullptr;
    QLabel* openingNote_ = nullptr;
    QVBoxLayout* unitsLayout_ = nullptr;
    QWidget* photoBox_ = nullptr;
    QStackedLayout* photoStack_ = nullptr;
    QLabel* photoFileView_ = nullptr;
    kit::ui::ImageView* photoOnlineView_ = nullptr;
    kit::ui::ImageView* photoSuggestionView_ = nullptr;
    QWidget* photoCurrent_ = nullptr;
    QWidget* photoEmpty_ = nullptr;
    QLabel* photoCamera_ = nullptr;
    QLabel* onlineCredit_ = nullptr;
    QLabel* suggestionCredit_ = nullptr;
    QLabel* shareNote_ = nullptr;
};
