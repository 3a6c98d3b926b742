#include "app/features/support/support_chat_screen.h"

#include "app/widgets/toast.h"
#include "platform/url_launcher.h"

#include "app/core/providers.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/button_support.h"
#include "kit/ui/chip.h"
#include "kit/ui/flow_layout.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kHelpChatPollMs = 5000;
constexpr int kHelpChatMaxLength = 2000;

// The help chat's bubbles: the user's own on the right, system lines in the middle, the rest left.
chat_parts::BubbleLook helpBubbleLook(const QString& kind) {
    const auto& s = ui::currentTheme().scheme;
    chat_parts::BubbleLook look;
    look.label = s.primary;
    if (kind == QLatin1StringView("system")) {
        look.background = QColor(0xFF, 0xF7, 0xED);
        look.text = QColor(0x9A, 0x34, 0x12);
        look.bodySize = 12;
        look.placement = Qt::AlignHCenter;
    } else if (kind == QLatin1StringView("customer")) {
        look.background = s.primary;
        look.text = s.onPrimary;
        look.placement = Qt::AlignRight;
    } else {
        look.background = s.surfaceContainerHighest;
        look.text = s.onSurface;
        look.placement = Qt::AlignLeft;
    }
    return look;
}

void repolishChatButton(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

SupportChatScreen::SupportChatScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), actions_(new kit::ui::Actions(this)) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topBar_ = new chat_parts::TopBar(QStringLiteral("Help & support"), true, this);
    connect(topBar_, &chat_parts::TopBar::backPressed, this, [this] { kit::Navigator::close(this); });
    whatsappButton_ = chat_parts::barButton(char32_t(kit::ui::Icon::Chat), QStringLiteral("WhatsApp us"), topBar_);
    connect(whatsappButton_, &QToolButton::clicked, this, &SupportChatScreen::openWhatsApp);
    topBar_->addAction(whatsappButton_);
    layout->addWidget(topBar_);

    chatPage_ = new QWidget;
    auto* chatLayout = new QVBoxLayout(chatPage_);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->setSpacing(0);
    // The welcome, the messages and, below them, those not sent; "Send again" finds its message
    // when pressed, since a row shows other messages over time.
    list_ = chat_parts::makeChatColumn(helpBubbleLook,
                                       [this](QAbstractButton* again) {
                                           actions_->bind(again, [this, again] {
                                               const chat_parts::ChatRow* row = list_->rowOf(again);
                                               return send(row ? row->body : QString(), false, row ? std::optional(row->id) : std::nullopt);
                                           });
                                       },
                                       chatPage_);
    // Below the rows: "Typing…" and the suggestions.
    auto* trailing = new QWidget;
    auto* trailingLayout = new QVBoxLayout(trailing);
    trailingLayout->setContentsMargins(12, 0, 12, 8);
    trailingLayout->setSpacing(0);
    typing_ = kit::ui::plainLabel(QStringLiteral("Typing…"), trailing);
    typing_->setContentsMargins(4, 4, 4, 4);
    trailingLayout->addWidget(typing_);
    suggestionBox_ = new QWidget(trailing);
    suggestionBox_->setObjectName(QStringLiteral("suggestions"));
    new kit::ui::FlowLayout(suggestionBox_, 8, 8);
    suggestionBox_->layout()->setContentsMargins(0, 8, 0, 4);
    trailingLayout->addWidget(suggestionBox_);
    list_->setFooter(trailing);
    chatLayout->addWidget(list_, 1);

    auto* bar = new chat_parts::ComposerBar(chatPage_);
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(12, 9, 12, 8);
    barLayout->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    questionsButton_ = new QPushButton(bar);
    connect(questionsButton_, &QPushButton::clicked, this, [this] {
        questionsShown_ = !questionsShown_;
        render();
        list_->scrollToEnd();
    });
    personButton_ = new QPushButton(QStringLiteral("Talk to a person"), bar);
    personButton_->setAccessibleName(QStringLiteral("Talk to a person"));
    actions_->bind(personButton_, [this] { return talkToPerson(); });
    buttons->addWidget(questionsButton_);
    buttons->addWidget(personButton_);
    buttons->addStretch(1);
    barLayout->addLayout(buttons);
    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    input_ = new kit::ui::GrowingTextInput(bar);
    input_->setPlaceholderText(QStringLiteral("Type your question…"));
    input_->setAccessibleName(QStringLiteral("Your question"));
    input_->editor()->setAccessibleName(QStringLiteral("Your question"));
    input_->setMinLines(1);
    input_->setMaxLines(4);
    input_->setMaxLength(kHelpChatMaxLength);
    input_->counter()->hide();
    // Enter starts a new line; Ctrl+Enter is the input's submit action.
    for (const auto key : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
        auto* submit = new QShortcut(QKeySequence(key), input_->editor(), nullptr, nullptr, Qt::WidgetShortcut);
        connect(submit, &QShortcut::activated, this, [this] { actions_->trigger(sendButton_); });
    }
    sendButton_ = new chat_parts::SendButton(QStringLiteral("Send"), bar);
    actions_->bind(sendButton_, [this] { return send(input_->text(), true, std::nullopt); });
    // What shows while something is on its way: "Typing…", no suggestions.
    connect(actions_, &kit::ui::Actions::runningChanged, this, [this] { render(); });
    inputRow->addWidget(input_, 1, Qt::AlignBottom);
    inputRow->addWidget(sendButton_, 0, Qt::AlignBottom);
    barLayout->addLayout(inputRow);
    chatLayout->addWidget(bar);

    // The opening asks for the whole chat (so does "Try again" after it failed); once the chat
    // shows, a poll asks for what came after the last message held.
    loaded_ = new Loaded<SupportChatAnswer>(
        container_,
        [this]() {
            return SupportChatClient(container_).chat(welcome_ ? std::optional(lastId()) : std::nullopt);
        },
        [this](const SupportChatAnswer& answer) { return apply(answer); }, this);
    layout->addWidget(loaded_, 1);
    setFocusProxy(input_);

    kit::watch(this, container_, providers::platformProvider, [this](const Platform& platform) {
        platformName_ = platform.name;
        showRows();
        render();
    });
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
    render();

    poll_ = kit::repeating(kHelpChatPollMs, [this] { kit::spawn(loaded_->reload()); });
}

