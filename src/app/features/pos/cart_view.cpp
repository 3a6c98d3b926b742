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

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

constexpr int kPanelMargin = 16;
constexpr int kQtyButtonSize = 36;
constexpr int kQtyIconSize = 18;
constexpr int kQtyBoxMinWidth = 44;
constexpr int kTotalTextSize = 26;
// Rows are made for the lines in view and this far above and below, so Tab and a short scroll
// find the next row made already.
constexpr int kRowsAround = 240;
// Rows kept hidden for reuse once their lines scroll away or go.
constexpr std::size_t kSpareRows = 6;
// What a line that has no row yet is taken to be high, until a row of its kind was measured.
constexpr int kGuessedRowHeight = 110;

void setLabelText(QLabel* label, const QString& text) {
    if (label->text() != text) kit::ui::setPlainText(label, text);
}

QLabel* cartLabel(const QString& text, QWidget* parent) { return kit::ui::plainLabel(text, parent); }

QFrame* cartDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

void styleDivider(QWidget* line) {
    QPalette p = line->palette();
    p.setColor(QPalette::Window, ui::thinBorderColor());
    line->setPalette(p);
}

QString qtyButtonSheet() {
    const auto& t = ui::currentTheme();
    return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %2px; background: transparent; }"
                          "QToolButton:hover { background: %3; }")
        .arg(t.scheme.outlineVariant.name(), QString::number(kQtyButtonSize / 2),
             ui::withOpacity(t.scheme.onSurface, 0.06).name(QColor::HexArgb));
}

// A round 36 x 36 button with an 18-pixel icon.
QToolButton* cartQtyButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIconSize({kQtyIconSize, kQtyIconSize});
    button->setFixedSize(kQtyButtonSize, kQtyButtonSize);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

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

// What every row of one state shares.
struct LineContext {
    const Money* money = nullptr;
    const Catalog* catalog = nullptr;
};

}  // namespace

// A text in large bold type that shrinks to fit its width.
class CartTotalText : public QWidget {
public:
    CartTotalText(int pixelSize, QWidget* parent) : QWidget(parent), size_(pixelSize) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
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

// One label and amount of the totals; without a colour of its own the label is muted and the amount plain.
class CartTotalRow : public QWidget {
public:
    CartTotalRow(const QString& name, QWidget* parent) : QWidget(parent), label_(cartLabel({}, this)), value_(cartLabel({}, this)) {
        setObjectName(name);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        label_->setObjectName(QStringLiteral("label"));
        value_->setObjectName(QStringLiteral("value"));
        h->addWidget(label_, 1);
        h->addWidget(value_);
    }
    void setColour(std::optional<QColor> colour) {
        colour_ = colour;
        restyle();
    }
    void restyle() {
        ui::setTextStyle(label_, 14, QFont::Normal, colour_.value_or(ui::secondaryTextColor()));
        ui::setTextStyle(value_, 14, QFont::Medium, colour_.value_or(ui::currentTheme().scheme.onSurface));
    }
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

// One line of the cart. A row is made once and shown for a line; when its line goes it is kept
// hidden and shown later for another one. What it shows is set only where it differs.
class CartLineRow : public QWidget {
public:
    using Act = std::function<void(CartView::LineAction, const QString& lineId, QWidget* anchor)>;

    CartLineRow(Act onAction, QWidget* parent) : QWidget(parent), act_(std::move(onAction)) {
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
        restyle();
    }

    const QString& lineId() const { return id_; }

