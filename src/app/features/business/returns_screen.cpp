/*
 * Builds the returns pages: a paged list of returns filtered by status chips, a dialog that takes
 * a receipt number (typed or scanned) and opens that sale, a form that turns one sale into a
 * return, and one return's detail with approve and reject. In the form, each control writes into
 * the ReturnDraft and then calls refresh, which rereads quantities, chosen serials, the restock
 * switch and the refund estimate from the draft, so the draft decides what shows. Coroutines take
 * a page guard before they await and stop once that page has gone. The list and the detail follow
 * return record changes, and the list refreshes when a page it opened closes.
 */
#include "app/features/business/returns_screen.h"

#include "app/business/returns_client.h"
#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/core/record_changes.h"
#include "app/features/business/sales_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/models/session.h"
#include "app/screens/questions.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/common.h"
#include "app/widgets/info_row.h"
#include "app/widgets/section_card.h"
#include "app/widgets/status_chip.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/flow_layout.h"
#include "kit/ui/labels.h"
#include "kit/ui/toggle_switch.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Joins the parts of a title, the facts of a subtitle and a line's serial text.
const QString kReturnDot = QStringLiteral(" · ");

// Passed by name to ui::styleText, in the same way as ui::secondaryTextColor, so the colour is
// read from the current theme through a call.
QColor returnInk() { return ui::currentTheme().scheme.onSurface; }

// A column with no margins; callers reach its layout through returnLayout, which relies on it
// being a QVBoxLayout.
QWidget* returnColumn(int spacing = 0) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// The static_cast is only valid for widgets made by returnColumn, whose layout is always a
// QVBoxLayout.
QVBoxLayout* returnLayout(QWidget* box) { return static_cast<QVBoxLayout*>(box->layout()); }

// A field's caption above it.
QLabel* fieldCaption(const QString& text, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    ui::styleText(label, 12, QFont::Medium, ui::secondaryTextColor);
    return label;
}

// Scans codes into the receipt field; closes the scanner at the first code. When the scanner has
// gone and the field holds text, the question answers it.
QCoro::Task<> scanReceiptNumber(kit::Container* container, QWidget* question, QPointer<QLineEdit> field) {
    // The guard is checked once the scanner has closed, because the question may have been
    // dismissed while the scanner was showing.
    auto shown = kit::pageGuard(question);
    // The scanner goes on the question's root navigator; without a navigator nothing opens and the
    // question stays as it is.
    auto* nav = question ? kit::Navigator::rootOf(question) : nullptr;
    if (!nav) co_return;
    // The callback is built before the scanner exists, so it reaches the scanner through this
    // shared holder, which is filled just after. A QPointer is used so that a scanner which has
    // already gone reads as null.
    auto scannerHolder = std::make_shared<QPointer<QWidget>>();
    auto* scanner = new ScannerScreen(*container, [field, scannerHolder](QString code) {
        if (field) field->setText(code);
        // Closing the scanner from inside its own callback is what makes the first code end the
        // scan.
        if (QWidget* page = scannerHolder->data()) kit::Navigator::close(page);
        return ScannerScreen::answered(code);
    });
    *scannerHolder = scanner;
    // push gives a task that completes when the scanner page closes, whether by a code or by going
    // back.
    auto closed = nav->push(question, scanner);
    co_await std::move(closed);
    // If the user backs out without scanning and the field is still empty, the question stays
    // open. If the field already held typed text, that text answers the question.
    if (!shown || !field || field->text().isEmpty()) co_return;
    // Answering the modal ends the question with the field's text, the same way Find does.
    if (auto* modal = kit::Modal::of(question)) modal->answer(field->text());
}

