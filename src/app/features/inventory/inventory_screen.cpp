/*
 * Builds the stock screen from the signed-in session and keeps it in step as that session changes.
 * The constructor watches the auth provider, and render picks one of three modes from the
 * session's permissions: nothing, a strip of tools only, or a paged stock list with tools, summary
 * tiles, search and filter chips in its header. The body is rebuilt only when the mode changes, or
 * when the tools change in tools-only mode; otherwise render patches the tool strip, summary and
 * rows in place. Pages load through StockClient with the current search, level and category. Tool
 * cards, stock rows, scanning and the category sheet run as coroutines that push a page or sheet,
 * then reload the list when it returns.
 */
#include "app/features/inventory/inventory_screen.h"

#include "app/core/api_client.h"
#include "app/core/auth_controller.h"
#include "app/features/inventory/adjustments_screen.h"
#include "app/features/inventory/product_form_screen.h"
#include "app/features/inventory/product_picker.h"
#include "app/features/inventory/stock_detail_screen.h"
#include "app/features/inventory/stock_takes_screen.h"
#include "app/features/inventory/transfers_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/inventory/stock_client.h"
#include "app/models/session.h"
#include "app/widgets/common.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/labels.h"
#include "kit/ui/search_field.h"
#include "kit/ui/tap_card.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Material icons of the tools.

const QStringList kLevels{QString(), QStringLiteral("low"), QStringLiteral("out")};

QColor inkColor() { return ui::currentTheme().scheme.onSurface; }

// A strip that scrolls sideways, as tall as what it holds.
QScrollArea* sidewaysStrip(QWidget* content, QWidget* parent) {
    auto* strip = new QScrollArea(parent);
    strip->setFrameShape(QFrame::NoFrame);
    // Resizable content stretches to the viewport's width, so the trailing stretch in each row
    // takes up spare room on wide windows.
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Both backgrounds are left unfilled so the page colour shows behind the strip.
    strip->viewport()->setAutoFillBackground(false);
    strip->setWidget(content);
    content->setAutoFillBackground(false);
    // Room for the scroll bar, which shows when the window is too narrow for the row.
    strip->setFixedHeight(content->sizeHint().height() + strip->horizontalScrollBar()->sizeHint().height());
    return strip;
}

// A tile of the summary strip: a large value over a small label; taps only when onTap is given.
QWidget* summaryTile(const QString& value, const QString& label, std::optional<QColor> valueColor, std::function<void()> onTap,
                     QWidget* parent) {
    QWidget* surface = nullptr;
    // With a callback the tile is a TapCard, and the card is the connection's context, so the
    // callback goes away with the card; without one it is a plain CardFrame that ignores taps.
    if (onTap) {
        auto* card = new kit::ui::TapCard(parent);
        QObject::connect(card, &kit::ui::TapCard::clicked, card, std::move(onTap));
        surface = card;
    } else {
        surface = new ui::CardFrame(parent);
    }
    // The surface is painted once now and again on every theme change, so the card and border
    // colours follow the theme.
    const auto paint = [surface] { ui::styleSurface(surface, 14, ui::cardColor(), ui::thinBorderColor()); };
    paint();
    ui::onThemeChanged(surface, paint);
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(2);
    auto* big = kit::ui::plainLabel(value, surface);
    big->setObjectName(QStringLiteral("summaryValue"));
    // The colour is read through a lambda, so a tile with no colour of its own falls back to the
    // theme's ink each time the theme changes.
    ui::styleText(big, 18, QFont::Bold, [valueColor] { return valueColor.value_or(inkColor()); });
    auto* small = kit::ui::plainLabel(label, surface);
    ui::styleText(small, 12, QFont::Normal, ui::secondaryTextColor);
    layout->addWidget(big);
    layout->addWidget(small);
    return surface;
}

// The answer of the category sheet: a category, or none for all of them.
struct CategoryChoice {
    std::optional<qint64> id;
};

