/*
 * Shows the kitchen's open orders as a board of three status columns, chosen with a segmented
 * button row. Each column lists one card per order, with a button that moves the order on to the
 * next status. Loaded fetches the orders from KitchenClient and hands them to build, which makes
 * the board once and then refreshes the segment counts and the chosen column's cards in place. A
 * repeating timer and pull-to-refresh both reload it. A card's press goes through actions_ to act,
 * which sends the column's action for that order and then reloads; selected_ holds the chosen
 * column's status across every reload.
 */
#include "app/features/restaurant/kitchen_screen.h"

#include "app/core/api_client.h"
#include "app/core/money.h"
#include "app/hospitality/kitchen_client.h"
#include "app/screens/page_bar.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/labels.h"
#include "kit/ui/refresh_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QColor kitchenInk() { return ui::currentTheme().scheme.onSurface; }
QColor kitchenNotesColor() { return {0xB4, 0x53, 0x09}; }

// A segment of the column row: filled while chosen, outlined otherwise, no check mark.
void paintKitchenSegment(QPushButton* button, bool first, bool last) {
    // Only the outer ends are rounded, so the segments read as one pill: with three columns, index
    // 0 gets 20px left corners, index 1 none, and index 2 20px right corners. A checked segment
    // fills with the theme's primary color, and the style is rebuilt from the current theme on
    // each call.
    const auto& s = ui::currentTheme().scheme;
    const QString radius = QStringLiteral("border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                                          " border-top-right-radius: %2px; border-bottom-right-radius: %2px;")
                               .arg(first ? 20 : 0)
                               .arg(last ? 20 : 0);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2; %3"
                                         " padding: 8px 10px; font-size: 13px; min-height: 22px; }"
                                         " QPushButton:checked { background-color: %4; color: %5; border-color: %4; }")
                              .arg(s.onSurface.name(), s.outline.name(), radius, s.primary.name(), s.onPrimary.name()));
}

}  // namespace