// Returns an unparented widget; findReceipt hands it to showDialogDisposing, which shows it as the
// dialog's content.
QWidget* receiptQuestion(kit::Container* container) {
    auto* content = new QWidget;
    const QString title = QStringLiteral("Find a receipt");
    content->setWindowTitle(title);
    content->setAccessibleName(title);
    content->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    auto* heading = kit::ui::plainLabel(title, content);
    ui::styleText(heading, 20, QFont::Bold, returnInk);
    layout->addWidget(heading);

    layout->addWidget(fieldCaption(QStringLiteral("Receipt number"), content));
    auto* row = new QHBoxLayout;
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("receiptNumberField"));
    field->setPlaceholderText(QStringLiteral("INV-000123"));
    field->setAccessibleName(QStringLiteral("Receipt number"));
    // Receipt numbers are written in capitals; what is typed follows.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        const QString upper = text.toUpper();
        // Text that is already in capitals is left alone, so the cursor and the undo history are
        // not touched.
        if (upper == text) return;
        // setText moves the cursor to the end. The old position is put back, so a letter typed
        // into the middle of "INV-12" keeps the cursor right after it.
        const int cursor = field->cursorPosition();
        field->setText(upper);
        field->setCursorPosition(cursor);
    });
    row->addWidget(field, 1);
    auto* scan = new QToolButton(content);
    scan->setToolTip(QStringLiteral("Scan"));
    scan->setAccessibleName(QStringLiteral("Scan"));
    scan->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ui::currentTheme().scheme.primary, 22));
    scan->setAutoRaise(true);
    row->addWidget(scan);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    auto* find = new QPushButton(QStringLiteral("Find"), content);
    find->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(find);
    layout->addLayout(buttons);
    // Focusing the dialog puts the cursor in the receipt field.
    content->setFocusProxy(field);

    // Find and Return both answer with the raw text. findReceipt then drops answers that are blank
    // after trimming.
    const auto answerText = [content, field] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(field->text());
    };
    QObject::connect(find, &QPushButton::clicked, content, answerText);
    QObject::connect(field, &QLineEdit::returnPressed, content, answerText);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->dismiss();
    });
    // The scan runs as a detached coroutine. The field is passed as a QPointer because it can be
    // destroyed while the scanner is showing.
    QObject::connect(scan, &QToolButton::clicked, content, [container, content, field] {
        kit::spawn(scanReceiptNumber(container, content, QPointer<QLineEdit>(field)));
    });
    return content;
}

}  // namespace

namespace returns_screen {

QCoro::Task<> findReceipt(QWidget* context, kit::Container& container) {
    // The guard is read after the dialog, because the page may have closed while the dialog was
    // open.
    auto shown = kit::pageGuard(context);
    auto question = common::showDialogDisposing<QString>(context, receiptQuestion(&container), {});
    const std::optional<QString> text = co_await std::move(question);
    // Cancel gives no text, and whitespace-only text counts as none. Text that is kept is passed
    // on untrimmed.
    if (!shown || !text || text->trimmed().isEmpty()) co_return;
    // The sale opens over the guarded page. The task completes when that sale closes.
    co_await sales_screen::openSaleByReceipt(shown.get(), container, *text);
}

}  // namespace returns_screen

// --- ReturnsScreen ------------------------------------------------------------------------------

const QList<std::pair<QString, QString>>& ReturnsScreen::statuses() {
    // Built once and shared. Each chip's id in the button group is its position in this list. The
    // last entry has an empty key and is labelled All.
    static const QList<std::pair<QString, QString>> list{{QStringLiteral("pending"), QStringLiteral("Waiting")},
                                                         {QStringLiteral("approved"), QStringLiteral("Refunded")},
                                                         {QStringLiteral("rejected"), QStringLiteral("Rejected")},
                                                         {QString(), QStringLiteral("All")}};
    return list;
}

