/*
 * The cart panel of the till: it follows the point-of-sale state and, on each change, shows the
 * customer, the cart's lines and its totals, touching a widget only where its text or visibility
 * differs. Lines go through a keyed column that builds CartLineRow widgets and keeps spares for
 * reuse; a row reports a tap as an action, and the view looks up the record the row holds now to
 * get the line's id. Every edit goes through run, which hands a change to the provider's notifier
 * and toasts a refusal. Dialogs are coroutines that, after their answer, check the page still
 * shows and find the line again by id.
 */
#include "app/features/pos/cart_view.h"

#include "app/features/pos/pos_dialogs.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/keyed_column.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

// Side margin of the panel and of each line row; a row's right side uses 4 less, so 12.
constexpr int kPanelMargin = 16;
// Diameter of the round less and more buttons; the quantity box takes its minimum height from it
// too.
constexpr int kQtyButtonSize = 36;
constexpr int kQtyIconSize = 18;
constexpr int kQtyBoxMinWidth = 44;
// Pixel size of the total before CartTotalText shrinks it to fit.
constexpr int kTotalTextSize = 26;
// Row widgets kept hidden for reuse once their lines scroll away or go.
constexpr int kSpareRows = 6;

// Skips the call when the text is already shown, so a render that changes nothing does no work on
// the label.
void setLabelText(QLabel* label, const QString& text) {
    if (label->text() != text) kit::ui::setPlainText(label, text);
}

QLabel* cartLabel(const QString& text, QWidget* parent) { return kit::ui::plainLabel(text, parent); }

// A one-pixel rule that paints its palette's Window colour; the colour is set apart in
// styleDivider so a theme change can recolour it.
QFrame* cartDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

// Sets the Window role, the colour that autoFillBackground paints across the divider.
void styleDivider(QWidget* line) {
    QPalette p = line->palette();
    p.setColor(QPalette::Window, ui::thinBorderColor());
    line->setPalette(p);
}

// A radius of half the 36-pixel size, 18, makes the square button a circle. The hover tint is
// onSurface at 6% opacity, written with HexArgb so the alpha survives into the sheet.
QString qtyButtonSheet() {
    const auto& t = ui::currentTheme();
    return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %2px; background: transparent; }"
                          "QToolButton:hover { background: %3; }")
        .arg(t.scheme.outlineVariant.name(), QString::number(kQtyButtonSize / 2),
             ui::withOpacity(t.scheme.onSurface, 0.06).name(QColor::HexArgb));
}

// A round 36 x 36 button with an 18-pixel icon.
QToolButton* cartQtyButton(const QString& name, QWidget* parent) {
    // The name serves as both accessible name and tooltip, so a screen reader and a hover read the
    // same words.
    auto* button = new QToolButton(parent);
    button->setIconSize({kQtyIconSize, kQtyIconSize});
    button->setFixedSize(kQtyButtonSize, kQtyButtonSize);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

// Builds a column of flat buttons, one per label and value pair. A press answers the modal that
// holds the column with that value, which is what openLineMenu awaits; outside a modal a press
// does nothing.
QWidget* lineMenuEntries(const QList<std::pair<QString, QString>>& entries) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [label, value] : entries) {
        auto* item = new QPushButton(label, column);
        // The object name "menu:" plus the value lets each entry be found by its choice.
        item->setObjectName(QStringLiteral("menu:") + value);
        item->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0px 20px; border-radius: 0px; color: %1; }")
                                .arg(ui::currentTheme().scheme.onSurface.name()));
        QObject::connect(item, &QPushButton::clicked, column, [column, value] {
            if (auto* modal = kit::Modal::of(column)) modal->answer(value);
        });
        layout->addWidget(item);
    }
    return column;
}

}  // namespace

// A text in large bold type that shrinks to fit its width.
class CartTotalText : public QWidget {
public:
    // Grows in width but keeps a fixed height, so the layout gives it the space beside the
    // discount button.
    CartTotalText(int pixelSize, QWidget* parent) : QWidget(parent), size_(pixelSize) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Equal text returns early; otherwise the new width changes sizeHint, so the layout is told
    // and the widget repainted.
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }
    QString text() const { return text_; }
    // The full-size bold width and height; minimumSizeHint lets the layout squeeze it down to 40
    // wide, and paintEvent then shrinks the font.
    QSize sizeHint() const override {
        const QFontMetrics fm(fontAt(size_));
        return {fm.horizontalAdvance(text_), fm.height()};
    }
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QFont f = fontAt(size_);
        const int full = QFontMetrics(f).horizontalAdvance(text_);
        // Scales the size by the ratio of width to full text width, with a floor of 8. For
        // example, size 26, text 300 wide and widget 150 wide gives 26 * 150 / 300 = 13 pixels.
        // The full > 0 check keeps an empty text from dividing by zero.
        if (full > width() && full > 0) f.setPixelSize(std::max(8, size_ * width() / full));
        QPainter p(this);
        p.setFont(f);
        p.setPen(colour_);
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text_);
    }

private:
    // The widget's own font at the given pixel size, made bold, used for both measuring and
    // painting.
    QFont fontAt(int pixelSize) const {
        QFont f = font();
        f.setPixelSize(pixelSize);
        f.setWeight(QFont::Bold);
        return f;
    }

    QString text_;
    int size_;
    QColor colour_;
};

