#include "app/features/support_agent/agent_inbox_screen.h"

#include "app/router.h"

#include "app/core/agent_controller.h"
#include "app/core/api_client.h"
#include "app/features/pos/pos_dialogs.h"
#include "app/features/support/chat_parts.h"
#include "app/features/support_agent/agent_conversation_screen.h"
#include "app/support/agent_client.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/json/json.h"
#include "kit/json/read.h"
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

constexpr int kInboxPollMs = 20000;

// The number of unread messages in a filled circle of radius 12.
class InboxUnreadBadge : public QWidget {
public:
    InboxUnreadBadge(qint64 count, QWidget* parent) : QWidget(parent), text_(QString::number(count)) {
        setFixedSize(std::max(24, QFontMetrics(font()).horizontalAdvance(text_) + 12), 24);
        setAccessibleName(text_ + QStringLiteral(" unread"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& s = ui::currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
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
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

// One conversation of the inbox: who, the latest message and its facts; a tap opens it.
class AgentConversationTile : public kit::ui::TapCard {
public:
    AgentConversationTile(const AgentInboxRow& row, std::function<void()> onTap, QWidget* parent) : kit::ui::TapCard(parent) {
        setObjectName(QStringLiteral("conversation-") + QString::number(row.id));
        setRadius(0);
        const auto& t = ui::currentTheme();
        const QString name = row.who.value_or(QStringLiteral("Customer"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(16);
        layout->addWidget(new InitialsAvatar(inboxAvatarLetter(name), 20, this), 0, Qt::AlignTop);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QString title = name;
        if (row.business) title += QStringLiteral(" · ") + *row.business;
        auto* titleLabel = new kit::ui::ElidedLabel(title, 1, this);
        titleLabel->setObjectName(QStringLiteral("tileTitle"));
        ui::setTextStyle(titleLabel, 15, row.unread >= 1 ? QFont::ExtraBold : QFont::DemiBold, t.scheme.onSurface);
        texts->addWidget(titleLabel);
        auto* preview = new kit::ui::ElidedLabel(row.preview, 2, this);
        ui::setTextStyle(preview, ui::kBodyTextSize, QFont::Normal, t.secondaryTextColor);
        texts->addWidget(preview);
        QStringList facts{row.reference, row.statusLabel, row.channel};
        if (row.assignee) facts << *row.assignee;
        facts.removeAll(QString());
        auto* meta = new kit::ui::ElidedLabel(facts.join(QStringLiteral(" · ")), 1, this);
        meta->setObjectName(QStringLiteral("tileFacts"));
        ui::setTextStyle(meta, 12, QFont::Normal, t.secondaryTextColor);
        texts->addWidget(meta);
        layout->addLayout(texts, 1);

        if (row.unread >= 1) layout->addWidget(new InboxUnreadBadge(row.unread, this), 0, Qt::AlignVCenter);
        connect(this, &kit::ui::TapCard::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
};

// What a tile shows, as the row's data: a poll that changes none of it keeps the tile.
boost::json::object inboxTileData(const AgentInboxRow& row, bool first, int themeTurn) {
    const auto text = [](const std::optional<QString>& t) {
        return t ? boost::json::value(kit::json::fromQString(*t)) : boost::json::value(nullptr);
    };
    return {{"id", row.id},
            {"unread", row.unread},
            {"who", text(row.who)},
            {"business", text(row.business)},
            {"preview", kit::json::fromQString(row.preview)},
            {"reference", kit::json::fromQString(row.reference)},
            {"status_label", kit::json::fromQString(row.statusLabel)},
            {"channel", kit::json::fromQString(row.channel)},
            {"assignee", text(row.assignee)},
            {"first", first},
            {"theme", themeTurn}};
}

QWidget* inboxDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background-color: %1;").arg(ui::thinBorderColor().name(QColor::HexArgb)));
    return line;
}

}  // namespace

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
    tabGroup_ = new QButtonGroup(this);
    tabGroup_->setExclusive(true);
    for (const Tab& tab : tabs()) {
        auto* chip = new kit::ui::Chip(tab.label, chipRow);
        chip->setCheckable(true);
        chip->setChecked(tab.key == tab_);
        tabGroup_->addButton(chip);
        chips_ << chip;
        connect(chip, &kit::ui::Chip::clicked, this, [this, key = tab.key] { chooseTab(key); });
        connect(chip, &kit::ui::Chip::toggled, chipArea, [chipArea, chip](bool on) {
            if (on) chipArea->ensureWidgetVisible(chip, 16, 0);
        });
        chipLayout->addWidget(chip);
    }
    chipLayout->addStretch(1);
    chipArea->setWidget(chipRow);
    chipArea->setFixedHeight(chipRow->sizeHint().height() + 2);
    layout->addWidget(chipArea);

    listArea_ = ui::plainScrollArea();
    auto* listContent = new QWidget;
    listContent->setAutoFillBackground(false);
    auto* listLayout = new QVBoxLayout(listContent);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);

    emptyView_ = new QWidget(listContent);
    emptyView_->setObjectName(QStringLiteral("emptyInbox"));
    auto* emptyLayout = new QVBoxLayout(emptyView_);
    emptyLayout->setContentsMargins(24, 64, 24, 24);
    emptyLayout->setSpacing(12);
    auto* emptyIcon = new QLabel(emptyView_);
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Chat, ui::currentTheme().scheme.outline, 48, devicePixelRatioF()));
    ui::onThemeChanged(emptyIcon, [emptyIcon] {
        emptyIcon->setPixmap(
            kit::ui::iconPixmap(kit::ui::Icon::Chat, ui::currentTheme().scheme.outline, 48, emptyIcon->devicePixelRatioF()));
    });
    emptyLayout->addWidget(emptyIcon);
    auto* emptyText = kit::ui::plainLabel(QStringLiteral("No chats here right now."), emptyView_);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    emptyLayout->addWidget(emptyText);
    listLayout->addWidget(emptyView_);

    // One tile per conversation, kept by id: a poll builds only the tiles whose conversation changed.
    rows_ = new KeyedRows([this](const boost::json::object& data) { return conversationTile(data); }, 0, listContent);
    ui::onThemeChanged(rows_, [this] {
        ++themeTurn_;
        if (lastAnswer_) updateRows();
    });
    listLayout->addWidget(rows_);
    listLayout->addStretch(1);
    listArea_->setWidget(listContent);
    refresh_ = new kit::ui::RefreshControl(listArea_);
    connect(refresh_, &kit::ui::RefreshControl::refreshRequested, this, [this] { kit::spawn(pullToRefresh()); });
    body_ = new chat_parts::PageBody(listArea_, this);
    layout->addWidget(body_, 1);

    agentName_ = QStringLiteral("Support team");
    kit::watch(this, container_, agent_controller::agentProvider, [this](const auto& state) {
        const auto* value = state.valueOrNull();
        agentName_ = value && *value ? (*value)->name : QStringLiteral("Support team");
    });
    setFocusProxy(chips_.front());
    render();

    kit::spawn(load());
    // Goes on while a conversation lies over the inbox.
    poll_ = kit::repeating(kInboxPollMs, [this] { kit::spawn(load()); });
}

AgentInboxScreen::~AgentInboxScreen() = default;

kit::ui::Chip* AgentInboxScreen::tabChip(int index) const { return chips_.value(index); }

QCoro::Task<> AgentInboxScreen::load() {
    auto shown = kit::pageGuard(this);
    const QString tab = tab_;
    // Polls, pulls and the loads after a tab or a conversation overlap: the answer of one asked
    // before the one shown last is old.
    auto fetch = loads_.answer(AgentClient(container_).inbox(tab));
    kit::Outcome<std::optional<AgentInboxAnswer>> loaded = co_await kit::outcomeOf(std::move(fetch));
    if (!shown || (loaded.ok() && !*loaded)) co_return;
    // An answer for a tab that is no longer chosen would show its rows under the wrong chip.
    if (tab != tab_) co_return;
    if (!loaded.ok()) {
        // A failure of the service or an answer that does not read; anything else goes on.
        if (!loaded.failedWith<ApiException>() && !loaded.failedWith<kit::RecordError>()) loaded.rethrow();
        lastError_ = loaded.error();
        render();
        co_return;
    }
    lastAnswer_ = std::move(*loaded);
    lastError_ = nullptr;
    render();
    auto& controller = container_.notifier(agent_controller::agentProvider);
    if (const Agent* agent = controller.agent(); agent && agent->isPlaceholder) kit::spawn(controller.retry());
}

QCoro::Task<> AgentInboxScreen::pullToRefresh() {
    auto shown = kit::pageGuard(this);
    refresh_->setRefreshing(true);
    auto step = load();
    co_await std::move(step);
    if (shown) refresh_->setRefreshing(false);
}

void AgentInboxScreen::chooseTab(const QString& key) {
    tab_ = key;
    lastAnswer_.reset();
    render();
    kit::spawn(load());
}

QCoro::Task<> AgentInboxScreen::open(qint64 id) {
    auto shown = kit::pageGuard(this);
    auto closed = container_.read(router::routerProvider)->push(QStringLiteral("/agent/c/%1").arg(id));
    co_await std::move(closed);
    if (!shown) co_return;
    // Back from the conversation: its changes show at once.
    auto step = load();
    co_await std::move(step);
}

QCoro::Task<> AgentInboxScreen::openMenu() {
    auto shown = kit::pageGuard(this);
    QList<chat_parts::MenuEntry> entries{{agentName_, false}, {QStringLiteral("Sign out"), true}};
    auto menu = chat_parts::showMenu(this, std::move(entries));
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
    if (shown && failure) pos_dialogs::showToast(this, *failure, true);
}

void AgentInboxScreen::render() {
    for (int i = 0; i < chips_.size(); ++i) {
        const Tab& tab = tabs()[i];
        const qint64 count = lastAnswer_ ? lastAnswer_->count(tab.key) : 0;
        const QString label = count > 0 ? tab.label + QStringLiteral(" (") + QString::number(count) + u')' : tab.label;
        chips_[i]->setText(label);
        chips_[i]->setAccessibleName(label);
        chips_[i]->setChecked(tab.key == tab_);
    }

    if (!lastAnswer_ && lastError_) {
        body_->showError(lastError_, [this] { kit::spawn(load()); });
    } else if (!lastAnswer_) {
        body_->showLoading();
    } else {
        updateRows();
        body_->showContent();
    }
}

QWidget* AgentInboxScreen::conversationTile(const boost::json::object& data) {
    const AgentInboxRow row = AgentInboxRow::fromJson(data);
    const qint64 id = row.id;
    auto* tile = new AgentConversationTile(row, [this, id] { kit::spawn(open(id)); }, nullptr);
    if (kit::json::isTrue(data, "first")) return tile;
    // A divider above every tile but the first.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(inboxDivider(box));
    column->addWidget(tile);
    return box;
}

void AgentInboxScreen::updateRows() {
    const bool empty = lastAnswer_->conversations.empty();
    emptyView_->setVisible(empty);
    rows_->setVisible(!empty);
    QList<KeyedRows::Row> rows;
    rows.reserve(qsizetype(lastAnswer_->conversations.size()));
    for (const AgentInboxRow& row : lastAnswer_->conversations)
        rows.append({QString::number(row.id), inboxTileData(row, rows.isEmpty(), themeTurn_)});
    rows_->update(rows);
}
