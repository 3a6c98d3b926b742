#include "app/features/inventory/product_form_rows.h"

#include "app/core/money.h"
#include "app/features/pos/pos_fields.h"
#include "app/widgets/ui.h"
#include "kit/json/json.h"
#include "kit/json/read.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kRowGap = 10;

boost::json::value textOrNull(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return nullptr;
    return boost::json::value(kit::json::fromQString(trimmed));
}

boost::json::value numberOrNull(const QLineEdit* field) {
    const std::optional<double> number = product_form_rows::numberOf(field);
    if (!number) return nullptr;
    return boost::json::value(*number);
}

QLineEdit* rowTextInput(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setClearButtonEnabled(false);
    return edit;
}

QHBoxLayout* sideBySide(QWidget* first, QWidget* second, QWidget* third = nullptr) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kRowGap);
    for (QWidget* w : {first, second, third}) {
        if (w) row->addWidget(w, 1, Qt::AlignTop);
    }
    return row;
}

void setErrorLook(QWidget* field, bool error) {
    const QString value = error ? QStringLiteral("true") : QStringLiteral("false");
    if (field->property("error").toString() == value) return;
    field->setProperty("error", value);
    field->style()->unpolish(field);
    field->style()->polish(field);
}

}  // namespace

namespace product_form_rows {

QString num(std::optional<double> value) { return value ? money::formatQuantity(*value) : QString(); }

std::optional<double> read(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {
constexpr char kLoadedNumber[] = "loadedNumber";
constexpr char kLoadedText[] = "loadedText";
}  // namespace

void setLoadedNumber(QLineEdit* field, std::optional<double> value) {
    const QString text = num(value);
    field->setText(text);
    field->setProperty(kLoadedNumber, value ? QVariant(*value) : QVariant());
    field->setProperty(kLoadedText, text);
}

std::optional<double> numberOf(const QLineEdit* field) {
    const QVariant loaded = field->property(kLoadedNumber);
    if (loaded.isValid() && field->text() == field->property(kLoadedText).toString()) return loaded.toDouble();
    return read(field->text());
}

void fillChoice(QComboBox* box, const std::optional<QString>& emptyEntry, const QList<Option>& options,
                std::optional<qint64> chosen) {
    const QSignalBlocker quiet(box);
    box->clear();
    if (emptyEntry) box->addItem(*emptyEntry, QVariant());
    for (const Option& option : options) box->addItem(option.name, QVariant::fromValue(option.id));
    int index = chosen ? box->findData(QVariant::fromValue(*chosen)) : (emptyEntry ? 0 : -1);
    box->setCurrentIndex(index);
}

std::optional<qint64> choiceOf(const QComboBox* box) {
    const QVariant data = box->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toLongLong();
}

QLineEdit* numberInput(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new NumberFilter(true, edit));
    pos_fields::setNumericKeyboard(edit, true);
    return edit;
}

}  // namespace product_form_rows

// ---- ProductField

ProductField::ProductField(const QString& label, QWidget* control, QWidget* parent) : QWidget(parent), control_(control) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    caption_ = kit::ui::plainLabel(label, this);
    caption_->setBuddy(control);
    layout->addWidget(caption_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    control->setParent(this);
    row->addWidget(control, 1);
    layout->addLayout(row);
    hint_ = kit::ui::plainLabel(QString(), this);
    hint_->setObjectName(QStringLiteral("fieldHint"));
    hint_->setWordWrap(true);
    hint_->hide();
    layout->addWidget(hint_);
    error_ = kit::ui::plainLabel(QString(), this);
    error_->setObjectName(QStringLiteral("fieldError"));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);
    control->setAccessibleName(label);
    setFocusProxy(control);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

QToolButton* ProductField::addTrailingButton(char32_t glyph, const QString& name, std::function<void()> onPress) {
    auto* button = new QToolButton(this);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    connect(button, &QToolButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress) onPress();
    });
    static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(1)->layout())->addWidget(button, 0, Qt::AlignVCenter);
    trailing_.append({button, glyph});
    restyle();
    return button;
}

void ProductField::setLabel(const QString& label) {
    kit::ui::setPlainText(caption_, label);
    control_->setAccessibleName(label);
}

void ProductField::setHint(const QString& hint) {
    kit::ui::setPlainText(hint_, hint);
    present();
}