// One label and amount of the totals; without a colour of its own the label is muted and the amount plain.
class CartTotalRow : public QWidget {
public:
    // The label takes the stretch and the amount sits at the right; the object names "label" and
    // "value" sit under the row's own name.
    CartTotalRow(const QString& name, QWidget* parent) : QWidget(parent), label_(cartLabel({}, this)), value_(cartLabel({}, this)) {
        setObjectName(name);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        label_->setObjectName(QStringLiteral("label"));
        value_->setObjectName(QStringLiteral("value"));
        h->addWidget(label_, 1);
        h->addWidget(value_);
    }
    // CartView gives only the discount row a colour, kGreen; the other rows keep the defaults in
    // restyle.
    void setColour(std::optional<QColor> colour) {
        colour_ = colour;
        restyle();
    }
    void restyle() {
        ui::setTextStyle(label_, 14, QFont::Normal, colour_.value_or(ui::secondaryTextColor()));
        ui::setTextStyle(value_, 14, QFont::Medium, colour_.value_or(ui::currentTheme().scheme.onSurface));
    }
    // Only shows; hiding a row when its amount is zero is left to showTotals.
    void show(const QString& label, const QString& value) {
        setLabelText(label_, label);
        setLabelText(value_, value);
        setVisible(true);
    }

private:
    QLabel* label_;
    QLabel* value_;
    std::optional<QColor> colour_;
};

// One line of the cart. A row widget is made once and shown for a line; when its line goes it is
// kept hidden and shown later for another one. What it shows is set only where it differs.
class CartLineRow : public QWidget {
public:
    using Act = std::function<void(CartView::LineAction, CartLineRow* row, QWidget* anchor)>;

    // Builds every control once. The left column holds name, price, unit button, serials, discount
    // and the quantity controls; the right column holds the amount and the menu button. Each
    // control calls ask with its own action.
    explicit CartLineRow(Act onAction) : act_(std::move(onAction)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kPanelMargin, 10, kPanelMargin - 4, 10);
        row->setSpacing(8);

        auto* left = new QVBoxLayout;
        left->setSpacing(4);
        name_ = new kit::ui::ElidedLabel(QString(), 2, this);
        name_->setObjectName(QStringLiteral("lineName"));
        left->addWidget(name_);

        auto* priceRow = new QHBoxLayout;
        priceRow->setSpacing(10);
        // The price exists twice, as a tappable card and as a plain label; showLine shows exactly
        // one of them by the line's priceTappable.
        priceCard_ = new kit::ui::TapCard(this);
        priceCard_->setRadius(6);
        auto* inside = new QHBoxLayout(priceCard_);
        inside->setContentsMargins(2, 2, 2, 2);
        priceInCard_ = cartLabel({}, priceCard_);
        inside->addWidget(priceInCard_);
        connect(priceCard_, &kit::ui::TapCard::clicked, this, [this] { ask(CartView::LineAction::Price); });
        priceRow->addWidget(priceCard_);
        priceLabel_ = cartLabel({}, this);
        priceLabel_->setContentsMargins(2, 2, 2, 2);
        priceRow->addWidget(priceLabel_);
        priceLabel_->hide();
        unit_ = new QPushButton(QStringLiteral("Change unit"), this);
        connect(unit_, &QPushButton::clicked, this, [this] { ask(CartView::LineAction::Unit); });
        priceRow->addWidget(unit_);
        priceRow->addStretch(1);
        left->addLayout(priceRow);

        serials_ = cartLabel({}, this);
        serials_->setObjectName(QStringLiteral("serials"));
        serials_->setWordWrap(true);
        // Serials and discount start hidden; showLine shows them only when the line has that text.
        serials_->hide();
        left->addWidget(serials_);
        discount_ = cartLabel({}, this);
        discount_->setObjectName(QStringLiteral("lineDiscount"));
        discount_->hide();
        left->addWidget(discount_);

        auto* qtyRow = new QHBoxLayout;
        qtyRow->setSpacing(6);
        less_ = cartQtyButton(QStringLiteral("One less"), this);
        connect(less_, &QToolButton::clicked, this, [this] { ask(CartView::LineAction::Less); });
        qtyRow->addWidget(less_);
        qty_ = new QPushButton(this);
        qty_->setMinimumWidth(kQtyBoxMinWidth);
        connect(qty_, &QPushButton::clicked, this, [this] { ask(CartView::LineAction::Quantity); });
        qtyRow->addWidget(qty_);
        more_ = cartQtyButton(QStringLiteral("One more"), this);
        connect(more_, &QToolButton::clicked, this, [this] { ask(CartView::LineAction::More); });
        qtyRow->addWidget(more_);
        qtyRow->addStretch(1);
        left->addLayout(qtyRow);
        row->addLayout(left, 1);

