#include "app/features/support/support_chat_screen.h"

#include "platform/url_launcher.h"

#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/features/pos/pos_dialogs.h"
#include "app/features/support/chat_parts.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/watch.h"
#include "kit/json/json.h"
#include "kit/json/read.h"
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
#include <QSet>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kHelpChatPollMs = 5000;
constexpr int kHelpChatMaxLength = 2000;

const QString kHelpChatPath = QStringLiteral("support/chat");

// The help chat's bubbles: the user's own on the right, system lines in the middle, the rest left.
chat_parts::BubbleLook helpBubbleLook(bool own, bool system) {
    const auto& s = ui::currentTheme().scheme;
    chat_parts::BubbleLook look;
    look.label = s.primary;
    if (system) {
        look.background = QColor(0xFF, 0xF7, 0xED);
        look.text = QColor(0x9A, 0x34, 0x12);
        look.bodySize = 12;
        look.placement = Qt::AlignHCenter;
    } else if (own) {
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

// What a message or a request for a person came back with.
struct HelpChatReply {
    std::optional<SupportChatAnswer> answer;
    bool taken = false;              // the service answered 2xx, read or not
    std::optional<QString> failure;  // the service's sentence, or that its answer could not be read
    std::exception_ptr other;
};

// unreadable: the sentence for a 2xx answer that does not read as the chat.
QCoro::Task<HelpChatReply> postToHelpChat(std::shared_ptr<ApiClient> api, QString path, boost::json::object body,
                                          QString unreadable) {
    HelpChatReply reply;
    try {
        const boost::json::object json = co_await api->post(path, body);
        reply.taken = true;
        reply.answer = SupportChatAnswer::fromJson(json);
    } catch (const ApiException& e) {
        reply.failure = e.message();
    } catch (const kit::RecordError&) {
        reply.failure = unreadable;
    } catch (...) {
        reply.other = std::current_exception();
    }
    co_return reply;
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
    list_ = new chat_parts::ChatList(chatPage_);
    welcomeBubble_ = new chat_parts::ChatBubble(QString(), QString(), [] { return helpBubbleLook(false, false); });
    welcomeBubble_->setObjectName(QStringLiteral("welcomeBubble"));
    list_->setLeading(welcomeBubble_);
    // Messages not sent stay below the conversation, above "Typing…".
    unsentBox_ = new QWidget;
    unsentBox_->setObjectName(QStringLiteral("unsentMessages"));
    auto* unsentColumn = new QVBoxLayout(unsentBox_);
    unsentColumn->setContentsMargins(0, 0, 0, 0);
    unsentColumn->setSpacing(0);
    unsentBox_->hide();
    list_->addTrailing(unsentBox_);
    typing_ = kit::ui::plainLabel(QStringLiteral("Typing…"));
    typing_->setContentsMargins(4, 4, 4, 4);
    list_->addTrailing(typing_);
    suggestionBox_ = new QWidget;
    suggestionBox_->setObjectName(QStringLiteral("suggestions"));
    new kit::ui::FlowLayout(suggestionBox_, 8, 8);
    suggestionBox_->layout()->setContentsMargins(0, 8, 0, 4);
    list_->addTrailing(suggestionBox_);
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
        list_->toBottom();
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
    actions_->bind(sendButton_, [this] { return send(input_->text(), true, nullptr); });
    // What shows while something is on its way: "Typing…", no suggestions.
    connect(actions_, &kit::ui::Actions::runningChanged, this, [this] { render(); });
    inputRow->addWidget(input_, 1, Qt::AlignBottom);
    inputRow->addWidget(sendButton_, 0, Qt::AlignBottom);
    barLayout->addLayout(inputRow);
    chatLayout->addWidget(bar);
    body_ = new chat_parts::PageBody(chatPage_, this);
    layout->addWidget(body_, 1);
    setFocusProxy(input_);

    kit::watch(this, container_, providers::platformProvider, [this](const Platform& platform) {
        platformName_ = platform.name;
        for (const auto& [bubble, name] : agentBubbles_)
            if (bubble) bubble->setLabel(agentLabel(name));
        render();
    });
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
    render();

    kit::spawn(load(true));
    poll_ = kit::repeating(kHelpChatPollMs, [this] { kit::spawn(load(false)); });
}

SupportChatScreen::~SupportChatScreen() = default;

bool SupportChatScreen::isSending() const { return actions_->running(); }

bool SupportChatScreen::suggestionsShown() const {
    return !suggestions_.isEmpty() && !isSending() && (!withPerson() || questionsShown_);
}

QList<chat_parts::UnsentMessage*> SupportChatScreen::unsent() const {
    QList<chat_parts::UnsentMessage*> shown;
    for (auto* message : unsentBox_->findChildren<chat_parts::UnsentMessage*>(QString(), Qt::FindDirectChildrenOnly))
        if (!message->isHidden()) shown << message;  // one sent again goes on a later turn
    return shown;
}

qint64 SupportChatScreen::lastId() const { return messages_.empty() ? 0 : messages_.back().id; }

bool SupportChatScreen::withPerson() const { return conversation_ && conversation_->withPerson; }

QCoro::Task<> SupportChatScreen::load(bool initial) {
    auto shown = kit::pageGuard(this);
    auto api = container_.read(providers::apiClientProvider);
    ApiClient::Query query;
    if (!initial) query.append({QStringLiteral("after"), lastId()});
    auto fetch = newest_.answer(chat_parts::fetchRecord<SupportChatAnswer>(api, kHelpChatPath, query));
    const auto answered = co_await std::move(fetch);
    // Gone, or asked before something newer was shown (a message sent, a person asked for).
    if (!shown || !answered) co_return;
    const auto& loaded = *answered;
    if (loaded.value) {
        // The first good answer sets the welcome, the suggestions and the WhatsApp link even when
        // it answers a poll (the opening load failed): otherwise they would stay empty for good.
        apply(*loaded.value, initial || !loaded_);
        loaded_ = true;
        lastError_ = nullptr;
        render();
        co_return;
    }
    // Once the chat shows, a failed poll changes nothing.
    if (!loaded_) {
        lastError_ = loaded.failure;
        render();
    }
}

void SupportChatScreen::apply(const SupportChatAnswer& answer, bool initial) {
    if (initial) {
        welcome_ = answer.welcome;
        welcomeBubble_->setBody(welcome_);
        suggestions_ = answer.suggestions;
        rebuildSuggestions();
        whatsapp_ = answer.whatsapp;
    }
    conversation_ = answer.conversation;
    // A reader who scrolled up to read stays there; one at the end sees what came.
    const bool follow = list_->atEnd();
    std::vector<chat_parts::ChatList::Message> fresh;
    QSet<qint64> seen;
    for (const auto& message : answer.messages) {
        if (list_->contains(message.id) || seen.contains(message.id)) continue;
        seen.insert(message.id);
        messages_.push_back(message);
        fresh.push_back({message.id, [this, message] { return bubbleOf(message); }});
    }
    list_->add(std::move(fresh));
    if (answer.offerHuman) offerPerson_ = *answer.offerHuman;
    render();
    if (follow) list_->toBottom();
}

chat_parts::ChatBubble* SupportChatScreen::bubbleOf(const SupportChatMessage& message) {
    const bool own = message.from == QLatin1StringView("customer");
    const bool system = message.from == QLatin1StringView("system");
    const bool agent = message.from == QLatin1StringView("agent");
    auto* bubble = new chat_parts::ChatBubble(agent ? agentLabel(message.name) : QString(), message.body,
                                              [own, system] { return helpBubbleLook(own, system); });
    if (agent) agentBubbles_.emplace_back(bubble, message.name);
    return bubble;
}

QString SupportChatScreen::agentLabel(const QString& name) const {
    return name + QStringLiteral(" · ") + platformName_ + QStringLiteral(" team");
}

QCoro::Task<> SupportChatScreen::send(QString text, bool fromInput, QPointer<chat_parts::UnsentMessage> again) {
    text = text.trimmed();
    if (text.isEmpty()) co_return;
    auto shown = kit::pageGuard(this);
    questionsShown_ = false;
    // The input gives up only its own text: a suggestion or a message sent again leaves what is
    // typed there.
    if (fromInput) input_->setText(QString());
    if (again) again->setSending(true);
    render();
    auto api = container_.read(providers::apiClientProvider);
    boost::json::object body{{"body", kit::json::fromQString(text)}, {"after", lastId()}};
    auto post = postToHelpChat(api, QStringLiteral("support/chat/messages"), std::move(body),
                               QStringLiteral("The answer to your message could not be read. Check the chat before you send it again."));
    const HelpChatReply reply = co_await std::move(post);
    if (shown) {
        // The service took the message: what was asked before it is old.
        if (reply.taken) newest_.changed();
        if (reply.answer) apply(*reply.answer, false);
        if (reply.taken) {
            // It is in the conversation now (or comes with the next poll).
            if (again) {
                again->hide();
                again->deleteLater();
            }
        } else if (again) {
            again->setSending(false);
        } else {
            keepUnsent(text);
        }
        if (reply.failure) pos_dialogs::showToast(this, *reply.failure, true);
        render();
        list_->toBottom();
    }
    if (reply.other) std::rethrow_exception(reply.other);
}

// A message that did not go stays where it was written, whatever the input holds now.
void SupportChatScreen::keepUnsent(const QString& text) {
    auto* message = new chat_parts::UnsentMessage(text, [] { return helpBubbleLook(true, false); }, unsentBox_);
    unsentBox_->layout()->addWidget(message);
    list_->fitAlso(message->bubble());
    QPointer<chat_parts::UnsentMessage> guarded(message);
    actions_->bind(message->sendAgainButton(), [this, guarded] { return send(guarded ? guarded->text() : QString(), false, guarded); });
    unsentBox_->show();
}

QCoro::Task<> SupportChatScreen::talkToPerson() {
    auto shown = kit::pageGuard(this);
    render();
    auto api = container_.read(providers::apiClientProvider);
    boost::json::object body{{"after", lastId()}};
    auto post = postToHelpChat(api, QStringLiteral("support/chat/human"), std::move(body),
                               QStringLiteral("The answer could not be read. Check the chat before you ask for a person again."));
    const HelpChatReply reply = co_await std::move(post);
    if (shown) {
        // The service took the request: a poll asked before it cannot offer a person again.
        if (reply.taken) newest_.changed();
        if (reply.answer) apply(*reply.answer, false);
        // Asked already: the highlight goes even when the answer still suggests it.
        if (reply.taken) offerPerson_ = false;
        if (reply.failure) pos_dialogs::showToast(this, *reply.failure, true);
        render();
    }
    if (reply.other) std::rethrow_exception(reply.other);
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
        actions_->bind(chip, [this, suggestion] { return send(suggestion, false, nullptr); });
        flow->addWidget(chip);
    }
}

void SupportChatScreen::render() {
    if (loaded_) body_->showContent();
    else if (lastError_) body_->showError(lastError_, [this] { kit::spawn(load(true)); });
    else body_->showLoading();

    if (withPerson()) {
        QString line = QStringLiteral("With the ") + platformName_ + QStringLiteral(" team");
        if (!conversation_->reference.isEmpty()) line += QStringLiteral(" · ") + conversation_->reference;
        topBar_->setSubtitle(line);
    } else {
        topBar_->setSubtitle(QStringLiteral("Assistant · a person is one tap away"));
    }
    whatsappButton_->setVisible(whatsapp_ && !whatsapp_->trimmed().isEmpty());

    const bool sending = isSending();
    typing_->setVisible(sending);
    unsentBox_->setVisible(!unsent().isEmpty());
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
        pos_dialogs::showToast(this, QStringLiteral("This link cannot be opened."), true);
}
