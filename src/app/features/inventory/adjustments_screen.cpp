/*
 * Lists stock adjustments, filtered by status chips, and provides the form and detail pages that
 * go with the list. Pages load through AdjustmentsClient, and the reasons that arrive with a page
 * are kept only if the list accepts that page. A floating "New adjustment" button opens the form;
 * opening the form or a row pushes a page and refreshes the list once that page closes. The form
 * edits shared AdjustmentLineDraft lines, each through an AdjustmentLineCard. A card reports its
 * changes back through linesChanged, which resyncs every card. The detail page shows one
 * adjustment and, when allowed, approves or rejects it through loaded::showStep.
 */
#include "app/features/inventory/adjustments_screen.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/money.h"
#include "app/core/record_changes.h"
#include "app/features/inventory/product_picker.h"
#include "app/inventory/adjustments_client.h"
#include "app/inventory/inventory_common.h"
#include "app/models/session.h"
#include "app/screens/questions.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/common.h"
#include "app/widgets/info_row.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/section_card.h"
#include "app/widgets/status_chip.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/flow_layout.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/segmented_choice.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Direction values stored on a line draft. Any value other than kAdjustAdd is treated as a
// removal.
const QString kAdjustRemove = QStringLiteral("remove");
const QString kAdjustAdd = QStringLiteral("add");

// The filter chips: label and status ("" means every status).
const QList<std::pair<QString, QString>> kAdjustmentFilters{
    {QStringLiteral("Waiting"), QStringLiteral("pending")},
    {QStringLiteral("Applied"), QStringLiteral("approved")},
    {QStringLiteral("Rejected"), QStringLiteral("rejected")},
    {QStringLiteral("All"), QString()},
};

QColor adjustInk() { return ui::currentTheme().scheme.onSurface; }

// Only "pending" has its own empty text. Every other filter, the empty "All" status included,
// reads "No adjustments yet."
QString adjustEmptyText(const QString& filter) {
    return filter == u"pending" ? QStringLiteral("Nothing is waiting for approval.") : QStringLiteral("No adjustments yet.");
}

// Drops missing and empty facts, e.g. {"North", nullopt, "", "clerk"} gives "North · clerk".
QString joinPresent(const QList<std::optional<QString>>& facts) {
    QStringList present;
    for (const auto& fact : facts) {
        if (fact && !fact->isEmpty()) present << *fact;
    }
    return present.join(QStringLiteral(" · "));
}

QScrollArea* adjustScroll(QWidget* content, QWidget* parent) {
    auto* scroll = ui::plainScrollArea(content, parent);
    return scroll;
}

QLabel* smallMuted(const QString& text, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    label->setWordWrap(true);
    ui::styleText(label, 12, QFont::Normal, ui::secondaryTextColor);
    return label;
}

}  // namespace

// ---- pure pieces

namespace adjustments_screen {

// Splits on commas, carriage returns and newlines, then trims and uppercases each piece. Empty
// pieces and repeats are dropped, keeping first-seen order: "ab1, AB1\n cd2,," gives ["AB1",
// "CD2"].
QStringList serialsOfText(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,\\r\\n]"));
    QStringList out;
    for (const QString& piece : text.split(separators)) {
        const QString serial = piece.trimmed().toUpper();
        if (!serial.isEmpty() && !out.contains(serial)) out << serial;
    }
    return out;
}

}  // namespace adjustments_screen

// ---- the list

namespace {

// One adjustment: its reference and reason, where and by whom, and its status.
paged_list::RowLook adjustmentRow(const Adjustment& adjustment) {
    // The title joins the reference and reason; the subtitle joins branch, requester and short
    // date, skipping any that are absent.
    return paged_list::recordLook(adjustment.reference + QStringLiteral(" · ") + adjustment.reason, true,
                                  joinPresent({adjustment.branch, adjustment.requestedBy, inventory_common::shortDate(adjustment.createdAt)}),
                                  adjustment.status);
}

}  // namespace

