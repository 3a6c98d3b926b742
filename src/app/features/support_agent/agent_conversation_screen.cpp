/*
 * Shows one support conversation, picked by id, to an agent. It polls for newer messages every 5
 * s, draws them as bubbles above a composer that writes either a reply or an internal note, and
 * adds a collapsible line of customer details and a menu of steps. Loaded fetches with
 * AgentClient::conversation(id_, lastId()), and apply merges each answer's new messages into
 * messages_ and rows_ by id, then renders. Send and each menu step go through act, which posts the
 * step and, once it is taken, marks earlier loads old and reloads. The menu button and Send are
 * bound to the same actions_, whose running state isBusy reports.
 */
#include "app/features/support_agent/agent_conversation_screen.h"

#include "app/core/agent_controller.h"
#include "app/support/agent_client.h"
#include "app/widgets/menus.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/format/format.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/ui/action.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Interval, in milliseconds, of the repeating reload started at the end of the constructor.
constexpr int kConversationPollMs = 5000;
// Cap, in characters, on the composer's text; its counter is hidden, so the cap is the only limit
// shown.
constexpr int kComposerMaxLength = 4000;
// The note colours serve twice: for note bubbles in consoleBubbleLook and for the composer while
// it is in note mode, so a note is written as it will show.
const QColor kNoteFill(0xFE, 0xF9, 0xC3);
const QColor kNoteInk(0x71, 0x3F, 0x12);

// Starts from a plain left-aligned surface bubble and overrides it per sender; any kind not listed
// keeps that default.
chat_parts::BubbleLook consoleBubbleLook(const QString& from) {
    const auto& s = ui::currentTheme().scheme;
    chat_parts::BubbleLook look;
    look.background = s.surface;
    look.text = s.onSurface;
    look.placement = Qt::AlignLeft;
    if (from == QLatin1StringView("agent")) {
        look.background = s.primary;
        look.text = s.onPrimary;
        look.placement = Qt::AlignRight;
    } else if (from == QLatin1StringView("note")) {
        look.background = kNoteFill;
        look.text = kNoteInk;
        look.placement = Qt::AlignRight;
    } else if (from == QLatin1StringView("assistant")) {
        look.background = s.surfaceContainerHighest;
    } else if (from == QLatin1StringView("system")) {
        look.background = QColor(0xFF, 0xF7, 0xED);
        look.text = QColor(0x9A, 0x34, 0x12);
        look.placement = Qt::AlignHCenter;
    } else if (from == QLatin1StringView("customer")) {
        // The customer's bubble keeps the default surface and placement and is set apart only by
        // an outline.
        look.border = s.outlineVariant;
    }
    // Set after the branches so the label follows each kind's own text colour, at 75% opacity.
    look.label = ui::withOpacity(look.text, 0.75);
    return look;
}

// Builds the small line above a bubble: the sender's role or name, then the time when the message
// has one.
QString consoleBubbleLabel(const AgentMessage& message) {
    // A missing or empty author falls back to "Agent", so a note without an author reads "Note ·
    // Agent".
    const QString author = message.author && !message.author->isEmpty() ? *message.author : QStringLiteral("Agent");
    QString label;
    if (message.from == QLatin1StringView("customer")) label = QStringLiteral("Customer");
    else if (message.from == QLatin1StringView("assistant")) label = QStringLiteral("Assistant");
    else if (message.from == QLatin1StringView("agent")) label = author;
    else if (message.from == QLatin1StringView("note")) label = QStringLiteral("Note · ") + author;
    else label = QStringLiteral("System");
    // Any sender not matched above, including an unknown one, is labelled "System".
    if (message.time) label += QStringLiteral(" · ") + kit::format::date(*message.time, u"h:mm a");
    return label;
}

// Empties a layout completely, nested layouts first, until takeAt(0) returns null.
void clearDetailLines(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A row is a layout of its own: its widgets belong to the page, so they go one by one.
        if (QLayout* inner = item->layout()) clearDetailLines(inner);
        // Deleting the widget of a layout-only item is a no-op on null; deleting the item then
        // frees the inner layout itself.
        delete item->widget();
        delete item;
    }
}

}  // namespace

