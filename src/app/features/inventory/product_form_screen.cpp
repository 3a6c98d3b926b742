#include "app/features/inventory/product_form_screen.h"

#include "app/features/inventory/stock_detail_screen.h"
#include "app/features/pos/pos_fields.h"
#include "app/features/pos/scanner_screen.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "app/widgets/common.h"
#include "app/widgets/image_picker_dialog.h"
#include "app/widgets/product_thumb.h"
#include "app/widgets/section_card.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/json/json.h"
#include "kit/json/read.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/image_view.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/tap_card.h"
#include "kit/ui/toggle_switch.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char32_t kFormCameraGlyph = 0xe412;     // "photo_camera"
constexpr char32_t kFormAddPhotoGlyph = 0xe439;   // "add_a_photo"
constexpr char32_t kFormImageSearchGlyph = 0xe43f;  // "image_search"
constexpr int kPhotoBoxHeight = 140;
constexpr int kSuggestionPicture = 44;
constexpr int kTypingDelayMs = 400;

QColor formInk() { return ui::currentTheme().scheme.onSurface; }

QWidget* formColumn(QWidget* parent = nullptr, int spacing = 12) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

QVBoxLayout* formColumnLayout(QWidget* box) { return static_cast<QVBoxLayout*>(box->layout()); }

// A switch with its label and, under it, a small subtitle.
QWidget* switchRow(kit::ui::ToggleSwitch** out, const QString& label, const std::optional<QString>& subtitle, QWidget* parent) {
    auto* row = formColumn(parent, 2);
    auto* toggle = new kit::ui::ToggleSwitch(label, row);
    toggle->setCheckable(true);
    formColumnLayout(row)->addWidget(toggle);
    if (subtitle) {
        auto* sub = kit::ui::plainLabel(*subtitle, row);
        sub->setWordWrap(true);
        ui::styleText(sub, 12, QFont::Normal, ui::secondaryTextColor);
        formColumnLayout(row)->addWidget(sub);
    }
    *out = toggle;
    return row;
}

// The text form of a key's value; empty for none or null.
QString textOf(const boost::json::object& object, std::string_view key) {
    const boost::json::value* value = kit::json::find(object, key);
    if (kit::json::isNullOrAbsent(value)) return QString();
    return kit::json::textForm(*value);
}

bool hasValue(const boost::json::object& object, std::string_view key) {
    return !kit::json::isNullOrAbsent(kit::json::find(object, key));
}

// A scanner page that takes one code: the code goes into the catch (and into the field, when one
// is given), and the page closes at once.
struct OneCodeCatch {
    QPointer<ScannerScreen> scanner;
    QPointer<QLineEdit> into;
    std::optional<QString> code;
};

QCoro::Task<QString> catchOneCode(std::shared_ptr<OneCodeCatch> state, QString code) {
    state->code = code;
    if (state->into) state->into->setText(code);
    if (state->scanner) {
        kit::Navigator::close(state->scanner.data());
    }
    return ScannerScreen::answered(code);
}

QCoro::Task<std::optional<QString>> scanOneCode(QWidget* from, kit::Container& container, QPointer<QLineEdit> into) {
    auto* nav = kit::Navigator::of(from);
    if (!nav) co_return std::nullopt;
    auto state = std::make_shared<OneCodeCatch>();
    state->into = into;
    auto* scanner = new ScannerScreen(container, [state](QString code) { return catchOneCode(state, std::move(code)); });
    state->scanner = scanner;
    auto closed = nav->push(from, scanner);
    co_await std::move(closed);
    co_return state->code;
}

// A question with two answers: no (a text button) and yes (a filled button, in the error colour
// when danger is set). A dismissal answers no.
QCoro::Task<bool> productQuestion(const QWidget* context, QString title, QString text, QString no, QString yes, bool danger) {
    auto* content = new QWidget;
    content->setWindowTitle(title);
    content->setAccessibleName(title);
    content->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* heading = kit::ui::plainLabel(title, content);
    heading->setObjectName(QStringLiteral("questionTitle"));
    heading->setWordWrap(true);
    ui::styleText(heading, 20, QFont::Bold, formInk);
    layout->addWidget(heading);
    auto* message = kit::ui::plainLabel(text, content);
    message->setObjectName(QStringLiteral("questionMessage"));
    message->setWordWrap(true);
    ui::styleText(message, ui::kBodyTextSize + 1, QFont::Normal, ui::secondaryTextColor);
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* noButton = new QPushButton(no, content);
    auto* yesButton = new QPushButton(yes, content);
    yesButton->setProperty("role", QStringLiteral("filled"));
    yesButton->setDefault(true);
    if (danger) {
        const auto paint = [yesButton] {
            const auto& s = ui::currentTheme().scheme;
            yesButton->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; }")
                                         .arg(s.error.name(), s.onError.name()));
        };
        paint();
        ui::onThemeChanged(yesButton, paint);
    }
    yesButton->setMinimumHeight(40);
    yesButton->setMinimumWidth(96);
    buttons->addWidget(noButton);
    buttons->addWidget(yesButton);
    layout->addLayout(buttons);
    QObject::connect(noButton, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(false);
    });
    QObject::connect(yesButton, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(true);
    });
    content->setFocusProxy(yesButton);
    const std::optional<bool> answer = co_await kit::showDialog<bool>(context, content);
    co_return answer.value_or(false);
}

// The sheet with its one entry.
QWidget* photoSourceSheet() {
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Add a photo"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 4, 16, 16);
    auto* entry = new QPushButton(QStringLiteral("Choose a photo file"), content);
    entry->setIcon(kit::ui::icon(kit::ui::Icon::Image, ui::currentTheme().scheme.onSurface, 22));
    entry->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px 8px; }"));
    QObject::connect(entry, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(true);
    });
    layout->addWidget(entry);
    content->setFocusProxy(entry);
    return content;
}

QCoro::Task<> awaitReplacement(QCoro::Task<std::optional<ProductFormResult>> form) { co_await std::move(form); }

}  // namespace