ReturnsScreen::ReturnsScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), money_(inventory_common::moneyOf(container)), openings_(new kit::ui::Actions(this)) {
    page_bar::setUpPage(this, QStringLiteral("Returns"));
    // The loader reads status_ at each call, so the reload started by setStatus fetches pages for
    // the newly chosen status.
    list_ = new PagedList<ReturnDoc, paged_list::ModelRows>(
        container_,
        {
            .load = [this](int page) { return ReturnsClient(container_).page(status_, page); },
            .header = makeHeader(),
            .emptyText = QStringLiteral("No returns are waiting."),
            .name = QStringLiteral("Returns"),
            .look = [this](const ReturnDoc& doc) { return lookOf(doc); },
            .open = [this](ReturnDoc doc) { return open(std::move(doc)); },
            .openings = openings_,
            .rowInset = QMargins(12, 0, 12, 0),
        },
        this);
    list_->setObjectName(QStringLiteral("returnsList"));
    list_->follow(record_changes::kReturn);
    layout()->addWidget(list_);
    // setUpPage gives the page a vertical layout; the stretch lets the list take all the height
    // the page bar leaves.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(list_, 1);

    // Without the sales.return permission, no button is made and find_ stays null. placeFindButton
    // then does nothing.
    if (sales_screen::userCan(container_, "sales.return")) {
        find_ = new QPushButton(QStringLiteral("Find receipt"), this);
        find_->setObjectName(QStringLiteral("findReceiptButton"));
        find_->setAccessibleName(QStringLiteral("Find receipt"));
        find_->setProperty("role", QStringLiteral("filled"));
        // The icon is drawn in a fixed colour, so it is redrawn whenever the theme changes.
        const auto paint = [button = find_] {
            button->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ui::currentTheme().scheme.onPrimary, 20));
        };
        paint();
        ui::onThemeChanged(find_, paint);
        kit::ui::onPress(find_, [this] { return findReceipt(); });
        // The button is not in the layout, so it is raised to float above the list, which was
        // added earlier.
        find_->raise();
        placeFindButton();
    }
}

void ReturnsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The floating button is placed by hand, so it has to be moved after every resize.
    placeFindButton();
}

void ReturnsScreen::placeFindButton() {
    if (!find_) return;
    // The height is at least 48. For example, a hint of 140×36 becomes 140×48, and on a 400×800
    // page it is placed at x = 244, y = 736.
    const QSize size = find_->sizeHint().expandedTo(QSize(0, 48));
    find_->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
    find_->raise();
}

QWidget* ReturnsScreen::makeHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    chips_ = new QButtonGroup(header);
    // In an exclusive group, checking one chip unchecks the others, so only one status shows as
    // chosen.
    chips_->setExclusive(true);
    for (int i = 0; i < statuses().size(); ++i) {
        auto* chip = new kit::ui::Chip(statuses()[i].second, header);
        chip->setCheckable(true);
        // status_ starts as "pending", so the Waiting chip starts checked.
        chip->setChecked(statuses()[i].first == status_);
        chips_->addButton(chip, i);
        row->addWidget(chip);
        // Each chip's key is copied into its lambda. A click sets that status even if the chip was
        // already checked, which reloads the list again.
        connect(chip, &kit::ui::Chip::clicked, this, [this, key = statuses()[i].first] { setStatus(key); });
    }
    row->addStretch(1);
    return header;
}

void ReturnsScreen::setStatus(const QString& key) {
    status_ = key;
    // Checks the chip for the key in code as well as by click. The exclusive group then clears the
    // chip that was checked before.
    for (int i = 0; i < statuses().size(); ++i) {
        if (statuses()[i].first == key) chips_->button(i)->setChecked(true);
    }
    // Only the pending filter says that nothing is waiting; every other filter says there are no
    // returns yet.
    list_->emptyLabel()->setText(key == u"pending" ? QStringLiteral("No returns are waiting.") : QStringLiteral("No returns yet."));
    // The reload is started and not awaited, so setStatus returns at once.
    kit::spawn(list_->reload());
}

paged_list::RowLook ReturnsScreen::lookOf(const ReturnDoc& doc) const {
    QStringList facts;
    // Missing and empty facts are skipped. For example, a reason "damaged", no requester and a
    // date give the subtitle "damaged · <date>". The date is wrapped in an optional so that it
    // fits the same list.
    for (const std::optional<QString>& fact : {doc.reason, doc.requestedBy, std::optional(inventory_common::shortDate(doc.createdAt))}) {
        if (fact && !fact->isEmpty()) facts << *fact;
    }
    // Only approved returns get positive = false; every other status passes no sign at all.
    const std::optional<bool> group = doc.status == u"approved" ? std::optional(false) : std::nullopt;
    return paged_list::activityLook({.icon = kit::ui::Icon::AssignmentReturn,
                                     .title = doc.reference + kReturnDot + doc.receiptNumber.value_or(QString()),
                                     .subtitle = facts.join(kReturnDot),
                                     .amount = money_(doc.total),
                                     .note = StatusChip::label(doc.status),
                                     .positive = group});
}