// Builds the page top to bottom: top bar with menu, details card, message column, composer bar;
// the loaded area replaces chatPage_ until the first answer arrives.
AgentConversationScreen::AgentConversationScreen(kit::Container& container, qint64 id, QWidget* parent)
    : QWidget(parent), container_(container), id_(id), actions_(new kit::ui::Actions(this)) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topBar_ = new chat_parts::TopBar(QStringLiteral("Chat"), true, this);
    connect(topBar_, &chat_parts::TopBar::backPressed, this, [this] { kit::Navigator::close(this); });
    menuButton_ = chat_parts::barButton(char32_t(kit::ui::Icon::MoreVert), QStringLiteral("Menu"), topBar_);
    // Bound through actions_, so opening the menu and running a step counts as busy like a send.
    actions_->bind(menuButton_, [this] { return openMenu(); });
    topBar_->addAction(menuButton_);
    layout->addWidget(topBar_);

    chatPage_ = new QWidget;
    auto* chatLayout = new QVBoxLayout(chatPage_);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->setSpacing(0);

    // The customer's details: one dense line, opened on demand.
    auto* detailsFrame = new ui::CardFrame(chatPage_);
    detailsFrame->setRadius(0);
    details_ = detailsFrame;
    auto* detailsLayout = new QVBoxLayout(details_);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->setSpacing(0);
    detailsHeader_ = new kit::ui::TapCard(details_);
    detailsHeader_->setObjectName(QStringLiteral("detailsHeader"));
    detailsHeader_->setRadius(0);
    auto* headerLayout = new QHBoxLayout(detailsHeader_);
    headerLayout->setContentsMargins(16, 8, 12, 8);
    detailsSummary_ = new kit::ui::ElidedLabel(QString(), 1, detailsHeader_);
    headerLayout->addWidget(detailsSummary_, 1);
    detailsChevron_ = new QLabel(detailsHeader_);
    headerLayout->addWidget(detailsChevron_);
    detailsLayout->addWidget(detailsHeader_);
    detailLines_ = new QWidget(details_);
    detailLinesLayout_ = new QVBoxLayout(detailLines_);
    detailLinesLayout_->setContentsMargins(16, 0, 16, 10);
    detailLinesLayout_->setSpacing(4);
    // The detail lines start collapsed; only the header's tap opens them.
    detailLines_->hide();
    detailsLayout->addWidget(detailLines_);
    connect(detailsHeader_, &kit::ui::TapCard::clicked, this, &AgentConversationScreen::toggleDetails);
    // The whole card stays hidden until renderDetails finds at least one detail.
    details_->hide();
    chatLayout->addWidget(details_);

    // This console has no "Send again", so the column's hook for it does nothing.
    list_ = chat_parts::makeChatColumn(consoleBubbleLook, [](QAbstractButton*) {}, chatPage_);
    chatLayout->addWidget(list_, 1);

    auto* bar = new chat_parts::ComposerBar(chatPage_);
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(12, 9, 12, 8);
    barLayout->setSpacing(8);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(8);
    // Exclusive, so only one mode chip is ever checked; setNoteMode still sets both so the state
    // also holds when it is called directly.
    auto* modeGroup = new QButtonGroup(bar);
    modeGroup->setExclusive(true);
    replyChip_ = new kit::ui::Chip(QStringLiteral("Reply"), bar);
    noteChip_ = new kit::ui::Chip(QStringLiteral("Internal note"), bar);
    for (auto* chip : {replyChip_, noteChip_}) {
        chip->setCheckable(true);
        modeGroup->addButton(chip);
        modes->addWidget(chip);
    }
    replyChip_->setChecked(true);
    connect(replyChip_, &kit::ui::Chip::clicked, this, [this] { setNoteMode(false); });
    connect(noteChip_, &kit::ui::Chip::clicked, this, [this] { setNoteMode(true); });
    modes->addStretch(1);
    barLayout->addLayout(modes);
    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    composer_ = new kit::ui::GrowingTextInput(bar);
    composer_->setMinLines(1);
    composer_->setMaxLines(5);
    composer_->setMaxLength(kComposerMaxLength);
    composer_->counter()->hide();
    sendButton_ = new chat_parts::SendButton(QStringLiteral("Send"), bar);
    actions_->bind(sendButton_, [this] { return send(); });
    sendButton_->showBusyOf(actions_);
    inputRow->addWidget(composer_, 1, Qt::AlignBottom);
    inputRow->addWidget(sendButton_, 0, Qt::AlignBottom);
    barLayout->addLayout(inputRow);
    chatLayout->addWidget(bar);
    // Each load passes lastId(), which is 0 until a message is held.
    loaded_ = new Loaded<AgentConversationAnswer>(
        container_, [this]() { return AgentClient(container_).conversation(id_, lastId()); },
        [this](const AgentConversationAnswer& answer) { return apply(answer); }, this);
    layout->addWidget(loaded_, 1);
    setFocusProxy(composer_);

    restyleDetails();
    ui::onThemeChanged(this, [this] { restyleDetails(); });
    // Applies reply mode's placeholder, accessible names, plain editor style and button text from
    // the start.
    setNoteMode(false);
    render();

    // Each tick starts a reload without waiting; apply drops messages already held, so overlapping
    // answers add nothing twice.
    poll_ = kit::repeating(kConversationPollMs, [this] { kit::spawn(loaded_->reload()); });
}