AdjustmentsScreen::AdjustmentsScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), openings_(new kit::ui::Actions(this)) {
    page_bar::setUpPage(this, QStringLiteral("Adjustments"));

    auto* chipRow = new QWidget(this);
    auto* chipLayout = new kit::ui::FlowLayout(chipRow, 8, 8);
    chipLayout->setContentsMargins(16, 8, 16, 8);
    chips_ = new QButtonGroup(chipRow);
    chips_->setExclusive(true);
    // Each chip's id is its index in kAdjustmentFilters, so idClicked maps straight back to its
    // status.
    for (int i = 0; i < kAdjustmentFilters.size(); ++i) {
        auto* chip = new kit::ui::Chip(kAdjustmentFilters[i].first, chipRow);
        chip->setCheckable(true);
        chip->setAccessibleName(kAdjustmentFilters[i].first);
        chips_->addButton(chip, i);
        chipLayout->addWidget(chip);
    }
    // The first chip, "Waiting", starts checked.
    chips_->button(0)->setChecked(true);
    // value(id) returns an empty pair for an id out of range, which would mean the every-status
    // filter.
    connect(chips_, &QButtonGroup::idClicked, this, [this](int id) { setFilter(kAdjustmentFilters.value(id).second); });
    layout()->addWidget(chipRow);

    list_ = new PagedList<Adjustment, paged_list::ModelRows>(
        container_,
        {
            .header = nullptr,
            .emptyText = adjustEmptyText(filter_),
            .loadPage = [this](int page) { return load(page); },
            .name = QStringLiteral("Adjustments"),
            .look = &adjustmentRow,
            // One adjustment opens at a time, until its page has closed.
            .open = [this](Adjustment adjustment) { return openRow(std::move(adjustment)); },
            .openings = openings_,
        },
        this);
    list_->setObjectName(QStringLiteral("adjustmentsList"));
    // Ties the list to adjustment record changes.
    list_->follow(record_changes::kAdjustment);
    layout()->addWidget(list_);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(list_, 1);

    // The button is a child of the page but not in its layout; placeNewButton positions it over
    // the list. It stays hidden until the auth watch allows it.
    new_ = new QPushButton(QStringLiteral("New adjustment"), this);
    new_->setObjectName(QStringLiteral("newAdjustment"));
    new_->setProperty("role", QStringLiteral("filled"));
    new_->setIcon(kit::ui::icon(kit::ui::Icon::Add, ui::currentTheme().scheme.onPrimary, 20));
    ui::onThemeChanged(new_, [this] { new_->setIcon(kit::ui::icon(kit::ui::Icon::Add, ui::currentTheme().scheme.onPrimary, 20)); });
    new_->setMinimumHeight(48);
    new_->hide();
    connect(new_, &QPushButton::clicked, this, [this] {
        // The form gets the reasons kept from the last accepted page; when there are none yet, the
        // form fetches them itself.
        kit::spawn(open(new AdjustmentFormScreen(container_, reasons_, std::nullopt)));
    });
    setFocusProxy(chips_->button(0));

    // Runs on every auth state. A state with no value, no session, or a session without
    // "stock.adjust" hides the button. raise keeps the visible button above the list it overlaps.
    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        const auto* value = state.valueOrNull();
        const bool can = value && *value && (*value)->can(QStringLiteral("stock.adjust"));
        new_->setVisible(can);
        if (can) {
            placeNewButton();
            new_->raise();
        }
    });
}

void AdjustmentsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button is re-placed after every resize so it stays in the corner.
    placeNewButton();
}

// Places the button 16 px in from the bottom-right corner, at least 48 px tall. On a 400 px-wide
// page, a 180×40 hint becomes 180×48 at x = 204, y = height − 64.
void AdjustmentsScreen::placeNewButton() {
    new_->adjustSize();
    const QSize size = new_->sizeHint().expandedTo(QSize(0, 48));
    new_->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
}

QCoro::Task<PagedListPage<Adjustment>> AdjustmentsScreen::load(int page) {
    QPointer<AdjustmentsScreen> self(this);  // before the await: this may be gone after it
    auto request = AdjustmentsClient(container_).page(filter_, page);
    AdjustmentsPage read = co_await std::move(request);
    PagedListPage<Adjustment> items{std::move(read.rows), {}};
    // The reasons come with the page the list takes (never with an answer it drops).
    items.keep = [self, reasons = std::move(read.reasons)] {
        if (self) self->reasons_ = reasons;
    };
    co_return items;
}

void AdjustmentsScreen::setFilter(const QString& status) {
    filter_ = status;
    // The empty text changes before the reload, so an empty result shows the wording for the new
    // filter.
    list_->emptyLabel()->setText(adjustEmptyText(filter_));
    kit::spawn(list_->reload());
}