namespace kitchen_screen {

const QList<KitchenColumn>& columns() {
    // Each row is a column: the order status it lists, its title, the action sent to move an order
    // out of it, and the card button's label. For example, a pending order shows under New, and
    // its Accept & cook button sends confirm. Row order is the segments' left-to-right order and
    // also their button-group ids.
    static const QList<KitchenColumn> table{
        {QStringLiteral("pending"), QStringLiteral("New"), QStringLiteral("confirm"), QStringLiteral("Accept & cook")},
        {QStringLiteral("confirmed"), QStringLiteral("Cooking"), QStringLiteral("ready"), QStringLiteral("Ready")},
        {QStringLiteral("ready"), QStringLiteral("Ready"), QStringLiteral("delivered"), QStringLiteral("Served / delivered")},
    };
    return table;
}

QString orderHeadline(const KitchenOrder& order) {
    // Example: reference A12, fulfilment table with no table name, unpaid, paid by cash gives "A12
    // · Table · pay later". Any fulfilment other than table or delivery reads Pick-up, and an
    // unpaid order reads "awaiting payment" only when its method is card.
    QString place;
    if (order.fulfilment == u"table") {
        place = order.table;
        if (place.isEmpty()) place = QStringLiteral("Table");
    } else if (order.fulfilment == u"delivery") {
        place = QStringLiteral("Delivery");
    } else {
        place = QStringLiteral("Pick-up");
    }
    QString payment;
    if (order.paid) {
        payment = QStringLiteral("paid");
    } else if (order.paymentMethod == u"card") {
        payment = QStringLiteral("awaiting payment");
    } else {
        payment = QStringLiteral("pay later");
    }
    return order.reference + QStringLiteral(" · ") + place + QStringLiteral(" · ") + payment;
}

OrderCard cardOf(const KitchenOrder& order, const KitchenColumn& column) {
    // Flattens an order into what one card shows, in the terms of the column it sits in: the
    // button label and action come from the column, not the order.
    OrderCard card;
    card.id = order.id;
    card.reference = order.reference;
    card.headline = orderHeadline(order);
    for (const KitchenItem& item : order.items) card.items << money::formatQuantity(item.quantity) + QStringLiteral(" × ") + item.name;
    card.notes = order.notes;
    QStringList who;
    // Contact keeps only the non-empty values among customer and phone, so a card with just a
    // phone shows no stray separator.
    for (const QString& text : {order.customer, order.phone}) {
        if (!text.isEmpty()) who << text;
    }
    card.contact = who.join(QStringLiteral(" · "));
    card.button = column.button;
    card.action = column.action;
    return card;
}

// One order's card: made once, then shown with whatever order its row holds (only what differs is
// set, so a poll that changes nothing touches nothing).
class OrderCardView final : public QWidget {
public:
    OrderCardView() {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 0, 16, 0);
        auto* card = new ui::CardFrame(this);
        card->setObjectName(QStringLiteral("orderCard"));
        // paint runs again on every theme change, so the card's surface and border follow the
        // theme.
        const auto paint = [card] { ui::styleSurface(card, 14, ui::cardColor(), ui::thinBorderColor()); };
        paint();
        ui::onThemeChanged(card, paint);
        outer->addWidget(card);
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(4);
        head_ = kit::ui::plainLabel(QString(), card);
        head_->setObjectName(QStringLiteral("orderHead"));
        head_->setWordWrap(true);
        ui::styleText(head_, ui::kBodyTextSize + 1, QFont::Bold, kitchenInk);
        layout->addWidget(head_);
        // Item labels are added by showCard on demand, since one card is reused for orders with
        // different item counts.
        items_ = new QVBoxLayout;
        items_->setSpacing(4);
        layout->addLayout(items_);
        notes_ = kit::ui::plainLabel(QString(), card);
        notes_->setObjectName(QStringLiteral("orderNotes"));
        notes_->setWordWrap(true);
        notes_->hide();
        ui::styleText(notes_, ui::kBodyTextSize, QFont::Medium, kitchenNotesColor);
        layout->addWidget(notes_);
        contact_ = kit::ui::plainLabel(QString(), card);
        contact_->setObjectName(QStringLiteral("orderContact"));
        contact_->hide();
        ui::styleText(contact_, 12, QFont::Normal, ui::secondaryTextColor);
        layout->addWidget(contact_);
        button_ = new QPushButton(card);
        button_->setObjectName(QStringLiteral("orderAction"));
        button_->setProperty("role", QStringLiteral("filled"));
        button_->setMinimumHeight(44);
        layout->addSpacing(6);
        layout->addWidget(button_);
    }

    QPushButton* button() const { return button_; }

    void showCard(const OrderCard& card) {
        kit::ui::setPlainText(head_, card.headline);
        // Item labels only ever grow: a card that showed 5 items and now shows 2 keeps 5 labels,
        // sets the first 2 and hides the other 3, so a later larger order reuses them.
        while (items_->count() < card.items.size()) {
            auto* line = kit::ui::plainLabel(QString(), head_->parentWidget());
            line->setObjectName(QStringLiteral("orderItem"));
            line->setWordWrap(true);
            ui::styleText(line, ui::kBodyTextSize, QFont::Normal, kitchenInk);
            items_->addWidget(line);
        }
        for (int i = 0; i < items_->count(); ++i) {
            auto* line = static_cast<QLabel*>(items_->itemAt(i)->widget());
            if (i < card.items.size()) kit::ui::setPlainText(line, card.items[i]);
            line->setVisible(i < card.items.size());
        }
        kit::ui::setPlainText(notes_, card.notes);
        // Notes and contact take no space when they are empty.
        notes_->setVisible(!card.notes.isEmpty());
        kit::ui::setPlainText(contact_, card.contact);
        contact_->setVisible(!card.contact.isEmpty());
        // An "&" in the text is a character, not a keyboard mnemonic.
        const QString text = QString(card.button).replace(u'&', QStringLiteral("&&"));
        if (button_->text() != text) button_->setText(text);
        // The reference in the accessible name tells apart the many buttons in one column that
        // share a label.
        const QString name = card.button + QStringLiteral(" ") + card.reference;
        if (button_->accessibleName() != name) button_->setAccessibleName(name);
    }

private:
    QLabel* head_;
    QVBoxLayout* items_;
    QLabel* notes_;
    QLabel* contact_;
    QPushButton* button_;
};

}  // namespace kitchen_screen

