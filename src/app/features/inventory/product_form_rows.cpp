/*
 * Builds the repeated rows of the product form and two helpers that map a combo box to an optional
 * id. Each row constructor creates its inputs and binds each one to a field of the row's private
 * draft through forms::bind or forms::bindLoaded. It then wraps the inputs in FormFields, some
 * with checks. The owning form calls present() after every change to set which fields show and the
 * service error keys for the row's current position, and calls fields() to register them for
 * validation and error display. Callbacks (onRemove, onScan, onOpenStock) hand user actions back
 * to the form.
 */
#include "app/features/inventory/product_form_rows.h"

#include "app/core/money.h"
#include "app/screens/form_page.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/ui.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Spacing both between stacked fields and between side-by-side fields in a row.
constexpr int kRowGap = 10;

// A number as the read-only stock shows it: empty for none.
QString shownNumber(std::optional<double> value) { return value ? money::formatQuantity(*value) : QString(); }

// A plain text input without Qt's clear button.
QLineEdit* rowTextInput(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setClearButtonEnabled(false);
    return edit;
}

// Puts up to three widgets side by side with equal stretch, skipping a null third. A two-field row
// therefore splits the width in halves and a three-field row in thirds.
QHBoxLayout* sideBySide(QWidget* first, QWidget* second, QWidget* third = nullptr) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kRowGap);
    for (QWidget* w : {first, second, third}) {
        if (w) row->addWidget(w, 1, Qt::AlignTop);
    }
    return row;
}

}  // namespace

namespace product_form_rows {

// Refills the box with the signals blocked, so listeners bound to the box are not told of the
// rebuild. The kept id is chosen by data lookup. If the options lack it, findData gives -1 and the
// box shows nothing.
void fillChoice(QComboBox* box, const std::optional<QString>& emptyEntry, const QList<Option>& options,
                std::optional<qint64> chosen) {
    const QSignalBlocker quiet(box);
    box->clear();
    // The empty entry carries an invalid QVariant, which choiceOf reads back as none.
    if (emptyEntry) box->addItem(*emptyEntry, QVariant());
    for (const Option& option : options) box->addItem(option.name, QVariant::fromValue(option.id));
    // For example, chosen 7 absent from the options gives -1 (blank). No chosen id with a "None"
    // entry gives index 0. No chosen id and no empty entry gives -1.
    int index = chosen ? box->findData(QVariant::fromValue(*chosen)) : (emptyEntry ? 0 : -1);
    box->setCurrentIndex(index);
}

// currentData is invalid both for the empty entry and when no item is current (index -1), so both
// read as none.
std::optional<qint64> choiceOf(const QComboBox* box) {
    const QVariant data = box->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toLongLong();
}

// The validator and its keyboard settings are parented to the edit, so they go with it.
QLineEdit* numberInput(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new NumberFilter(true, edit));
    pos_fields::setNumericKeyboard(edit, true);
    return edit;
}

}  // namespace product_form_rows

// ---- ProductVariantRow