// Opens the detail page for the adjustment's id and completes only when that page has closed.
QCoro::Task<> AdjustmentsScreen::openRow(Adjustment adjustment) { co_await open(new AdjustmentDetailScreen(container_, adjustment.id)); }

QCoro::Task<> AdjustmentsScreen::open(QWidget* page) {
    auto shown = kit::pageGuard(this);
    // pushAndWait answers whether the pushed page closed.
    auto closing = common::pushAndWait(this, page);
    const bool closed = co_await std::move(closing);
    if (!shown || !closed) co_return;
    // The list refreshes only if the page closed and this screen is still shown.
    list_->refreshWhenShown();
}

// ---- a line of the form

class AdjustmentLineCard : public QWidget {
public:
    // Edits the shared draft in place. onChange_ tells the form about changes that reshape the
    // card; onRemove is called by the remove button.
    AdjustmentLineCard(std::shared_ptr<AdjustmentLineDraft> line, std::function<void()> onChange, std::function<void()> onRemove,
                       QWidget* parent = nullptr)
        : QWidget(parent), line_(std::move(line)), onChange_(std::move(onChange)) {
        setObjectName(QStringLiteral("adjustmentLine"));
        const LookupResult& p = line_->product;
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);

        auto* head = new QHBoxLayout;
        auto* name = kit::ui::plainLabel(p.name, body);
        name->setObjectName(QStringLiteral("lineName"));
        name->setWordWrap(true);
        ui::styleText(name, ui::kBodyTextSize + 1, QFont::Bold, adjustInk);
        head->addWidget(name, 1);
        auto* remove = new QToolButton(body);
        remove->setObjectName(QStringLiteral("removeLine"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAccessibleName(QStringLiteral("Remove ") + p.name);
        remove->setAutoRaise(true);
        const auto paintRemove = [remove] {
            remove->setIcon(kit::ui::icon(kit::ui::Icon::Delete, ui::currentTheme().scheme.error, 22));
        };
        paintRemove();
        ui::onThemeChanged(remove, paintRemove);
        connect(remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
        head->addWidget(remove, 0, Qt::AlignTop);
        column->addLayout(head);

        auto* stock = smallMuted(money::formatQuantity(p.available) + u' ' + p.unit.value_or(QString()) + QStringLiteral(" in stock here"), body);
        stock->setObjectName(QStringLiteral("lineStock"));
        column->addWidget(stock);

        auto* directionRow = new QHBoxLayout;
        directionRow->setSpacing(12);
        direction_ = new kit::ui::SegmentedChoice(body);
        direction_->setObjectName(QStringLiteral("lineDirection"));
        direction_->setAccessibleName(QStringLiteral("Direction"));
        direction_->addSegment(QStringLiteral("Remove"), kit::ui::icon(kit::ui::Icon::Remove, adjustInk(), 18));
        direction_->addSegment(QStringLiteral("Add"), kit::ui::icon(kit::ui::Icon::Add, adjustInk(), 18));
        // Any stored direction other than "add" shows Remove as selected.
        direction_->setCurrentIndex(line_->direction == kAdjustAdd ? 1 : 0);
        connect(direction_, &kit::ui::SegmentedChoice::currentIndexChanged, this, [this](int index) {
            const QString chosen = index == 1 ? kAdjustAdd : kAdjustRemove;
            // Reselecting the current direction changes nothing. A real switch clears the serials
            // and batch number, because removing picks from stock while adding takes typed values.
            if (chosen == line_->direction) return;
            line_->direction = chosen;
            line_->serials.clear();
            line_->batchNumber.reset();
            onChange_();
        });
        directionRow->addWidget(direction_, 0, Qt::AlignLeft | Qt::AlignVCenter);
        directionRow->addStretch(1);
        // Products that track serials get no quantity field.
        if (!p.trackSerials) {
            quantity_ = new AffixField(body);
            quantity_->setObjectName(QStringLiteral("lineQuantity"));
            quantity_->setAccessibleName(QStringLiteral("Quantity of ") + p.name);
            quantity_->setAlignment(Qt::AlignRight);
            quantity_->setSuffix(p.unit.value_or(QString()));
            quantity_->setValidator(new NumberFilter(p.allowDecimals, quantity_));
            pos_fields::setNumericKeyboard(quantity_, p.allowDecimals);
            quantity_->setFixedWidth(140);
            // textEdited fires only on user edits, not on sync's setText, so the two do not loop.
            // Text that fails to parse stores 0. fieldQuantity_ records what the field now holds
            // so that sync leaves it alone.
            connect(quantity_, &QLineEdit::textEdited, this, [this](const QString& text) {
                line_->quantity = pos_fields::parseNumber(text).value_or(0);
                fieldQuantity_ = line_->quantity;
            });
            directionRow->addWidget(quantity_, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        column->addLayout(directionRow);

        details_ = new QWidget(body);
        auto* detailsLayout = new QVBoxLayout(details_);
        detailsLayout->setContentsMargins(0, 0, 0, 0);
        detailsLayout->setSpacing(8);
        column->addWidget(details_);

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new SectionCard(body, QMargins(16, 12, 16, 12)));
        // shownDirection_ starts empty, so this first sync always builds the details.
        sync();
    }

    const AdjustmentLineDraft* line() const { return line_.get(); }
    QWidget* focusTarget() const { return quantity_ ? static_cast<QWidget*>(quantity_) : static_cast<QWidget*>(direction_); }

    // Brings the card in line with its line after a change.
    void sync() {
        // The field is rewritten only when the line's quantity differs from what the field last
        // held. If the form adds a picked factor of 1 to 2, the field becomes "3"; text the user
        // is typing is not touched.
        if (quantity_ && (!fieldQuantity_ || *fieldQuantity_ != line_->quantity)) {
            fieldQuantity_ = line_->quantity;
            quantity_->setText(money::formatQuantity(line_->quantity));
        }
        // Details are rebuilt only on a direction change, so typed batch or serial text survives
        // other syncs.
        if (shownDirection_ != line_->direction) {
            shownDirection_ = line_->direction;
            buildDetails();
        }
        for (auto* chip : serialChips_) {
            // Blocking the chip's signals stops setChecked from firing toggled, which would call
            // onChange_ and sync again.
            const QSignalBlocker block(chip);
            chip->setChecked(line_->serials.contains(chip->text()));
        }
        if (count_) count_->setText(QString::number(line_->serials.size()) + QStringLiteral(" selected"));
    }

private:
    void buildDetails() {
        auto* layout = static_cast<QVBoxLayout*>(details_->layout());
        // The old widgets and chip pointers go before rebuilding, so sync never reaches a deleted
        // chip or count label.
        ui::clearLayout(layout);
        serialChips_.clear();
        count_ = nullptr;
        const LookupResult& p = line_->product;
        const bool removing = line_->direction != kAdjustAdd;
        // Batches and serials each have two cases. Removing picks existing batches from a list and
        // serials from chips. Adding takes a typed batch number and expiry, and free-text serials.
        if (p.trackBatches) {
            if (removing) {
                auto* box = new QComboBox(details_);
                box->setObjectName(QStringLiteral("lineBatch"));
                box->setAccessibleName(QStringLiteral("Batch"));
                box->setPlaceholderText(QStringLiteral("Batch"));
                for (const StockBatchRow& batch : p.batches) {
                    QString text = batch.number + QStringLiteral(" · ") + money::formatQuantity(batch.quantity);
                    if (batch.expiry) text += QStringLiteral(" · ") + *batch.expiry;
                    box->addItem(text, batch.number);
                }
                // A remembered batch number that is not in the list gives -1 from findData, which
                // leaves nothing selected.
                box->setCurrentIndex(line_->batchNumber ? box->findData(*line_->batchNumber) : -1);
                connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
                    // A cleared selection (index -1) leaves the stored batch number as it was.
                    if (index >= 0) line_->batchNumber = box->itemData(index).toString();
                });
                layout->addWidget(pos_fields::labelled(QStringLiteral("Batch"), box));
            } else {
                auto* row = new QWidget(details_);
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                rowLayout->setSpacing(12);
                auto* number = new QLineEdit(line_->batchNumber.value_or(QString()), row);
                number->setObjectName(QStringLiteral("lineBatchNumber"));
                // The batch number is stored trimmed, and a blank one is stored as an empty
                // string. A blank expiry, by contrast, becomes nullopt.
                connect(number, &QLineEdit::textEdited, this, [this](const QString& text) { line_->batchNumber = text.trimmed(); });
                auto* expiry = new QLineEdit(line_->expiryDate.value_or(QString()), row);
                expiry->setObjectName(QStringLiteral("lineExpiry"));
                connect(expiry, &QLineEdit::textEdited, this, [this](const QString& text) {
                    const QString trimmed = text.trimmed();
                    line_->expiryDate = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
                });
                rowLayout->addWidget(pos_fields::labelled(QStringLiteral("Batch number"), number), 1);
                rowLayout->addWidget(pos_fields::labelled(QStringLiteral("Expiry (YYYY-MM-DD)"), expiry), 1);
                layout->addWidget(row);
            }
        }
        if (p.trackSerials) {
            if (removing) {
                // With no serials in stock a note shows and the chip area stays empty.
                if (p.serials.isEmpty()) layout->addWidget(smallMuted(QStringLiteral("No serial numbers in stock here."), details_));
                auto* chips = new QWidget(details_);
                auto* flow = new kit::ui::FlowLayout(chips, 6, 6);
                flow->setContentsMargins(0, 0, 0, 0);
                for (const QString& serial : p.serials) {
                    auto* chip = new kit::ui::Chip(serial, chips);
                    chip->setObjectName(QStringLiteral("serialChip"));
                    chip->setCheckable(true);
                    chip->setAccessibleName(serial);
                    connect(chip, &kit::ui::Chip::toggled, this, [this, serial](bool on) {
                        // The contains check stops a serial from being listed twice; unchecking
                        // removes every copy.
                        if (on && !line_->serials.contains(serial)) line_->serials.append(serial);
                        if (!on) line_->serials.removeAll(serial);
                        onChange_();
                    });
                    serialChips_.append(chip);
                    flow->addWidget(chip);
                }
                layout->addWidget(chips);
            } else {
                auto* text = new kit::ui::GrowingTextInput(details_);
                text->setObjectName(QStringLiteral("lineSerials"));
                text->setMinLines(1);
                text->setMaxLines(4);
                text->setText(line_->serials.join(QStringLiteral(", ")));
                text->editor()->setAccessibleName(QStringLiteral("Serial numbers (comma or new line)"));
                connect(text, &kit::ui::GrowingTextInput::textChanged, this, [this](const QString& typed) {
                    // The whole text is reparsed on each change, so the line's serials always
                    // match what is typed.
                    line_->serials = adjustments_screen::serialsOfText(typed);
                    onChange_();
                });
                layout->addWidget(pos_fields::labelled(QStringLiteral("Serial numbers (comma or new line)"), text));
            }
            count_ = kit::ui::plainLabel(QString(), details_);
            count_->setObjectName(QStringLiteral("serialCount"));
            ui::styleText(count_, 12, QFont::Normal, adjustInk);
            layout->addWidget(count_);
        }
        // The details stay hidden for products that track neither batches nor serials, since
        // nothing was added.
        details_->setVisible(layout->count() > 0);
    }

    // Shared with the form's lines_, so edits made here are what save reads.
    std::shared_ptr<AdjustmentLineDraft> line_;
    std::function<void()> onChange_;
    kit::ui::SegmentedChoice* direction_ = nullptr;
    AffixField* quantity_ = nullptr;
    // The quantity the field last showed or received from the user; empty until the first sync.
    std::optional<double> fieldQuantity_;
    // The direction the details were last built for.
    std::optional<QString> shownDirection_;
    QWidget* details_ = nullptr;
    QList<kit::ui::Chip*> serialChips_;
    QLabel* count_ = nullptr;
};

// ---- the form

AdjustmentFormScreen::AdjustmentFormScreen(kit::Container& container, QList<AdjustmentReason> reasons,
                                           std::optional<LookupResult> product, QWidget* parent)
    : FormPage(QStringLiteral("New adjustment"), QStringLiteral("saveAdjustment"), parent), container_(container),
      reasons_(std::move(reasons)), product_(std::move(product)) {
    QWidget* content = body();
    column()->setContentsMargins(16, 12, 16, 16);

    reasonBox_ = new QComboBox;
    reasonBox_->setObjectName(QStringLiteral("reasonBox"));
    reasonBox_->setPlaceholderText(QStringLiteral("Reason"));
    addField(QStringLiteral("Reason"), reasonBox_, QStringLiteral("reason"));
    // Fills the box from whatever reasons were passed in, possibly none yet.
    fillReasons();

    notes_ = new kit::ui::GrowingTextInput;
    notes_->setObjectName(QStringLiteral("notesField"));
    notes_->setMinLines(1);
    notes_->setMaxLines(3);
    addField(QStringLiteral("Notes (optional)"), notes_, QStringLiteral("notes"));
    notes_->editor()->setAccessibleName(QStringLiteral("Notes (optional)"));
    // Keeps draft_.notes in step with the notes field.
    forms::bind(notes_, draft_.notes);

    auto* cards = new QWidget(content);
    cardsLayout_ = new QVBoxLayout(cards);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(0);
    column()->addWidget(cards);

    auto* add = new QPushButton(QStringLiteral("Add product (search or scan)"), content);
    add->setObjectName(QStringLiteral("addProduct"));
    add->setProperty("role", QStringLiteral("outlined"));
    const auto paintAdd = [add] { add->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ui::currentTheme().scheme.primary, 20)); };
    paintAdd();
    ui::onThemeChanged(add, paintAdd);
    // Adding a line and saving take turns: the body being saved is the one sent, nothing joins it.
    actions()->bind(add, [this] { return this->add(); });
    column()->addWidget(add);
    note_ = smallMuted(QStringLiteral("Managers' adjustments apply at once; others wait for a manager to approve."), content);
    note_->setObjectName(QStringLiteral("approvalNote"));
    note_->hide();
    column()->addWidget(note_);
    column()->addStretch(1);

    saveButton()->setMinimumHeight(48);
    // "Saving…" once the checks have passed and the request goes out.
    setSavingFromPress(false);
    setSaveText(QStringLiteral("Save adjustment"));
    setFocusProxy(reasonBox_);

    // A product passed in starts the form with one line for it.
    if (product_) {
        auto line = std::make_shared<AdjustmentLineDraft>();
        line->product = *product_;
        appendLine(std::move(line));
    }
    // Reasons are fetched only when none were passed in.
    if (reasons_.isEmpty()) kit::spawn(loadReasons());
}

