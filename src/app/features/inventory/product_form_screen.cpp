/*
 * The page that creates or edits a product. A Loaded wrapper runs load(): first the options, then
 * the product when editing. load() fills draft_ before the form is built once. build() assembles
 * the cards, binding their inputs to draft_, and adds one variant row or unit row per loaded
 * entry. refresh() is the central re-render after any change that affects visibility, error keys,
 * units, photo or suggestions. Save and delete run through the page's actions group. A new product
 * can be prefilled by scanning or typing a barcode, or by picking a name suggestion. The photo
 * comes from a file, an online search, a picked suggestion or the stored image, in that order of
 * priority.
 */
#include "app/features/inventory/product_form_screen.h"

#include "app/features/inventory/stock_detail_screen.h"
#include "app/screens/loaded.h"
#include "app/screens/page_bar.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/common.h"
#include "app/widgets/image_picker_dialog.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/product_thumb.h"
#include "app/widgets/section_card.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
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
// The photo area's fixed height. takePhoto also uses it as the height at which a chosen file is
// read.
constexpr int kPhotoBoxHeight = 140;
// The side of each suggestion's square picture.
constexpr int kSuggestionPicture = 44;
// nameChanged asks for suggestions only after this pause following an edit.
constexpr int kTypingDelayMs = 400;

QColor formInk() { return ui::currentTheme().scheme.onSurface; }

// A margin-free vertical box. formColumnLayout relies on every such box having a QVBoxLayout.
QWidget* formColumn(QWidget* parent = nullptr, int spacing = 12) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// The static_cast is only valid for widgets made by formColumn.
QVBoxLayout* formColumnLayout(QWidget* box) { return static_cast<QVBoxLayout*>(box->layout()); }

// A switch with its label and, under it, a small subtitle.
QWidget* switchRow(kit::ui::ToggleSwitch** out, const QString& label, const std::optional<QString>& subtitle, QWidget* parent) {
    // The returned row is the toggle's parent. refresh() hides the batches row through
    // batchesSwitch_->parentWidget() for this reason.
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

// A scanner page that takes one code: the code goes into the catch (and into the field, when one
// is given), and the page closes at once.
struct OneCodeCatch {
    // Guarded pointers, so a scanner already closed or an input already deleted reads as null
    // instead of dangling.
    QPointer<ScannerScreen> scanner;
    QPointer<QLineEdit> into;
    std::optional<QString> code;
};

// Runs for each code the scanner reports. It records the code, fills the input if it still exists,
// and closes the scanner, so only one code is taken.
QCoro::Task<QString> catchOneCode(std::shared_ptr<OneCodeCatch> state, QString code) {
    state->code = code;
    if (state->into) state->into->setText(code);
    if (state->scanner) {
        kit::Navigator::close(state->scanner.data());
    }
    return ScannerScreen::answered(code);
}

// The catch is shared between the scanner's callback and this coroutine. After the scanner closes,
// the result is the caught code, or none if it closed without one. Without a navigator nothing
// opens and the result is none.
QCoro::Task<std::optional<QString>> scanOneCode(QWidget* from, kit::Container& container, QPointer<QLineEdit> into) {
    auto* nav = kit::Navigator::of(from);
    if (!nav) co_return std::nullopt;
    auto state = std::make_shared<OneCodeCatch>();
    state->into = into;
    auto* scanner = new ScannerScreen(container, [state](QString code) { return catchOneCode(state, std::move(code)); });
    state->scanner = scanner;
    // The pushed page's task completes when the scanner closes, whether by a caught code or by the
    // user.
    auto closed = nav->push(from, scanner);
    co_await std::move(closed);
    co_return state->code;
}

// A question with two answers: no (a text button) and yes (a filled button, in the error colour
// when danger is set). A dismissal answers no.
QCoro::Task<bool> productQuestion(const QWidget* context, QString title, QString text, QString no, QString yes, bool danger) {
    // The content is created without a parent and handed to showDialog, which shows it as a
    // dialog.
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
    // The danger colours come from the theme, so they are repainted on each theme change along
    // with the button.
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
    // Both buttons answer the enclosing modal. With no modal found, a press does nothing.
    QObject::connect(noButton, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(false);
    });
    QObject::connect(yesButton, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(true);
    });
    content->setFocusProxy(yesButton);
    const std::optional<bool> answer = co_await kit::showDialog<bool>(context, content);
    // A dismissal gives no answer, which reads as no.
    co_return answer.value_or(false);
}

// The sheet with its one entry.
QWidget* photoSourceSheet() {
    // Tapping the single entry answers true. takePhoto treats any other result as a cancel.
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

// Only awaits the replacing form's task so it can be spawned. The result is thrown away, because
// the replacing form answers no one.
QCoro::Task<> awaitReplacement(QCoro::Task<std::optional<ProductFormResult>> form) { co_await std::move(form); }

}  // namespace

// The title and save text depend on whether an id is given. With an id the page edits that
// product; without one it creates a new product.
ProductFormScreen::ProductFormScreen(kit::Container& container, std::optional<qint64> id, QWidget* parent)
    : FormPage(id ? QStringLiteral("Edit product") : QStringLiteral("New product"), QStringLiteral("saveProduct"), parent),
      container_(container), id_(id) {
    delete_ = new QToolButton(bar());
    delete_->setObjectName(QStringLiteral("deleteProduct"));
    delete_->setToolTip(QStringLiteral("Delete product"));
    delete_->setAccessibleName(QStringLiteral("Delete product"));
    delete_->setIconSize(QSize(24, 24));
    // Hidden until build() knows whether this product may be deleted.
    delete_->hide();
    const auto paintDelete = [this] { delete_->setIcon(kit::ui::icon(kit::ui::Icon::Delete, ui::currentTheme().scheme.error, 24)); };
    paintDelete();
    ui::onThemeChanged(delete_, paintDelete);
    // Save and delete are one group: one press, one request, until its answer has been dealt with.
    // "Saving…" shows once a save has passed its checks, or a delete its question.
    actions()->bind(delete_, [this] { return deleteProduct(); });
    // A press alone does not show saving. saveProduct and deleteProduct call showSaving themselves
    // once their checks or question have passed.
    setSavingFromPress(false);
    setSaveText(id ? QStringLiteral("Save changes") : QStringLiteral("Add product"));
    bar()->layout()->addWidget(delete_);

    // One load: the ring until it has answered, its failure with "Try again" while no form shows.
    loaded_ = new Loaded<ProductOptions>(
        container_, [this]() { return load(); },
        [this](const ProductOptions&) -> QWidget* {
            // Built only once. A later call reuses the same widget instead of making a second form
            // over the same draft.
            if (!built_) built_ = build();
            return built_;
        },
        this);
    setContent(loaded_);
    // Hidden until build() shows it, so no save is offered before the form exists.
    saveBar()->hide();
}