// Builds the content of the category sheet: an "All categories" row with no id, then one row per
// option, each answering the hosting modal with its CategoryChoice.
QWidget* categorySheet(const QList<IdName>& options, std::optional<qint64> chosen) {
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Category"));
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 0, 8, 0);
    rows->setSpacing(0);
    const auto addRow = [&](const QString& name, std::optional<qint64> id) {
        auto* row = new kit::ui::TapCard(list);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 12, 16, 12);
        auto* text = kit::ui::plainLabel(name, row);
        // Optionals compare by presence and value: with no category chosen only the "All
        // categories" row is selected, and with chosen 7 only the option whose id is 7 is.
        const bool selected = id == chosen;
        ui::styleText(text, ui::kBodyTextSize + 1, selected ? QFont::Bold : QFont::Normal, inkColor);
        layout->addWidget(text, 1);
        if (selected) {
            auto* mark = new QLabel(row);
            mark->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Check, ui::currentTheme().scheme.primary, 20));
            layout->addWidget(mark);
            row->setAccessibleDescription(QStringLiteral("Selected"));
        }
        row->setCheckable(true);
        row->setChecked(selected);
        // Modal::of finds the modal showing this content at tap time; if there is none, the tap
        // does nothing.
        QObject::connect(row, &kit::ui::TapCard::clicked, content, [content, id] {
            if (auto* modal = kit::Modal::of(content)) modal->answer(CategoryChoice{id});
        });
        rows->addWidget(row);
    };
    addRow(QStringLiteral("All categories"), std::nullopt);
    for (const IdName& option : options) addRow(option.name, option.id);
    auto* scroll = ui::plainScrollArea(list, content);
    // The height follows the list up to a cap: a list hint of 300 gives 300, one of 900 gives 520,
    // and the rest scrolls.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 520));
    outer->addWidget(scroll);
    return content;
}

}  // namespace

// Money starts from the container and is replaced by the session's currency in render; openings_
// is owned by the screen and handed to each stock list it builds.
InventoryScreen::InventoryScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), money_(inventory_common::moneyOf(container)), openings_(new kit::ui::Actions(this)) {
    bar_ = page_bar::setUpPage(this, QStringLiteral("Stock"));
    scan_ = bar_->addAction(kit::ui::Icon::QrCodeScanner, QStringLiteral("Scan to find"), [this] { kit::spawn(scanToFind()); });
    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    layout()->addWidget(body_);
    // The body takes all the height left under the page bar.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(body_, 1);

    // A session that is still loading, has failed or is empty reaches render as nullptr, which
    // hides the bar and clears the body.
    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        const auto* value = state.valueOrNull();
        render(value && *value ? &**value : nullptr);
    });
}

// Any level other than "out" or "low", the empty one included, counts as in stock.
QColor InventoryScreen::levelColor(const QString& level) {
    if (level == u"out") return {0xDC, 0x26, 0x26};
    if (level == u"low") return {0xEA, 0x58, 0x0C};
    return {0x16, 0xA3, 0x4A};
}

QString InventoryScreen::levelWords(const QString& level) {
    if (level == u"out") return QStringLiteral("Out of stock");
    if (level == u"low") return QStringLiteral("Low stock");
    return QStringLiteral("In stock");
}

// Each tool appears only when the session holds its permission; adjustments and transfers also
// appear for the approve permission alone. The factories capture the container, not the screen,
// and make their page only when called.
QList<InventoryScreen::Tool> InventoryScreen::toolsFor(const Session& session) {
    kit::Container* c = &container_;
    QList<Tool> tools;
    if (session.can(QStringLiteral("stock.adjust")) || session.can(QStringLiteral("stock.adjust.approve")))
        tools.append({QStringLiteral("Adjustments"), kit::ui::Icon::Tune, [c] { return new AdjustmentsScreen(*c); }});
    if (session.can(QStringLiteral("stock.transfer")) || session.can(QStringLiteral("stock.transfer.approve")))
        tools.append({QStringLiteral("Transfers"), kit::ui::Icon::SwapHoriz, [c] { return new TransfersScreen(*c); }});
    if (session.can(QStringLiteral("stock.take")))
        tools.append({QStringLiteral("Stock take"), kit::ui::Icon::FactCheck, [c] { return new StockTakesScreen(*c); }});
    if (session.can(QStringLiteral("products.create")))
        tools.append({QStringLiteral("New product"), kit::ui::Icon::AddBox, [c] { return new ProductFormScreen(*c); }});
    return tools;
}