KitchenScreen::KitchenScreen(kit::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    page_bar::setUpPage(this, QStringLiteral("Kitchen orders"));
    // The cards' buttons take turns: from a tap until its order has moved (the reload after it
    // included) no card's button can be pressed, so a second tap never moves the order that slid
    // into the place of the first.
    actions_ = new kit::ui::Actions(this);
    // Loaded holds the fetch and build callbacks; build answers the widget Loaded shows, which
    // here is always the same board.
    loaded_ = new Loaded<QList<KitchenOrder>>(
        container_, [this]() { return KitchenClient(container_).orders(); },
        [this](const QList<KitchenOrder>& orders) { return build(orders); }, this);
    layout()->addWidget(loaded_);
    // The first load starts when the board is first shown; every tick loads it again.
    poll_ = kit::repeating(kitchen_screen::kPollMs, [this] { kit::spawn(loaded_->reload()); });
}

QWidget* KitchenScreen::build(const QList<KitchenOrder>& orders) {
    // One board for the page's life: a poll updates it in place, so the scroll position, the
    // chosen column and the focused order stay where the cook left them.
    if (!board_) board_ = makeBoard();
    // Each segment's label gets its column's count from the full order list, e.g. "Cooking · 3".
    // current becomes the index whose status equals selected_, and stays 0 when none does.
    const auto& table = kitchen_screen::columns();
    int current = 0;
    for (int i = 0; i < table.size(); ++i) {
        int count = 0;
        for (const KitchenOrder& order : orders) count += order.status == table[i].status ? 1 : 0;
        if (QPushButton* segment = segments_.value(i)) segment->setText(table[i].title + QStringLiteral(" · ") + QString::number(count));
        if (table[i].status == selected_) current = i;
    }
    // Checking only when the segment is unchecked means a poll never re-checks it; the exclusive
    // group unchecks the other segments.
    if (QPushButton* segment = segments_.value(current); segment && !segment->isChecked()) segment->setChecked(true);

    std::vector<kitchen_screen::OrderCard> cards;
    for (const KitchenOrder& order : orders) {
        if (order.status == table[current].status) cards.push_back(kitchen_screen::cardOf(order, table[current]));
    }
    // The "Nothing here." footer shows only when the chosen column has no orders.
    empty_->setVisible(cards.empty());
    cards_->setRows(std::move(cards));
    return board_;
}