// True while adding a product or saving is in progress.
bool AdjustmentFormScreen::busy() const { return actions()->running(); }

// Copies every shared line, so draft_ holds a snapshot rather than lines the cards go on editing.
QList<AdjustmentLineDraft> AdjustmentFormScreen::lines() const {
    QList<AdjustmentLineDraft> out;
    for (const auto& line : lines_) out.append(*line);
    return out;
}

// A refill keeps the current choice by its key; if that key is no longer offered, nothing is
// selected.
void AdjustmentFormScreen::fillReasons() {
    const std::optional<QString> chosen = chosenReason();
    reasonBox_->clear();
    for (const AdjustmentReason& reason : std::as_const(reasons_)) reasonBox_->addItem(reason.label, reason.key);
    reasonBox_->setCurrentIndex(chosen ? reasonBox_->findData(*chosen) : -1);
}

std::optional<QString> AdjustmentFormScreen::chosenReason() const {
    if (reasonBox_->currentIndex() < 0) return std::nullopt;
    return reasonBox_->currentData().toString();
}

QCoro::Task<> AdjustmentFormScreen::loadReasons() {
    auto shown = kit::pageGuard(this);
    auto request = AdjustmentsClient(container_).reasons();
    std::optional<QList<AdjustmentReason>> reasons = co_await toast::answerOrToast(this, std::move(request));
    // A failed fetch ends here: the fields keep their current reasons.
    if (!shown || !reasons) co_return;
    reasons_ = std::move(*reasons);
    fillReasons();
}