ProductVariantRow::ProductVariantRow(const ProductVariant& loaded, QWidget* parent) : QWidget(parent) {
    using namespace product_form_rows;
    // The inputs exist before anything is bound, because the bindings and FormFields below refer
    // to them.
    name = rowTextInput(this);
    sku = rowTextInput(this);
    barcode = rowTextInput(this);
    cost = numberInput(this);
    selling = numberInput(this);
    wholesale = numberInput(this);
    opening = numberInput(this);
    quantity = numberInput(this);
    // Id, loaded stock and active flag have no input of their own; they are carried in the draft
    // as loaded.
    draft_.id = loaded.id;
    draft_.stockWas = loaded.stock;
    draft_.isActive = loaded.isActive;
    // The text inputs get their loaded text before binding. The number inputs get theirs through
    // bindLoaded.
    name->setText(loaded.name);
    sku->setText(loaded.sku);
    barcode->setText(loaded.barcode);
    forms::bind(name, draft_.name);
    forms::bind(sku, draft_.sku);
    forms::bind(barcode, draft_.barcode);
    forms::bindLoaded(cost, draft_.costPrice, loaded.costPrice);
    forms::bindLoaded(selling, draft_.sellingPrice, loaded.sellingPrice);
    forms::bindLoaded(wholesale, draft_.wholesalePrice, loaded.wholesalePrice);
    forms::bind(opening, draft_.openingQuantity);
    forms::bindLoaded(quantity, draft_.stockQuantity, loaded.stock);
    // Capitals on a keyboard that offers them; what is typed stays as typed.
    sku->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowGap);

    // The name is required once it shows; whitespace alone counts as empty.
    nameField_ = new FormField(QStringLiteral("Variant name (e.g. 200W, Red)"), name, QString(), this);
    nameField_->check = [this]() -> std::optional<QString> {
        if (draft_.name.trimmed().isEmpty()) return QStringLiteral("Name this variant.");
        return std::nullopt;
    };
    // The row does not remove itself. It only tells the form, which decides whether removal is
    // allowed.
    remove = nameField_->addTrailingButton(char32_t(kit::ui::Icon::Delete), QStringLiteral("Remove variant"), [this] {
        if (onRemove) onRemove();
    });
    layout->addWidget(nameField_);

    skuField_ = new FormField(QStringLiteral("SKU (auto if empty)"), sku, QString(), this);
    barcodeField_ = new FormField(QStringLiteral("Barcode"), barcode, QString(), this);
    // Hands the form this row's own barcode input, so a scanned code is written into it.
    barcodeField_->addTrailingButton(char32_t(kit::ui::Icon::QrCodeScanner), QStringLiteral("Scan into barcode"), [this] {
        if (onScan) onScan(barcode);
    });
    layout->addLayout(sideBySide(skuField_, barcodeField_));

    costField_ = new FormField(QStringLiteral("Cost"), cost, QString(), this);
    sellingField_ = new FormField(QStringLiteral("Selling price"), selling, QString(), this);
    // An empty or unreadable price leaves the optional empty, which this check refuses.
    sellingField_->check = [this]() -> std::optional<QString> {
        if (!draft_.sellingPrice) return QStringLiteral("Enter a price.");
        return std::nullopt;
    };
    wholesaleField_ = new FormField(QStringLiteral("Wholesale"), wholesale, QString(), this);
    layout->addLayout(sideBySide(costField_, sellingField_, wholesaleField_));

    // Whether the opening stock or the stock quantity shows is decided in present(), not here.
    openingField_ = new FormField(QStringLiteral("Opening stock here"), opening, QString(), this);
    layout->addWidget(openingField_);

    quantityField_ = new FormField(QStringLiteral("Quantity in stock here"), quantity, QString(), this);
    layout->addWidget(quantityField_);
    quantityNote_ = kit::ui::plainLabel(
        QStringLiteral("Changing this records a stock adjustment, so your stock history stays right."), this);
    quantityNote_->setObjectName(QStringLiteral("stockNote"));
    quantityNote_->setWordWrap(true);
    layout->addWidget(quantityNote_);

    // The stock as loaded, for users who may not change it here: a tap opens the stock line.
    stockBox_ = new QWidget(this);
    // The read-only stock box shares its caption text with the editable quantity field. present()
    // shows at most one of the two.
    auto* stockLayout = new QVBoxLayout(stockBox_);
    stockLayout->setContentsMargins(0, 0, 0, 0);
    stockLayout->setSpacing(4);
    auto* stockCaption = kit::ui::plainLabel(QStringLiteral("Quantity in stock here"), stockBox_);
    stockCaption->setObjectName(QStringLiteral("stockCaption"));
    stockLayout->addWidget(stockCaption);
    stockTap_ = new kit::ui::TapCard(stockBox_);
    stockTap_->setObjectName(QStringLiteral("stockReadOnly"));
    auto* tapLayout = new QHBoxLayout(stockTap_);
    tapLayout->setContentsMargins(14, 10, 10, 10);
    auto* tapTexts = new QVBoxLayout;
    tapTexts->setSpacing(2);
    // Shows the stock as loaded, and an empty label when there was none.
    stockValue_ = kit::ui::plainLabel(shownNumber(draft_.stockWas), stockTap_);
    stockHint_ = kit::ui::plainLabel(QStringLiteral("Only the CEO can change it here. Tap to see the stock."), stockTap_);
    stockHint_->setWordWrap(true);
    tapTexts->addWidget(stockValue_);
    tapTexts->addWidget(stockHint_);
    tapLayout->addLayout(tapTexts, 1);
    stockIcon_ = new QLabel(stockTap_);
    tapLayout->addWidget(stockIcon_, 0, Qt::AlignVCenter);
    stockTap_->setAccessibleName(QStringLiteral("Quantity in stock here: ") + shownNumber(draft_.stockWas));
    // Only a saved variant has an id to open, so a tap on an unsaved row does nothing.
    connect(stockTap_, &kit::ui::TapCard::clicked, this, [this] {
        if (onOpenStock && draft_.id) onOpenStock(*draft_.id);
    });
    stockLayout->addWidget(stockTap_);
    layout->addWidget(stockBox_);

    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFixedHeight(1);
    layout->addSpacing(4);
    layout->addWidget(divider_);
    // Styled now and again on each theme change, since the colours come from the current theme.
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

