/*
 * Shows one stock item of the active branch. A Loaded fetches its StockDetail through StockClient
 * and, on every answer, build lays the detail out as a scroll column of section cards. The branch,
 * batch, serial and movement cards appear only when they have something to show, and an "Adjust
 * stock" button appears only when allowed. The Edit action, the Adjust button and pull-to-refresh
 * each start a coroutine. Edit and Adjust push their form on the navigator and reload once it
 * closes, unless the page went meanwhile.
 */
#include "app/features/inventory/stock_detail_screen.h"

#include "app/core/api_client.h"
#include "app/features/inventory/adjustments_screen.h"
#include "app/features/inventory/product_form_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/inventory/stock_client.h"
#include "app/screens/page_bar.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/info_row.h"
#include "app/widgets/product_thumb.h"
#include "app/widgets/section_card.h"
#include "app/widgets/status_chip.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/flow_layout.h"
#include "kit/ui/labels.h"
#include "kit/ui/refresh_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stock coming in points down-left, going out up-right.

QColor normalInk() { return ui::currentTheme().scheme.onSurface; }

// An empty unit leaves a trailing blank after the number.
QString quantityWithUnit(double quantity, const QString& unit) { return money::formatQuantity(quantity) + QLatin1Char(' ') + unit; }

// A vertical box with no margins. The parent is optional because most columns are handed to a
// scroll area or a SectionCard, which take them over.
QWidget* column(QWidget* parent = nullptr, int spacing = 0) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// Valid only for widgets made by column(), whose layout is always a QVBoxLayout.
QVBoxLayout* columnLayout(QWidget* box) { return static_cast<QVBoxLayout*>(box->layout()); }

}  // namespace

namespace stock_detail_screen {

// The item's fields are copied across; its quantity becomes the product's available amount, and
// the branch's serials and batches come with it.
LookupResult asLookupResult(const StockDetail& detail) {
    LookupResult product;
    product.id = detail.item.id;
    product.name = detail.item.name;
    product.sku = detail.item.sku;
    product.unit = detail.item.unit;
    product.allowDecimals = detail.item.allowDecimals;
    product.trackSerials = detail.item.trackSerials;
    product.trackBatches = detail.item.trackBatches;
    product.available = detail.item.quantity;
    product.serials = detail.serials;
    product.batches = detail.batches;
    return product;
}

}  // namespace stock_detail_screen

StockDetailScreen::StockDetailScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id), money_(inventory_common::moneyOf(container)) {
    auto* bar = page_bar::setUpPage(this, QStringLiteral("Product"));
    // The action starts editProduct without awaiting it; it stays hidden until a loaded detail
    // says the user may edit.
    edit_ = bar->addAction(kit::ui::Icon::Edit, QStringLiteral("Edit product"), [this] { kit::spawn(editProduct()); });
    edit_->hide();
    // The first lambda fetches and the second builds the page from each answer, so build runs
    // again after every reload.
    loaded_ = new Loaded<StockDetail>(
        container_, [this, id]() { return StockClient(container_).item(id); },
        [this](const StockDetail& detail) { return build(detail); }, this);
    layout()->addWidget(loaded_);
}

QWidget* StockDetailScreen::build(const StockDetail& detail) {
    // Visibility follows the latest detail, so a lost permission hides the action on the next
    // reload.
    edit_->setVisible(detail.canEdit);
    // A missing unit becomes an empty string, which quantityWithUnit then follows with a lone
    // blank.
    const QString unit = detail.item.unit.value_or(QString());

    auto* view = column();
    auto* scroll = ui::plainScrollArea(view);
    // The cards column is parented to the scroll area first and handed to it by setWidget below.
    auto* cards = column(scroll);
    columnLayout(cards)->setContentsMargins(16, 8, 16, 16);
    columnLayout(cards)->addWidget(headCard(detail));
    columnLayout(cards)->addWidget(pricesCard(detail, unit));
    // The per-branch card shows only when the item is held at two or more branches.
    if (detail.branches.size() >= 2) columnLayout(cards)->addWidget(branchesCard(detail, unit));
    if (!detail.batches.isEmpty()) columnLayout(cards)->addWidget(batchesCard(detail, unit));
    if (!detail.serials.isEmpty()) columnLayout(cards)->addWidget(serialsCard(detail));
    if (!detail.movements.isEmpty()) columnLayout(cards)->addWidget(movementsCard(detail));
    columnLayout(cards)->addStretch(1);
    scroll->setWidget(cards);
    // The cards column paints no background of its own.
    cards->setAutoFillBackground(false);
    columnLayout(view)->addWidget(scroll, 1);

    // The refresh control is handed a QPointer, because a reload rebuilds the view, and the
    // control with it, before pull ends.
    auto* refresh = new kit::ui::RefreshControl(scroll);
    connect(refresh, &kit::ui::RefreshControl::refreshRequested, this,
            [this, refresh] { kit::spawn(pull(QPointer<kit::ui::RefreshControl>(refresh))); });

    // Reset first, so adjustButton returns null whenever the new detail does not allow adjusting.
    adjust_ = nullptr;
    if (detail.canAdjust) {
        auto* bottom = new QWidget(view);
        auto* row = new QVBoxLayout(bottom);
        row->setContentsMargins(16, 8, 16, 16);
        adjust_ = new QPushButton(QStringLiteral("Adjust stock"), bottom);
        adjust_->setProperty("role", QStringLiteral("filled"));
        connect(adjust_, &QPushButton::clicked, this, [this] { kit::spawn(adjustStock()); });
        row->addWidget(adjust_);
        columnLayout(view)->addWidget(bottom);
    }
    return view;
}