QCoro::Task<> AdjustmentFormScreen::add() {
    auto shown = kit::pageGuard(this);
    auto pick = product_picker::pickProduct(this, container_);
    std::optional<product_picker::PickedProduct> picked = co_await std::move(pick);
    if (!shown || !picked) co_return;
    // Picking a product already on the form adds no new line. Its quantity grows by the picked
    // factor (2 plus 12 gives 14), except for serial-tracked products, which stay as they are.
    for (const auto& line : std::as_const(lines_)) {
        if (line->product.id != picked->product.id) continue;
        if (!line->product.trackSerials) {
            line->quantity += picked->factor;
            linesChanged();
        }
        co_return;
    }
    auto line = std::make_shared<AdjustmentLineDraft>();
    line->product = picked->product;
    // Serial-tracked lines start at 0; others start with the factor that was picked.
    line->quantity = picked->product.trackSerials ? 0 : picked->factor;
    appendLine(std::move(line));
    // The next thing to set is the new line's quantity (or its direction).
    cards_.last()->focusTarget()->setFocus(Qt::OtherFocusReason);
}

void AdjustmentFormScreen::appendLine(std::shared_ptr<AdjustmentLineDraft> line) {
    // The raw pointer identifies the line for removal, since indexes shift as other lines go.
    const AdjustmentLineDraft* raw = line.get();
    lines_.append(line);
    auto* card = new AdjustmentLineCard(
        std::move(line), [this] { linesChanged(); }, [this, raw] { removeLine(raw); });
    cards_.append(card);
    cardsLayout_->addWidget(card);
    linesChanged();
}