ProductFormScreen::~ProductFormScreen() = default;

// Busy while a save or delete started from the actions group is still running.
bool ProductFormScreen::isBusy() const { return actions()->running(); }

// ---- Loading

bool ProductFormScreen::isLoaded() const { return built_ != nullptr; }

// A load error is only reported while no form has been built.
QString ProductFormScreen::loadErrorText() const {
    return !built_ && loaded_->error() ? kit::errorText(loaded_->error()) : QString();
}

// The answers are read into the form's state here, so one the form cannot take fails the load.
QCoro::Task<ProductOptions> ProductFormScreen::load() {
    // Any failure of either request propagates out and fails the load, which Loaded shows with its
    // retry.
    auto shown = kit::pageGuard(this);
    // The boolean is true for a new product.
    auto asking = ProductsClient(container_).options(!id_);
    ProductOptions options = co_await std::move(asking);
    // If the page is gone, or a form was already built by an earlier load, the answers are not
    // read in. This keeps the built form's draft from being overwritten.
    if (!shown || built_) co_return options;
    std::optional<EditedProduct> product;
    // The product is requested only after the options have answered, and only when editing.
    if (id_) {
        auto reading = ProductsClient(container_).product(*id_);
        product = co_await std::move(reading);
        if (!shown || built_) co_return options;
    }
    // Filled before returning, because the view callback may call build(), which reads draft_ and
    // the option lists.
    fill(options, product ? &*product : nullptr);
    co_return options;
}

// Starts from an empty draft each time. An edited product brings its own values. A new product
// takes its default unit and tax from the options. seeCost always comes from the options.
void ProductFormScreen::fill(const ProductOptions& options, const EditedProduct* product) {
    draft_ = {};
    if (product) {
        draft_.name = product->name;
        draft_.description = product->description;
        draft_.categoryId = product->categoryId;
        draft_.brandId = product->brandId;
        draft_.unitId = product->unitId;
        draft_.taxType = product->taxType;
        draft_.taxRate = product->taxRate;
        draft_.reorderLevel = product->reorderLevel;
        draft_.hasVariants = product->hasVariants;
        draft_.trackSerials = product->trackSerials;
        draft_.trackBatches = product->trackBatches;
        draft_.isActive = product->isActive;
        draft_.showInStore = product->showInStore;
        draft_.stockEditable = product->stockEditable;
        onlineStore_ = product->onlineStore;
        canDelete_ = product->canDelete;
        image_ = product->image;
        loadedVariants_ = product->variants;
        loadedUnits_ = product->units;
    } else {
        draft_.unitId = options.unitId;
        draft_.taxType = options.taxType;
        draft_.taxRate = options.taxRate;
    }
    categories_ = options.categories;
    brands_ = options.brands;
    unitOptions_ = options.units;
    draft_.seeCost = options.seeCost;
}

// ---- The form

QWidget* ProductFormScreen::build() {
    auto* scroll = ui::plainScrollArea();
    scroll->setObjectName(QStringLiteral("productFormScroll"));
    auto* cards = formColumn(scroll, 0);
    formColumnLayout(cards)->setContentsMargins(16, 8, 16, 16);
    // The scan-to-fill button exists only for a new product. For an existing product, scan_ stays
    // null and showLookingUp returns early.
    if (!id_) {
        scan_ = new QPushButton(QStringLiteral("Scan barcode to fill in the product"), cards);
        scan_->setObjectName(QStringLiteral("scanToFill"));
        scan_->setProperty("role", QStringLiteral("outlined"));
        scan_->setIconSize(QSize(22, 22));
        // The ring is a child of the button and is found again by object name in showLookingUp.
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
    // The cards are stacked in this order. unitsCard must come last, since refresh() uses
    // unitsLayout_ as its sign that the whole form exists.
    formColumnLayout(cards)->addWidget(firstCard());
    formColumnLayout(cards)->addWidget(variantsCard());
    formColumnLayout(cards)->addWidget(taxCard());
    formColumnLayout(cards)->addWidget(unitsCard());
    formColumnLayout(cards)->addStretch(1);
    scroll->setWidget(cards);
    cards->setAutoFillBackground(false);

    saveBar()->show();
    // Delete shows only when editing and the loaded product allows it.
    delete_->setVisible(id_ && canDelete_);
    // Skipped while a lookup runs, so a theme change does not put the icon back over the ring.
    const auto paintScan = [this] {
        if (scan_ && !lookingUp_) scan_->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ui::currentTheme().scheme.primary, 22));
    };
    paintScan();
    ui::onThemeChanged(this, paintScan);
    // The first refresh sets every conditional field from the loaded draft.
    refresh();
    showLookingUp();
    setFocusProxy(name_);
    // Once the load's view shows the form: Tab follows its layout and the name takes the keyboard.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued so it runs after the form is in place. Focus goes to the name only if the
            // page is visible and on top of the navigator.
            kit::ui::orderTabsAsLaidOut(this);
            if (isVisible() && kit::Navigator::isTopmost(this)) name_->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    return scroll;
}