QCoro::Task<> ReturnsScreen::open(ReturnDoc doc) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    // push gives a task that completes when the detail page closes. Until then the row stays tied
    // to openings_.
    auto closed = nav->push(this, new ReturnDetailScreen(container_, doc.id));
    co_await std::move(closed);
    if (!shown) co_return;
    // Changes made on the detail page, such as an approval, show in the list the next time it is
    // shown.
    list_->refreshWhenShown();
}

QCoro::Task<> ReturnsScreen::findReceipt() {
    auto shown = kit::pageGuard(this);
    co_await returns_screen::findReceipt(this, container_);
    if (!shown) co_return;
    // Refreshes after the receipt search, since a return may have been made from the sale that was
    // opened.
    list_->refreshWhenShown();
}

// --- ReturnFormScreen ---------------------------------------------------------------------------

ReturnFormScreen::ReturnFormScreen(kit::Container& container, SaleDetail sale, QWidget* parent)
    : FormPage(QStringLiteral("Return from ") + sale.row.receiptNumber, QStringLiteral("saveReturnButton"), parent),
      container_(container), money_(inventory_common::moneyOf(container)), draft_(std::move(sale)) {
    // "All" asks the draft to return every line in full, then refresh shows the new quantities and
    // estimate.
    auto* all = new QPushButton(QStringLiteral("All"), bar());
    all->setObjectName(QStringLiteral("returnAllButton"));
    all->setAccessibleName(QStringLiteral("All"));
    connect(all, &QPushButton::clicked, this, [this] {
        draft_.returnAll();
        refresh();
    });
    bar()->layout()->addWidget(all);

    // The cards carry their own spacing, so the column adds none between them.
    column()->setSpacing(0);
    column()->addWidget(linesCard());
    column()->addWidget(refundCard());
    column()->addStretch(1);
    connect(actions(), &kit::ui::Actions::runningChanged, this, [this] { refresh(); });
    // reason_ already exists here, because refundCard made it just above.
    setFocusProxy(reason_);
    // The quantity labels start empty; this first refresh fills them and the save text from the
    // draft.
    refresh();
}