ProductFormScreen::ProductFormScreen(kit::Container& container, std::optional<qint64> id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id) {
    bar_ = page_bar::setUpPage(this, id ? QStringLiteral("Edit product") : QStringLiteral("New product"));
    delete_ = new QToolButton(bar_);
    delete_->setObjectName(QStringLiteral("deleteProduct"));
    delete_->setToolTip(QStringLiteral("Delete product"));
    delete_->setAccessibleName(QStringLiteral("Delete product"));
    delete_->setIconSize(QSize(24, 24));
    delete_->hide();
    const auto paintDelete = [this] { delete_->setIcon(kit::ui::icon(kit::ui::Icon::Delete, ui::currentTheme().scheme.error, 24)); };
    paintDelete();
    ui::onThemeChanged(delete_, paintDelete);
    // Save and delete are one group: one press, one request, until its answer has been dealt with.
    actions_ = new kit::ui::Actions(this);
    actions_->bind(delete_, [this] { return deleteProduct(); });
    connect(actions_, &kit::ui::Actions::runningChanged, this, [this](bool running) {
        if (!running) showSaving(false);
    });
    bar_->layout()->addWidget(delete_);

    // One load: the ring until it has answered, its failure with "Try again" while no form shows.
    loaded_ = new Loaded<ProductOptions>(
        container_, [this](std::shared_ptr<ApiClient>) { return load(); },
        [this](const ProductOptions&) -> QWidget* {
            if (!form_) form_ = build();
            return form_;
        },
        this);
    layout()->addWidget(loaded_);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(loaded_, 1);
}

ProductFormScreen::~ProductFormScreen() = default;

bool ProductFormScreen::isBusy() const { return actions_->running(); }

// ---- Loading

bool ProductFormScreen::isLoaded() const { return form_ != nullptr; }

QString ProductFormScreen::loadErrorText() const {
    return !form_ && loaded_->error() ? kit::errorText(loaded_->error()) : QString();
}

// The answers are read into the form's state here, so one the form cannot take fails the load.
QCoro::Task<ProductOptions> ProductFormScreen::load() {
    auto shown = kit::pageGuard(this);
    auto asking = ProductsClient(container_).options(!id_);
    ProductOptions options = co_await std::move(asking);
    if (!shown || form_) co_return options;
    std::optional<EditedProduct> product;
    if (id_) {
        auto reading = ProductsClient(container_).product(*id_);
        product = co_await std::move(reading);
        if (!shown || form_) co_return options;
    }
    fill(options, product ? &*product : nullptr);
    co_return options;
}

void ProductFormScreen::fill(const ProductOptions& options, const EditedProduct* product) {
    // The rows read their entries first: one that fails leaves the page as it was.
    QList<ProductVariantRow*> variants;
    QList<ProductUnitRow*> extraUnits;
    try {
        if (product) {
            for (const boost::json::object& entry : product->variants) variants.append(new ProductVariantRow(&entry));
            for (const boost::json::object& entry : product->units) extraUnits.append(new ProductUnitRow(&entry));
        }
    } catch (...) {
        qDeleteAll(variants);
        qDeleteAll(extraUnits);
        throw;
    }
    if (product) {
        description_ = product->description;
        category_ = product->categoryId;
        brand_ = product->brandId;
        soldBy_ = product->unitId;
        taxType_ = product->taxType;
        taxRate_ = product->taxRate;
        reorderLevel_ = product->reorderLevel;
        hasVariants_ = product->hasVariants;
        trackSerials_ = product->trackSerials;
        trackBatches_ = product->trackBatches;
        active_ = product->isActive;
        showInStore_ = product->showInStore;
        onlineStore_ = product->onlineStore;
        stockEditable_ = product->stockEditable;
        canDelete_ = product->canDelete;
        image_ = product->image;
        loadedName_ = product->name;
    } else {
        soldBy_ = options.unitId;
        taxType_ = options.taxType;
        taxRate_ = options.taxRate;
    }
    categories_ = options.categories;
    brands_ = options.brands;
    unitOptions_ = options.units;
    seeCost_ = options.seeCost;
    variants_ = variants;
    units_ = extraUnits;
}

// ---- The form