// The first card holds the photo area, the online search button, the credits, the name with its
// suggestions, category, brand and sold-by.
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
    // The views ignore the mouse so a tap anywhere in the area reaches photoTap.
    views->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stacked pages are the chosen file, the online photo, the suggestion's picture, the
    // stored image and the empty prompt. refreshPhoto picks which one shows.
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
    // A transparent one-pixel fallback, so a suggestion picture that fails to load shows nothing
    // rather than a broken-image icon.
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    photoSuggestionView_ = contained(QStringLiteral("photoSuggestion"), nothing);
    photoStack_->addWidget(photoSuggestionView_);
    photoCurrent_ = new QWidget(views);
    auto* currentLayout = new QVBoxLayout(photoCurrent_);
    // The stored image as loaded. This thumbnail is made once and not refreshed later.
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
    // The camera badge sits over the bottom-right corner. refreshPhoto shows it only over a
    // suggestion picture or the stored image.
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
    // Makes a hidden small note under the photo. refreshPhoto decides when each note shows.
    const auto smallText = [body](const QString& name) {
        auto* label = kit::ui::plainLabel(QString(), body);
        label->setObjectName(name);
        label->setWordWrap(true);
        ui::styleText(label, 12, QFont::Normal, ui::secondaryTextColor);
        label->hide();
        formColumnLayout(body)->addWidget(label);
        return label;
    };
    // The credits and the sharing note are all hidden at first. refreshPhoto shows the share note
    // only while a chosen file is the photo.
    onlineCredit_ = smallText(QStringLiteral("onlineCredit"));
    suggestionCredit_ = smallText(QStringLiteral("suggestionCredit"));
    shareNote_ = smallText(QStringLiteral("shareNote"));
    kit::ui::setPlainText(shareNote_, QStringLiteral("This photo is offered to the Moxalune catalogue, so other shops can pick this "
                                                     "product after review. Prices and stock stay private."));

    // The name, with its scan icon and suggestions for a new product.
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("productName"));
    name_->setText(draft_.name);
    forms::bind(name_, draft_.name);
    // Registered with the form so validate() runs its check and service errors under key "name"
    // land here.
    nameField_ = form()->add(new FormField(QStringLiteral("Product name"), name_, QString(), body));
    nameField_->setKey(QStringLiteral("name"));
    nameField_->check = [this]() -> std::optional<QString> {
        if (draft_.name.trimmed().isEmpty()) return QStringLiteral("Enter the product name.");
        return std::nullopt;
    };
    // Only a new product offers the hint, the scan button and, through nameChanged, suggestions.
    if (!id_) {
        nameField_->setHint(QStringLiteral("Type a name, or scan, to pick a ready-made product with its photo."));
        nameField_->addTrailingButton(char32_t(kit::ui::Icon::QrCodeScanner), QStringLiteral("Scan barcode"),
                                      [this] { kit::spawn(scanToSuggest()); });
    }
    // textEdited fires only for user edits, so the setText in pick() does not start a new
    // suggestion request.
    connect(name_, &QLineEdit::textEdited, this, &ProductFormScreen::nameChanged);
    // Return runs nameSubmitted, which treats a typed barcode as a lookup.
    connect(name_, &QLineEdit::returnPressed, this, &ProductFormScreen::nameSubmitted);
    formColumnLayout(body)->addWidget(nameField_);
    // Filled by refreshSuggestions and hidden while there are no suggestions.
    suggestionList_ = formColumn(body, 2);
    suggestionList_->setObjectName(QStringLiteral("suggestions"));
    suggestionList_->hide();
    formColumnLayout(body)->addWidget(suggestionList_);

    categoryBox_ = new QComboBox;
    categoryBox_->setObjectName(QStringLiteral("category"));
    // With a "None" entry, so a product without a category shows "None" rather than a blank box.
    product_form_rows::fillChoice(categoryBox_, QStringLiteral("None"), categories_, draft_.categoryId);
    forms::bind(categoryBox_, draft_.categoryId);
    formColumnLayout(body)->addWidget(new FormField(QStringLiteral("Category"), categoryBox_, QString(), body));

    brandBox_ = new QComboBox;
    brandBox_->setObjectName(QStringLiteral("brand"));
    product_form_rows::fillChoice(brandBox_, QStringLiteral("None"), brands_, draft_.brandId);
    forms::bind(brandBox_, draft_.brandId);
    soldByBox_ = new QComboBox;
    soldByBox_->setObjectName(QStringLiteral("soldBy"));
    // No empty entry here, since a unit is required.
    product_form_rows::fillChoice(soldByBox_, std::nullopt, unitOptions_, draft_.unitId);
    forms::bind(soldByBox_, draft_.unitId);
    // activated fires only on a user choice. It refreshes so the unit rows and the reorder suffix
    // follow the new sold-by unit.
    connect(soldByBox_, &QComboBox::activated, this, [this] { refresh(); });
    soldByField_ = form()->add(new FormField(QStringLiteral("Sold by"), soldByBox_, QString(), body));
    soldByField_->setKey(QStringLiteral("unit_id"));
    soldByField_->check = [this]() -> std::optional<QString> {
        if (!draft_.unitId) return QStringLiteral("Choose a unit.");
        return std::nullopt;
    };
    auto* pair = new QHBoxLayout;
    pair->setSpacing(10);
    pair->addWidget(new FormField(QStringLiteral("Brand"), brandBox_, QString(), body), 1, Qt::AlignTop);
    pair->addWidget(soldByField_, 1, Qt::AlignTop);
    formColumnLayout(body)->addLayout(pair);
    return new SectionCard(body);
}