// Makes one entry per line and appends its controls to lines_ in the same order as draft_.lines().
// refresh matches the two by index.
QWidget* ReturnFormScreen::linesCard() {
    auto* rows = returnColumn(14);
    for (const ReturnableLine& line : draft_.lines()) {
        LineControls controls;
        auto* entry = returnColumn(6);
        entry->setParent(rows);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = kit::ui::plainLabel(line.name, entry);
        name->setObjectName(QStringLiteral("returnLineName"));
        name->setWordWrap(true);
        ui::styleText(name, ui::kBodyTextSize + 1, QFont::Bold, returnInk);
        texts->addWidget(name);
        // Reads like "Up to 3 pcs · <price> each". When the unit is missing, only a space is left
        // in its place.
        const QString limit = QStringLiteral("Up to ") + money::formatQuantity(line.returnable) + QLatin1Char(' ') + line.unit.value_or(QString()) +
                              kReturnDot + money_(line.unitPrice) + QStringLiteral(" each");
        auto* sub = kit::ui::plainLabel(limit, entry);
        sub->setObjectName(QStringLiteral("returnLineLimit"));
        sub->setWordWrap(true);
        ui::styleText(sub, 13, QFont::Normal, ui::secondaryTextColor);
        texts->addWidget(sub);
        head->addLayout(texts, 1);

        controls.quantity = kit::ui::plainLabel(QString(), entry);
        controls.quantity->setObjectName(QStringLiteral("returnLineQuantity"));
        controls.quantity->setMinimumWidth(32);
        controls.quantity->setAlignment(Qt::AlignCenter);
        ui::styleText(controls.quantity, ui::kBodyTextSize + 1, QFont::Bold, returnInk);
        const qint64 itemId = line.saleItemId;
        // Finds the line again by its sale item id each time a button is clicked, instead of
        // keeping the loop's reference. If no line has that id, the click only refreshes.
        const auto lineOf = [this, itemId]() -> const ReturnableLine* {
            for (const ReturnableLine& l : draft_.lines())
                if (l.saleItemId == itemId) return &l;
            return nullptr;
        };
        // Lines without serials get − and + buttons that step the quantity; lines with serials get
        // one chip per serial instead.
        if (line.serials.isEmpty()) {
            const auto step = [this, lineOf](double by) {
                // Adds the step to the current quantity. For example, 2 and a tap on − calls
                // setQuantity with 1. Any limit on the quantity is left to the draft.
                if (const ReturnableLine* l = lineOf()) draft_.setQuantity(*l, draft_.quantityOf(*l) + by);
                refresh();
            };
            auto* minus = new QToolButton(entry);
            minus->setObjectName(QStringLiteral("returnLineMinus"));
            minus->setAccessibleName(QStringLiteral("One less ") + line.name);
            minus->setIcon(kit::ui::icon(kit::ui::Icon::Remove, ui::currentTheme().scheme.primary, 20));
            connect(minus, &QToolButton::clicked, this, [step] { step(-1); });
            auto* plus = new QToolButton(entry);
            plus->setObjectName(QStringLiteral("returnLinePlus"));
            plus->setAccessibleName(QStringLiteral("One more ") + line.name);
            plus->setIcon(kit::ui::icon(kit::ui::Icon::Add, ui::currentTheme().scheme.primary, 20));
            connect(plus, &QToolButton::clicked, this, [step] { step(1); });
            head->addWidget(minus, 0, Qt::AlignVCenter);
            head->addWidget(controls.quantity, 0, Qt::AlignVCenter);
            head->addWidget(plus, 0, Qt::AlignVCenter);
            returnLayout(entry)->addLayout(head);
        } else {
            head->addWidget(controls.quantity, 0, Qt::AlignVCenter);
            returnLayout(entry)->addLayout(head);
            auto* chips = new QWidget(entry);
            // The chips wrap onto further rows as the width runs out, with 6 px between them.
            auto* flow = new kit::ui::FlowLayout(chips, 6, 6);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const QString& serial : line.serials) {
                auto* chip = new kit::ui::Chip(serial, chips);
                chip->setObjectName(QStringLiteral("returnSerialChip"));
                chip->setCheckable(true);
                // A click flips the serial in the draft. refresh then sets every chip's checked
                // state from the draft, so the chip shows whatever the draft holds.
                connect(chip, &kit::ui::Chip::clicked, this, [this, lineOf, serial] {
                    if (const ReturnableLine* l = lineOf()) draft_.toggleSerial(*l, serial);
                    refresh();
                });
                flow->addWidget(chip);
                controls.serials.append(chip);
            }
            returnLayout(entry)->addWidget(chips);
        }
        returnLayout(rows)->addWidget(entry);
        lines_.append(controls);
    }
    return new SectionCard(QStringLiteral("What is coming back"), std::nullopt, {}, rows);
}