QWidget* ProductFormScreen::build() {
    auto* scroll = ui::plainScrollArea();
    scroll->setObjectName(QStringLiteral("productFormScroll"));
    auto* cards = formColumn(scroll, 0);
    formColumnLayout(cards)->setContentsMargins(16, 8, 16, 16);
    if (!id_) {
        scan_ = new QPushButton(QStringLiteral("Scan barcode to fill in the product"), cards);
        scan_->setObjectName(QStringLiteral("scanToFill"));
        scan_->setProperty("role", QStringLiteral("outlined"));
        scan_->setIconSize(QSize(22, 22));
        auto* ring = new kit::ui::ProgressRing(scan_);
        ring->setObjectName(QStringLiteral("lookupRing"));
        ring->setIndeterminate(true);
        ring->setDiameter(18);
        ring->setStrokeWidth(2);
        ring->hide();
        connect(scan_, &QPushButton::clicked, this, [this] { kit::spawn(scanToSuggest()); });
        formColumnLayout(cards)->addWidget(scan_);
        formColumnLayout(cards)->addSpacing(SectionCard::kGapBelow);
    }
    formColumnLayout(cards)->addWidget(firstCard());
    formColumnLayout(cards)->addWidget(variantsCard());
    formColumnLayout(cards)->addWidget(taxCard());
    formColumnLayout(cards)->addWidget(unitsCard());
    formColumnLayout(cards)->addStretch(1);
    scroll->setWidget(cards);
    cards->setAutoFillBackground(false);

    auto* page = formColumn(nullptr, 0);
    formColumnLayout(page)->addWidget(scroll, 1);
    auto* bottom = new QWidget(page);
    bottom->setObjectName(QStringLiteral("productFormBottom"));
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 16);
    save_ = new QPushButton(bottom);
    save_->setObjectName(QStringLiteral("saveProduct"));
    save_->setProperty("role", QStringLiteral("filled"));
    actions_->bind(save_, [this] { return saveProduct(); });
    bottomLayout->addWidget(save_);
    formColumnLayout(page)->addWidget(bottom);

    delete_->setVisible(id_ && canDelete_);
    const auto paintScan = [this] {
        if (scan_ && !lookingUp_) scan_->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ui::currentTheme().scheme.primary, 22));
    };
    paintScan();
    ui::onThemeChanged(this, paintScan);
    refresh();
    showSaving(false);
    showLookingUp();
    setFocusProxy(name_);
    // Once the load's view shows the form: Tab follows its layout and the name takes the keyboard.
    QMetaObject::invokeMethod(
        this,
        [this] {
            kit::ui::orderTabsAsLaidOut(this);
            if (isVisible() && kit::Navigator::isTopmost(this)) name_->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    return page;
}

QWidget* ProductFormScreen::firstCard() {
    auto* body = formColumn(nullptr, 12);

    // The photo area: a tap chooses a picture file.
    auto* photoTap = new kit::ui::TapCard(body);
    photoTap->setObjectName(QStringLiteral("photoArea"));
    photoTap->setAccessibleName(QStringLiteral("Photo"));
    photoTap->setFixedHeight(kPhotoBoxHeight);
    photoBox_ = photoTap;
    auto* cell = new QGridLayout(photoTap);
    cell->setContentsMargins(0, 0, 0, 0);
    auto* views = new QWidget(photoTap);
    views->setAttribute(Qt::WA_TransparentForMouseEvents);
    photoStack_ = new QStackedLayout(views);
    photoFileView_ = new QLabel(views);
    photoFileView_->setObjectName(QStringLiteral("photoFile"));
    photoFileView_->setAlignment(Qt::AlignCenter);
    photoStack_->addWidget(photoFileView_);
    const auto contained = [views](const QString& name, const QPixmap& fallback) {
        auto* view = new kit::ui::ImageView(views);
        view->setObjectName(name);
        view->setFit(kit::ui::ImageFit::Contain);
        view->setFallback(fallback);
        view->setRadius(12);
        return view;
    };
    photoOnlineView_ = contained(QStringLiteral("photoOnline"),
                                 kit::ui::iconPixmap(kit::ui::Icon::BrokenImage, ui::secondaryTextColor(), 40, devicePixelRatioF()));
    photoStack_->addWidget(photoOnlineView_);
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    photoSuggestionView_ = contained(QStringLiteral("photoSuggestion"), nothing);
    photoStack_->addWidget(photoSuggestionView_);
    photoCurrent_ = new QWidget(views);
    auto* currentLayout = new QVBoxLayout(photoCurrent_);
    currentLayout->addWidget(new ProductThumb(container_, image_, 120, photoCurrent_), 0, Qt::AlignCenter);
    photoStack_->addWidget(photoCurrent_);
    photoEmpty_ = formColumn(views, 6);
    photoEmpty_->setObjectName(QStringLiteral("photoEmpty"));
    auto* emptyIcon = new QLabel(photoEmpty_);
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto* emptyText = kit::ui::plainLabel(QStringLiteral("Add a photo"), photoEmpty_);
    emptyText->setAlignment(Qt::AlignCenter);
    ui::styleText(emptyText, ui::kBodyTextSize, QFont::Medium, ui::secondaryTextColor);
    formColumnLayout(photoEmpty_)->addStretch(1);
    formColumnLayout(photoEmpty_)->addWidget(emptyIcon);
    formColumnLayout(photoEmpty_)->addWidget(emptyText);
    formColumnLayout(photoEmpty_)->addStretch(1);
    photoStack_->addWidget(photoEmpty_);
    cell->addWidget(views, 0, 0);
    photoCamera_ = new QLabel(photoTap);
    photoCamera_->setObjectName(QStringLiteral("photoCamera"));
    photoCamera_->setAttribute(Qt::WA_TransparentForMouseEvents);
    photoCamera_->setContentsMargins(0, 0, 10, 10);
    cell->addWidget(photoCamera_, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    const auto paintPhoto = [photoTap, emptyIcon, this] {
        const auto& t = ui::currentTheme();
        ui::styleSurface(photoTap, 14, t.scheme.surfaceContainerHighest, QColor());
        emptyIcon->setPixmap(kit::ui::iconPixmap(kFormAddPhotoGlyph, t.secondaryTextColor, 36, devicePixelRatioF()));
        photoCamera_->setPixmap(kit::ui::iconPixmap(kFormCameraGlyph, t.scheme.primary, 22, devicePixelRatioF()));
    };
    paintPhoto();
    ui::onThemeChanged(photoTap, paintPhoto);
    connect(photoTap, &kit::ui::TapCard::clicked, this, [this] { kit::spawn(takePhoto()); });
    formColumnLayout(body)->addWidget(photoTap);

    auto* findOnline = new QPushButton(QStringLiteral("Find photos online"), body);
    findOnline->setObjectName(QStringLiteral("findPhotos"));
    const auto paintFind = [findOnline] {
        findOnline->setIcon(kit::ui::icon(kFormImageSearchGlyph, ui::currentTheme().scheme.primary, 20));
    };
    paintFind();
    ui::onThemeChanged(findOnline, paintFind);
    connect(findOnline, &QPushButton::clicked, this, [this] { kit::spawn(findPhotos()); });
    formColumnLayout(body)->addWidget(findOnline, 0, Qt::AlignLeft);
    const auto smallText = [body](const QString& name) {
        auto* label = kit::ui::plainLabel(QString(), body);
        label->setObjectName(name);
        label->setWordWrap(true);
        ui::styleText(label, 12, QFont::Normal, ui::secondaryTextColor);
        label->hide();
        formColumnLayout(body)->addWidget(label);
        return label;
    };
    onlineCredit_ = smallText(QStringLiteral("onlineCredit"));
    suggestionCredit_ = smallText(QStringLiteral("suggestionCredit"));
    shareNote_ = smallText(QStringLiteral("shareNote"));
    kit::ui::setPlainText(shareNote_, QStringLiteral("This photo is offered to the Moxalune catalogue, so other shops can pick this "
                                                     "product after review. Prices and stock stay private."));

    // The name, with its scan icon and suggestions for a new product.
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("productName"));
    name_->setText(loadedName_);
    nameField_ = new ProductField(QStringLiteral("Product name"), name_, body);
    nameField_->errorKey = QStringLiteral("name");
    nameField_->check = [this]() -> std::optional<QString> {
        if (name_->text().trimmed().isEmpty()) return QStringLiteral("Enter the product name.");
        return std::nullopt;
    };
    if (!id_) {
        nameField_->setHint(QStringLiteral("Type a name, or scan, to pick a ready-made product with its photo."));
        nameField_->addTrailingButton(char32_t(kit::ui::Icon::QrCodeScanner), QStringLiteral("Scan barcode"),
                                      [this] { kit::spawn(scanToSuggest()); });
    }
    connect(name_, &QLineEdit::textEdited, this, &ProductFormScreen::nameChanged);
    connect(name_, &QLineEdit::returnPressed, this, &ProductFormScreen::nameSubmitted);
    formColumnLayout(body)->addWidget(nameField_);
    suggestionList_ = formColumn(body, 2);
    suggestionList_->setObjectName(QStringLiteral("suggestions"));
    suggestionList_->hide();
    formColumnLayout(body)->addWidget(suggestionList_);

    categoryBox_ = new QComboBox;
    categoryBox_->setObjectName(QStringLiteral("category"));
    product_form_rows::fillChoice(categoryBox_, QStringLiteral("None"), categories_, category_);
    connect(categoryBox_, &QComboBox::activated, this, [this] { category_ = product_form_rows::choiceOf(categoryBox_); });
    formColumnLayout(body)->addWidget(new ProductField(QStringLiteral("Category"), categoryBox_, body));

    brandBox_ = new QComboBox;
    brandBox_->setObjectName(QStringLiteral("brand"));
    product_form_rows::fillChoice(brandBox_, QStringLiteral("None"), brands_, brand_);
    connect(brandBox_, &QComboBox::activated, this, [this] { brand_ = product_form_rows::choiceOf(brandBox_); });
    soldByBox_ = new QComboBox;
    soldByBox_->setObjectName(QStringLiteral("soldBy"));
    product_form_rows::fillChoice(soldByBox_, std::nullopt, unitOptions_, soldBy_);
    connect(soldByBox_, &QComboBox::activated, this, [this] {
        soldBy_ = product_form_rows::choiceOf(soldByBox_);
        refresh();
    });
    soldByField_ = new ProductField(QStringLiteral("Sold by"), soldByBox_, body);
    soldByField_->errorKey = QStringLiteral("unit_id");
    soldByField_->check = [this]() -> std::optional<QString> {
        if (!soldBy_) return QStringLiteral("Choose a unit.");
        return std::nullopt;
    };
    auto* pair = new QHBoxLayout;
    pair->setSpacing(10);
    pair->addWidget(new ProductField(QStringLiteral("Brand"), brandBox_, body), 1, Qt::AlignTop);
    pair->addWidget(soldByField_, 1, Qt::AlignTop);
    formColumnLayout(body)->addLayout(pair);
    return new SectionCard(body);
}

QWidget* ProductFormScreen::variantsCard() {
    auto* body = formColumn(nullptr, 12);
    formColumnLayout(body)->addWidget(
        switchRow(&hasVariantsSwitch_, QStringLiteral("Has variants"), QStringLiteral("Sizes, colours or models with their own price"), body));
    hasVariantsSwitch_->setChecked(hasVariants_);
    connect(hasVariantsSwitch_, &kit::ui::ToggleSwitch::toggled, this, [this](bool on) {
        hasVariants_ = on;
        refresh();
    });
    auto* rows = formColumn(body, 14);
    variantsLayout_ = formColumnLayout(rows);
    formColumnLayout(body)->addWidget(rows);
    if (variants_.isEmpty()) variants_.append(new ProductVariantRow(nullptr));
    const QList<ProductVariantRow*> loaded = variants_;
    variants_.clear();
    for (ProductVariantRow* row : loaded) {
        variants_.append(row);
        row->setParent(rows);
        variantsLayout_->addWidget(row);
        row->onRemove = [this, row] { removeVariant(row); };
        row->onScan = [this](QLineEdit* input) { kit::spawn(scanInto(QPointer<QLineEdit>(input))); };
        row->onOpenStock = [this](qint64 variantId) { kit::spawn(openStock(variantId)); };
    }
    addVariant_ = new QPushButton(QStringLiteral("Add variant"), body);
    addVariant_->setObjectName(QStringLiteral("addVariant"));
    addVariant_->setIcon(kit::ui::icon(kit::ui::Icon::Add, ui::currentTheme().scheme.primary, 20));
    connect(addVariant_, &QPushButton::clicked, this, [this] {
        addVariant(nullptr);
        refresh();
    });
    formColumnLayout(body)->addWidget(addVariant_, 0, Qt::AlignLeft);
    variantsCard_ = new SectionCard(QStringLiteral("Prices and codes"), std::nullopt, {}, body);
    return variantsCard_;
}

QWidget* ProductFormScreen::taxCard() {
    auto* body = formColumn(nullptr, 12);
    taxBox_ = new QComboBox;
    taxBox_->setObjectName(QStringLiteral("taxType"));
    taxBox_->addItem(QStringLiteral("No tax"), QStringLiteral("none"));
    taxBox_->addItem(QStringLiteral("Percentage"), QStringLiteral("percent"));
    taxBox_->addItem(QStringLiteral("Fixed amount"), QStringLiteral("fixed"));
    taxBox_->setCurrentIndex(taxBox_->findData(taxType_));
    connect(taxBox_, &QComboBox::activated, this, [this] {
        taxType_ = taxBox_->currentData().toString();
        refresh();
    });
    taxRateInput_ = product_form_rows::numberInput();
    taxRateInput_->setObjectName(QStringLiteral("taxRate"));
    product_form_rows::setLoadedNumber(taxRateInput_, taxRate_);
    taxRateField_ = new ProductField(QStringLiteral("Rate %"), taxRateInput_, body);
    taxRateField_->errorKey = QStringLiteral("tax_rate");
    auto* pair = new QHBoxLayout;
    pair->setSpacing(10);
    pair->addWidget(new ProductField(QStringLiteral("Tax"), taxBox_, body), 1, Qt::AlignTop);
    pair->addWidget(taxRateField_, 1, Qt::AlignTop);
    formColumnLayout(body)->addLayout(pair);

    auto* reorder = new AffixField;
    reorder->setValidator(new NumberFilter(true, reorder));
    pos_fields::setNumericKeyboard(reorder, true);
    reorder->setObjectName(QStringLiteral("reorderLevel"));
    product_form_rows::setLoadedNumber(reorder, reorderLevel_);
    reorderInput_ = reorder;
    formColumnLayout(body)->addWidget(new ProductField(QStringLiteral("Reorder when stock is at or below"), reorder, body));

    formColumnLayout(body)->addWidget(switchRow(&serialsSwitch_, QStringLiteral("Track serial numbers"),
                                                QStringLiteral("Each unit has its own serial (phones, inverters…)"), body));
    serialsSwitch_->setChecked(trackSerials_);
    connect(serialsSwitch_, &kit::ui::ToggleSwitch::toggled, this, [this](bool on) {
        trackSerials_ = on;
        refresh();
    });
    formColumnLayout(body)->addWidget(switchRow(&batchesSwitch_, QStringLiteral("Track batches and expiry"), std::nullopt, body));
    batchesSwitch_->setChecked(trackBatches_);
    connect(batchesSwitch_, &kit::ui::ToggleSwitch::toggled, this, [this](bool on) {
        trackBatches_ = on;
        refresh();
    });
    formColumnLayout(body)->addWidget(switchRow(&activeSwitch_, QStringLiteral("Active"), std::nullopt, body));
    activeSwitch_->setChecked(active_);
    connect(activeSwitch_, &kit::ui::ToggleSwitch::toggled, this, [this](bool on) { active_ = on; });
    storeRow_ = switchRow(&storeSwitch_, QStringLiteral("Show in online store"),
                          QStringLiteral("Off: kept off your website. It stays in stock and still sells at the till."), body);
    storeSwitch_->setChecked(showInStore_);
    connect(storeSwitch_, &kit::ui::ToggleSwitch::toggled, this, [this](bool on) { showInStore_ = on; });
    formColumnLayout(body)->addWidget(storeRow_);
    openingNote_ = kit::ui::plainLabel(QStringLiteral("Add opening stock for tracked products with a stock adjustment after "
                                                      "saving, so each serial or batch is recorded."),
                                       body);
    openingNote_->setObjectName(QStringLiteral("openingNote"));
    openingNote_->setWordWrap(true);
    ui::styleText(openingNote_, 12, QFont::Normal, ui::secondaryTextColor);
    formColumnLayout(body)->addWidget(openingNote_);
    return new SectionCard(QStringLiteral("Tax and stock"), std::nullopt, {}, body);
}

QWidget* ProductFormScreen::unitsCard() {
    auto* body = formColumn(nullptr, 12);
    auto* rows = formColumn(body, 14);
    unitsLayout_ = formColumnLayout(rows);
    formColumnLayout(body)->addWidget(rows);
    const QList<ProductUnitRow*> loaded = units_;
    units_.clear();
    for (ProductUnitRow* row : loaded) {
        units_.append(row);
        row->setParent(rows);
        unitsLayout_->addWidget(row);
        row->onRemove = [this, row] { removeUnit(row); };
        row->onScan = [this](QLineEdit* input) { kit::spawn(scanInto(QPointer<QLineEdit>(input))); };
    }
    auto* add = new QPushButton(QStringLiteral("Add a pack size (carton, dozen…)"), body);
    add->setObjectName(QStringLiteral("addUnit"));
    add->setIcon(kit::ui::icon(kit::ui::Icon::Add, ui::currentTheme().scheme.primary, 20));
    connect(add, &QPushButton::clicked, this, [this] {
        addUnit(nullptr);
        refresh();
    });
    formColumnLayout(body)->addWidget(add, 0, Qt::AlignLeft);
    return new SectionCard(QStringLiteral("Other units"), std::nullopt, {}, body);
}

ProductVariantRow* ProductFormScreen::addVariant(const boost::json::object* entry) {
    auto* row = new ProductVariantRow(entry, variantsLayout_->parentWidget());
    variantsLayout_->addWidget(row);
    variants_.append(row);
    row->onRemove = [this, row] { removeVariant(row); };
    row->onScan = [this](QLineEdit* input) { kit::spawn(scanInto(QPointer<QLineEdit>(input))); };
    row->onOpenStock = [this](qint64 variantId) { kit::spawn(openStock(variantId)); };
    return row;
}

ProductUnitRow* ProductFormScreen::addUnit(const boost::json::object* entry) {
    auto* row = new ProductUnitRow(entry, unitsLayout_->parentWidget());
    unitsLayout_->addWidget(row);
    units_.append(row);
    row->onRemove = [this, row] { removeUnit(row); };
    row->onScan = [this](QLineEdit* input) { kit::spawn(scanInto(QPointer<QLineEdit>(input))); };
    return row;
}

void ProductFormScreen::removeVariant(ProductVariantRow* row) {
    if (variants_.size() < 2 || !variants_.contains(row)) return;
    variants_.removeOne(row);
    variantsLayout_->removeWidget(row);
    row->hide();
    row->deleteLater();  // the row's own button is the sender
    refresh();
}

void ProductFormScreen::removeUnit(ProductUnitRow* row) {
    if (!units_.contains(row)) return;
    units_.removeOne(row);
    unitsLayout_->removeWidget(row);
    row->hide();
    row->deleteLater();
    refresh();
}

ProductRowContext ProductFormScreen::rowContext(int position) const {
    ProductRowContext c;
    c.position = position;
    c.hasVariants = hasVariants_;
    c.variantCount = int(variants_.size());
    c.seeCost = seeCost_;
    c.editing = id_.has_value();
    c.tracked = trackSerials_ || trackBatches_;
    c.stockEditable = stockEditable_;
    return c;
}

QList<ProductVariantRow*> ProductFormScreen::sentVariants() const {
    if (hasVariants_ || variants_.isEmpty()) return variants_;
    return {variants_.first()};
}

void ProductFormScreen::refresh() {
    if (!save_) return;
    variantsCard_->titleLabel()->setText(hasVariants_ ? QStringLiteral("Variants and prices") : QStringLiteral("Prices and codes"));
    for (int i = 0; i < variants_.size(); ++i) {
        variants_[i]->setVisible(hasVariants_ || i == 0);
        variants_[i]->present(rowContext(i));
    }
    addVariant_->setVisible(hasVariants_);
    taxRateField_->setVisible(taxType_ != u"none");
    taxRateField_->setLabel(taxType_ == u"fixed" ? QStringLiteral("Amount") : QStringLiteral("Rate %"));
    QString suffix;
    for (const auto& option : std::as_const(unitOptions_)) {
        if (soldBy_ && option.id == *soldBy_) {
            suffix = option.shortName.value_or(QString());
            break;
        }
    }
    static_cast<AffixField*>(reorderInput_)->setSuffix(suffix);
    batchesSwitch_->parentWidget()->setVisible(!trackSerials_);
    storeRow_->setVisible(onlineStore_);
    openingNote_->setVisible(!id_ && (trackSerials_ || trackBatches_));
    for (int i = 0; i < units_.size(); ++i) units_[i]->present(i, unitOptions_, soldBy_);
    refreshPhoto();
    refreshSuggestions();
    showServiceErrors();
    // Rows made later and fields re-parented into pairs would otherwise keep the order they were
    // made in, and Tab would circle inside a card instead of reaching the button.
    kit::ui::orderTabsAsLaidOut(this);
}

void ProductFormScreen::showServiceErrors() {
    for (ProductField* field : {nameField_, soldByField_, taxRateField_}) field->showServiceErrors(fieldErrors_);
    for (ProductVariantRow* row : std::as_const(variants_)) row->showServiceErrors(fieldErrors_);
    for (ProductUnitRow* row : std::as_const(units_)) row->showServiceErrors(fieldErrors_);
}

void ProductFormScreen::showSaving(bool saving) {
    if (!save_) return;
    save_->setText(saving ? QStringLiteral("Saving…") : id_ ? QStringLiteral("Save changes") : QStringLiteral("Add product"));
}

void ProductFormScreen::showLookingUp() {
    if (!scan_) return;
    scan_->setText(lookingUp_ ? QStringLiteral("Looking up…") : QStringLiteral("Scan barcode to fill in the product"));
    scan_->setEnabled(!lookingUp_);
    auto* ring = scan_->findChild<kit::ui::ProgressRing*>(QStringLiteral("lookupRing"));
    if (lookingUp_) {
        scan_->setIcon(QIcon());
        ring->move(16, (scan_->height() - ring->height()) / 2);
        ring->show();
    } else {
        ring->hide();
        scan_->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ui::currentTheme().scheme.primary, 22));
    }
}