// A null session hides the bar and forgets the tools; the body is cleared only if something was
// showing, so repeated sign-out states do not rebuild it again.
void InventoryScreen::render(const Session* session) {
    if (!session) {
        bar_->hide();
        tools_.clear();
        toolLabels_.clear();
        if (mode_ != Mode::Nothing) {
            mode_ = Mode::Nothing;
            rebuildBody();
        }
        return;
    }
    bar_->show();
    // Scanning stays available to roles that can view products but not stock; a match then opens
    // the stock detail page.
    scan_->setVisible(session->can(QStringLiteral("stock.view")) || session->can(QStringLiteral("products.view")));

    const Mode mode = session->can(QStringLiteral("stock.view")) ? Mode::List : Mode::ToolsOnly;
    tools_ = toolsFor(*session);
    QStringList labels;
    for (const Tool& tool : std::as_const(tools_)) labels << tool.label;
    // The tool list is compared by its labels, in order, to decide whether the tool strips must be
    // rebuilt.
    const bool toolsChanged = labels != toolLabels_;
    toolLabels_ = labels;

    const QString symbol = session->business.currencySymbol;
    const bool currencyChanged = symbol != money_.symbol();
    money_ = Money(symbol);

    const std::optional<qint64> branch = session->branchId;
    // A branch counts as changed only once one was known: nullopt to 3 does not reload, while 3 to
    // 5 or 3 to nullopt does.
    const bool branchChanged = branchId_ && branch != branchId_;
    branchId_ = branch;

    // In tools-only mode the strip sits in the body itself, so new tools rebuild the body; in list
    // mode the strip lives in the list header and is swapped in place below.
    if (mode != mode_ || (toolsChanged && mode == Mode::ToolsOnly)) {
        mode_ = mode;
        rebuildBody();
        return;
    }
    // Tools-only mode with unchanged tools has nothing else to update.
    if (mode_ != Mode::List) return;
    if (toolsChanged && toolHolder_) {
        auto* holder = static_cast<QVBoxLayout*>(toolHolder_->layout());
        // The old strip is taken out of the holder and deleted later, then replaced; with no tools
        // left the holder stays empty.
        while (QLayoutItem* item = holder->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        if (QWidget* strip = makeToolStrip(toolHolder_)) holder->addWidget(strip);
    }
    // Both the summary tiles and the row prices are formatted with money_, so a new currency
    // redraws both without reloading.
    if (currencyChanged) {
        renderSummary();
        if (list_) list_->showRowsAgain();
    }
    // The list shows the active branch's stock: another branch starts it again.
    if (branchChanged) {
        // The old branch's totals are dropped, hiding the summary until the reload brings the new
        // branch's totals.
        summary_.reset();
        renderSummary();
        reload();
    }
}

void InventoryScreen::rebuildBody() {
    // Clearing the layout deletes the old list, so list_ is reset before any early return to keep
    // reload and render from reaching it.
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    ui::clearLayout(layout);
    list_ = nullptr;
    if (mode_ == Mode::Nothing) return;
    if (mode_ == Mode::ToolsOnly) {
        if (QWidget* strip = makeToolStrip(body_)) layout->addWidget(strip);
        auto* sentence = kit::ui::plainLabel(QStringLiteral("Stock levels are not part of your role. Use the tools above."), body_);
        sentence->setObjectName(QStringLiteral("noStockView"));
        sentence->setAlignment(Qt::AlignCenter);
        sentence->setWordWrap(true);
        sentence->setContentsMargins(24, 24, 24, 24);
        ui::styleText(sentence, ui::kBodyTextSize + 1, QFont::Normal, ui::secondaryTextColor);
        layout->addWidget(sentence, 1);
        return;
    }
    // A new list header is built with each list, and it reads the stored search, level, category
    // and summary, so a rebuilt list keeps the earlier filters.
    list_ = new PagedList<StockItem, paged_list::ModelRows>(
        container_,
        {
            .header = makeListHeader(),
            .emptyText = QStringLiteral("No products match."),
            .loadPage = [this](int page) { return load(page); },
            .name = QStringLiteral("Stock"),
            .look = [this](const StockItem& item) { return lookOf(item); },
            // One stock line opens at a time, until its page has closed.
            .open = [this](StockItem item) { return open(item.id); },
            .openings = openings_,
        },
        body_);
    list_->setObjectName(QStringLiteral("stockList"));
    layout->addWidget(list_);
}

QWidget* InventoryScreen::makeToolStrip(QWidget* parent) {
    // With no tools there is no strip: callers get nullptr and add nothing.
    if (tools_.isEmpty()) return nullptr;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(10);
    for (const Tool& tool : std::as_const(tools_)) {
        auto* card = new kit::ui::TapCard(row);
        card->setObjectName(QStringLiteral("toolCard"));
        card->setFixedSize(112, 84);
        const auto paint = [card] { ui::styleSurface(card, 14, ui::cardColor(), ui::thinBorderColor()); };
        paint();
        ui::onThemeChanged(card, paint);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(8, 12, 8, 10);
        inner->setSpacing(6);
        auto* icon = new QLabel(card);
        icon->setAlignment(Qt::AlignCenter);
        // The icon is drawn at the label's device pixel ratio and redrawn on theme change, so it
        // stays sharp and in the theme's primary colour.
        const auto paintIcon = [icon, glyph = tool.icon] {
            icon->setPixmap(kit::ui::iconPixmap(glyph.codepoint, ui::currentTheme().scheme.primary, 26, icon->devicePixelRatioF()));
        };
        paintIcon();
        ui::onThemeChanged(icon, paintIcon);
        auto* label = kit::ui::plainLabel(tool.label, card);
        label->setAlignment(Qt::AlignCenter);
        ui::styleText(label, 13, QFont::DemiBold, inkColor);
        inner->addWidget(icon);
        inner->addWidget(label);
        // make() runs at each tap, so every tap pushes a fresh page; go reloads the list once that
        // page reports it closed.
        connect(card, &kit::ui::TapCard::clicked, this, [this, make = tool.makePage] { kit::spawn(go(make())); });
        layout->addWidget(card);
    }
    layout->addStretch(1);
    return sidewaysStrip(row, parent);
}

QWidget* InventoryScreen::makeListHeader() {
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);

    // The tool strip has a holder of its own so render can swap the strip without rebuilding the
    // header.
    toolHolder_ = new QWidget(header);
    auto* tools = new QVBoxLayout(toolHolder_);
    tools->setContentsMargins(0, 0, 0, 0);
    if (QWidget* strip = makeToolStrip(toolHolder_)) tools->addWidget(strip);
    layout->addWidget(toolHolder_);

    summaryHolder_ = new QWidget(header);
    auto* summary = new QHBoxLayout(summaryHolder_);
    summary->setContentsMargins(16, 8, 16, 4);
    summary->setSpacing(10);
    layout->addWidget(summaryHolder_);

    auto* searchRow = new QWidget(header);
    auto* searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 8, 16, 4);
    search_ = new kit::ui::SearchField(QStringLiteral("Search name, SKU or barcode"), searchRow);
    // The stored search text is put back, so a rebuilt header shows the query the list still
    // filters by.
    search_->setText(searchText_);
    // textEdited fires only on the user's edits and starts the delayed reload; textChanged also
    // follows setText and the clear button, keeping searchText_ in step.
    connect(search_, &QLineEdit::textEdited, this, &InventoryScreen::onSearchEdited);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { searchText_ = text; });
    connect(search_->clearAction(), &QAction::triggered, this, [this] { reload(); });
    searchLayout->addWidget(search_);
    layout->addWidget(searchRow);

    auto* chips = new QWidget;
    auto* chipLayout = new QHBoxLayout(chips);
    chipLayout->setContentsMargins(16, 6, 16, 6);
    chipLayout->setSpacing(8);
    // Chip ids 0, 1 and 2 match the indexes of kLevels, so chip 1 selects "low" and chip 0 the
    // empty level for all.
    levelGroup_ = new QButtonGroup(chips);
    levelGroup_->setExclusive(true);
    const QStringList names{QStringLiteral("All"), QStringLiteral("Low"), QStringLiteral("Out of stock")};
    for (int i = 0; i < names.size(); ++i) {
        auto* chip = new kit::ui::Chip(names[i], chips);
        chip->setCheckable(true);
        levelGroup_->addButton(chip, i);
        chipLayout->addWidget(chip);
    }
    connect(levelGroup_, &QButtonGroup::idClicked, this, [this](int id) { setLevel(kLevels.value(id)); });
    categoryChip_ = new kit::ui::Chip(QStringLiteral("Category"), chips);
    categoryChip_->setObjectName(QStringLiteral("categoryChip"));
    connect(categoryChip_, &kit::ui::Chip::clicked, this, [this] { kit::spawn(pickCategory()); });
    chipLayout->addWidget(categoryChip_);
    chipLayout->addStretch(1);
    layout->addWidget(sidewaysStrip(chips, header));

    // The header is drawn from the last stored summary and categories, which later pages replace
    // through their keep step.
    renderSummary();
    renderFilters();
    return header;
}

