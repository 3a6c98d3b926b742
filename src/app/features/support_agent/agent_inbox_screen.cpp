/*
 * Shows the support inbox as a top bar with a menu, a row of exclusive tab chips and, under them,
 * the current tab's conversation list. Each tab gets its own Loaded object that fetches the inbox
 * for that tab and turns every answer into tiles through build(). Choosing a tab throws away the
 * old Loaded and its list and starts over, so a late answer from the tab before never shows. A 20
 * s timer, a pull on the list and coming back from an opened conversation each reload whichever
 * Loaded is current, and renderChips() adds each tab's count from the newest answer to its chip.
 */
#include "app/features/support_agent/agent_inbox_screen.h"

#include "app/router.h"
#include "app/widgets/menus.h"
#include "app/widgets/toast.h"

#include "app/core/agent_controller.h"
#include "app/core/api_client.h"
#include "app/support/agent_client.h"
#include "app/widgets/chat_parts.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/refresh_control.h"
#include "kit/ui/tap_card.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Interval of the repeating inbox reload, in milliseconds (20 s).
constexpr int kInboxPollMs = 20000;

// The number of unread messages in a filled circle of radius 12.
class InboxUnreadBadge : public QWidget {
public:
    explicit InboxUnreadBadge(QWidget* parent) : QWidget(parent) {}