void ProductFormScreen::closeDone(const std::optional<QString>& message, ProductFormResult result) {
    // Saved or deleted: the same request is never offered again, also while the page leaves.
    save_->setEnabled(false);
    delete_->setEnabled(false);
    toast::show(this, message.value_or(QStringLiteral("Saved.")));
    kit::Navigator::close(this, result);
}

// ---- Saving and deleting

bool ProductFormScreen::validate() {
    bool ok = true;
    for (ProductField* field : {nameField_, soldByField_, taxRateField_}) ok = field->validate() && ok;
    for (ProductVariantRow* row : std::as_const(variants_)) {
        if (row->isHidden()) {
            row->clearChecks();
            continue;
        }
        ok = row->validate() && ok;
    }
    for (ProductUnitRow* row : std::as_const(units_)) ok = row->validate() && ok;
    return ok;
}

boost::json::object ProductFormScreen::payload() const {
    using product_form_rows::numberOf;
    boost::json::object body;
    if (!name_) return body;
    body["name"] = kit::json::fromQString(name_->text().trimmed());
    body["category_id"] = category_ ? boost::json::value(*category_) : boost::json::value(nullptr);
    body["brand_id"] = brand_ ? boost::json::value(*brand_) : boost::json::value(nullptr);
    body["unit_id"] = soldBy_ ? boost::json::value(*soldBy_) : boost::json::value(nullptr);
    const QString description = description_.trimmed();
    body["description"] = description.isEmpty() ? boost::json::value(nullptr) : boost::json::value(kit::json::fromQString(description));
    body["tax_type"] = kit::json::fromQString(taxType_);
    if (taxType_ == u"none") {
        body["tax_rate"] = 0;
    } else {
        const std::optional<double> rate = numberOf(taxRateInput_);
        body["tax_rate"] = rate ? boost::json::value(*rate) : boost::json::value(nullptr);
    }
    const std::optional<double> reorder = numberOf(reorderInput_);
    body["reorder_level"] = reorder ? boost::json::value(*reorder) : boost::json::value(0);
    body["has_variants"] = hasVariants_;
    body["track_serials"] = trackSerials_;
    body["track_batches"] = trackBatches_ && !trackSerials_;
    body["is_active"] = active_;
    body["show_in_store"] = showInStore_;
    if (!photoFile_ && onlinePhoto_) body["photo_url"] = kit::json::fromQString(onlinePhoto_->url);
    if (!photoFile_ && !onlinePhoto_ && picked_) {
        const boost::json::value* key = kit::json::find(picked_->suggestion, "key");
        body["suggestion"] = key ? *key : boost::json::value(nullptr);
    }
    if (photoFile_) body["share_to_catalog"] = true;
    boost::json::array variants;
    const QList<ProductVariantRow*> sent = sentVariants();
    for (int i = 0; i < sent.size(); ++i) variants.push_back(sent[i]->entry(rowContext(i)));
    body["variants"] = std::move(variants);
    boost::json::array units;
    for (ProductUnitRow* row : units_) {
        if (std::optional<boost::json::object> entry = row->entry()) units.push_back(std::move(*entry));
    }
    body["units"] = std::move(units);
    return body;
}