QWidget* StockDetailScreen::headCard(const StockDetail& detail) {
    const StockItem& item = detail.item;
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new ProductThumb(container_, item.image, 64, body), 0, Qt::AlignTop);

    auto* texts = column(body, 4);
    auto* name = kit::ui::plainLabel(item.name, texts);
    name->setObjectName(QStringLiteral("productName"));
    name->setWordWrap(true);
    ui::styleText(name, 18, QFont::Bold, normalInk);
    columnLayout(texts)->addWidget(name);
    QStringList codes;
    // The SKU and the barcode, when present, share one line joined by " · "; the line is left out
    // when there is neither.
    if (item.sku) codes << *item.sku;
    if (item.barcode) codes << *item.barcode;
    if (!codes.isEmpty()) {
        auto* line = kit::ui::plainLabel(codes.join(QStringLiteral(" · ")), texts);
        line->setObjectName(QStringLiteral("productCodes"));
        line->setWordWrap(true);
        ui::styleText(line, 13, QFont::Normal, ui::secondaryTextColor);
        columnLayout(texts)->addWidget(line);
    }
    columnLayout(texts)->addSpacing(4);
    // The chip shows the item's stock level.
    columnLayout(texts)->addWidget(new StatusChip(item.level, std::nullopt, texts), 0, Qt::AlignLeft);
    row->addWidget(texts, 1);

    auto* amount = column(body, 2);
    auto* quantity = kit::ui::plainLabel(money::formatQuantity(item.quantity), amount);
    quantity->setObjectName(QStringLiteral("quantityHere"));
    quantity->setAlignment(Qt::AlignRight);
    ui::styleText(quantity, 28, QFont::Bold, normalInk);
    columnLayout(amount)->addWidget(quantity);
    // With no unit this reads " here".
    auto* here = kit::ui::plainLabel(item.unit.value_or(QString()) + QStringLiteral(" here"), amount);
    here->setObjectName(QStringLiteral("unitHere"));
    here->setAlignment(Qt::AlignRight);
    ui::styleText(here, 13, QFont::Normal, ui::secondaryTextColor);
    columnLayout(amount)->addWidget(here);
    row->addWidget(amount, 0, Qt::AlignTop);
    return new SectionCard(body);
}

QWidget* StockDetailScreen::pricesCard(const StockDetail& detail, const QString& unit) {
    const StockItem& item = detail.item;
    auto* rows = column();
    // Each price row goes in the column in the order add is called.
    const auto add = [rows](const QString& label, const std::optional<QString>& value) {
        columnLayout(rows)->addWidget(new InfoRow(label, value, rows));
    };
    add(QStringLiteral("Selling"), money_(item.sellingPrice));
    if (detail.wholesalePrice) add(QStringLiteral("Wholesale"), money_(*detail.wholesalePrice));
    if (item.costPrice) add(QStringLiteral("Cost"), money_(*item.costPrice));
    add(QStringLiteral("Tax"), detail.tax);
    // The reorder level is shown in the item's base unit.
    add(QStringLiteral("Reorder at"), quantityWithUnit(item.reorderLevel, unit));
    add(QStringLiteral("Category"), item.category);
    for (const StockUnitRow& u : detail.units) {
        // Each extra unit shows how many base units it holds, and its own price when it has one,
        // for example "12 pcs · " followed by the price.
        QString value = quantityWithUnit(u.factor, unit);
        if (u.price) value += QStringLiteral(" · ") + money_(*u.price);
        add(u.name, value);
    }
    return new SectionCard(QStringLiteral("Prices"), std::nullopt, {}, rows);
}

QWidget* StockDetailScreen::branchesCard(const StockDetail& detail, const QString& unit) {
    auto* rows = column(nullptr, 8);
    for (const StockBranchRow& branch : detail.branches) {
        auto* line = new QWidget(rows);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = kit::ui::plainLabel(branch.name, line);
        name->setWordWrap(true);
        ui::styleText(name, ui::kBodyTextSize, QFont::Normal, normalInk);
        auto* quantity = kit::ui::plainLabel(quantityWithUnit(branch.quantity, unit), line);
        ui::styleText(quantity, ui::kBodyTextSize, QFont::Bold, normalInk);
        layout->addWidget(name, 1);
        layout->addWidget(quantity, 0, Qt::AlignRight | Qt::AlignTop);
        // The row is read out as one text, for example "Main: 5 pcs".
        line->setAccessibleName(name->text() + QStringLiteral(": ") + quantity->text());
        columnLayout(rows)->addWidget(line);
    }
    return new SectionCard(QStringLiteral("At each branch"), std::nullopt, {}, rows);
}

