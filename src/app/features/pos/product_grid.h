// The sales page's product grid: one tile per product listed, painted on the model (a tap or Enter
// adds the product; a long press, a right click or the context-menu key runs its other action).
#pragma once

#include "app/core/money.h"
#include "app/features/pos/pos_screen.h"
#include "app/pos/cart.h"
#include "app/pos/catalog.h"
#include "app/widgets/common.h"
#include "app/widgets/product_thumb.h"
#include "app/widgets/ui.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/image_loader.h"
#include "kit/ui/image_view.h"
#include "kit/ui/keyed_list_model.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/labels.h"
#include "kit/ui/row_delegate.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <optional>
#include <utility>

namespace product_grid {

constexpr int kSalesGridPadding = 12;
constexpr int kSalesThumbSize = 72;
constexpr int kSalesLongPressMs = 500;
constexpr char32_t kSalesSerialGlyph = 0xe638;  // "confirmation_number"
constexpr char32_t kSalesUnitsGlyph = 0xe53b;   // "layers"

// What one product's tile shows, formatted: the grid's model keeps one per product listed.
struct SalesTile {
    qint64 id = 0;
    QString name;
    std::optional<QString> image;  // the picture's address as the catalogue gives it
    QString price;
    QString stock;  // "3 pcs left" or "Out of stock"; empty without stock keeping
    bool outOfStock = false;
    QString inCart;  // the badge: how many the cart holds; empty for none
    bool serials = false;
    bool units = false;

    qint64 key() const { return id; }
    QString accessibleName() const {
        QString said = name + QStringLiteral(", ") + price;
        if (!stock.isEmpty()) said += QStringLiteral(", ") + stock;
        if (!inCart.isEmpty()) said += QStringLiteral(", ") + inCart + QStringLiteral(" in the cart");
        if (serials) said += QStringLiteral(", serial numbers");
        if (units) said += QStringLiteral(", sold in other units");
        return said;
    }
    bool operator==(const SalesTile&) const = default;
};

using SalesTileModel = kit::ui::KeyedListModel<SalesTile>;

// How many base units of each product the cart holds.
inline QHash<qint64, double> salesQuantities(const Cart* cart) {
    QHash<qint64, double> quantities;
    if (!cart) return quantities;
    for (const auto& line : cart->lines) quantities[line->productId] += line->quantity * line->unit.factor;
    return quantities;
}

inline SalesTile salesTileOf(const PosProduct& product, const Cart* cart, const Money& money, double inCart) {
    SalesTile tile;
    tile.id = product.id;
    tile.name = product.name;
    tile.image = product.image;
    tile.price = money(cart ? cart->priceOf(product, QStringLiteral("base")) : product.prices.retail);
    if (product.stock) {
        const double left = *product.stock - inCart;
        tile.outOfStock = left <= 0;
        tile.stock = tile.outOfStock ? QStringLiteral("Out of stock") : money::formatQuantity(left) + u' ' + product.unitCode + QStringLiteral(" left");
    }
    if (inCart > 0) tile.inCart = money::formatQuantity(inCart);
    tile.serials = product.trackSerials;
    tile.units = !product.units.empty();
    return tile;
}

// Paints a product tile: the picture, the name on at most two lines, the price with the serial and
// units signs, the stock line, and the in-cart badge in the top right corner. Pictures come
// through the shared image loader; each is scaled once for its size and kept.
class SalesTilePainter final : public kit::ui::RowDelegate<SalesTile> {
public:
    SalesTilePainter(SalesTileModel* model, QListView* view, kit::Container& container)
        : RowDelegate(model, view), model_(model), view_(view), container_(container) {
        setFocusCorner(kCorner - 1);
        fonts();
    }

    // The theme or the fonts changed: everything is measured and drawn again.
    void restyleTiles() {
        fonts();
        names_.clear();
        pictures_.clear();
        restyle();
        view_->viewport()->update();
    }

protected:
    QSize rowSize(const SalesTile&, int) const override {
        // Tiles as wide as PosScreen::kTileMaxWidth at most, as many as the view holds. The list lays
        // tiles out within the widest viewport less a scroll bar's room; the spacing keeps a little
        // slack for the style's own margin.
        const int gap = 2 * view_->spacing();
        const int room = view_->maximumViewportSize().width() - view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_->verticalScrollBar()) - gap;
        const int step = PosScreen::kTileMaxWidth + gap;
        const int columns = std::max(1, (room + step - 1) / step);
        return {std::max(1, room / columns - gap), PosScreen::kTileHeight};
    }