        auto* right = new QVBoxLayout;
        right->setSpacing(4);
        amount_ = cartLabel({}, this);
        amount_->setObjectName(QStringLiteral("lineAmount"));
        amount_->setAlignment(Qt::AlignRight);
        right->addWidget(amount_, 0, Qt::AlignRight);
        menu_ = new QToolButton(this);
        menu_->setToolTip(QStringLiteral("More"));
        menu_->setAccessibleName(QStringLiteral("More"));
        menu_->setAutoRaise(true);
        connect(menu_, &QToolButton::clicked, this, [this] { ask(CartView::LineAction::Menu); });
        right->addWidget(menu_, 0, Qt::AlignRight);
        right->addStretch(1);
        row->addLayout(right);
        // Runs after every control exists, since restyle styles each of them.
        restyle();
        // Spare rows too get the new theme's look.
        ui::onThemeChanged(this, [this] { restyle(); });
    }

    // Shows that line, setting only what differs from what shows.
    void showLine(const CartRow& line) {
        // shown_ takes the new record before anything else because stylePrice and paintEvent read
        // it; the old one is kept to compare against.
        const CartRow was = std::exchange(shown_, line);
        // The object names carry the line id so each control can be found by its line; they change
        // only when the row takes another line.
        if (line.id != was.id) {
            const QString& id = line.id;
            setObjectName(QStringLiteral("line:") + id);
            priceCard_->setObjectName(QStringLiteral("price:") + id);
            priceLabel_->setObjectName(QStringLiteral("price:") + id);
            unit_->setObjectName(QStringLiteral("changeUnit:") + id);
            less_->setObjectName(QStringLiteral("less:") + id);
            qty_->setObjectName(QStringLiteral("qty:") + id);
            more_->setObjectName(QStringLiteral("more:") + id);
            menu_->setObjectName(QStringLiteral("lineMenu:") + id);
        }
        if (name_->text() != line.name) name_->setText(line.name);
        setLabelText(priceInCard_, line.price);
        setLabelText(priceLabel_, line.price);
        // The price colour depends only on priceEdited, so it is redone when that flag changes or
        // the row takes another line.
        if (line.priceEdited != was.priceEdited || line.id != was.id) stylePrice();
        // isVisibleTo(this) reads the row's own show state even while the row itself is hidden.
        // For a new row the card counts as visible and the label hidden; a line with priceTappable
        // false then mismatches, so the card hides and the label shows.
        if (line.priceTappable != priceCard_->isVisibleTo(this) || priceLabel_->isVisibleTo(this) == line.priceTappable) {
            priceCard_->setVisible(line.priceTappable);
            priceLabel_->setVisible(!line.priceTappable);
        }
        if (line.unitShown != unit_->isVisibleTo(this)) unit_->setVisible(line.unitShown);
        setLabelText(serials_, line.serials);
        // The two sides are equal only when they disagree: empty serials with a visible label, or
        // text with a hidden one; only then is visibility flipped.
        if (line.serials.isEmpty() == serials_->isVisibleTo(this)) serials_->setVisible(!line.serials.isEmpty());
        setLabelText(discount_, line.discount);
        if (line.discount.isEmpty() == discount_->isVisibleTo(this)) discount_->setVisible(!line.discount.isEmpty());
        if (qty_->text() != line.quantity) {
            qty_->setText(line.quantity);
            // The accessible name carries the amount, so the button reads as "Quantity " and the
            // number.
            qty_->setAccessibleName(QStringLiteral("Quantity ") + line.quantity);
        }
        // A serial line's quantity is the number of its serial numbers.
        less_->setEnabled(!line.serialLine);
        qty_->setEnabled(!line.serialLine);
        more_->setEnabled(!line.serialLine);
        setLabelText(amount_, line.amount);
        // The divider is painted, not a widget, so a change of first needs a repaint.
        if (line.first != was.first) update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The divider above every line but the first.
        if (shown_.first) return;
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), ui::thinBorderColor());
    }

private:
    // Style sheets, fonts and icons: when the row is made and when the theme changes.
    void restyle() {
        const auto& t = ui::currentTheme();
        const QColor muted = ui::secondaryTextColor();
        ui::setTextStyle(name_, 15, QFont::Bold, t.scheme.onSurface);
        stylePrice();
        // The unit button's sheet does not depend on the theme, but is set here with the rest.
        unit_->setStyleSheet(QStringLiteral("QPushButton { min-height: 0px; padding: 2px 4px; border-radius: 6px; font-size: 13px; }"));
        ui::setTextStyle(serials_, 12, QFont::Normal, muted);
        ui::setTextStyle(discount_, 12, QFont::Medium, CartView::kGreen);
        const QString round = qtyButtonSheet();
        for (QToolButton* b : {less_, more_}) b->setStyleSheet(round);
        less_->setIcon(kit::ui::icon(kit::ui::Icon::Remove, t.scheme.onSurface, kQtyIconSize));
        more_->setIcon(kit::ui::icon(kit::ui::Icon::Add, t.scheme.onSurface, kQtyIconSize));
        // The box is 34 pixels high, 36 less 2, and its disabled text, seen on serial lines, is
        // onSurface at 38% opacity.
        qty_->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; padding: 0px 10px; border-radius: 8px; border: 1px solid %2; color: %3; font-weight: 600; }"
                                           "QPushButton:disabled { color: %4; }")
                                .arg(QString::number(kQtyButtonSize - 2), t.scheme.outlineVariant.name(), t.scheme.onSurface.name(),
                                     ui::withOpacity(t.scheme.onSurface, 0.38).name(QColor::HexArgb)));
        ui::setTextStyle(amount_, 15, QFont::Bold, t.scheme.onSurface);
        menu_->setIcon(kit::ui::icon(kit::ui::Icon::MoreVert, t.scheme.onSurfaceVariant, 20));
        // Repaints so the divider drawn in paintEvent takes the theme's border colour.
        update();
    }
    void ask(CartView::LineAction action) {
        // Only the menu passes an anchor, the menu button, so the menu opens at it; every other
        // action passes null. With no callback a tap does nothing.
        if (act_) act_(action, this, action == CartView::LineAction::Menu ? menu_ : nullptr);
    }
    void stylePrice() {
        // Amber marks a price changed by hand; both price widgets are styled because either one
        // may be shown.
        const QColor colour = shown_.priceEdited ? CartView::kAmber : ui::secondaryTextColor();
        ui::setTextStyle(priceInCard_, 13, QFont::Normal, colour);
        ui::setTextStyle(priceLabel_, 13, QFont::Normal, colour);
    }

    Act act_;
    // The record last shown: compared in showLine, and read by paintEvent and stylePrice.
    CartRow shown_;
    kit::ui::ElidedLabel* name_;
    kit::ui::TapCard* priceCard_;
    QLabel* priceInCard_;
    QLabel* priceLabel_;
    QPushButton* unit_;
    QLabel* serials_;
    QLabel* discount_;
    QToolButton* less_;
    QPushButton* qty_;
    QToolButton* more_;
    QLabel* amount_;
    QToolButton* menu_;
};