// lines_ and cards_ stay index-aligned, so the same index finds both the line and its card.
void AdjustmentFormScreen::removeLine(const AdjustmentLineDraft* line) {
    for (int i = 0; i < lines_.size(); ++i) {
        if (lines_[i].get() != line) continue;
        lines_.removeAt(i);
        AdjustmentLineCard* card = cards_.takeAt(i);
        card->hide();
        // The card may be the sender of this removal: it goes with the next turn of the loop.
        card->deleteLater();
        break;
    }
    linesChanged();
}

void AdjustmentFormScreen::linesChanged() {
    for (auto* card : std::as_const(cards_)) card->sync();
    // The approval note shows only while there is at least one line.
    note_->setVisible(!lines_.isEmpty());
    // A line's card, and its details built anew for a direction, come after the button in the
    // order they were made: Tab follows the form as it shows.
    kit::ui::orderTabsAsLaidOut(this);
}

QCoro::Task<> AdjustmentFormScreen::save() {
    draft_.reason = chosenReason();
    draft_.lines = lines();
    // draft_.problem() checks reason and lines before anything is sent; any problem is shown as a
    // toast and stops the save.
    if (const auto problem = draft_.problem()) {
        toast::show(this, *problem, true);
        co_return;
    }
    const auto auth = container_.read(auth_controller::authProvider);
    const auto* session = auth.valueOrNull();
    const Branch* branch = session && *session ? (*session)->branch() : nullptr;
    // The branch comes from the session; with no session or no branch, none is sent.
    draft_.branchId = branch ? std::optional<qint64>(branch->id) : std::nullopt;

    auto shown = kit::pageGuard(this);
    showSaving();  // back to its name when the press has ended
    auto request = AdjustmentsClient(container_).create(draft_);
    std::optional<std::optional<QString>> saved = co_await form()->send(std::move(request));
    // An empty outer answer means the send failed, and the page stays open. Otherwise the inner
    // value is handed to finish with "Saved.".
    if (!shown || !saved) co_return;
    finish(*saved, QStringLiteral("Saved."), true);
}