QWidget* StockDetailScreen::batchesCard(const StockDetail& detail, const QString& unit) {
    auto* rows = column();
    for (const StockBatchRow& batch : detail.batches) {
        QString value = quantityWithUnit(batch.quantity, unit);
        // A batch with an expiry reads, for example, "4 pcs · expires" followed by the date text
        // as the detail gives it.
        if (batch.expiry) value += QStringLiteral(" · expires ") + *batch.expiry;
        columnLayout(rows)->addWidget(new InfoRow(batch.number, value, rows));
    }
    return new SectionCard(QStringLiteral("Batches here"), std::nullopt, {}, rows);
}

QWidget* StockDetailScreen::serialsCard(const StockDetail& detail) {
    auto* chips = new QWidget;
    // Chips flow into rows with 6 pixels between them both ways.
    auto* flow = new kit::ui::FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& serial : detail.serials) {
        auto* chip = kit::ui::plainLabel(serial, chips);
        chip->setObjectName(QStringLiteral("serialChip"));
        // The style sheet is built from the current scheme. It runs once now and again on each
        // theme change, so the chips follow the theme.
        const auto paint = [chip] {
            const auto& s = ui::currentTheme().scheme;
            chip->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                               " padding: 3px 8px; font-size: 12px; }")
                                    .arg(s.surfaceContainerHigh.name(), s.onSurfaceVariant.name(), s.outlineVariant.name()));
        };
        paint();
        ui::onThemeChanged(chip, paint);
        flow->addWidget(chip);
    }
    // Reads, for example, "Serial numbers here (3)".
    const QString title = QStringLiteral("Serial numbers here (") + QString::number(detail.serials.size()) + QLatin1Char(')');
    return new SectionCard(title, std::nullopt, {}, chips);
}

QWidget* StockDetailScreen::movementsCard(const StockDetail& detail) {
    auto* rows = column();
    for (const StockMovementLine& movement : detail.movements) {
        // Zero counts as incoming, so it gets the incoming arrow.
        const bool incoming = movement.quantity >= 0;
        QStringList facts;
        // The branch, the user and the short date each join the subtitle only when present and not
        // empty.
        for (const std::optional<QString>& fact : {movement.branch, movement.user, std::optional(inventory_common::shortDate(movement.at))}) {
            if (fact && !fact->isEmpty()) facts << *fact;
        }
        // Only a positive amount gets a "+"; zero shows plain.
        const QString amount = (movement.quantity > 0 ? QStringLiteral("+") : QString()) + money::formatQuantity(movement.quantity);
        auto* tile = new ActivityTile(ui::Glyph(incoming ? kit::ui::Icon::SouthWest : kit::ui::Icon::NorthEast), movement.type,
                                      facts.join(QStringLiteral(" · ")), amount,
                                      QStringLiteral("Bal. ") + money::formatQuantity(movement.balanceAfter), incoming, {}, rows);
        columnLayout(rows)->addWidget(tile);
    }
    return new SectionCard(QStringLiteral("Recent movements"), std::nullopt, {}, rows);
}

QCoro::Task<> StockDetailScreen::pull(QPointer<kit::ui::RefreshControl> refresh) {
    // pageGuard tells whether the page still exists after each await.
    auto shown = kit::pageGuard(this);
    if (refresh) refresh->setRefreshing(true);
    co_await loaded_->reload();
    // If the page went during the reload, the refresh control is not touched again.
    if (!shown) co_return;
    if (refresh) refresh->setRefreshing(false);
}

QCoro::Task<> StockDetailScreen::editProduct() {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    // Nothing happens without a navigator or before the first detail has loaded.
    if (!nav || !loaded_->value()) co_return;
    auto form = nav->push<ProductFormResult>(this, new ProductFormScreen(container_, loaded_->value()->item.productId));
    // An empty result means the form closed without an answer; the page still reloads below.
    const std::optional<ProductFormResult> result = co_await std::move(form);
    if (!shown) co_return;
    // The product was deleted, so this page closes instead of reloading.
    if (result == ProductFormResult::Deleted) {
        kit::Navigator::close(this);
        co_return;
    }
    co_await loaded_->reload();
}

QCoro::Task<> StockDetailScreen::adjustStock() {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    if (!nav || !loaded_->value()) co_return;
    // The form starts from this item as a looked-up product.
    auto* form = new AdjustmentFormScreen(container_, {}, stock_detail_screen::asLookupResult(*loaded_->value()));
    auto closed = nav->push(this, form);
    co_await std::move(closed);
    if (!shown) co_return;
    // The page reloads whatever the form did, since an adjustment changes the quantity and the
    // movements.
    co_await loaded_->reload();
}