// The same fields, in the same order, that the form registers in adopt().
QList<FormField*> ProductVariantRow::fields() const {
    return {nameField_, skuField_, barcodeField_, costField_, sellingField_, wholesaleField_, openingField_, quantityField_};
}

// Keys follow the row's position. For example, position 2 gives "variants.2.selling_price", so
// service errors land under the row that holds that entry now.
void ProductVariantRow::present(const ProductRowContext& c) {
    const QString prefix = QStringLiteral("variants.") + QString::number(c.position) + QLatin1Char('.');
    nameField_->setKey(prefix + QStringLiteral("name"));
    skuField_->setKey(prefix + QStringLiteral("sku"));
    barcodeField_->setKey(prefix + QStringLiteral("barcode"));
    costField_->setKey(prefix + QStringLiteral("cost_price"));
    sellingField_->setKey(prefix + QStringLiteral("selling_price"));
    openingField_->setKey(prefix + QStringLiteral("opening_quantity"));
    quantityField_->setKey(prefix + QStringLiteral("stock_quantity"));

    // A product without variants has one unnamed row, so the name field only shows with variants.
    nameField_->setVisible(c.hasVariants);
    // Removal is offered only for a row not yet saved while at least two variants exist. A single
    // new row, or a saved variant, shows no delete button.
    remove->setVisible(c.hasVariants && c.variantCount >= 2 && !draft_.id);
    costField_->setVisible(c.seeCost);
    // Opening stock is only for a new product that tracks neither serials nor batches.
    openingField_->setVisible(!c.editing && !c.tracked);
    const bool editable = quantityEditable(c);
    quantityField_->setVisible(editable);
    quantityNote_->setVisible(editable);
    // Differs from quantityEditable only in stockEditable, so the editable quantity and this
    // read-only box never show together.
    stockBox_->setVisible(c.editing && !c.stockEditable && draft_.id && draft_.stockWas);
    divider_->setVisible(c.hasVariants);
}

// The caption has no member pointer, so it is found by its object name.
void ProductVariantRow::restyle() {
    const auto& t = ui::currentTheme();
    ui::setTextStyle(quantityNote_, 12, QFont::Normal, t.secondaryTextColor);
    if (auto* caption = findChild<QLabel*>(QStringLiteral("stockCaption"))) ui::setTextStyle(caption, 13, QFont::Medium, t.secondaryTextColor);
    ui::setTextStyle(stockValue_, 15, QFont::DemiBold, t.scheme.onSurface);
    ui::setTextStyle(stockHint_, 12, QFont::Normal, t.secondaryTextColor);
    stockIcon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Tune, t.scheme.primary, 22, devicePixelRatioF()));
    ui::styleSurface(stockTap_, t.fieldRadius, t.fieldFill, t.fieldOutline);
    divider_->setStyleSheet(QStringLiteral("QFrame { border: none; background-color: %1; }").arg(t.thinBorderColor.name(QColor::HexArgb)));
}

// ---- ProductUnitRow