    // Shows that line. True when what changed may change the row's height.
    bool showLine(const CartLine& line, const LineResult& result, const LineContext& context) {
        bool taller = false;
        if (line.uuid != id_) {
            id_ = line.uuid;
            setObjectName(QStringLiteral("line:") + id_);
            priceCard_->setObjectName(QStringLiteral("price:") + id_);
            priceLabel_->setObjectName(QStringLiteral("price:") + id_);
            unit_->setObjectName(QStringLiteral("changeUnit:") + id_);
            less_->setObjectName(QStringLiteral("less:") + id_);
            qty_->setObjectName(QStringLiteral("qty:") + id_);
            more_->setObjectName(QStringLiteral("more:") + id_);
            menu_->setObjectName(QStringLiteral("lineMenu:") + id_);
        }
        const Money& money = *context.money;
        const Catalog& catalog = *context.catalog;
        const bool serial = !line.serials.isEmpty();

        if (name_->text() != line.name) {
            name_->setText(line.name);
            taller = true;
        }
        const QString priceText = money(line.price) + QStringLiteral(" / ") + line.unit.name;
        setLabelText(priceInCard_, priceText);
        setLabelText(priceLabel_, priceText);
        if (line.priceEdited != priceEdited_) {
            priceEdited_ = line.priceEdited;
            stylePrice();
        }
        const bool tappable = catalog.cashier.canChangePrice;
        if (tappable != priceCard_->isVisibleTo(this)) {
            priceCard_->setVisible(tappable);
            priceLabel_->setVisible(!tappable);
        }
        const auto product = catalog.product(line.productId);
        const bool unitShown = product && !product->units.empty() && !serial;
        if (unitShown != unit_->isVisibleTo(this)) unit_->setVisible(unitShown);

        const QString serialsText = serial ? QStringLiteral("S/N: ") + line.serials.join(QStringLiteral(", ")) : QString();
        if (serialsText != serials_->text() || serial != serials_->isVisibleTo(this)) {
            setLabelText(serials_, serialsText);
            serials_->setVisible(serial);
            taller = true;
        }
        QString discountText;
        if (line.discountType && line.discountValue > 0) {
            discountText = QStringLiteral("Discount ") + (*line.discountType == u"percent"
                                                              ? money::formatQuantity(line.discountValue) + u'%'
                                                              : money(line.discountValue));
        }
        if (discountText.isEmpty() == discount_->isVisibleTo(this)) {
            discount_->setVisible(!discountText.isEmpty());
            taller = true;
        }
        setLabelText(discount_, discountText);

        const QString quantity = money::formatQuantity(line.quantity);
        if (qty_->text() != quantity) {
            qty_->setText(quantity);
            qty_->setAccessibleName(QStringLiteral("Quantity ") + quantity);
        }
        // A serial line's quantity is the number of its serial numbers.
        less_->setEnabled(!serial);
        qty_->setEnabled(!serial);
        more_->setEnabled(!serial);
        setLabelText(amount_, money(result.gross - result.lineDiscount));
        return taller;
    }

    // Style sheets, fonts and icons: when the row is made and when the theme changes.
    void restyle() {
        const auto& t = ui::currentTheme();
        const QColor muted = ui::secondaryTextColor();
        ui::setTextStyle(name_, 15, QFont::Bold, t.scheme.onSurface);
        stylePrice();
        unit_->setStyleSheet(QStringLiteral("QPushButton { min-height: 0px; padding: 2px 4px; border-radius: 6px; font-size: 13px; }"));
        ui::setTextStyle(serials_, 12, QFont::Normal, muted);
        ui::setTextStyle(discount_, 12, QFont::Medium, CartView::kGreen);
        const QString round = qtyButtonSheet();
        for (QToolButton* b : {less_, more_}) b->setStyleSheet(round);
        less_->setIcon(kit::ui::icon(kit::ui::Icon::Remove, t.scheme.onSurface, kQtyIconSize));
        more_->setIcon(kit::ui::icon(kit::ui::Icon::Add, t.scheme.onSurface, kQtyIconSize));
        qty_->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; padding: 0px 10px; border-radius: 8px; border: 1px solid %2; color: %3; font-weight: 600; }"
                                           "QPushButton:disabled { color: %4; }")
                                .arg(QString::number(kQtyButtonSize - 2), t.scheme.outlineVariant.name(), t.scheme.onSurface.name(),
                                     ui::withOpacity(t.scheme.onSurface, 0.38).name(QColor::HexArgb)));
        ui::setTextStyle(amount_, 15, QFont::Bold, t.scheme.onSurface);
        menu_->setIcon(kit::ui::icon(kit::ui::Icon::MoreVert, t.scheme.onSurfaceVariant, 20));
    }

private:
    void ask(CartView::LineAction action) {
        if (act_ && !id_.isEmpty()) act_(action, id_, action == CartView::LineAction::Menu ? menu_ : nullptr);
    }
    void stylePrice() {
        const QColor colour = priceEdited_ ? CartView::kAmber : ui::secondaryTextColor();
        ui::setTextStyle(priceInCard_, 13, QFont::Normal, colour);
        ui::setTextStyle(priceLabel_, 13, QFont::Normal, colour);
    }

    Act act_;
    QString id_;
    bool priceEdited_ = false;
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

