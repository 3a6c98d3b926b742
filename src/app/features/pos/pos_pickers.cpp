/*
 * Builds the bodies of the till's pickers as plain widgets; each one answers a value through the
 * kit::Modal that holds it, by way of answerPicker. HeldSalesList loads the branch's held sales
 * through a ProviderView and shows a spinner, the refusal text or the rows. SerialPicker keeps the
 * ticked serials in tick order and enables its button only while one is ticked. UnitPicker prices
 * each unit for the cart it is given. CustomerPicker stacks a searchable list over an add form and
 * rebuilds its rows from the watched till state. Helpers in the anonymous namespace share the
 * heading, muted-text, row and scroll styling.
 */
#include "app/features/pos/pos_pickers.h"

#include "app/screens/provider_view.h"

#include "app/core/api_client.h"
#include "app/screens/form_page.h"
#include "app/widgets/pick_rows.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "app/widgets/wedge_scanner.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/search_field.h"
#include "kit/ui/tap_card.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char32_t kPauseGlyph = 0xe034;  // "pause" of the icon font
// Left, right and bottom margin of every picker here; the top margin is always 0.
constexpr int kPickerMargin = 20;
// Toast text for an addition refused by an ApiException that carries no status, which add() reads
// as having no connection.
const QString kAddOffline =
    QStringLiteral("Adding a customer needs internet. Pick an existing customer or sell as walk-in.");

// Word-wrapped bold heading in the theme's onSurface colour; the pickers pass sizes from 17 to 20.
QLabel* pickerHeading(const QString& text, int size, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    label->setWordWrap(true);
    ui::setTextStyle(label, size, QFont::Bold, ui::currentTheme().scheme.onSurface);
    return label;
}

// Like pickerHeading but at normal weight in the secondary text colour, for counts, notes and row
// subtitles.
QLabel* pickerMutedLabel(const QString& text, int size, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    label->setWordWrap(true);
    ui::setTextStyle(label, size, QFont::Normal, ui::secondaryTextColor());
    return label;
}