bool ProductField::validate() {
    checkError_.clear();
    if (!isHidden() && check) {
        if (const std::optional<QString> failure = check()) checkError_ = *failure;
    }
    present();
    return checkError_.isEmpty();
}

void ProductField::clearCheck() {
    checkError_.clear();
    present();
}

void ProductField::showServiceErrors(const ApiException::FieldErrors& errors) {
    const QStringList sentences = errorKey.isEmpty() ? QStringList() : errors.value(errorKey);
    serviceError_ = sentences.isEmpty() ? QString() : sentences.first();
    present();
}

QString ProductField::errorText() const { return checkError_.isEmpty() ? serviceError_ : checkError_; }

void ProductField::present() {
    const QString text = errorText();
    kit::ui::setPlainText(error_, text);
    error_->setVisible(!text.isEmpty());
    hint_->setVisible(text.isEmpty() && !hint_->text().isEmpty());
    setErrorLook(control_, !text.isEmpty());
}

void ProductField::restyle() {
    const auto& t = ui::currentTheme();
    ui::setTextStyle(caption_, 13, QFont::Medium, t.secondaryTextColor);
    ui::setTextStyle(hint_, 12, QFont::Normal, t.secondaryTextColor);
    ui::setTextStyle(error_, 12, QFont::Normal, t.scheme.error);
    for (const auto& [button, glyph] : std::as_const(trailing_)) button->setIcon(kit::ui::icon(glyph, t.secondaryTextColor, 22));
}

// ---- ProductVariantRow

ProductVariantRow::ProductVariantRow(const boost::json::object* entry, QWidget* parent) : QWidget(parent) {
    using namespace product_form_rows;
    name = rowTextInput(this);
    sku = rowTextInput(this);
    barcode = rowTextInput(this);
    cost = numberInput(this);
    selling = numberInput(this);
    wholesale = numberInput(this);
    opening = numberInput(this);
    quantity = numberInput(this);
    if (entry) {
        id_ = kit::json::optInt(*entry, "id");
        stockWas_ = kit::json::strictNumberOpt(*entry, "stock");
        name->setText(kit::json::strictString(*entry, "name"));
        sku->setText(kit::json::strictString(*entry, "sku"));
        barcode->setText(kit::json::strictString(*entry, "barcode"));
        setLoadedNumber(cost, kit::json::strictNumberOpt(*entry, "cost_price"));
        setLoadedNumber(selling, kit::json::strictNumberOpt(*entry, "selling_price"));
        setLoadedNumber(wholesale, kit::json::strictNumberOpt(*entry, "wholesale_price"));
        setLoadedNumber(quantity, stockWas_);
        active_ = kit::json::strictFlag(*entry, "is_active", true);
    }
    // Capitals on a keyboard that offers them; what is typed stays as typed.
    sku->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowGap);

    nameField_ = new ProductField(QStringLiteral("Variant name (e.g. 200W, Red)"), name, this);
    nameField_->check = [this]() -> std::optional<QString> {
        if (name->text().trimmed().isEmpty()) return QStringLiteral("Name this variant.");
        return std::nullopt;
    };
    remove = nameField_->addTrailingButton(char32_t(kit::ui::Icon::Delete), QStringLiteral("Remove variant"), [this] {
        if (onRemove) onRemove();
    });
    layout->addWidget(nameField_);

    skuField_ = new ProductField(QStringLiteral("SKU (auto if empty)"), sku, this);
    barcodeField_ = new ProductField(QStringLiteral("Barcode"), barcode, this);
    barcodeField_->addTrailingButton(char32_t(kit::ui::Icon::QrCodeScanner), QStringLiteral("Scan into barcode"), [this] {
        if (onScan) onScan(barcode);
    });
    layout->addLayout(sideBySide(skuField_, barcodeField_));

    costField_ = new ProductField(QStringLiteral("Cost"), cost, this);
    sellingField_ = new ProductField(QStringLiteral("Selling price"), selling, this);
    sellingField_->check = [this]() -> std::optional<QString> {
        if (!numberOf(selling)) return QStringLiteral("Enter a price.");
        return std::nullopt;
    };
    wholesaleField_ = new ProductField(QStringLiteral("Wholesale"), wholesale, this);
    layout->addLayout(sideBySide(costField_, sellingField_, wholesaleField_));

    openingField_ = new ProductField(QStringLiteral("Opening stock here"), opening, this);
    layout->addWidget(openingField_);

    quantityField_ = new ProductField(QStringLiteral("Quantity in stock here"), quantity, this);
    layout->addWidget(quantityField_);
    quantityNote_ = kit::ui::plainLabel(
        QStringLiteral("Changing this records a stock adjustment, so your stock history stays right."), this);
    quantityNote_->setObjectName(QStringLiteral("stockNote"));
    quantityNote_->setWordWrap(true);
    layout->addWidget(quantityNote_);

    // The stock as loaded, for users who may not change it here: a tap opens the stock line.
    stockBox_ = new QWidget(this);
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
    stockValue_ = kit::ui::plainLabel(num(stockWas_), stockTap_);
    stockHint_ = kit::ui::plainLabel(QStringLiteral("Only the CEO can change it here. Tap to see the stock."), stockTap_);
    stockHint_->setWordWrap(true);
    tapTexts->addWidget(stockValue_);
    tapTexts->addWidget(stockHint_);
    tapLayout->addLayout(tapTexts, 1);
    stockIcon_ = new QLabel(stockTap_);
    tapLayout->addWidget(stockIcon_, 0, Qt::AlignVCenter);
    stockTap_->setAccessibleName(QStringLiteral("Quantity in stock here: ") + num(stockWas_));
    connect(stockTap_, &kit::ui::TapCard::clicked, this, [this] {
        if (onOpenStock && id_) onOpenStock(*id_);
    });
    stockLayout->addWidget(stockTap_);
    layout->addWidget(stockBox_);

    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFixedHeight(1);
    layout->addSpacing(4);
    layout->addWidget(divider_);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