QCoro::Task<> ProductFormScreen::saveProduct() {
    if (!form_ || !validate()) co_return;
    fieldErrors_ = {};
    showServiceErrors();
    showSaving(true);
    auto shown = kit::pageGuard(this);
    auto request = ProductsClient(container_).save(id_, payload(), photoFile_);
    kit::Outcome<std::optional<QString>> saved = co_await kit::outcomeOf(std::move(request));
    if (!shown) {
        if (!saved.failedWith<kit::UserError>()) saved.rethrow();
        co_return;
    }
    if (const auto refusal = saved.failure<ApiException>()) {
        fieldErrors_ = refusal->fieldErrors();
        showServiceErrors();
        toast::show(this, refusal->message(), true);
        co_return;
    }
    if (const auto problem = saved.failure<kit::UserError>()) {
        toast::show(this, problem->message(), true);  // the photo file could not be read: nothing was sent
        co_return;
    }
    saved.rethrow();
    closeDone(*saved, ProductFormResult::Saved);
}

QCoro::Task<> ProductFormScreen::deleteProduct() {
    if (!id_ || !form_) co_return;
    auto shown = kit::pageGuard(this);
    const QString name = name_->text().trimmed();
    const QString named = name.isEmpty() ? QStringLiteral("this product") : QLatin1Char('"') + name + QLatin1Char('"');
    const QString text = QStringLiteral("Delete ") + named +
                         QStringLiteral("? This cannot be undone. A product that still has stock cannot be deleted: set its "
                                        "quantity to 0 first, or mark it inactive.");
    const bool yes = co_await productQuestion(this, QStringLiteral("Delete product?"), text, QStringLiteral("Cancel"),
                                              QStringLiteral("Delete"), true);
    if (!shown || !yes) co_return;
    showSaving(true);
    auto request = ProductsClient(container_).remove(*id_);
    kit::Outcome<std::optional<QString>> removed = co_await kit::outcomeOf(std::move(request));
    if (!shown) {
        if (!removed.failedWith<ApiException>()) removed.rethrow();
        co_return;
    }
    if (const auto refusal = removed.failure<ApiException>()) {
        toast::show(this, refusal->message(), true);
        co_return;
    }
    removed.rethrow();
    closeDone(*removed, ProductFormResult::Deleted);
}