QWidget* ReturnFormScreen::refundCard() {
    auto* body = returnColumn(8);
    reason_ = new QLineEdit;
    reason_->setObjectName(QStringLiteral("returnReason"));
    addField(QStringLiteral("Reason (e.g. damaged, wrong size)"), reason_, QStringLiteral("reason"), returnLayout(body));
    // The binding keeps draft_.reason in step with the field.
    forms::bind(reason_, draft_.reason);

    method_ = new QComboBox;
    method_->setObjectName(QStringLiteral("refundMethod"));
    // Each item carries its method key as data. The draft's current method is then found by that
    // key.
    for (const Choice& choice : draft_.sale().refundMethods) method_->addItem(choice.label, choice.key);
    // A sale with no refund methods leaves the box empty and disabled.
    method_->setEnabled(method_->count() > 0);
    // If the draft's method is not in the list, findData gives -1 and the box shows no choice.
    method_->setCurrentIndex(method_->findData(draft_.refundMethod()));
    // activated fires only for the user's choice, not for setCurrentIndex. An item with an empty
    // key falls back to "cash". The accounts are rebuilt because the list of accounts depends on
    // the method.
    connect(method_, &QComboBox::activated, this, [this](int index) {
        const QString key = method_->itemData(index).toString();
        draft_.setMethod(key.isEmpty() ? QStringLiteral("cash") : key);
        rebuildAccounts();
        refresh();
    });
    addField(QStringLiteral("Refund by"), method_, QStringLiteral("refund_method"), returnLayout(body));

    // This holder keeps the "Paid from" field's place right after "Refund by" each time
    // rebuildAccounts refills it.
    accountHolder_ = returnColumn(8);
    accountHolder_->setParent(body);
    returnLayout(body)->addWidget(accountHolder_);
    rebuildAccounts();

    auto* stockRow = new QHBoxLayout;
    auto* stockTexts = new QVBoxLayout;
    stockTexts->setSpacing(2);
    auto* stockTitle = kit::ui::plainLabel(QStringLiteral("Put the goods back in stock"), body);
    ui::styleText(stockTitle, ui::kBodyTextSize, QFont::Medium, returnInk);
    auto* stockSub = kit::ui::plainLabel(QStringLiteral("Turn off for damaged or expired goods"), body);
    ui::styleText(stockSub, 12, QFont::Normal, ui::secondaryTextColor);
    stockTexts->addWidget(stockTitle);
    stockTexts->addWidget(stockSub);
    stockRow->addLayout(stockTexts, 1);
    restock_ = new kit::ui::ToggleSwitch(QString(), body);
    restock_->setObjectName(QStringLiteral("restockSwitch"));
    restock_->setAccessibleName(QStringLiteral("Put the goods back in stock"));
    restock_->setChecked(draft_.restock);
    connect(restock_, &kit::ui::ToggleSwitch::toggled, this, [this](bool on) {
        draft_.restock = on;
        refresh();
    });
    stockRow->addWidget(restock_, 0, Qt::AlignVCenter);
    returnLayout(body)->addLayout(stockRow);

    // The permission is read once, when the form is built, to choose which of the two notes shows.
    const bool approves = sales_screen::userCan(container_, "sales.return.approve");
    auto* note = kit::ui::plainLabel(approves ? QStringLiteral("The refund is made as soon as you save.")
                                              : QStringLiteral("A manager approves the refund before any money goes out."),
                                     body);
    note->setObjectName(QStringLiteral("refundNote"));
    note->setWordWrap(true);
    ui::styleText(note, 12, QFont::Normal, ui::secondaryTextColor);
    returnLayout(body)->addWidget(note);
    return new SectionCard(QStringLiteral("Refund"), std::nullopt, {}, body);
}

// Clears the holder and nulls account_ before deciding. With zero or one account, the holder is
// hidden and no box is made. With three accounts, a box lists all three and selects the draft's
// account, or shows no choice when the draft has none.
void ReturnFormScreen::rebuildAccounts() {
    auto* layout = returnLayout(accountHolder_);
    ui::clearLayout(layout);
    account_ = nullptr;
    const QList<AccountOption> accounts = draft_.accounts();
    accountHolder_->setVisible(accounts.size() > 1);
    if (accounts.size() <= 1) return;
    account_ = new QComboBox;
    account_->setObjectName(QStringLiteral("refundAccount"));
    for (const AccountOption& option : accounts) account_->addItem(option.name, option.id);
    account_->setCurrentIndex(draft_.moneyAccountId ? account_->findData(*draft_.moneyAccountId) : -1);
    connect(account_, &QComboBox::activated, this, [this](int index) {
        // Checked again here because account_ is a QPointer, which becomes null if the box is
        // cleared away.
        if (!account_) return;
        draft_.moneyAccountId = account_->itemData(index).toLongLong();
        refresh();
    });
    addField(QStringLiteral("Paid from"), account_, QStringLiteral("money_account_id"), layout);
    // Shows the form's current errors again, so an error already held for the fields, including
    // the new box, appears once more.
    form()->showErrors(form()->errors());
    // Made after the button when the way of refunding changes: Tab still reaches it in its place.
    kit::ui::orderTabsAsLaidOut(this);
}