QWidget* KitchenScreen::makeBoard() {
    const auto& table = kitchen_screen::columns();
    auto* view = new QWidget;
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);

    auto* segmentRow = new QHBoxLayout;
    segmentRow->setContentsMargins(16, 8, 16, 8);
    segmentRow->setSpacing(0);
    // The exclusive group keeps one segment checked, and each segment's id is its row index in
    // columns, which the idClicked handler relies on.
    auto* group = new QButtonGroup(view);
    group->setExclusive(true);
    // segments_ is rebuilt along with the board, so its indices match the rows of columns.
    segments_.clear();
    for (int i = 0; i < table.size(); ++i) {
        auto* segment = new QPushButton(table[i].title, view);
        segment->setObjectName(QStringLiteral("kitchenColumn"));
        segment->setCheckable(true);
        kit::ui::setAccessibleRole(segment, QAccessible::RadioButton);
        const bool first = i == 0;
        const bool last = i == table.size() - 1;
        paintKitchenSegment(segment, first, last);
        // The segment is repainted with the same end flags on each theme change, since
        // paintKitchenSegment reads the current theme.
        ui::onThemeChanged(segment, [segment, first, last] { paintKitchenSegment(segment, first, last); });
        group->addButton(segment, i);
        segmentRow->addWidget(segment, 1);
        segments_.append(segment);
    }
    viewLayout->addLayout(segmentRow);

    // The cards of the column chosen, made as they come near the view.
    cards_ = new kitchen_screen::OrderColumn({.make = [this] { return makeCard(); },
                                              .show = [](kitchen_screen::OrderCardView& view, const kitchen_screen::OrderCard& card) {
                                                  view.showCard(card);
                                              }},
                                             {.spareRows = 4, .spacing = 10}, view);
    // A 4px header spaces the first card from the segment row; the footer carries the empty-column
    // message and the bottom margin.
    auto* top = new QWidget;
    top->setFixedHeight(4);
    cards_->setHeader(top);
    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 0, 16, 24);
    empty_ = kit::ui::plainLabel(QStringLiteral("Nothing here."), bottom);
    empty_->setObjectName(QStringLiteral("kitchenEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 48, 0, 0);
    ui::styleText(empty_, ui::kBodyTextSize + 1, QFont::Normal, ui::secondaryTextColor);
    bottomLayout->addWidget(empty_);
    cards_->setFooter(bottom);
    viewLayout->addWidget(cards_, 1);
    auto* refresh = new kit::ui::RefreshControl(cards_);
    // The control is handed over as a QPointer because pull awaits a reload, and the control may
    // be gone by then.
    connect(refresh, &kit::ui::RefreshControl::refreshRequested, this, [this, refresh] { kit::spawn(pull(QPointer<QWidget>(refresh))); });

    // Choosing a column shows it from the orders on hand, from its top.
    connect(group, &QButtonGroup::idClicked, this, [this](int index) {
        const auto& columns = kitchen_screen::columns();
        // An out-of-range id, or a tap on the column already shown, does nothing, so re-tapping a
        // column does not scroll it back to the top.
        if (index < 0 || index >= columns.size() || columns[index].status == selected_) return;
        selected_ = columns[index].status;
        cards_->verticalScrollBar()->setValue(0);
        // Setting Loaded's current value again rebuilds the board from the orders on hand without
        // a fetch; before the first load there is nothing to rebuild.
        if (loaded_->value()) loaded_->setValue(*loaded_->value());
    });
    return view;
}

QList<QPushButton*> KitchenScreen::segmentButtons() const {
    QList<QPushButton*> out;
    // Segments already destroyed are skipped, so the list may be shorter than columns.
    for (const auto& segment : segments_) {
        if (segment) out << segment.data();
    }
    return out;
}

kitchen_screen::OrderCardView* KitchenScreen::makeCard() {
    auto* view = new kitchen_screen::OrderCardView;
    // The press finds its order when it comes: the card shows other orders over time.
    QPushButton* button = view->button();
    // rowOf is asked at press time. A button that no longer serves a row gives nullopt, and act
    // then returns at once.
    actions_->bind(button, [this, button] {
        const kitchen_screen::OrderCard* card = cards_->rowOf(button);
        return act(card ? std::optional(*card) : std::nullopt);
    });
    return view;
}

QCoro::Task<> KitchenScreen::act(std::optional<kitchen_screen::OrderCard> card) {
    if (!card) co_return;
    auto shown = kit::pageGuard(this);
    // The card is a copy taken at press time, so its id and action stay fixed even if the row
    // changes while the request runs.
    auto request = KitchenClient(container_).move(card->id, card->action);
    const bool moved = co_await toast::answerOrToast(this, std::move(request));
    // When the request failed, or the page is no longer shown, nothing more runs; the success
    // toast and the reload happen only for a moved order.
    if (!shown || !moved) co_return;
    // The service moved the order: a load asked before this cannot put it back.
    loaded_->newest().changed();
    toast::show(this, QStringLiteral("Order ") + card->reference + QStringLiteral(" updated."));
    // Awaiting the reload keeps act, and with it actions_'s turn, running until the board shows
    // the order in its new column.
    co_await loaded_->reload();
}

QCoro::Task<> KitchenScreen::pull(QPointer<QWidget> refresh) {
    auto shown = kit::pageGuard(this);
    // The spinner is switched on, and later off, only while the control still exists; it is
    // switched off only if the page is still shown after the reload.
    if (auto* control = qobject_cast<kit::ui::RefreshControl*>(refresh.data())) control->setRefreshing(true);
    co_await loaded_->reload();
    if (!shown) co_return;
    if (auto* still = qobject_cast<kit::ui::RefreshControl*>(refresh.data())) still->setRefreshing(false);
}