AgentConversationScreen::~AgentConversationScreen() = default;

bool AgentConversationScreen::isBusy() const { return actions_->running(); }

// messages_ is kept in arrival order by apply, so its last entry is the newest held.
qint64 AgentConversationScreen::lastId() const { return messages_.empty() ? 0 : messages_.back().id; }

// Builds the menu in a fixed order from the conversation's state. For example, an open, unassigned
// chat with the assistant running gives four entries: Take this chat, Resolve, Close, Stop the
// assistant. Each entry carries the step to post and the snack text shown once it is taken.
QList<AgentConversationScreen::Action> AgentConversationScreen::actionsFor(const AgentConversation& c) {
    QList<Action> actions;
    if (!c.assignedToMe)
        actions.push_back({QStringLiteral("Take this chat"), AgentStep::assignTo(QStringLiteral("me")), QStringLiteral("It is yours now.")});
    if (c.assignee)
        actions.push_back({QStringLiteral("Put back in the queue"), AgentStep::assignTo(QStringLiteral("nobody")),
                           QStringLiteral("Back in the queue.")});
    // An open chat offers Resolve and Close; a finished one offers only Reopen, which sets it back
    // to awaiting a person.
    if (!c.finished()) {
        actions.push_back({QStringLiteral("Resolve"), AgentStep::setStatus(QStringLiteral("resolved")), QStringLiteral("Resolved.")});
        actions.push_back({QStringLiteral("Close"), AgentStep::setStatus(QStringLiteral("closed")), QStringLiteral("Closed.")});
    } else {
        actions.push_back({QStringLiteral("Reopen"), AgentStep::setStatus(QStringLiteral("awaiting_human")), QStringLiteral("Reopened.")});
    }
    if (c.aiPaused)
        actions.push_back({QStringLiteral("Let the assistant answer again"), AgentStep::assistant(true),
                           QStringLiteral("The assistant answers again.")});
    else
        actions.push_back({QStringLiteral("Stop the assistant"), AgentStep::assistant(false),
                           QStringLiteral("The assistant stopped.")});
    return actions;
}

// rows_ mirrors messages_ one to one, so the column can be given the whole list at once.
QWidget* AgentConversationScreen::apply(const AgentConversationAnswer& answer) {
    conversation_ = answer.conversation;
    // A message is added once, however many answers bring it.
    const std::size_t before = rows_.size();
    for (const AgentMessage& message : answer.messages) {
        if (held_.contains(message.id)) continue;
        held_.insert(message.id);
        messages_.push_back(message);
        rows_.push_back({.id = u'm' + QString::number(message.id), .kind = message.from, .label = consoleBubbleLabel(message),
                         .body = message.body});
    }
    // The column is rebuilt only when something new arrived, so a poll with nothing new leaves it
    // as it is.
    if (rows_.size() != before) list_->setRows(rows_);
    render();
    // The page returned is what Loaded shows in place of its loading state.
    return chatPage_;
}