// Rows come from the loaded variants, plus one blank row when none were loaded. pick,
// lookupBarcode and sentVariants rely on variants_.first() existing.
QWidget* ProductFormScreen::variantsCard() {
    auto* body = formColumn(nullptr, 12);
    formColumnLayout(body)->addWidget(
        switchRow(&hasVariantsSwitch_, QStringLiteral("Has variants"), QStringLiteral("Sizes, colours or models with their own price"), body));
    hasVariantsSwitch_->setChecked(draft_.hasVariants);
    forms::bind(hasVariantsSwitch_, draft_.hasVariants);
    connect(hasVariantsSwitch_, &kit::ui::ToggleSwitch::toggled, this, [this] { refresh(); });
    auto* rows = formColumn(body, 14);
    variantsLayout_ = formColumnLayout(rows);
    formColumnLayout(body)->addWidget(rows);
    for (const ProductVariant& variant : std::as_const(loadedVariants_)) adopt(new ProductVariantRow(variant, rows));
    if (variants_.isEmpty()) adopt(new ProductVariantRow({}, rows));
    addVariant_ = new QPushButton(QStringLiteral("Add variant"), body);
    addVariant_->setObjectName(QStringLiteral("addVariant"));
    addVariant_->setIcon(kit::ui::icon(kit::ui::Icon::Add, ui::currentTheme().scheme.primary, 20));
    // A new row is parented to the rows box, and refresh() then presents it with its position.
    connect(addVariant_, &QPushButton::clicked, this, [this] {
        adopt(new ProductVariantRow({}, variantsLayout_->parentWidget()));
        refresh();
    });
    formColumnLayout(body)->addWidget(addVariant_, 0, Qt::AlignLeft);
    // Kept so refresh() can retitle the card when variants are switched on or off.
    variantsCard_ = new SectionCard(QStringLiteral("Prices and codes"), std::nullopt, {}, body);
    return variantsCard_;
}

QWidget* ProductFormScreen::taxCard() {
    auto* body = formColumn(nullptr, 12);
    taxBox_ = new QComboBox;
    taxBox_->setObjectName(QStringLiteral("taxType"));
    // The item data is the tax type stored in the draft. refresh() compares against "none" and
    // "fixed".
    taxBox_->addItem(QStringLiteral("No tax"), QStringLiteral("none"));
    taxBox_->addItem(QStringLiteral("Percentage"), QStringLiteral("percent"));
    taxBox_->addItem(QStringLiteral("Fixed amount"), QStringLiteral("fixed"));
    // An unknown tax type finds no item and leaves the box blank.
    taxBox_->setCurrentIndex(taxBox_->findData(draft_.taxType));
    // The box is not bound. A user choice writes the type into the draft here and refreshes the
    // rate field's label and visibility.
    connect(taxBox_, &QComboBox::activated, this, [this] {
        draft_.taxType = taxBox_->currentData().toString();
        refresh();
    });
    taxRateInput_ = product_form_rows::numberInput();
    taxRateInput_->setObjectName(QStringLiteral("taxRate"));
    // The draft's own value serves as the loaded value, so the field shows the existing rate.
    forms::bindLoaded(taxRateInput_, draft_.taxRate, draft_.taxRate);
    taxRateField_ = form()->add(new FormField(QStringLiteral("Rate %"), taxRateInput_, QString(), body));
    taxRateField_->setKey(QStringLiteral("tax_rate"));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(10);
    pair->addWidget(new FormField(QStringLiteral("Tax"), taxBox_, QString(), body), 1, Qt::AlignTop);
    pair->addWidget(taxRateField_, 1, Qt::AlignTop);
    formColumnLayout(body)->addLayout(pair);

    // The reorder input is an AffixField. refresh() relies on this type when it casts
    // reorderInput_ to set the unit suffix.
    auto* reorder = new AffixField;
    reorder->setValidator(new NumberFilter(true, reorder));
    pos_fields::setNumericKeyboard(reorder, true);
    reorder->setObjectName(QStringLiteral("reorderLevel"));
    forms::bindLoaded(reorder, draft_.reorderLevel, draft_.reorderLevel);
    reorderInput_ = reorder;
    formColumnLayout(body)->addWidget(new FormField(QStringLiteral("Reorder when stock is at or below"), reorder, QString(), body));

    formColumnLayout(body)->addWidget(switchRow(&serialsSwitch_, QStringLiteral("Track serial numbers"),
                                                QStringLiteral("Each unit has its own serial (phones, inverters…)"), body));
    serialsSwitch_->setChecked(draft_.trackSerials);
    forms::bind(serialsSwitch_, draft_.trackSerials);
    connect(serialsSwitch_, &kit::ui::ToggleSwitch::toggled, this, [this] { refresh(); });
    formColumnLayout(body)->addWidget(switchRow(&batchesSwitch_, QStringLiteral("Track batches and expiry"), std::nullopt, body));
    batchesSwitch_->setChecked(draft_.trackBatches);
    forms::bind(batchesSwitch_, draft_.trackBatches);
    connect(batchesSwitch_, &kit::ui::ToggleSwitch::toggled, this, [this] { refresh(); });
    formColumnLayout(body)->addWidget(switchRow(&activeSwitch_, QStringLiteral("Active"), std::nullopt, body));
    activeSwitch_->setChecked(draft_.isActive);
    forms::bind(activeSwitch_, draft_.isActive);
    // Shown only when the loaded product reports an online store (refresh() follows onlineStore_).
    // A new product has none.
    storeRow_ = switchRow(&storeSwitch_, QStringLiteral("Show in online store"),
                          QStringLiteral("Off: kept off your website. It stays in stock and still sells at the till."), body);
    storeSwitch_->setChecked(draft_.showInStore);
    forms::bind(storeSwitch_, draft_.showInStore);
    formColumnLayout(body)->addWidget(storeRow_);
    // Shown by refresh() only for a new product with serial or batch tracking, where the variant
    // rows hide their opening stock.
    openingNote_ = kit::ui::plainLabel(QStringLiteral("Add opening stock for tracked products with a stock adjustment after "
                                                      "saving, so each serial or batch is recorded."),
                                       body);
    openingNote_->setObjectName(QStringLiteral("openingNote"));
    openingNote_->setWordWrap(true);
    ui::styleText(openingNote_, 12, QFont::Normal, ui::secondaryTextColor);
    formColumnLayout(body)->addWidget(openingNote_);
    return new SectionCard(QStringLiteral("Tax and stock"), std::nullopt, {}, body);
}