CartView::CartView(kit::Container& container, std::function<void()> onCharge, QWidget* parent)
    : QWidget(parent), container_(container), onCharge_(std::move(onCharge)) {
    setObjectName(QStringLiteral("cartView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Everything sits in content_ so render can disable the whole panel at once while a sale
    // completes.
    content_ = new QWidget(this);
    outer->addWidget(content_);
    auto* layout = new QVBoxLayout(content_);
    // Only the top and bottom margins go here; the sides come from inset.
    layout->setContentsMargins(0, kPanelMargin, 0, kPanelMargin);
    layout->setSpacing(10);
    const QMargins sides(kPanelMargin, 0, kPanelMargin, 0);
    // Labels take their own margins from the style sheet, so the sides go on their layouts.
    const auto inset = [&](QWidget* w) {
        // Wraps the widget in a box with the side margins, reparents it and adds the box to the
        // column. The box is returned so a caller can hide the whole inset, as groupBox_ is.
        auto* box = new QWidget(content_);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(sides);
        w->setParent(box);
        h->addWidget(w);
        layout->addWidget(box);
        return box;
    };

    auto* customerRow = new QWidget;
    auto* customerLayout = new QHBoxLayout(customerRow);
    customerLayout->setContentsMargins(0, 0, 0, 0);
    customerLayout->setSpacing(6);
    customerChip_ = new kit::ui::Chip(QStringLiteral("Walk-in customer"), customerRow);
    customerChip_->setObjectName(QStringLiteral("customerChip"));
    customerChip_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(customerChip_, &kit::ui::Chip::clicked, this, [this] { kit::spawn(chooseCustomer()); });
    customerLayout->addWidget(customerChip_, 0);
    removeCustomer_ = new QToolButton(customerRow);
    removeCustomer_->setObjectName(QStringLiteral("removeCustomer"));
    removeCustomer_->setToolTip(QStringLiteral("Remove customer"));
    removeCustomer_->setAccessibleName(QStringLiteral("Remove customer"));
    removeCustomer_->setAutoRaise(true);
    removeCustomer_->hide();
    // Clearing the customer goes through run like any other edit, so a refusal shows as a toast.
    connect(removeCustomer_, &QToolButton::clicked, this, [this] { run([](Cart& c) { c.setCustomer(nullptr); }); });
    customerLayout->addWidget(removeCustomer_);
    customerLayout->addStretch(1);
    wholesale_ = new kit::ui::Chip(QStringLiteral("Wholesale"), customerRow);
    wholesale_->setObjectName(QStringLiteral("wholesale"));
    wholesale_->setCheckable(true);
    wholesale_->setToolTip(QStringLiteral("Sell at wholesale prices"));
    // The chip maps on to the "wholesale" price level and off to "retail". showCustomer sets the
    // chip with its signals blocked, so syncing from the state does not come back here.
    connect(wholesale_, &kit::ui::Chip::toggled, this, [this](bool on) {
        const QString level = on ? QStringLiteral("wholesale") : QStringLiteral("retail");
        run([level](Cart& c) { c.setPriceLevel(level); });
    });
    customerLayout->addWidget(wholesale_);
    inset(customerRow);

    // Made without a parent; inset gives it its box.
    groupPrices_ = cartLabel({}, nullptr);
    groupPrices_->setObjectName(QStringLiteral("groupPrices"));
    groupBox_ = inset(groupPrices_);
    groupBox_->hide();
    // Each divider is kept in dividers_ so restyle can recolour it.
    dividers_ << cartDivider(content_);
    layout->addWidget(dividers_.back());

    // Shown in place of the lines while the cart is empty; render swaps the two.
    emptyNote_ = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(emptyNote_);
    emptyColumn->addStretch(1);
    emptyIcon_ = new QLabel(emptyNote_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon_);
    emptyText_ = cartLabel(QStringLiteral("Tap or scan products to add them."), emptyNote_);
    emptyText_->setObjectName(QStringLiteral("cartEmpty"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(1);
    layout->addWidget(emptyNote_, 1);

    const CartLineRow::Act act = [this](LineAction action, CartLineRow* row, QWidget* anchor) {
        // The row's record as the list holds it now: a reused row shows another line over time.
        if (const CartRow* line = lines_->rowOf(row)) onLine(action, line->id, anchor);
    };
    // make builds a row wired to act, and show hands a record to showLine; kSpareRows goes to the
    // column as its count of spares.
    lines_ = new kit::ui::KeyedColumn<CartRow, CartLineRow>(
        {.make = [act] { return new CartLineRow(act); }, .show = [](CartLineRow& row, const CartRow& line) { row.showLine(line); }},
        {.spareRows = kSpareRows}, content_);
    lines_->setObjectName(QStringLiteral("cartLines"));
    lines_->setAccessibleName(QStringLiteral("Cart lines"));
    lines_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Hidden until render finds lines in the cart.
    lines_->hide();
    layout->addWidget(lines_, 1);

    dividers_ << cartDivider(content_);
    layout->addWidget(dividers_.back());

    auto* totals = new QWidget;
    auto* totalsLayout = new QVBoxLayout(totals);
    totalsLayout->setContentsMargins(0, 0, 0, 0);
    totalsLayout->setSpacing(6);
    subtotal_ = new CartTotalRow(QStringLiteral("subtotal"), totals);
    totalsLayout->addWidget(subtotal_);
    discount_ = new CartTotalRow(QStringLiteral("discount"), totals);
    discount_->hide();
    totalsLayout->addWidget(discount_);
    tax_ = new CartTotalRow(QStringLiteral("tax"), totals);
    tax_->hide();
    totalsLayout->addWidget(tax_);
    auto* last = new QHBoxLayout;
    last->setSpacing(12);
    saleDiscount_ = new QPushButton(QStringLiteral("Add discount"), totals);
    saleDiscount_->setObjectName(QStringLiteral("saleDiscount"));
    saleDiscount_->setProperty("role", QStringLiteral("outlined"));
    connect(saleDiscount_, &QPushButton::clicked, this, [this] { kit::spawn(editSaleDiscount()); });
    last->addWidget(saleDiscount_);
    total_ = new CartTotalText(kTotalTextSize, totals);
    total_->setObjectName(QStringLiteral("total"));
    last->addWidget(total_, 1);
    totalsLayout->addLayout(last);
    approvalNote_ = cartLabel({}, totals);
    approvalNote_->setObjectName(QStringLiteral("approvalNote"));
    approvalNote_->setWordWrap(true);
    approvalNote_->hide();
    totalsLayout->addWidget(approvalNote_);
    inset(totals);

    // Made without a parent; inset places it in its box.
    charge_ = new QPushButton(QStringLiteral("Charge"), nullptr);
    charge_->setObjectName(QStringLiteral("charge"));
    charge_->setProperty("role", QStringLiteral("filled"));
    connect(charge_, &QPushButton::clicked, this, [this] {
        // Checks the cart again at the press even though showTotals disables the button for an
        // empty cart.
        if (onCharge_ && state_.cart && !state_.cart->isEmpty()) onCharge_();
    });
    inset(charge_);

    // Hidden until render gets both a cart and a catalogue.
    setVisible(false);
    restyle();
    // render runs with each state the provider publishes.
    kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& state) { render(state); });
    ui::onThemeChanged(this, [this] {
        // Restyles, then renders the last state again so what render sets is redone under the new
        // theme.
        restyle();
        render(state_);
    });
}

// The number of row widgets the column has made, shown or spare.
int CartView::rowsBuilt() const { return lines_->built(); }

void CartView::restyle() {
    const auto& t = ui::currentTheme();
    // Colours live in palettes, icons and style sheets, so each is set again here for the current
    // theme.
    for (QWidget* line : std::as_const(dividers_)) styleDivider(line);
    removeCustomer_->setIcon(kit::ui::icon(kit::ui::Icon::Close, t.scheme.onSurfaceVariant, 18));
    // The icon follows the customer last shown: a person with one, an add-person icon without.
    customerChip_->setIcon(kit::ui::icon(shownCustomer_ ? kit::ui::Icon::Person : kit::ui::Icon::PersonAdd, t.scheme.onSurfaceVariant, 18));
    ui::setTextStyle(groupPrices_, 12, QFont::Medium, t.scheme.primary);
    // Uses the device pixel ratio so the 48-pixel pixmap stays sharp on high-density screens.
    emptyIcon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::ShoppingCart, t.scheme.outline, 48, devicePixelRatioF()));
    ui::setTextStyle(emptyText_, 14, QFont::Normal, ui::secondaryTextColor());
    subtotal_->restyle();
    // setColour restyles the row itself, with kGreen for both its label and its amount.
    discount_->setColour(kGreen);
    tax_->restyle();
    total_->setColour(t.scheme.onSurface);
    ui::setTextStyle(approvalNote_, 12, QFont::Medium, kAmber);
    lines_->remeasure();
}