ProductUnitRow::ProductUnitRow(const ProductUnit& loaded, QWidget* parent) : QWidget(parent) {
    using namespace product_form_rows;
    // The unit is a combo box filled later by present(). Its choice is kept in unitId_, not in the
    // draft.
    unit = new QComboBox(this);
    factor = numberInput(this);
    price = numberInput(this);
    barcode = rowTextInput(this);
    // The loaded unit id is kept here rather than read from the box, so it survives refills that
    // leave it out of the options.
    unitId_ = loaded.unitId;
    forms::bindLoaded(factor, draft_.factor, loaded.factor);
    forms::bindLoaded(price, draft_.sellingPrice, loaded.sellingPrice);
    barcode->setText(loaded.barcode);
    forms::bind(barcode, draft_.barcode);
    // A user choice updates unitId_. While present() refills the box, the handler returns early so
    // the kept id is not replaced.
    connect(unit, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        unitId_ = choiceOf(unit);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowGap);
    unitField_ = new FormField(QStringLiteral("Unit"), unit, QString(), this);
    unitField_->check = [this]() -> std::optional<QString> {
        // Refuses only when the row's unit equals the product's sold-by unit. For example, with
        // sold-by 3 and this row on 3, saving is refused. A row with no unit passes here but is
        // left out of the save by draft().
        if (!unitId_ || unitId_ != soldBy_) return std::nullopt;
        const QString name = soldByName_.isEmpty() ? QStringLiteral("this unit") : soldByName_;
        return QStringLiteral("The product is sold by ") + name +
               QStringLiteral(" now: choose another unit for this pack, or remove it.");
    };
    factorField_ = new FormField(QStringLiteral("Holds how many"), factor, QString(), this);
    // The factor must be a number above zero. Empty, 0 or negative is refused.
    factorField_->check = [this]() -> std::optional<QString> {
        if (!draft_.factor || *draft_.factor <= 0) return QStringLiteral("Enter a number.");
        return std::nullopt;
    };
    remove = factorField_->addTrailingButton(char32_t(kit::ui::Icon::Delete), QStringLiteral("Remove pack size"), [this] {
        if (onRemove) onRemove();
    });
    layout->addLayout(sideBySide(unitField_, factorField_));
    priceField_ = new FormField(QStringLiteral("Price (optional)"), price, QString(), this);
    barcodeField_ = new FormField(QStringLiteral("Barcode"), barcode, QString(), this);
    barcodeField_->addTrailingButton(char32_t(kit::ui::Icon::QrCodeScanner), QStringLiteral("Scan into barcode"), [this] {
        if (onScan) onScan(barcode);
    });
    layout->addLayout(sideBySide(priceField_, barcodeField_));
}

QList<FormField*> ProductUnitRow::fields() const { return {unitField_, factorField_, priceField_, barcodeField_}; }

// Keys follow the row's position, e.g. position 1 gives "units.1.factor".
void ProductUnitRow::present(int position, const QList<product_form_rows::Option>& units, std::optional<qint64> soldBy) {
    const QString prefix = QStringLiteral("units.") + QString::number(position) + QLatin1Char('.');
    unitField_->setKey(prefix + QStringLiteral("unit_id"));
    factorField_->setKey(prefix + QStringLiteral("factor"));
    barcodeField_->setKey(prefix + QStringLiteral("barcode"));
    // The sold-by unit is left out of the offered choices, so a new choice can never be the
    // product's own unit.
    QList<product_form_rows::Option> offered;
    for (const auto& option : units) {
        if (!soldBy || option.id != *soldBy) offered.append(option);
    }
    // The product's own unit is no pack of it. A row that holds it keeps it (it shows again once
    // "Sold by" gives it back), and while "Sold by" holds it the save is refused under the row:
    // dropped, the pack would be deleted on the service.
    soldBy_ = soldBy;
    soldByName_.clear();
    // The name is looked up in the full list, since the offered list no longer holds the sold-by
    // unit.
    for (const auto& option : units)
        if (soldBy && option.id == *soldBy) soldByName_ = option.name;
    // Set around the refill so the box's change handler leaves unitId_ alone.
    filling_ = true;
    product_form_rows::fillChoice(unit, std::nullopt, offered, unitId_);
    filling_ = false;
}

// A row without a unit gives none, and the form's draft() skips it. Otherwise the kept unit id is
// written into a copy of the draft.
std::optional<ProductUnitDraft> ProductUnitRow::draft() const {
    if (!unitId_) return std::nullopt;
    ProductUnitDraft unit = draft_;
    unit.unitId = *unitId_;
    return unit;
}