SupportChatScreen::~SupportChatScreen() = default;

bool SupportChatScreen::isSending() const { return actions_->running(); }

bool SupportChatScreen::suggestionsShown() const {
    return !suggestions_.isEmpty() && !isSending() && (!withPerson() || questionsShown_);
}

qint64 SupportChatScreen::lastId() const { return messages_.empty() ? 0 : messages_.back().id; }

bool SupportChatScreen::withPerson() const { return conversation_ && conversation_->withPerson; }

QWidget* SupportChatScreen::apply(const SupportChatAnswer& answer) {
    // The first good answer sets the welcome, the suggestions and the WhatsApp link even when it
    // answers a poll (the opening load failed): otherwise they would stay empty for good.
    if (!welcome_) {
        welcome_ = answer.welcome;
        suggestions_ = answer.suggestions;
        rebuildSuggestions();
        whatsapp_ = answer.whatsapp;
    }
    conversation_ = answer.conversation;
    // A message is added once, however many answers bring it.
    for (const auto& message : answer.messages) {
        if (held_.contains(message.id)) continue;
        held_.insert(message.id);
        messages_.push_back(message);
    }
    if (answer.offerHuman) offerPerson_ = *answer.offerHuman;
    showRows();
    render();
    return chatPage_;
}

chat_parts::ChatRow SupportChatScreen::rowOf(const SupportChatMessage& message) const {
    chat_parts::ChatRow row;
    row.id = u'm' + QString::number(message.id);
    row.kind = message.from;
    if (message.from == QLatin1StringView("agent")) row.label = message.name + QStringLiteral(" · ") + platformName_ + QStringLiteral(" team");
    row.body = message.body;
    return row;
}

void SupportChatScreen::showRows() {
    std::vector<chat_parts::ChatRow> rows;
    rows.reserve(messages_.size() + unsent_.size() + 1);
    // The welcome shows as an answer without a label, even when it is empty.
    rows.push_back({.id = QStringLiteral("welcome"), .kind = QStringLiteral("assistant"), .body = welcome_.value_or(QString())});
    for (const auto& message : messages_) rows.push_back(rowOf(message));
    rows.insert(rows.end(), unsent_.begin(), unsent_.end());
    list_->setRows(std::move(rows));
}

QCoro::Task<> SupportChatScreen::send(QString text, bool fromInput, std::optional<QString> again) {
    text = text.trimmed();
    if (text.isEmpty()) co_return;
    auto shown = kit::pageGuard(this);
    questionsShown_ = false;
    // The input gives up only its own text: a suggestion or a message sent again leaves what is
    // typed there.
    if (fromInput) input_->setText(QString());
    if (again) markUnsent(*again, chat_parts::ChatRow::Mark::Sending);
    render();
    auto request = SupportChatClient(container_).send(text, lastId());
    kit::Outcome<SupportChatReply> reply = co_await kit::outcomeOf(std::move(request));
    if (shown) {
        const bool took =
            taken(reply, QStringLiteral("The answer to your message could not be read. Check the chat before you send it again."));
        if (took && again) {
            // In the conversation now (or with the next poll).
            std::erase_if(unsent_, [&](const chat_parts::ChatRow& row) { return row.id == *again; });
        } else if (again) {
            markUnsent(*again, chat_parts::ChatRow::Mark::NotSent);
        } else if (!took) {
            // A message that did not go stays where it was written, whatever the input holds now.
            unsent_.push_back({.id = u'u' + QString::number(++unsentMade_), .kind = QStringLiteral("customer"), .body = text,
                               .mark = chat_parts::ChatRow::Mark::NotSent});
        }
        showRows();
        render();
        list_->scrollToEnd();
    }
    if (!reply.failedWith<ApiException>()) reply.rethrow();
}