QList<ProductField*> ProductVariantRow::fields() const {
    return {nameField_, skuField_, barcodeField_, costField_, sellingField_, wholesaleField_, openingField_, quantityField_};
}

void ProductVariantRow::present(const ProductRowContext& c) {
    const QString prefix = QStringLiteral("variants.") + QString::number(c.position) + QLatin1Char('.');
    nameField_->errorKey = prefix + QStringLiteral("name");
    skuField_->errorKey = prefix + QStringLiteral("sku");
    barcodeField_->errorKey = prefix + QStringLiteral("barcode");
    costField_->errorKey = prefix + QStringLiteral("cost_price");
    sellingField_->errorKey = prefix + QStringLiteral("selling_price");
    openingField_->errorKey = prefix + QStringLiteral("opening_quantity");
    quantityField_->errorKey = prefix + QStringLiteral("stock_quantity");

    nameField_->setVisible(c.hasVariants);
    remove->setVisible(c.hasVariants && c.variantCount >= 2 && !id_);
    costField_->setVisible(c.seeCost);
    openingField_->setVisible(!c.editing && !c.tracked);
    const bool editable = quantityEditable(c);
    quantityField_->setVisible(editable);
    quantityNote_->setVisible(editable);
    stockBox_->setVisible(c.editing && !c.stockEditable && id_ && stockWas_);
    divider_->setVisible(c.hasVariants);
}

bool ProductVariantRow::validate() {
    bool ok = true;
    for (ProductField* field : fields()) ok = field->validate() && ok;
    return ok;
}

void ProductVariantRow::clearChecks() {
    for (ProductField* field : fields()) field->clearCheck();
}

void ProductVariantRow::showServiceErrors(const ApiException::FieldErrors& errors) {
    for (ProductField* field : fields()) field->showServiceErrors(errors);
}

boost::json::object ProductVariantRow::entry(const ProductRowContext& c) const {
    boost::json::object out;
    if (id_) out["id"] = *id_;
    out["name"] = c.hasVariants ? boost::json::value(kit::json::fromQString(name->text().trimmed())) : boost::json::value(nullptr);
    out["sku"] = textOrNull(sku->text());
    out["barcode"] = textOrNull(barcode->text());
    if (c.seeCost) out["cost_price"] = numberOrNull(cost);
    out["selling_price"] = numberOrNull(selling);
    out["wholesale_price"] = numberOrNull(wholesale);
    out["is_active"] = active_;
    if (!c.editing && !c.tracked) out["opening_quantity"] = numberOrNull(opening);
    if (quantityEditable(c)) {
        out["stock_quantity"] = numberOrNull(quantity);
        out["stock_was"] = *stockWas_;
    }
    return out;
}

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