// Unlike variants, no blank row is added, so a product may have no extra units.
QWidget* ProductFormScreen::unitsCard() {
    auto* body = formColumn(nullptr, 12);
    auto* rows = formColumn(body, 14);
    unitsLayout_ = formColumnLayout(rows);
    formColumnLayout(body)->addWidget(rows);
    for (const ProductUnit& unit : std::as_const(loadedUnits_)) adopt(new ProductUnitRow(unit, rows));
    auto* add = new QPushButton(QStringLiteral("Add a pack size (carton, dozen…)"), body);
    add->setObjectName(QStringLiteral("addUnit"));
    add->setIcon(kit::ui::icon(kit::ui::Icon::Add, ui::currentTheme().scheme.primary, 20));
    connect(add, &QPushButton::clicked, this, [this] {
        adopt(new ProductUnitRow({}, unitsLayout_->parentWidget()));
        refresh();
    });
    formColumnLayout(body)->addWidget(add, 0, Qt::AlignLeft);
    return new SectionCard(QStringLiteral("Other units"), std::nullopt, {}, body);
}

// Every variant row passes through here: it is added to the layout and the list, its fields are
// registered with the form, and its callbacks are wired.
void ProductFormScreen::adopt(ProductVariantRow* row) {
    variantsLayout_->addWidget(row);
    variants_.append(row);
    for (FormField* field : row->fields()) form()->add(field);
    // The row pointer is captured. removeVariant checks it is still listed before acting.
    row->onRemove = [this, row] { removeVariant(row); };
    // The input is wrapped in a guarded pointer, so a row removed while the scanner is open is not
    // written to.
    row->onScan = [this](QLineEdit* input) { kit::spawn(scanInto(QPointer<QLineEdit>(input))); };
    row->onOpenStock = [this](qint64 variantId) { kit::spawn(openStock(variantId)); };
}

void ProductFormScreen::adopt(ProductUnitRow* row) {
    unitsLayout_->addWidget(row);
    units_.append(row);
    for (FormField* field : row->fields()) form()->add(field);
    row->onRemove = [this, row] { removeUnit(row); };
    row->onScan = [this](QLineEdit* input) { kit::spawn(scanInto(QPointer<QLineEdit>(input))); };
}

// The form keeps at least one variant row. A press with a single row, or for a row already
// removed, does nothing.
void ProductFormScreen::removeVariant(ProductVariantRow* row) {
    if (variants_.size() < 2 || !variants_.contains(row)) return;
    variants_.removeOne(row);
    variantsLayout_->removeWidget(row);
    row->hide();
    row->deleteLater();  // the row's own button is the sender
    // Refresh re-indexes the remaining rows, so their keys and remove buttons follow the new
    // count.
    refresh();
}

// Unit rows have no minimum. The last one may be removed.
void ProductFormScreen::removeUnit(ProductUnitRow* row) {
    if (!units_.contains(row)) return;
    units_.removeOne(row);
    unitsLayout_->removeWidget(row);
    row->hide();
    row->deleteLater();
    refresh();
}

// Built for each row on every refresh. variantCount is the number of rows, including rows hidden
// while variants are off.
ProductRowContext ProductFormScreen::rowContext(int position) const {
    ProductRowContext c;
    c.position = position;
    c.hasVariants = draft_.hasVariants;
    c.variantCount = int(variants_.size());
    c.seeCost = draft_.seeCost;
    c.editing = id_.has_value();
    c.tracked = draft_.trackSerials || draft_.trackBatches;
    c.stockEditable = draft_.stockEditable;
    return c;
}

// Without variants only the first row is sent. For example, after three rows are added and
// variants are switched off, only the first is saved; the others stay hidden in the form.
QList<ProductVariantRow*> ProductFormScreen::sentVariants() const {
    if (draft_.hasVariants || variants_.isEmpty()) return variants_;
    return {variants_.first()};
}

void ProductFormScreen::refresh() {
    // unitsLayout_ is set in unitsCard, the last card built, so signals that fire during build()
    // do nothing yet.
    if (!unitsLayout_) return;  // not built yet
    const bool hasVariants = draft_.hasVariants;
    variantsCard_->titleLabel()->setText(hasVariants ? QStringLiteral("Variants and prices") : QStringLiteral("Prices and codes"));
    for (int i = 0; i < variants_.size(); ++i) {
        // Hidden rows are still presented, so their keys stay in step with their positions.
        variants_[i]->setVisible(hasVariants || i == 0);
        variants_[i]->present(rowContext(i));
    }
    addVariant_->setVisible(hasVariants);
    taxRateField_->setVisible(draft_.taxType != u"none");
    // A fixed tax is an amount, any other type a rate. The field hides for "none".
    taxRateField_->setLabel(draft_.taxType == u"fixed" ? QStringLiteral("Amount") : QStringLiteral("Rate %"));
    const std::optional<qint64> soldBy = draft_.unitId;
    QString suffix;
    // The reorder suffix is the sold-by unit's short name, or empty when there is none or no unit
    // is chosen.
    for (const auto& option : std::as_const(unitOptions_)) {
        if (soldBy && option.id == *soldBy) {
            suffix = option.shortName.value_or(QString());
            break;
        }
    }
    static_cast<AffixField*>(reorderInput_)->setSuffix(suffix);
    // Serial tracking hides the batches switch's whole row.
    batchesSwitch_->parentWidget()->setVisible(!draft_.trackSerials);
    storeRow_->setVisible(onlineStore_);
    openingNote_->setVisible(!id_ && (draft_.trackSerials || draft_.trackBatches));
    // Unit rows get the current sold-by unit, so their choices and checks follow it.
    for (int i = 0; i < units_.size(); ++i) units_[i]->present(i, unitOptions_, soldBy);
    refreshPhoto();
    refreshSuggestions();
    // The rows' keys follow their places: the service's errors go under the rows that hold them now.
    form()->showErrors(form()->errors());
    // Rows made later and fields re-parented into pairs would otherwise keep the order they were
    // made in, and Tab would circle inside a card instead of reaching the button.
    kit::ui::orderTabsAsLaidOut(this);
}