void CartView::render(const PosState& state) {
    // The state is stored first: the theme handler renders it again, and the dialogs read the
    // catalogue from it.
    state_ = state;
    if (!state_.cart || !state_.catalog) {
        setVisible(false);
        return;
    }
    const Cart& cart = *state_.cart;
    const Catalog& catalog = *state_.catalog;
    // A Money formatter is rebuilt only when the business currency changes.
    if (money_.symbol() != catalog.business.currency) money_ = Money(catalog.business.currency);
    CartTotals totals = cart.totals();
    // The cart of a sale that is being completed shows, but nothing in it can change.
    content_->setEnabled(!state_.busy);
    showCustomer(cart, catalog);
    const bool empty = cart.lines.empty();
    // Swaps the empty note and the list only when the empty state differs from what shows.
    if (empty != emptyNote_->isVisibleTo(this)) {
        emptyNote_->setVisible(empty);
        lines_->setVisible(!empty);
    }
    // Totals and lines use the same totals computed once above, so each line's amount matches the
    // totals.
    showTotals(cart, totals, catalog);
    showLines(cart, totals, catalog);
    setVisible(true);
}

void CartView::showLines(const Cart& cart, const CartTotals& totals, const Catalog& catalog) {
    // A line whose values are those it was shown with keeps its record: the texts are formatted
    // only for lines that changed, and the same lines in the same order tell the list only those,
    // so a tap costs the same at 500 lines as at one.
    const QString currency = money_.symbol();
    // The values line i is shown with. A line past the end of totals.lines gets a default result.
    // The unit button needs a product found with units and a line without serials. The amount is
    // gross less the line discount. Only index 0 is first.
    const auto valuesOf = [&](std::size_t i) {
        const CartLine& line = *cart.lines[i];
        const LineResult result = i < totals.lines.size() ? totals.lines[i] : LineResult{};
        const auto product = catalog.product(line.productId);
        return LineValues{line.name,
                          line.price,
                          line.unit.name,
                          line.priceEdited,
                          catalog.cashier.canChangePrice,
                          product && !product->units.empty() && line.serials.isEmpty(),
                          line.serials,
                          line.discountType,
                          line.discountValue,
                          line.quantity,
                          result.gross - result.lineDiscount,
                          i == 0,
                          currency};
    };
    // True when the ids match in the same order and the counts agree, since ranges::equal also
    // compares lengths.
    const bool sameLines = std::ranges::equal(shownLines_, cart.lines, [](const ShownLine& shown, const auto& line) { return shown.row.id == line->uuid; });
    if (sameLines) {
        for (std::size_t i = 0; i < shownLines_.size(); ++i) {
            LineValues values = valuesOf(i);
            ShownLine& shown = shownLines_[i];
            // A line whose values are unchanged keeps its record and the column is not told about
            // it.
            if (values == shown.values) continue;
            shown.row = rowOf(cart.lines[i]->uuid, values);
            shown.values = std::move(values);
            lines_->setRow(qsizetype(i), shown.row);
        }
        return;
    }
    // Otherwise the old records are found by id. A line shown before with equal values moves its
    // old record over, and any other gets a new one. For example, shown A then B and now B then C:
    // B's first flag becomes true, so its values differ and it gets a new record, and C is new.
    QHash<QString, std::size_t> before;
    before.reserve(qsizetype(shownLines_.size()));
    for (std::size_t i = 0; i < shownLines_.size(); ++i) before.insert(shownLines_[i].row.id, i);
    std::vector<ShownLine> shown;
    shown.reserve(cart.lines.size());
    std::vector<CartRow> rows;
    rows.reserve(cart.lines.size());
    for (std::size_t i = 0; i < cart.lines.size(); ++i) {
        LineValues values = valuesOf(i);
        const auto kept = before.constFind(cart.lines[i]->uuid);
        if (kept != before.cend() && shownLines_[*kept].values == values) shown.push_back(std::move(shownLines_[*kept]));
        else shown.push_back({values, rowOf(cart.lines[i]->uuid, values)});
        rows.push_back(shown.back().row);
    }
    // The old list is replaced here, after records have been moved out of it.
    shownLines_ = std::move(shown);
    // The whole new list goes to the column in one call.
    lines_->setRows(std::move(rows));
}