void InventoryScreen::renderSummary() {
    // Before the list header exists there is no holder to fill.
    if (!summaryHolder_) return;
    auto* layout = summaryHolder_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // The holder stays hidden until a page has delivered totals.
    summaryHolder_->setVisible(summary_.has_value());
    if (!summary_) return;
    const StockSummary& s = *summary_;
    // The first tile values stock at cost when the totals include a cost, otherwise at retail.
    const bool atCost = s.cost.has_value();
    layout->addWidget(summaryTile(money_.compact(atCost ? *s.cost : s.retail),
                                  atCost ? QStringLiteral("Stock at cost") : QStringLiteral("Stock at retail"), std::nullopt, {},
                                  summaryHolder_));
    // The Low and Out tiles set the level filter just as the chips do.
    layout->addWidget(summaryTile(QString::number(s.low), QStringLiteral("Low"), kLowColor,
                                  [this] { setLevel(QStringLiteral("low")); }, summaryHolder_));
    layout->addWidget(summaryTile(QString::number(s.out), QStringLiteral("Out"), kOutColor,
                                  [this] { setLevel(QStringLiteral("out")); }, summaryHolder_));
    // Equal stretch makes the three tiles share the width evenly.
    for (int i = 0; i < layout->count(); ++i) static_cast<QHBoxLayout*>(layout)->setStretch(i, 1);
}