QCoro::Task<> ProductFormScreen::scanInto(QPointer<QLineEdit> input) {
    auto scan = scanOneCode(this, container_, input);
    co_await std::move(scan);
}

QCoro::Task<> ProductFormScreen::openStock(qint64 variantId) {
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    auto closed = nav->push(this, new StockDetailScreen(container_, variantId));
    co_await std::move(closed);
}

// ---- Barcode lookup and suggestions

QCoro::Task<> ProductFormScreen::scanToSuggest() {
    auto shown = kit::pageGuard(this);
    auto scan = scanOneCode(this, container_, nullptr);
    const std::optional<QString> code = co_await std::move(scan);
    if (!shown || !code) co_return;
    co_await lookupBarcode(*code);
}

void ProductFormScreen::nameSubmitted() {
    if (id_) return;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{8,14}$"));
    const QString text = name_->text().trimmed();
    if (!digits.match(text).hasMatch()) return;
    name_->clear();
    typingTimer_ = {};
    emptySuggestions();
    kit::spawn(lookupBarcode(text));
}

QCoro::Task<> ProductFormScreen::lookupBarcode(QString code) {
    if (!form_) co_return;
    auto shown = kit::pageGuard(this);
    lookingUp_ = true;
    showLookingUp();
    // Only the code looked up last fills the form: an earlier lookup that answers after it is dropped.
    auto request = lookups_.latest(ProductsClient(container_).lookupBarcode(code));
    kit::Outcome<std::optional<BarcodeMatch>> looked = co_await kit::outcomeOf(std::move(request));
    if (!shown || (looked.ok() && !*looked)) co_return;

    if (!looked) {
        toast::show(this, QStringLiteral("The lookup did not work: ") + kit::errorText(looked.error()));
    } else if (const std::optional<BarcodeMatch::Existing> existing = (*looked)->existing) {
        const QString text = existing->name + QStringLiteral(" already has the barcode ") + code + QLatin1Char('.');
        const bool open = co_await productQuestion(this, QStringLiteral("Already in your products"), text, QStringLiteral("Close"),
                                                   QStringLiteral("Open it"), false);
        if (!shown) co_return;
        if (open) {
            if (auto* nav = kit::Navigator::of(this)) {
                // This form goes with what it opened (a photo sheet, say); it answers its opener
                // nothing, and the new form answers no one.
                auto replaced = nav->replace<ProductFormResult>(this, new ProductFormScreen(container_, existing->id));
                kit::spawn(awaitReplacement(std::move(replaced)));
            }
        }
    } else {
        variants_.first()->barcode->setText(code);
        if (const std::optional<boost::json::object> suggestion = (*looked)->suggestion) {
            pick(*suggestion);
            QString found = QStringLiteral("Found ") + textOf(*suggestion, "name");
            if (hasValue(*suggestion, "found_in")) found += QStringLiteral(" (") + textOf(*suggestion, "found_in") + QLatin1Char(')');
            toast::show(this, found + QStringLiteral(". Add your prices."));
        } else {
            toast::show(this, QStringLiteral("No product database knows ") + code +
                                             QStringLiteral(" yet. Type its name and take a photo; the barcode is filled in."));
        }
    }
    lookingUp_ = false;
    showLookingUp();
}