CartRow CartView::rowOf(const QString& id, const LineValues& line) const {
    CartRow row;
    row.id = id;
    row.name = line.name;
    // The formatted price, then " / " and the unit's name.
    row.price = money_(line.price) + QStringLiteral(" / ") + line.unitName;
    row.priceEdited = line.priceEdited;
    row.priceTappable = line.priceTappable;
    row.unitShown = line.unitShown;
    row.serialLine = !line.serials.isEmpty();
    // Serials follow "S/N: ", joined by ", "; a line without them keeps an empty text, which keeps
    // its label hidden.
    if (row.serialLine) row.serials = QStringLiteral("S/N: ") + line.serials.join(QStringLiteral(", "));
    // No type, or a value of zero or less, leaves the text empty. The "percent" type shows the
    // number with a % sign; any other type shows a money amount.
    if (line.discountType && line.discountValue > 0) {
        row.discount = QStringLiteral("Discount ") +
                       (*line.discountType == u"percent" ? money::formatQuantity(line.discountValue) + u'%' : money_(line.discountValue));
    }
    // The quantity text comes from formatQuantity, and the amount from money_.
    row.quantity = money::formatQuantity(line.quantity);
    row.amount = money_(line.amount);
    row.first = line.first;
    return row;
}

void CartView::showCustomer(const Cart& cart, const Catalog& catalog) {
    const QString name = cart.customer ? cart.customer->name : QStringLiteral("Walk-in customer");
    // Only a changed name is set on the chip.
    if (name != shownCustomerName_) {
        shownCustomerName_ = name;
        customerChip_->setText(name);
    }
    // The icon and the remove button are set on the first call and when a customer comes or goes;
    // customerShownOnce_ makes that first call count even with no customer.
    if (!customerShownOnce_ || bool(cart.customer) != bool(shownCustomer_)) {
        customerShownOnce_ = true;
        customerChip_->setIcon(kit::ui::icon(cart.customer ? kit::ui::Icon::Person : kit::ui::Icon::PersonAdd,
                                             ui::currentTheme().scheme.onSurfaceVariant, 18));
        removeCustomer_->setVisible(bool(cart.customer));
    }
    // Kept so restyle picks the right icon.
    shownCustomer_ = cart.customer;
    // Only a customer can bring a group; its name shows as "<group> prices", and the box hides
    // without one.
    const std::optional<PosGroup> group = cart.customer ? catalog.groupOf(cart.customer.get()) : std::nullopt;
    if (group) setLabelText(groupPrices_, group->name + QStringLiteral(" prices"));
    if (group.has_value() != groupBox_->isVisibleTo(this)) groupBox_->setVisible(group.has_value());
    const bool wholesale = cart.priceLevel == u"wholesale";
    if (wholesale_->isChecked() != wholesale) {
        // Blocks the chip's toggled signal so syncing it from the state does not run setPriceLevel
        // again.
        const QSignalBlocker quiet(wholesale_);
        wholesale_->setChecked(wholesale);
    }
}

