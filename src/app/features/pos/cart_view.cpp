#include "app/features/pos/cart_view.h"

#include "app/features/pos/pos_dialogs.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPanelMargin = 16;
constexpr int kQtyButtonSize = 36;
constexpr int kQtyIconSize = 18;
constexpr int kQtyBoxMinWidth = 44;
constexpr int kTotalTextSize = 26;

QFrame* cartDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, ui::thinBorderColor());
    line->setPalette(p);
    return line;
}

QLabel* cartLabel(const QString& text, int size, int weight, const QColor& colour, QWidget* parent) {
    auto* label = kit::ui::plainLabel(text, parent);
    ui::setTextStyle(label, size, weight, colour);
    return label;
}

// A round 36 x 36 button with an 18-pixel icon; without an action it is disabled.
QToolButton* cartQtyButton(kit::ui::Icon icon, const QString& name, std::function<void()> action, QWidget* parent) {
    const auto& t = ui::currentTheme();
    auto* button = new QToolButton(parent);
    button->setIcon(kit::ui::icon(icon, t.scheme.onSurface, kQtyIconSize));
    button->setIconSize({kQtyIconSize, kQtyIconSize});
    button->setFixedSize(kQtyButtonSize, kQtyButtonSize);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %2px; background: transparent; }"
                                         "QToolButton:hover { background: %3; }")
                              .arg(t.scheme.outlineVariant.name(), QString::number(kQtyButtonSize / 2),
                                   ui::withOpacity(t.scheme.onSurface, 0.06).name(QColor::HexArgb)));
    button->setEnabled(bool(action));
    if (action) QObject::connect(button, &QToolButton::clicked, button, std::move(action));
    return button;
}

// A text in large bold type that shrinks to fit its width.
class TotalText : public QWidget {
public:
    TotalText(const QString& text, int pixelSize, const QColor& colour, QWidget* parent)
        : QWidget(parent), text_(text), size_(pixelSize), colour_(colour) {
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics fm(fontAt(size_));
        return {fm.horizontalAdvance(text_), fm.height()};
    }
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QFont f = fontAt(size_);
        const int full = QFontMetrics(f).horizontalAdvance(text_);
        if (full > width() && full > 0) f.setPixelSize(std::max(8, size_ * width() / full));
        QPainter p(this);
        p.setFont(f);
        p.setPen(colour_);
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text_);
    }

private:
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

QWidget* lineMenuEntries(const QList<std::pair<QString, QString>>& entries) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [label, value] : entries) {
        auto* item = new QPushButton(label, column);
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

CartView::CartView(kit::Container& container, std::function<void()> onCharge, QWidget* parent)
    : QWidget(parent), container_(container), onCharge_(std::move(onCharge)), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("cartView"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setVisible(false);
    kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& state) { render(state); });
    ui::onThemeChanged(this, [this] { rebuild(); });
}

void CartView::render(const PosState& state) {
    state_ = state;
    rebuild();
}