// Returns false only when the service refused the step; a failure of any other kind is rethrown
// after the snack logic, and a step taken returns true even if the page is gone.
QCoro::Task<bool> AgentConversationScreen::act(AgentStep step, std::optional<QString> done) {
    auto shown = kit::pageGuard(this);
    auto post = AgentClient(container_).act(id_, std::move(step));
    kit::Outcome<void> taken = co_await kit::outcomeOf(std::move(post));
    const std::optional<ApiException> refusal = taken.failure<ApiException>();
    // Null when the post succeeded, so other holds only a failure that is not a refusal.
    std::exception_ptr other = refusal ? nullptr : taken.error();
    // A refused step leaves the conversation as it was: nothing is loaded again. A step taken
    // makes every load asked before it old.
    if (shown && taken.ok()) {
        // Marks every load asked before the step as old, so a poll that started earlier cannot
        // overwrite the newer state.
        loaded_->newest().changed();
        auto reload = kit::outcomeOf(loaded_->reload());
        kit::Outcome<void> reloaded = co_await std::move(reload);
        // A failed reload counts as the step's failure: it suppresses the done snack and is
        // rethrown.
        other = reloaded.error();
    }
    if (shown) {
        if (refusal) {
            kit::Message snack;
            snack.text = refusal->message();
            kit::showSnackBar(this, snack);
        } else if (!other && done) {
            kit::Message snack;
            snack.text = *done;
            kit::showSnackBar(this, snack);
        }
    }
    if (other) std::rethrow_exception(other);
    co_return !refusal;
}