// Swaps the scan button between its normal state and a disabled "Looking up…" state, where the
// ring replaces the icon.
void ProductFormScreen::showLookingUp() {
    if (!scan_) return;
    scan_->setText(lookingUp_ ? QStringLiteral("Looking up…") : QStringLiteral("Scan barcode to fill in the product"));
    scan_->setEnabled(!lookingUp_);
    auto* ring = scan_->findChild<kit::ui::ProgressRing*>(QStringLiteral("lookupRing"));
    if (lookingUp_) {
        scan_->setIcon(QIcon());
        // The ring sits 16 pixels in from the left, centred on the button's current height.
        ring->move(16, (scan_->height() - ring->height()) / 2);
        ring->show();
    } else {
        ring->hide();
        scan_->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ui::currentTheme().scheme.primary, 22));
    }
}

// ---- Saving and deleting

ProductDraft ProductFormScreen::draft() const {
    // The saved draft combines the page's draft, the rows that are sent, every unit row that has a
    // unit, and the photo chosen. A file and an online URL are never both set, since choosing one
    // clears the other.
    ProductDraft draft = draft_;
    for (const ProductVariantRow* row : sentVariants()) draft.variants.append(row->draft());
    for (const ProductUnitRow* row : units_) {
        if (const std::optional<ProductUnitDraft> unit = row->draft()) draft.units.append(*unit);
    }
    draft.photoFile = photoFile_;
    if (onlinePhoto_) draft.photoUrl = onlinePhoto_->url;
    draft.suggestion = picked_;
    return draft;
}

// Nothing is sent before the form is built and every check passes. Saving shows only after that.
QCoro::Task<> ProductFormScreen::saveProduct() {
    if (!built_ || !form()->validate()) co_return;
    showSaving();
    auto shown = kit::pageGuard(this);
    auto request = ProductsClient(container_).save(id_, draft());
    auto sending = form()->send(std::move(request));
    const std::optional<std::optional<QString>> saved = co_await std::move(sending);
    // An empty outer optional means the send did not save, and the form stays open. The inner
    // value is the message passed to finish.
    if (!shown || !saved) co_return;
    // Saved: neither request is offered again, also while the page leaves.
    delete_->setEnabled(false);
    finish(*saved, QStringLiteral("Saved."), ProductFormResult::Saved);
}

// Asks first, naming the product by its trimmed name or as "this product" when the name is empty.
// A "no" or a dismissal sends nothing.
QCoro::Task<> ProductFormScreen::deleteProduct() {
    if (!id_ || !built_) co_return;
    auto shown = kit::pageGuard(this);
    const QString name = name_->text().trimmed();
    const QString named = name.isEmpty() ? QStringLiteral("this product") : QLatin1Char('"') + name + QLatin1Char('"');
    const QString text = QStringLiteral("Delete ") + named +
                         QStringLiteral("? This cannot be undone. A product that still has stock cannot be deleted: set its "
                                        "quantity to 0 first, or mark it inactive.");
    const bool yes = co_await productQuestion(this, QStringLiteral("Delete product?"), text, QStringLiteral("Cancel"),
                                              QStringLiteral("Delete"), true);
    if (!shown || !yes) co_return;
    showSaving();
    auto request = ProductsClient(container_).remove(*id_);
    kit::Outcome<std::optional<QString>> removed = co_await kit::outcomeOf(std::move(request));
    // If the page is gone, a service refusal is dropped since there is nowhere to show it. Other
    // failures still propagate.
    if (!shown) {
        if (!removed.failedWith<ApiException>()) removed.rethrow();
        co_return;
    }
    // A service refusal shows its message as a toast and leaves the form open.
    if (const auto refusal = removed.failure<ApiException>()) {
        toast::show(this, refusal->message(), true);
        co_return;
    }
    // Any other failure propagates. Past this line the delete succeeded.
    removed.rethrow();
    delete_->setEnabled(false);
    finish(*removed, QStringLiteral("Saved."), ProductFormResult::Deleted);
}

QCoro::Task<> ProductFormScreen::scanInto(QPointer<QLineEdit> input) {
    auto scan = scanOneCode(this, container_, input);
    co_await std::move(scan);
}

// Opens the stock page of a saved variant on top of this form, from its read-only stock box.
QCoro::Task<> ProductFormScreen::openStock(qint64 variantId) {
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    auto closed = nav->push(this, new StockDetailScreen(container_, variantId));
    co_await std::move(closed);
}

// ---- Barcode lookup and suggestions

QCoro::Task<> ProductFormScreen::scanToSuggest() {
    // Scans without filling any input. The code goes to the lookup, which writes it into the first
    // row itself.
    auto shown = kit::pageGuard(this);
    auto scan = scanOneCode(this, container_, nullptr);
    const std::optional<QString> code = co_await std::move(scan);
    if (!shown || !code) co_return;
    co_await lookupBarcode(*code);
}

// For a new product only, a name of 8 to 14 digits on Return is taken as a barcode. For example, a
// 13-digit code is looked up, while "12345" stays as the name. The name is cleared and suggestions
// are dropped before the lookup.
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