// A sentence in the middle of what is left of the sheet.
QLabel* pickerCentredNote(const QString& text, QWidget* parent) {
    // Size 14, centred horizontally in the label; the callers put stretches around it to centre it
    // vertically too.
    auto* label = pickerMutedLabel(text, 14, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The glyph is drawn into a size-by-size pixmap at the parent's device pixel ratio, or at 1.0 when
// the parent is null, as it is for the held-sale rows.
QWidget* pickerIcon(char32_t glyph, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(kit::ui::iconPixmap(glyph, colour, size, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

// One row of a picker: something at the start, a title with an optional subtitle, and a bold text
// at the end; the whole row is one button.
kit::ui::TapCard* pickerRow(QWidget* leading, const QString& title, const QString& subtitle, const QString& trailing,
                            QWidget* parent) {
    // The card itself is the button: callers connect its QAbstractButton::clicked, and the labels
    // inside carry no handlers of their own.
    auto* card = new kit::ui::TapCard(parent);
    card->setRadius(12);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(14);
    // leading is reparented to the card here, so callers may create it without a parent; a null
    // leading puts the title first, as in UnitPicker's rows.
    if (leading) {
        leading->setParent(card);
        row->addWidget(leading, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = kit::ui::plainLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    ui::setTextStyle(titleLabel, 15, QFont::Medium, ui::currentTheme().scheme.onSurface);
    texts->addWidget(titleLabel);
    // An empty subtitle adds no label, so a base unit, or a held sale with neither a person nor a
    // time, gets a one-line row.
    if (!subtitle.isEmpty()) {
        auto* sub = pickerMutedLabel(subtitle, 13, card);
        sub->setObjectName(QStringLiteral("rowSubtitle"));
        texts->addWidget(sub);
    }
    // Stretch 1 gives the texts all the spare width, which pushes the trailing amount to the row's
    // end.
    row->addLayout(texts, 1);
    if (!trailing.isEmpty()) {
        auto* end = kit::ui::plainLabel(trailing, card);
        end->setObjectName(QStringLiteral("rowTrailing"));
        ui::setTextStyle(end, 15, QFont::Bold, ui::currentTheme().scheme.onSurface);
        row->addWidget(end, 0, Qt::AlignVCenter);
    }
    return card;
}

// A tick row: a click anywhere on the row ticks it, not only on the box and its text.
class TickRow : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // By default QCheckBox takes a press only on its indicator and text; accepting the whole rect
    // lets a press anywhere on the full-width row toggle it.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A scrolling column for the rows of a picker.
QScrollArea* pickerScroll(QWidget* column, QWidget* parent) {
    // Resizable so the column follows the viewport's width; with the horizontal bar off, long rows
    // are squeezed instead of scrolled sideways.
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent frame and viewport let the sheet's own background show behind the rows.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(column);
    column->setAutoFillBackground(false);  // setWidget turns it on
    return scroll;
}

// Answers the nearest kit::Modal holding content; when no modal holds it, the tap does nothing.
template <typename T>
void answerPicker(QWidget* content, T value) {
    if (auto* modal = kit::Modal::of(content)) modal->answer(std::move(value));
}

}  // namespace

// ---- HeldSalesList ----

HeldSalesList::HeldSalesList(kit::Container& container, Money money, QWidget* parent)
    : QWidget(parent), container_(container), money_(std::move(money)) {
    // Builds only the frame at this point: the page inside comes from the Held view once the load
    // settles.
    setWindowTitle(QStringLiteral("Held sales"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPickerMargin, 0, kPickerMargin, kPickerMargin);
    // The view picks one of these builders as the load moves from pending to a value or an error;
    // each call returns a new widget.
    ProviderView::Options options;
    options.spinner = [] {
        auto* ring = new kit::ui::ProgressRing;
        ring->setObjectName(QStringLiteral("heldLoading"));
        ring->setAccessibleName(QStringLiteral("Loading held sales"));
        ring->setDiameter(36);
        // The ring goes into a page with equal stretches above and below, so it sits in the middle
        // of the sheet.
        return centred(ring);
    };
    // errorText is the fallback: only an ApiException replaces it with its own message, and the
    // empty catch keeps the fallback for any other type.
    options.failure = [](std::exception_ptr error) {
        // An answer that cannot be read shows its text too, not a spinner for ever.
        QString text = kit::errorText(error);
        try {
            std::rethrow_exception(error);
        } catch (const ApiException& refusal) {
            text = refusal.message();
        } catch (...) {
        }
        // Created without a parent; centred's layout reparents it into the page it returns.
        auto* note = pickerCentredNote(text, nullptr);
        note->setObjectName(QStringLiteral("heldFailure"));
        return centred(note);
    };
    options.shown = [this](ProviderView::Shows shows, bool) {
        // The keyboard was on the sheet's handle while the list loaded: on to the first sale.
        if (shows == ProviderView::Shows::Content && firstRow_) firstRow_->setFocus(Qt::OtherFocusReason);
    };
    // view_ is a child of this widget, so the captured this outlives every call of the list
    // builder.
    view_ = new Held(std::move(options), [this](const std::vector<HeldSale>& held) { return list(held); }, this);
    layout->addWidget(view_);
    // The request is made once, when the list is built; kit::spawn runs the load without awaiting
    // it here.
    kit::spawn(view_->load(container_.notifier(pos_controller::posProvider).heldSales()));
}

// Static because it touches no member; equal stretches above and below keep the widget vertically
// centred whatever height the view gives it.
QWidget* HeldSalesList::centred(QWidget* widget) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(widget, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

// Builds a new page for each value the view receives; firstRow_ is a QPointer, so once the row it
// names is destroyed it reads as null and the next build records its own first row.
QWidget* HeldSalesList::list(const std::vector<HeldSale>& held) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(pickerHeading(QStringLiteral("Held sales"), 18, page));
    // With no sales the page is only the heading and one muted sentence; firstRow_ stays unset, so
    // the shown callback leaves the focus where it is.
    if (held.empty()) {
        auto* none = pickerMutedLabel(QStringLiteral("No sales on hold at this branch."), 14, page);
        none->setObjectName(QStringLiteral("heldEmpty"));
        layout->addWidget(none);
        layout->addStretch(1);
        return page;
    }
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QColor ink = ui::secondaryTextColor();
    // The subtitle joins who held the sale and when, leaving out whichever is missing or empty:
    // with a person P and a time T it reads "P · T"; with neither, the row has no subtitle line.
    for (const HeldSale& sale : held) {
        QStringList parts;
        if (sale.by && !sale.by->isEmpty()) parts << *sale.by;
        if (sale.at && !sale.at->isEmpty()) parts << *sale.at;
        // A sale with no label, or an empty one, is still listed under a fixed generic name.
        const QString name = sale.label && !sale.label->isEmpty() ? *sale.label : QStringLiteral("Held sale");
        auto* row = pickerRow(pickerIcon(kPauseGlyph, ink, 24, nullptr), name, parts.join(QStringLiteral(" · ")),
                              money_(sale.total), column);
        // The uuid in the object name tells rows apart even when two sales share a label.
        row->setObjectName(QStringLiteral("held:") + sale.uuid);
        // The sale is copied into the lambda, so the answer does not depend on the vector that
        // list received.
        connect(row, &QAbstractButton::clicked, this, [this, sale] { answerPicker(this, sale); });
        rows->addWidget(row);
        // Records the first row built for the shown callback to focus once the list appears.
        if (!firstRow_) firstRow_ = row;
    }
    rows->addStretch(1);
    // Stretch 1 gives the scroll all the height left below the heading.
    layout->addWidget(pickerScroll(column, page), 1);
    return page;
}

// ---- SerialPicker ----

SerialPicker::SerialPicker(const PosProduct& product, QStringList available, QWidget* parent) : QWidget(parent) {
    // The product's name is both the sheet's window title and the heading below it.
    setWindowTitle(product.name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPickerMargin, 0, kPickerMargin, kPickerMargin);
    layout->setSpacing(10);
    layout->addWidget(pickerHeading(product.name, 17, this));
    // The count is that of the list passed in, e.g. three serials give "(3 in stock)".
    layout->addWidget(pickerMutedLabel(QStringLiteral("Choose the serial numbers being sold (") +
                                     QString::number(available.size()) + QStringLiteral(" in stock)"),
                                 13, this));

    auto* search = new kit::ui::SearchField(QStringLiteral("Search serial numbers"), this);
    search->setObjectName(QStringLiteral("serialSearch"));
    layout->addWidget(search);
    // Each change of the text re-filters at once; the filter only hides rows and never unticks
    // them.
    connect(search, &QLineEdit::textChanged, this, &SerialPicker::filter);
    // A serial number scanned or typed whole, then Enter, is ticked; the search empties for the next.
    connect(search, &QLineEdit::returnPressed, this, [this, search] {
        // The match ignores case and surrounding spaces, and the loop returns at the first
        // matching row; typed text that matches no row stays in the field. A row hidden by the
        // filter can still be ticked this way.
        const QString typed = search->text().trimmed();
        for (QCheckBox* box : rows_) {
            if (box->text().compare(typed, Qt::CaseInsensitive) != 0) continue;
            box->setChecked(true);
            search->clear();
            return;
        }
    });
    // The sheet asks for serial numbers: a scan while it is open is one, not a product for the cart.
    WedgeScanner::takeScansIn(search, this);

    // With no serials there are no rows: the note sits between two stretches, and the Add button
    // stays disabled for good.
    if (available.isEmpty()) {
        layout->addStretch(1);
        auto* none = pickerCentredNote(QStringLiteral("No serial numbers in stock at this branch."), this);
        none->setObjectName(QStringLiteral("serialsEmpty"));
        layout->addWidget(none);
        layout->addStretch(1);
    } else {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(4, 0, 4, 0);
        rows->setSpacing(2);
        // The system's fixed-width font at 15 px lines the serials up character by character.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(15);
        for (const QString& serial : available) {
            auto* box = new TickRow(serial, column);
            box->setObjectName(QStringLiteral("serial:") + serial);
            box->setFont(mono);
            box->setMinimumHeight(36);
            // toggled also fires when Enter ticks a row with setChecked, so chosen_ follows both
            // paths.
            connect(box, &QCheckBox::toggled, this, [this, serial](bool on) { toggle(serial, on); });
            rows->addWidget(box);
            rows_.push_back(box);
        }
        rows->addStretch(1);
        layout->addWidget(pickerScroll(column, this), 1);
    }

    // Starts disabled; toggle enables it with the first tick and disables it again when the last
    // tick is removed.
    add_ = new QPushButton(QStringLiteral("Choose serial numbers"), this);
    add_->setObjectName(QStringLiteral("serialsAdd"));
    add_->setProperty("role", QStringLiteral("filled"));
    add_->setEnabled(false);
    connect(add_, &QPushButton::clicked, this, [this] {
        // Checked again so that an empty list is never answered, even if the button is somehow
        // pressed while disabled.
        if (!chosen_.isEmpty()) answerPicker(this, chosen_);
    });
    layout->addWidget(add_);
    // Focus given to the picker goes to the search field, ready for a scan or typing.
    setFocusProxy(search);
}

// Case-insensitive substring match: an empty query shows every row, and "7" shows every serial
// containing a 7.
void SerialPicker::filter(const QString& text) {
    const QString query = text.toLower();
    for (QCheckBox* box : rows_) box->setVisible(box->text().toLower().contains(query));
}

// removeAll then append keeps each serial at most once and puts a re-ticked one last: ticking A
// and B, then unticking and re-ticking A, gives [B, A], and the button reads "Add 2".
void SerialPicker::toggle(const QString& serial, bool on) {
    chosen_.removeAll(serial);
    if (on) chosen_ << serial;
    add_->setEnabled(!chosen_.isEmpty());
    add_->setText(chosen_.isEmpty() ? QStringLiteral("Choose serial numbers")
                                    : QStringLiteral("Add ") + QString::number(chosen_.size()));
}

// ---- UnitPicker ----

UnitPicker::UnitPicker(const PosProduct& product, const Cart& cart, const Money& moneyFormat, QWidget* parent)
    : QWidget(parent) {
    // The sheet is titled with the product's name; rows follow the heading in allUnits order.
    setWindowTitle(product.name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPickerMargin, 0, kPickerMargin, kPickerMargin);
    layout->setSpacing(4);
    auto* title = pickerHeading(product.name, 20, this);
    layout->addWidget(title);
    layout->addSpacing(6);
    QWidget* first = nullptr;
    // The base unit gets no subtitle; any other shows its formatted factor followed by the
    // product's base unit code.
    for (const SaleUnit& unit : product.allUnits()) {
        const QString subtitle =
            unit.isBase() ? QString() : money::formatQuantity(unit.factor) + u' ' + product.unitCode;
        // Each unit is priced with the cart's customer and wholesale setting, so one product can
        // show different prices in different carts.
        const double price = cart.catalog->priceFor(product, unit.key, cart.customer.get(), cart.wholesale());
        auto* row = pickerRow(nullptr, unit.name, subtitle, moneyFormat(price), this);
        row->setObjectName(QStringLiteral("unit:") + unit.key);
        // The key is copied out of the loop's unit so the lambda keeps its own value.
        const QString key = unit.key;
        connect(row, &QAbstractButton::clicked, this, [this, key] { answerPicker(this, key); });
        layout->addWidget(row);
        if (!first) first = row;
    }
    // With no units there is no row and no focus proxy.
    if (first) setFocusProxy(first);
}

// ---- CustomerPicker ----

CustomerPicker::CustomerPicker(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), modes_(new QStackedWidget(this)) {
    // Page 0 of modes_ is the list and page 1 is the form, by the order of addWidget below;
    // showList and showForm rely on that order.
    setWindowTitle(QStringLiteral("Customers"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPickerMargin, 0, kPickerMargin, kPickerMargin);
    outer->addWidget(modes_);
    const auto& scheme = ui::currentTheme().scheme;

    // The list.
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    search_ = new kit::ui::SearchField(QStringLiteral("Name or phone"), list);
    search_->setObjectName(QStringLiteral("customerSearch"));
    top->addWidget(search_, 1);
    auto* newCustomer = new QToolButton(list);
    newCustomer->setObjectName(QStringLiteral("newCustomer"));
    newCustomer->setIcon(kit::ui::icon(kit::ui::Icon::PersonAdd, scheme.primary, 24));
    newCustomer->setIconSize({24, 24});
    newCustomer->setToolTip(QStringLiteral("New customer"));
    newCustomer->setAccessibleName(QStringLiteral("New customer"));
    newCustomer->setAutoRaise(true);
    newCustomer->setFixedSize(44, 44);
    top->addWidget(newCustomer);
    listLayout->addLayout(top);
    // The rows are kept by customer: a keystroke changes only the rows that came or went.
    rows_ = new PickList({.titleLines = 2}, list);
    rows_->setObjectName(QStringLiteral("customers"));
    rows_->setAccessibleName(QStringLiteral("Customers"));
    // The row's id is the customer id as text, set in refilter; the lookup in customers_ answers
    // the catalogue's current object, and a row whose customer has gone answers nothing.
    connect(rows_, &kit::ui::KeyedListView::rowActivated, this, [this](int place) {
        // The customer as the catalogue holds it now.
        const qint64 id = rows_->rows().row(place).id.toLongLong();
        for (const auto& customer : customers_)
            if (customer->id == id) return answerPicker(this, customer);
    });
    listLayout->addWidget(rows_, 1);
    // Takes the rows' place when no customer matches; refilter shows exactly one of the two.
    none_ = pickerCentredNote(QStringLiteral("No customers found."), list);
    none_->setObjectName(QStringLiteral("customersEmpty"));
    none_->hide();
    listLayout->addWidget(none_, 1);
    modes_->addWidget(list);

    // The form.
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(14);
    formLayout->addWidget(pickerHeading(QStringLiteral("New customer"), 18, form));
    name_ = new QLineEdit(form);
    name_->setObjectName(QStringLiteral("customerName"));
    formLayout->addWidget(new FormField(QStringLiteral("Name"), name_));
    phone_ = new QLineEdit(form);
    phone_->setObjectName(QStringLiteral("customerPhone"));
    // Asks an on-screen keyboard for a dialling pad; it does not limit what can be typed.
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    formLayout->addWidget(new FormField(QStringLiteral("Phone (optional)"), phone_));
    formLayout->addWidget(pickerMutedLabel(QStringLiteral("A customer with the same phone number is reused, not duplicated."), 12, form));
    addButton_ = new QPushButton(QStringLiteral("Add customer"), form);
    addButton_->setObjectName(QStringLiteral("addCustomer"));
    addButton_->setProperty("role", QStringLiteral("filled"));
    formLayout->addWidget(addButton_);
    auto* back = new QPushButton(QStringLiteral("Back to the list"), form);
    back->setObjectName(QStringLiteral("backToList"));
    formLayout->addWidget(back);
    formLayout->addStretch(1);
    modes_->addWidget(form);

    // Each word's first letter in capitals as it is typed; a letter changed back later stays.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only the character just before the cursor is looked at: it is raised when it is lower
        // case and starts a word. Typing "jo ann" gives "Jo Ann". setText does not emit
        // textEdited, so there is no recursion, and it moves the cursor to the end, hence the
        // reset after the letter.
        const int at = name_->cursorPosition() - 1;
        if (at < 0 || at >= text.size() || !text.at(at).isLower()) return;
        if (at > 0 && !text.at(at - 1).isSpace()) return;
        QString next = text;
        next[at] = text.at(at).toUpper();
        name_->setText(next);
        name_->setCursorPosition(at + 1);
    });
    // Every keystroke rebuilds the row list; PickList keeps the rows keyed by customer.
    connect(search_, &QLineEdit::textChanged, this, &CustomerPicker::refilter);
    connect(newCustomer, &QToolButton::clicked, this, &CustomerPicker::showForm);
    connect(back, &QPushButton::clicked, this, &CustomerPicker::showList);
    // One addition at a time; the button reads "Adding…" once the name passed and until the group ends.
    auto* adding = kit::ui::onPress(addButton_, [this] { return add(); });
    // Resets the label whenever a run ends, whether it succeeded, was refused or failed.
    connect(adding, &kit::ui::Actions::runningChanged, this, [this](bool running) {
        if (!running) addButton_->setText(QStringLiteral("Add customer"));
    });
    setFocusProxy(search_);

    // Draws the list once before any till state arrives; with no customers yet it shows the "No
    // customers found." note.
    refilter();
    // Each new till state goes to follow, which refilters only when something the rows show has
    // changed.
    kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& state) { follow(state); });
}

// Compares the catalogue pointer, the customer pointers and the currency symbol with what was last
// shown, so a cart edit that leaves all three as they were does not rebuild the rows.
void CustomerPicker::follow(const PosState& state) {
    // With no catalogue the symbol falls back to a fixed sign and the list empties.
    const QString symbol = state.catalog ? state.catalog->business.currency : QStringLiteral("₦");
    std::vector<std::shared_ptr<PosCustomer>> customers;
    if (state.catalog) customers = state.catalog->customers;
    // The customer vectors compare by shared_ptr, that is by pointer: a reloaded catalogue with
    // equal data still counts as a change.
    const bool changed = state.catalog != catalog_ || customers != customers_ || symbol != money_.symbol();
    catalog_ = state.catalog;
    customers_ = std::move(customers);
    money_ = Money(symbol);
    if (changed) refilter();
}

// Walks the customers in catalogue order and keeps the first kMaxShown that match the query.
void CustomerPicker::refilter() {
    const QString query = search_->text();
    std::vector<PickRow> rows;
    for (const auto& customer : customers_) {
        // With 120 matches only the first 50 are listed; narrowing the query reaches the rest.
        if (rows.size() >= std::size_t(kMaxShown)) break;
        if (!customer->matches(query)) continue;
        QStringList parts;
        if (customer->phone && !customer->phone->isEmpty()) parts << *customer->phone;
        if (catalog_) {
            if (const auto group = catalog_->groupOf(customer.get())) parts << group->name;
        }
        if (customer->loyaltyPoints > 0) parts << QString::number(customer->loyaltyPoints) + QStringLiteral(" pts");
        if (customer->storeCredit > 0) parts << QStringLiteral("credit ") + money_(customer->storeCredit);
        // A name that starts with a character outside the Basic Multilingual Plane begins with a
        // surrogate pair, so both UTF-16 units are taken and the initial is never half a
        // character.
        const qsizetype firstLength = customer->name.size() > 1 && customer->name.at(0).isHighSurrogate() ? 2 : 1;
        // An empty name shows "?" as its initial.
        const QString initial = customer->name.isEmpty() ? QStringLiteral("?") : customer->name.left(firstLength).toUpper();
        // Fields in order: key (the id as text), title, subtitle, an empty trailing text, and the
        // initial.
        rows.push_back({QString::number(customer->id), customer->name, parts.join(QStringLiteral(" · ")), QString(), initial});
    }
    const bool none = rows.empty();
    // The rows are replaced as one list; the keyed model works out which rows came, went or
    // changed.
    rows_->rows().setRows(std::move(rows));
    rows_->setVisible(!none);
    none_->setVisible(none);
}

// Switches to the form page and puts the cursor in the name field.
void CustomerPicker::showForm() {
    modes_->setCurrentIndex(1);
    name_->setFocus(Qt::OtherFocusReason);
}

// Back to the list page with the cursor in the search field; the form keeps what was typed.
void CustomerPicker::showList() {
    modes_->setCurrentIndex(0);
    search_->setFocus(Qt::OtherFocusReason);
}

// The fields are read before the first await; a blank name returns at once, leaving the button's
// label unchanged.
QCoro::Task<> CustomerPicker::add() {
    const QString name = name_->text();
    const QString phone = phone_->text();
    if (name.trimmed().isEmpty()) co_return;
    addButton_->setText(QStringLiteral("Adding…"));
    // Checked after the await: if the picker was closed meanwhile, neither an answer nor a toast
    // is shown.
    auto shown = kit::pageGuard(this);
    auto request = container_.notifier(pos_controller::posProvider).addCustomer(name, phone);
    // outcomeOf holds either the new customer or the exception that ended the request.
    kit::Outcome<std::shared_ptr<PosCustomer>> outcome = co_await kit::outcomeOf(std::move(request));
    std::optional<QString> failure;
    // A refusal with a status shows the server's message; one without shows kAddOffline. A
    // CartProblem shows its own message.
    if (const auto refusal = outcome.failure<ApiException>()) failure = refusal->status() ? refusal->message() : kAddOffline;
    else if (const auto problem = outcome.failure<CartProblem>()) failure = problem->message();  // the cart is being completed or held
    // The toast is an error toast; on failure the sheet stays open with the form as it was.
    if (shown) {
        if (outcome) answerPicker(this, *outcome);
        else if (failure) toast::show(this, *failure, true);
    }
    // Failures of other types reach the caller through rethrow; the two handled types end here
    // after their toast.
    if (!failure) outcome.rethrow();
}