bool SupportChatScreen::taken(const kit::Outcome<SupportChatReply>& reply, const QString& unreadable) {
    if (const auto refusal = reply.failure<ApiException>()) {
        toast::show(this, refusal->message(), true);
        return false;
    }
    if (!reply.ok()) return false;
    // Taken: what was asked before it is old, read or not.
    if (reply->answer) {
        loaded_->setAnswer(*reply->answer);
    } else {
        loaded_->newest().changed();
        toast::show(this, unreadable, true);
    }
    return true;
}

void SupportChatScreen::markUnsent(const QString& id, chat_parts::ChatRow::Mark mark) {
    for (auto& row : unsent_)
        if (row.id == id) row.mark = mark;
    showRows();
}

QCoro::Task<> SupportChatScreen::talkToPerson() {
    auto shown = kit::pageGuard(this);
    render();
    auto request = SupportChatClient(container_).askForPerson(lastId());
    kit::Outcome<SupportChatReply> reply = co_await kit::outcomeOf(std::move(request));
    if (shown) {
        // Asked already: the highlight goes even when the answer still suggests it.
        if (taken(reply, QStringLiteral("The answer could not be read. Check the chat before you ask for a person again.")))
            offerPerson_ = false;
        render();
    }
    if (!reply.failedWith<ApiException>()) reply.rethrow();
}

void SupportChatScreen::rebuildSuggestions() {
    auto* flow = suggestionBox_->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& suggestion : suggestions_) {
        auto* chip = new kit::ui::Chip(suggestion, suggestionBox_);
        chip->setAccessibleName(suggestion);
        actions_->bind(chip, [this, suggestion] { return send(suggestion, false, std::nullopt); });
        flow->addWidget(chip);
    }
}

void SupportChatScreen::render() {
    if (withPerson()) {
        QString line = QStringLiteral("With the ") + platformName_ + QStringLiteral(" team");
        if (!conversation_->reference.isEmpty()) line += QStringLiteral(" · ") + conversation_->reference;
        topBar_->setSubtitle(line);
    } else {
        topBar_->setSubtitle(QStringLiteral("Assistant · a person is one tap away"));
    }
    whatsappButton_->setVisible(whatsapp_ && !whatsapp_->trimmed().isEmpty());

    typing_->setVisible(isSending());
    suggestionBox_->setVisible(suggestionsShown());
    questionsButton_->setVisible(withPerson() && !suggestions_.isEmpty());
    questionsButton_->setText(questionsShown_ ? QStringLiteral("Hide questions") : QStringLiteral("# Questions"));
    questionsButton_->setAccessibleName(questionsButton_->text());
    // Send, the suggestions, "Send again" and "Talk to a person" are one group of actions: each is
    // disabled while one of them runs.
    personButton_->setVisible(!withPerson());
    const QString role = offerPerson_ ? QStringLiteral("filled") : QStringLiteral("outlined");
    if (personButton_->property("role").toString() != role) {
        personButton_->setProperty("role", role);
        repolishChatButton(personButton_);
        restyle();
    }
}

void SupportChatScreen::restyle() {
    const auto& t = ui::currentTheme();
    ui::setTextStyle(typing_, 13, QFont::Normal, t.secondaryTextColor);
    const bool filled = personButton_->property("role").toString() == QLatin1StringView("filled");
    personButton_->setIcon(kit::ui::icon(kit::ui::Icon::SupportAgent, filled ? t.scheme.onPrimary : t.scheme.primary, 20));
    personButton_->setIconSize(QSize(20, 20));
    // The row's buttons keep their natural width rather than the filled style's full width.
    personButton_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SupportChatScreen::openWhatsApp() {
    if (!whatsapp_) return;
    // The link comes from the service: the launcher hands on only web, telephone and WhatsApp links.
    if (!platform::openUrl(QUrl(whatsapp_->trimmed(), QUrl::StrictMode)))
        toast::show(this, QStringLiteral("This link cannot be opened."), true);
}