void CartView::showTotals(const Cart& cart, const CartTotals& totals, const Catalog& catalog) {
    subtotal_->show(QStringLiteral("Subtotal"), money_(totals.subtotal));
    // The discount row shows only with a discount above zero, its label carrying the cart's
    // discount percent; it hides only when it shows.
    if (totals.discount > 0) {
        discount_->show(QStringLiteral("Discount (") + money::formatQuantity(cart.discountPercent(totals)) + QStringLiteral("%)"),
                        u'-' + money_(totals.discount));
    } else if (discount_->isVisibleTo(this)) {
        discount_->hide();
    }
    if (totals.tax > 0) {
        // Says "(included)" when the business's prices include tax.
        tax_->show(catalog.business.pricesIncludeTax ? QStringLiteral("Tax (included)") : QStringLiteral("Tax"), money_(totals.tax));
    } else if (tax_->isVisibleTo(this)) {
        tax_->hide();
    }
    const QString discountText = cart.saleDiscountValue > 0 ? QStringLiteral("Sale discount") : QStringLiteral("Add discount");
    if (saleDiscount_->text() != discountText) saleDiscount_->setText(discountText);
    // A sale discount needs at least one line and the cashier's discount right.
    saleDiscount_->setEnabled(!cart.lines.empty() && catalog.cashier.canDiscount);
    total_->setText(money_(totals.total));
    // The note names the cashier's maximum discount and shows only while the cart needs approval.
    const bool approval = cart.needsApproval(totals);
    if (approval) {
        setLabelText(approvalNote_, QStringLiteral("Above your ") + money::formatQuantity(catalog.cashier.maxDiscount) +
                                        QStringLiteral("% limit: a manager will approve it at payment."));
    }
    if (approval != approvalNote_->isVisibleTo(this)) approvalNote_->setVisible(approval);
    // With lines the button reads "Charge" and the total; empty, it reads "Charge" and is
    // disabled.
    const QString charge = cart.lines.empty() ? QStringLiteral("Charge") : QStringLiteral("Charge ") + money_(totals.total);
    if (charge_->text() != charge) charge_->setText(charge);
    charge_->setEnabled(!cart.lines.empty());
}

void CartView::onLine(LineAction action, const QString& id, QWidget* anchor) {
    // Less and More change the quantity by one right away; the other actions open a dialog in a
    // coroutine of their own.
    switch (action) {
    case LineAction::Less:
        runOnLine(id, [](Cart& c, std::shared_ptr<CartLine> l) { c.setQuantity(l, l->quantity - 1); });
        break;
    case LineAction::More:
        runOnLine(id, [](Cart& c, std::shared_ptr<CartLine> l) { c.setQuantity(l, l->quantity + 1); });
        break;
    case LineAction::Quantity:
        kit::spawn(editQuantity(id));
        break;
    case LineAction::Price:
        kit::spawn(editPrice(id));
        break;
    case LineAction::Unit:
        kit::spawn(changeUnit(id));
        break;
    case LineAction::Menu:
        // The anchor is held as a QPointer so the coroutine sees null if the button is destroyed
        // while it waits.
        kit::spawn(openLineMenu(id, QPointer<QWidget>(anchor)));
        break;
    }
}

// ---- edits ----

void CartView::run(const std::function<void(Cart&)>& change) {
    try {
        // The change goes to the provider's notifier; a problem it returns is a refused edit,
        // shown as an error toast.
        if (const auto problem = container_.notifier(pos_controller::posProvider).change(change))
            toast::show(this, *problem, true);
    } catch (...) {
        // Not a till rule: a fault, reported as any other that escapes an event handler.
        kit::reportUnhandled(std::current_exception(), "cart change");
    }
}

std::shared_ptr<CartLine> CartView::lineOf(const QString& lineId) const {
    // Reads the notifier's current state, not state_, so a dialog sees the cart as it is now. Null
    // when there is no cart or no line has that id.
    const auto& pos = container_.notifier(pos_controller::posProvider).state();
    if (!pos.cart) return nullptr;
    for (const auto& line : pos.cart->lines)
        if (line->uuid == lineId) return line;
    return nullptr;
}

void CartView::runOnLine(const QString& lineId, const std::function<void(Cart&, std::shared_ptr<CartLine>)>& change) {
    // A line already gone skips run; inside the change the line is found again in the cart the
    // notifier passes, and that object is edited.
    if (!lineOf(lineId)) return;
    run([&](Cart& cart) {
        for (const auto& line : cart.lines) {
            if (line->uuid == lineId) {
                change(cart, line);
                return;
            }
        }
    });
}

QCoro::Task<> CartView::chooseCustomer() {
    // The guard is taken before the await; afterwards nothing changes if the page has gone or
    // nothing was chosen.
    auto shown = kit::pageGuard(this);
    const std::shared_ptr<PosCustomer> chosen = co_await pos_dialogs::pickCustomer(this, container_);
    if (!shown || !chosen) co_return;
    run([chosen](Cart& cart) {
        // The catalogue's own object: it may have been reloaded while the sheet was open.
        const auto same = cart.catalog->customerById(chosen->id);
        // Falls back to the chosen object when the catalogue has no customer with that id.
        cart.setCustomer(same ? same : chosen);
    });
}