void ProductFormScreen::nameChanged(const QString& text) {
    if (id_) return;
    typingTimer_ = {};
    const QString trimmed = text.trimmed();
    const bool samePick = picked_ && trimmed == textOf(picked_->suggestion, "name");
    if (trimmed.size() >= 2 && !samePick) {
        typingTimer_ = kit::singleShot(kTypingDelayMs, [this, trimmed] { kit::spawn(suggest(trimmed)); });
        return;
    }
    emptySuggestions();
}

QCoro::Task<> ProductFormScreen::suggest(QString text) {
    auto shown = kit::pageGuard(this);
    // Only the latest request's answer is used; an emptied list drops those asked before it too.
    auto request = suggestionLists_.latest(ProductsClient(container_).suggestions(text));
    kit::Outcome<std::optional<QList<boost::json::object>>> answer = co_await kit::outcomeOf(std::move(request));
    if (!shown) co_return;
    // A suggestion that does not come is no failure: the list stays as it was.
    if (answer.failedWith<ApiException>()) co_return;
    answer.rethrow();
    if (!*answer) co_return;
    suggestions_ = std::move(**answer);
    refreshSuggestions();
}

void ProductFormScreen::emptySuggestions() {
    suggestionLists_.changed();
    if (suggestions_.isEmpty()) return;
    suggestions_.clear();
    refreshSuggestions();
}

QStringList ProductFormScreen::suggestionNames() const {
    QStringList names;
    for (const auto& suggestion : suggestions_) names << textOf(suggestion, "name");
    return names;
}