void CartView::rebuild() {
    // The focused control is found again by its name in the new build, so that a key press
    // that changed the cart leaves the keyboard where it was.
    QString focused;
    if (QWidget* f = QApplication::focusWidget(); f && content_ && content_->isAncestorOf(f)) focused = f->objectName();
    // So is the place in a long list of lines.
    int scrolled = 0;
    if (auto* lines = content_ ? content_->findChild<QScrollArea*>(QStringLiteral("cartLines")) : nullptr)
        scrolled = lines->verticalScrollBar()->value();
    if (content_) {
        // Later: the old build may still be inside the click that led here.
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    if (!state_.cart || !state_.catalog) {
        setVisible(false);
        return;
    }
    money_ = Money(state_.catalog->business.currency);
    content_ = buildContent();
    // The cart of a sale that is being completed shows, but nothing in it can change.
    content_->setEnabled(!state_.busy);
    layout_->addWidget(content_);
    content_->show();  // now, not on the next turn: the focus and the tests look for it at once
    setVisible(true);
    if (auto* lines = content_->findChild<QScrollArea*>(QStringLiteral("cartLines")); lines && scrolled > 0) {
        layout_->activate();
        content_->layout()->activate();
        lines->verticalScrollBar()->setValue(scrolled);
    }
    if (!focused.isEmpty()) {
        if (auto* again = content_->findChild<QWidget*>(focused); again && again->isEnabled()) again->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* CartView::buildContent() {
    const Cart& cart = *state_.cart;
    const Catalog& catalog = *state_.catalog;
    const CartTotals totals = cart.totals();
    const auto& t = ui::currentTheme();

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, kPanelMargin, 0, kPanelMargin);
    layout->setSpacing(10);
    const QMargins sides(kPanelMargin, 0, kPanelMargin, 0);

    // Labels take their own margins from the style sheet, so the sides go on their layouts.
    const auto inset = [&](QWidget* w) {
        auto* box = new QWidget(content);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(sides);
        w->setParent(box);
        h->addWidget(w);
        return box;
    };
    layout->addWidget(inset(customerRow(cart)));
    if (cart.customer) {
        if (const auto group = catalog.groupOf(cart.customer.get())) {
            auto* note = cartLabel(group->name + QStringLiteral(" prices"), 12, QFont::Medium, t.scheme.primary, content);
            note->setObjectName(QStringLiteral("groupPrices"));
            layout->addWidget(inset(note));
        }
    }
    layout->addWidget(cartDivider(content));

    if (cart.lines.empty()) {
        auto* empty = new QWidget(content);
        auto* column = new QVBoxLayout(empty);
        column->addStretch(1);
        auto* icon = new QLabel(empty);
        icon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::ShoppingCart, t.scheme.outline, 48, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto* note = cartLabel(QStringLiteral("Tap or scan products to add them."), 14, QFont::Normal, ui::secondaryTextColor(), empty);
        note->setObjectName(QStringLiteral("cartEmpty"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        column->addWidget(note);
        column->addStretch(1);
        layout->addWidget(empty, 1);
    } else {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (std::size_t i = 0; i < cart.lines.size(); ++i) {
            if (i > 0) rows->addWidget(cartDivider(column));
            const LineResult result = i < totals.lines.size() ? totals.lines[i] : LineResult{};
            auto* tile = lineTile(cart.lines[i], result, catalog);
            tile->setParent(column);
            rows->addWidget(tile);
        }
        rows->addStretch(1);
        auto* scroll = new QScrollArea(content);
        scroll->setObjectName(QStringLiteral("cartLines"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(column);
        column->setAutoFillBackground(false);  // setWidget turns it on
        layout->addWidget(scroll, 1);
    }

    layout->addWidget(cartDivider(content));
    layout->addWidget(inset(totalsBlock(cart, totals, catalog)));

    auto* charge = new QPushButton(content);
    charge->setObjectName(QStringLiteral("charge"));
    charge->setProperty("role", QStringLiteral("filled"));
    if (cart.lines.empty()) {
        charge->setText(QStringLiteral("Charge"));
        charge->setEnabled(false);
    } else {
        charge->setText(QStringLiteral("Charge ") + money_(totals.total));
        connect(charge, &QPushButton::clicked, this, [this] {
            if (onCharge_) onCharge_();
        });
    }
    layout->addWidget(inset(charge));
    return content;
}

QWidget* CartView::customerRow(const Cart& cart) {
    const auto& t = ui::currentTheme();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* chip = new kit::ui::Chip(cart.customer ? cart.customer->name : QStringLiteral("Walk-in customer"), row);
    chip->setObjectName(QStringLiteral("customerChip"));
    chip->setIcon(kit::ui::icon(cart.customer ? kit::ui::Icon::Person : kit::ui::Icon::PersonAdd, t.scheme.onSurfaceVariant, 18));
    chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(chip, &kit::ui::Chip::clicked, this, [this] { kit::spawn(chooseCustomer()); });
    layout->addWidget(chip, 0);

    if (cart.customer) {
        auto* clear = new QToolButton(row);
        clear->setObjectName(QStringLiteral("removeCustomer"));
        clear->setIcon(kit::ui::icon(kit::ui::Icon::Close, t.scheme.onSurfaceVariant, 18));
        clear->setToolTip(QStringLiteral("Remove customer"));
        clear->setAccessibleName(QStringLiteral("Remove customer"));
        clear->setAutoRaise(true);
        connect(clear, &QToolButton::clicked, this, [this] { run([](Cart& c) { c.setCustomer(nullptr); }); });
        layout->addWidget(clear);
    }
    layout->addStretch(1);

    auto* wholesale = new kit::ui::Chip(QStringLiteral("Wholesale"), row);
    wholesale->setObjectName(QStringLiteral("wholesale"));
    wholesale->setCheckable(true);
    wholesale->setChecked(cart.priceLevel == u"wholesale");
    wholesale->setToolTip(QStringLiteral("Sell at wholesale prices"));
    connect(wholesale, &kit::ui::Chip::toggled, this, [this](bool on) {
        const QString level = on ? QStringLiteral("wholesale") : QStringLiteral("retail");
        run([level](Cart& c) { c.setPriceLevel(level); });
    });
    layout->addWidget(wholesale);
    return row;
}

QWidget* CartView::lineTile(const std::shared_ptr<CartLine>& line, const LineResult& result, const Catalog& catalog) {
    const auto& t = ui::currentTheme();
    const QColor muted = ui::secondaryTextColor();
    const bool serial = !line->serials.isEmpty();
    const auto product = catalog.product(line->productId);
    const QString id = line->uuid;

    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("line:") + id);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(kPanelMargin, 10, kPanelMargin - 4, 10);
    row->setSpacing(8);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* name = new kit::ui::ElidedLabel(line->name, 2, tile);
    name->setObjectName(QStringLiteral("lineName"));
    ui::setTextStyle(name, 15, QFont::Bold, t.scheme.onSurface);
    left->addWidget(name);

    auto* priceRow = new QHBoxLayout;
    priceRow->setSpacing(10);
    const QString priceText = money_(line->price) + QStringLiteral(" / ") + line->unit.name;
    const QColor priceColour = line->priceEdited ? kAmber : muted;
    if (catalog.cashier.canChangePrice) {
        auto* price = new kit::ui::TapCard(tile);
        price->setObjectName(QStringLiteral("price:") + id);
        price->setRadius(6);
        auto* inside = new QHBoxLayout(price);
        inside->setContentsMargins(2, 2, 2, 2);
        inside->addWidget(cartLabel(priceText, 13, QFont::Normal, priceColour, price));
        connect(price, &kit::ui::TapCard::clicked, this, [this, id] { kit::spawn(editPrice(id)); });
        priceRow->addWidget(price);
    } else {
        auto* price = cartLabel(priceText, 13, QFont::Normal, priceColour, tile);
        price->setObjectName(QStringLiteral("price:") + id);
        price->setContentsMargins(2, 2, 2, 2);
        priceRow->addWidget(price);
    }
    if (product && !product->units.empty() && !serial) {
        auto* unit = new QPushButton(QStringLiteral("Change unit"), tile);
        unit->setObjectName(QStringLiteral("changeUnit:") + id);
        unit->setStyleSheet(QStringLiteral("QPushButton { min-height: 0px; padding: 2px 4px; border-radius: 6px; font-size: 13px; }"));
        connect(unit, &QPushButton::clicked, this, [this, id] { kit::spawn(changeUnit(id)); });
        priceRow->addWidget(unit);
    }
    priceRow->addStretch(1);
    left->addLayout(priceRow);

    if (serial) {
        auto* serials = cartLabel(QStringLiteral("S/N: ") + line->serials.join(QStringLiteral(", ")), 12, QFont::Normal, muted, tile);
        serials->setObjectName(QStringLiteral("serials"));
        serials->setWordWrap(true);
        left->addWidget(serials);
    }
    if (line->discountType && line->discountValue > 0) {
        const QString amount = *line->discountType == u"percent" ? money::formatQuantity(line->discountValue) + u'%'
                                                                  : money_(line->discountValue);
        auto* discount = cartLabel(QStringLiteral("Discount ") + amount, 12, QFont::Medium, kGreen, tile);
        discount->setObjectName(QStringLiteral("lineDiscount"));
        left->addWidget(discount);
    }

    auto* qtyRow = new QHBoxLayout;
    qtyRow->setSpacing(6);
    const double quantity = line->quantity;
    std::function<void()> minus, plus;
    if (!serial) {
        minus = [this, id] { runOnLine(id, [](Cart& c, std::shared_ptr<CartLine> l) { c.setQuantity(l, l->quantity - 1); }); };
        plus = [this, id] { runOnLine(id, [](Cart& c, std::shared_ptr<CartLine> l) { c.setQuantity(l, l->quantity + 1); }); };
    }
    auto* less = cartQtyButton(kit::ui::Icon::Remove, QStringLiteral("One less"), minus, tile);
    less->setObjectName(QStringLiteral("less:") + id);
    qtyRow->addWidget(less);
    auto* qty = new QPushButton(money::formatQuantity(quantity), tile);
    qty->setObjectName(QStringLiteral("qty:") + id);
    qty->setAccessibleName(QStringLiteral("Quantity ") + money::formatQuantity(quantity));
    qty->setMinimumWidth(kQtyBoxMinWidth);
    qty->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; padding: 0px 10px; border-radius: 8px; border: 1px solid %2; color: %3; font-weight: 600; }"
                                      "QPushButton:disabled { color: %4; }")
                           .arg(QString::number(kQtyButtonSize - 2), t.scheme.outlineVariant.name(), t.scheme.onSurface.name(),
                                ui::withOpacity(t.scheme.onSurface, 0.38).name(QColor::HexArgb)));
    qty->setEnabled(!serial);
    connect(qty, &QPushButton::clicked, this, [this, id] { kit::spawn(editQuantity(id)); });
    qtyRow->addWidget(qty);
    auto* more = cartQtyButton(kit::ui::Icon::Add, QStringLiteral("One more"), plus, tile);
    more->setObjectName(QStringLiteral("more:") + id);
    qtyRow->addWidget(more);
    qtyRow->addStretch(1);
    left->addLayout(qtyRow);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    auto* amount = cartLabel(money_(result.gross - result.lineDiscount), 15, QFont::Bold, t.scheme.onSurface, tile);
    amount->setObjectName(QStringLiteral("lineAmount"));
    amount->setAlignment(Qt::AlignRight);
    right->addWidget(amount, 0, Qt::AlignRight);
    auto* menu = new QToolButton(tile);
    menu->setObjectName(QStringLiteral("lineMenu:") + id);
    menu->setIcon(kit::ui::icon(kit::ui::Icon::MoreVert, t.scheme.onSurfaceVariant, 20));
    menu->setToolTip(QStringLiteral("More"));
    menu->setAccessibleName(QStringLiteral("More"));
    menu->setAutoRaise(true);
    connect(menu, &QToolButton::clicked, this, [this, id, menu] { kit::spawn(openLineMenu(id, QPointer<QWidget>(menu))); });
    right->addWidget(menu, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
    return tile;
}

QWidget* CartView::totalsBlock(const Cart& cart, const CartTotals& totals, const Catalog& catalog) {
    const auto& t = ui::currentTheme();
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // One label and amount; without a colour the label is muted and the amount plain.
    const auto totalRow = [&](const QString& name, const QString& label, const QString& value, std::optional<QColor> colour) {
        auto* row = new QWidget(block);
        row->setObjectName(name);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* l = cartLabel(label, 14, QFont::Normal, colour.value_or(ui::secondaryTextColor()), row);
        l->setObjectName(QStringLiteral("label"));
        auto* v = cartLabel(value, 14, QFont::Medium, colour.value_or(t.scheme.onSurface), row);
        v->setObjectName(QStringLiteral("value"));
        h->addWidget(l, 1);
        h->addWidget(v);
        layout->addWidget(row);
    };
    totalRow(QStringLiteral("subtotal"), QStringLiteral("Subtotal"), money_(totals.subtotal), std::nullopt);
    if (totals.discount > 0) {
        totalRow(QStringLiteral("discount"), QStringLiteral("Discount (") + money::formatQuantity(cart.discountPercent()) + QStringLiteral("%)"),
                 u'-' + money_(totals.discount), kGreen);
    }
    if (totals.tax > 0) {
        totalRow(QStringLiteral("tax"), catalog.business.pricesIncludeTax ? QStringLiteral("Tax (included)") : QStringLiteral("Tax"),
                 money_(totals.tax), std::nullopt);
    }

    auto* last = new QHBoxLayout;
    last->setSpacing(12);
    auto* saleDiscount = new QPushButton(cart.saleDiscountValue > 0 ? QStringLiteral("Sale discount") : QStringLiteral("Add discount"), block);
    saleDiscount->setObjectName(QStringLiteral("saleDiscount"));
    saleDiscount->setProperty("role", QStringLiteral("outlined"));
    saleDiscount->setEnabled(!cart.lines.empty() && catalog.cashier.canDiscount);
    connect(saleDiscount, &QPushButton::clicked, this, [this] { kit::spawn(editSaleDiscount()); });
    last->addWidget(saleDiscount);
    auto* total = new TotalText(money_(totals.total), kTotalTextSize, t.scheme.onSurface, block);
    total->setObjectName(QStringLiteral("total"));
    last->addWidget(total, 1);
    layout->addLayout(last);

    if (cart.needsApproval()) {
        auto* note = cartLabel(QStringLiteral("Above your ") + money::formatQuantity(catalog.cashier.maxDiscount) +
                                     QStringLiteral("% limit: a manager will approve it at payment."),
                                 12, QFont::Medium, kAmber, block);
        note->setObjectName(QStringLiteral("approvalNote"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    return block;
}

// ---- edits ----

void CartView::run(const std::function<void(Cart&)>& change) {
    try {
        if (const auto problem = container_.notifier(pos_controller::posProvider).change(change))
            pos_dialogs::showToast(this, *problem, true);
    } catch (...) {
        // Not a till rule: a fault, reported as any other that escapes an event handler.
        kit::reportUnhandled(std::current_exception(), "cart change");
    }
}

std::shared_ptr<CartLine> CartView::lineOf(const QString& lineId) const {
    const auto& pos = container_.notifier(pos_controller::posProvider).state();
    if (!pos.cart) return nullptr;
    for (const auto& line : pos.cart->lines)
        if (line->uuid == lineId) return line;
    return nullptr;
}

void CartView::runOnLine(const QString& lineId, const std::function<void(Cart&, std::shared_ptr<CartLine>)>& change) {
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
    auto shown = kit::pageGuard(this);
    const std::shared_ptr<PosCustomer> chosen = co_await pos_dialogs::pickCustomer(this, container_);
    if (!shown || !chosen) co_return;
    run([chosen](Cart& cart) {
        // The catalogue's own object: it may have been reloaded while the sheet was open.
        const auto same = cart.catalog->customerById(chosen->id);
        cart.setCustomer(same ? same : chosen);
    });
}

QCoro::Task<> CartView::editSaleDiscount() {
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
    options.decimals = line->allowDecimals;
    auto shown = kit::pageGuard(this);
    const auto answer = co_await pos_dialogs::askNumber(this, line->quantity, title, options);
    if (!shown || !answer) co_return;
    const double quantity = *answer;
    runOnLine(lineId, [quantity](Cart& cart, std::shared_ptr<CartLine> l) { cart.setQuantity(l, quantity); });
}

QCoro::Task<> CartView::editPrice(QString lineId) {
    const auto line = lineOf(lineId);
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
    if (state_.catalog->cashier.canDiscount) entries.append({QStringLiteral("Discount"), QStringLiteral("discount")});
    entries.append({QStringLiteral("Remove"), QStringLiteral("remove")});
    kit::Navigator* root = kit::Navigator::rootOf(this);
    if (!root) co_return;
    auto shown = kit::pageGuard(this);
    auto question = root->push<QString>(this, new AnchoredMenu(lineMenuEntries(entries), anchor, QStringLiteral("lineMenu"), QStringLiteral("More"), 160), kit::Transition::None);
    const std::optional<QString> choice = co_await std::move(question);
    if (!shown || !choice) co_return;
    if (*choice == u"remove") runOnLine(lineId, [](Cart& cart, std::shared_ptr<CartLine> l) { cart.remove(l); });
    else if (*choice == u"discount") co_await editLineDiscount(lineId);
}