    void paintRow(QPainter& p, const QStyleOptionViewItem& option, const SalesTile& tile) const override {
        const auto& scheme = ui::currentTheme().scheme;
        const QRect box = option.rect;
        if (!(option.state & QStyle::State_Enabled)) p.setOpacity(0.5);
        paintCard(p, box, kCorner, ui::cardColor(), ui::thinBorderColor());
        p.setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver && option.state & QStyle::State_Enabled) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
            p.fillPath(shape, ui::withOpacity(scheme.onSurface, 0.05));
        }
        const QRect inside = box.adjusted(10, 10, -10, -8);
        const QRect thumb(inside.center().x() - kSalesThumbSize / 2, inside.top(), kSalesThumbSize, kSalesThumbSize);
        paintPicture(p, thumb, tile, option.widget ? option.widget->devicePixelRatioF() : 1.0);

        // The name under the picture.
        p.setFont(nameFont_);
        p.setPen(scheme.onSurface);
        const QFontMetrics nameMetrics(nameFont_);
        int y = thumb.bottom() + 1 + 4;
        for (const QString& line : nameLines(tile, inside.width())) {
            p.drawText(QRect(inside.left(), y, inside.width(), nameMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
            y += nameMetrics.lineSpacing();
        }

        // From the bottom: the stock line, and above it the price with its signs.
        int bottom = inside.bottom() + 1;
        if (!tile.stock.isEmpty()) {
            const QFont& font = tile.outOfStock ? stockOutFont_ : stockFont_;
            const QFontMetrics metrics(font);
            p.setFont(font);
            p.setPen(tile.outOfStock ? scheme.error : ui::secondaryTextColor());
            const QRect line(inside.left(), bottom - metrics.height(), inside.width(), metrics.height());
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, metrics.elidedText(tile.stock, Qt::ElideRight, line.width()));
            bottom = line.top() - 4;
        }
        const QFontMetrics priceMetrics(priceFont_);
        const int rowHeight = std::max(priceMetrics.height(), kSignSize);
        int right = inside.right() + 1;
        const QColor sign = ui::secondaryTextColor();
        for (const auto& [shown, glyph] : {std::pair{tile.units, kSalesUnitsGlyph}, std::pair{tile.serials, kSalesSerialGlyph}}) {
            if (!shown) continue;
            right -= kSignSize;
            kit::ui::paintIcon(p, QRectF(right, bottom - rowHeight + (rowHeight - kSignSize) / 2, kSignSize, kSignSize), glyph, sign);
            right -= 4;
        }
        p.setFont(priceFont_);
        p.setPen(scheme.primary);
        const QRect price(inside.left(), bottom - rowHeight, std::max(0, right - inside.left()), rowHeight);
        p.drawText(price, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, priceMetrics.elidedText(tile.price, Qt::ElideRight, price.width()));

        // How many the cart holds, in a round badge.
        if (!tile.inCart.isEmpty()) {
            const QFontMetrics badgeMetrics(badgeFont_);
            const int width = std::max(kBadgeSize, badgeMetrics.horizontalAdvance(tile.inCart) + 12);
            const QRectF badge(box.right() + 1 - 6 - width, box.top() + 6, width, kBadgeSize);
            p.setPen(Qt::NoPen);
            p.setBrush(scheme.primary);
            p.drawRoundedRect(badge, kBadgeSize / 2.0, kBadgeSize / 2.0);
            p.setFont(badgeFont_);
            p.setPen(scheme.onPrimary);
            p.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, tile.inCart);
        }
    }