void ProductFormScreen::refreshSuggestions() {
    if (!suggestionList_) return;
    for (QWidget* old : suggestionList_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();  // a row may be the sender of what cleared the list
    }
    suggestionList_->setVisible(!suggestions_.isEmpty());
    const QPixmap productIcon = kit::ui::iconPixmap(kit::ui::Icon::Inventory2, ui::secondaryTextColor(), 22, devicePixelRatioF());
    QPixmap plain(1, 1);
    plain.fill(Qt::transparent);
    for (const boost::json::object& suggestion : std::as_const(suggestions_)) {
        auto* row = new kit::ui::TapCard(suggestionList_);
        row->setObjectName(QStringLiteral("suggestion"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(12);
        auto* picture = new kit::ui::ImageView(row);
        picture->setPreferredSize(QSize(kSuggestionPicture, kSuggestionPicture));
        picture->setFixedSize(kSuggestionPicture, kSuggestionPicture);
        picture->setRadius(8);
        picture->setBackground(ui::currentTheme().scheme.surfaceContainerHighest);
        const bool withPicture = hasValue(suggestion, "image_url");
        picture->setFallback(withPicture ? plain : productIcon);
        if (withPicture) {
            const std::optional<QString> address = common::deviceUrl(container_, textOf(suggestion, "image_url"));
            picture->setUrl(QUrl(address.value_or(QString())));
        }
        layout->addWidget(picture, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new kit::ui::ElidedLabel(textOf(suggestion, "name"), 2, row);
        name->setObjectName(QStringLiteral("suggestionName"));
        ui::setTextStyle(name, ui::kBodyTextSize, QFont::DemiBold, formInk());
        texts->addWidget(name);
        QStringList facts;
        for (const char* key : {"category", "barcode"}) {
            const boost::json::value* value = kit::json::find(suggestion, key);
            if (value && value->is_string()) facts << kit::json::toQString(value->get_string());
        }
        const boost::json::value* source = kit::json::find(suggestion, "source");
        const bool catalog = source && source->is_string() && source->get_string() == "catalog";
        facts << (catalog ? QStringLiteral("Moxalune catalogue") : QStringLiteral("Open Food Facts"));
        auto* sub = new kit::ui::ElidedLabel(facts.join(QStringLiteral(" · ")), 1, row);
        sub->setObjectName(QStringLiteral("suggestionFacts"));
        ui::setTextStyle(sub, 12, QFont::Normal, ui::secondaryTextColor());
        texts->addWidget(sub);
        layout->addLayout(texts, 1);
        row->setAccessibleName(textOf(suggestion, "name"));
        const boost::json::object chosen = suggestion;
        connect(row, &kit::ui::TapCard::clicked, this, [this, chosen] { pick(chosen); });
        ui::styleSurface(row, 10, ui::cardColor(), ui::thinBorderColor());
        formColumnLayout(suggestionList_)->addWidget(row);
    }
}

std::optional<qint64> ProductFormScreen::matchOption(const QList<product_form_rows::Option>& options,
                                                     const boost::json::value* label) const {
    const QString wanted = kit::json::isNullOrAbsent(label) ? QString() : kit::json::textForm(*label).trimmed().toLower();
    if (wanted.isEmpty()) return std::nullopt;
    for (const auto& option : options) {
        const QString name = option.name.toLower();
        // A nameless option would be "contained" in every label: it matches nothing.
        if (name.isEmpty()) continue;
        if (name == wanted || name.contains(wanted) || wanted.contains(name)) return option.id;
    }
    return std::nullopt;
}

void ProductFormScreen::pick(const boost::json::object& suggestion) {
    picked_ = Picked{suggestion};
    suggestionLists_.changed();  // a list still on its way is no longer wanted
    suggestions_.clear();
    typingTimer_ = {};
    name_->setText(textOf(suggestion, "name"));
    const boost::json::value* barcode = kit::json::find(suggestion, "barcode");
    QLineEdit* first = variants_.first()->barcode;
    if (barcode && barcode->is_string() && first->text().isEmpty()) first->setText(kit::json::toQString(barcode->get_string()));
    if (auto match = matchOption(categories_, kit::json::find(suggestion, "category"))) category_ = match;
    if (auto match = matchOption(brands_, kit::json::find(suggestion, "brand"))) brand_ = match;
    if (auto match = matchOption(unitOptions_, kit::json::find(suggestion, "unit"))) soldBy_ = match;
    if (description_.isEmpty() && hasValue(suggestion, "description")) description_ = textOf(suggestion, "description");
    product_form_rows::fillChoice(categoryBox_, QStringLiteral("None"), categories_, category_);
    product_form_rows::fillChoice(brandBox_, QStringLiteral("None"), brands_, brand_);
    product_form_rows::fillChoice(soldByBox_, std::nullopt, unitOptions_, soldBy_);
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    refresh();
}

// ---- Photo

void ProductFormScreen::refreshPhoto() {
    if (!photoStack_) return;
    bool camera = false;
    if (photoFile_) {
        photoFileView_->setPixmap(photoPicture_);
        photoStack_->setCurrentWidget(photoFileView_);
    } else if (onlinePhoto_) {
        photoOnlineView_->setUrl(QUrl(onlinePhoto_->thumb));
        photoStack_->setCurrentWidget(photoOnlineView_);
    } else if (picked_ && hasValue(picked_->suggestion, "image_url")) {
        const std::optional<QString> address = common::deviceUrl(container_, textOf(picked_->suggestion, "image_url"));
        photoSuggestionView_->setUrl(QUrl(address.value_or(QString())));
        photoStack_->setCurrentWidget(photoSuggestionView_);
        camera = true;
    } else if (image_ && !image_->isEmpty()) {
        photoStack_->setCurrentWidget(photoCurrent_);
        camera = true;
    } else {
        photoStack_->setCurrentWidget(photoEmpty_);
    }
    photoCamera_->setVisible(camera);

    const bool onlineCredit = onlinePhoto_ && !photoFile_ && onlinePhoto_->credit;
    if (onlineCredit) kit::ui::setPlainText(onlineCredit_, QStringLiteral("Photo found online. ") + *onlinePhoto_->credit);
    onlineCredit_->setVisible(onlineCredit);
    const bool suggestionCredit = picked_ && hasValue(picked_->suggestion, "credit") && !photoFile_ && !onlinePhoto_;
    if (suggestionCredit) kit::ui::setPlainText(suggestionCredit_, textOf(picked_->suggestion, "credit"));
    suggestionCredit_->setVisible(suggestionCredit);
    shareNote_->setVisible(photoFile_.has_value());
}

QCoro::Task<> ProductFormScreen::takePhoto() {
    auto shown = kit::pageGuard(this);
    const std::optional<bool> choose = co_await kit::showSheet<bool>(this, photoSourceSheet());
    if (!shown || !choose.value_or(false)) co_return;
    const std::shared_ptr<platform::ImagePicker> picker = image_picker_dialog::pickerFor(this);
    auto picking = picker->pickImage(QStringLiteral("Choose a photo file"), product_form_photo::kPhotoMaxWidth,
                                     product_form_photo::kPhotoQuality);
    const std::optional<QString> path = co_await std::move(picking);
    if (!shown || !path) co_return;
    photoFile_ = *path;
    photoPicture_ = QPixmap();
    onlinePhoto_.reset();
    refreshPhoto();
    // Read once, in a worker, at the size of its box; refreshes show what was read.
    const qreal ratio = devicePixelRatioF();
    const QSize box(photoBox_ && photoBox_->width() > 0 ? photoBox_->width() : 360, kPhotoBoxHeight);
    // Only the photo chosen last shows: a reading that ends after another choice is dropped.
    auto reading = photoReadings_.latest(image_picker_dialog::readPicture(*path, box * ratio));
    std::optional<QImage> picture = co_await std::move(reading);
    if (!shown || !picture) co_return;
    photoPicture_ = QPixmap::fromImage(std::move(*picture));
    photoPicture_.setDevicePixelRatio(ratio);
    refreshPhoto();
}

QCoro::Task<> ProductFormScreen::findPhotos() {
    auto shown = kit::pageGuard(this);
    const QString name = name_->text().trimmed();
    if (name.size() < 2) {
        toast::show(this, QStringLiteral("Type the product name first."));
        co_return;
    }
    auto search = product_form_photo::findPhotosOnline(this, container_, name);
    const std::optional<product_form_photo::OnlinePhoto> photo = co_await std::move(search);
    if (!shown || !photo) co_return;
    photoReadings_.changed();  // a picture still being read is no longer the form's
    photoFile_.reset();
    photoPicture_ = QPixmap();
    onlinePhoto_ = *photo;
    refreshPhoto();
}