// Sets every control from the draft. lines_ and draft_.lines() are walked by index up to the
// shorter of the two.
void ReturnFormScreen::refresh() {
    const QList<ReturnableLine>& lines = draft_.lines();
    for (int i = 0; i < lines.size() && i < lines_.size(); ++i) {
        const ReturnableLine& line = lines[i];
        LineControls& controls = lines_[i];
        if (line.serials.isEmpty()) {
            controls.quantity->setText(money::formatQuantity(draft_.quantityOf(line)));
        } else {
            // Serial lines show a whole count. For example, two chosen serials show "2".
            controls.quantity->setText(QString::number(qint64(draft_.quantityOf(line))));
            const QStringList chosen = draft_.chosenSerials(line);
            // The chips are matched to line.serials by index, which is the order they were made in
            // linesCard.
            for (int s = 0; s < controls.serials.size(); ++s) controls.serials[s]->setChecked(chosen.contains(line.serials[s]));
        }
    }
    restock_->setChecked(draft_.restock);
    // The save button's text carries the draft's estimated refund and changes with every edit.
    setSaveText(QStringLiteral("Refund about ") + money_(draft_.estimate()));
}

QCoro::Task<> ReturnFormScreen::save() {
    // A problem found in the draft is shown as a toast, and no request is sent.
    if (const std::optional<QString> problem = draft_.problem()) {
        toast::show(this, *problem, true);
        co_return;
    }
    auto shown = kit::pageGuard(this);
    auto request = ReturnsClient(container_).create(draft_);
    // An empty outer result ends the save with the form left open. Otherwise the inner value is
    // handed to finish.
    std::optional<std::optional<QString>> saved = co_await form()->send(std::move(request));
    if (!shown || !saved) co_return;
    // Closes the form with true, which tells the page that opened it that a return was saved.
    finish(*saved, QStringLiteral("Return saved."), true);
}

// --- ReturnDetailScreen -------------------------------------------------------------------------

ReturnDetailScreen::ReturnDetailScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id), money_(inventory_common::moneyOf(container)) {
    // The bar starts as "Return"; build replaces the title with the return's reference once it
    // loads.
    bar_ = page_bar::setUpPage(this, QStringLiteral("Return"));
    actions_ = new kit::ui::Actions(this);
    // Loaded fetches the return by id and builds its view with build. It follows changes to this
    // one return.
    loaded_ = new Loaded<ReturnDoc>(
        container_, [this, id]() { return ReturnsClient(container_).doc(id); },
        [this](const ReturnDoc& doc) { return build(doc); }, this);
    loaded_->follow(record_changes::kReturn, id);
    layout()->addWidget(loaded_);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(loaded_, 1);
}

// Runs for each loaded copy of the return and gives back a whole new view, so the buttons reflect
// that copy.
QWidget* ReturnDetailScreen::build(const ReturnDoc& doc) {
    bar_->setTitle(doc.reference);
    auto* view = returnColumn();
    auto* cards = returnColumn();
    returnLayout(cards)->setContentsMargins(16, 8, 16, 16);
    returnLayout(cards)->addWidget(headCard(doc));
    returnLayout(cards)->addWidget(itemsCard(doc));
    // "Open the sale" shows only when the return is tied to a sale.
    if (doc.saleId) {
        auto* open = account_parts::barButton(QStringLiteral("Open the sale"), "outlined", cards);
        open->setObjectName(QStringLiteral("openSaleButton"));
        connect(open, &QPushButton::clicked, this, [this, saleId = *doc.saleId] { kit::spawn(openSale(saleId)); });
        returnLayout(cards)->addWidget(open);
    }
    returnLayout(cards)->addStretch(1);
    returnLayout(view)->addWidget(ui::plainScrollArea(cards, view), 1);

    // The bottom bar with Reject and Approve refund appears only when the return says it can be
    // approved.
    if (doc.canApprove) {
        auto* bottom = new QWidget(view);
        bottom->setObjectName(QStringLiteral("returnBottomBar"));
        auto* row = new QHBoxLayout(bottom);
        row->setContentsMargins(16, 8, 16, 16);
        row->setSpacing(10);
        auto* reject = account_parts::barButton(QStringLiteral("Reject"), "outlined", bottom);
        actions_->bind(reject, [this] { return this->reject(); });
        auto* approve = account_parts::barButton(QStringLiteral("Approve refund"), "filled", bottom);
        actions_->bind(approve, [this] { return this->approve(); });
        row->addWidget(reject);
        row->addWidget(approve);
        returnLayout(view)->addWidget(bottom);
    }
    return view;
}