private:
    static constexpr qreal kCorner = 12;
    static constexpr int kSignSize = 16;
    static constexpr int kBadgeSize = 22;

    void fonts() {
        const QFont base = view_->font();
        const auto make = [&base](int size, int weight) { return ui::sizedFont(base, size, weight); };
        nameFont_ = make(13, QFont::DemiBold);
        priceFont_ = make(14, QFont::Bold);
        stockFont_ = make(12, QFont::Normal);
        stockOutFont_ = make(12, QFont::Bold);
        badgeFont_ = make(12, QFont::Bold);
    }

    // The name on at most two lines, kept by tile and width.
    const QStringList& nameLines(const SalesTile& tile, int width) const {
        if (width != namesWidth_) {
            names_.clear();
            namesWidth_ = width;
        }
        auto kept = names_.find(tile.id);
        if (kept == names_.end() || kept->first != tile.name)
            kept = names_.insert(tile.id, {tile.name, kit::ui::elideToLines(tile.name, nameFont_, width, 2).lines});
        return kept->second;
    }

    void paintPicture(QPainter& p, const QRect& box, const SalesTile& tile, qreal ratio) const {
        const auto address = tile.image ? common::deviceUrl(container_, tile.image) : std::nullopt;
        const QUrl url = address ? QUrl(*address) : QUrl();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(box), ProductThumb::kRadius, ProductThumb::kRadius);
        p.fillPath(shape, ui::currentTheme().scheme.surfaceContainerHighest);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // every picture here is drawn one to one
        const QString key = url.toString() + u'@' + QString::number(ratio);
        if (const auto kept = pictures_.constFind(key); kept != pictures_.cend()) {
            p.drawPixmap(box, *kept);
            return;
        }
        if (url.isEmpty() || failed_.contains(url)) {
            p.drawPixmap(box, ProductThumb::placeholder(kSalesThumbSize, ratio));
            return;
        }
        const QImage image = kit::ui::ImageLoader::shared().cached(url);
        if (image.isNull()) {
            // On its way: the tiles showing it are painted again once it is here.
            if (!asked_.contains(url)) {
                asked_.insert(url);
                QPointer<QListView> view(view_);
                kit::ui::ImageLoader::shared().load(url, view_, [this, view, url](const QImage& loaded) {
                    if (!view) return;
                    asked_.remove(url);
                    if (loaded.isNull()) failed_.insert(url);
                    view->viewport()->update();
                });
            }
            return;
        }
        // Scaled and rounded once for the size and the screen.
        QPixmap picture(box.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter scaled(&picture);
            kit::ui::paintImage(scaled, QRectF(QPointF(0, 0), QSizeF(box.size())), image, ProductThumb::kRadius);
        }
        pictures_.insert(key, picture);
        p.drawPixmap(box, picture);
    }

    SalesTileModel* model_;
    QListView* view_;
    kit::Container& container_;
    QFont nameFont_;
    QFont priceFont_;
    QFont stockFont_;
    QFont stockOutFont_;
    QFont badgeFont_;
    mutable QHash<qint64, std::pair<QString, QStringList>> names_;
    mutable int namesWidth_ = -1;
    mutable QHash<QString, QPixmap> pictures_;
    mutable QSet<QUrl> asked_;
    mutable QSet<QUrl> failed_;
};

// The product grid: tiles that wrap, a tap or Enter adds the product, a long press, a right click
// or the context-menu key runs its other action; a sentence stands in the middle of an empty grid.
class SalesGridView final : public kit::ui::KeyedListView {
public:
    // Whether the tile at place has another action, and that action.
    std::function<bool(int place)> hasOther;
    std::function<void(int place)> onOther;

    explicit SalesGridView(QWidget* parent) : KeyedListView(parent), empty_(kit::ui::plainLabel(QString(), viewport())) {
        setTiles(true, PosScreen::kTileGap);
        // With the spacing around each tile, the tiles stand kSalesGridPadding from the edges.
        const int margin = kSalesGridPadding - PosScreen::kTileGap / 2;
        setViewportMargins(margin, margin, margin, margin);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_Hover);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        empty_->setObjectName(QStringLiteral("gridEmpty"));
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setWordWrap(true);
        empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
        empty_->hide();
        restyleEmpty();
    }

    // The sentence shown while no tile is.
    void setEmptyText(const QString& text) {
        if (empty_->text() != text) kit::ui::setPlainText(empty_, text);
        const bool none = !model() || model()->rowCount() == 0;
        if (none != empty_->isVisible()) empty_->setVisible(none);
    }
    void restyleEmpty() { ui::setTextStyle(empty_, 15, QFont::Normal, ui::secondaryTextColor()); }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        held_ = false;
        holdTimer_.stop();
        KeyedListView::mousePressEvent(event);
        const QModelIndex at = indexAt(event->position().toPoint());
        if (event->button() != Qt::LeftButton || !at.isValid() || !(at.flags() & Qt::ItemIsEnabled) || !hasOther || !hasOther(at.row()))
            return;
        const int place = at.row();
        holdTimer_ = kit::singleShot(kSalesLongPressMs, [this, place] {
            held_ = true;
            if (onOther) onOther(place);
        });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (holdTimer_.isActive() && !visualRect(currentIndex()).contains(event->position().toPoint())) holdTimer_.stop();
        KeyedListView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        holdTimer_.stop();
        if (held_) {
            // The long press was the action: no tap as well.
            held_ = false;
            const QSignalBlocker quiet(this);
            KeyedListView::mouseReleaseEvent(event);
            return;
        }
        KeyedListView::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        const QModelIndex at = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
        event->accept();
        if (at.isValid() && (at.flags() & Qt::ItemIsEnabled) && hasOther && hasOther(at.row()) && onOther) onOther(at.row());
    }
    void resizeEvent(QResizeEvent* event) override {
        KeyedListView::resizeEvent(event);
        empty_->setGeometry(viewport()->rect().adjusted(24, 0, -24, 0));
    }

private:
    QLabel* empty_;
    kit::Timer holdTimer_;
    bool held_ = false;
};

}  // namespace product_grid