    // Returns early on unchanged text, so an unchanged count costs no resize or repaint. The width
    // is at least 24, which gives a circle; wider text gets its advance plus 12 px of padding, so
    // a 20 px advance gives a 32 × 24 pill.
    void setCount(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setFixedSize(std::max(24, QFontMetrics(font()).horizontalAdvance(text_) + 12), 24);
        setAccessibleName(text_ + QStringLiteral(" unread"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& s = ui::currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
        // A radius of 12 on a 24 px high rect rounds the ends fully: a circle at width 24, a pill
        // when the count is wider.
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        QFont bold = font();
        bold.setPixelSize(12);
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(s.onPrimary);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// The first character of a name, upper-cased, for the avatar; "?" for a blank name.
QString inboxAvatarLetter(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // A first character outside the Basic Multilingual Plane, such as an emoji, takes two UTF-16
    // units, so both are kept. The size check keeps a lone high surrogate to a single unit.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

}  // namespace

namespace agent_inbox_screen {

// A missing name becomes "Customer", and a business is appended, as in "Ana · Shop". Facts join
// the reference, status, channel and any assignee, with empty ones removed: "R-12", "", "Email"
// gives "R-12 · Email". A count of 1 or more sets both the bold title and the badge text; 0 leaves
// the badge empty.
InboxTile tileOf(const AgentInboxRow& row, bool first) {
    InboxTile tile;
    tile.id = row.id;
    const QString name = row.who.value_or(QStringLiteral("Customer"));
    tile.letter = inboxAvatarLetter(name);
    tile.title = row.business ? name + QStringLiteral(" · ") + *row.business : name;
    tile.unread = row.unread >= 1;
    tile.preview = row.preview;
    QStringList facts{row.reference, row.statusLabel, row.channel};
    if (row.assignee) facts << *row.assignee;
    facts.removeAll(QString());
    tile.facts = facts.join(QStringLiteral(" · "));
    if (tile.unread) tile.badge = QString::number(row.unread);
    tile.first = first;
    return tile;
}

// One conversation of the inbox: who, the latest message and its facts, under a divider unless it
// is the first; a tap opens it. Made once, then shown with whatever tile its row holds.
class InboxTileView final : public QWidget {
public:
    // Builds the parts once: a 1 px divider, then a tap card holding the avatar, three text labels
    // and the unread badge. The badge stays hidden until showTile gives it a count, and the
    // colours are applied now and again on every theme change.
    InboxTileView() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        divider_ = new QWidget(this);
        divider_->setFixedHeight(1);
        divider_->setAttribute(Qt::WA_StyledBackground);
        column->addWidget(divider_);
        tile_ = new kit::ui::TapCard(this);
        tile_->setRadius(0);
        column->addWidget(tile_);
        auto* layout = new QHBoxLayout(tile_);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(16);
        avatar_ = new InitialsAvatar(QString(), 20, tile_);
        layout->addWidget(avatar_, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title_ = new kit::ui::ElidedLabel(QString(), 1, tile_);
        title_->setObjectName(QStringLiteral("tileTitle"));
        texts->addWidget(title_);
        preview_ = new kit::ui::ElidedLabel(QString(), 2, tile_);
        texts->addWidget(preview_);
        facts_ = new kit::ui::ElidedLabel(QString(), 1, tile_);
        facts_->setObjectName(QStringLiteral("tileFacts"));
        texts->addWidget(facts_);
        layout->addLayout(texts, 1);
        badge_ = new InboxUnreadBadge(tile_);
        badge_->hide();
        layout->addWidget(badge_, 0, Qt::AlignVCenter);
        restyle();
        ui::onThemeChanged(this, [this] { restyle(); });
    }

    kit::ui::TapCard* tile() const { return tile_; }

    // The view is reused for whatever tile its row holds. The object name, e.g. "conversation-42",
    // is rewritten only when the id changes, and the title weight is restyled only when the unread
    // state flips.
    void showTile(const InboxTile& tile) {
        const QString name = QStringLiteral("conversation-") + QString::number(tile.id);
        if (tile_->objectName() != name) tile_->setObjectName(name);
        divider_->setVisible(!tile.first);
        avatar_->setText(tile.letter);
        title_->setText(tile.title);
        preview_->setText(tile.preview);
        facts_->setText(tile.facts);
        badge_->setCount(tile.badge);
        badge_->setVisible(!tile.badge.isEmpty());
        if (unread_ != tile.unread) {
            unread_ = tile.unread;
            restyleTitle();
        }
    }

private:
    // Reapplies every theme-dependent colour. The badge takes its colours in paintEvent, so a
    // repaint is enough for it.
    void restyle() {
        const auto& t = ui::currentTheme();
        divider_->setStyleSheet(QStringLiteral("background-color: %1;").arg(ui::thinBorderColor().name(QColor::HexArgb)));
        ui::setTextStyle(preview_, ui::kBodyTextSize, QFont::Normal, t.secondaryTextColor);
        ui::setTextStyle(facts_, 12, QFont::Normal, t.secondaryTextColor);
        restyleTitle();
        badge_->update();
    }
    void restyleTitle() {
        ui::setTextStyle(title_, 15, unread_ ? QFont::ExtraBold : QFont::DemiBold, ui::currentTheme().scheme.onSurface);
    }

    QWidget* divider_;
    kit::ui::TapCard* tile_;
    InitialsAvatar* avatar_;
    kit::ui::ElidedLabel* title_;
    kit::ui::ElidedLabel* preview_;
    kit::ui::ElidedLabel* facts_;
    InboxUnreadBadge* badge_;
    bool unread_ = false;
};

}  // namespace agent_inbox_screen

// Built once and shared. Its order is the chips' order, so chips_[i] and tabs()[i] describe the
// same tab; the first key is the tab shown at start, and each key is what inbox() and count()
// receive.
const QList<AgentInboxScreen::Tab>& AgentInboxScreen::tabs() {
    static const QList<Tab> list{{QStringLiteral("attention"), QStringLiteral("Needs a person")},
                                 {QStringLiteral("mine"), QStringLiteral("Mine")},
                                 {QStringLiteral("open"), QStringLiteral("All open")},
                                 {QStringLiteral("resolved"), QStringLiteral("Resolved")}};
    return list;
}

AgentInboxScreen::AgentInboxScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), tab_(tabs().front().key) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topBar_ = new chat_parts::TopBar(QStringLiteral("Support inbox"), false, this);
    menuButton_ = chat_parts::barButton(char32_t(kit::ui::Icon::MoreVert), QStringLiteral("Menu"), topBar_);
    // The menu and the sign-out it leads to: one at a time.
    kit::ui::onPress(menuButton_, [this] { return openMenu(); });
    topBar_->addAction(menuButton_);
    layout->addWidget(topBar_);

    auto* chipArea = new QScrollArea(this);
    chipArea->setFrameShape(QFrame::NoFrame);
    chipArea->setWidgetResizable(true);
    chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No bar under the chips: the row follows the chosen chip instead.
    chipArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipArea->viewport()->setAutoFillBackground(false);
    auto* chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(16, 4, 16, 8);
    chipLayout->setSpacing(8);
    // Exclusive, so checking one chip unchecks the others.
    tabGroup_ = new QButtonGroup(this);
    tabGroup_->setExclusive(true);
    for (const Tab& tab : tabs()) {
        auto* chip = new kit::ui::Chip(tab.label, chipRow);
        chip->setCheckable(true);
        chip->setChecked(tab.key == tab_);
        tabGroup_->addButton(chip);
        chips_ << chip;
        // A click always runs chooseTab, so pressing the chip already chosen also starts its tab
        // over. Toggling, by click or by renderChips, scrolls the chosen chip into view.
        connect(chip, &kit::ui::Chip::clicked, this, [this, key = tab.key] { chooseTab(key); });
        connect(chip, &kit::ui::Chip::toggled, chipArea, [chipArea, chip](bool on) {
            if (on) chipArea->ensureWidgetVisible(chip, 16, 0);
        });
        chipLayout->addWidget(chip);
    }
    chipLayout->addStretch(1);
    chipArea->setWidget(chipRow);
    // The chip row only scrolls sideways, so the area is held to the row's height.
    chipArea->setFixedHeight(chipRow->sizeHint().height() + 2);
    layout->addWidget(chipArea);

    // Kept before makeTab(), which adds each tab's Loaded to this layout under the chips.
    layout_ = layout;
    makeTab();

    agentName_ = QStringLiteral("Support team");
    // The name falls back to "Support team" while there is no agent value or it is empty; it
    // becomes the first entry of the menu.
    kit::watch(this, container_, agent_controller::agentProvider, [this](const auto& state) {
        const auto* value = state.valueOrNull();
        agentName_ = value && *value ? (*value)->name : QStringLiteral("Support team");
    });
    setFocusProxy(chips_.front());
    // No answer has come yet, so the chips show bare labels.
    renderChips();

    // Goes on while a conversation lies over the inbox.
    poll_ = kit::repeating(kInboxPollMs, [this] { kit::spawn(loaded_->reload()); });
}

AgentInboxScreen::~AgentInboxScreen() = default;

// QList::value gives nullptr for an index outside the chips.
kit::ui::Chip* AgentInboxScreen::tabChip(int index) const { return chips_.value(index); }

void AgentInboxScreen::makeTab() {
    // Whatever the tab before still awaits goes with its view.
    delete loaded_;
    // Cleared so the first build() of the new Loaded creates a fresh list and empty view.
    tiles_ = nullptr;
    emptyView_ = nullptr;
    // Copied so the fetch keeps asking for the tab it was made for, even after tab_ changes.
    const QString tab = tab_;
    loaded_ = new Loaded<AgentInboxAnswer>(
        container_, [this, tab]() { return AgentClient(container_).inbox(tab); },
        [this](const AgentInboxAnswer& answer) { return build(answer); }, this);
    layout_->addWidget(loaded_, 1);
}

QWidget* AgentInboxScreen::build(const AgentInboxAnswer& answer) {
    using agent_inbox_screen::InboxTile;
    // Only the first answer of this Loaded gets here; later ones reuse the same column.
    if (!tiles_) {
        // One list for the tab's life: a poll shows only the tiles of conversations that changed.
        tiles_ = new agent_inbox_screen::TileColumn({.make =
                                                         [this] {
                                                             auto* view = new agent_inbox_screen::InboxTileView;
                                                             kit::ui::TapCard* tile = view->tile();
                                                             connect(tile, &kit::ui::TapCard::clicked, this, [this, tile] {
                                                                 // Views are recycled between rows, so the id is
                                                                 // looked up when the tile is tapped, not captured
                                                                 // when the view is made.
                                                                 if (const InboxTile* row = tiles_->rowOf(tile)) kit::spawn(open(row->id));
                                                             });
                                                             return view;
                                                         },
                                                     .show = [](agent_inbox_screen::InboxTileView& view,
                                                                const InboxTile& tile) { view.showTile(tile); }},
                                                    {.spareRows = 4});
        emptyView_ = new QWidget;
        emptyView_->setObjectName(QStringLiteral("emptyInbox"));
        auto* emptyLayout = new QVBoxLayout(emptyView_);
        emptyLayout->setContentsMargins(24, 64, 24, 24);
        emptyLayout->setSpacing(12);
        auto* emptyIcon = new QLabel(emptyView_);
        emptyIcon->setAlignment(Qt::AlignCenter);
        // Repainted on theme change so the icon follows the outline colour.
        const auto paintIcon = [emptyIcon] {
            emptyIcon->setPixmap(
                kit::ui::iconPixmap(kit::ui::Icon::Chat, ui::currentTheme().scheme.outline, 48, emptyIcon->devicePixelRatioF()));
        };
        paintIcon();
        ui::onThemeChanged(emptyIcon, paintIcon);
        emptyLayout->addWidget(emptyIcon);
        auto* emptyText = kit::ui::plainLabel(QStringLiteral("No chats here right now."), emptyView_);
        emptyText->setAlignment(Qt::AlignCenter);
        emptyText->setProperty("role", QStringLiteral("secondary"));
        emptyLayout->addWidget(emptyText);
        // Below the tiles, so the empty list can be pulled down like the full one.
        auto* end = new QWidget;
        auto* endLayout = new QVBoxLayout(end);
        endLayout->setContentsMargins(0, 0, 0, 0);
        endLayout->addWidget(emptyView_);
        tiles_->setFooter(end);
        // The control is a child of the list, so it goes away when a tab change discards the list.
        auto* refresh = new kit::ui::RefreshControl(tiles_);
        connect(refresh, &kit::ui::RefreshControl::refreshRequested, this,
                [this, refresh] { kit::spawn(pullToRefresh(QPointer<QWidget>(refresh))); });
    }
    std::vector<InboxTile> tiles;
    tiles.reserve(answer.conversations.size());
    // Only the first row is built while the vector is still empty, so only it gets first = true
    // and no divider.
    for (const AgentInboxRow& row : answer.conversations) tiles.push_back(agent_inbox_screen::tileOf(row, tiles.empty()));
    // The empty message shows exactly when the answer has no conversations.
    emptyView_->setVisible(tiles.empty());
    tiles_->setRows(std::move(tiles));
    // Each answer carries the per-tab counts, so the chip labels are refreshed with it.
    renderChips();
    auto& controller = container_.notifier(agent_controller::agentProvider);
    // While the signed-in agent is still a placeholder, every inbox answer asks the controller to
    // try loading the agent again.
    if (const Agent* agent = controller.agent(); agent && agent->isPlaceholder) kit::spawn(controller.retry());
    // Returns the same column each time.
    return tiles_;
}

QCoro::Task<> AgentInboxScreen::pullToRefresh(QPointer<QWidget> refresh) {
    auto shown = kit::pageGuard(this);
    // The control travels as a QPointer; qobject_cast yields null once it has been deleted, so a
    // vanished control is skipped.
    if (auto* control = qobject_cast<kit::ui::RefreshControl*>(refresh.data())) control->setRefreshing(true);
    co_await loaded_->reload();
    if (!shown) co_return;
    // A tab chosen meanwhile took the list with its control.
    if (auto* still = qobject_cast<kit::ui::RefreshControl*>(refresh.data())) still->setRefreshing(false);
}

void AgentInboxScreen::chooseTab(const QString& key) {
    tab_ = key;
    makeTab();
    renderChips();
}

QCoro::Task<> AgentInboxScreen::open(qint64 id) {
    auto shown = kit::pageGuard(this);
    // push() gives an awaitable that completes when the pushed conversation page closes.
    auto closed = container_.read(router::routerProvider)->push(QStringLiteral("/agent/c/%1").arg(id));
    co_await std::move(closed);
    if (!shown) co_return;
    // Back from the conversation: its changes show at once.
    co_await loaded_->reload();
}

QCoro::Task<> AgentInboxScreen::openMenu() {
    auto shown = kit::pageGuard(this);
    // Entry 0 is the agent's name and entry 1 is sign-out. chosen != 1 covers both a dismissed
    // menu (nullopt) and a tap on the name.
    QList<menus::MenuEntry> entries{{agentName_, false}, {QStringLiteral("Sign out"), true}};
    auto menu = menus::showMenu(this, std::move(entries));
    const std::optional<int> chosen = co_await std::move(menu);
    if (!shown || chosen != 1) co_return;
    std::optional<QString> failure;
    try {
        auto signOut = container_.notifier(agent_controller::agentProvider).logout();
        co_await std::move(signOut);
    } catch (const kit::UserError& e) {
        // The secure store could not forget the token; the agent is signed out on screen anyway.
        failure = e.message();
    }
    // Toasts only while the page still exists.
    if (shown && failure) toast::show(this, *failure, true);
}

// A tab with a count above zero reads as "Mine (3)"; zero or no answer yet gives the bare label.
// Checking the chips again keeps them in line with tab_ after a tab change.
void AgentInboxScreen::renderChips() {
    const auto& answer = loaded_->value();
    for (int i = 0; i < chips_.size(); ++i) {
        const Tab& tab = tabs()[i];
        const qint64 count = answer ? answer->count(tab.key) : 0;
        const QString label = count > 0 ? tab.label + QStringLiteral(" (") + QString::number(count) + u')' : tab.label;
        chips_[i]->setText(label);
        chips_[i]->setAccessibleName(label);
        chips_[i]->setChecked(tab.key == tab_);
    }
}