// Captures the typed text before awaiting, so what is removed afterwards matches what was actually
// sent.
QCoro::Task<> AgentConversationScreen::send() {
    const QString typed = composer_->text();
    const QString text = typed.trimmed();
    if (text.isEmpty()) co_return;
    auto shown = kit::pageGuard(this);
    auto step = act(noteMode_ ? AgentStep::note(text) : AgentStep::reply(text), std::nullopt);
    const bool sent = co_await std::move(step);
    // A refused or failed send leaves the composer untouched, so the agent can try again.
    if (!sent || !shown) co_return;
    // Only what went out leaves the composer: a second reply typed meanwhile stays, with the cursor
    // where the agent has it.
    const QString now = composer_->text();
    const QString kept = chat_parts::afterSent(now, typed);
    if (kept == now) co_return;
    QTextCursor cut(composer_->editor()->document());
    cut.setPosition(0);
    // Removes the first now.size() - kept.size() characters; for instance, with 9 characters now
    // and 6 kept, the first 3 go. A separate cursor on the document leaves the editor's own cursor
    // on the text that remains.
    cut.setPosition(int(now.size() - kept.size()), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

QCoro::Task<> AgentConversationScreen::openMenu() {
    if (!conversation_) co_return;
    auto shown = kit::pageGuard(this);
    // The list is fixed before the menu opens; the chosen index is checked against it, so a poll
    // that changes conversation_ meanwhile cannot shift which step runs.
    const QList<Action> actions = actionsFor(*conversation_);
    QList<menus::MenuEntry> entries;
    for (const Action& a : actions) entries.push_back({a.text, true});
    auto menu = menus::showMenu(this, std::move(entries));
    const std::optional<int> chosen = co_await std::move(menu);
    if (!shown || !chosen || *chosen < 0 || *chosen >= actions.size()) co_return;
    const Action& picked = actions[*chosen];
    auto step = act(picked.step, picked.done);
    co_await std::move(step);
}

QString AgentConversationScreen::detailsSummary() const { return detailsSummary_->text(); }

// Uses isHidden rather than isVisible, so the expanded state reads correctly even while the page
// itself is not shown.
bool AgentConversationScreen::detailsExpanded() const { return !detailLines_->isHidden(); }

// Switches every part of the composer between reply and note: chips, placeholder, accessible
// names, editor colours and the send button's name.
void AgentConversationScreen::setNoteMode(bool note) {
    noteMode_ = note;
    replyChip_->setChecked(!note);
    noteChip_->setChecked(note);
    composer_->setPlaceholderText(note ? QStringLiteral("Note for the team (the customer never sees it)")
                                       : QStringLiteral("Reply to the customer"));
    const QString name = note ? QStringLiteral("Internal note") : QStringLiteral("Reply");
    composer_->setAccessibleName(name);
    composer_->editor()->setAccessibleName(name);
    // A note is written on yellow, as it will show; dark ink keeps it readable in the dark theme.
    composer_->editor()->setStyleSheet(
        note ? QStringLiteral("QTextEdit { background-color: %1; color: %2; }").arg(kNoteFill.name(), kNoteInk.name()) : QString());
    sendButton_->setName(note ? QStringLiteral("Add note") : QStringLiteral("Send"));
}

void AgentConversationScreen::render() {
    // Before the first answer there is nothing to act on, so the menu is hidden and a generic
    // title shows.
    if (!conversation_) {
        topBar_->setTitle(QStringLiteral("Chat"));
        topBar_->setSubtitle(QString());
        menuButton_->hide();
        return;
    }
    const AgentConversation& c = *conversation_;
    topBar_->setTitle(c.who.value_or(QStringLiteral("Customer")));
    topBar_->setSubtitle(c.reference + QStringLiteral(" · ") + c.statusLabel);
    menuButton_->show();
    renderDetails();
}

// Flips the detail lines and updates the chevron and accessible description to match: ExpandMore
// while hidden, ExpandLess while open.
void AgentConversationScreen::toggleDetails() {
    detailLines_->setVisible(!detailLines_->isVisible());
    const auto& t = ui::currentTheme();
    detailsChevron_->setPixmap(kit::ui::iconPixmap(detailLines_->isHidden() ? kit::ui::Icon::ExpandMore : kit::ui::Icon::ExpandLess,
                                                   t.secondaryTextColor, 20, devicePixelRatioF()));
    detailsHeader_->setAccessibleDescription(detailLines_->isHidden() ? QStringLiteral("Show details")
                                                                      : QStringLiteral("Hide details"));
}

void AgentConversationScreen::restyleDetails() {
    const auto& t = ui::currentTheme();
    // The cast holds because details_ is created as a CardFrame in the constructor.
    static_cast<ui::CardFrame*>(details_)->setBackground(t.scheme.surfaceContainerHighest);
    ui::setTextStyle(detailsSummary_, 12, QFont::Normal, t.secondaryTextColor);
    detailsChevron_->setPixmap(kit::ui::iconPixmap(detailLines_->isHidden() ? kit::ui::Icon::ExpandMore : kit::ui::Icon::ExpandLess,
                                                   t.secondaryTextColor, 20, devicePixelRatioF()));
    detailsHeader_->setAccessibleDescription(detailLines_->isHidden() ? QStringLiteral("Show details")
                                                                      : QStringLiteral("Hide details"));
    // The lines are drawn again in the new colours.
    shownDetails_.reset();
    renderDetails();
}

// Builds the summary from Location, Phone and Business, in that order, then the channel, skipping
// empty ones; e.g. Location "Lagos", an empty Phone, Business "Shop" and channel "web" give "Lagos
// · Shop · web".
void AgentConversationScreen::renderDetails() {
    if (!conversation_) return;
    const auto& t = ui::currentTheme();
    const AgentConversation& c = *conversation_;
    details_->setVisible(!c.details.isEmpty());
    QStringList summary;
    for (const char* label : {"Location", "Phone", "Business"}) {
        const auto value = c.textDetail(QString::fromLatin1(label));
        if (value && !value->isEmpty()) summary << *value;
    }
    if (!c.channel.isEmpty()) summary << c.channel;
    const QString line = summary.join(QStringLiteral(" · "));
    // The text is set only when it changed, so a poll with the same details leaves the elided
    // label as it is.
    if (detailsSummary_->text() != line) detailsSummary_->setText(line);
    detailsHeader_->setAccessibleName(summary.isEmpty() ? QStringLiteral("Details") : line);

    // The lines are drawn again only when the details changed (or the theme did).
    if (shownDetails_ == c.details) return;
    shownDetails_ = c.details;
    clearDetailLines(detailLinesLayout_);
    for (const ConversationDetail& detail : c.details) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        auto* label = kit::ui::plainLabel(detail.label + QStringLiteral(": "), detailLines_);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ui::setTextStyle(label, 13, QFont::Normal, t.secondaryTextColor);
        auto* value = kit::ui::plainLabel(detail.value, detailLines_);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        ui::setTextStyle(value, 13, QFont::Normal, t.scheme.onSurface);
        // The label keeps its width and stays level with the value's first line, while the value
        // takes the rest of the row and wraps.
        row->addWidget(label, 0, Qt::AlignTop);
        row->addWidget(value, 1);
        detailLinesLayout_->addLayout(row);
    }
}