// ---- one adjustment

AdjustmentDetailScreen::AdjustmentDetailScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id) {
    bar_ = page_bar::setUpPage(this, QStringLiteral("Adjustment"));
    actions_ = new kit::ui::Actions(this);
    loaded_ = new Loaded<Adjustment>(
        container_, [this, id]() { return AdjustmentsClient(container_).adjustment(id); },
        [this](const Adjustment& adjustment) { return build(adjustment); }, this);
    // Follows changes to this one adjustment.
    loaded_->follow(record_changes::kAdjustment, id);
    layout()->addWidget(loaded_);
}

QWidget* AdjustmentDetailScreen::build(const Adjustment& a) {
    bar_->setTitle(a.reference);
    const Money money = inventory_common::moneyOf(container_);

    auto* view = new QWidget;
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);

    auto* cards = new QWidget;
    auto* column = new QVBoxLayout(cards);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);

    auto* head = new QWidget;
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* reason = kit::ui::plainLabel(a.reason, head);
    reason->setObjectName(QStringLiteral("adjustmentReason"));
    reason->setWordWrap(true);
    ui::styleText(reason, 18, QFont::Bold, adjustInk);
    top->addWidget(reason, 1);
    top->addWidget(new StatusChip(a.status, std::nullopt, head), 0, Qt::AlignVCenter);
    headLayout->addLayout(top);
    const auto row = [head, headLayout](const QString& label, const std::optional<QString>& value) {
        headLayout->addWidget(new InfoRow(label, value, head));
    };
    row(QStringLiteral("Branch"), a.branch);
    row(QStringLiteral("Requested by"), a.requestedBy);
    row(QStringLiteral("On"), inventory_common::shortDate(a.createdAt));
    // The same approvedBy field is labelled "Rejected by" for rejected adjustments.
    row(a.status == u"rejected" ? QStringLiteral("Rejected by") : QStringLiteral("Approved by"), a.approvedBy);
    row(QStringLiteral("Why rejected"), a.rejectionReason);
    row(QStringLiteral("Notes"), a.notes);
    column->addWidget(new SectionCard(head));

    auto* items = new QWidget;
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    for (const AdjustmentLine& line : a.lines) {
        // A quantity of zero or more counts as stock in and gets the Add icon. Only a positive
        // quantity gets a "+" prefix, so zero shows no sign.
        const bool in = line.quantity >= 0;
        QList<std::optional<QString>> facts{line.sku};
        if (line.batchNumber) facts << QStringLiteral("Batch ") + *line.batchNumber;
        if (!line.serials.isEmpty()) facts << line.serials.join(QStringLiteral(", "));
        const QString amount = (line.quantity > 0 ? QStringLiteral("+") : QString()) + money::formatQuantity(line.quantity) + u' ' +
                               line.unit.value_or(QString());
        std::optional<QString> note;
        // The value is shown as money only when the line has one.
        if (line.value) note = money(*line.value);
        itemsLayout->addWidget(new ActivityTile(in ? kit::ui::Icon::Add : kit::ui::Icon::Remove, line.name, joinPresent(facts), amount,
                                                note, in, {}, items));
    }
    column->addWidget(new SectionCard(QStringLiteral("Items"), std::nullopt, {}, items));
    column->addStretch(1);
    viewLayout->addWidget(adjustScroll(cards, view), 1);

    // The approve and reject bar appears only when the adjustment can be approved. It sits outside
    // the scroll area, so it stays at the bottom.
    if (a.canApprove) {
        auto* barBox = new QWidget(view);
        auto* buttons = new QHBoxLayout(barBox);
        buttons->setContentsMargins(16, 8, 16, 16);
        buttons->setSpacing(12);
        auto* rejectButton = new QPushButton(QStringLiteral("Reject"), barBox);
        rejectButton->setProperty("role", QStringLiteral("outlined"));
        rejectButton->setMinimumHeight(48);
        auto* approveButton = new QPushButton(QStringLiteral("Approve"), barBox);
        approveButton->setProperty("role", QStringLiteral("filled"));
        approveButton->setMinimumHeight(48);
        actions_->bind(rejectButton, [this] { return reject(); });
        actions_->bind(approveButton, [this] { return this->approve(); });
        buttons->addWidget(rejectButton, 1);
        buttons->addWidget(approveButton, 1);
        viewLayout->addWidget(barBox);
    }
    return view;
}

QCoro::Task<> AdjustmentDetailScreen::approve() {
    // Does nothing until the adjustment has loaded.
    if (!loaded_->value()) co_return;
    auto step = AdjustmentsClient(container_).approve(*loaded_->value(), loaded_);
    co_await loaded::showStep(this, loaded_, std::move(step), QStringLiteral("Done."));
}

QCoro::Task<> AdjustmentDetailScreen::reject() {
    auto shown = kit::pageGuard(this);
    // Before the adjustment has loaded, the prompt reads "Reject ?".
    const QString reference = loaded_->value() ? loaded_->value()->reference : QString();
    auto question = questions::askText(this, QStringLiteral("Reject"), QStringLiteral("Reject ") + reference + u'?',
                                       QStringLiteral("Reason"));
    const std::optional<QString> why = co_await std::move(question);
    // The loaded value is checked again after the question, since the reason must go with the
    // adjustment as it stands then.
    if (!shown || !why || !loaded_->value()) co_return;
    auto step = AdjustmentsClient(container_).reject(*loaded_->value(), *why, loaded_);
    co_await loaded::showStep(this, loaded_, std::move(step), QStringLiteral("Done."));
}