void InventoryScreen::renderFilters() {
    if (levelGroup_) {
        // The level's index in kLevels picks the chip: "" gives 0 (All), "low" gives 1, "out"
        // gives 2; any other level gives -1, which matches no button, so no chip changes.
        if (QAbstractButton* chip = levelGroup_->button(int(kLevels.indexOf(level_)))) chip->setChecked(true);
    }
    if (categoryChip_) {
        QString name = QStringLiteral("Category");
        for (const IdName& option : std::as_const(categories_)) {
            // The chip shows the chosen category's name; if that id is not among the known
            // categories, or none is chosen, it reads "Category".
            if (categoryId_ && option.id == *categoryId_) {
                name = option.name;
                break;
            }
        }
        categoryChip_->setText(name);
        // Without known categories there is nothing to pick, so the chip is hidden.
        categoryChip_->setVisible(!categories_.isEmpty());
    }
}

// One stock line: its picture, name, category and price, and how much is left in its level's colour.
paged_list::RowLook InventoryScreen::lookOf(const StockItem& item) const {
    paged_list::RowLook look;
    look.lead.shape = paged_list::RowLead::Shape::Picture;
    look.lead.size = 44;
    look.lead.picture = item.image;
    look.texts << paged_list::RowText{item.name, ui::kBodyTextSize + 1, QFont::DemiBold, inkColor(), 2};
    QStringList facts;
    if (item.category) facts << *item.category;
    facts << money_(item.sellingPrice);
    look.texts << paged_list::RowText{facts.join(QStringLiteral(" · ")), 13, QFont::Normal, ui::secondaryTextColor()};
    const QColor color = levelColor(item.level);
    // Trimming drops the space left by a missing unit: 5 with unit "kg" shows "5 kg", with no unit
    // just "5".
    look.end << paged_list::RowText{(money::formatQuantity(item.quantity) + QLatin1Char(' ') + item.unit.value_or(QString())).trimmed(),
                                    ui::kBodyTextSize + 1, QFont::Bold, color}
             << paged_list::RowText{levelWords(item.level), 12, QFont::Medium, color};
    return look;
}