ProductUnitRow::ProductUnitRow(const boost::json::object* entry, QWidget* parent) : QWidget(parent) {
    using namespace product_form_rows;
    unit = new QComboBox(this);
    factor = numberInput(this);
    price = numberInput(this);
    barcode = rowTextInput(this);
    if (entry) {
        unitId_ = kit::json::optInt(*entry, "unit_id");
        setLoadedNumber(factor, kit::json::strictNumberOpt(*entry, "factor"));
        setLoadedNumber(price, kit::json::strictNumberOpt(*entry, "selling_price"));
        barcode->setText(kit::json::strictString(*entry, "barcode"));
    }
    connect(unit, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        unitId_ = choiceOf(unit);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowGap);
    unitField_ = new ProductField(QStringLiteral("Unit"), unit, this);
    unitField_->check = [this]() -> std::optional<QString> {
        if (!unitId_ || unitId_ != soldBy_) return std::nullopt;
        const QString name = soldByName_.isEmpty() ? QStringLiteral("this unit") : soldByName_;
        return QStringLiteral("The product is sold by ") + name +
               QStringLiteral(" now: choose another unit for this pack, or remove it.");
    };
    factorField_ = new ProductField(QStringLiteral("Holds how many"), factor, this);
    factorField_->check = [this]() -> std::optional<QString> {
        const std::optional<double> value = numberOf(factor);
        if (!value || *value <= 0) return QStringLiteral("Enter a number.");
        return std::nullopt;
    };
    remove = factorField_->addTrailingButton(char32_t(kit::ui::Icon::Delete), QStringLiteral("Remove pack size"), [this] {
        if (onRemove) onRemove();
    });
    layout->addLayout(sideBySide(unitField_, factorField_));
    priceField_ = new ProductField(QStringLiteral("Price (optional)"), price, this);
    barcodeField_ = new ProductField(QStringLiteral("Barcode"), barcode, this);
    barcodeField_->addTrailingButton(char32_t(kit::ui::Icon::QrCodeScanner), QStringLiteral("Scan into barcode"), [this] {
        if (onScan) onScan(barcode);
    });
    layout->addLayout(sideBySide(priceField_, barcodeField_));
}

QList<ProductField*> ProductUnitRow::fields() const { return {unitField_, factorField_, priceField_, barcodeField_}; }

void ProductUnitRow::present(int position, const QList<product_form_rows::Option>& units, std::optional<qint64> soldBy) {
    const QString prefix = QStringLiteral("units.") + QString::number(position) + QLatin1Char('.');
    unitField_->errorKey = prefix + QStringLiteral("unit_id");
    factorField_->errorKey = prefix + QStringLiteral("factor");
    barcodeField_->errorKey = prefix + QStringLiteral("barcode");
    QList<product_form_rows::Option> offered;
    for (const auto& option : units) {
        if (!soldBy || option.id != *soldBy) offered.append(option);
    }
    // The product's own unit is no pack of it. A row that holds it keeps it (it shows again once
    // "Sold by" gives it back), and while "Sold by" holds it the save is refused under the row:
    // dropped, the pack would be deleted on the service.
    soldBy_ = soldBy;
    soldByName_.clear();
    for (const auto& option : units)
        if (soldBy && option.id == *soldBy) soldByName_ = option.name;
    filling_ = true;
    product_form_rows::fillChoice(unit, std::nullopt, offered, unitId_);
    filling_ = false;
}

bool ProductUnitRow::validate() {
    bool ok = true;
    for (ProductField* field : fields()) ok = field->validate() && ok;
    return ok;
}

void ProductUnitRow::clearChecks() {
    for (ProductField* field : fields()) field->clearCheck();
}

void ProductUnitRow::showServiceErrors(const ApiException::FieldErrors& errors) {
    for (ProductField* field : fields()) field->showServiceErrors(errors);
}

std::optional<boost::json::object> ProductUnitRow::entry() const {
    if (!unitId_) return std::nullopt;
    boost::json::object out;
    out["unit_id"] = *unitId_;
    out["factor"] = numberOrNull(factor);
    out["selling_price"] = numberOrNull(price);
    out["barcode"] = textOrNull(barcode->text());
    return out;
}