// The lines in a scrolling column that makes rows only for the lines in view. Every line has a
// place (its row's measured height, or a guess for its kind until it is measured); rows are kept
// by line id, so a change re-fills the rows in view and moves nothing else. Dividers are painted.
class CartLineList : public QScrollArea {
public:
    CartLineList(CartLineRow::Act act, QWidget* parent) : QScrollArea(parent), act_(std::move(act)), canvas_(new Canvas(this)) {
        setObjectName(QStringLiteral("cartLines"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        setWidget(canvas_);
        canvas_->setAutoFillBackground(false);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    }

    int rowsMade() const { return int(spare_.size()) + int(std::count_if(places_.begin(), places_.end(), [](const Place& p) { return p.row; })); }

    // The cart's lines as they are now, with their totals (in the same order).
    void showLines(std::shared_ptr<Cart> cart, CartTotals totals, LineContext context) {
        cart_ = std::move(cart);
        totals_ = std::move(totals);
        context_ = context;
        const auto& lines = cart_->lines;
        bool same = places_.size() == lines.size();
        for (std::size_t i = 0; same && i < lines.size(); ++i) same = places_[i].id == lines[i]->uuid;
        if (!same) {
            // Lines came or went: every kept line keeps its place and row.
            QHash<QString, std::size_t> before;
            before.reserve(qsizetype(places_.size()));
            for (std::size_t i = 0; i < places_.size(); ++i) before.insert(places_[i].id, i);
            std::vector<Place> next(lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto at = before.constFind(lines[i]->uuid);
                if (at != before.constEnd()) {
                    next[i] = std::move(places_[*at]);
                    places_[*at].row = nullptr;
                } else {
                    next[i].id = lines[i]->uuid;
                }
            }
            for (Place& gone : places_)
                if (gone.row) spare(gone.row);
            places_ = std::move(next);
        }
        for (std::size_t i = 0; i < places_.size(); ++i) {
            Place& place = places_[i];
            const int kind = kindOf(*lines[i]);
            if (kind != place.kind) {
                place.kind = kind;
                place.measured = false;
            }
            if (place.row && fill(place.row, i)) place.measured = false;
        }
        place();
    }

    // The theme changed: every row made gets its style again, and is measured again.
    void restyle() {
        for (Place& p : places_) {
            if (p.row) p.row->restyle();
            p.measured = false;
        }
        for (CartLineRow* row : spare_) row->restyle();
        kindHeights_.fill(0);
        place();
        canvas_->update();  // the dividers' colour
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        place();
    }

private:
    struct Place {
        QString id;
        int kind = -1;
        int height = 0;
        bool measured = false;
        CartLineRow* row = nullptr;
    };

    class Canvas : public QWidget {
    public:
        explicit Canvas(CartLineList* list) : list_(list) {}

    protected:
        void paintEvent(QPaintEvent* event) override {
            QPainter p(this);
            const QColor line = ui::thinBorderColor();
            const auto& tops = list_->tops_;
            if (tops.size() < 3) return;
            // A divider above every line but the first, in the part being painted.
            const QRect area = event->rect();
            auto from = std::upper_bound(tops.begin() + 1, tops.end() - 1, area.top());
            if (from != tops.begin() + 1) --from;
            for (auto it = from; it != tops.end() - 1 && *it - 1 <= area.bottom(); ++it) p.fillRect(QRect(0, *it - 1, width(), 1), line);
        }

    private:
        CartLineList* list_;
    };

    // Lines of one kind have rows of about one height (a serial line and a discounted one are taller).
    static int kindOf(const CartLine& line) {
        return (line.serials.isEmpty() ? 0 : 1) | (line.discountType && line.discountValue > 0 ? 2 : 0);
    }
    int guessFor(int kind) const {
        if (kindHeights_[std::size_t(kind)] > 0) return kindHeights_[std::size_t(kind)];
        for (int h : kindHeights_)
            if (h > 0) return h;
        return kGuessedRowHeight;
    }

    bool fill(CartLineRow* row, std::size_t i) {
        const LineResult result = i < totals_.lines.size() ? totals_.lines[i] : LineResult{};
        return row->showLine(*cart_->lines[i], result, context_);
    }

    void spare(CartLineRow* row) {
        row->hide();
        if (spare_.size() < kSpareRows) {
            spare_.push_back(row);
        } else {
            row->deleteLater();  // later: it may be inside the click that led here
        }
    }
    CartLineRow* takeRow() {
        if (!spare_.empty()) {
            CartLineRow* row = spare_.back();
            spare_.pop_back();
            return row;
        }
        return new CartLineRow(act_, canvas_);
    }

    // Places every line, makes rows for the lines in view and lets the others' rows go.
    void place() {
        if (placing_) return;
        placing_ = true;
        const int width = std::max(1, viewport()->width());
        if (width != width_) {
            width_ = width;
            kindHeights_.fill(0);
            for (Place& p : places_) p.measured = false;
        }
        // A scroll since the last placing moves the line the view holds on to.
        if (verticalScrollBar()->value() != placedScroll_ && tops_.size() == places_.size() + 1) takeAnchor();
        bool orderChanged = false;
        for (int pass = 0; pass < 3; ++pass) {
            for (Place& p : places_)
                if (!p.measured && !p.row) p.height = guessFor(p.kind);
            layOut();
            keepAnchor();
            const int top = verticalScrollBar()->value() - kRowsAround;
            const int bottom = verticalScrollBar()->value() + viewport()->height() + kRowsAround;
            QWidget* focus = QApplication::focusWidget();
            for (std::size_t i = 0; i < places_.size(); ++i) {
                Place& p = places_[i];
                const bool inView = tops_[i + 1] > top && tops_[i] < bottom;
                if (!inView && p.row && !p.row->isAncestorOf(focus)) {
                    spare(p.row);
                    p.row = nullptr;
                    orderChanged = true;
                } else if (inView && !p.row) {
                    p.row = takeRow();
                    fill(p.row, i);
                    p.measured = false;
                    orderChanged = true;
                }
            }
            bool moved = false;
            for (Place& p : places_) {
                if (!p.row || p.measured) continue;
                if (p.row->isHidden()) p.row->show();
                const int forWidth = p.row->heightForWidth(width_);
                const int h = forWidth > 0 ? forWidth : p.row->sizeHint().height();
                p.measured = true;
                kindHeights_[std::size_t(p.kind)] = h;
                if (h != p.height) {
                    p.height = h;
                    moved = true;
                }
            }
            if (!moved) break;
        }
        layOut();
        keepAnchor();
        for (std::size_t i = 0; i < places_.size(); ++i) {
            const Place& p = places_[i];
            if (!p.row) continue;
            const QRect box(0, tops_[i], width_, p.height);
            if (p.row->geometry() != box) p.row->setGeometry(box);
            if (p.row->isHidden()) p.row->show();
        }
        takeAnchor();
        if (orderChanged) chainTabs();
        placing_ = false;
    }

    // The line at the top of the view, and how far into it the view starts.
    void takeAnchor() {
        placedScroll_ = verticalScrollBar()->value();
        anchorId_.clear();
        if (places_.empty() || tops_.size() != places_.size() + 1) return;
        const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, placedScroll_);
        anchorIndex_ = std::size_t(std::max<std::ptrdiff_t>(0, after - tops_.begin() - 1));
        anchorId_ = places_[anchorIndex_].id;
        anchorOffset_ = placedScroll_ - tops_[anchorIndex_];
    }
    // That line stays where it was when lines above it came, went or were measured anew.
    void keepAnchor() {
        if (anchorId_.isEmpty()) return;
        if (anchorIndex_ >= places_.size() || places_[anchorIndex_].id != anchorId_) {
            const auto it = std::find_if(places_.begin(), places_.end(), [this](const Place& p) { return p.id == anchorId_; });
            if (it == places_.end()) return;
            anchorIndex_ = std::size_t(it - places_.begin());
        }
        const int want = tops_[anchorIndex_] + anchorOffset_;
        if (want != verticalScrollBar()->value()) verticalScrollBar()->setValue(want);
    }

    // The tops of the lines (and the end), one pixel apart for the divider; the canvas as tall.
    void layOut() {
        const bool same = tops_.size() == places_.size() + 1;
        bool moved = !same;
        tops_.resize(places_.size() + 1);
        int y = 0;
        for (std::size_t i = 0; i <= places_.size(); ++i) {
            const int top = i < places_.size() ? y : std::max(0, y - 1);
            moved = moved || tops_[i] != top;
            tops_[i] = top;
            if (i < places_.size()) y += places_[i].height + 1;
        }
        // The dividers are painted: only a line that came, went or changed height moves them.
        if (moved) canvas_->update();
        const QSize size(width_, std::max(1, tops_.back()));
        if (canvas_->size() != size) canvas_->resize(size);
    }

    // Tab goes through the rows as shown, after what comes before the list.
    void chainTabs() {
        QWidget* previous = canvas_;
        for (const Place& p : places_) {
            if (!p.row) continue;
            QList<QWidget*> stops;
            for (QWidget* w = p.row->nextInFocusChain(); w != p.row && p.row->isAncestorOf(w); w = w->nextInFocusChain())
                if (w->focusPolicy() & Qt::TabFocus) stops << w;
            for (QWidget* stop : std::as_const(stops)) {
                QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
        }
    }

    CartLineRow::Act act_;
    Canvas* canvas_;
    std::shared_ptr<Cart> cart_;
    CartTotals totals_;
    LineContext context_;
    std::vector<Place> places_;
    std::vector<int> tops_;
    QString anchorId_;
    std::size_t anchorIndex_ = 0;
    int anchorOffset_ = 0;
    int placedScroll_ = 0;
    std::vector<CartLineRow*> spare_;
    std::array<int, 4> kindHeights_{};
    int width_ = 0;
    bool placing_ = false;
};

CartView::CartView(kit::Container& container, std::function<void()> onCharge, QWidget* parent)
    : QWidget(parent), container_(container), onCharge_(std::move(onCharge)) {
    setObjectName(QStringLiteral("cartView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    content_ = new QWidget(this);
    outer->addWidget(content_);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, kPanelMargin, 0, kPanelMargin);
    layout->setSpacing(10);
    const QMargins sides(kPanelMargin, 0, kPanelMargin, 0);
    // Labels take their own margins from the style sheet, so the sides go on their layouts.
    const auto inset = [&](QWidget* w) {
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
    connect(removeCustomer_, &QToolButton::clicked, this, [this] { run([](Cart& c) { c.setCustomer(nullptr); }); });
    customerLayout->addWidget(removeCustomer_);
    customerLayout->addStretch(1);
    wholesale_ = new kit::ui::Chip(QStringLiteral("Wholesale"), customerRow);
    wholesale_->setObjectName(QStringLiteral("wholesale"));
    wholesale_->setCheckable(true);
    wholesale_->setToolTip(QStringLiteral("Sell at wholesale prices"));
    connect(wholesale_, &kit::ui::Chip::toggled, this, [this](bool on) {
        const QString level = on ? QStringLiteral("wholesale") : QStringLiteral("retail");
        run([level](Cart& c) { c.setPriceLevel(level); });
    });
    customerLayout->addWidget(wholesale_);
    inset(customerRow);

    groupPrices_ = cartLabel({}, nullptr);
    groupPrices_->setObjectName(QStringLiteral("groupPrices"));
    groupBox_ = inset(groupPrices_);
    groupBox_->hide();
    dividers_ << cartDivider(content_);
    layout->addWidget(dividers_.back());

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

    lines_ = new CartLineList([this](LineAction action, const QString& id, QWidget* anchor) { onLine(action, id, anchor); }, content_);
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

    charge_ = new QPushButton(QStringLiteral("Charge"), nullptr);
    charge_->setObjectName(QStringLiteral("charge"));
    charge_->setProperty("role", QStringLiteral("filled"));
    connect(charge_, &QPushButton::clicked, this, [this] {
        if (onCharge_ && state_.cart && !state_.cart->isEmpty()) onCharge_();
    });
    inset(charge_);

    setVisible(false);
    restyle();
    kit::watch(this, container_, pos_controller::posProvider, [this](const PosState& state) { render(state); });
    ui::onThemeChanged(this, [this] {
        restyle();
        render(state_);
    });
}

int CartView::rowsMade() const { return lines_->rowsMade(); }

void CartView::restyle() {
    const auto& t = ui::currentTheme();
    for (QWidget* line : std::as_const(dividers_)) styleDivider(line);
    removeCustomer_->setIcon(kit::ui::icon(kit::ui::Icon::Close, t.scheme.onSurfaceVariant, 18));
    customerChip_->setIcon(kit::ui::icon(shownCustomer_ ? kit::ui::Icon::Person : kit::ui::Icon::PersonAdd, t.scheme.onSurfaceVariant, 18));
    ui::setTextStyle(groupPrices_, 12, QFont::Medium, t.scheme.primary);
    emptyIcon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::ShoppingCart, t.scheme.outline, 48, devicePixelRatioF()));
    ui::setTextStyle(emptyText_, 14, QFont::Normal, ui::secondaryTextColor());
    subtotal_->restyle();
    discount_->setColour(kGreen);
    tax_->restyle();
    total_->setColour(t.scheme.onSurface);
    ui::setTextStyle(approvalNote_, 12, QFont::Medium, kAmber);
    lines_->restyle();
}

void CartView::render(const PosState& state) {
    state_ = state;
    if (!state_.cart || !state_.catalog) {
        setVisible(false);
        return;
    }
    const Cart& cart = *state_.cart;
    const Catalog& catalog = *state_.catalog;
    if (money_.symbol() != catalog.business.currency) money_ = Money(catalog.business.currency);
    CartTotals totals = cart.totals();
    // The cart of a sale that is being completed shows, but nothing in it can change.
    content_->setEnabled(!state_.busy);
    showCustomer(cart, catalog);
    const bool empty = cart.lines.empty();
    if (empty != emptyNote_->isVisibleTo(this)) {
        emptyNote_->setVisible(empty);
        lines_->setVisible(!empty);
    }
    showTotals(cart, totals, catalog);
    lines_->showLines(state_.cart, std::move(totals), LineContext{&money_, &catalog});
    setVisible(true);
}

void CartView::showCustomer(const Cart& cart, const Catalog& catalog) {
    const QString name = cart.customer ? cart.customer->name : QStringLiteral("Walk-in customer");
    if (name != shownCustomerName_) {
        shownCustomerName_ = name;
        customerChip_->setText(name);
    }
    if (!customerShownOnce_ || bool(cart.customer) != bool(shownCustomer_)) {
        customerShownOnce_ = true;
        customerChip_->setIcon(kit::ui::icon(cart.customer ? kit::ui::Icon::Person : kit::ui::Icon::PersonAdd,
                                             ui::currentTheme().scheme.onSurfaceVariant, 18));
        removeCustomer_->setVisible(bool(cart.customer));
    }
    shownCustomer_ = cart.customer;
    const std::optional<PosGroup> group = cart.customer ? catalog.groupOf(cart.customer.get()) : std::nullopt;
    if (group) setLabelText(groupPrices_, group->name + QStringLiteral(" prices"));
    if (group.has_value() != groupBox_->isVisibleTo(this)) groupBox_->setVisible(group.has_value());
    const bool wholesale = cart.priceLevel == u"wholesale";
    if (wholesale_->isChecked() != wholesale) {
        const QSignalBlocker quiet(wholesale_);
        wholesale_->setChecked(wholesale);
    }
}

void CartView::showTotals(const Cart& cart, const CartTotals& totals, const Catalog& catalog) {
    subtotal_->show(QStringLiteral("Subtotal"), money_(totals.subtotal));
    if (totals.discount > 0) {
        discount_->show(QStringLiteral("Discount (") + money::formatQuantity(cart.discountPercent(totals)) + QStringLiteral("%)"),
                        u'-' + money_(totals.discount));
    } else if (discount_->isVisibleTo(this)) {
        discount_->hide();
    }
    if (totals.tax > 0) {
        tax_->show(catalog.business.pricesIncludeTax ? QStringLiteral("Tax (included)") : QStringLiteral("Tax"), money_(totals.tax));
    } else if (tax_->isVisibleTo(this)) {
        tax_->hide();
    }
    const QString discountText = cart.saleDiscountValue > 0 ? QStringLiteral("Sale discount") : QStringLiteral("Add discount");
    if (saleDiscount_->text() != discountText) saleDiscount_->setText(discountText);
    saleDiscount_->setEnabled(!cart.lines.empty() && catalog.cashier.canDiscount);
    total_->setText(money_(totals.total));
    const bool approval = cart.needsApproval(totals);
    if (approval) {
        setLabelText(approvalNote_, QStringLiteral("Above your ") + money::formatQuantity(catalog.cashier.maxDiscount) +
                                        QStringLiteral("% limit: a manager will approve it at payment."));
    }
    if (approval != approvalNote_->isVisibleTo(this)) approvalNote_->setVisible(approval);
    const QString charge = cart.lines.empty() ? QStringLiteral("Charge") : QStringLiteral("Charge ") + money_(totals.total);
    if (charge_->text() != charge) charge_->setText(charge);
    charge_->setEnabled(!cart.lines.empty());
}

void CartView::onLine(LineAction action, const QString& id, QWidget* anchor) {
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
        kit::spawn(openLineMenu(id, QPointer<QWidget>(anchor)));
        break;
    }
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