// The first step marks the scan button as looking up. Only the branch that runs to the end clears
// it again.
QCoro::Task<> ProductFormScreen::lookupBarcode(QString code) {
    if (!built_) co_return;
    auto shown = kit::pageGuard(this);
    lookingUp_ = true;
    showLookingUp();
    // Only the code looked up last fills the form: an earlier lookup that answers after it is dropped.
    auto request = lookups_.latest(ProductsClient(container_).lookupBarcode(code));
    kit::Outcome<std::optional<BarcodeMatch>> looked = co_await kit::outcomeOf(std::move(request));
    // A successful but empty answer means a later lookup superseded this one. It returns without
    // clearing lookingUp_, leaving that to the later lookup.
    if (!shown || (looked.ok() && !*looked)) co_return;

    if (!looked) {
        toast::show(this, QStringLiteral("The lookup did not work: ") + kit::errorText(looked.error()));
    } else if (const std::optional<BarcodeMatch::Existing> existing = (*looked)->existing) {
        const QString text = existing->name + QStringLiteral(" already has the barcode ") + code + QLatin1Char('.');
        const bool open = co_await productQuestion(this, QStringLiteral("Already in your products"), text, QStringLiteral("Close"),
                                                   QStringLiteral("Open it"), false);
        // The page may have closed while the question was open.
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
        // The barcode goes into the first variant row, which is the only row sent when there are
        // no variants.
        variants_.first()->barcode->setText(code);
        if (const std::optional<ProductSuggestion> suggestion = (*looked)->suggestion) {
            pick(*suggestion);
            QString found = QStringLiteral("Found ") + suggestion->name;
            if (suggestion->foundIn) found += QStringLiteral(" (") + *suggestion->foundIn + QLatin1Char(')');
            toast::show(this, found + QStringLiteral(". Add your prices."));
        } else {
            toast::show(this, QStringLiteral("No product database knows ") + code +
                                             QStringLiteral(" yet. Type its name and take a photo; the barcode is filled in."));
        }
    }
    // Cleared after a failure, an existing match or a fill. A superseded lookup never reaches this
    // line.
    lookingUp_ = false;
    showLookingUp();
}

// For a new product only. Two or more characters wait kTypingDelayMs and then ask for suggestions;
// fewer empty the list. Text equal to the name already picked does not ask again.
void ProductFormScreen::nameChanged(const QString& text) {
    if (id_) return;
    typingTimer_ = {};
    const QString trimmed = text.trimmed();
    const bool samePick = picked_ && trimmed == picked_->name;
    if (trimmed.size() >= 2 && !samePick) {
        typingTimer_ = kit::singleShot(kTypingDelayMs, [this, trimmed] { kit::spawn(suggest(trimmed)); });
        return;
    }
    emptySuggestions();
}

// The latest guard returns an empty answer for a request superseded by a later one or by
// emptySuggestions, and that answer is ignored.
QCoro::Task<> ProductFormScreen::suggest(QString text) {
    auto shown = kit::pageGuard(this);
    // Only the latest request's answer is used; an emptied list drops those asked before it too.
    auto request = suggestionLists_.latest(ProductsClient(container_).suggestions(text));
    kit::Outcome<std::optional<QList<ProductSuggestion>>> answer = co_await kit::outcomeOf(std::move(request));
    if (!shown) co_return;
    // A suggestion that does not come is no failure: the list stays as it was.
    if (answer.failedWith<ApiException>()) co_return;
    // Failures other than a service refusal propagate.
    answer.rethrow();
    if (!*answer) co_return;
    suggestions_ = std::move(**answer);
    refreshSuggestions();
}

// Marks every pending request as stale even when the list is already empty. This stops a late
// answer from showing suggestions after the name was cleared.
void ProductFormScreen::emptySuggestions() {
    suggestionLists_.changed();
    if (suggestions_.isEmpty()) return;
    suggestions_.clear();
    refreshSuggestions();
}

QStringList ProductFormScreen::suggestionNames() const {
    QStringList names;
    for (const ProductSuggestion& suggestion : suggestions_) names << suggestion.name;
    return names;
}

// Rebuilds every row from suggestions_. The old rows are hidden and deleted later.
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
    for (const ProductSuggestion& suggestion : std::as_const(suggestions_)) {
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
        const bool withPicture = suggestion.imageUrl.has_value();
        picture->setFallback(withPicture ? plain : productIcon);
        if (withPicture) {
            // deviceUrl may give none, which leaves an empty URL and the transparent fallback.
            const std::optional<QString> address = common::deviceUrl(container_, *suggestion.imageUrl);
            picture->setUrl(QUrl(address.value_or(QString())));
        }
        layout->addWidget(picture, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new kit::ui::ElidedLabel(suggestion.name, 2, row);
        name->setObjectName(QStringLiteral("suggestionName"));
        ui::setTextStyle(name, ui::kBodyTextSize, QFont::DemiBold, formInk());
        texts->addWidget(name);
        QStringList facts;
        // The second line joins the category (when it is text), the barcode and the source with "
        // · ", and is cut to one line.
        if (suggestion.categoryIsText) facts << suggestion.category;
        if (suggestion.barcode) facts << *suggestion.barcode;
        facts << (suggestion.fromCatalog ? QStringLiteral("Moxalune catalogue") : QStringLiteral("Open Food Facts"));
        auto* sub = new kit::ui::ElidedLabel(facts.join(QStringLiteral(" · ")), 1, row);
        sub->setObjectName(QStringLiteral("suggestionFacts"));
        ui::setTextStyle(sub, 12, QFont::Normal, ui::secondaryTextColor());
        texts->addWidget(sub);
        layout->addLayout(texts, 1);
        row->setAccessibleName(suggestion.name);
        const ProductSuggestion chosen = suggestion;
        // Each row captures its own copy of the suggestion, so rebuilding the list does not affect
        // a pending tap.
        connect(row, &kit::ui::TapCard::clicked, this, [this, chosen] { pick(chosen); });
        ui::styleSurface(row, 10, ui::cardColor(), ui::thinBorderColor());
        formColumnLayout(suggestionList_)->addWidget(row);
    }
}