QWidget* ReturnDetailScreen::headCard(const ReturnDoc& doc) {
    auto* body = returnColumn(6);
    auto* top = new QHBoxLayout;
    auto* total = kit::ui::plainLabel(money_(doc.total), body);
    total->setObjectName(QStringLiteral("returnTotal"));
    ui::styleText(total, 26, QFont::Bold, returnInk);
    top->addWidget(total, 1);
    top->addWidget(new StatusChip(doc.status, std::nullopt, body), 0, Qt::AlignVCenter);
    returnLayout(body)->addLayout(top);
    returnLayout(body)->addSpacing(4);

    const auto add = [body](const QString& label, const std::optional<QString>& value) {
        returnLayout(body)->addWidget(new InfoRow(label, value, body));
    };
    QStringList refund;
    // If neither the refund method nor the account is set, the join gives an empty text rather
    // than no value.
    if (doc.refundMethod) refund << *doc.refundMethod;
    if (doc.moneyAccount) refund << *doc.moneyAccount;
    add(QStringLiteral("Receipt"), doc.receiptNumber);
    add(QStringLiteral("Customer"), doc.customer);
    add(QStringLiteral("Reason"), doc.reason);
    add(QStringLiteral("Refund"), refund.join(kReturnDot));
    add(QStringLiteral("Stock"), doc.restock ? QStringLiteral("Back on the shelf") : QStringLiteral("Not restocked (damaged)"));
    add(QStringLiteral("Asked by"), doc.requestedBy);
    // A single approvedBy field names whoever decided. Its label says "Rejected by" only for
    // rejected returns.
    add(doc.status == u"rejected" ? QStringLiteral("Rejected by") : QStringLiteral("Approved by"), doc.approvedBy);
    add(QStringLiteral("Why rejected"), doc.rejectionReason);
    return new SectionCard(body);
}

QWidget* ReturnDetailScreen::itemsCard(const ReturnDoc& doc) {
    auto* rows = returnColumn();
    for (const ReturnDoc::Line& line : doc.lines) {
        // Reads like "2 pcs · SN1, SN2". The serial part is added only when the line has serials.
        QString sub = money::formatQuantity(line.quantity) + QLatin1Char(' ') + line.unit.value_or(QString());
        if (!line.serials.isEmpty()) sub += kReturnDot + line.serials.join(QStringLiteral(", "));
        auto* tile = new ActivityTile(kit::ui::Icon::Inventory2, line.name, sub, money_(line.total), std::nullopt, std::nullopt, {}, rows);
        tile->setObjectName(QStringLiteral("returnLineTile"));
        returnLayout(rows)->addWidget(tile);
    }
    return new SectionCard(QStringLiteral("Items"), std::nullopt, {}, rows);
}

QCoro::Task<> ReturnDetailScreen::approve() {
    // Without a loaded return there is nothing to approve. Otherwise the step's outcome is shown
    // by showStep, with "Done." on success.
    if (!loaded_->value()) co_return;
    auto step = ReturnsClient(container_).approve(*loaded_->value(), loaded_);
    co_await loaded::showStep(this, loaded_, std::move(step), QStringLiteral("Done."));
}

QCoro::Task<> ReturnDetailScreen::reject() {
    auto shown = kit::pageGuard(this);
    if (!loaded_->value()) co_return;
    const QString title = QStringLiteral("Reject ") + loaded_->value()->reference + QLatin1Char('?');
    auto question = questions::askText(this, QStringLiteral("Reject"), title);
    const std::optional<QString> reason = co_await std::move(question);
    // The loaded value is checked again after the question, since the page and its value are not
    // held while the question is open.
    if (!shown || !reason || !loaded_->value()) co_return;
    auto step = ReturnsClient(container_).reject(*loaded_->value(), *reason, loaded_);
    co_await loaded::showStep(this, loaded_, std::move(step), QStringLiteral("Done."));
}

QCoro::Task<> ReturnDetailScreen::openSale(qint64 saleId) {
    auto* nav = kit::Navigator::of(this);
    if (!nav) co_return;
    // Opens the sale over this page and waits for it to close; nothing is refreshed afterwards.
    auto closed = nav->push(this, new SaleDetailScreen(container_, saleId));
    co_await std::move(closed);
}