QCoro::Task<PagedListPage<StockItem>> InventoryScreen::load(int page) {
    QPointer<InventoryScreen> self(this);  // before the await: this may be gone after it
    // The filter is taken from the search, level and category as they stand when the page is asked
    // for.
    auto request = StockClient(container_).page(StockFilter{searchText_, level_, categoryId_}, page);
    StockPage read = co_await std::move(request);
    // The page starts with no keep step; one is added only when the reply carries totals.
    PagedListPage<StockItem> rows{std::move(read.rows), {}};
    if (read.summary) {
        // Stored only with the rows the list takes: the totals of a search or filter asked before
        // the last one never stand above its rows.
        rows.keep = [self, summary = *read.summary, categories = std::move(read.categories)] {
            if (!self) return;
            self->summary_ = summary;
            self->categories_ = categories;
            self->renderSummary();
            self->renderFilters();
        };
    }
    co_return rows;
}

void InventoryScreen::reload() {
    // Without a list (no session or tools-only mode) there is nothing to reload.
    if (list_) kit::spawn(list_->reload());
}

void InventoryScreen::onSearchEdited(const QString&) {
    // Each edit stores a fresh single-shot timer in searchTimer_, which calls reload after
    // kSearchDebounceMs.
    searchTimer_ = kit::singleShot(kSearchDebounceMs, [this] { reload(); });
}

void InventoryScreen::setLevel(const QString& level) {
    // Chips and summary tiles both come here; the chip is checked to match before the list
    // reloads.
    level_ = level;
    renderFilters();
    reload();
}

QCoro::Task<> InventoryScreen::pickCategory() {
    // The guard is taken before the sheet shows, so the answer is dropped if the screen is gone by
    // the time the sheet closes.
    auto shown = kit::pageGuard(this);
    auto sheet = kit::showSheet<CategoryChoice>(this, categorySheet(categories_, categoryId_));
    const std::optional<CategoryChoice> choice = co_await std::move(sheet);
    if (!shown || !choice) co_return;
    // An answer with no id means all categories and clears the filter.
    categoryId_ = choice->id;
    renderFilters();
    reload();
}

QCoro::Task<> InventoryScreen::open(qint64 id) {
    auto shown = kit::pageGuard(this);
    auto* nav = kit::Navigator::of(this);
    // Without a navigator the stock line does not open.
    if (!nav) co_return;
    auto closed = nav->push(this, new StockDetailScreen(container_, id));
    co_await std::move(closed);
    if (!shown) co_return;
    // The detail page may have changed quantities, so the list reloads after it closes while the
    // screen still exists.
    reload();
}

QCoro::Task<> InventoryScreen::go(QWidget* page) {
    auto shown = kit::pageGuard(this);
    auto closing = common::pushAndWait(this, page);
    const bool closed = co_await std::move(closing);
    // The list reloads only if the page reports it closed and the screen still exists.
    if (!shown || !closed) co_return;
    reload();
}

QCoro::Task<> InventoryScreen::scanToFind() {
    auto shown = kit::pageGuard(this);
    auto scan = product_picker::scanForProduct(this, kit::Navigator::of(this), container_, false);
    const std::optional<product_picker::PickedProduct> match = co_await std::move(scan);
    if (!shown || !match) co_return;
    // A scanned match opens like a tapped row, and open reloads the list when its page closes.
    co_await open(match->product.id);
}