QCoro::Task<> CartView::editSaleDiscount() {
    // The current type and value prefill the dialog.
    const auto& pos = container_.notifier(pos_controller::posProvider).state();
    if (!pos.cart || !pos.catalog) co_return;
    const QString currency = pos.catalog->business.currency;
    const std::optional<QString> type = pos.cart->saleDiscountType;
    const double value = pos.cart->saleDiscountValue;
    auto shown = kit::pageGuard(this);
    const auto answer = co_await pos_dialogs::askDiscount(this, currency, QStringLiteral("Discount on the whole sale"), type, value);
    if (!shown || !answer) co_return;
    const pos_dialogs::Discount chosen = *answer;
    run([chosen](Cart& cart) { cart.setSaleDiscount(chosen.type, chosen.value); });
}

// Asked from the line menu; the title names the line and the dialog starts from its current
// discount.
QCoro::Task<> CartView::editLineDiscount(QString lineId) {
    const auto line = lineOf(lineId);
    if (!line || !state_.catalog) co_return;
    const QString currency = state_.catalog->business.currency;
    const QString title = QStringLiteral("Discount on ") + line->name;
    auto shown = kit::pageGuard(this);
    const auto answer = co_await pos_dialogs::askDiscount(this, currency, title, line->discountType, line->discountValue);
    if (!shown || !answer) co_return;
    const pos_dialogs::Discount chosen = *answer;
    runOnLine(lineId, [chosen](Cart& cart, std::shared_ptr<CartLine> l) { cart.setLineDiscount(l, chosen.type, chosen.value); });
}

QCoro::Task<> CartView::editQuantity(QString lineId) {
    const auto line = lineOf(lineId);
    if (!line) co_return;
    const QString title = QStringLiteral("Quantity (") + line->unit.name + u')';
    pos_dialogs::NumberOptions options;
    // Decimals are allowed only for a line that allows them.
    options.decimals = line->allowDecimals;
    const double asked = line->quantity;
    auto shown = kit::pageGuard(this);
    const auto answer = co_await pos_dialogs::askNumber(this, asked, title, options);
    // An answer equal to the asked quantity changes nothing.
    if (!shown || !answer || *answer == asked) co_return;
    // The line takes the change typed: what landed on it while the question was open (a scan of
    // the same product) stays.
    const double change = *answer - asked;
    runOnLine(lineId, [change](Cart& cart, std::shared_ptr<CartLine> l) { cart.setQuantity(l, l->quantity + change); });
}

QCoro::Task<> CartView::editPrice(QString lineId) {
    const auto line = lineOf(lineId);
    // The same right that makes a price tappable is checked again here.
    if (!line || !state_.catalog || !state_.catalog->cashier.canChangePrice) co_return;
    const QString title = QStringLiteral("Price per ") + line->unit.name;
    pos_dialogs::NumberOptions options;
    options.prefix = state_.catalog->business.currency;
    auto shown = kit::pageGuard(this);
    const auto answer = co_await pos_dialogs::askNumber(this, line->price, title, options);
    if (!shown || !answer) co_return;
    const double price = *answer;
    runOnLine(lineId, [price](Cart& cart, std::shared_ptr<CartLine> l) { cart.setPrice(l, price); });
}

QCoro::Task<> CartView::changeUnit(QString lineId) {
    const auto line = lineOf(lineId);
    const auto& pos = container_.notifier(pos_controller::posProvider).state();
    if (!line || !pos.cart || !pos.catalog) co_return;
    const auto product = pos.catalog->product(line->productId);
    if (!product) co_return;
    // The cart is held for the dialog, which also gets money_ to format its prices.
    std::shared_ptr<Cart> cart = pos.cart;
    auto shown = kit::pageGuard(this);
    const auto key = co_await pos_dialogs::pickUnit(this, product, cart, money_);
    if (!shown || !key) co_return;
    const QString chosen = *key;
    runOnLine(lineId, [chosen](Cart& c, std::shared_ptr<CartLine> l) { c.changeUnit(l, chosen); });
}

QCoro::Task<> CartView::openLineMenu(QString lineId, QPointer<QWidget> anchor) {
    if (!lineOf(lineId) || !state_.catalog) co_return;
    QList<std::pair<QString, QString>> entries;
    // Discount shows only with the cashier's discount right; Remove always shows.
    if (state_.catalog->cashier.canDiscount) entries.append({QStringLiteral("Discount"), QStringLiteral("discount")});
    entries.append({QStringLiteral("Remove"), QStringLiteral("remove")});
    kit::Navigator* root = kit::Navigator::rootOf(this);
    // Without a root navigator there is nowhere to push the menu, so nothing opens.
    if (!root) co_return;
    auto shown = kit::pageGuard(this);
    // The menu opens at the menu button without a transition; its answer is a value from
    // lineMenuEntries.
    auto question = root->push<QString>(this, new AnchoredMenu(lineMenuEntries(entries), anchor, QStringLiteral("lineMenu"), QStringLiteral("More"), 160), kit::Transition::None);
    const std::optional<QString> choice = co_await std::move(question);
    if (!shown || !choice) co_return;
    // Remove edits the cart at once; Discount waits on the discount dialog, which finds the line
    // again by id.
    if (*choice == u"remove") runOnLine(lineId, [](Cart& cart, std::shared_ptr<CartLine> l) { cart.remove(l); });
    else if (*choice == u"discount") co_await editLineDiscount(lineId);
}