// Case-insensitive match: equal, or either name containing the other. The first option in list
// order wins. For example, the label "Soft Drinks" matches an option "drinks" because the label
// contains it.
std::optional<qint64> ProductFormScreen::matchOption(const QList<product_form_rows::Option>& options, const QString& label) const {
    const QString wanted = label.trimmed().toLower();
    if (wanted.isEmpty()) return std::nullopt;
    for (const auto& option : options) {
        const QString name = option.name.toLower();
        // A nameless option would be "contained" in every label: it matches nothing.
        if (name.isEmpty()) continue;
        if (name == wanted || name.contains(wanted) || wanted.contains(name)) return option.id;
    }
    return std::nullopt;
}

// Fills the form from a suggestion without erasing the user's work. Category, brand and unit
// change only when a match is found. The description is set only if empty. The barcode is written
// only into an empty first row.
void ProductFormScreen::pick(const ProductSuggestion& suggestion) {
    picked_ = suggestion;
    suggestionLists_.changed();  // a list still on its way is no longer wanted
    suggestions_.clear();
    typingTimer_ = {};
    name_->setText(suggestion.name);
    QLineEdit* first = variants_.first()->barcode;
    if (suggestion.barcode && first->text().isEmpty()) first->setText(*suggestion.barcode);
    if (auto match = matchOption(categories_, suggestion.category)) draft_.categoryId = match;
    if (auto match = matchOption(brands_, suggestion.brand)) draft_.brandId = match;
    if (auto match = matchOption(unitOptions_, suggestion.unit)) draft_.unitId = match;
    if (draft_.description.isEmpty() && suggestion.description) draft_.description = *suggestion.description;
    // The boxes are refilled because their draft ids were changed behind them. Their signals stay
    // blocked during the refill.
    product_form_rows::fillChoice(categoryBox_, QStringLiteral("None"), categories_, draft_.categoryId);
    product_form_rows::fillChoice(brandBox_, QStringLiteral("None"), brands_, draft_.brandId);
    product_form_rows::fillChoice(soldByBox_, std::nullopt, unitOptions_, draft_.unitId);
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    refresh();
}

// ---- Photo

void ProductFormScreen::refreshPhoto() {
    // Priority is chosen file, then online photo, then the picked suggestion's picture, then the
    // stored image, then the empty prompt. The camera badge shows over the suggestion or the
    // stored image.
    if (!photoStack_) return;
    bool camera = false;
    if (photoFile_) {
        // Until the file has been read, the pixmap is null and the page shows empty.
        photoFileView_->setPixmap(photoPicture_);
        photoStack_->setCurrentWidget(photoFileView_);
    } else if (onlinePhoto_) {
        photoOnlineView_->setUrl(QUrl(onlinePhoto_->thumb));
        photoStack_->setCurrentWidget(photoOnlineView_);
    } else if (picked_ && picked_->imageUrl) {
        const std::optional<QString> address = common::deviceUrl(container_, *picked_->imageUrl);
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

    // Each credit shows only while its photo is the one shown. A chosen file hides both credits.
    const bool onlineCredit = onlinePhoto_ && !photoFile_ && onlinePhoto_->credit;
    if (onlineCredit) kit::ui::setPlainText(onlineCredit_, QStringLiteral("Photo found online. ") + *onlinePhoto_->credit);
    onlineCredit_->setVisible(onlineCredit);
    const bool suggestionCredit = picked_ && picked_->credit && !photoFile_ && !onlinePhoto_;
    if (suggestionCredit) kit::ui::setPlainText(suggestionCredit_, *picked_->credit);
    suggestionCredit_->setVisible(suggestionCredit);
    shareNote_->setVisible(photoFile_.has_value());
}

// The source sheet comes first. Cancelling it, or the picker, leaves the photo as it was.
QCoro::Task<> ProductFormScreen::takePhoto() {
    auto shown = kit::pageGuard(this);
    const std::optional<bool> choose = co_await kit::showSheet<bool>(this, photoSourceSheet());
    if (!shown || !choose.value_or(false)) co_return;
    const std::shared_ptr<platform::ImagePicker> picker = image_picker_dialog::pickerFor(this);
    auto picking = picker->pickImage(QStringLiteral("Choose a photo file"), product_form_photo::kPhotoMaxWidth,
                                     product_form_photo::kPhotoQuality);
    const std::optional<QString> path = co_await std::move(picking);
    if (!shown || !path) co_return;
    // The new file takes priority at once. The old picture and any online photo are dropped before
    // the read starts.
    photoFile_ = *path;
    photoPicture_ = QPixmap();
    onlinePhoto_.reset();
    refreshPhoto();
    // Read once, in a worker, at the size of its box; refreshes show what was read.
    const qreal ratio = devicePixelRatioF();
    // Before the box has a width, 360 is used. For example, a 400-pixel box at ratio 2 is read at
    // 800 by 280 device pixels.
    const QSize box(photoBox_ && photoBox_->width() > 0 ? photoBox_->width() : 360, kPhotoBoxHeight);
    // Only the photo chosen last shows: a reading that ends after another choice is dropped.
    auto reading = photoReadings_.latest(image_picker_dialog::readPicture(*path, box * ratio));
    std::optional<QImage> picture = co_await std::move(reading);
    // An empty result means a later photo choice superseded this reading, so nothing is shown from
    // it.
    if (!shown || !picture) co_return;
    photoPicture_ = QPixmap::fromImage(std::move(*picture));
    photoPicture_.setDevicePixelRatio(ratio);
    refreshPhoto();
}

// Needs a name of at least two characters to search with. Otherwise a toast asks for one and no
// sheet opens.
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
    // The online photo takes priority over a file, so any file chosen before is dropped.
    photoFile_.reset();
    photoPicture_ = QPixmap();
    onlinePhoto_ = *photo;
    refreshPhoto();
}
